/*
 * Drives the text screen functions and compares the cells, cursor and mode values they leave in
 * the scripted machine. The text_screen structure holds the program's own view: plane pointers,
 * size, cursor, attribute and cursor form. The mode and cursor functions pass these on to the
 * machine, while cell writes go straight into a code plane and an attribute plane. A cell is two
 * bytes in each plane and a row is 160, so at 40 columns one column spans two cells. Tests that
 * loop over cases reset the program state before each one, because both structures are global.
 */
#include "screen/text_screen.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.hpp"
#include "support/scripted_machine.hpp"

namespace nzk {
namespace {

using platform::machine;
using testing::Cell;
using testing::cell_at;
using testing::reset_program_state;

// What an edge repair leaves behind: all three bytes are zero, unlike a cleared cell, which holds
// 20h and the current attribute.
constexpr Cell blank_invisible{0x00, 0x00, 0x00};

// Writes past the functions under test, so no edge is repaired and no cursor moves. Columns are
// counted in two-byte cells in every mode: column 13 of row 4 is offset 640 + 26 = 666.
void set_cell(int column, int row, Cell cell) {
    int offset = row * 160 + column * 2;
    machine.code_plane[offset] = cell.first;
    machine.code_plane[offset + 1] = cell.second;
    machine.attribute_plane[offset] = cell.attribute;
}

// JIS 2422h in two cells, as the toolkit stores a full-width character.
void set_wide(int column, int row) {
    set_cell(column, row, {0x04, 0x22, 0xE1});
    // The right half repeats the code with 80h added to the second byte, 22h becoming A2h. That
    // bit is what the edge repair looks for.
    set_cell(column + 1, row, {0x04, 0xA2, 0xE1});
}

class TextScreenTest : public testing::MachineTest {};

TEST_F(TextScreenTest, InitPointsAtTheMachinePlanes) {
    EXPECT_EQ(text_screen.code_plane, machine.code_plane);
    EXPECT_EQ(text_screen.attribute_plane, machine.attribute_plane);
    EXPECT_EQ(text_screen.columns, 80);
    EXPECT_EQ(text_screen.rows, 25);
    EXPECT_EQ(text_screen.cell_step, 2);
    EXPECT_EQ(text_screen.current_attribute, 0xE1);
    EXPECT_EQ(text_screen.form_p1, 0x8F);
    EXPECT_EQ(text_screen.form_p2, 0x08);
    EXPECT_EQ(text_screen.form_p3, 0x7B);
}

// Each field is moved off its start value first, so a field that init_text_screen forgets would
// show.
TEST_F(TextScreenTest, InitGivesEveryFieldItsStartValueAndLeavesTheMachineAlone) {
    set_screen_mode(40, 20);
    set_attribute(0x45);
    set_cursor_form(1);
    write_mode_byte(0x0B);
    move_cursor(7, 9);
    text_screen.graph_mode = 1;
    text_screen.code_plane = nullptr;
    text_screen.attribute_plane = nullptr;
    // These come after the setters because move_cursor and write_mode_byte write console_x and
    // mode_flip_flop themselves. The odd values must then survive the init.
    machine.console_attribute = 0x12;
    machine.mode_flip_flop = 0x34;
    machine.console_x = 5;
    machine.rows = 20;
    machine.cursor_top_line = 3;
    machine.code_plane[0] = 'q';

    init_text_screen();
    const std::int16_t fields[] = {
        text_screen.columns,    text_screen.rows,
        text_screen.mode_byte,  text_screen.cursor_x,
        text_screen.cursor_y,   text_screen.cursor_form,
        text_screen.graph_mode, text_screen.current_attribute,
        text_screen.cell_step,  text_screen.form_p1,
        text_screen.form_p2,    text_screen.form_p3,
    };
    // The order must follow that of fields above, as the two are compared by index.
    const std::int16_t start[] = {80, 25, 0x07, 0, 0, 0, 0, 0xE1, 2, 0x8F, 0x08, 0x7B};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(fields[i], start[i]) << "field " << i;
    EXPECT_EQ(text_screen.code_plane, machine.code_plane);
    EXPECT_EQ(text_screen.attribute_plane, machine.attribute_plane);
    EXPECT_EQ(machine.console_attribute, 0x12);
    EXPECT_EQ(machine.mode_flip_flop, 0x34);
    EXPECT_EQ(machine.console_x, 5);
    EXPECT_EQ(machine.rows, 20);
    EXPECT_EQ(machine.cursor_top_line, 3);
    EXPECT_EQ(machine.code_plane[0], 'q');
}

// Two cells decide the repair. If the cell at the cursor has bit 7 set in its second byte, the
// cell to its left is blanked; if the first cell behind the write has it, that cell is blanked.
// With a count of 0 or less both are the cursor cell, so at column 11 the cells 10 and 11 go. The
// test looks at the bit alone, so the half-width cell at 13 is blanked by a write at 12, and a
// write on it blanks 12.
TEST_F(TextScreenTest, WritesRepairTheHalvesOfWideCharactersAtTheirEdges) {
    // A wide character at columns 10-11, a half-width FDh cell at 13 whose second byte
    // has bit 7 set (so it reads as a right half), then one write at the cursor.
    struct Case {
        const char* what;
        int column;
        // Kept as a function so that the write runs after the reset and the cells set up in the
        // loop.
        std::function<void()> write;
        // Columns 9 and 14 are the margin: no case may change them.
        std::vector<Cell> expected;  // columns 9..14
    } cases[] = {
        {"put_char on the right half",
         11,
         [] { put_char('A'); },
         {{0x20, 0, 0xE1},
          blank_invisible,
          {'A', 0, 0x45},
          {0x20, 0, 0xE1},
          {0xE0, 0x9F, 0xE1},
          {0x20, 0, 0xE1}}},
        {"put_char on the left half",
         10,
         [] { put_char('A'); },
         {{0x20, 0, 0xE1},
          {'A', 0, 0x45},
          blank_invisible,
          {0x20, 0, 0xE1},
          {0xE0, 0x9F, 0xE1},
          {0x20, 0, 0xE1}}},
        {"put_char before a half-width cell with bit 7",
         12,
         [] { put_char('B'); },
         {{0x20, 0, 0xE1},
          {0x04, 0x22, 0xE1},
          {0x04, 0xA2, 0xE1},
          {'B', 0, 0x45},
          blank_invisible,
          {0x20, 0, 0xE1}}},
        {"put_char on a half-width cell with bit 7",
         13,
         [] { put_char('B'); },
         {{0x20, 0, 0xE1},
          {0x04, 0x22, 0xE1},
          {0x04, 0xA2, 0xE1},
          blank_invisible,
          {'B', 0, 0x45},
          {0x20, 0, 0xE1}}},
        {"clear_span(0) still guards, both ways",
         11,
         [] { clear_span(0); },
         {{0x20, 0, 0xE1},
          blank_invisible,
          blank_invisible,
          {0x20, 0, 0xE1},
          {0xE0, 0x9F, 0xE1},
          {0x20, 0, 0xE1}}},
        {"clear_span(-4) still guards, both ways",
         11,
         [] { clear_span(-4); },
         {{0x20, 0, 0xE1},
          blank_invisible,
          blank_invisible,
          {0x20, 0, 0xE1},
          {0xE0, 0x9F, 0xE1},
          {0x20, 0, 0xE1}}},
        {"clear_span over both",
         11,
         [] { clear_span(2); },
         {{0x20, 0, 0xE1},
          blank_invisible,
          {0x20, 0, 0x45},
          {0x20, 0, 0x45},
          blank_invisible,
          {0x20, 0, 0xE1}}},
    };
    for (const Case& c : cases) {
        reset_program_state(host);
        set_wide(10, 4);
        set_cell(13, 4, {0xE0, 0x9F, 0xE1});
        text_screen.current_attribute = 0x45;
        text_screen.cursor_x = static_cast<std::int16_t>(c.column);
        text_screen.cursor_y = 4;
        c.write();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(cell_at(9 + i, 4), c.expected[i]) << c.what << ", column " << 9 + i;
    }
}

TEST_F(TextScreenTest, CursorAdvancesWithoutBoundsAndWrapsIntoTheNextRow) {
    move_cursor(79, 2);
    put_char('X');
    EXPECT_EQ(text_screen.cursor_x, 80);
    // Column 80 of row 2 is offset 320 + 160 = 480, which is column 0 of row 3, so the wrap
    // follows from the address alone and cursor_x simply goes on counting.
    put_char('Y');
    EXPECT_EQ(cell_at(79, 2).first, 'X');
    EXPECT_EQ(cell_at(0, 3).first, 'Y');
    EXPECT_EQ(text_screen.cursor_x, 81);
    // Only move_cursor tells the console.
    EXPECT_EQ(machine.console_x, 79);

    move_cursor(70, 6);
    set_attribute(0x45);
    // Columns 70 to 79 and then 0 to 4 of row 7 are cleared, with the current attribute.
    clear_span(15);
    EXPECT_EQ(text_screen.cursor_x, 85);
    EXPECT_EQ(cell_at(4, 7), (Cell{0x20, 0, 0x45}));
    EXPECT_EQ(cell_at(5, 7), (Cell{0x20, 0, 0xE1}));
    // A negative count must not pull the cursor back.
    clear_span(-1);
    EXPECT_EQ(text_screen.cursor_x, 85);
}

// Positions outside the planes are dropped and not clamped to an edge. A write at offset 4096 or
// -2 that got through would hit whatever lies beside the plane.
TEST_F(TextScreenTest, WritesOutsideThePlanesNeverHappen) {
    std::vector<std::uint8_t> attributes(machine.attribute_plane,
                                         machine.attribute_plane + platform::vram_plane_size);
    move_cursor(48, 25);  // offset 4096, just past the code plane
    put_char('Z');
    clear_span(30);
    move_cursor(-1, 0);
    put_char('Z');
    // The last two arguments are the source row and the target row. Row 30 lies past the planes as
    // a target, and row -5 before them as a source, so neither call copies anything.
    copy_row(0, 79, 2, 30);
    copy_row(0, 79, -5, 1);
    EXPECT_EQ(std::memcmp(attributes.data(), machine.attribute_plane, attributes.size()), 0);
    EXPECT_EQ(machine.code_plane[0], 0x20);

    // A box over the full 16-bit range is clipped to the planes and still fills all of their
    // cells.
    fill_box(-32768, -32768, 32767, 32767, 0x21);
    for (int offset = 0; offset < platform::vram_plane_size; offset += 2) {
        ASSERT_EQ(machine.attribute_plane[offset], 0x21) << offset;
        ASSERT_EQ(machine.code_plane[offset], 0) << offset;
    }
    // Nothing is compared after these calls: they pass by returning. A 16-bit counter cannot get
    // past 32767, so a loop up to that bound has to count in a wider type to end.
    fill_attribute(-32768, 32767, -32768, 0x41, 0);
    fill_attribute(-32768, 32767, 32767, 0x41, 1);
    draw_frame(-32768, -32768, 32767, 32767);
}

TEST_F(TextScreenTest, FillBoxGuardsEachRowAndFillsEveryTwoBytes) {
    set_wide(9, 1);
    set_wide(20, 1);
    set_wide(9, 2);
    // The box starts on the right half at 10 and ends on the left half at 20, so the partners at 9
    // and 21 are blanked. Its own cells get code 00h, not a space.
    fill_box(10, 1, 20, 1, 0x45);
    EXPECT_EQ(cell_at(9, 1), blank_invisible);
    for (int c = 10; c <= 20; ++c) EXPECT_EQ(cell_at(c, 1), (Cell{0, 0, 0x45})) << c;
    EXPECT_EQ(cell_at(21, 1), blank_invisible);
    EXPECT_EQ(cell_at(9, 2), (Cell{0x04, 0x22, 0xE1}));
    EXPECT_EQ(cell_at(22, 1), (Cell{0x20, 0, 0xE1}));

    // x1 > x2: no cell is written, but both guards act, on every row.
    set_wide(4, 5);
    set_wide(4, 6);
    // The left guard finds a right half at x1 = 5 and blanks 4, and the right guard looks at x2 +
    // 1, again 5, and blanks that.
    fill_box(5, 5, 4, 6, 0x45);
    for (int row : {5, 6}) {
        EXPECT_EQ(cell_at(4, row), blank_invisible) << row;
        EXPECT_EQ(cell_at(5, row), blank_invisible) << row;
    }

    // y1 > y2: nothing at all.
    set_wide(4, 8);
    fill_box(5, 9, 5, 8, 0x45);
    EXPECT_EQ(cell_at(4, 8), (Cell{0x04, 0x22, 0xE1}));
    EXPECT_EQ(cell_at(5, 8), (Cell{0x04, 0xA2, 0xE1}));
    // The box takes its place and attribute from the arguments and leaves the cursor and the
    // current attribute as they were.
    EXPECT_EQ(text_screen.cursor_x, 0);
    EXPECT_EQ(text_screen.current_attribute, 0xE1);

    // At 40 columns the box still steps two bytes, over the cells between.
    set_screen_mode(40, 25);
    // Column 1 begins at byte 4 and column 2 at byte 8. Steps of two bytes from 4 to 8 reach cells
    // 2, 3 and 4, but not 5, the second cell of column 2.
    fill_box(1, 3, 2, 3, 0x85);
    for (int c : {2, 3, 4}) EXPECT_EQ(cell_at(c, 3), (Cell{0, 0, 0x85})) << c;
    EXPECT_NE(cell_at(1, 3).attribute, 0x85);
    EXPECT_NE(cell_at(5, 3).attribute, 0x85);
}

// Both end characters are drawn whatever x2 is, so the shortest line is two cells. From 4 to 9
// there are L, four times 95h and R, and the cursor stops at 10; with x2 = 1 the R still goes to 5
// and the cursor to 6.
TEST_F(TextScreenTest, HorizontalLines) {
    struct Case {
        int x1, x2;
        const char* expected;  // columns 3..10
        int cursor_after;
    } cases[] = {
        {4, 9, " L\x95\x95\x95\x95R ", 10},
        {4, 6, " L\x95R    ", 7},
        {4, 5, " LR     ", 6},
        {4, 4, " LR     ", 6},
        {4, 1, " LR     ", 6},
    };
    for (const Case& c : cases) {
        reset_program_state(host);
        set_attribute(0x65);
        draw_hline(static_cast<std::int16_t>(c.x1), 2, static_cast<std::int16_t>(c.x2), 'L', 'R');
        EXPECT_EQ(testing::row_text(2, 3, 10), c.expected) << c.x1 << ".." << c.x2;
        EXPECT_EQ(text_screen.cursor_x, c.cursor_after);
        EXPECT_EQ(cell_at(c.x1, 2).attribute, 0x65);
    }
}

TEST_F(TextScreenTest, FrameLeavesItsInsideAlone) {
    // Gives the inside a code and attribute of its own, so that a frame which cleared it would be
    // noticed.
    fill_box(2, 1, 7, 4, 0x41);
    set_attribute(0xC5);
    draw_frame(2, 1, 7, 4);
    EXPECT_EQ(testing::row_text(1, 2, 7), "\x9C\x95\x95\x95\x95\x9D");
    EXPECT_EQ(testing::row_text(4, 2, 7), "\x9E\x95\x95\x95\x95\x9F");
    for (int row : {2, 3}) {
        EXPECT_EQ(cell_at(2, row), (Cell{0x96, 0, 0xC5}));
        EXPECT_EQ(cell_at(7, row), (Cell{0x96, 0, 0xC5}));
        for (int c = 3; c <= 6; ++c) EXPECT_EQ(cell_at(c, row), (Cell{0, 0, 0x41}));
    }
    EXPECT_EQ(cell_at(1, 2), (Cell{0x20, 0, 0xE1}));
    // The last cell drawn is the right side in row 3, at column 7, so the cursor ends behind it
    // and not behind the bottom line.
    EXPECT_EQ(text_screen.cursor_x, 8);
    EXPECT_EQ(text_screen.cursor_y, 3);
}

TEST_F(TextScreenTest, FillAttributeSetsOrOrsAndCountsEightyCells) {
    set_cell(5, 1, {'a', 0, 0x05});
    set_cell(6, 1, {'b', 0, 0x21});
    // Mode 1 combines the bits: 05h with 40h gives 45h, and 21h with 40h gives 61h. Modes 0 and 2
    // replace the old attribute.
    fill_attribute(5, 6, 1, 0x40, 1);
    EXPECT_EQ(cell_at(5, 1), (Cell{'a', 0, 0x45}));
    EXPECT_EQ(cell_at(6, 1), (Cell{'b', 0, 0x61}));
    fill_attribute(5, 5, 1, 0x40, 2);
    EXPECT_EQ(cell_at(5, 1).attribute, 0x40);
    // With x1 behind x2 the range is empty and neither end is touched.
    fill_attribute(9, 8, 1, 0x40, 0);
    EXPECT_EQ(cell_at(8, 1).attribute, 0xE1);
    EXPECT_EQ(cell_at(9, 1).attribute, 0xE1);

    set_screen_mode(40, 25);
    // Columns are not scaled at 40 columns, unlike in fill_box: 2 and 3 are the cells at bytes 4
    // and 6 of row 1.
    fill_attribute(2, 3, 1, 0x81, 0);
    EXPECT_EQ(machine.attribute_plane[160 + 4], 0x81);
    EXPECT_EQ(machine.attribute_plane[160 + 6], 0x81);
    EXPECT_NE(machine.attribute_plane[160 + 8], 0x81);
    EXPECT_EQ(text_screen.cursor_x, 0);
}

TEST_F(TextScreenTest, CopyRowMovesCodesAndAttributesOfTheColumns) {
    for (int c = 0; c < 80; ++c) set_cell(c, 3, {static_cast<std::uint8_t>('0' + c % 10), 0, 0x45});
    set_wide(20, 3);
    // The range is inclusive at both ends, so the wide character at 20 and 21 arrives whole and
    // columns 4 and 22 keep their blanks.
    copy_row(5, 21, 3, 10);
    EXPECT_EQ(cell_at(4, 10), (Cell{0x20, 0, 0xE1}));
    EXPECT_EQ(cell_at(5, 10), (Cell{'5', 0, 0x45}));
    EXPECT_EQ(cell_at(19, 10), (Cell{'9', 0, 0x45}));
    EXPECT_EQ(cell_at(21, 10), (Cell{0x04, 0xA2, 0xE1}));
    EXPECT_EQ(cell_at(22, 10), (Cell{0x20, 0, 0xE1}));

    set_screen_mode(40, 25);  // 40 columns: four bytes a column
    set_cell(8, 3, {'x', 0, 0x45});
    set_cell(9, 3, {'y', 0, 0x45});
    // Column 4 covers bytes 16 to 19, so cells 8 and 9 are both copied and cell 10 is not.
    copy_row(4, 4, 3, 12);
    EXPECT_EQ(cell_at(8, 12).first, 'x');
    EXPECT_EQ(cell_at(9, 12).first, 'y');
    EXPECT_EQ(cell_at(10, 12).first, 0x20);
}

TEST_F(TextScreenTest, SaveAndRestoreGiveBackEveryCellButTheLastBytes) {
    for (int i = 0; i < platform::vram_plane_size; ++i) {
        // The two patterns differ from byte to byte and between the planes, so shifted or swapped
        // data would fail the comparison.
        machine.code_plane[i] = static_cast<std::uint8_t>(i * 7 + 3);
        machine.attribute_plane[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    std::vector<std::uint8_t> codes(machine.code_plane, machine.code_plane + 4096);
    std::vector<std::uint8_t> attributes(machine.attribute_plane, machine.attribute_plane + 4096);
    save_screen();
    fill_box(0, 0, 79, 25, 0x00);
    std::memset(machine.code_plane, 0x55, 4096);
    std::memset(machine.attribute_plane, 0x66, 4096);
    restore_screen();
    EXPECT_EQ(std::memcmp(codes.data(), machine.code_plane, 4095), 0);
    EXPECT_EQ(std::memcmp(attributes.data(), machine.attribute_plane, 4095), 0);
    // Only 4095 bytes of each plane are saved and restored, so the last one keeps the value it was
    // overwritten with.
    EXPECT_EQ(machine.code_plane[4095], 0x55);
    EXPECT_EQ(machine.attribute_plane[4095], 0x66);
    // These are the last bytes of the two 4096-byte halves of the buffer. The pattern had FCh and
    // F4h there, so the zeroes show that they were never stored.
    EXPECT_EQ(screen_save[4095], 0);
    EXPECT_EQ(screen_save[8191], 0);
}

TEST_F(TextScreenTest, ConsoleCursorFollowsMoveCursorInCells) {
    move_cursor(10, 3);
    EXPECT_EQ(machine.console_x, 10);
    EXPECT_EQ(machine.console_y, 3);
    set_screen_mode(40, 25);
    move_cursor(10, 3);
    // The console counts cells, so column 10 becomes 20, while cursor_x stays in columns and grows
    // by one for a character.
    EXPECT_EQ(machine.console_x, 20);
    EXPECT_EQ(machine.console_y, 3);
    EXPECT_EQ(text_screen.cursor_x, 10);
    put_char('Q');
    EXPECT_EQ(cell_at(20, 3).first, 'Q');
    EXPECT_EQ(text_screen.cursor_x, 11);
}

TEST_F(TextScreenTest, CursorFormAndVisibility) {
    struct Case {
        int line_mode;
        int form;
        int lines_per_row, top, bottom;
    } cases[] = {
        {25, 0, 16, 0, 15}, {25, 1, 16, 8, 15},  {25, 2, 16, 0, 15},
        {20, 0, 20, 0, 19}, {20, 1, 20, 10, 19},
    };
    for (const Case& c : cases) {
        reset_program_state(host);
        set_line_mode(static_cast<std::int16_t>(c.line_mode));
        set_cursor_form(static_cast<std::int16_t>(c.form));
        EXPECT_EQ(text_screen.cursor_form, c.form);
        show_cursor(2);
        EXPECT_FALSE(machine.cursor_shown);
        // Impossible values make sure that what is compared below was sent by show_cursor and not
        // left from set_cursor_form.
        machine.lines_per_row = machine.cursor_top_line = machine.cursor_bottom_line = -1;
        show_cursor(1);  // sends the stored form again
        EXPECT_TRUE(machine.cursor_shown);
        EXPECT_EQ(machine.lines_per_row, c.lines_per_row) << c.line_mode << "/" << c.form;
        EXPECT_EQ(machine.cursor_top_line, c.top) << c.line_mode << "/" << c.form;
        EXPECT_EQ(machine.cursor_bottom_line, c.bottom) << c.line_mode << "/" << c.form;
        EXPECT_TRUE(machine.cursor_blinking);
    }

    set_cursor_blink(0);
    EXPECT_FALSE(machine.cursor_blinking);
    EXPECT_TRUE(machine.cursor_shown);
    show_cursor(0);
    // Switching the blinking on or off also shows the cursor, so a hidden cursor does not stay
    // hidden after this call.
    set_cursor_blink(7);
    EXPECT_TRUE(machine.cursor_blinking);
    EXPECT_TRUE(machine.cursor_shown);
}

TEST_F(TextScreenTest, LineAndScreenModes) {
    set_line_mode(20);
    EXPECT_EQ(machine.rows, 20);
    EXPECT_EQ(text_screen.rows, 20);
    EXPECT_EQ(text_screen.form_p1, 0x93);
    // The machine gets 25 rows for a value other than 20, but text_screen keeps the 24 it was
    // given, so the two may differ.
    set_line_mode(24);
    EXPECT_EQ(machine.rows, 25);
    EXPECT_EQ(text_screen.rows, 24);
    EXPECT_EQ(text_screen.form_p3, 0x7B);
    EXPECT_EQ(machine.escape, "");  // every sequence was complete

    move_cursor(5, 5);
    // Cleared so that the 07h below proves that the mode change sends the mode byte again.
    machine.mode_flip_flop = 0;
    set_screen_mode(40, 20);
    EXPECT_EQ(machine.columns, 40);
    EXPECT_EQ(machine.rows, 20);
    EXPECT_EQ(text_screen.cell_step, 4);
    EXPECT_EQ(text_screen.form_p2, 0x0A);
    EXPECT_EQ(machine.mode_flip_flop, 0x07);
    EXPECT_EQ(text_screen.cursor_x, 0);
    EXPECT_EQ(text_screen.cursor_y, 0);

    // Unsupported sizes put the machine in 80 by 25 and use the two-byte step, while text_screen
    // stores 41 and 21 unchanged.
    set_screen_mode(41, 21);
    EXPECT_EQ(machine.columns, 80);
    EXPECT_EQ(machine.rows, 25);
    EXPECT_EQ(text_screen.columns, 41);
    EXPECT_EQ(text_screen.rows, 21);
    EXPECT_EQ(text_screen.cell_step, 2);

    write_mode_byte(0x0B);
    EXPECT_EQ(machine.mode_flip_flop, 0x0B);
    // clear_screen writes the stored mode byte again, so the last value given to write_mode_byte
    // outlasts a clear.
    machine.mode_flip_flop = 0;
    clear_screen();
    EXPECT_EQ(machine.mode_flip_flop, 0x0B);
}

// Everything the reset must undo is changed first, including a character on the screen and a
// hidden cursor.
TEST_F(TextScreenTest, ResetScreenLeavesDosInItsStartState) {
    set_screen_mode(40, 20);
    set_attribute(0x45);
    set_cursor_form(1);
    show_cursor(0);
    write_mode_byte(0x0B);
    move_cursor(7, 9);
    put_char('x');

    reset_screen();
    EXPECT_EQ(machine.columns, 80);
    EXPECT_EQ(machine.rows, 25);
    EXPECT_EQ(machine.console_attribute, 0xE1);
    EXPECT_EQ(machine.mode_flip_flop, 0x07);
    EXPECT_TRUE(machine.cursor_shown);
    EXPECT_EQ(machine.cursor_top_line, 0);
    EXPECT_EQ(machine.cursor_bottom_line, 15);
    EXPECT_EQ(machine.lines_per_row, 16);
    EXPECT_EQ(machine.console_x, 0);
    EXPECT_EQ(machine.console_y, 0);
    EXPECT_EQ(text_screen.current_attribute, 0xE1);
    EXPECT_EQ(text_screen.cursor_form, 0);
    EXPECT_EQ(text_screen.cell_step, 2);
    EXPECT_EQ(text_screen.cursor_x, 0);
    EXPECT_EQ(text_screen.cursor_y, 0);
    // The x was written at 40 columns, so it stood at cell 14 of this row; 80 spaces mean that the
    // reset also cleared the screen.
    EXPECT_EQ(testing::row_text(9, 0, 79), std::string(80, ' '));
}

}  // namespace
}  // namespace nzk
