// The viewing window: its state, the key loop and the movements.
#pragma once

#include <cstdint>

namespace nzk {

struct ViewState {
    std::int32_t top;
    std::int16_t cursor_row;
    std::int16_t cursor_column;
    std::int32_t line_count;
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
void jump_to_line(std::int32_t line);
// Brings `top` within 0..last top line and the cursor onto a line of the document within
// the page, keeping the cursor's line where the page allows: what a command that changed
// the window or the document leaves for the key loop.
void settle_view(ViewState& view);
// Makes display line `line` the cursor line with the character cursor on byte `index`, and
// highlights the search string there.
void show_hit(std::int32_t line, std::int16_t index);

// The window's measures, read from the settings whenever they are needed: nothing changes
// the window while the key loop runs.
std::int16_t window_width();
std::int16_t page_rows();
std::int32_t last_top_line(const ViewState& view);

// The keys' operations. `shift` and `ctrl` are the states read for the key (1 = held).
void move_up(ViewState& view, std::int16_t shift, std::int16_t ctrl);
void move_down(ViewState& view, std::int16_t shift, std::int16_t ctrl);
void move_left(ViewState& view, std::int16_t shift, std::int16_t ctrl);
void move_right(ViewState& view, std::int16_t shift, std::int16_t ctrl);
void page_forward(ViewState& view);
void page_back(ViewState& view);
void go_home_end(ViewState& view, std::int16_t key);  // 0Ch first page, 0Ah last page
void cursor_to_page_top(ViewState& view);
void cursor_to_page_bottom(ViewState& view);
void cycle_view_mode(ViewState& view, std::int16_t shift);
void toggle_cursor_blink();
void toggle_mark(ViewState& view, std::int16_t k);  // k 0..5: space, wide space, TAB, ...
void scroll_forward(ViewState& view);
void scroll_back(ViewState& view);

}  // namespace nzk
