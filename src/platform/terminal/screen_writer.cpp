#include "platform/terminal/screen_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/terminal/terminfo.hpp"

namespace nzk::platform::terminal {

namespace {

// PC-98 colour number (bit 5 blue, 6 red, 7 green) to the ANSI colour number.
constexpr int ansi_colour[8] = {0, 4, 1, 5, 2, 6, 3, 7};

// The parameters of an SGR sequence ESC [ ... m; false for anything else.
bool sgr_parameters(const std::string& s, std::string& parameters) {
    if (s.size() < 3 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm') return false;
    parameters = s.substr(2, s.size() - 3);
    return parameters.find_first_not_of("0123456789;") == std::string::npos;
}

// The reset, then the attributes the terminal has. Where they are all SGR and the reset
// holds one, they join it: one sequence a change instead of up to five.
std::string style_sequence(const std::string& reset, const std::string* parts[], int count) {
    std::string joined;
    std::string loose;
    bool all_sgr = true;
    for (int i = 0; i < count; ++i) {
        std::string parameters;
        if (parts[i]->empty()) continue;
        loose += *parts[i];
        if (sgr_parameters(*parts[i], parameters)) {
            joined += ";" + parameters;
        } else {
            all_sgr = false;
        }
    }
    if (!all_sgr || joined.empty()) return reset + loose;
    for (const char* own : {"\x1b[0m", "\x1b[m"}) {
        std::size_t at = reset.find(own);
        if (at != std::string::npos) {
            return reset.substr(0, at) + "\x1b[0" + joined + "m" +
                   reset.substr(at + std::strlen(own));
        }
    }
    return reset + "\x1b[" + joined.substr(1) + "m";
}

constexpr std::size_t unsynchronized_limit = 256;

// No cursor move is longer than this (ESC [ 25 ; 80 H and the like).
constexpr int longest_filled_gap = 12;

void append_number(std::string& out, int n) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%d", n);
    out += buffer;
}

bool blank_look(const Glyph* g, std::uint8_t style, std::uint8_t reverse, std::uint8_t underline) {
    return g != nullptr && g->length == 1 && g->text[0] == ' ' &&
           (style & (reverse | underline)) == 0;
}

}  // namespace

ScreenWriter::ScreenWriter(TerminalStrings strings) : strings_(std::move(strings)) {
    for (const std::string& f : strings_.foreground) {
        if (!f.empty()) style_mask_ |= 0x07;
    }
    if (!strings_.reverse.empty()) style_mask_ |= style_reverse;
    if (!strings_.underline.empty()) style_mask_ |= style_underline;
    if (!strings_.blink.empty()) style_mask_ |= style_blink;
    for (int style = 0; style < 256; ++style) {
        if (style & style_plain) {
            style_sequences_[style] = strings_.exit_attributes;
            continue;
        }
        const std::string none;
        const std::string* parts[] = {
            &strings_.foreground[ansi_colour[style & 7]],
            style & style_reverse ? &strings_.reverse : &none,
            style & style_underline ? &strings_.underline : &none,
            style & style_blink ? &strings_.blink : &none,
        };
        style_sequences_[style] = style_sequence(strings_.exit_attributes, parts, 4);
    }
}

void ScreenWriter::set_terminal_size(int columns, int rows) {
    if (columns != terminal_columns_ || rows != terminal_rows_) invalidate();
    terminal_columns_ = columns;
    terminal_rows_ = rows;
}

void ScreenWriter::invalidate() {
    valid_ = false;
    notice_shown_ = false;
    cursor_row_ = -1;
    cursor_column_ = -1;
    style_ = -1;
    region_top_ = -1;
    region_bottom_ = -1;
    cursor_visible_ = -1;
    cursor_shape_ = -1;
}

bool ScreenWriter::same(const Shown& a, const Shown& b) {
    if (blank_look(a.glyph, a.style, style_reverse, style_underline) &&
        blank_look(b.glyph, b.style, style_reverse, style_underline)) {
        return true;
    }
    return a.glyph == b.glyph && a.style == b.style && a.start == b.start;
}

std::string ScreenWriter::move_sequence(int row, int column) const {
    if (!strings_.cursor_address.empty())
        return terminfo_format(strings_.cursor_address, row, column);
    std::string s = "\x1b[";
    append_number(s, row + 1);
    s += ';';
    append_number(s, column + 1);
    s += 'H';
    return s;
}

void ScreenWriter::move_to(int row, int column, std::string& out) {
    if (row == cursor_row_ && column == cursor_column_) return;
    if (!fill_gap_with_blanks(row, column, out)) out += move_sequence(row, column);
    cursor_row_ = row;
    cursor_column_ = column;
}

// A few blank cells between the cursor and where it goes on the same row are written over
// with spaces when that is shorter than the move: in a style without reverse, underline or
// blink (which some consoles show as a bright background) a space looks like any other blank.
bool ScreenWriter::fill_gap_with_blanks(int row, int column, std::string& out) {
    if (row != cursor_row_ || cursor_column_ < 0 || column <= cursor_column_ || style_ < 0 ||
        (style_ & (style_reverse | style_underline | style_blink)) != 0 || shown_columns_ != 80) {
        return false;
    }
    int gap = column - cursor_column_;
    if (gap > longest_filled_gap) return false;
    for (int c = cursor_column_; c < column; ++c) {
        const Shown& s = shown_[row][c];
        if (!blank_look(s.glyph, s.style, style_reverse, style_underline) || s.start != c)
            return false;
    }
    if (gap > static_cast<int>(move_sequence(row, column).size())) return false;
    out.append(static_cast<std::size_t>(gap), ' ');
    for (int c = cursor_column_; c < column; ++c) {
        shown_[row][c] =
            Shown{&blank_glyph(), static_cast<std::uint8_t>(style_), static_cast<std::uint8_t>(c)};
    }
    return true;
}

void ScreenWriter::set_style(std::uint8_t style, std::string& out) {
    if (style_ == style) return;
    // In the same colour, attributes that are only added need no reset before them.
    constexpr std::uint8_t attributes = style_reverse | style_underline | style_blink;
    if (style_ >= 0 && ((style_ | style) & style_plain) == 0 && (style_ & 0x07) == (style & 0x07) &&
        (style & style_) == style_) {
        std::uint8_t added = static_cast<std::uint8_t>(style & ~style_ & attributes);
        std::string more;
        if (added & style_reverse) more += strings_.reverse;
        if (added & style_underline) more += strings_.underline;
        if (added & style_blink) more += strings_.blink;
        if (more.size() < style_sequences_[style].size()) {
            out += more;
            style_ = style;
            return;
        }
    }
    out += style_sequences_[style];
    style_ = style;
}

void ScreenWriter::redraw_all(std::string& out) {
    out += strings_.exit_attributes;
    out += strings_.clear_screen;
    style_ = style_plain;
    cursor_row_ = 0;
    cursor_column_ = 0;
    // Without a clear, what the terminal shows is unknown: every cell is drawn over.
    const Glyph* known = strings_.clear_screen.empty() ? nullptr : &blank_glyph();
    if (known == nullptr) cursor_row_ = cursor_column_ = -1;
    for (auto& row : shown_) {
        for (int c = 0; c < max_cells; ++c)
            row[c] = Shown{known, style_plain, static_cast<std::uint8_t>(c)};
    }
    valid_ = true;
}

void ScreenWriter::draw_notice(const Machine& m, std::string& out) {
    out += strings_.exit_attributes;
    out += strings_.clear_screen;
    style_ = style_plain;
    char lines[2][80];
    std::snprintf(lines[0], sizeof lines[0], "nzk needs a terminal of %d x %d.", 80, m.rows);
    std::snprintf(lines[1], sizeof lines[1], "This one is %d x %d.", terminal_columns_,
                  terminal_rows_);
    for (int i = 0; i < 2 && i < terminal_rows_; ++i) {
        cursor_row_ = -1;
        move_to(i, 0, out);
        std::size_t n = std::strlen(lines[i]);
        if (terminal_columns_ >= 0 && n > static_cast<std::size_t>(terminal_columns_)) {
            n = static_cast<std::size_t>(terminal_columns_);
        }
        out.append(lines[i], n);
    }
    cursor_row_ = -1;
    cursor_column_ = -1;
}

void ScreenWriter::compute_row(const Machine& m, int row) {
    const int cells = m.columns == 40 ? 40 : 80;
    const int step = m.columns == 40 ? 4 : 2;
    Shown* wanted = wanted_[row];
    for (int c = 0; c < cells;) {
        int offset = row * 160 + c * step;
        std::uint8_t first = m.code_plane[offset];
        std::uint8_t second = m.code_plane[offset + 1];
        std::uint8_t next_first = 0;
        std::uint8_t next_second = 0;
        if (c + 1 < cells) {
            next_first = m.code_plane[offset + step];
            next_second = m.code_plane[offset + step + 1];
        }
        std::uint8_t attribute = m.attribute_plane[offset];
        const Glyph* g = &cell_glyph(first, second, next_first, next_second);
        int covered = g->cells;
        std::uint8_t style = static_cast<std::uint8_t>(attribute >> 5);
        if (attribute & 0x08) style |= style_underline;
        if (attribute & 0x01) {
            if (attribute & 0x04) style |= style_reverse;
            if (attribute & 0x02) style |= style_blink;
        } else {
            g = &blank_glyph();  // a full-width character becomes two blank cells
        }
        style &= style_mask_;  // what the terminal cannot show is no change to send
        // The vertical line has no SGR: it is shown where the cell is blank.
        if ((attribute & 0x10) && g->length == 1 && g->text[0] == ' ') g = &vertical_line_glyph();
        for (int k = 0; k < covered; ++k) {
            wanted[c + k] = Shown{g, style, static_cast<std::uint8_t>(g->cells == 2 ? c : c + k)};
        }
        c += covered;
    }
}

bool ScreenWriter::rows_equal(const Shown* a, const Shown* b, int cells) {
    for (int c = 0; c < cells; ++c) {
        if (!same(a[c], b[c])) return false;
    }
    return true;
}

// The region stays set between pictures: cursor addressing and drawing do not depend on it,
// and the way out of the program resets it.
void ScreenWriter::set_region(int top, int bottom, std::string& out) {
    if (top == region_top_ && bottom == region_bottom_) return;
    region_top_ = top;
    region_bottom_ = bottom;
    if (!strings_.scroll_region.empty()) {
        out += terminfo_format(strings_.scroll_region, top, bottom);
    } else {
        out += "\x1b[";
        append_number(out, top + 1);
        out += ';';
        append_number(out, bottom + 1);
        out += 'r';
    }
    cursor_row_ = -1;  // setting the region homes the cursor
    cursor_column_ = -1;
}

// Rows that moved up or down by one line as a whole (the viewer's one-line scrolls) are
// moved by the terminal inside a scroll region instead of being drawn again.
void ScreenWriter::scroll_moved_rows(int rows, int cells, std::string& out) {
    for (int direction : {1, -1}) {
        // wanted row r shows what the terminal has on row r + direction.
        int best_first = 0;
        int best_gain = 0;
        int best_last = -1;
        for (int first = 0; first < rows;) {
            int source = first + direction;
            if (source < 0 || source >= rows ||
                !rows_equal(wanted_[first], shown_[source], cells)) {
                ++first;
                continue;
            }
            int last = first;
            int gain = 0;
            while (last < rows && last + direction >= 0 && last + direction < rows &&
                   rows_equal(wanted_[last], shown_[last + direction], cells)) {
                if (!rows_equal(wanted_[last], shown_[last], cells)) ++gain;
                ++last;
            }
            if (gain > best_gain) {
                best_gain = gain;
                best_first = first;
                best_last = last - 1;
            }
            first = last;
        }
        if (best_gain < 3) continue;
        // The region spans the rows that move and the one they come from.
        int top = direction == 1 ? best_first : best_first - 1;
        int bottom = direction == 1 ? best_last + 1 : best_last;
        // The line that comes in takes the default colours: no reverse, underline or blink
        // in effect may reach it (a foreground colour does not show on a blank).
        // The reset is the style the new line starts with when that is a colour alone.
        if (style_ < 0 || (style_ & ~0x07 & ~style_plain) != 0) {
            std::uint8_t first = wanted_[direction == 1 ? bottom : top][0].style;
            set_style((first & ~0x07) == 0 ? first : style_plain, out);
        }
        set_region(top, bottom, out);
        if (direction == 1) {
            move_to(bottom, 0, out);
            out += strings_.scroll_forward.empty() ? "\n" : strings_.scroll_forward;
            for (int r = top; r < bottom; ++r)
                std::copy(shown_[r + 1], shown_[r + 1] + cells, shown_[r]);
            clear_shown_row(bottom);
        } else {
            move_to(top, 0, out);
            out += strings_.scroll_reverse.empty() ? "\x1bM" : strings_.scroll_reverse;
            for (int r = bottom; r > top; --r)
                std::copy(shown_[r - 1], shown_[r - 1] + cells, shown_[r]);
            clear_shown_row(top);
        }
        // The cursor stays where the line came in, at its start: it is drawn from there.
        return;
    }
}

void ScreenWriter::clear_shown_row(int row) {
    for (int c = 0; c < max_cells; ++c) {
        shown_[row][c] = Shown{&blank_glyph(), style_plain, static_cast<std::uint8_t>(c)};
    }
}

void ScreenWriter::draw_row(int row, int cells, int width, std::string& out) {
    const Shown* wanted = wanted_[row];
    for (int c = 0; c < cells;) {
        const Shown& w = wanted[c];
        int covered = w.glyph->cells;
        bool changed = false;
        for (int k = 0; k < covered; ++k) {
            if (!same(shown_[row][c + k], wanted[c + k])) changed = true;
        }
        if (changed) {
            move_to(row, c * width, out);
            set_style(w.style, out);
            out.append(w.glyph->text, w.glyph->length);
            for (int k = 0; k < covered && width == 2; ++k) out += ' ';
            for (int k = 0; k < covered; ++k) shown_[row][c + k] = wanted[c + k];
            cursor_column_ += covered * width;
            if (w.glyph->uncertain || cursor_column_ >= terminal_columns_) {
                cursor_row_ = -1;
                cursor_column_ = -1;
            }
            if (w.glyph->uncertain) {
                // A terminal that does not combine the mark draws it in the next cells:
                // draw those again.
                for (int k = c + covered; k < c + covered + 2 && k < cells; ++k) {
                    shown_[row][k].glyph = nullptr;
                }
            }
        }
        c += covered;
    }
}

void ScreenWriter::update_cursor(const Machine& m, std::string& out) {
    int column = m.console_x;
    int row = m.console_y;
    bool visible =
        m.cursor_shown && !notice_shown_ && column >= 0 && column < 80 && row >= 0 && row < m.rows;
    if (!visible) {
        if (cursor_visible_ != 0) {
            out += strings_.cursor_invisible;
            cursor_visible_ = 0;
        }
        return;
    }
    move_to(row, column, out);
    bool forced = false;
    if (cursor_visible_ != 1) {
        out += strings_.cursor_visible;
        cursor_visible_ = 1;
        forced = true;  // cnorm may reset the shape
    }
    if (!strings_.cursor_shapes) return;
    // DECSCUSR: 1/2 block blinking/steady, 3/4 underline blinking/steady.
    bool lower_half = m.cursor_top_line > 0;
    int shape = (lower_half ? 3 : 1) + (m.cursor_blinking ? 0 : 1);
    if (forced || shape != cursor_shape_) {
        out += "\x1b[";
        append_number(out, shape);
        out += " q";
        cursor_shape_ = shape;
    }
}

void ScreenWriter::update(const Machine& m, std::string& out) {
    std::string frame;
    bool whole = false;  // the picture starts from a cleared screen
    int rows = m.rows == 20 ? 20 : 25;
    int columns = m.columns == 40 ? 40 : 80;
    if (terminal_columns_ < 80 || terminal_rows_ < rows) {
        if (!notice_shown_) {
            invalidate();
            draw_notice(m, frame);
            whole = true;
            notice_shown_ = true;
        }
    } else {
        notice_shown_ = false;
        if (!valid_ || rows != shown_rows_ || columns != shown_columns_) {
            redraw_all(frame);
            whole = true;
            shown_rows_ = rows;
            shown_columns_ = columns;
        }
        const int cells = columns;
        for (int r = 0; r < rows; ++r) compute_row(m, r);
        if (strings_.scrolling) scroll_moved_rows(rows, cells, frame);
        // From the cursor's row on, then from the top: after a scroll, the line that came in
        // is drawn with no move first.
        int first = cursor_row_ >= 0 && cursor_row_ < rows ? cursor_row_ : 0;
        for (int k = 0; k < rows; ++k)
            draw_row((first + k) % rows, cells, columns == 40 ? 2 : 1, frame);
    }
    update_cursor(m, frame);
    if (frame.empty()) return;
    // A short change (a scroll, a line) leaves in one write and reaches the terminal in one
    // read: it is drawn whole without the brackets of synchronized output. A picture from
    // a cleared screen always has them.
    if (!whole && frame.size() <= unsynchronized_limit) {
        out += frame;
        return;
    }
    out += strings_.sync_begin;
    out += frame;
    out += strings_.sync_end;
}

}  // namespace nzk::platform::terminal
