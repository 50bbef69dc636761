// Search for a string over the display lines: Boyer-Moore-Horspool scans of one line at a
// time, and the position kept between searches.
#pragma once

#include <cstdint>

namespace nzk {

constexpr int search_string_size = 62;
extern char search_string[search_string_size];
extern std::int16_t search_pos;
extern std::int16_t last_hit_pos;
extern std::int16_t forward_skip[256];
extern std::int16_t backward_skip[256];

// The index of the first occurrence of `pattern` in `text` that begins at or after
// `start`, or of the last one that begins at or before it; -1 when there is none.
std::int16_t find_forward(const char* text, std::int16_t start, const char* pattern);
std::int16_t find_backward(const char* text, std::int16_t start, const char* pattern);

struct SearchHit {
    std::int32_t line;  // -1: not found
    std::int16_t index;
    bool operator==(const SearchHit&) const = default;
};

// The next hit of `search_string` from the cursor line `line` of `lines`, forward or
// backward, with `search_pos` and `last_hit_pos` moved as a search moves them. The search
// string must not be empty.
SearchHit next_hit_forward(char* const* lines, std::int32_t count, std::int32_t line);
SearchHit next_hit_backward(char* const* lines, std::int32_t count, std::int32_t line);

}  // namespace nzk
