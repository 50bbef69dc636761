/*
 * Draws lines, window rows and the position indicator on the text screen and compares the cells,
 * each two code bytes and an attribute, with what is expected. RenderTest feeds a table of lines
 * straight to render_line; DrawTest mostly works a level higher, where the drawing calls read
 * view_state and settings, so a test fills those in before it draws. The screen or row is usually
 * filled with a marker first, so that a cell written outside the proper area shows up. The last
 * test checks the span of the character cursor without drawing.
 */
#include "viewer/render_line.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "screen/text_screen.hpp"
#include "viewer/view_fixture.hpp"

namespace nzk {
namespace {

using testing::Cell;
using testing::cell_at;
using testing::marker;
using testing::row_text;

// The attributes all differ, so a cell drawn with another mark's attribute cannot pass.
constexpr std::int16_t text_attr = 0xE1;
constexpr std::int16_t control_attr = 0x41;
constexpr std::int16_t space_attr = 0x21;
constexpr std::int16_t wide_attr = 0x43;
constexpr std::int16_t tab_attr = 0x61;
constexpr std::int16_t line_end_attr = 0x81;
constexpr std::int16_t eof_attr = 0xA5;
// Given instead of an attribute, this switches a mark off. TAB, line end and end of file then
// become blanks, while control characters and the wide space keep their plain glyphs, all in
// text_attr.
constexpr std::int16_t off = -1;
constexpr int row = 5;

// A single-byte character is stored as its own code with a zero second byte.
Cell t(std::uint8_t c) {
    return {c, 0, text_attr};
}
Cell blank() {
    return t(0x20);
}

struct RenderCase {
    const char* name;
    std::string line;
    int x0;
    int width;
    int tab;
    // Switches all six marks on or off together.
    bool marks;
    std::vector<Cell> cells;  // from x0 on; the rest of the width must be blanks
};
// GoogleTest finds this through the argument's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

// A double-byte code is stored as its JIS code with 20h taken from the high byte: 82A0h is JIS
// 2422h, so its left half is 04h 22h, and the right half sets bit 7 of the low byte, giving A2h.
// One-column codes use only the first form, and the subtraction may wrap: FD41h is 0041h, stored
// as E0h 41h. TAB stops count from the window edge: with x0 10 and width 4, the TAB after "a"
// fills three cells up to window column 4, though the screen column is 11.
const RenderCase render_cases[] = {
    {"EmptyLine", "", 0, 80, 8, true, {}},
    {"SpacesAndLineEndUnmarked", "a b\n", 0, 80, 8, false, {t('a'), blank(), t('b'), blank()}},
    {"SpacesAndLineEndMarked",
     "a  b\n",
     0,
     80,
     8,
     true,
     {t('a'), {0xDB, 0, space_attr}, {0xDB, 0, space_attr}, t('b'), {0x1F, 0, line_end_attr}}},
    {"EofMark",
     "\x1A",
     0,
     80,
     8,
     true,
     {{'[', 0, eof_attr},
      {'E', 0, eof_attr},
      {'O', 0, eof_attr},
      {'F', 0, eof_attr},
      {']', 0, eof_attr}}},
    {"EofMarkCutByNarrowWindow",
     "\x1A",
     0,
     3,
     8,
     true,
     {{'[', 0, eof_attr}, {'E', 0, eof_attr}, {'O', 0, eof_attr}}},
    {"EofInLastColumnShowsTheBracket",
     "ab\x1A",
     0,
     3,
     8,
     true,
     {t('a'), t('b'), {'[', 0, eof_attr}}},
    {"EofUnmarkedIsBlanks", "\x1A", 0, 80, 8, false, {blank(), blank(), blank(), blank(), blank()}},
    {"TabBeforeAStopSpansTwo",
     "abcdef\tX",
     0,
     80,
     8,
     true,
     {t('a'),
      t('b'),
      t('c'),
      t('d'),
      t('e'),
      t('f'),
      {0x1C, 0, tab_attr},
      {0x20, 0, tab_attr},
      t('X')}},
    {"TabOnAStopSpansEight",
     "abcdefgh\tX",
     0,
     80,
     8,
     true,
     {t('a'),
      t('b'),
      t('c'),
      t('d'),
      t('e'),
      t('f'),
      t('g'),
      t('h'),
      {0x1C, 0, tab_attr},
      {0x20, 0, tab_attr},
      {0x20, 0, tab_attr},
      {0x20, 0, tab_attr},
      {0x20, 0, tab_attr},
      {0x20, 0, tab_attr},
      {0x20, 0, tab_attr},
      {0x20, 0, tab_attr},
      t('X')}},
    {"TabUnmarkedIsBlanks", "\tX", 0, 80, 4, false, {blank(), blank(), blank(), blank(), t('X')}},
    {"TabStopsCountFromTheWindowEdge",
     "a\tb",
     10,
     20,
     4,
     true,
     {t('a'), {0x1C, 0, tab_attr}, {0x20, 0, tab_attr}, {0x20, 0, tab_attr}, t('b')}},
    {"WideSpaceMarked",
     "\x81\x40",
     0,
     80,
     8,
     true,
     {{0x02, 0x22, wide_attr}, {0x02, 0xA2, wide_attr}}},
    {"WideSpaceUnmarked",
     "\x81\x40",
     0,
     80,
     8,
     false,
     {{0x01, 0x21, text_attr}, {0x01, 0xA1, text_attr}}},
    {"FullWidthTakesTwoCells",
     "\x82\xA0"
     "A",
     0,
     80,
     8,
     true,
     {{0x04, 0x22, text_attr}, {0x04, 0xA2, text_attr}, t('A')}},
    {"HalfWidthDoublesTakeOneCell",
     "\x85\x40\xFD\x41\xFE\x9F",
     0,
     80,
     8,
     true,
     {{0x09, 0x21, text_attr}, {0xE0, 0x41, text_attr}, {0xE1, 0x9F, text_attr}}},
    {"ControlCharactersMarked",
     "\x1B\x01\x0D\x7F",
     0,
     80,
     8,
     true,
     {{0x1B, 0, control_attr}, {0x01, 0, control_attr}, {0x0D, 0, control_attr}, t(0x7F)}},
    {"ControlCharactersUnmarked", "\x1B", 0, 80, 8, false, {t(0x1B)}},
    {"HalfWidthKatakana", "\xB1\xDF", 0, 80, 8, true, {t(0xB1), t(0xDF)}},
    {"LoneLeadByteIsOneCell", "a\x82", 0, 80, 8, true, {t('a'), t(0x82)}},
    // Lines split with another TAB width may be wider than the window.
    {"FullWidthCrossingTheEdgeIsLeftOut",
     "ab\x82\xA0"
     "c",
     0,
     3,
     8,
     true,
     {t('a'), t('b'), blank()}},
    {"TabCutAtTheEdge",
     "a\tb",
     0,
     4,
     8,
     true,
     {t('a'), {0x1C, 0, tab_attr}, {0x20, 0, tab_attr}, {0x20, 0, tab_attr}}},
    {"TextCutAtTheEdge", "abcdef", 2, 4, 8, true, {t('a'), t('b'), t('c'), t('d')}},
};

// WithParamInterface adds GetParam to the plain ViewTest fixture, which DrawTest shares. The
// leading :: is needed because `testing` alone means nzk::testing here.
class RenderTest : public testing::ViewTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderTest, WritesEveryCellOfTheWindowRowAndNothingElse) {
    const RenderCase& c = GetParam();
    fill_row(row);
    // render_line is given no position: it starts at the cursor, which must still be there
    // afterwards.
    move_cursor(static_cast<std::int16_t>(c.x0), row);
    auto mark = [&](std::int16_t attr) { return c.marks ? attr : off; };
    render_line(c.line.c_str(), static_cast<std::int16_t>(c.width),
                static_cast<std::int16_t>(c.tab), text_attr, mark(control_attr), mark(space_attr),
                mark(wide_attr), mark(tab_attr), mark(line_end_attr), mark(eof_attr));
    // All 80 columns are checked. With x0 2 and width 4, columns 2 to 5 belong to the window, and
    // columns 1 and 6 must still hold the marker.
    for (int x = 0; x < 80; ++x) {
        Cell want = marker;
        int i = x - c.x0;
        if (i >= 0 && i < c.width) {
            want = i < static_cast<int>(c.cells.size()) ? c.cells[i] : blank();
        }
        EXPECT_EQ(cell_at(x, row), want) << "column " << x;
    }
    EXPECT_EQ(text_screen.cursor_x, c.x0);
    EXPECT_EQ(text_screen.cursor_y, row);
}

// The case names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Marks, RenderTest, ::testing::ValuesIn(render_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class DrawTest : public testing::ViewTest {
protected:
    static void put_wide(int x, int y) {
        // A row takes 160 bytes, two for each cell: column 9 of row 5 is at offset 818 and its
        // right half at 820.
        int offset = y * 160 + x * 2;
        store_code(offset, 0x04, 0x22);
        store_code(offset + 2, 0x04, 0xA2);
    }
};

