#include "platform/terminal/screen_writer.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.hpp"
#include "platform/terminal/glyphs.hpp"
#include "platform/terminal/terminal_capabilities.hpp"
#include "platform/terminal/terminfo.hpp"

namespace nzk::platform::terminal {
namespace {

// A small terminal that understands exactly what the writer may send, and complains about
// anything else: the cursor, SGR, clear, private modes, cursor shapes and UTF-8 text.
class VirtualTerminal {
public:
    VirtualTerminal(int columns, int rows, AmbiguousWidth mode)
        : columns_(columns), rows_(rows), mode_(mode), cells_(rows, std::vector<Cell>(columns)) {}

    struct Cell {
        std::u32string text = U" ";  // base and combining marks; empty for a wide right half
        std::string style = "0";
    };

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                i = escape(bytes, i);
            } else if (b == 0x0A) {  // index: at the bottom margin the region scrolls up
                if (row == bottom_) {
                    scroll(top_, bottom_, 1);
                } else if (row + 1 < rows_) {
                    ++row;
                }
                ++i;
            } else if (b < 0x20 || b == 0x7F) {
                errors.push_back("raw control byte " + std::to_string(b));
                ++i;
            } else {
                int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
                char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
                for (int k = 1; k < n && i + k < bytes.size(); ++k) {
                    cp = cp << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
                }
                i += n;
                put(cp);
            }
        }
    }

    const Cell& at(int row, int column) const { return cells_[row][column]; }
    char32_t base(int row, int column) const {
        const auto& t = cells_[row][column].text;
        return t.empty() ? 0 : t[0];
    }

    std::vector<std::string> errors;
    int row = 0;
    int column = 0;
    bool cursor_visible = true;
    int cursor_shape = 0;
    int clears = 0;
    int scrolls = 0;
    bool combines = true;  // zero-width marks join the character before them

private:
    void put(char32_t cp) {
        if (cp >= 0x80 && cp < 0xA0) errors.push_back("C1 control");
        int w = terminal_width(cp, mode_);
        if (w < 0) {
            errors.push_back("unprintable");
            return;
        }
        if (w == 0 && combines) {
            if (column > 0) cells_[row][column - 1].text += cp;
            return;
        }
        if (w == 0) w = 1;  // drawn as a character of its own
        if (column + w > columns_) {
            errors.push_back("past the right margin");
            return;
        }
        cells_[row][column] = Cell{std::u32string(1, cp), style_};
        if (w == 2) cells_[row][column + 1] = Cell{U"", style_};
        column += w;
    }

    void scroll(int top, int bottom, int direction) {
        if (direction == 1) {
            for (int r = top; r < bottom; ++r) cells_[r] = cells_[r + 1];
            cells_[bottom] = std::vector<Cell>(columns_);
        } else {
            for (int r = bottom; r > top; --r) cells_[r] = cells_[r - 1];
            cells_[top] = std::vector<Cell>(columns_);
        }
        ++scrolls;
    }

    std::size_t escape(const std::string& s, std::size_t i) {
        if (i + 1 < s.size() && s[i + 1] == 'M') {  // reverse index
            if (row == top_) {
                scroll(top_, bottom_, -1);
            } else if (row > 0) {
                --row;
            }
            return i + 2;
        }
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            errors.push_back("ESC not followed by [");
            return i + 1;
        }
        std::size_t j = i + 2;
        std::string params;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == '?')) {
            params += s[j++];
        }
        std::string intermediate;
        while (j < s.size() && s[j] == ' ') intermediate += s[j++];
        if (j >= s.size()) {
            errors.push_back("cut sequence");
            return j;
        }
        char final = s[j];
        if (final == 'H' && intermediate.empty()) {
            int r = 1, c = 1;
            std::sscanf(params.c_str(), "%d;%d", &r, &c);
            row = r - 1;
            column = c - 1;
            if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
                errors.push_back("cursor outside");
                row = column = 0;
            }
        } else if (final == 'J' && params == "2") {
            for (auto& line : cells_) {
                for (auto& cell : line) cell = Cell{};
            }
            ++clears;
        } else if (final == 'm') {
            sgr(params);
        } else if (final == 'r') {
            int t = 1, b = rows_;
            std::sscanf(params.c_str(), "%d;%d", &t, &b);
            top_ = t - 1;
            bottom_ = b - 1;
            if (top_ < 0 || bottom_ >= rows_ || top_ >= bottom_) errors.push_back("bad region");
            row = column = 0;
        } else if ((final == 'h' || final == 'l') && params == "?25") {
            cursor_visible = final == 'h';
        } else if ((final == 'h' || final == 'l') && params == "?2026") {
        } else if (final == 'q' && intermediate == " ") {
            cursor_shape = std::atoi(params.c_str());
        } else {
            errors.push_back("unknown sequence " + params + intermediate + final);
        }
        return j + 1;
    }

    // SGR adds to what is in effect, 0 (or nothing) resets it; the style is kept in one
    // spelling, so that the same look is the same string however it was reached.
    void sgr(const std::string& params) {
        std::size_t from = 0;
        do {
            std::size_t end = params.find(';', from);
            if (end == std::string::npos) end = params.size();
            int p = std::atoi(params.substr(from, end - from).c_str());
            if (p == 0) {
                foreground_ = 0;
                reverse_ = underline_ = blink_ = false;
            } else if (p >= 30 && p <= 37) {
                foreground_ = p;
            } else if (p == 7 || p == 4 || p == 5) {
                (p == 7 ? reverse_ : p == 4 ? underline_ : blink_) = true;
            } else {
                errors.push_back("unknown SGR " + std::to_string(p));
            }
            from = end + 1;
        } while (from <= params.size());
        style_ = "0";
        if (foreground_ != 0) style_ += ";" + std::to_string(foreground_);
        if (reverse_) style_ += ";7";
        if (underline_) style_ += ";4";
        if (blink_) style_ += ";5";
    }

    int columns_;
    int rows_;
    AmbiguousWidth mode_;
    int foreground_ = 0;
    bool reverse_ = false;
    bool underline_ = false;
    bool blink_ = false;
    std::vector<std::vector<Cell>> cells_;
    std::string style_ = "0";
    int top_ = 0;
    int bottom_ = rows_ - 1;
};

