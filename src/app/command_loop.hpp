// The loop between two calls of the viewer: it performs the command a key asked for, and
// the commands themselves.
#pragma once

#include <cstdint>

namespace nzk {

void command_loop();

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