// The window covers columns 10 to 14, and a wide character straddles each edge. Drawing replaces
// the halves at 10 and 14, so the halves left at 9 and 15 must be cleared as well, code and
// attribute, or half a character would remain beside the window.
TEST_F(DrawTest, EdgeGuardsBlankTheHalvesOutsideTheWindow) {
    put_wide(9, row);
    put_wide(14, row);
    move_cursor(10, row);
    render_line("x", 5, 8, text_attr, off, off, off, off, off, off);
    EXPECT_EQ(cell_at(9, row), (Cell{0, 0, 0}));
    EXPECT_EQ(cell_at(10, row), t('x'));
    EXPECT_EQ(cell_at(14, row), blank());
    EXPECT_EQ(cell_at(15, row), (Cell{0, 0, 0}));
}

TEST_F(DrawTest, RedrawWindowDrawsExistingLinesWithTheSwitches) {
    fill_screen();
    settings.positions[window_left] = 10;
    settings.positions[window_right] = 19;
    settings.switches[show_space] = 0x21;
    use_lines({"a b\n", "c\n", "\x1A"});
    redraw_window(view_state);
    // The literal is split because the "b" would otherwise be read as another digit of the \xDB
    // escape.
    EXPECT_EQ(row_text(1, 9, 20),
              "Za\xDB"
              "b       Z");
    EXPECT_EQ(cell_at(11, 1), (Cell{0xDB, 0, 0x21}));
    EXPECT_EQ(row_text(2, 10, 19), "c         ");
    EXPECT_EQ(row_text(3, 10, 19), "[EOF]     ");
    EXPECT_EQ(cell_at(10, 3).attribute, 0xA5);
    EXPECT_EQ(row_text(4), std::string(80, 'Z'));
    EXPECT_EQ(row_text(0), std::string(80, 'Z'));
    EXPECT_EQ(text_screen.current_attribute, settings.colours[body_text]);
}

