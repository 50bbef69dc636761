/*
 * Checks the Shift-JIS helpers, mostly with tables of inputs and expected results: conversion to
 * JIS, the classes of bytes and characters, and the scans that turn byte indexes into screen
 * columns and back. The scans rest on the classes: a lead byte takes the next byte with it, and
 * the pair fills two columns, or one if its code is narrow. The tables hold plain ints, cast to 16
 * bits at the call where the function takes them.
 */
#include "text/sjis.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace nzk {
namespace {

TEST(SjisToJis, ConvertsByArithmetic) {
    struct Case {
        std::uint16_t sjis, jis;
    } cases[] = {
        {0x8140, 0x2121}, {0x829F, 0x2421}, {0x889F, 0x3021}, {0x9FFC, 0x5E7E}, {0xE040, 0x5F21},
        {0xEAA4, 0x7426}, {0x8540, 0x2921}, {0x869E, 0x2B7E}, {0xFD41, 0x0041}, {0xFE9F, 0x019F},
        {0x82A0, 0x2422}, {0x817E, 0x215F}, {0x8180, 0x2160},
    };
    // Trail byte 7Fh is skipped, so 817Eh and 8180h give neighbours, 215Fh and 2160h. Lead bytes
    // A0h to DFh are skipped too: 9FFCh ends row 5Eh and E040h starts row 5Fh. Under FDh and FEh
    // the low byte passes unchanged and the high byte becomes 0 or 1.
    for (const Case& c : cases) EXPECT_EQ(sjis_to_jis(c.sjis), c.jis) << std::hex << c.sjis;
}

TEST(SjisToJis, SplitWord) {
    // Both start at a value that is not expected, so an output left unwritten fails.
    std::uint16_t high = 1;
    std::uint16_t low = 1;
    split_word(0xFE9F, high, low);
    EXPECT_EQ(high, 0xFE);
    EXPECT_EQ(low, 0x9F);
}

// Lead bytes are 80h to 9Fh and E0h to FEh; the cases stand on both sides of each edge.
TEST(SjisClasses, LeadBytes) {
    struct Case {
        int byte;
        int expected;
    } cases[] = {
        {0x00, 0}, {0x7F, 0}, {0x80, 1}, {0x9F, 1}, {0xA0, 0},  {0xDF, 0},
        {0xE0, 1}, {0xFE, 1}, {0xFF, 0}, {0x41, 0}, {0x185, 1},  // only the low byte counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_lead_byte(static_cast<std::int16_t>(c.byte)), c.expected)
            << std::hex << c.byte;
    }
}

// The bounds apply to the whole code, not to the lead byte alone: 8540h to 869Eh and FD00h to
// FEFFh.
TEST(SjisClasses, NarrowDoubleCodes) {
    struct Case {
        std::uint16_t code;
        int expected;
    } cases[] = {
        {0x853F, 0}, {0x8540, 1}, {0x869E, 1}, {0x869F, 0},
        {0xFCFF, 0}, {0xFD00, 1}, {0xFEFF, 1}, {0xFF00, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_narrow_double(c.code), c.expected) << std::hex << c.code;
}

TEST(SjisClasses, MakeWordTakesLowBytes) {
    EXPECT_EQ(make_word(0x88, 0x9F), 0x889F);
    // The sign bits of -1 must not spill into the high byte.
    EXPECT_EQ(make_word(0x1FD, -1), 0xFDFF);
}

// At the end of a string the terminator serves as the second byte: 85h gives 8500h, below the
// narrow range and so wide, while 86h gives 8600h, which lies inside it.
TEST(SjisClasses, CharClassPairsALeadByteWithWhateverFollows) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"\x41", CHAR_SINGLE},     {"\x88\x9F", CHAR_WIDE}, {"\x85\x40", CHAR_NARROW},
        {"\xFD\x41", CHAR_NARROW}, {"\x85", CHAR_WIDE},     {"\x86", CHAR_NARROW},
        {"\xFD", CHAR_NARROW},     {"\xB1", CHAR_SINGLE},   {"\xFF", CHAR_SINGLE},
    };
    for (const Case& c : cases) EXPECT_EQ(char_class(c.text), c.expected) << c.text;
}

TEST(SjisClasses, Blanks) {
    EXPECT_EQ(is_blank(0x20), 1);
    EXPECT_EQ(is_blank(0x09), 1);
    EXPECT_EQ(is_blank(0x00), 0);
    EXPECT_EQ(is_blank(0x8140), 0);  // the full-width space is not a blank
    // Unlike is_lead_byte, the whole value counts here, not just its low byte 20h.
    EXPECT_EQ(is_blank(0x120), 0);
}

// A byte's role depends on the pairs before it, so the text is read from its start: in three bytes
// 82h the first two pair up and the third is a lead again. An index past the end answers for the
// last byte; a negative index or an empty text gives BYTE_SINGLE.
TEST(SjisScans, ByteRole) {
    struct Case {
        const char* text;
        int index;
        int expected;
    } cases[] = {
        {"\x82\xA0\x41", 0, BYTE_LEAD},    {"\x82\xA0\x41", 1, BYTE_TRAIL},
        {"\x82\xA0\x41", 2, BYTE_SINGLE},  {"\x82\xA0\x41", 7, BYTE_SINGLE},
        {"\x82\xA0\x41", -1, BYTE_SINGLE}, {"", 0, BYTE_SINGLE},
        {"\x82\xA0", 5, BYTE_TRAIL},       {"A\x85\x40", 2, BYTE_TRAIL},
        {"\x82\x82\x82", 2, BYTE_LEAD},    {"A\x82", 4, BYTE_LEAD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byte_role(c.text, static_cast<std::int16_t>(c.index)), c.expected)
            << "index " << c.index;
    }
}