void put_cell(int column, int row, std::uint8_t first, std::uint8_t second,
              std::uint8_t attribute = 0xE1) {
    int offset = row * 160 + column * 2;
    machine.code_plane[offset] = first;
    machine.code_plane[offset + 1] = second;
    machine.attribute_plane[offset] = attribute;
}

void put_ascii(int column, int row, const char* text, std::uint8_t attribute = 0xE1) {
    for (int i = 0; text[i] != 0; ++i) {
        put_cell(column + i, row, static_cast<std::uint8_t>(text[i]), 0, attribute);
    }
}

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (std::size_t p = haystack.find(needle); p != std::string::npos;
         p = haystack.find(needle, p + 1)) {
        ++n;
    }
    return n;
}

class ScreenWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_machine();
        machine.cursor_shown = false;
        build_glyphs(AmbiguousWidth::narrow);
        writer.set_terminal_size(80, 25);
    }
    void TearDown() override { build_glyphs(AmbiguousWidth::narrow); }

    std::string frame() {
        std::string out;
        writer.update(machine, out);
        return out;
    }

    ScreenWriter writer;
};

TEST_F(ScreenWriterTest, SendsOnlyTheCellsThatChanged) {
    put_ascii(0, 3, "unchanged line");
    frame();
    EXPECT_EQ(frame(), "") << "nothing changed, nothing sent";

    // (A change this short goes without the brackets of synchronized output.)
    put_cell(10, 4, 'Z', 0);
    EXPECT_EQ(frame(), "\x1b[5;11H\x1b[0;37mZ");

    put_cell(11, 4, 'Y', 0);  // right behind the cursor: no move needed, style unchanged
    EXPECT_EQ(frame(), "Y");

    // A blank becomes a blank of another colour: the terminal looks the same.
    put_cell(40, 10, 0x20, 0, 0x41);
    EXPECT_EQ(frame(), "");
}

TEST_F(ScreenWriterTest, SetsTheAttributesOnlyWhereTheyChange) {
    frame();
    put_ascii(0, 2, "ABCDE");
    put_ascii(0, 5, "FG");
    std::string out = frame();
    EXPECT_EQ(count(out, "\x1b[0"), 1) << out;

    put_cell(2, 2, 'c', 0, 0x41);  // red
    put_cell(3, 2, 'd', 0, 0xE5);  // white reverse
    put_cell(4, 2, 'e', 0, 0xEB);  // white blinking underline
    put_cell(5, 2, 'f', 0, 0x25);  // blue reverse
    out = frame();
    EXPECT_NE(out.find("\x1b[0;31mc\x1b[0;37;7md\x1b[0;37;4;5me\x1b[0;34;7mf"), std::string::npos)
        << out;
}

// A picture from a cleared screen, or a long one, is sent inside the brackets of
// synchronized output; a short change (one write, one read) is not.
TEST_F(ScreenWriterTest, LongPicturesAndRedrawsAreSynchronized) {
    struct Case {
        const char* what;
        bool redraw;
        int rows;  // rows of text changed
        bool bracketed;
    } cases[] = {
        {"short change", false, 1, false},
        {"redraw", true, 1, true},
        {"long change", false, 12, true},
    };
    for (const Case& c : cases) {
        reset_machine();
        machine.cursor_shown = false;
        writer.invalidate();
        frame();
        if (c.redraw) writer.invalidate();
        for (int r = 0; r < c.rows; ++r)
            put_ascii(0, 2 + r, "a line of text that has changed here");
        std::string out = frame();
        EXPECT_EQ(out.rfind("\x1b[?2026h", 0) == 0, c.bracketed) << c.what;
        EXPECT_EQ(count(out, "\x1b[?2026l"), c.bracketed ? 1 : 0) << c.what;
        if (c.bracketed) {
            EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l") << c.what;
        }
    }
}

// Attributes added in the same colour go without a reset; anything else starts from one.
TEST_F(ScreenWriterTest, AddedAttributesNeedNoReset) {
    struct Case {
        std::uint8_t from, to;
        const char* between;  // what is sent between the two cells
        const char* style;    // what the second cell shows
    } cases[] = {
        {0xE1, 0xE5, "\x1b[7m", "0;37;7"},      {0xE1, 0xED, "\x1b[7m\x1b[4m", "0;37;7;4"},
        {0xE5, 0xED, "\x1b[4m", "0;37;7;4"},    {0xE5, 0xE1, "\x1b[0;37m", "0;37"},
        {0x41, 0xE5, "\x1b[0;37;7m", "0;37;7"}, {0xE1, 0x45, "\x1b[0;31;7m", "0;31;7"},
    };
    for (const Case& c : cases) {
        reset_machine();
        machine.cursor_shown = false;
        writer.invalidate();
        put_cell(20, 3, 'A', 0, c.from);
        put_cell(21, 3, 'B', 0, c.to);
        std::string out = frame();
        EXPECT_NE(out.find(std::string("A") + c.between + "B"), std::string::npos)
            << testing::PrintToString(out);
        VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
        vt.feed(out);
        EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
        EXPECT_EQ(vt.at(3, 21).style, c.style) << testing::PrintToString(out);
    }
}

