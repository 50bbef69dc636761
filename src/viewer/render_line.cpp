/*
 * Draws the viewer's text window, its position indicator and the extent of the character cursor
 * from a ViewState and the shared settings. redraw_window goes through the rows, draw_row picks a
 * line and places the cursor, and render_line writes the cells straight into the planes. The
 * cursor span uses the same tab width and column rules as the drawing, so it lands on the cells of
 * the drawn character.
 */
#include "viewer/render_line.hpp"

#include <cstdio>

#include "core/settings.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "text/sjis.hpp"
#include "text/values.hpp"

namespace nzk {

namespace {

// In a mark's attribute this value turns the mark off; the character then appears in the text
// attribute.
constexpr std::int16_t mark_off = -1;
constexpr char eof_mark_text[] = "[EOF]";

// Cell writer for one row: every cell gets its attribute set, never ORed.
struct RowWriter {
    int base;
    int step;
    int offset(int x) const { return base + x * step; }
    void put(int x, std::uint8_t first, std::uint8_t second, std::int16_t attribute) const {
        store_code(offset(x), first, second);
        store_attribute(offset(x), static_cast<std::uint8_t>(attribute & 0xFF));
    }
};

}  // namespace

// The caller must place the text cursor first: it gives the row and first column, and is not
// advanced here. A null line draws as an empty one, which blanks the whole width.
void render_line(const char* line, std::int16_t width, std::int16_t tab_width,
                 std::int16_t text_attribute, std::int16_t control_attribute,
                 std::int16_t space_attribute, std::int16_t wide_space_attribute,
                 std::int16_t tab_attribute, std::int16_t line_end_attribute,
                 std::int16_t eof_attribute) {
    const int x0 = text_screen.cursor_x;
    const RowWriter row{text_screen.cursor_y * 160,
                        text_screen.cell_step > 0 ? text_screen.cell_step : 2};
    // A negative width counts as 0, so no cell is written.
    const int end = x0 + (width > 0 ? width : 0);
    const auto* s = reinterpret_cast<const std::uint8_t*>(line != nullptr ? line : "");

    guard_before(row.offset(x0));
    int x = x0;
    int i = 0;
    // The walk stops at the first character that does not fit whole: a line split with
    // another TAB width may be wider than the window, and nothing may land outside it.
    while (s[i] != 0 && x < end) {
        std::uint8_t b = s[i];
        // A lead byte right before the terminator falls through to the single-byte code, so i
        // never passes the end of the string.
        if (is_lead_byte(b) == 1 && s[i + 1] != 0) {
            std::uint16_t code = make_word(b, s[i + 1]);
            std::uint16_t jis = sjis_to_jis(code);
            auto first = static_cast<std::uint8_t>(((jis >> 8) - 0x20) & 0xFF);
            auto second = static_cast<std::uint8_t>(jis & 0xFF);
            if (is_narrow_double(code) == 1) {
                row.put(x, first, second, text_attribute);
                x += 1;
            } else {
                // A wide character is not split at the edge. With a width of 5, a third wide
                // character stops the walk at column 4, and the fill below blanks that cell.
                if (x + 2 > end) break;
                // 2121h is the full-width space, Shift-JIS 8140h. Its mark is JIS 2222h in cell
                // form: row 22h less 20h, with 80h added to the column in the right half.
                if (jis == 0x2121 && wide_space_attribute != mark_off) {
                    row.put(x, 0x02, 0x22, wide_space_attribute);
                    row.put(x + 1, 0x02, 0xA2, wide_space_attribute);
                } else {
                    row.put(x, first, second, text_attribute);
                    row.put(x + 1, first, static_cast<std::uint8_t>((second + 0x80) & 0xFF),
                            text_attribute);
                }
                x += 2;
            }
            i += 2;
            continue;
        }
        ++i;
        if (b == '\t') {
            // TAB stops count from the start of the line, not the screen. With the window at
            // column 4 and x at 7, the column is 3, so a tab width of 8 fills 5 cells, up to
            // screen column 12.
            int column = x - x0;
            int cells = next_tab_stop(static_cast<std::int16_t>(column), tab_width) - column;
            bool marked = tab_attribute != mark_off;
            for (int k = 0; k < cells && x < end; ++k, ++x) {
                // The mark stands in the first cell; the others are blanks that still carry the
                // TAB's attribute.
                std::uint8_t mark = marked && k == 0 ? 0x1C : 0x20;
                row.put(x, mark, 0, marked ? tab_attribute : text_attribute);
            }
        } else if (b == 0x20 && space_attribute != mark_off) {
            row.put(x++, 0xDB, 0, space_attribute);
        } else if (b == '\n') {
            // A line end takes one cell whether it is marked or not, so switching the mark does
            // not change the layout.
            if (line_end_attribute != mark_off) {
                row.put(x++, 0x1F, 0, line_end_attribute);
            } else {
                row.put(x++, 0x20, 0, text_attribute);
            }
        } else if (b == 0x1A) {
            // The end mark takes up to five cells, cut at the window's edge; with the mark off the
            // same cells are blanked.
            for (int k = 0; k < 5 && x < end; ++k, ++x) {
                if (eof_attribute != mark_off) {
                    row.put(x, static_cast<std::uint8_t>(eof_mark_text[k]), 0, eof_attribute);
                } else {
                    row.put(x, 0x20, 0, text_attribute);
                }
            }
        } else {
            // Also a lead byte whose second byte is missing: it shows as itself.
            bool control = b < 0x20 && control_attribute != mark_off;
            row.put(x++, b, 0, control ? control_attribute : text_attribute);
        }
    }
    // The rest of the row is overwritten so that nothing of a longer line drawn there before
    // remains.
    for (; x < end; ++x) row.put(x, 0x20, 0, text_attribute);
    guard_after(row.offset(x));
}

void draw_row(const ViewState& view, std::int16_t screen_row, std::int16_t k) {
    std::int32_t index = view.top + k;
    // A row with no line behind it is left as it is on the screen, not blanked.
    if (view.line_array == nullptr || index < 0 || index >= view.line_count) return;
    const std::int16_t* sw = settings.switches;
    move_cursor(settings.positions[window_left], screen_row);
    render_line(view.line_array[index], window_width(), sw[tab_width], settings.colours[body_text],
                sw[show_control], sw[show_space], sw[show_wide_space], sw[show_tab],
                sw[show_line_end], sw[show_eof]);
}

void redraw_window(const ViewState& view) {
    set_attribute(settings.colours[body_text]);
    // The count is limited by the whole text, not by what follows view.top; draw_row passes over
    // rows beyond the last line.
    std::int32_t rows = view.line_count < page_rows() ? view.line_count : page_rows();
    std::int16_t window_row = settings.positions[window_top];
    for (std::int16_t k = 0; k < rows; ++k) {
        draw_row(view, static_cast<std::int16_t>(window_row + k), k);
    }
}

void draw_indicator(const ViewState& view) {
    std::int16_t x = settings.positions[indicator_x];
    std::int16_t y = settings.positions[indicator_y];
    // A negative coordinate leaves the indicator out.
    if (x < 0 || y < 0) return;
    std::int16_t mode = settings.switches[view_mode];
    std::int32_t a;
    std::int32_t b;
    if (mode == 1 || mode == 2) {
        // Modes 1 and 2 show the cursor's line out of all lines; the others show the top line out
        // of the last possible top line. Both count from 1.
        a = view.top + view.cursor_row + 1;
        b = view.line_count;
    } else {
        a = view.top + 1;
        b = last_top_line(view) + 1;
    }
    // Up to five digits the indicator is "[%5d/%5d]"; a longer number widens both fields,
    // and the indicator grows to the left, its right end where it was.
    int digits = decimal_digits(a > b ? a : b);
    if (digits < 5) digits = 5;
    if (digits > 10) digits = 10;  // a 32-bit number has no more
    // Two fields and three signs: five digits take 13 columns and start at x, seven take 17 and
    // start at x - 4. Both end at x + 12.
    int left = x + 13 - (2 * digits + 3);
    char text[32];
    std::snprintf(text, sizeof text, "[%*d/%*d]", digits, static_cast<int>(a), digits,
                  static_cast<int>(b));
    set_attribute(settings.colours[position_text]);
    // Where the wider text would begin left of the screen it starts at column 0, and its right end
    // moves instead.
    print_at(static_cast<std::int16_t>(left > 0 ? left : 0), y, "%s", text);
}

CellSpan char_cursor_span(const ViewState& view) {
    std::int16_t left = settings.positions[window_left];
    std::int16_t right = settings.positions[window_right];
    // Without a line under the cursor the span is the single cell at the window's left edge.
    CellSpan span{left, left};
    std::int32_t index = view.top + view.cursor_row;
    if (view.line_array == nullptr || index < 0 || index >= view.line_count) return span;
    const char* line = view.line_array[index];
    std::int16_t tab = settings.switches[tab_width];
    // Going to an index and back moves the column to the start of its character: column 5 inside a
    // TAB that begins at column 1 gives 1.
    std::int16_t i = column_to_index(line, view.cursor_column, tab);
    span.first = static_cast<std::int16_t>(index_to_column(line, i, tab) + left);
    span.last = span.first;
    // A wide character covers two cells, but a lead byte without its second byte was drawn in one.
    if (char_class(line + i) == CHAR_WIDE && line[i + 1] != 0) ++span.last;
    // Past the right edge (a line wider than the window) the cursor stays on the edge.
    if (span.first > right) span.first = right;
    if (span.last > right) span.last = right;
    return span;
}

}  // namespace nzk
