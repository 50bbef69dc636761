// Loading the file named by `file_name` as the document on display, with its boxes.
#pragma once

#include <cstdint>

namespace nzk {

// 1 when the file cannot be opened: the bad-name box has been shown and the document and
// the view are as they were. Else 0, with the view at the start of the new document.
std::int16_t load_document();

}  // namespace nzk