TEST_F(ScreenWriterTest, ControlCodesInCellsNeverReachTheTerminal) {
    // A file of escape sequences, as the renderer stores it: one byte a cell.
    const char text[] =
        "\x1b[2J\x1b]0;title\x07\x9b"
        "31m\x0d\x0a\x08\x7f\x05\x1a";
    for (int i = 0; text[i] != 0; ++i) put_cell(i, 1, static_cast<std::uint8_t>(text[i]), 0);
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    vt.feed(frame());
    EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
    EXPECT_EQ(vt.base(1, 0), U'\u241B');  // ESC as its control picture
    EXPECT_EQ(vt.base(1, 1), U'[');
    EXPECT_EQ(vt.base(1, 13), U'\u2407');  // BEL
    EXPECT_EQ(vt.base(1, 14), U'\u2518');  // 9Bh, a C1 control in Latin-1
    EXPECT_EQ(vt.base(1, 18), U'\u240D');
    EXPECT_EQ(vt.base(1, 21), U' ');  // 7Fh is blank
    EXPECT_EQ(vt.base(1, 22), U'\u2405');
    EXPECT_EQ(vt.base(1, 23), U'\u241A');
}

// The first byte of `out` that is neither part of one of the writer's own sequences (CSI
// cursor, SGR, clear, region, private modes, cursor shape, reverse index) nor printable
// UTF-8, described; empty when there is none.
std::string first_stray_byte(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b == 0x1B) {
            if (i + 1 < out.size() && out[i + 1] == 'M') {
                i += 2;
                continue;
            }
            if (i + 1 >= out.size() || out[i + 1] != '[')
                return "ESC without CSI at " + std::to_string(i);
            std::size_t j = i + 2;
            while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) ||
                                      out[j] == ';' || out[j] == '?')) {
                ++j;
            }
            if (j < out.size() && out[j] == ' ') ++j;
            if (j >= out.size() || std::strchr("HmJrhlq", out[j]) == nullptr) {
                return "foreign sequence at " + std::to_string(i);
            }
            i = j + 1;
            continue;
        }
        if (b < 0x20 || b == 0x7F) return "control byte " + std::to_string(b);
        int n = b < 0x80             ? 1
                : (b & 0xE0) == 0xC0 ? 2
                : (b & 0xF0) == 0xE0 ? 3
                : (b & 0xF8) == 0xF0 ? 4
                                     : 0;
        if (n == 0 || i + n > out.size()) return "bad UTF-8 lead " + std::to_string(b);
        char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; ++k) {
            auto c = static_cast<unsigned char>(out[i + k]);
            if ((c & 0xC0) != 0x80) return "bad UTF-8 continuation";
            cp = cp << 6 | (c & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return "bad UTF-8";
        if (cp >= 0x80 && cp < 0xA0) return "C1 control " + std::to_string(cp);
        i += static_cast<std::size_t>(n);
    }
    return {};
}

// The code points of a glyph's (well-formed) UTF-8 text.
std::u32string code_points(const Glyph& g) {
    std::u32string out;
    for (int i = 0; i < g.length;) {
        auto b = static_cast<unsigned char>(g.text[i]);
        int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n && i + k < g.length; ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(g.text[i + k]) & 0x3F);
        }
        out += cp;
        i += n;
    }
    return out;
}

// Every code pair the planes can hold, under attributes that show it, hide it, mark it
// with the vertical line and colour it: the writer sends printable text and its own
// sequences only, and each row comes out exactly 80 columns wide with every character in
// its own column, in both ambiguous-width modes.
TEST_F(ScreenWriterTest, EveryCodePairUnderEveryKindOfAttributeStaysPrintableAndInItsColumn) {
    const std::uint8_t attributes[] = {0xE1, 0x10, 0xF5, 0x4B};
    constexpr int cells = 80 * 25;
    for (AmbiguousWidth mode : {AmbiguousWidth::narrow, AmbiguousWidth::wide}) {
        build_glyphs(mode);
        const char* mode_name = mode == AmbiguousWidth::narrow ? "narrow" : "wide";
        // Layout 0: each code followed by its own right half; layout 1: codes side by side,
        // so that left halves meet strangers and right halves stand alone.
        for (int layout = 0; layout < 2; ++layout) {
            for (std::uint8_t attribute : attributes) {
                reset_machine();
                machine.cursor_shown = false;
                writer.invalidate();
                VirtualTerminal vt(80, 25, mode);
                int per_frame = layout == 0 ? cells / 2 : cells;
                int faults = 0;
                for (int base = 0; base < 0x10000 && faults == 0; base += per_frame) {
                    for (int k = 0; k < cells; ++k) {
                        int code = (base + (layout == 0 ? k / 2 : k)) & 0xFFFF;
                        auto first = static_cast<std::uint8_t>(code >> 8);
                        auto second = static_cast<std::uint8_t>(code & 0xFF);
                        if (layout == 0 && k % 2 == 1) second |= 0x80;
                        put_cell(k % 80, k / 80, first, second, attribute);
                    }
                    std::string out = frame();
                    std::string stray = first_stray_byte(out);
                    if (!stray.empty()) {
                        ADD_FAILURE() << stray << " from codes " << std::hex << base
                                      << " attribute " << int(attribute) << " " << mode_name;
                        ++faults;
                    }
                    vt.feed(out);
                    if (!vt.errors.empty()) {
                        ADD_FAILURE() << vt.errors.front() << " from codes " << std::hex << base
                                      << " attribute " << int(attribute) << " " << mode_name;
                        ++faults;
                    }
                    for (int row = 0; row < 25 && faults == 0; ++row) {
                        int columns = 0;
                        for (int c = 0; c < 80;) {
                            const std::uint8_t* p = machine.code_plane + row * 160 + c * 2;
                            const Glyph& g = cell_glyph(p[0], p[1], c + 1 < 80 ? p[2] : 0,
                                                        c + 1 < 80 ? p[3] : 0);
                            const Glyph* shown = (attribute & 0x01) ? &g : &blank_glyph();
                            if ((attribute & 0x10) && code_points(*shown) == U" ") {
                                shown = &vertical_line_glyph();
                            }
                            if (vt.base(row, c) != code_points(*shown)[0]) {
                                ADD_FAILURE() << "row " << row << " column " << c << " shows U+"
                                              << std::hex << int(vt.base(row, c)) << " for cell "
                                              << int(p[0]) << " " << int(p[1]) << " " << mode_name;
                                ++faults;
                                break;
                            }
                            for (char32_t cp : code_points(*shown)) {
                                columns += terminal_width(cp, mode);
                            }
                            columns += (g.cells - shown->cells);  // hidden halves are blanks
                            c += g.cells;
                        }
                        if (faults == 0 && columns != 80) {
                            ADD_FAILURE()
                                << "row " << row << " is " << columns << " columns, codes "
                                << std::hex << base << " " << mode_name;
                            ++faults;
                        }
                    }
                }
            }
        }
    }
}

