// The file selection dialog: a name field and a grid of the directory's entries.
#pragma once

#include <cstdint>

namespace nzk {

// 0Dh with `path` naming the file to load (or, for a name that is neither a file nor a
// list, unchanged), or 1Bh with `path` unchanged.
std::int16_t choose_file(char* path, const char* title);

}  // namespace nzk
