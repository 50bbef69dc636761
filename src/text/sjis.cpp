/*
 * Classifies Shift-JIS characters, measures strings in columns and converts codes to JIS. A byte's
 * role depends on the bytes before it, so the scans start at the beginning of the string. Width
 * and both position conversions share step_at, which keeps their results consistent with one
 * another.
 */
#include "text/sjis.hpp"

#include <cstdint>

namespace nzk {

namespace {

// Bytes and columns taken by the character at s[k]. A lead byte right before the
// terminator is cut short: it counts as one byte and one column, so no scan steps over
// the terminator.
struct Step {
    int bytes;
    int columns;
};

Step step_at(const char* s, int k, int column, std::int16_t tab_width) {
    switch (char_class(s + k)) {
        case CHAR_WIDE:
            if (s[k + 1] == 0) return {1, 1};
            return {2, 2};
        case CHAR_NARROW:
            if (s[k + 1] == 0) return {1, 1};
            return {2, 1};
        default:
            if (s[k] == '\t') {
                // The width of a TAB depends on where it starts: from column 3 with a tab width of
                // 8 it takes 5 columns.
                return {1, next_tab_stop(static_cast<std::int16_t>(column), tab_width) - column};
            }
            return {1, 1};
    }
}

}  // namespace

std::int16_t char_class(const char* p) {
    // The second byte is read after a lead byte alone, so p may point at the terminator. A cut-off
    // lead byte is still classed as a double; callers check for the missing byte.
    if (is_lead_byte(byte_at(p, 0)) == 0) return CHAR_SINGLE;
    std::uint16_t w = make_word(byte_at(p, 0), byte_at(p, 1));
    return is_narrow_double(w) ? CHAR_NARROW : CHAR_WIDE;
}

std::int16_t byte_role(const char* s, std::int16_t i) {
    if (i < 0) return BYTE_SINGLE;
    std::int16_t role = BYTE_SINGLE;
    for (int k = 0; s[k] != 0 && k <= i; ++k) {
        // The role before decides first, as a trail byte may have a lead byte's value: in 83h 83h
        // the second is a trail. An index past the end gives the role of the last byte.
        if (role == BYTE_LEAD) {
            role = BYTE_TRAIL;
        } else {
            role = is_lead_byte(byte_at(s, k)) ? BYTE_LEAD : BYTE_SINGLE;
        }
    }
    return role;
}

std::int16_t text_width(const char* s) {
    int width = 0;
    // Columns of a TAB do not matter here: with a width of 1 every TAB counts as one.
    for (int k = 0; s[k] != 0;) {
        Step step = step_at(s, k, width, 1);
        width += step.columns;
        k += step.bytes;
    }
    return static_cast<std::int16_t>(width);
}

std::int16_t index_to_column(const char* s, std::int16_t i, std::int16_t tab_width) {
    if (i < 0) return 0;
    int column = 0;
    int result = 0;
    for (int k = 0; s[k] != 0 && k <= i;) {
        // Taken before the step, so an index on a trail byte gives its character's first column.
        // An index past the end gives the last character's column, not the width.
        result = column;
        Step step = step_at(s, k, column, tab_width);
        column += step.columns;
        k += step.bytes;
    }
    return static_cast<std::int16_t>(result);
}

std::int16_t column_to_index(const char* s, std::int16_t x, std::int16_t tab_width) {
    if (x < 0) return 0;
    int column = 0;
    int result = 0;
    for (int k = 0; s[k] != 0 && column <= x;) {
        // A column inside a wide character or TAB gives the index where that character starts. For
        // "A", TAB, "B" with a tab width of 8, column 5 gives index 1.
        result = k;
        Step step = step_at(s, k, column, tab_width);
        column += step.columns;
        k += step.bytes;
    }
    return static_cast<std::int16_t>(result);
}

std::uint16_t sjis_to_jis(std::uint16_t code) {
    std::uint16_t h;
    std::uint16_t l;
    split_word(code, h, l);
    if (h > 0xFC) return static_cast<std::uint16_t>((h - 0xFD) << 8 | l);
    // Closes the gap between the two lead byte ranges: E0h follows 9Fh as A0h.
    int row = h > 0xDF ? h - 0x40 : h;
    int column = l;
    row = 2 * row - 0xE1;
    if (column > 0x7F) --column;
    // One lead byte covers two JIS rows, and a high second byte selects the latter. For 82A0h the
    // row is 23h and the column 9Fh after the decrement, which gives 2422h.
    if (column > 0x9D) {
        ++row;
        column -= 0x7D;
    } else {
        column -= 0x1F;
    }
    return static_cast<std::uint16_t>((row & 0xFF) << 8 | (column & 0xFF));
}

void split_word(std::uint16_t value, std::uint16_t& high, std::uint16_t& low) {
    high = static_cast<std::uint16_t>(value >> 8);
    low = static_cast<std::uint16_t>(value & 0xFF);
}

std::int16_t is_blank(std::int16_t c) {
    return (c == 0x20 || c == 0x09) ? 1 : 0;
}

}  // namespace nzk
