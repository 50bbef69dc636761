/*
 * Tests the viewer's key handling at two levels. Some tests call the movement functions directly
 * on the shared view_state; others queue key events on the scripted host and run view_document
 * until it returns a command or the script runs out. Both then compare view_state, the settings,
 * the host's recorded sounds and flushes, or the cells of the simulated text screen with expected
 * values. The larger sets of situations sit in tables whose entries become separately named tests.
 * State left by one run carries over into the next run of the same test.
 */
#include "viewer/view_state.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "platform/machine.hpp"
#include "platform/scripted_host.hpp"
#include "screen/text_screen.hpp"
#include "viewer/render_line.hpp"
#include "viewer/view_fixture.hpp"

namespace nzk {
namespace {

using testing::Cell;
using testing::cell_at;
using testing::row_text;

// Lines and window rows count from 0, so the last full page begins at lines - page: 100 - 23 = 77
// and 150000 - 23 = 149977. The expected tops with those numbers in the tables below come from
// this.
constexpr int page = 23;  // rows 1..23 of the default window

// Keys have to be queued before run() is called, because the loop is cut off by ScriptEnded as
// soon as it waits with nothing left in the script.
class KeyLoopTest : public testing::ViewTest {
protected:
    // A function key takes two calls, 0x02 and then its code. `shift` and `ctrl` belong to the
    // event itself; they do not change host.held, which the fast-scroll cases set up separately.
    void key(std::uint8_t b, bool shift = false, bool ctrl = false) {
        host.keys.push_back(platform::KeyEvent::byte(b, shift, ctrl));
    }
    // The loop's result, or -1 when it was still waiting for a key at the script's end.
    int run() {
        // For a key that gives no command the script's end is the expected way out, so it becomes
        // -1, a value no command in these tables uses. By then the loop has handled the queued
        // keys and drawn their result, and view_state and settings keep what it did.
        try {
            return view_document(view_state);
        } catch (const platform::ScriptEnded&) {
            return -1;
        }
    }
    // Counts over the whole test, since nothing here empties host.sounds between runs. Sounds of
    // another length are passed over.
    int clicks() const {
        int n = 0;
        for (auto s : host.sounds) n += s == click_length_for_test ? 1 : 0;
        return n;
    }
    // Has to equal the length the viewer plays for a key click; otherwise clicks() finds none and
    // the cases that expect one fail.
    static constexpr std::uint32_t click_length_for_test = 0x7FF;

