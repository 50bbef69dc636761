/*
 * Checks how put_text turns Shift-JIS bytes into screen cells and how print_at formats, cuts and
 * places a text through it. A full-width character takes two cells that hold its JIS code with 20h
 * taken off the first byte, and the right half has bit 7 set in the second. Both functions return
 * the bytes consumed, and both move the text cursor by the cells written. put_text leaves the
 * console cursor where the last move put it.
 */
#include "screen/text_output.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"

namespace nzk {
namespace {

using platform::machine;
using testing::Cell;
using testing::cell_at;
using testing::row_text;

class TextOutputTest : public testing::MachineTest {};

// 82h A0h is JIS 2422h, so its cells are 04h 22h and 04h A2h. Lead bytes 85h, FDh and FEh give one
// cell instead of two. In graph mode a pair shows its lead byte in one cell, and the second byte
// is consumed unseen. ESC ) and one more byte switch the mode without a cell: 3 turns it on, while
// 0 and x turn it off.
TEST_F(TextOutputTest, PutTextTurnsShiftJisIntoCells) {
    const Cell blank{0x20, 0, 0xE1};
    struct Case {
        const char* text;
        int graph_mode;
        std::vector<Cell> expected;  // from column 10 on, attribute 45h where written
        // Counts bytes of the text, not cells: the case with an escape, a pair and Z consumes 6
        // bytes for two cells.
        int consumed;
        int graph_after;
    } cases[] = {
        {"", 0, {blank}, 0, 0},
        {"\x82\xA0\x41", 0, {{0x04, 0x22, 0x45}, {0x04, 0xA2, 0x45}, {0x41, 0, 0x45}, blank}, 3, 0},
        {"\x85\x40", 0, {{0x09, 0x21, 0x45}, blank}, 2, 0},
        {"\xFD\x41", 0, {{0xE0, 0x41, 0x45}, blank}, 2, 0},
        {"\xFE\x9F", 0, {{0xE1, 0x9F, 0x45}, blank}, 2, 0},
        {"\x88\x9F", 0, {{0x10, 0x21, 0x45}, {0x10, 0xA1, 0x45}, blank}, 2, 0},
        {"\x1B\x29\x33\x41", 0, {{0x41, 0, 0x45}, blank}, 4, 1},
        {"\x1B\x29\x33\x82\xA0Z", 0, {{0x82, 0, 0x45}, {'Z', 0, 0x45}, blank}, 6, 1},
        {"\x82\xA0", 1, {{0x82, 0, 0x45}, blank}, 2, 1},
        {"\x1B\x29\x30\x82\xA0", 1, {{0x04, 0x22, 0x45}, {0x04, 0xA2, 0x45}, blank}, 5, 0},
        {"\x1B\x29x", 1, {blank}, 3, 0},
        {"\x1B"
         "A",
         0,
         {{0x1B, 0, 0x45}, {'A', 0, 0x45}, blank},
         2,
         0},
        {"\x01\x09\x7F", 0, {{0x01, 0, 0x45}, {0x09, 0, 0x45}, {0x7F, 0, 0x45}, blank}, 3, 0},
        // Cut at the terminator: a lone lead byte shows as itself, a cut escape as nothing.
        {"A\x88", 0, {{'A', 0, 0x45}, {0x88, 0, 0x45}, blank}, 2, 0},
        {"\x85", 1, {{0x85, 0, 0x45}, blank}, 1, 1},
        {"A\x1B\x29", 1, {{'A', 0, 0x45}, blank}, 3, 1},
        {"\x1B\x29", 0, {blank}, 2, 0},
    };
    for (const Case& c : cases) {
        testing::reset_program_state(host);
        text_screen.graph_mode = static_cast<std::int16_t>(c.graph_mode);
        // The program and the machine each hold the mode, so both start equal and must still agree
        // after the call.
        machine.graph_mode = c.graph_mode == 1;
        set_attribute(0x45);
        move_cursor(10, 3);
        EXPECT_EQ(put_text(c.text), c.consumed) << c.text;
        // The last expected cell is the untouched blank behind the text, so it is compared but not
        // counted as written.
        int cells = static_cast<int>(c.expected.size()) - 1;
        for (int i = 0; i <= cells; ++i) {
            EXPECT_EQ(cell_at(10 + i, 3), c.expected[i]) << c.text << ", cell " << i;
        }
        EXPECT_EQ(text_screen.cursor_x, 10 + cells) << c.text;
        EXPECT_EQ(text_screen.graph_mode, c.graph_after) << c.text;
        EXPECT_EQ(machine.graph_mode, c.graph_after == 1) << c.text;
        EXPECT_EQ(machine.console_x, 10) << c.text;  // the console cursor stays
    }
}

TEST_F(TextOutputTest, PutTextGuardsBothEdges) {
    // Wide characters at 4-5 and 6-7; a wide one written at 5 covers 5-6.
    put_text("    \x82\xA0\x82\xA0");
    move_cursor(5, 0);
    // The write takes the right half at 5 and the left half at 6. Their partners at 4 and 7 would
    // be left as broken halves, so both are blanked.
    put_text("\x88\x9F");
    EXPECT_EQ(cell_at(4, 0), (Cell{0, 0, 0}));
    EXPECT_EQ(cell_at(5, 0), (Cell{0x10, 0x21, 0xE1}));
    EXPECT_EQ(cell_at(6, 0), (Cell{0x10, 0xA1, 0xE1}));
    EXPECT_EQ(cell_at(7, 0), (Cell{0, 0, 0}));

    // An empty string still guards at the cursor cell.
    move_cursor(10, 0);
    put_text("\x82\xA0");
    move_cursor(11, 0);
    EXPECT_EQ(put_text(""), 0);
    EXPECT_EQ(cell_at(10, 0), (Cell{0, 0, 0}));
    EXPECT_EQ(cell_at(11, 0), (Cell{0, 0, 0}));
    EXPECT_EQ(text_screen.cursor_x, 11);
}

TEST_F(TextOutputTest, PutTextRunsOnIntoTheNextRowAt40Columns) {
    set_screen_mode(40, 25);
    // A column is four bytes here, so column 39 of row 1 starts at cell 78. The right half goes to
    // column 40, which is cell 0 of row 2, and cell 79 between them is skipped.
    move_cursor(39, 1);
    put_text("\x82\xA0");
    EXPECT_EQ(cell_at(78, 1), (Cell{0x04, 0x22, 0xE1}));
    EXPECT_EQ(cell_at(0, 2), (Cell{0x04, 0xA2, 0xE1}));
    EXPECT_EQ(cell_at(79, 1), (Cell{0x20, 0, 0xE1}));
    EXPECT_EQ(text_screen.cursor_x, 41);
}

TEST_F(TextOutputTest, PrintAtFormatsTheProgramsOwnTexts) {
    struct Case {
        int x, y;
        std::string shown;
        int result;
    } cases[] = {
        {0, 0, " ABC ", print_at(0, 0, " %s ", "ABC")},
        {3, 1, "[   12/   -3]", print_at(3, 1, "[%5d/%5d]", 12, -3)},
        {0, 2, "100%d %s", print_at(0, 2, "%s", "100%d %s")},
        {70, 4, "A : B", print_at(70, 4, "%s : %s", "A", "B")},
    };
    // The print_at calls already ran, in order, while the array was built. The cursor values below
    // are therefore those of the last call: 70 plus 5 cells is 75, and the console stays at the
    // start, 70.
    for (const Case& c : cases) {
        EXPECT_EQ(row_text(c.y, c.x, c.x + static_cast<int>(c.shown.size()) - 1), c.shown);
        EXPECT_EQ(c.result, static_cast<int>(c.shown.size()));
    }
    EXPECT_EQ(text_screen.cursor_x, 75);
    EXPECT_EQ(machine.console_x, 70);
    EXPECT_EQ(machine.console_y, 4);
}

TEST_F(TextOutputTest, PrintAtCutsLongOutputOnACharacterBoundary) {
    std::string letters(300, 'x');
    // Output is limited to 161 bytes: two full rows of 80 and one more cell, at column 0 of row 2.
    EXPECT_EQ(print_at(0, 0, "%s", letters.c_str()), 161);
    EXPECT_EQ(cell_at(0, 2).first, 'x');
    EXPECT_EQ(cell_at(1, 2).first, 0x20);
    EXPECT_EQ(text_screen.cursor_x, 161);

    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\x82\xA0";
    // Byte 161 would be the first half of the 81st character, so the cut falls back to 160.
    EXPECT_EQ(print_at(0, 5, "%s", wide.c_str()), 160);
    EXPECT_EQ(cell_at(79, 6), (Cell{0x04, 0xA2, 0xE1}));
    EXPECT_EQ(cell_at(0, 7), (Cell{0x20, 0, 0xE1}));

    // The A shifts the pairs by one byte, so 1 + 80 * 2 = 161 fits exactly and the last right half
    // lands in row 12.
    EXPECT_EQ(print_at(0, 10, "A%s", wide.c_str()), 161);
    EXPECT_EQ(cell_at(0, 12), (Cell{0x04, 0xA2, 0xE1}));
    EXPECT_EQ(cell_at(1, 12), (Cell{0x20, 0, 0xE1}));
}

}  // namespace
}  // namespace nzk
