// Search for a string over the display lines.
#pragma once

#include <cstdint>

namespace nzk {

constexpr int search_string_size = 62;
extern char search_string[search_string_size];
extern std::int16_t search_pos;
extern std::int16_t last_hit_pos;

// 1 when the search string is empty and nothing was done, else 0.
std::int16_t search_forward();
std::int16_t search_backward();

}  // namespace nzk