    // The window shows lines top.. in order, and blank rows below the document's end.
    void expect_window_from(int top, const std::string& context) {
        for (int r = 0; r < page; ++r) {
            char want[32] = "         ";
            if (top + r < view_state.line_count)
                std::snprintf(want, sizeof want, "line %03d ", top + r);
            // row_text takes the last column inclusively: 9 characters are columns 0 to 8.
            auto last = static_cast<int>(std::strlen(want)) - 1;
            EXPECT_EQ(row_text(1 + r, 0, last), want) << context << ", window row " << r;
        }
    }
};

// roll_up and roll_down name the keys, not the direction through the document: roll_up calls
// page_forward and roll_down calls page_back.
enum class Op { up, down, roll_up, roll_down, home, end, del, ins };

// One action from a given view, and the view expected after it. The line under the cursor is top +
// row and has to be less than lines: 149977 + 22 = 149999 is the last line of the long document.
struct MoveCase {
    const char* name;
    int mode;
    int lines;
    int top;
    int row;
    Op op;
    int shift;
    int ctrl;
    // The first step is taken before SHIFT is polled, so n held answers give n + 1 steps.
    // ShiftDownReleasedAfterTwoSteps has 1 and goes from top 0 to 2; ShiftUpReleasedAtOnce has 0
    // and goes from 50 to 49.
    int held_polls;  // SHIFT polls answered "held" before the release; -1: held throughout
    int want_top;
    int want_row;
    // Set for DEL and INS, which move the cursor inside the page. The other actions drop the
    // highlight even when the view cannot move, as in DownOnTheLastLineDoesNothing.
    bool keeps_highlight;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MoveCase. Without it a failure would show the struct as raw bytes instead of the case's name.
void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

// In mode 0 a plain UP or DOWN scrolls the text and leaves cursor_row alone; in modes 1 and 2 the
// cursor moves and the text scrolls once the cursor is on the window's edge row. Paging adds or
// subtracts 23 and stops at the limits, so a roll up from 70 gives 77, not 93. When top is already
// at the limit, the mode 1 cases expect the cursor to go to the first or last row shown instead.
const MoveCase move_cases[] = {
    {"DownScrollsInModeZero", 0, 100, 0, 0, Op::down, 0, 0, -1, 1, 0, false},
    {"DownAtTheEndInModeZero", 0, 100, 77, 4, Op::down, 0, 0, -1, 77, 4, false},
    {"UpScrollsBackInModeZero", 0, 100, 5, 3, Op::up, 0, 0, -1, 4, 3, false},
    {"UpAtTheTopInModeZero", 0, 100, 0, 3, Op::up, 0, 0, -1, 0, 3, false},
    {"DownMovesTheLineCursor", 1, 100, 0, 0, Op::down, 0, 0, -1, 0, 1, false},
    {"DownOnTheLastRowScrolls", 1, 100, 0, 22, Op::down, 0, 0, -1, 1, 22, false},
    {"DownOnTheLastLineDoesNothing", 1, 10, 0, 9, Op::down, 0, 0, -1, 0, 9, false},
    {"DownOnTheLastLineOfALongDocument", 2, 100, 77, 22, Op::down, 0, 0, -1, 77, 22, false},
    {"UpMovesTheLineCursor", 2, 100, 5, 7, Op::up, 0, 0, -1, 5, 6, false},
    {"UpOnTheFirstRowScrolls", 1, 100, 5, 0, Op::up, 0, 0, -1, 4, 0, false},
    {"CtrlUpGoesToThePageTop", 1, 100, 5, 10, Op::up, 0, 1, -1, 5, 0, false},
    {"CtrlDownGoesToThePageBottom", 0, 100, 5, 3, Op::down, 0, 1, -1, 5, 22, false},
    {"CtrlDownInAShortDocument", 1, 10, 0, 2, Op::down, 0, 1, -1, 0, 9, false},
    {"ShiftDownHeldToTheEnd", 1, 100, 0, 3, Op::down, 1, 0, -1, 77, 22, false},
    {"ShiftDownHeldToTheEndInModeZero", 0, 100, 0, 3, Op::down, 1, 0, -1, 77, 3, false},
    {"ShiftDownReleasedAfterTwoSteps", 1, 100, 0, 3, Op::down, 1, 0, 1, 2, 3, false},
    {"ShiftDownInAShortDocument", 1, 10, 0, 2, Op::down, 1, 0, -1, 0, 9, false},
    {"ShiftUpHeldToTheTop", 2, 100, 50, 7, Op::up, 1, 0, -1, 0, 0, false},
    {"ShiftUpHeldToTheTopInModeZero", 0, 100, 50, 7, Op::up, 1, 0, -1, 0, 7, false},
    {"ShiftUpReleasedAtOnce", 1, 100, 50, 7, Op::up, 1, 0, 0, 49, 7, false},
    {"RollUpPages", 0, 100, 0, 3, Op::roll_up, 0, 0, -1, 23, 3, false},
    {"RollUpStopsAtTheLastPage", 1, 100, 70, 3, Op::roll_up, 0, 0, -1, 77, 3, false},
    {"RollUpOnTheLastPageMovesTheCursor", 1, 100, 77, 3, Op::roll_up, 0, 0, -1, 77, 22, false},
    {"RollUpInAShortDocument", 1, 10, 0, 3, Op::roll_up, 0, 0, -1, 0, 9, false},
    {"RollDownPages", 0, 100, 30, 3, Op::roll_down, 0, 0, -1, 7, 3, false},
    {"RollDownStopsAtTheFirstPage", 1, 100, 10, 3, Op::roll_down, 0, 0, -1, 0, 3, false},
    {"RollDownOnTheFirstPageMovesTheCursor", 1, 100, 0, 5, Op::roll_down, 0, 0, -1, 0, 0, false},
    {"RollDownInAShortDocument", 1, 10, 0, 5, Op::roll_down, 0, 0, -1, 0, 0, false},
    {"HomeGoesToTheFirstPage", 1, 100, 50, 5, Op::home, 0, 0, -1, 0, 0, false},
    {"EndGoesToTheLastPage", 1, 100, 5, 5, Op::end, 0, 0, -1, 77, 22, false},
    {"EndInAShortDocument", 1, 10, 0, 2, Op::end, 0, 0, -1, 0, 9, false},
    {"HomeInAShortDocument", 1, 10, 0, 5, Op::home, 0, 0, -1, 0, 0, false},
    {"DelGoesToThePageTop", 0, 100, 5, 9, Op::del, 0, 0, -1, 5, 0, true},
    {"InsGoesToThePageBottom", 0, 100, 5, 9, Op::ins, 0, 0, -1, 5, 22, true},
    {"InsInAShortDocument", 0, 10, 0, 1, Op::ins, 0, 0, -1, 0, 9, true},
    // A document of 150,000 lines: past a 16-bit count and past five digits.
    {"LongDownScrollsPast32767", 0, 150000, 32767, 0, Op::down, 0, 0, -1, 32768, 0, false},
    {"LongDownOnTheLastLine", 1, 150000, 149977, 22, Op::down, 0, 0, -1, 149977, 22, false},
    {"LongUpScrollsBackPast99999", 0, 150000, 100000, 3, Op::up, 0, 0, -1, 99999, 3, false},
    {"LongUpOnTheFirstRowScrolls", 1, 150000, 65536, 0, Op::up, 0, 0, -1, 65535, 0, false},
    {"LongShiftDownHeldToTheEnd", 1, 150000, 149900, 3, Op::down, 1, 0, -1, 149977, 22, false},
    {"LongShiftUpReleased", 1, 150000, 120000, 7, Op::up, 1, 0, 1, 119998, 7, false},
    {"LongRollUpPages", 0, 150000, 32760, 3, Op::roll_up, 0, 0, -1, 32783, 3, false},
    {"LongRollUpStopsAtTheLastPage", 1, 150000, 149970, 3, Op::roll_up, 0, 0, -1, 149977, 3, false},
    {"LongRollDownPages", 0, 150000, 100010, 3, Op::roll_down, 0, 0, -1, 99987, 3, false},
    {"LongHomeGoesToTheFirstPage", 1, 150000, 140000, 5, Op::home, 0, 0, -1, 0, 0, false},
    {"LongEndGoesToTheLastPage", 1, 150000, 5, 5, Op::end, 0, 0, -1, 149977, 22, false},
    {"LongCtrlDownGoesToThePageBottom", 1, 150000, 99999, 3, Op::down, 0, 1, -1, 99999, 22, false},
    {"LongDelGoesToThePageTop", 0, 150000, 120000, 9, Op::del, 0, 0, -1, 120000, 0, true},
    {"LongInsGoesToThePageBottom", 0, 150000, 120000, 9, Op::ins, 0, 0, -1, 120000, 22, true},
};

class MoveTest : public KeyLoopTest, public ::testing::WithParamInterface<MoveCase> {};

// Calls one movement function without the key loop, on a screen prepared the way the loop would
// have left it. The view and the screen are both checked, since a scroll that updates just one of
// them would leave them out of step.
TEST_P(MoveTest, MovesViewAndWindowTogether) {
    const MoveCase& c = GetParam();
    use_numbered(c.lines);
    settings.switches[view_mode] = static_cast<std::int16_t>(c.mode);
    view_state.top = c.top;
    view_state.cursor_row = static_cast<std::int16_t>(c.row);
    view_state.highlight = 1;
    // This also covers the cases with c.shift 0. A plain DOWN that moves a single line while the
    // host reports SHIFT held shows that the argument, not the polled key, starts the fast scroll.
    if (c.held_polls < 0) {
        host.held = {true, false};
    } else {
        // Each entry answers one poll. The released entry has to come last, as it is what stops
        // the scroll before the edge of the document.
        for (int i = 0; i < c.held_polls; ++i) host.shift_polls.push_back({true, false});
        host.shift_polls.push_back({false, false});
    }
    // Scrolling moves cells that are already on the screen, so the window needs its real contents
    // before the move; expect_window_from reads the result.
    redraw_window(view_state);
    // The line cursor as the key loop leaves it on screen before the key.
    if (c.mode != 0) {
        // Window row 0 is screen row 1, hence 1 + c.row.
        fill_attribute(0, 79, static_cast<std::int16_t>(1 + c.row), settings.colours[line_cursor],
                       1);
    }
    auto shift = static_cast<std::int16_t>(c.shift);
    auto ctrl = static_cast<std::int16_t>(c.ctrl);
    switch (c.op) {
        case Op::up:
            move_up(view_state, shift, ctrl);
            break;
        case Op::down:
            move_down(view_state, shift, ctrl);
            break;
        case Op::roll_up:
            page_forward(view_state);
            break;
        case Op::roll_down:
            page_back(view_state);
            break;
        case Op::home:
            // go_home_end serves both keys and tells them apart by key code, 0x0C for the start
            // and 0x0A for the end, the same codes the loop receives.
            go_home_end(view_state, 0x0C);
            break;
        case Op::end:
            go_home_end(view_state, 0x0A);
            break;
        case Op::del:
            cursor_to_page_top(view_state);
            break;
        case Op::ins:
            cursor_to_page_bottom(view_state);
            break;
    }
    EXPECT_EQ(view_state.top, c.want_top);
    EXPECT_EQ(view_state.cursor_row, c.want_row);
    EXPECT_EQ(view_state.highlight, c.keeps_highlight ? 1 : 0);
    // Every fast-scroll step empties the type-ahead buffer first.
    EXPECT_EQ(host.flushes, c.shift == 1 ? std::abs(c.want_top - c.top) : 0);
    expect_window_from(c.want_top, c.name);
    // No row keeps the colour of the cursor it had, wherever scrolling moved its cells;
    // a key that changes nothing leaves the cursor where it is.
    bool unchanged = c.want_top == c.top && c.want_row == c.row;
    // Rows below the document's end are left out of the colour check: a document of 10 lines gives
    // 10 rows, one of 100 at top 77 gives 23.
    int shown = c.lines - c.want_top < page ? c.lines - c.want_top : page;
    // The row the cursor arrives on must show body text as well, because the movement functions
    // take the old cursor away and leave drawing the new one to the key loop.
    for (int r = 0; r < shown; ++r) {
        if (unchanged && r == c.row) continue;
        for (int x = 0; x < 80; ++x) {
            // An assertion that ends the test at the first wrong cell, where up to 23 * 80 = 1840
            // of them could otherwise be reported.
            ASSERT_EQ(cell_at(x, 1 + r).attribute, settings.colours[body_text])
                << "window row " << r << ", column " << x;
        }
    }
}

// The case's name becomes part of the test's name, so names have to be unique within a table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Keys, MoveTest, ::testing::ValuesIn(move_cases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Side { left, right };

// `column` is a screen column within the line, not a character count: a two-byte character takes
// two columns and a tab runs to its stop.
struct CharCase {
    const char* name;
    int lines;  // 0: the three short lines below; else a numbered document
    int top;
    int row;
    int column;
    Side side;
    int shift;
    int want_top;
    int want_row;
    int want_column;
};
void PrintTo(const CharCase& c, std::ostream* os) {
    *os << c.name;
}

const CharCase char_cases[] = {
    {"RightToTheNextCharacter", 0, 0, 0, 0, Side::right, 0, 0, 0, 1},
    {"RightOntoTheLineFeed", 0, 0, 0, 1, Side::right, 0, 0, 0, 2},
    {"RightPastTheEndGoesToTheNextLine", 0, 0, 0, 2, Side::right, 0, 0, 1, 0},
    {"RightSkipsTheTrailByte", 0, 0, 1, 0, Side::right, 0, 0, 1, 2},
    {"RightFromTheRightHalfOfAWideCharacter", 0, 0, 1, 1, Side::right, 0, 0, 1, 2},
    {"RightOverATab", 0, 0, 2, 0, Side::right, 0, 0, 2, 8},
    {"RightOnTheLastByteOfTheDocumentStays", 0, 0, 2, 9, Side::right, 0, 0, 2, 9},
    {"ShiftRightGoesToTheLastByte", 0, 0, 1, 0, Side::right, 1, 0, 1, 3},
    {"RightPastTheEndOfTheLastRowScrolls", 100, 0, 22, 8, Side::right, 0, 1, 22, 0},
    {"LeftOverAWideCharacter", 0, 0, 1, 2, Side::left, 0, 0, 1, 0},
    {"LeftPastTheStartGoesToThePreviousLineFeed", 0, 0, 1, 0, Side::left, 0, 0, 0, 2},
    {"LeftFromInsideATab", 0, 0, 2, 5, Side::left, 0, 0, 1, 3},
    {"LeftAtTheStartOfTheDocumentStays", 0, 0, 0, 0, Side::left, 0, 0, 0, 0},
    {"LeftFromAColumnPastTheEnd", 0, 0, 0, 30, Side::left, 0, 0, 0, 1},
    {"ShiftLeftGoesToColumnZero", 0, 0, 2, 9, Side::left, 1, 0, 2, 0},
    {"LeftPastTheStartOfTheFirstRowScrolls", 100, 5, 0, 0, Side::left, 0, 4, 0, 8},
    {"LongRightPastTheEndOfTheLastRowScrolls", 150000, 99990, 22, 11, Side::right, 0, 99991, 22, 0},
    {"LongLeftPastTheStartOfTheFirstRowScrolls", 150000, 40000, 0, 0, Side::left, 0, 39999, 0, 10},
    {"LongRightOnTheLastByteOfTheDocumentStays", 150000, 149977, 22, 11, Side::right, 0, 149977, 22,
     11},
};

class CharCursorTest : public KeyLoopTest, public ::testing::WithParamInterface<CharCase> {};

TEST_P(CharCursorTest, MovesByCharacters) {
    const CharCase& c = GetParam();
    if (c.lines == 0) {
        // The escape \xA0 ends before the x because x is no hexadecimal digit; a letter from a to
        // f there would be read as part of it.
        use_lines({"ab\n", "\x82\xA0x\n", "\tY\n"});
    } else {
        use_numbered(c.lines);
    }
    settings.switches[view_mode] = 2;
    view_state.top = c.top;
    view_state.cursor_row = static_cast<std::int16_t>(c.row);
    view_state.cursor_column = static_cast<std::int16_t>(c.column);
    view_state.highlight = 1;
    auto shift = static_cast<std::int16_t>(c.shift);
    if (c.side == Side::left) {
        move_left(view_state, shift, 0);
    } else {
        move_right(view_state, shift, 0);
    }
    EXPECT_EQ(view_state.top, c.want_top);
    EXPECT_EQ(view_state.cursor_row, c.want_row);
    EXPECT_EQ(view_state.cursor_column, c.want_column);
    // Holds for the cases that stay in place too: the key clears the highlight even at either end
    // of the document.
    EXPECT_EQ(view_state.highlight, 0);
}

INSTANTIATE_TEST_SUITE_P(ModeTwo, CharCursorTest, ::testing::ValuesIn(char_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// RIGHT is sent with SHIFT on purpose of the check: a plain LEFT and RIGHT from column 1 would
// cancel out, while a SHIFT move that took effect would end in column 3.
TEST_F(KeyLoopTest, LeftAndRightDoNothingOutsideModeTwo) {
    use_lines({"abc\n", "def\n"});
    for (std::int16_t mode : {0, 1}) {
        settings.switches[view_mode] = mode;
        view_state.cursor_column = 1;
        view_state.highlight = 1;
        move_left(view_state, 0, 0);
        move_right(view_state, 1, 0);
        EXPECT_EQ(view_state.cursor_column, 1) << mode;
        EXPECT_EQ(view_state.cursor_row, 0) << mode;
        EXPECT_EQ(view_state.highlight, 1) << mode;
    }
}

// cursor_column keeps the wanted column, and char_cursor_span works out what can be shown on the
// current line. On "ab" column 5 is shown as 2, and on the next long line it is 5 again, which
// would be lost if moving down cut the stored column.
TEST_F(KeyLoopTest, UpAndDownKeepTheCursorColumn) {
    use_lines({"abcdef\n", "ab\n", "abcdef\n"});
    settings.switches[view_mode] = 2;
    view_state.cursor_column = 5;
    move_down(view_state, 0, 0);
    EXPECT_EQ(view_state.cursor_column, 5);
    EXPECT_EQ(char_cursor_span(view_state).first, 2) << "shown on the shorter line's last byte";
    move_down(view_state, 0, 0);
    EXPECT_EQ(char_cursor_span(view_state).first, 5);
}

TEST_F(KeyLoopTest, JumpToLine) {
    struct Case {
        int lines, margin, line, top, row;
    };
    const Case cases[] = {
        {100, 5, 0, 0, 0},  {100, 5, 49, 44, 5},   {100, 0, 98, 77, 21}, {100, 5, 98, 77, 21},
        {100, 0, -5, 0, 0}, {100, 0, 500, 77, 22}, {10, 5, 7, 0, 7},     {10, 0, 9, 0, 9},
        {10, 22, 3, 0, 3},  {0, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        use_numbered(c.lines);
        settings.positions[jump_margin] = static_cast<std::int16_t>(c.margin);
        // A column other than 0 beforehand, so that the reset by the jump can be seen.
        view_state.cursor_column = 7;
        jump_to_line(c.line);
        EXPECT_EQ(view_state.top, c.top) << c.lines << " lines, line " << c.line;
        EXPECT_EQ(view_state.cursor_row, c.row) << c.lines << " lines, line " << c.line;
        EXPECT_EQ(view_state.cursor_column, 0);
    }
}

TEST_F(KeyLoopTest, JumpMarginBeyondTheShorterWindowKeepsTheCursorInside) {
    struct Case {
        int line, top, row;
    };
    const Case cases[] = {{50, 33, 17}, {5, 0, 5}, {95, 78, 17}, {99, 82, 17}, {17, 0, 17}};
    use_numbered(100);
    settings.positions[window_bottom] = 18;  // 18 rows, as in the 20-line screen
    settings.positions[jump_margin] = 20;
    for (const Case& c : cases) {
        jump_to_line(c.line);
        EXPECT_EQ(view_state.top, c.top) << "line " << c.line;
        EXPECT_EQ(view_state.cursor_row, c.row) << "line " << c.line;
    }
}

TEST_F(KeyLoopTest, HomeAndEndRedrawOnlyADocumentLongerThanThePage) {
    struct Case {
        int lines;
        std::int16_t key;
        bool redrawn;
    };
    // HOME in the long document starts from top 0 and ends there, yet a redraw is expected: the
    // document's length decides, not whether top changed.
    const Case cases[] = {
        {10, 0x0C, false}, {10, 0x0A, false}, {100, 0x0C, true}, {100, 0x0A, true}};
    for (const Case& c : cases) {
        use_numbered(c.lines);
        settings.switches[view_mode] = 1;
        view_state.top = 0;
        // Window row 4 is screen row 5. HOME goes to screen row 1 and END to 10 or 23, so the 0x05
        // put on screen row 2 survives unless the whole window is drawn again.
        view_state.cursor_row = 4;
        redraw_window(view_state);
        fill_attribute(0, 79, 2, 0x05, 0);  // a row the cursor neither leaves nor reaches
        go_home_end(view_state, c.key);
        EXPECT_EQ(cell_at(0, 2).attribute, c.redrawn ? 0xE1 : 0x05)
            << c.lines << " lines, key " << c.key;
    }
}

TEST_F(KeyLoopTest, HomeLeavesBodyTextOnTheRowItLeaves) {
    use_lines({"a b\n", "c d\n", "e f\n"});
    settings.switches[view_mode] = 1;
    // The switch holds the mark's own colour. The space in column 1 is first drawn in 0xC1, then
    // covered by the line cursor, and must end in body text colour rather than return to 0xC1.
    settings.switches[show_space] = 0xC1;
    view_state.cursor_row = 2;
    redraw_window(view_state);
    fill_attribute(0, 79, 3, settings.colours[line_cursor], 1);
    go_home_end(view_state, 0x0C);
    EXPECT_EQ(view_state.cursor_row, 0);
    EXPECT_EQ(cell_at(1, 3), (Cell{0xDB, 0, 0xE1})) << "the mark keeps its code, not its colour";
    for (int x = 0; x < 80; ++x) EXPECT_EQ(cell_at(x, 3).attribute, 0xE1) << x;
}

// `bytes` are the key events in order, `result` is what run() gives, and `clicks` says whether the
// key is to sound once.
struct KeyCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int result;  // -1: the loop goes on
    bool clicks;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

// After 0x02 the plain function keys use codes 0x30 to 0x39 and the shifted ones the next ten:
// SHIFT+F5 is 0x34 + 10 = 0x3E and SHIFT+F10 is 0x43, 'C'. 'D' is the first code past that range
// and gives no command.
const KeyCase key_cases[] = {
    {"F1File", {0x02, '0'}, 'F', false},
    {"F2LineMode", {0x02, '1'}, 'L', true},
    {"F3Jump", {0x02, '2'}, 'J', false},
    {"F4TabWidth", {0x02, '3'}, 'I', false},
    {"F5SearchString", {0x02, '4'}, 'K', false},
    {"F6SearchBackward", {0x02, '5'}, 'B', true},
    {"F7SearchForward", {0x02, '6'}, 'N', true},
    {"F8Click", {0x02, '7'}, 'P', true},
    {"F9DoesNothing", {0x02, '8'}, -1, true},
    {"F10Quit", {0x02, '9'}, 'Q', false},
    {"ShiftF5", {0x02, 0x3E}, 'K', false},
    {"ShiftF10", {0x02, 'C'}, 'Q', false},
    {"FunctionCodeOutOfRange", {0x02, 'D'}, -1, true},
    {"Help", {0x01}, 0x01, false},
    {"Escape", {0x1B}, 0x1B, false},
    {"LowerCaseLetterEndsAsCapital", {'q'}, 'Q', false},
    {"LetterThatClicks", {'b'}, 'B', true},
    {"UnassignedLetter", {'w'}, -1, true},
};

class KeyTest : public KeyLoopTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, EndsTheLoopWithItsCommand) {
    const KeyCase& c = GetParam();
    use_numbered(100);
    for (auto b : c.bytes) key(b);
    int result = run();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clicks(), c.clicks ? 1 : 0);
    // Once before each key, not before the code of a function key; a loop that goes on
    // flushes again before it waits for the next key.
    EXPECT_EQ(host.flushes, result >= 0 ? 1 : 2);
    // Checked for commands alone, because a loop cut off by ScriptEnded has not come to its
    // return, where the text colour has to be body text.
    if (result >= 0) {
        EXPECT_EQ(text_screen.current_attribute, 0xE1);
    }
}

INSTANTIATE_TEST_SUITE_P(Loop, KeyTest, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// For keys that act inside the loop and do not end it, so the expected result is a view and not a
// command.
struct DispatchCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int want_top;
    int want_row;
    int want_column;
    bool keeps_highlight;
};
void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.name;
}

// From line 35 (top 30, cursor row 5, column 3) in view mode 2 with a hit highlighted.
const DispatchCase dispatch_cases[] = {
    {"RollUp", {0x03}, 53, 5, 3, false},   {"RollDown", {0x12}, 7, 5, 3, false},
    {"Up", {0x05}, 30, 4, 3, false},       {"Down", {0x18}, 30, 6, 3, false},
    {"Left", {0x13}, 30, 5, 2, false},     {"Right", {0x04}, 30, 5, 4, false},
    {"Del", {0x07}, 30, 0, 3, true},       {"Ins", {0x06}, 30, 22, 3, true},
    {"Home", {0x0C}, 0, 0, 3, false},      {"ShiftHome", {0x0A}, 77, 22, 3, false},
    {"ViewMode", {'v'}, 30, 5, 3, false},  {"CursorBlink", {'c'}, 30, 5, 3, true},
    {"SpaceMark", {'s'}, 30, 5, 3, true},  {"ControlColour", {'x'}, 30, 5, 3, true},
    {"Unassigned", {'w'}, 30, 5, 3, true}, {"F9", {0x02, '8'}, 30, 5, 3, true},
};

class DispatchTest : public KeyLoopTest, public ::testing::WithParamInterface<DispatchCase> {};

// Sends real key bytes to show which movement each one reaches. ROLL UP gives 30 + 23 = 53 and
// ROLL DOWN 30 - 23 = 7, and keys that change neither the view nor the mode must leave the
// highlight alone.
TEST_P(DispatchTest, KeyActsOnTheView) {
    const DispatchCase& c = GetParam();
    use_numbered(100);
    settings.switches[view_mode] = 2;
    view_state.top = 30;
    view_state.cursor_row = 5;
    view_state.cursor_column = 3;
    view_state.highlight = 1;
    view_state.highlight_first = 2;
    view_state.highlight_last = 4;
    // highlight_row counts screen rows, so 6 is window row 5, the cursor's line.
    view_state.highlight_row = 6;
    for (auto b : c.bytes) key(b);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(view_state.top, c.want_top);
    EXPECT_EQ(view_state.cursor_row, c.want_row);
    EXPECT_EQ(view_state.cursor_column, c.want_column);
    EXPECT_EQ(view_state.highlight, c.keeps_highlight ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Loop, DispatchTest, ::testing::ValuesIn(dispatch_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The command must still come back when its sound is switched off. The whole sound list is
// checked, so a sound of another length would fail as well.
TEST_F(KeyLoopTest, NoClickWhenTheClickIsOff) {
    use_numbered(100);
    settings.switches[click] = 0;
    key('b');
    EXPECT_EQ(run(), 'B');
    EXPECT_TRUE(host.sounds.empty());
}

// The lower-case key steps 0, 1, 2, 0 and the capital goes the other way round. Either one clears
// the highlight.
TEST_F(KeyLoopTest, ViewModeCycles) {
    struct Case {
        int mode;
        char key;  // a typed capital counts as SHIFT held
        int want;
    };
    const Case cases[] = {{0, 'v', 1}, {1, 'v', 2}, {2, 'v', 0},
                          {0, 'V', 2}, {2, 'V', 1}, {1, 'V', 0}};
    use_numbered(100);
    for (const Case& c : cases) {
        settings.switches[view_mode] = static_cast<std::int16_t>(c.mode);
        view_state.highlight = 1;
        // host.type takes a C string, so the single key needs a terminating zero.
        char typed[2] = {c.key, 0};
        host.type(typed);
        EXPECT_EQ(run(), -1);
        EXPECT_EQ(settings.switches[view_mode], c.want) << c.mode << " " << c.key;
        EXPECT_EQ(view_state.highlight, 0);
    }
}

// These switches hold a mark's colour when on and -1 when off. They are not reset between cases,
// so marks turned on earlier stay on the screen while later keys are tried.
TEST_F(KeyLoopTest, MarkKeysToggleTheirSwitchAndRedraw) {
    struct Case {
        char key;
        int sw;
        int want;  // the switch afterwards
        int row, column;
        Cell cell;
    };
    const Case cases[] = {
        {'s', show_space, 0xC1, 1, 1, {0xDB, 0, 0xC1}},
        {'z', show_wide_space, 0xC1, 1, 3, {0x02, 0x22, 0xC1}},
        {'t', show_tab, 0xC1, 1, 5, {0x1C, 0, 0xC1}},
        {'r', show_line_end, 0xC1, 1, 9, {0x1F, 0, 0xC1}},
        {'e', show_eof, -1, 2, 1, {0x20, 0, 0xE1}},
        {'x', show_control, -1, 2, 0, {0x1B, 0, 0xE1}},
    };
    // In the first line the space is in column 1, the wide space in 3 and 4, the tab from 5 up to
    // 8, x in 8 and the line feed in 9. The second line holds the two control bytes in columns 0
    // and 1, on screen row 2.
    use_lines({"a b\x81\x40\tx\n", "\x1B\x1A"});
    for (const Case& c : cases) {
        char typed[2] = {c.key, 0};
        host.type(typed);
        EXPECT_EQ(run(), -1);
        EXPECT_EQ(settings.switches[c.sw], c.want) << c.key;
        EXPECT_EQ(cell_at(c.column, c.row), c.cell) << c.key;
    }
    // A second press of the same key has to turn the mark off and bring back a plain blank in body
    // text colour.
    host.type("s");
    run();
    EXPECT_EQ(settings.switches[show_space], -1);
    EXPECT_EQ(cell_at(1, 1), (Cell{0x20, 0, 0xE1}));
}

TEST_F(KeyLoopTest, CursorBlinkKeyToggles) {
    use_numbered(10);
    host.type("c");
    run();
    EXPECT_EQ(settings.switches[cursor_blink], 0);
    host.type("c");
    run();
    EXPECT_EQ(settings.switches[cursor_blink], 1);
}

// After one DOWN the cursor colour has to leave screen row 1 and fill all 80 columns of row 2.
TEST_F(KeyLoopTest, LineCursorFollowsTheCursorRow) {
    use_numbered(100);
    settings.switches[view_mode] = 1;
    key(0x18);
    EXPECT_EQ(run(), -1);
    for (int x = 0; x < 80; ++x) {
        EXPECT_EQ(cell_at(x, 1).attribute, 0xE1) << x;
        EXPECT_EQ(cell_at(x, 2).attribute, 0xE9) << x;
    }
    // The display counts lines from 1: top 0 and cursor row 1 give 2.
    EXPECT_EQ(row_text(0, 67, 79), "[    2/  100]");
}

// Column 2 is the right half of the wide character in columns 1 and 2, so both cells are marked
// and the hardware cursor goes to the left one, column 1.
TEST_F(KeyLoopTest, CharacterCursorMarksItsCellsAndTheHardwareCursor) {
    // The literal is split because b is a hexadecimal digit and would otherwise be taken into the
    // escape \xA0.
    use_lines(
        {"a\x82\xA0"
         "b\n"});
    settings.switches[view_mode] = 2;
    // The character cursor's bits are added to the line cursor's colour: 0xE9 with 0x02 gives
    // 0xEB.
    settings.colours[char_cursor] = 0x02;
    view_state.cursor_column = 2;
    for (std::int16_t blink : {1, 0}) {
        settings.switches[cursor_blink] = blink;
        // No key is queued; the loop draws the cursor before it waits, which is all this needs.
        EXPECT_EQ(run(), -1);
        EXPECT_EQ(cell_at(0, 1).attribute, 0xE9);
        EXPECT_EQ(cell_at(1, 1).attribute, 0xEB);
        EXPECT_EQ(cell_at(2, 1).attribute, 0xEB);
        EXPECT_EQ(cell_at(3, 1).attribute, 0xE9);
        EXPECT_EQ(platform::machine.cursor_shown, blink == 1);
        if (blink == 1) {
            EXPECT_EQ(platform::machine.console_x, 1);
            EXPECT_EQ(platform::machine.console_y, 1);
            EXPECT_TRUE(platform::machine.cursor_blinking);
        }
    }
}

// While a highlight is shown the line cursor is not drawn. DEL keeps the highlight; DOWN clears it
// and puts the line cursor on screen row 2, where it must replace the highlight's colour in
// columns 3 to 5.
TEST_F(KeyLoopTest, HighlightStaysUntilAKeyClearsIt) {
    use_numbered(100);
    settings.switches[view_mode] = 1;
    view_state.highlight = 1;
    view_state.highlight_first = 3;
    view_state.highlight_last = 5;
    view_state.highlight_row = 2;
    key(0x07);  // DEL
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(view_state.highlight, 1);
    for (int x = 0; x < 80; ++x) {
        EXPECT_EQ(cell_at(x, 2).attribute, x >= 3 && x <= 5 ? 0xC5 : 0xE1) << x;
        EXPECT_EQ(cell_at(x, 1).attribute, 0xE1) << "no line cursor while highlighted";
    }
    key(0x18);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(view_state.highlight, 0);
    for (int x = 0; x < 80; ++x) EXPECT_EQ(cell_at(x, 2).attribute, 0xE9) << x;
}

// With no lines line_array is null, so no key may read a line or move the view. The rows are
// filled with Z beforehand, and any drawing, even of blanks, would show.
TEST_F(KeyLoopTest, EmptyDocumentDrawsNoLine) {
    for (std::int16_t mode : {0, 1, 2}) {
        use_lines({});
        settings.switches[view_mode] = mode;
        fill_screen();
        for (std::uint8_t b : {0x18, 0x05, 0x04, 0x13, 0x06, 0x07, 0x0A, 0x0C, 0x03, 0x12}) key(b);
        key(0x18, true);
        key(0x05, true);
        key(0x04, true);
        // Toggles the space mark, which redraws the window; that redraw must not touch the rows
        // either.
        key('S');
        EXPECT_EQ(run(), -1);
        EXPECT_EQ(view_state.top, 0) << mode;
        EXPECT_EQ(view_state.cursor_row, 0) << mode;
        for (int r = 1; r <= page; ++r) EXPECT_EQ(row_text(r), std::string(80, 'Z')) << r;
        // Puts the switch back to off so that the next mode starts from the same setting.
        settings.switches[show_space] = -1;
    }
}

}  // namespace
}  // namespace nzk