struct Sample {
    std::uint8_t first;
    std::uint8_t second;
    int cells;
    char32_t narrow;  // what the terminal shows in the sample's first column
    char32_t wide;
};

// Characters of every kind the planes hold, each followed by a marker in the next cell.
const Sample samples[] = {
    {'A', 0, 1, U'A', U'A'},
    {0x95, 0, 1, U'\u2500', U'-'},  // frame line, ambiguous
    {0x9C, 0, 1, U'\u256D', U'.'},
    {0x1C, 0, 1, U'\u2192', U'\uFFEB'},
    {0xB1, 0, 1, U'\uFF71', U'\uFF71'},
    {0xF4, 0, 1, U'd', U'd'},
    {0x04, 0x22, 2, U'\u3042', U'\u3042'},  // kanji row
    {0x06, 0x21, 2, U'\u0391', U'\u0391'},  // Greek, ambiguous
    {0x0D, 0x21, 2, U'\u2460', U'\u2460'},  // NEC row 13
    {0x0C, 0x24, 2, U'\u2500', U'\u2500'},  // row 12 box drawing
    {0x09, 0x41, 1, U'A', U'A'},            // row 9
    {0x0A, 0x66, 1, U'\uFF76', U'\uFF76'},  // row 10 with a combining mark
    {0x0B, 0x26, 1, U'\u2502', U'|'},       // row 11
    {0xE0, 0x95, 1, U'\u2500', U'-'},       // FD95h
    {0x04, 0xA2, 1, U'\uFFFD', U'?'},       // a lone right half
    {0x56, 0x21, 2, U'\uFFFD', U'?'},       // user-defined: no glyph
};

TEST_F(ScreenWriterTest, EveryCellKeepsItsColumnInBothAmbiguousModes) {
    for (AmbiguousWidth mode : {AmbiguousWidth::narrow, AmbiguousWidth::wide}) {
        build_glyphs(mode);
        reset_machine();
        machine.cursor_shown = false;
        writer.invalidate();
        // Samples at every fourth cell, a marker letter in the cell right behind each.
        int n = 0;
        for (const Sample& s : samples) {
            int column = (n % 20) * 4;
            int row = 2 + n / 20;
            put_cell(column, row, s.first, s.second);
            if (s.cells == 2) put_cell(column + 1, row, s.first, s.second | 0x80);
            put_cell(column + s.cells, row, static_cast<std::uint8_t>('a' + n % 26), 0);
            ++n;
        }
        VirtualTerminal vt(80, 25, mode);
        vt.feed(frame());
        ASSERT_TRUE(vt.errors.empty()) << vt.errors.front();
        n = 0;
        for (const Sample& s : samples) {
            int column = (n % 20) * 4;
            int row = 2 + n / 20;
            const char* name = mode == AmbiguousWidth::narrow ? "narrow" : "wide";
            EXPECT_EQ(vt.base(row, column), mode == AmbiguousWidth::narrow ? s.narrow : s.wide)
                << "sample " << n << " " << name;
            EXPECT_EQ(vt.base(row, column + s.cells), char32_t('a' + n % 26))
                << "marker after sample " << n << " " << name;
            ++n;
        }
        // Changing samples in place keeps their neighbours where they are.
        put_cell(4, 2, 0x96, 0);
        put_cell(24, 2, 0x04, 0x24);
        put_cell(25, 2, 0x04, 0xA4);
        vt.feed(frame());
        EXPECT_EQ(vt.base(2, 4), mode == AmbiguousWidth::narrow ? U'\u2502' : U'|');
        EXPECT_EQ(vt.base(2, 5), U'b');
        EXPECT_EQ(vt.base(2, 24), U'\u3044');
        EXPECT_EQ(vt.base(2, 26), U'g');
        EXPECT_EQ(vt.base(2, 28), U'\u0391');
        EXPECT_TRUE(vt.errors.empty());
    }
}

