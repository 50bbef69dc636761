// Everything a user can configure: colour slots, window and indicator positions, switches.
#pragma once

#include <cstdint>

namespace nzk {

enum ColourSlot : int {
    title_bar, title_text, position_text, body_text, space_mark, wide_space_mark, tab_mark,
    line_end_mark, eof_mark, control_char, line_cursor, char_cursor, file_frame, file_heading,
    file_banner, file_brackets, file_active, file_text, jump_box, jump_text, jump_field,
    search_box, search_text, search_field, search_hit, tab_box, tab_text, tab_field, quit_box,
    quit_text, error_box, error_text, loading_frame, loading_text, help_frame, help_text,
    colour_slot_count
};

enum Position : int {
    window_left, window_top, window_right, window_bottom, indicator_x, indicator_y, jump_margin,
    position_count
};

enum Switch : int {
    view_mode, cursor_blink, show_space, show_wide_space, show_tab, show_line_end, show_eof,
    show_control, tab_width, screen_lines, click,
    switch_count
};

struct Settings {
    std::int16_t colours[colour_slot_count];
    std::int16_t positions[position_count];
    std::int16_t switches[switch_count];
};

extern Settings settings;
extern const Settings default_settings;

}  // namespace nzk