// A lead byte cut by the terminator is one column, and what lies after the terminator never
// counts.
TEST(SjisScans, TextWidth) {
    // A TAB counts as one column here, as no TAB width is passed.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},          {"\x41\x42\x43", 3},  {"\x82\xA0", 2},   {"\x85\x40", 1}, {"\t", 1},
        {"\x01\x1B", 2},  {"A\x82\xA0\xB1", 4}, {"\x82", 1},       {"AB\x88", 3},  // cut lead byte
        {"A\x86\0BC", 2}, {"\xFD\0BC", 1},      {"AB\xFE\0BC", 3},  // narrow, NUL and more
    };
    for (const Case& c : cases) EXPECT_EQ(text_width(c.text), c.expected) << c.text;
}

// Shared by the two opposite scans: `argument` is a byte index for index_to_column and a column
// for column_to_index.
struct ColumnCase {
    const char* text;
    int tab_width;
    int argument;
    int expected;
};

// The result is the column where the character holding that byte starts, so both bytes of a wide
// one give the same column. An index past the end gives the start of the last character, a
// negative one gives 0.
TEST(SjisScans, IndexToColumn) {
    ColumnCase cases[] = {
        {"\t\x41", 8, 0, 0},       {"\t\x41", 8, 1, 8},        {"\x41\t\x42", 4, 2, 4},
        {"\x41\t\x42", 4, 1, 1},   {"\x82\xA0\x41", 8, 1, 0},  {"\x82\xA0\x41", 8, 2, 2},
        {"\x82\xA0\x41", 8, 9, 2}, {"\x82\xA0\x41", 8, -1, 0}, {"", 8, 3, 0},
        {"\x85\x40\x41", 8, 2, 1}, {"\tA\tB", 4, 3, 8},        {"A\x82", 8, 1, 1},
        {"A\x82", 8, 9, 1},        {"\t\tX", 0, 2, 2},  // a width below 1 counts as 1
        {"ABCD\tX", 4, 4, 4},      {"ABCD\tX", 4, 5, 8},       {"ABCD\tX", 8, 5, 8},
    };
    for (const ColumnCase& c : cases) {
        EXPECT_EQ(index_to_column(c.text, static_cast<std::int16_t>(c.argument),
                                  static_cast<std::int16_t>(c.tab_width)),
                  c.expected)
            << "index " << c.argument << " of \"" << c.text << "\"";
    }
}

// Any column within a character gives the index of its first byte. In the last text, with width 4,
// the wide character fills columns 0 and 1, the TAB 2 and 3, the narrow one column 4 and Z column
// 5, so column 3 gives index 2 and column 5 gives index 5.
TEST(SjisScans, ColumnToIndex) {
    ColumnCase cases[] = {
        {"\t\x41", 8, 0, 0},
        {"\t\x41", 8, 7, 0},
        {"\t\x41", 8, 8, 1},
        {"\t\x41", 8, 20, 1},
        {"\t\x41", 8, -1, 0},
        {"\x82\xA0\x41", 8, 0, 0},
        {"\x82\xA0\x41", 8, 1, 0},
        {"\x82\xA0\x41", 8, 2, 2},
        {"\x85\x40\x41", 8, 0, 0},
        {"\x85\x40\x41", 8, 1, 2},
        {"", 8, 5, 0},
        {"\x41\t\x42", 4, 3, 1},
        {"A\x82", 8, 1, 1},
        {"A\x82", 8, 30, 1},
        {"\t\tX", -3, 2, 2},
        // A TAB that starts on a stop spans a whole TAB width.
        {"ABCD\tX", 4, 4, 4},
        {"ABCD\tX", 4, 7, 4},
        {"ABCD\tX", 4, 8, 5},
        {"\x88\x9F\t\x85\x40Z", 4, 3, 2},
        {"\x88\x9F\t\x85\x40Z", 4, 4, 3},
        {"\x88\x9F\t\x85\x40Z", 4, 5, 5},
    };
    for (const ColumnCase& c : cases) {
        EXPECT_EQ(column_to_index(c.text, static_cast<std::int16_t>(c.argument),
                                  static_cast<std::int16_t>(c.tab_width)),
                  c.expected)
            << "column " << c.argument << " of \"" << c.text << "\"";
    }
}

// The stop lies strictly after the column, so 8 with width 8 gives 16. A width below 1 counts as
// 1, a negative column as 0, and a stop beyond 16 bits is held at 32767.
TEST(SjisScans, NextTabStop) {
    struct Case {
        int column;
        int tab_width;
        int expected;
    } cases[] = {
        {0, 8, 8}, {7, 8, 8}, {8, 8, 16}, {4, 4, 8},  {5, 3, 6},
        {3, 1, 4}, {3, 0, 4}, {3, -8, 4}, {-5, 8, 8}, {32766, 8, 32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_tab_stop(static_cast<std::int16_t>(c.column),
                                static_cast<std::int16_t>(c.tab_width)),
                  c.expected)
            << c.column << " width " << c.tab_width;
    }
}

}  // namespace
}  // namespace nzk
