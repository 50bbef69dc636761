// The one-line input editor: the only text entry of the program.
#pragma once

#include <cstdint>

namespace nzk {

// Edits `text` in a field of `length` cells at (x, y) and returns the key that ended it:
// 0Dh (RETURN) or 18h (down), with the edited text written back into `text`, or 1Bh (ESC)
// with `text` unchanged. The written text never takes more than `text_size` bytes.
std::int16_t edit_line(std::int16_t x, std::int16_t y, char* text, std::int16_t length,
                       std::int16_t cursor, std::int16_t edit_attribute,
                       std::int16_t final_attribute, std::int16_t digits_only,
                       std::int16_t no_blanks, std::int16_t text_size);

}  // namespace nzk
