// Shift-JIS character classes and the conversion between byte positions and columns.
// The machine keeps its own arithmetic (platform/jis_cells.hpp) on purpose: the platform
// includes nothing of the viewer.
#pragma once

#include <cstdint>

namespace nzk {

enum CharClass : std::int16_t { CHAR_SINGLE = 0, CHAR_WIDE = 1, CHAR_NARROW = 2 };
enum ByteRole : std::int16_t { BYTE_SINGLE = 0, BYTE_LEAD = 1, BYTE_TRAIL = 2 };

// Inline and without branches (both ranges are always tested): the loader asks these of
// bytes whose kanji and ASCII come in no order a branch could foresee, and builds its
// tables from them.
constexpr std::int16_t is_lead_byte(std::int16_t byte) {
    auto b = static_cast<std::uint8_t>(byte);
    return static_cast<std::int16_t>((static_cast<std::uint8_t>(b - 0x80) <= 0x1F) |
                                     (static_cast<std::uint8_t>(b - 0xE0) <= 0x1E));
}
constexpr std::int16_t is_narrow_double(std::uint16_t code) {
    return static_cast<std::int16_t>(
        (static_cast<std::uint16_t>(code - 0x8540) <= 0x869E - 0x8540) |
        (static_cast<std::uint16_t>(code - 0xFD00) <= 0xFEFF - 0xFD00));
}
// Byte k of a string as the unsigned value the classes are defined on.
constexpr std::uint8_t byte_at(const char* s, int k) {
    return static_cast<std::uint8_t>(s[k]);
}
constexpr std::uint16_t make_word(std::int16_t high, std::int16_t low) {
    return static_cast<std::uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
}
std::int16_t char_class(const char* p);
std::int16_t byte_role(const char* s, std::int16_t i);
std::int16_t text_width(const char* s);
std::int16_t index_to_column(const char* s, std::int16_t i, std::int16_t tab_width);
std::int16_t column_to_index(const char* s, std::int16_t x, std::int16_t tab_width);
std::int16_t is_blank(std::int16_t c);

// The JIS code (row byte, column byte) of a Shift-JIS code, by the arithmetic the screen
// cells are stored with; FDxxh and FExxh give 00xxh and 01xxh.
std::uint16_t sjis_to_jis(std::uint16_t code);
void split_word(std::uint16_t value, std::uint16_t& high, std::uint16_t& low);

// The column after a TAB that starts at `column`. Every TAB stop in the program is
// computed here; a width below 1 counts as 1, so that no division by zero can happen.
constexpr std::int16_t next_tab_stop(std::int16_t column, std::int16_t tab_width) {
    int width = tab_width < 1 ? 1 : tab_width;
    int from = column < 0 ? 0 : column;
    int stop = (from / width + 1) * width;
    return static_cast<std::int16_t>(stop > INT16_MAX ? INT16_MAX : stop);
}

}  // namespace nzk