TEST_F(DrawTest, DrawRowGivesEachMarkItsOwnSwitch) {
    fill_screen();
    settings.positions[window_left] = 2;
    settings.positions[window_right] = 21;
    settings.switches[tab_width] = 4;
    settings.switches[show_control] = 0x11;
    settings.switches[show_space] = 0x21;
    settings.switches[show_wide_space] = 0x31;
    settings.switches[show_tab] = 0x51;
    settings.switches[show_line_end] = 0x61;
    settings.switches[show_eof] = 0x71;
    use_lines({"x", "y", "\x1B \x81\x40\t\n\x1A"});
    view_state.top = 1;
    // The last argument counts from `top`, so 1 + 1 picks the third line and puts it on screen row
    // 7.
    draw_row(view_state, 7, 1);
    // The control character, the space and the wide space fill columns 0 to 3, so the TAB starts
    // on a stop and takes four whole cells. With the line end and the five cells of [EOF] that
    // makes 14, and the other 6 of the window's 20 columns are blank.
    const Cell want[] = {{0x1B, 0, 0x11}, {0xDB, 0, 0x21}, {0x02, 0x22, 0x31}, {0x02, 0xA2, 0x31},
                         {0x1C, 0, 0x51}, {0x20, 0, 0x51}, {0x20, 0, 0x51},    {0x20, 0, 0x51},
                         {0x1F, 0, 0x61}, {'[', 0, 0x71},  {'E', 0, 0x71},     {'O', 0, 0x71},
                         {'F', 0, 0x71},  {']', 0, 0x71}};
    for (int x = 0; x < 80; ++x) {
        Cell expected = testing::marker;
        if (x >= 2 && x <= 21) expected = x - 2 < 14 ? want[x - 2] : blank();
        EXPECT_EQ(cell_at(x, 7), expected) << "column " << x;
    }
}