TEST_F(ScreenWriterTest, OverwritingHalfAFullWidthCharacterRedrawsBothCells) {
    put_cell(10, 3, 0x04, 0x22);
    put_cell(11, 3, 0x04, 0xA2);
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    vt.feed(frame());
    put_cell(11, 3, 'x', 0);  // the right half goes; the left half is a lone half now
    vt.feed(frame());
    EXPECT_EQ(vt.base(3, 10), U'\uFFFD');
    EXPECT_EQ(vt.base(3, 11), U'x');
    put_cell(10, 3, 0x04, 0x22);
    put_cell(11, 3, 0x04, 0xA2);
    vt.feed(frame());
    EXPECT_EQ(vt.base(3, 10), U'\u3042');
    EXPECT_EQ(vt.at(3, 11).text, U"");
    EXPECT_TRUE(vt.errors.empty());
}

TEST_F(ScreenWriterTest, MarksATerminalDoesNotCombineAreDrawnOverAgain) {
    // Half-width kana with a voiced mark comes in before a blank and a letter that stay.
    put_ascii(0, 4, "abc e");
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    vt.combines = false;
    vt.feed(frame());
    put_cell(2, 4, 0x0A, 0x66);  // ｶ with U+3099
    vt.feed(frame());
    EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
    EXPECT_EQ(vt.base(4, 2), U'\uFF76');
    EXPECT_EQ(vt.base(4, 3), U' ') << "the stray mark is overwritten";
    EXPECT_EQ(vt.base(4, 4), U'e');
}

TEST_F(ScreenWriterTest, HiddenCellsAreBlankAndTheVerticalLineShowsOnBlanks) {
    put_ascii(0, 6, "secret", 0xE0);    // visible bit clear
    put_cell(10, 6, 0x04, 0x22, 0x00);  // an invisible full-width character
    put_cell(11, 6, 0x04, 0xA2, 0x00);
    put_cell(20, 6, ' ', 0, 0xF1);  // vertical line on a blank
    put_cell(21, 6, 'v', 0, 0xF1);  // and on a letter: the letter stays
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    vt.feed(frame());
    for (int c = 0; c < 6; ++c) EXPECT_EQ(vt.base(6, c), U' ');
    EXPECT_EQ(vt.base(6, 10), U' ');
    EXPECT_EQ(vt.base(6, 11), U' ');
    EXPECT_EQ(vt.base(6, 20), U'\u2502');
    EXPECT_EQ(vt.base(6, 21), U'v');
}

TEST_F(ScreenWriterTest, FortyColumnModeGivesEachCellTwoColumns) {
    machine.columns = 40;
    for (int i = 0; i < vram_plane_size; i += 2) machine.code_plane[i] = ' ';
    auto put40 = [](int column, int row, std::uint8_t first, std::uint8_t second) {
        machine.code_plane[row * 160 + column * 4] = first;
        machine.code_plane[row * 160 + column * 4 + 1] = second;
        machine.attribute_plane[row * 160 + column * 4] = 0xE1;
    };
    put40(0, 1, 'A', 0);
    put40(1, 1, 'B', 0);
    put40(2, 1, 0x04, 0x22);
    put40(3, 1, 0x04, 0xA2);
    put40(4, 1, 'C', 0);
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    vt.feed(frame());
    EXPECT_TRUE(vt.errors.empty());
    EXPECT_EQ(vt.base(1, 0), U'A');
    EXPECT_EQ(vt.base(1, 2), U'B');
    EXPECT_EQ(vt.base(1, 4), U'\u3042');
    EXPECT_EQ(vt.base(1, 8), U'C');
}

TEST_F(ScreenWriterTest, LineModeChangeAndResizeRedrawEverything) {
    VirtualTerminal vt(100, 30, AmbiguousWidth::narrow);
    writer.set_terminal_size(100, 30);
    put_ascii(0, 22, "row 22");
    vt.feed(frame());
    EXPECT_EQ(vt.clears, 1);
    EXPECT_EQ(vt.base(22, 0), U'r');

    machine.rows = 20;  // the console leaves the screen blank in the new mode
    for (int i = 0; i < vram_plane_size; i += 2) machine.code_plane[i] = ' ';
    vt.feed(frame());
    EXPECT_EQ(vt.clears, 2);
    EXPECT_EQ(vt.base(22, 0), U' ') << "rows beyond the mode are cleared";

    writer.set_terminal_size(100, 30);  // same size: nothing to do
    EXPECT_EQ(frame(), "");
    writer.set_terminal_size(90, 30);
    vt.feed(frame());
    EXPECT_EQ(vt.clears, 3);
    EXPECT_TRUE(vt.errors.empty());
}

TEST_F(ScreenWriterTest, TooSmallTerminalGetsANoticeUntilItFits) {
    put_ascii(0, 3, "content");
    writer.set_terminal_size(60, 20);
    VirtualTerminal small(60, 20, AmbiguousWidth::narrow);
    small.feed(frame());
    EXPECT_TRUE(writer.showing_notice());
    EXPECT_TRUE(small.errors.empty());
    EXPECT_EQ(small.base(0, 0), U'n');
    EXPECT_EQ(small.base(3, 0), U' ');
    EXPECT_EQ(frame(), "") << "the notice is drawn once";

    writer.set_terminal_size(80, 25);
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    vt.feed(frame());
    EXPECT_FALSE(writer.showing_notice());
    EXPECT_EQ(vt.base(3, 0), U'c');
    EXPECT_EQ(vt.base(0, 0), U' ');
}

