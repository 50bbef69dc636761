// Shows the machine's text VRAM in a terminal: keeps the picture the terminal has, and on
// each update sends only what differs (cursor moves, SGR on change, glyphs), then places
// and shapes the hardware cursor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.hpp"
#include "platform/terminal/glyphs.hpp"

namespace nzk::platform::terminal {

// What the writer sends (padding removed). The defaults are the ANSI forms, for a terminal
// terminfo does not know; an empty string is a feature the terminal lacks, left out (a
// terminal without reverse video shows such cells plain).
struct TerminalStrings {
    std::string cursor_address;                  // cup, with row and column; empty: ANSI
    std::string clear_screen = "\x1b[H\x1b[2J";  // clear; empty: every cell drawn over
    std::string cursor_invisible = "\x1b[?25l";  // civis
    std::string cursor_visible = "\x1b[?25h";    // cnorm
    std::string exit_attributes = "\x1b[0m";     // sgr0
    // setaf 0-7, by ANSI colour number (black red green yellow blue magenta cyan white)
    std::string foreground[8] = {"\x1b[30m", "\x1b[31m", "\x1b[32m", "\x1b[33m",
                                 "\x1b[34m", "\x1b[35m", "\x1b[36m", "\x1b[37m"};
    std::string reverse = "\x1b[7m";         // rev
    std::string underline = "\x1b[4m";       // smul
    std::string blink = "\x1b[5m";           // blink
    std::string scroll_region;               // csr, with top and bottom row; empty: ANSI
    std::string scroll_forward;              // ind: at the bottom of the region, scrolls it up
    std::string scroll_reverse;              // ri: at the top of the region, scrolls it down
    bool scrolling = true;                   // move scrolled rows with a scroll region
    bool cursor_shapes = true;               // DECSCUSR
    std::string sync_begin = "\x1b[?2026h";  // synchronized output around each picture
    std::string sync_end = "\x1b[?2026l";
};

class ScreenWriter {
public:
    explicit ScreenWriter(TerminalStrings strings = {});

    void set_terminal_size(int columns, int rows);
    // The terminal's content is unknown (a resize, output by someone else): redraw all.
    void invalidate();
    // Appends to `out` what turns the terminal's picture into the machine's.
    void update(const Machine& m, std::string& out);
    // The terminal is too small for the mode and shows a notice instead.
    bool showing_notice() const { return notice_shown_; }

private:
    static constexpr int max_rows = 25;
    static constexpr int max_cells = 80;
    static constexpr std::uint8_t style_reverse = 0x08;
    static constexpr std::uint8_t style_underline = 0x10;
    static constexpr std::uint8_t style_blink = 0x20;
    static constexpr std::uint8_t style_plain = 0x80;  // SGR 0: a cleared cell

    struct Shown {
        const Glyph* glyph = nullptr;
        std::uint8_t style = style_plain;
        std::uint8_t start = 0;  // first cell of the glyph covering this cell
    };

    void redraw_all(std::string& out);
    void draw_notice(const Machine& m, std::string& out);
    void compute_row(const Machine& m, int row);
    void scroll_moved_rows(int rows, int cells, std::string& out);
    void draw_row(int row, int cells, int width, std::string& out);
    void clear_shown_row(int row);
    void set_region(int top, int bottom, std::string& out);
    void update_cursor(const Machine& m, std::string& out);
    void move_to(int row, int column, std::string& out);
    std::string move_sequence(int row, int column) const;
    bool fill_gap_with_blanks(int row, int column, std::string& out);
    void set_style(std::uint8_t style, std::string& out);
    static bool same(const Shown& a, const Shown& b);
    static bool rows_equal(const Shown* a, const Shown* b, int cells);

    TerminalStrings strings_;
    std::string style_sequences_[256];  // what sets each style, built once
    std::uint8_t style_mask_ = 0;       // the style bits the terminal can show
    int terminal_columns_ = 80;
    int terminal_rows_ = 25;
    bool valid_ = false;
    bool notice_shown_ = false;
    int shown_rows_ = 0;
    int shown_columns_ = 0;
    Shown shown_[max_rows][max_cells];
    Shown wanted_[max_rows][max_cells];
    int cursor_row_ = -1;  // where the terminal's cursor is; -1 unknown
    int cursor_column_ = -1;
    int style_ = -1;       // SGR in effect; -1 unknown
    int region_top_ = -1;  // the scroll region in effect; -1 unknown
    int region_bottom_ = -1;
    int cursor_visible_ = -1;
    int cursor_shape_ = -1;  // DECSCUSR value sent last
};

}  // namespace nzk::platform::terminal
