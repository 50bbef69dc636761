// The loop between two calls of the viewer: it performs the command a key asked for, and
// the commands themselves.
#pragma once

#include <cstdint>

namespace nzk {

void command_loop();

// The window rows the switch to 20 lines cut: the way back to 25 lines gives the bottom row
// back, as long as the 20-line window is still the one that switch made.
struct KeptWindow {
    std::int16_t kept;  // 1 while there is one
    std::int16_t top;
    std::int16_t bottom;          // in 25 lines
    std::int16_t shorter_bottom;  // in 20 lines
};

extern KeptWindow kept_window;

// The file dialog on `file_name` with blank function-key labels, in 25 lines: 0Dh with
// `file_name` naming the file chosen, or 1Bh.
std::int16_t run_file_dialog();

void open_other_file();
void toggle_screen_lines();
void enter_jump();
void enter_search_string();
void enter_tab_width();
void toggle_click();

}  // namespace nzk