TEST_F(ScreenWriterTest, OneLineScrollsMoveRowsInsteadOfRedrawingThem) {
    auto text_of = [](int line) {
        char text[80];
        std::snprintf(text, sizeof text, "line %02d of a document that fills most of the row",
                      line);
        return std::string(text);
    };
    for (int direction : {1, -1}) {
        reset_machine();
        machine.cursor_shown = false;
        writer.invalidate();
        for (int r = 1; r <= 23; ++r) put_ascii(0, r, text_of(r + 10).c_str());
        VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
        vt.feed(frame());
        // The viewer's scroll: the window's rows move by one, one new row is drawn.
        int shift = direction;
        for (int r = 1; r <= 23; ++r) put_ascii(0, r, text_of(r + 10 + shift).c_str());
        std::string out = frame();
        vt.feed(out);
        EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
        EXPECT_EQ(vt.scrolls, 1) << direction;
        EXPECT_LT(out.size(), 200u) << direction;
        for (int r = 1; r <= 23; ++r) {
            std::string expected = text_of(r + 10 + shift);
            std::string shown;
            for (std::size_t c = 0; c < expected.size(); ++c) {
                shown += static_cast<char>(vt.base(r, static_cast<int>(c)));
            }
            EXPECT_EQ(shown, expected) << "row " << r << " direction " << direction;
        }
        EXPECT_EQ(vt.base(24, 5), U'C') << "the label row does not move";
    }
}

TEST_F(ScreenWriterTest, LaterScrollsKeepTheRegionAndSendOnlyTheNewLine) {
    auto text_of = [](int line) {
        char text[80];
        std::snprintf(text, sizeof text, "line %02d  of  a  document", line);
        return std::string(text);
    };
    for (int r = 1; r <= 23; ++r) put_ascii(0, r, text_of(r).c_str());
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    vt.feed(frame());
    for (int step = 1; step <= 4; ++step) {
        // The third scroll follows a resize: the terminal has dropped its region.
        if (step == 3) {
            writer.invalidate();
            for (int r = 1; r <= 23; ++r) put_ascii(0, r, text_of(r + step - 1).c_str());
            vt.feed(frame());
        }
        for (int r = 1; r <= 23; ++r) put_ascii(0, r, text_of(r + step).c_str());
        std::string out = frame();
        vt.feed(out);
        EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
        bool region_known = step == 2 || step == 4;
        EXPECT_EQ(count(out, "\x1b[2;24r"), region_known ? 0 : 1) << "step " << step;
        if (region_known) {
            // No reset, no move into the line, its blanks as spaces.
            EXPECT_EQ(out, "\x1b[24;1H\n" + text_of(23 + step)) << "step " << step;
        }
        for (int r = 1; r <= 23; ++r) {
            std::string expected = text_of(r + step);
            std::string shown;
            for (std::size_t c = 0; c < expected.size(); ++c) {
                shown += static_cast<char>(vt.base(r, static_cast<int>(c)));
            }
            EXPECT_EQ(shown, expected) << "row " << r << " step " << step;
        }
    }
}

// Blanks between changed cells are written over with spaces only where a space looks like
// them: never in reverse, underline or blink, never over a cell that is not blank.
TEST_F(ScreenWriterTest, GapsAreSpacesOnlyWhereASpaceLooksTheSame) {
    struct Case {
        const char* what;
        std::uint8_t attribute;  // of the two changed cells
        const char* between;     // the cells between them, unchanged
        bool spaces;
    } cases[] = {
        {"plain", 0xE1, "  ", true},         {"coloured", 0x41, "   ", true},
        {"reverse", 0xE5, "  ", false},      {"underline", 0xE9, "  ", false},
        {"text between", 0xE1, "ab", false}, {"too far", 0xE1, "                ", false},
        {"blinking", 0xE3, "  ", false},  // some consoles show blink as a bright background
    };
    for (const Case& c : cases) {
        reset_machine();
        machine.cursor_shown = false;
        writer.invalidate();
        int n = static_cast<int>(std::strlen(c.between));
        put_ascii(10, 5, c.between);
        VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
        vt.feed(frame());
        put_cell(9, 5, 'x', 0, c.attribute);
        put_cell(10 + n, 5, 'y', 0, c.attribute);
        std::string out = frame();
        vt.feed(out);
        EXPECT_TRUE(vt.errors.empty()) << c.what;
        EXPECT_EQ(out.find(std::string("x") + std::string(static_cast<std::size_t>(n), ' ') +
                           "y") != std::string::npos,
                  c.spaces)
            << c.what << ": " << out;
        EXPECT_EQ(vt.base(5, 9), U'x') << c.what;
        EXPECT_EQ(vt.base(5, 10 + n), U'y') << c.what;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(vt.base(5, 10 + k), static_cast<char32_t>(c.between[k])) << c.what;
            EXPECT_EQ(vt.at(5, 10 + k).style.find(";7"), std::string::npos) << c.what;
            EXPECT_EQ(vt.at(5, 10 + k).style.find(";4"), std::string::npos) << c.what;
            EXPECT_EQ(vt.at(5, 10 + k).style.find(";5"), std::string::npos) << c.what;
        }
    }
}