TEST_F(DrawTest, DrawRowLeavesRowsOfMissingLinesAlone) {
    use_numbered(3);
    fill_screen();
    // Of three lines, offset -1 lies before the first and 3 after the last, so neither row is
    // touched. With `top` at 1, offset 1 reaches the last line, whose number counts from 0.
    draw_row(view_state, 1, -1);
    draw_row(view_state, 2, 3);
    view_state.top = 1;
    draw_row(view_state, 3, 1);
    EXPECT_EQ(row_text(1), std::string(80, 'Z'));
    EXPECT_EQ(row_text(2), std::string(80, 'Z'));
    EXPECT_EQ(row_text(3, 0, 8), "line 002 ");
}

// Past five digits both numbers widen and the indicator grows to the left from the column
// where the 13-cell one ends; `at` is the column it starts on.
TEST_F(DrawTest, Indicator) {
    struct Case {
        int lines, top, cursor_row, mode, x, y;
        const char* shown;  // empty: nothing drawn
        int at;
    };
    // Mode 0 shows the top line and the last possible top line, whatever the cursor row: 100 lines
    // give 100 - 22 = 78, and never less than 1. Modes 1 and 2 show the cursor's line and the line
    // count: 20 + 2 + 1 = 23 of 100. A seven-digit count needs 17 cells, four more than usual, so
    // from x 67 it starts at 63; from x 1 it stops at column 0.
    const Case cases[] = {
        {100, 0, 0, 0, 67, 0, "[    1/   78]", 67},
        {100, 10, 4, 0, 67, 0, "[   11/   78]", 67},
        {100, 0, 4, 1, 67, 0, "[    5/  100]", 67},
        {100, 20, 2, 2, 10, 3, "[   23/  100]", 10},
        {10, 0, 3, 0, 67, 0, "[    1/    1]", 67},
        {100, 0, 0, 0, -1, 0, "", 0},
        {100, 0, 0, 0, 67, -1, "", 0},
        {40000, 39977, 22, 1, 67, 0, "[40000/40000]", 67},
        {99999, 99976, 22, 1, 67, 0, "[99999/99999]", 67},
        {100021, 99998, 0, 0, 67, 0, "[99999/99999]", 67},
        {100022, 99998, 0, 1, 67, 0, "[ 99999/100022]", 65},
        {100000, 99977, 22, 2, 67, 0, "[100000/100000]", 65},
        {150000, 0, 0, 0, 67, 0, "[     1/149978]", 65},
        {1234567, 120000, 5, 1, 67, 0, "[ 120006/1234567]", 63},
        {150000, 0, 0, 1, 0, 2, "[     1/150000]", 0},
        {1234567, 0, 0, 1, 1, 2, "[      1/1234567]", 0},
    };
    for (const Case& c : cases) {
        fill_screen();
        // The indicator reads the counts only.
        use_lines({});
        view_state.line_count = c.lines;
        view_state.top = c.top;
        view_state.cursor_row = static_cast<std::int16_t>(c.cursor_row);
        settings.switches[view_mode] = static_cast<std::int16_t>(c.mode);
        settings.positions[indicator_x] = static_cast<std::int16_t>(c.x);
        settings.positions[indicator_y] = static_cast<std::int16_t>(c.y);
        draw_indicator(view_state);
        std::string shown = c.shown;
        int y = c.y < 0 ? 0 : c.y;
        if (shown.empty()) {
            // A negative x or y hides the indicator, so the whole screen must keep the fill.
            for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), std::string(80, 'Z')) << r;
            continue;
        }
        int end = c.at + static_cast<int>(shown.size());
        // The fill on both sides must survive, which shows that no cell beyond the brackets was
        // written.
        std::string row = std::string(static_cast<std::size_t>(c.at), 'Z') + shown +
                          std::string(static_cast<std::size_t>(80 - end), 'Z');
        EXPECT_EQ(row_text(y), row) << c.lines << " lines, top " << c.top;
        EXPECT_EQ(cell_at(c.at, y).attribute, settings.colours[position_text]);
    }
}

