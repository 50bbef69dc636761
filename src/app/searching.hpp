// The searches the commands run: the next hit of the search string brought into view and
// highlighted, or the not-found box.
#pragma once

#include <cstdint>

namespace nzk {

// 1 when the search string is empty and nothing was done, else 0 (found or not).
std::int16_t search_forward();
std::int16_t search_backward();

}  // namespace nzk