// Whatever the planes go through, the terminal after the updates shows what a fresh full
// redraw of the final planes shows.
TEST_F(ScreenWriterTest, UpdatesAddUpToAFullRedraw) {
    const std::uint8_t attributes[] = {0xE1, 0x41, 0xE5, 0x00, 0xE9, 0xF1, 0x23, 0xC3};
    for (AmbiguousWidth mode : {AmbiguousWidth::narrow, AmbiguousWidth::wide}) {
        build_glyphs(mode);
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        reset_machine();
        machine.cursor_shown = false;
        writer.invalidate();
        VirtualTerminal vt(80, 25, mode);
        for (int round = 0; round < 40; ++round) {
            for (int k = 0; k < 60; ++k) {
                int column = static_cast<int>(next() % 80);
                int row = static_cast<int>(next() % 25);
                std::uint8_t attribute = attributes[next() % 8];
                switch (next() % 4) {
                    case 0:
                        put_cell(column, row, static_cast<std::uint8_t>(next()), 0, attribute);
                        break;
                    case 1:  // a full-width character, possibly cut at the row's end
                        put_cell(column, row, static_cast<std::uint8_t>(1 + next() % 0x5D),
                                 static_cast<std::uint8_t>(0x21 + next() % 0x5E), attribute);
                        if (column < 79) {
                            int o = row * 160 + column * 2;
                            put_cell(column + 1, row, machine.code_plane[o],
                                     machine.code_plane[o + 1] | 0x80, attribute);
                        }
                        break;
                    case 2:  // any two bytes at all
                        put_cell(column, row, static_cast<std::uint8_t>(next()),
                                 static_cast<std::uint8_t>(next()), attribute);
                        break;
                    default:
                        put_cell(column, row, ' ', 0, attribute);
                        break;
                }
            }
            if (round % 10 == 3) {  // a scroll of the window rows
                for (int r = 1; r < 23; ++r) {
                    std::memcpy(machine.code_plane + r * 160, machine.code_plane + (r + 1) * 160,
                                160);
                    std::memcpy(machine.attribute_plane + r * 160,
                                machine.attribute_plane + (r + 1) * 160, 160);
                }
            }
            vt.feed(frame());
        }
        ScreenWriter fresh;
        fresh.set_terminal_size(80, 25);
        std::string all;
        fresh.update(machine, all);
        VirtualTerminal reference(80, 25, mode);
        reference.feed(all);
        ASSERT_TRUE(vt.errors.empty()) << vt.errors.front();
        ASSERT_TRUE(reference.errors.empty()) << reference.errors.front();
        int differences = 0;
        for (int r = 0; r < 25 && differences < 5; ++r) {
            for (int c = 0; c < 80 && differences < 5; ++c) {
                const auto& a = vt.at(r, c);
                const auto& b = reference.at(r, c);
                bool blank = a.text == U" " && b.text == U" " &&
                             a.style.find(";7") == std::string::npos &&
                             b.style.find(";7") == std::string::npos &&
                             a.style.find(";4") == std::string::npos &&
                             b.style.find(";4") == std::string::npos;
                if (blank) continue;
                if (a.text != b.text || a.style != b.style) {
                    ++differences;
                    ADD_FAILURE() << "row " << r << " column " << c << " style " << a.style
                                  << " vs " << b.style
                                  << (mode == AmbiguousWidth::narrow ? " narrow" : " wide");
                }
            }
        }
    }
}

// After every frame the writer's idea of where the terminal's cursor is must be the truth:
// it leaves out the move to the machine's cursor when it believes the cursor is there
// already. Cells of every width class change one or two at a time, and the machine's
// cursor waits right behind the last one drawn, in both ambiguous-width modes and in the
// 40-column mode.
TEST_F(ScreenWriterTest, CursorEndsWhereTheMachineWantsItAfterAnyGlyph) {
    struct Code {
        std::uint8_t first, second;
        bool full_width;
    };
    const Code codes[] = {
        {'A', 0, false},     {0x95, 0, false},    {0x1B, 0, false},    {0xF1, 0, false},
        {0xB1, 0, false},    {0x04, 0x22, true},  {0x02, 0x28, true},  {0x06, 0x21, true},
        {0x08, 0x21, true},  {0x0D, 0x21, true},  {0x0C, 0x30, true},  {0x56, 0x21, true},
        {0x0A, 0x66, false}, {0x0A, 0x7E, false}, {0x0B, 0x26, false}, {0xE0, 0x41, false},
        {0x04, 0xA2, false}, {0x04, 0x22, false},  // a lone right half, a lone left half
    };
    const std::uint8_t attributes[] = {0xE1, 0x00, 0xF1, 0x45};
    for (int columns : {80, 40}) {
        for (AmbiguousWidth mode : {AmbiguousWidth::narrow, AmbiguousWidth::wide}) {
            build_glyphs(mode);
            reset_machine();
            machine.columns = columns;
            writer.invalidate();
            const int step = columns == 80 ? 2 : 4;
            const int width = 80 / columns;
            auto put = [step](int cell, int row, std::uint8_t first, std::uint8_t second,
                              std::uint8_t attribute) {
                int offset = row * 160 + cell * step;
                machine.code_plane[offset] = first;
                machine.code_plane[offset + 1] = second;
                machine.attribute_plane[offset] = attribute;
            };
            VirtualTerminal vt(80, 25, mode);
            unsigned seed = 2024;
            auto next = [&seed] {
                seed = seed * 1103515245u + 12345u;
                return (seed >> 16) & 0x7FFF;
            };
            int misses = 0;
            for (int round = 0; round < 3000 && misses < 5; ++round) {
                int row = static_cast<int>(next() % 24);
                int cell = static_cast<int>(next() % (columns - 1));
                const Code& code = codes[next() % (sizeof codes / sizeof codes[0])];
                std::uint8_t attribute = attributes[next() % 4];
                put(cell, row, code.first, code.second, attribute);
                int end = cell + 1;
                if (code.full_width) {
                    put(cell + 1, row, code.first, code.second | 0x80, attribute);
                    end = cell + 2;
                }
                if (end < columns && next() % 2 == 0) {  // and a plain letter right behind
                    put(end, row, static_cast<std::uint8_t>('a' + round % 26), 0, 0xE1);
                    ++end;
                }
                machine.cursor_shown = true;
                machine.console_y = row;
                machine.console_x = (end < columns ? end : columns - 1) * width;
                if (next() % 8 == 0) machine.console_x = static_cast<int>(next() % 80);
                vt.feed(frame());
                if (vt.row != machine.console_y || vt.column != machine.console_x) {
                    ++misses;
                    ADD_FAILURE() << "round " << round << ": cursor at " << vt.column << ","
                                  << vt.row << ", wanted " << machine.console_x << ","
                                  << machine.console_y << " after " << std::hex << int(code.first)
                                  << " " << int(code.second) << " in " << std::dec << columns
                                  << " columns "
                                  << (mode == AmbiguousWidth::narrow ? "narrow" : "wide");
                }
            }
            EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
        }
    }
}