TEST_F(DrawTest, CharCursorSpan) {
    struct Case {
        const char* line;
        int column, tab, left, right;
        // Screen columns, both inclusive, whereas `column` counts from the window's left edge:
        // column 1 with `left` 10 gives 11 to 12 for a wide character.
        int first, last;
    };
    // A column inside a character moves to its start, so column 2 on the second half of a wide one
    // still gives 1 to 2. A TAB shows the cursor on its first cell only: column 5 of an
    // eight-column TAB gives 0. The line end counts as a character, which is why column 40 lands
    // on 4. The span is also held to the right edge: column 16 in a window ending at 9 gives 9,
    // and a wide character starting in the last column keeps one cell.
    const Case cases[] = {
        {"a\x82\xA0"
         "b\n",
         0, 8, 0, 79, 0, 0},
        {"a\x82\xA0"
         "b\n",
         1, 8, 0, 79, 1, 2},
        {"a\x82\xA0"
         "b\n",
         2, 8, 0, 79, 1, 2},
        {"a\x82\xA0"
         "b\n",
         3, 8, 0, 79, 3, 3},
        {"a\x82\xA0"
         "b\n",
         40, 8, 0, 79, 4, 4},  // past the end: the last character
        {"\tX\n", 5, 8, 0, 79, 0, 0},
        {"\tX\n", 8, 8, 0, 79, 8, 8},
        {"\x85\x40"
         "x",
         0, 8, 0, 79, 0, 0},
        {"\x85\x40"
         "x",
         1, 8, 0, 79, 1, 1},
        {"a\x82", 1, 8, 0, 79, 1, 1},
        {"a\x82\xA0", 1, 8, 10, 19, 11, 12},
        // TAB width raised after the split: the cursor stays at the window's edge.
        {"\t\tX", 16, 8, 0, 9, 9, 9},
        {"abcdefgh\x82\xA0", 8, 8, 0, 8, 8, 8},
    };
    for (const Case& c : cases) {
        use_lines({c.line});
        view_state.cursor_column = static_cast<std::int16_t>(c.column);
        settings.switches[tab_width] = static_cast<std::int16_t>(c.tab);
        settings.positions[window_left] = static_cast<std::int16_t>(c.left);
        settings.positions[window_right] = static_cast<std::int16_t>(c.right);
        CellSpan span = char_cursor_span(view_state);
        EXPECT_EQ(span.first, c.first) << c.line << " column " << c.column;
        EXPECT_EQ(span.last, c.last) << c.line << " column " << c.column;
    }
}

}  // namespace
}  // namespace nzk
