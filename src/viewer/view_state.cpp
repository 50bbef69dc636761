/*
 * Runs the window's key loop: paint the cursor or the search highlight, wait for a key, carry out
 * the movement or switch, and go round again until a command key has to go back to the caller. All
 * positions are kept as a top line plus a cursor row, so the line under the cursor is top +
 * cursor_row, counted from 0. Movements take the old cursor off the screen and update the state;
 * the next pass of the loop paints the new one. The jump and settle functions change only the
 * state, so the window must be redrawn after them, as the loop does on entry.
 */
#include "viewer/view_state.hpp"

#include <cstring>

#include "core/settings.hpp"
#include "document/search.hpp"
#include "screen/key_codes.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_screen.hpp"
#include "text/sjis.hpp"
#include "viewer/render_line.hpp"

namespace nzk {

// A null line array with a count of 0 stands for no document; cursor_line() then yields null and
// the loop paints no cursor.
ViewState view_state{0, 0, 0, 0, nullptr, 0, 0, 0, 1};

// Indexed by function key code 0..19, the second ten repeating the first. The space at 8 and 18 is
// a key without a command: it matches no table and falls through the switch.
const char fkey_commands[] = "FLJIKBNP QFLJIKBNP Q";
// Keys that make no click. The closing 0 is not an entry, so a key mapped to 0 does click.
const char silent_keys[] = {'F', 'J', 'I', 'K', 'Q', KEY_ESC, KEY_HELP, 0};

namespace {

// Keys S Z T R E X switch the marks of switches 2..7 in this order.
constexpr char mark_keys[] = "SZTREX";
constexpr char command_keys[] = "BFIJKLNPQ";

// Mode 1 shows the line cursor, mode 2 the line and character cursors; in mode 0 the up and down
// keys scroll at once instead of moving a cursor.
bool cursor_shown_mode() {
    std::int16_t mode = settings.switches[view_mode];
    return mode == 1 || mode == 2;
}

std::int16_t cursor_screen_row(const ViewState& view) {
    return static_cast<std::int16_t>(settings.positions[window_top] + view.cursor_row);
}

// Takes the cursor's colours off its row by drawing the line afresh. It finds the row through
// cursor_row, so it must run before that field changes.
void redraw_cursor_row(const ViewState& view) {
    draw_row(view, cursor_screen_row(view), view.cursor_row);
}

// The lowest cursor row that still holds a line; 0 for an empty document.
std::int16_t last_cursor_row(const ViewState& view) {
    std::int32_t rows = view.line_count < page_rows() ? view.line_count : page_rows();
    return static_cast<std::int16_t>(rows > 0 ? rows - 1 : 0);
}

// Null when there is no document or the cursor is on no line; callers must test for it.
const char* cursor_line(const ViewState& view) {
    std::int32_t index = view.top + view.cursor_row;
    if (view.line_array == nullptr || index < 0 || index >= view.line_count) return nullptr;
    return view.line_array[index];
}

// Capped at 32767, the largest length the 16-bit result can hold; a longer count would turn
// negative.
std::int16_t line_length(const char* line) {
    return static_cast<std::int16_t>(strnlen(line, 0x7FFF));
}

bool is_silent(std::int16_t key) {
    for (std::size_t i = 0; i + 1 < sizeof silent_keys; ++i) {
        if (static_cast<std::uint8_t>(silent_keys[i]) == key) return true;
    }
    return false;
}

// Key 0 is shut out first because strchr would find the table's terminator for it and end the
// loop.
bool ends_loop(std::int16_t key) {
    if (key == KEY_HELP || key == KEY_ESC) return true;
    return key > 0 && key < 0x80 && std::strchr(command_keys, key) != nullptr;
}

}  // namespace

std::int16_t window_width() {
    return static_cast<std::int16_t>(settings.positions[window_right] -
                                     settings.positions[window_left] + 1);
}

// Both edges belong to the window: rows 1 to 23 make a page of 23.
std::int16_t page_rows() {
    return static_cast<std::int16_t>(settings.positions[window_bottom] -
                                     settings.positions[window_top] + 1);
}

// The highest top that still fills the page: 100 lines in 23 rows give 77. A document shorter than
// the page gives 0.
std::int32_t last_top_line(const ViewState& view) {
    std::int16_t rows = page_rows();
    return view.line_count >= rows ? view.line_count - rows : 0;
}

// The caller must make sure that top is below the last top line, since a further line is brought
// in at the bottom.
void scroll_forward(ViewState& view) {
    const std::int16_t* p = settings.positions;
    std::int16_t rows = page_rows();
    // The bottom row may carry the line cursor; it is drawn plain first so that the copying does
    // not take those colours up a row.
    draw_row(view, p[window_bottom], static_cast<std::int16_t>(rows - 1));
    // Runs downwards so that each row is read before it is overwritten. A window of one row copies
    // nothing.
    for (std::int16_t i = 0; i <= rows - 2; ++i) {
        copy_row(p[window_left], p[window_right], static_cast<std::int16_t>(p[window_top] + i + 1),
                 static_cast<std::int16_t>(p[window_top] + i));
    }
    draw_row(view, p[window_bottom], rows);
    ++view.top;
}

// The mirror of scroll_forward(), for a top above 0: the first row is cleaned, the rows are copied
// from the bottom up, and line top - 1 is drawn before top is lowered.
void scroll_back(ViewState& view) {
    const std::int16_t* p = settings.positions;
    draw_row(view, p[window_top], 0);
    for (std::int16_t i = static_cast<std::int16_t>(page_rows() - 1); i >= 1; --i) {
        copy_row(p[window_left], p[window_right], static_cast<std::int16_t>(p[window_top] + i - 1),
                 static_cast<std::int16_t>(p[window_top] + i));
    }
    draw_row(view, p[window_top], -1);
    --view.top;
}

void cursor_to_page_top(ViewState& view) {
    redraw_cursor_row(view);
    view.cursor_row = 0;
}

void cursor_to_page_bottom(ViewState& view) {
    redraw_cursor_row(view);
    view.cursor_row = last_cursor_row(view);
}

// CTRL wins over SHIFT. A plain step moves the cursor while it has room in the window and scrolls
// otherwise; SHIFT scrolls for as long as it is held.
void move_up(ViewState& view, std::int16_t shift, std::int16_t ctrl) {
    if (ctrl == 1) {
        cursor_to_page_top(view);
    } else if (shift != 1) {
        if (cursor_shown_mode() && view.cursor_row > 0) {
            redraw_cursor_row(view);
            --view.cursor_row;
        } else if (view.top > 0) {
            scroll_back(view);
        }
    } else {
        // The cursor may be on any row here, and its colours would be copied along with the
        // scrolling rows.
        redraw_cursor_row(view);
        std::int16_t held = 1;
        // The buffer is flushed before every step, so that the view stops as soon as
        // SHIFT is released instead of working off auto-repeated keys.
        while (view.top > 0 && held == 1) {
            flush_keys();
            scroll_back(view);
            held = shift_held();
        }
        // held is still 1 only if the document's start ended the run, or the view was there
        // already; then the cursor goes to the first line. Releasing SHIFT earlier leaves the
        // cursor on its row.
        if (held == 1 && cursor_shown_mode()) view.cursor_row = 0;
    }
    view.highlight = 0;
}

void move_down(ViewState& view, std::int16_t shift, std::int16_t ctrl) {
    std::int32_t last_top = last_top_line(view);
    if (ctrl == 1) {
        cursor_to_page_bottom(view);
    } else if (shift != 1) {
        // The second limit matters for a document shorter than the page: with 10 lines in 23 rows
        // the cursor stops at row 9.
        if (cursor_shown_mode() && view.cursor_row < page_rows() - 1 &&
            view.cursor_row < view.line_count - 1) {
            redraw_cursor_row(view);
            ++view.cursor_row;
        } else if (view.top < last_top) {
            scroll_forward(view);
        }
    } else {
        redraw_cursor_row(view);
        std::int16_t held = 1;
        while (view.top < last_top && held == 1) {
            flush_keys();
            scroll_forward(view);
            held = shift_held();
        }
        if (held == 1 && cursor_shown_mode()) view.cursor_row = last_cursor_row(view);
    }
    view.highlight = 0;
}

// Works on byte indexes and converts back to a column, so that TABs and two-byte characters are
// crossed in one step. SHIFT goes to the start of the line.
void move_left(ViewState& view, std::int16_t shift, std::int16_t ctrl) {
    if (settings.switches[view_mode] != 2) return;
    const char* line = cursor_line(view);
    view.highlight = 0;
    if (line == nullptr) return;
    std::int16_t tab = settings.switches[tab_width];
    std::int16_t i = 0;
    if (shift != 1) {
        i = static_cast<std::int16_t>(column_to_index(line, view.cursor_column, tab) - 1);
        // From index 6 behind a character at 4 and 5, one step back gives 5, a trail byte, so the
        // cursor goes on to 4.
        if (byte_role(line, i) == BYTE_TRAIL) --i;
        if (i < 0) {
            if (view.top + view.cursor_row == 0) {
                i = 0;
            } else {
                // Before the start of a line the cursor goes to the end of the one above.
                // move_up() may scroll, so the line has to be fetched again.
                move_up(view, shift, ctrl);
                line = cursor_line(view);
                if (line == nullptr) return;
                i = static_cast<std::int16_t>(line_length(line) - 1);
            }
        }
    }
    // An empty line has a last index of -1; the cursor then stands at its start.
    if (i < 0) i = 0;
    view.cursor_column = index_to_column(line, i, tab);
}

// The counterpart of move_left(): SHIFT goes to the last byte, a step past it to the start of the
// next line, and on the document's last line the cursor stays at the end.
void move_right(ViewState& view, std::int16_t shift, std::int16_t ctrl) {
    if (settings.switches[view_mode] != 2) return;
    const char* line = cursor_line(view);
    view.highlight = 0;
    if (line == nullptr) return;
    std::int16_t tab = settings.switches[tab_width];
    std::int16_t last = static_cast<std::int16_t>(line_length(line) - 1);
    std::int16_t i = last;
    if (shift != 1) {
        i = static_cast<std::int16_t>(column_to_index(line, view.cursor_column, tab) + 1);
        if (byte_role(line, i) == BYTE_TRAIL) ++i;
        if (i > last) {
            if (view.top + view.cursor_row >= view.line_count - 1) {
                i = last;
            } else {
                move_down(view, shift, ctrl);
                line = cursor_line(view);
                if (line == nullptr) return;
                i = 0;
            }
        }
    }
    if (i < 0) i = 0;
    view.cursor_column = index_to_column(line, i, tab);
}

// Keeps the cursor row while pages turn; only when the last page is already shown does the cursor
// itself go down. With 100 lines and 23 rows, top 60 would become 83 and is held at 77.
void page_forward(ViewState& view) {
    std::int32_t last_top = last_top_line(view);
    if (last_top == 0 || view.top == last_top) {
        cursor_to_page_bottom(view);
    } else {
        std::int32_t top = view.top + page_rows();
        view.top = top < last_top ? top : last_top;
        redraw_window(view);
    }
    view.highlight = 0;
}

void page_back(ViewState& view) {
    if (last_top_line(view) == 0 || view.top == 0) {
        cursor_to_page_top(view);
    } else {
        std::int32_t top = view.top - page_rows();
        view.top = top > 0 ? top : 0;
        redraw_window(view);
    }
    view.highlight = 0;
}

void go_home_end(ViewState& view, std::int16_t key) {
    const std::int16_t* p = settings.positions;
    fill_attribute(p[window_left], p[window_right], cursor_screen_row(view),
                   settings.colours[body_text], 0);
    std::int32_t last_top = last_top_line(view);
    if (key == KEY_LAST_PAGE) {
        view.top = last_top;
        view.cursor_row = last_cursor_row(view);
    } else if (key == KEY_HOME_CLR) {
        view.top = 0;
        view.cursor_row = 0;
    }
    // A document that fits on the page has top 0 after either key, so its lines need no redrawing.
    if (last_top != 0) redraw_window(view);
    view.highlight = 0;
}

// The plain key goes 0, 1, 2, 0 and SHIFT the other way round. The full redraw removes the former
// mode's cursor, which mode 0 would not paint over.
void cycle_view_mode(ViewState& view, std::int16_t shift) {
    std::int16_t& mode = settings.switches[view_mode];
    if (shift != 1) {
        mode = static_cast<std::int16_t>(mode == 0 ? 1 : mode == 1 ? 2 : 0);
    } else {
        mode = static_cast<std::int16_t>(mode == 0 ? 2 : mode == 2 ? 1 : 0);
    }
    redraw_window(view);
    view.highlight = 0;
}

// Needs no drawing: the key loop reads the switch on its next pass, and only in view mode 2.
void toggle_cursor_blink() {
    std::int16_t& blink = settings.switches[cursor_blink];
    blink = static_cast<std::int16_t>(blink == 1 ? 0 : 1);
}

// A mark's switch holds its colour when on and -1 when off. One k indexes the switches, the
// colours and the key letters, so all three must stay in the same order: T is 2 in each.
void toggle_mark(ViewState& view, std::int16_t k) {
    if (k < 0 || k > 5) return;
    std::int16_t& mark = settings.switches[show_space + k];
    mark = mark == -1 ? settings.colours[space_mark + k] : static_cast<std::int16_t>(-1);
    redraw_window(view);
}

void jump_to_line(std::int32_t line) {
    ViewState& view = view_state;
    std::int32_t n = view.line_count;
    std::int32_t h = page_rows();
    std::int32_t target = line;
    if (target < 0) target = 0;
    if (target >= n) target = n - 1;
    if (target < 0) target = 0;  // an empty document has no line to stand on
    // The margin is bounded by the window height at start-up only; after a switch to the
    // shorter screen it may reach past the window, and the cursor must stay inside it.
    int margin = settings.positions[jump_margin];
    if (margin > h - 1) margin = h - 1;
    std::int32_t top = target - margin;
    if (top > n - h) top = n - h;
    // Must follow the limit at the end, because n - h is negative for a document shorter than the
    // window.
    if (top < 0) top = 0;
    view.top = top;
    view.cursor_row = static_cast<std::int16_t>(target - top);
    view.cursor_column = 0;
}

void settle_view(ViewState& view) {
    std::int32_t last_top = last_top_line(view);
    std::int32_t top = view.top;
    std::int32_t row = view.cursor_row;
    if (top > last_top) {
        row += top - last_top;
        top = last_top;
    }
    if (top < 0) top = 0;
    std::int32_t lines_below = view.line_count - top;
    std::int32_t last_row = (lines_below < page_rows() ? lines_below : page_rows()) - 1;
    if (row > last_row) row = last_row;
    // An empty document has a last row of -1, which this lifts to 0.
    if (row < 0) row = 0;
    view.top = top;
    view.cursor_row = static_cast<std::int16_t>(row);
}

void show_hit(std::int32_t line, std::int16_t index) {
    ViewState& view = view_state;
    // Comes first, since it sets the cursor row used below and resets the column to 0, which
    // stands if there is no line.
    jump_to_line(line);
    view.highlight = 1;
    const char* text = cursor_line(view);
    if (text != nullptr) {
        view.cursor_column = index_to_column(text, index, settings.switches[tab_width]);
    }
    view.highlight_first =
        static_cast<std::int16_t>(view.cursor_column + settings.positions[window_left]);
    // Both ends are screen columns and inclusive: a string three cells wide at column 8 covers 8
    // to 10.
    view.highlight_last =
        static_cast<std::int16_t>(view.highlight_first + text_width(search_string) - 1);
    view.highlight_row =
        static_cast<std::int16_t>(view.cursor_row + settings.positions[window_top]);
    // A TAB width changed after loading can put a hit beyond the window's right edge: only
    // what the window shows is highlighted, and a hit wholly beyond it not at all.
    std::int16_t right = settings.positions[window_right];
    if (view.highlight_first > right) view.highlight = 0;
    if (view.highlight_last > right) view.highlight_last = right;
}

// Returns the key that ended the loop, already in upper case or translated from a function key,
// for the caller to carry out.
std::int16_t view_document(ViewState& view) {
    const std::int16_t* p = settings.positions;
    show_cursor(0);
    redraw_window(view);
    for (;;) {
        std::int16_t row = cursor_screen_row(view);
        draw_indicator(view);
        if (view.highlight == 1) {
            fill_attribute(view.highlight_first, view.highlight_last, view.highlight_row,
                           settings.colours[search_hit], 0);
        } else if (view.line_count > 0) {
            std::int16_t mode = settings.switches[view_mode];
            if (mode == 1 || mode == 2) {
                // Clears the character cursor left by the previous pass; a move within the line
                // does not redraw the row itself.
                redraw_cursor_row(view);
                fill_attribute(p[window_left], p[window_right], row, settings.colours[line_cursor],
                               1);
            }
            if (mode == 2) {
                CellSpan span = char_cursor_span(view);
                // Painted after the line cursor, which covers the whole row and would hide it.
                fill_attribute(span.first, span.last, row, settings.colours[char_cursor], 1);
                if (settings.switches[cursor_blink] == 1) {
                    move_cursor(span.first, row);
                    show_cursor(1);
                    set_cursor_blink(1);
                }
            }
        }

        // Drops keys that piled up during drawing, so that held keys do not run on after release.
        flush_keys();
        std::int16_t key = read_key();
        // The command tables hold capitals only. A function key's code byte is read after this and
        // is not folded.
        if (key >= 'a' && key <= 'z') key = static_cast<std::int16_t>(key - 0x20);
        if (key == KEY_FUNCTION) {
            std::int16_t code = read_key();
            // A code outside the twenty becomes 0, which clicks but does nothing.
            key = code >= function_code(0) && code <= function_code(19)
                      ? static_cast<std::uint8_t>(fkey_commands[code - function_code(0)])
                      : std::int16_t{0};
        }
        if (!is_silent(key)) key_click(click_length);
        std::int16_t shift = shift_held();
        std::int16_t ctrl = ctrl_held();
        show_cursor(0);

        if (ends_loop(key)) {
            set_attribute(0xE1);
            return key;
        }
        switch (key) {
            case KEY_ROLL_UP:
                page_forward(view);
                break;
            case KEY_ROLL_DOWN:
                page_back(view);
                break;
            case KEY_UP:
                move_up(view, shift, ctrl);
                break;
            case KEY_DOWN:
                move_down(view, shift, ctrl);
                break;
            case KEY_LEFT:
                move_left(view, shift, ctrl);
                break;
            case KEY_RIGHT:
                move_right(view, shift, ctrl);
                break;
            case KEY_DEL:
                cursor_to_page_top(view);
                break;
            case KEY_INS:
                cursor_to_page_bottom(view);
                break;
            case KEY_HOME_CLR:
            case KEY_LAST_PAGE:
                go_home_end(view, key);
                break;
            case 'C':
                toggle_cursor_blink();
                break;
            case 'V':
                cycle_view_mode(view, shift);
                break;
            default:
                // strchr needs a character it can hold, and for 0 it would return the terminator.
                // The offset of the match is the mark's number, from S as 0 to X as 5.
                if (key > 0 && key < 0x80) {
                    const char* mark = std::strchr(mark_keys, key);
                    if (mark != nullptr) {
                        toggle_mark(view, static_cast<std::int16_t>(mark - mark_keys));
                    }
                }
                break;
        }
    }
}

}  // namespace nzk
