// Shift-JIS strings into VRAM cells, and the formatted print built on it.
#pragma once

#include <cstdint>

namespace nzk {

constexpr int print_buffer_size = 162;
extern char print_buffer[print_buffer_size];

std::int16_t put_text(const char* s);
void select_graph_mode(std::int16_t flag);
// Formats with "%s" and "%5d" only (the program's own formats); output beyond the buffer
// is cut on a character boundary.
[[gnu::format(printf, 3, 4)]] std::int16_t print_at(std::int16_t x, std::int16_t y,
                                                    const char* format, ...);

}  // namespace nzk
