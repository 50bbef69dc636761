// Shows the machine's text VRAM in a terminal: keeps the picture the terminal has, and on
// each update sends only what differs (cursor moves, SGR on change, glyphs), then places
// and shapes the hardware cursor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.hpp"
#include "platform/terminal/glyphs.hpp"

namespace nzk::platform::terminal {

// Terminal strings from terminfo (padding removed); empty ones fall back to the ANSI forms.
struct TerminalStrings {
    std::string cursor_address;    // cup, with row and column parameters
    std::string clear_screen;      // clear
    std::string cursor_invisible;  // civis
    std::string cursor_visible;    // cnorm
    std::string exit_attributes;   // sgr0
    std::string scroll_region;     // csr, with top and bottom row parameters
    std::string scroll_forward;    // ind: at the bottom of the region, scrolls it up
    std::string scroll_reverse;    // ri: at the top of the region, scrolls it down
    bool scrolling = true;         // move scrolled rows with a scroll region
    bool colours = true;           // SGR 30-37
    bool cursor_shapes = true;     // DECSCUSR
    bool synchronized_output = true;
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
    void set_style(std::uint8_t style, std::string& out);
    static bool same(const Shown& a, const Shown& b);
    static bool rows_equal(const Shown* a, const Shown* b, int cells);

    TerminalStrings strings_;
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
    int style_ = -1;  // SGR in effect; -1 unknown
    int cursor_visible_ = -1;
    int cursor_shape_ = -1;  // DECSCUSR value sent last
};

}  // namespace nzk::platform::terminal
