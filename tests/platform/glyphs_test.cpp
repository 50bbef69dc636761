#include "platform/terminal/glyphs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nzk::platform::terminal {
namespace {

std::vector<char32_t> decode_utf8(const std::string& s, bool& valid) {
    std::vector<char32_t> out;
    valid = true;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80             ? 1
                : (b & 0xE0) == 0xC0 ? 2
                : (b & 0xF0) == 0xE0 ? 3
                : (b & 0xF8) == 0xF0 ? 4
                                     : 0;
        if (n == 0 || i + n > s.size()) {
            valid = false;
            return out;
        }
        char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = cp << 6 | (c & 0x3F);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The cells a code takes on the PC-98 text screen, decided from the cell encoding alone.
int cells_of(std::uint8_t first, std::uint8_t second) {
    if (second == 0) return 1;
    if (first == 0xE0 || first == 0xE1) return 1;  // FDh/FEh half-width codes
    if (first >= 0x09 && first <= 0x0B) return 1;  // JIS rows 9-11
    if (second & 0x80) return 1;                   // a right half on its own
    return 2;                                      // left half with its right half
}

class GlyphModes : public ::testing::TestWithParam<AmbiguousWidth> {};

TEST_P(GlyphModes, EveryCellCodeFillsExactlyItsColumnsWithPrintableText) {
    AmbiguousWidth mode = GetParam();
    build_glyphs(mode);
    int failures = 0;
    for (int first = 0; first < 256 && failures < 10; ++first) {
        for (int second = 0; second < 256 && failures < 10; ++second) {
            auto f = static_cast<std::uint8_t>(first);
            auto s = static_cast<std::uint8_t>(second);
            const Glyph& g = cell_glyph(f, s, f, static_cast<std::uint8_t>(s | 0x80));
            int cells = cells_of(f, s);
            std::string text(g.text, g.length);
            bool valid = false;
            std::vector<char32_t> cps = decode_utf8(text, valid);
            int columns = 0;
            bool printable = valid && !cps.empty();
            for (char32_t cp : cps) {
                if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) printable = false;
                int w = terminal_width(cp, mode);
                if (w < 0) printable = false;
                columns += w;
            }
            if (g.cells != cells || columns != cells || !printable) {
                ++failures;
                ADD_FAILURE() << std::hex << "cell " << first << " " << second << ": cells "
                              << int(g.cells) << " columns " << columns << " text '" << text << "'";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothAmbiguousWidths, GlyphModes,
                         ::testing::Values(AmbiguousWidth::narrow, AmbiguousWidth::wide));

struct GlyphCase {
    std::uint8_t first;
    std::uint8_t second;
    const char* narrow;
    const char* wide;
};

// Cell codes as the toolkit writes them: single bytes with 00h, JIS row - 20h and column.
const GlyphCase glyph_cases[] = {
    {0x41, 0x00, "A", "A"},
    {0x5C, 0x00, "\u00A5", "\u00A5"},  // yen sign
    {0x1B, 0x00, "\u241B", "\u241B"},  // ESC as its control picture
    {0x01, 0x00, "\u2401", "\u2401"},
    {0x00, 0x00, " ", " "},
    {0x1C, 0x00, "\u2192", "\uFFEB"},  // arrows
    {0x1F, 0x00, "\u2193", "\uFFEC"},
    {0x95, 0x00, "\u2500", "-"},  // frame characters
    {0x96, 0x00, "\u2502", "|"},
    {0x9C, 0x00, "\u256D", "."},
    {0x9F, 0x00, "\u256F", "'"},
    {0x87, 0x00, "\u2588", "#"},
    {0xB1, 0x00, "\uFF71", "\uFF71"},  // half-width katakana
    {0xDF, 0x00, "\uFF9F", "\uFF9F"},
    {0xE6, 0x00, "\u25E5", "\\"},
    {0xF1, 0x00, "\u00A5", "\u00A5"},  // the one-cell kanji stand-ins
    {0xF2, 0x00, "y", "y"},
    {0xFC, 0x00, "\\", "\\"},
    {0xFE, 0x00, " ", " "},
    {0x04, 0x22, "\u3042", "\u3042"},        // JIS 2422h
    {0x01, 0x41, "\uFF5E", "\uFF5E"},        // 2141h through CP932
    {0x01, 0x21, "\u3000", "\u3000"},        // full-width space
    {0x06, 0x21, "\u0391 ", "\u0391"},       // Greek: ambiguous, padded when narrow
    {0x08, 0x21, "\u2500\u2500", "\u2500"},  // JIS row 8 box drawing keeps its line
    {0x0C, 0x24, "\u2500\u2500", "\u2500"},  // row 12 full-width box drawing
    {0x0C, 0x30, "\u250C\u2500", "\u250C"},
    {0x0C, 0x34, "\u2510 ", "\u2510"},
    {0x0C, 0x25, "\u2501\u2501", "\u2501"},
    {0x0D, 0x21, "\u2460 ", "\u2460"},  // NEC row 13: circled 1
    {0x0D, 0x62, "\u2116 ", "\u2116"},
    {0x73, 0x21, "\u2170 ", "\u2170"},  // IBM extension FA40h
    {0x59, 0x21, "\u7E8A", "\u7E8A"},   // NEC-selected IBM ED40h
    {0x09, 0x21, "!", "!"},             // row 9: half-width JIS-Roman
    {0x09, 0x5C, "\u00A5", "\u00A5"},
    {0x09, 0x7E, "\u203E", "~"},
    {0x0A, 0x31, "\uFF71", "\uFF71"},              // row 10: half-width katakana
    {0x0A, 0x66, "\uFF76\u3099", "\uFF76\u3099"},  // with a combining voiced mark
    {0x0A, 0x60, "\uFF72", "\uFF72"},
    {0x0B, 0x24, "\u2500", "-"},  // row 11: half-width box drawing
    {0x0B, 0x6F, "\u254B", "+"},
    {0x0B, 0x7C, "\u2045", "\u2045"},
    {0xE0, 0x41, "A", "A"},              // FD41h
    {0xE1, 0xB1, "\uFF71", "\uFF71"},    // FEB1h
    {0x04, 0xA2, "\uFFFD", "?"},         // a right half alone
    {0x56, 0x21, "\uFFFD\uFFFD", "??"},  // user-defined characters: no glyph
    {0x0E, 0x21, "\uFFFD\uFFFD", "??"},  // empty row 14
    {0x09, 0x7F, "\uFFFD", "?"},
};

TEST(GlyphTable, CellsShowTheirCharacterInBothModes) {
    for (AmbiguousWidth mode : {AmbiguousWidth::narrow, AmbiguousWidth::wide}) {
        build_glyphs(mode);
        for (const GlyphCase& c : glyph_cases) {
            const Glyph& g =
                cell_glyph(c.first, c.second, c.first, static_cast<std::uint8_t>(c.second | 0x80));
            EXPECT_EQ(std::string(g.text, g.length),
                      mode == AmbiguousWidth::narrow ? c.narrow : c.wide)
                << std::hex << int(c.first) << " " << int(c.second)
                << (mode == AmbiguousWidth::narrow ? " narrow" : " wide");
        }
    }
    build_glyphs(AmbiguousWidth::narrow);
}

TEST(GlyphTable, LeftHalfWithoutItsRightHalfIsOneReplacementCell) {
    build_glyphs(AmbiguousWidth::narrow);
    const Glyph& lone = cell_glyph(0x04, 0x22, 0x41, 0x00);
    EXPECT_EQ(lone.cells, 1);
    EXPECT_EQ(std::string(lone.text, lone.length), "\uFFFD");
    const Glyph& other = cell_glyph(0x04, 0x22, 0x04, 0xA3);  // the right half of another
    EXPECT_EQ(other.cells, 1);
}

TEST(GlyphTable, CombiningSequencesAskForTheCursorToBeReplaced) {
    build_glyphs(AmbiguousWidth::narrow);
    EXPECT_TRUE(cell_glyph(0x0A, 0x66, 0, 0).uncertain);
    EXPECT_FALSE(cell_glyph(0x0A, 0x31, 0, 0).uncertain);
    EXPECT_FALSE(ank_glyph(0x95).uncertain);
}

TEST(GlyphTable, VerticalLineMarkIsOneColumnInBothModes) {
    build_glyphs(AmbiguousWidth::wide);
    EXPECT_EQ(std::string(vertical_line_glyph().text), "|");
    build_glyphs(AmbiguousWidth::narrow);
    EXPECT_EQ(std::string(vertical_line_glyph().text), "\u2502");
    EXPECT_EQ(std::string(blank_glyph().text), " ");
}

}  // namespace
}  // namespace nzk::platform::terminal
