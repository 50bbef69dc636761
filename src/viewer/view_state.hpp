// The viewing window: its state, the key loop and the movements.
#pragma once

#include <cstdint>

namespace nzk {

struct ViewState {
    std::int16_t top;
    std::int16_t cursor_row;
    std::int16_t cursor_column;
    std::int16_t line_count;
    char** line_array;
    std::int16_t highlight;
    std::int16_t highlight_first;
    std::int16_t highlight_last;
    std::int16_t highlight_row;
};

extern ViewState view_state;

extern const char fkey_commands[];  // "FLJIKBNP QFLJIKBNP Q"
extern const char silent_keys[];    // "FJIKQ" ESC 01h

std::int16_t view_document(ViewState& view);
void jump_to_line(std::int16_t line);

}  // namespace nzk
