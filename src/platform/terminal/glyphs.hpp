// What a text-VRAM cell looks like in a UTF-8 terminal: the glyph for every code the
// cells can hold, sized to exactly the terminal columns its cells take.
#pragma once

#include <cstdint>

namespace nzk::platform::terminal {

// How the terminal draws East Asian "ambiguous" characters (box drawing, arrows, Greek...).
enum class AmbiguousWidth : std::uint8_t { narrow, wide };

struct Glyph {
    // UTF-8, already padded to `cells` terminal columns; never holds a control byte.
    char text[14] = {};
    std::uint8_t length = 0;
    // VRAM cells covered: 1, or 2 for a full-width character (left and right half).
    std::uint8_t cells = 1;
    // Terminals disagree on its width (a combining mark): re-place the cursor after it.
    bool uncertain = false;
};

// Builds the tables for a terminal of the given kind (CP932 through iconv, once; the widths
// per mode). Cheap to call again with the same mode.
void build_glyphs(AmbiguousWidth mode);
AmbiguousWidth glyph_mode();

// The glyph of the cell (first, second); (next_first, next_second) is the cell to its right,
// which a full-width left half pairs with. A result with `cells` 2 covers both.
const Glyph& cell_glyph(std::uint8_t first, std::uint8_t second, std::uint8_t next_first,
                        std::uint8_t next_second);
// The single-byte character set on its own (cells 1).
const Glyph& ank_glyph(std::uint8_t code);
// A blank cell, and the blank cell with the vertical-line attribute.
const Glyph& blank_glyph();
const Glyph& vertical_line_glyph();

// East Asian Width "A" (Unicode's EastAsianWidth.txt, Basic Multilingual Plane).
bool is_ambiguous(char32_t code_point);
// Columns a terminal of the given kind gives one code point: wcwidth under a UTF-8 locale,
// with ambiguous ones doubled in the wide mode. -1 for non-printable.
int terminal_width(char32_t code_point, AmbiguousWidth mode);

}  // namespace nzk::platform::terminal
