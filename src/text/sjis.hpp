// Shift-JIS character classes and the conversion between byte positions and columns.
// The machine keeps its own arithmetic (platform/jis_cells.hpp) on purpose: the platform
// includes nothing of the viewer.
#pragma once

#include <cstdint>

namespace nzk {

enum CharClass : std::int16_t { CHAR_SINGLE = 0, CHAR_WIDE = 1, CHAR_NARROW = 2 };
enum ByteRole : std::int16_t { BYTE_SINGLE = 0, BYTE_LEAD = 1, BYTE_TRAIL = 2 };

std::int16_t is_lead_byte(std::int16_t byte);
std::int16_t is_narrow_double(std::uint16_t code);
std::uint16_t make_word(std::int16_t high, std::int16_t low);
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
std::int16_t next_tab_stop(std::int16_t column, std::int16_t tab_width);

}  // namespace nzk
