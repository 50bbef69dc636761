// One display line into one window row, with the marks that make the invisible visible,
// and the viewer's other drawing: a row, the window, the indicator, the character cursor.
#pragma once

#include <cstdint>

#include "viewer/view_state.hpp"

namespace nzk {

// Draws `line` from the text screen's cursor over `width` cells of its row; the cursor
// does not move. A mark attribute of -1 means the mark is off.
void render_line(const char* line, std::int16_t width, std::int16_t tab_width,
                 std::int16_t text_attribute, std::int16_t control_attribute,
                 std::int16_t space_attribute, std::int16_t wide_space_attribute,
                 std::int16_t tab_attribute, std::int16_t line_end_attribute,
                 std::int16_t eof_attribute);

// Display line top + k into `screen_row`; k may be -1 or the page rows while scrolling.
// A line the document does not have draws nothing.
void draw_row(const ViewState& view, std::int16_t screen_row, std::int16_t k);
void redraw_window(const ViewState& view);
void draw_indicator(const ViewState& view);

struct CellSpan {
    std::int16_t first;
    std::int16_t last;
};
// Screen columns of the character under the character cursor, within the window.
CellSpan char_cursor_span(const ViewState& view);

}  // namespace nzk