struct CursorCase {
    bool shown;
    int top_line;
    bool blinking;
    int x;
    int y;
    bool visible;
    int shape;
};

const CursorCase cursor_cases[] = {
    {true, 0, true, 5, 3, true, 1},    // full block, blinking
    {true, 0, false, 5, 3, true, 2},   // full block, steady
    {true, 8, true, 79, 24, true, 3},  // lower half, blinking
    {true, 10, false, 0, 0, true, 4},  // lower half, steady
    {false, 0, true, 5, 3, false, 0},  // hidden
    {true, 0, true, 80, 3, false, 0},  // outside the screen
    {true, 0, true, 5, 25, false, 0},
};

TEST_F(ScreenWriterTest, CursorFollowsTheMachine) {
    VirtualTerminal vt(80, 25, AmbiguousWidth::narrow);
    for (const CursorCase& c : cursor_cases) {
        machine.cursor_shown = c.shown;
        machine.cursor_top_line = c.top_line;
        machine.cursor_blinking = c.blinking;
        machine.console_x = c.x;
        machine.console_y = c.y;
        vt.feed(frame());
        EXPECT_EQ(vt.cursor_visible, c.visible) << c.x << "," << c.y << " " << c.top_line;
        if (c.visible) {
            EXPECT_EQ(vt.cursor_shape, c.shape) << c.top_line << " " << c.blinking;
            EXPECT_EQ(vt.row, c.y);
            EXPECT_EQ(vt.column, c.x);
        }
    }
    EXPECT_TRUE(vt.errors.empty());
    EXPECT_EQ(frame(), "") << "an unchanged cursor is not sent again";
}

// The strings chosen from a real terminfo entry.
TerminalStrings strings_for(const char* term) {
    if (!load_terminfo(1, term)) {
        ADD_FAILURE() << "no terminfo entry for " << term;
        return {};
    }
    TerminalStrings strings = choose_capabilities(term, true).writer;
    unload_terminfo();
    return strings;
}

// Every escape sequence in `out` must be one the terminal has: the sequences a VT52 knows
// are ESC and one letter (ESC Y takes two more bytes), and nothing else is sent to it.
std::vector<std::string> foreign_sequences(const std::string& out) {
    std::vector<std::string> foreign;
    for (std::size_t i = out.find('\x1b'); i != std::string::npos; i = out.find('\x1b', i + 1)) {
        char next = i + 1 < out.size() ? out[i + 1] : 0;
        if (next == 'Y') {
            i += 3;
        } else if (std::strchr("ABCDHJKI", next) == nullptr || next == 0) {
            foreign.push_back(out.substr(i, 6));
        }
    }
    return foreign;
}

struct TerminfoCase {
    const char* term;
    std::vector<std::string> sent;  // in the first picture, in this order
    bool attributes;                // an attribute change alone is something to send
};

const TerminfoCase terminfo_cases[] = {
    // No colours, no reverse, no underline, no blink, no synchronized output: plain text.
    // (ESC Y takes the row and the column plus 32: row 4 is "$", column 10 "*".)
    {"vt52",
     {"\x1bH\x1bJ",
      "\x1bY$*"
      "cdef"},
     false},
    {"xterm-256color",
     {"\x1b[?2026h", "\x1b(B\x1b[m", "\x1b[H\x1b[2J", "\x1b[5;11H",
      "\x1b(B\x1b[0;31mc\x1b(B\x1b[0;37;7md\x1b(B\x1b[0;37;4;5me\x1b(B\x1b[0;34;7mf",
      "\x1b[?2026l"},
     true},
    {"tmux-256color",
     {"\x1b[?2026h",
      "\x1b[0;31m\x0f"
      "c\x1b[0;37;7m\x0f"
      "d",
      "\x1b[?2026l"},
     true},
};

TEST_F(ScreenWriterTest, AttributesAndSynchronizedOutputComeFromTerminfo) {
    for (const TerminfoCase& c : terminfo_cases) {
        SCOPED_TRACE(c.term);
        reset_machine();
        machine.cursor_shown = false;
        ScreenWriter w(strings_for(c.term));
        w.set_terminal_size(80, 25);
        put_cell(10, 4, 'c', 0, 0x41);  // red
        put_cell(11, 4, 'd', 0, 0xE5);  // white reverse
        put_cell(12, 4, 'e', 0, 0xEB);  // white blinking underline
        put_cell(13, 4, 'f', 0, 0x25);  // blue reverse
        std::string out;
        w.update(machine, out);
        std::size_t at = 0;
        for (const std::string& piece : c.sent) {
            std::size_t found = out.find(piece, at);
            EXPECT_NE(found, std::string::npos)
                << testing::PrintToString(piece) << " in " << testing::PrintToString(out);
            if (found != std::string::npos) at = found + piece.size();
        }
        if (std::string(c.term) == "vt52") {
            EXPECT_EQ(foreign_sequences(out), std::vector<std::string>{});
        }
        put_cell(11, 4, 'd', 0, 0x41);  // red, no longer reverse
        std::string change;
        w.update(machine, change);
        EXPECT_EQ(!change.empty(), c.attributes) << testing::PrintToString(change);
    }
}

}  // namespace
}  // namespace nzk::platform::terminal
