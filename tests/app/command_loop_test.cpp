#include "app/command_loop.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/help_screen.hpp"
#include "app/program.hpp"
#include "core/settings.hpp"
#include "dialogs/file_dialog.hpp"
#include "dialogs/message_box.hpp"
#include "document/search.hpp"
#include "platform/machine.hpp"
#include "screen/key_definitions.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"
#include "viewer/render_line.hpp"
#include "viewer/view_fixture.hpp"
#include "viewer/view_state.hpp"

namespace nzk {
namespace {

using platform::KeyEvent;
using platform::machine;
using platform::PcKey;
using testing::Cell;
using testing::cell_at;
using testing::row_text;

// Calls `on_wait` each time the program waits for a key, before the key is taken.
class WatchingHost : public platform::ScriptedHost {
public:
    std::function<void()> on_wait;
    KeyEvent next_key() override {
        if (on_wait) on_wait();
        return ScriptedHost::next_key();
    }
};

class CommandTest : public testing::ViewTest {
protected:
    WatchingHost watching;

    void SetUp() override {
        testing::ViewTest::SetUp();
        testing::reset_program_state(watching);
        install_keys(1, program_labels);
        std::strcpy(file_name, "A:\\DOC\\FILE.TXT");
    }
    // Runs the command loop over the script; the loop must end by a confirmed quit.
    void run_loop() {
        watching.type("qy");
        command_loop();
        EXPECT_TRUE(watching.keys.empty());
    }
    static std::vector<std::uint8_t> planes() {
        std::vector<std::uint8_t> v(std::begin(machine.code_plane), std::end(machine.code_plane));
        v.insert(v.end(), std::begin(machine.attribute_plane), std::end(machine.attribute_plane));
        return v;
    }
    int sounds_of(std::uint32_t length) const {
        int n = 0;
        for (auto s : watching.sounds) n += s == length ? 1 : 0;
        return n;
    }
};

// The edge cases of the line-mode switch, and the bounds where the switch would leave the
// screen or the window.
TEST_F(CommandTest, ScreenLinesMoveTheBottomRowTopAndCursor) {
    struct Case {
        const char* what;
        int lines_before, bottom, lines, top, row;
        int want_bottom, want_top, want_row, want_message_row;
    } cases[] = {
        {"25 to 20, cursor below the new page", 25, 23, 100, 0, 20, 18, 0, 17, 8},
        {"25 to 20, cursor on the page", 25, 23, 100, 5, 3, 18, 5, 3, 8},
        {"20 to 25 near the end", 20, 18, 100, 82, 10, 23, 77, 15, 11},
        {"20 to 25, top 80", 20, 18, 100, 80, 10, 23, 77, 15, 11},
        {"20 to 25 before the end", 20, 18, 100, 40, 10, 23, 40, 10, 11},
        // A 20-line start with the default window: the bottom row stays on the screen, off
        // the function-key row, and the cursor keeps its line.
        {"20 to 25 from row 23", 20, 23, 100, 0, 4, 23, 0, 4, 11},
        {"20 to 25 from row 23 near the end", 20, 23, 100, 77, 17, 23, 77, 17, 11},
        {"20 to 25 from row 21 at the end", 20, 21, 100, 79, 20, 23, 77, 22, 11},
        // A document shorter than the new page: its start is shown, the cursor keeps its line.
        {"20 to 25, short document", 20, 18, 20, 2, 15, 23, 0, 17, 11},
    };
    for (const Case& c : cases) {
        testing::reset_program_state(watching);
        std::strcpy(file_name, "A:\\DOC\\FILE.TXT");
        use_numbered(c.lines);
        settings.switches[screen_lines] = static_cast<std::int16_t>(c.lines_before);
        settings.positions[window_bottom] = static_cast<std::int16_t>(c.bottom);
        view_state.top = c.top;
        view_state.cursor_row = static_cast<std::int16_t>(c.row);
        toggle_screen_lines();
        settle_view(view_state);
        EXPECT_EQ(settings.switches[screen_lines], c.lines_before == 20 ? 25 : 20) << c.what;
        EXPECT_EQ(settings.positions[window_bottom], c.want_bottom) << c.what;
        EXPECT_EQ(view_state.top, c.want_top) << c.what;
        EXPECT_EQ(view_state.cursor_row, c.want_row) << c.what;
        EXPECT_EQ(message_row, c.want_message_row) << c.what;
        EXPECT_EQ(machine.rows, c.lines_before == 20 ? 25 : 20)
            << c.what << ": the new mode is drawn";
        EXPECT_EQ(row_text(0, 0, 16), " A:\\DOC\\FILE.TXT ") << c.what << ": the base screen";
    }
}

// L, L gives back the window the user had, however many rows the way to 20 lines cut; on the
// way back the view is moved up by the rows the window gains where it would pass the end.
TEST_F(CommandTest, TwentyLinesAndBackGiveTheWindowBack) {
    struct Case {
        const char* what;
        int top, bottom;              // the window in 25 lines
        int shorter_bottom;           // in 20 lines
        int view_top, row;            // the view just before the way back
        int want_view_top, want_row;  // after it
    } cases[] = {
        {"-T1 -B3", 1, 3, 1, 0, 0, 0, 0},
        {"-T20 -B24", 20, 24, 20, 0, 0, 0, 0},
        {"the default window", 1, 23, 18, 40, 10, 40, 10},
        {"-T1 -B3 on the last line", 1, 3, 1, 99, 0, 97, 2},
        {"-T5 -B12 on the last page", 5, 12, 7, 97, 2, 92, 7},
    };
    for (const Case& c : cases) {
        testing::reset_program_state(watching);
        use_numbered(100);
        settings.positions[window_top] = static_cast<std::int16_t>(c.top);
        settings.positions[window_bottom] = static_cast<std::int16_t>(c.bottom);
        toggle_screen_lines();
        settle_view(view_state);
        EXPECT_EQ(settings.positions[window_bottom], c.shorter_bottom) << c.what;
        view_state.top = c.view_top;
        view_state.cursor_row = static_cast<std::int16_t>(c.row);
        toggle_screen_lines();
        settle_view(view_state);
        EXPECT_EQ(settings.switches[screen_lines], 25) << c.what;
        EXPECT_EQ(settings.positions[window_top], c.top) << c.what;
        EXPECT_EQ(settings.positions[window_bottom], c.bottom) << c.what;
        EXPECT_EQ(view_state.top, c.want_view_top) << c.what;
        EXPECT_EQ(view_state.cursor_row, c.want_row) << c.what;
        EXPECT_EQ(view_state.top + view_state.cursor_row, c.view_top + c.row)
            << c.what << ": the cursor keeps its line";
    }
}

TEST_F(CommandTest, TwentyLinesKeepAWindowOfOneRowAtLeast) {
    use_numbered(50);
    settings.positions[window_top] = 20;
    settings.positions[window_bottom] = 22;
    view_state.cursor_row = 2;
    toggle_screen_lines();
    EXPECT_EQ(settings.positions[window_bottom], 20);
    EXPECT_EQ(view_state.cursor_row, 0);
    EXPECT_EQ(page_rows(), 1);
}

// After any key, in every state the switch leaves, the cursor stands on a line of the
// document and the window shows exactly what a fresh redraw shows.
TEST_F(CommandTest, EveryKeyAfterTheSwitchKeepsTheViewWhole) {
    struct Case {
        const char* what;
        int mode, lines;
        std::vector<KeyEvent> keys;
    } cases[] = {
        {"HOME in view mode 0", 0, 20, {KeyEvent::pc(PcKey::home_clr)}},
        {"down in view mode 1",
         1,
         20,
         {KeyEvent::pc(PcKey::down), KeyEvent::pc(PcKey::down), KeyEvent::pc(PcKey::down)}},
        {"SHIFT+HOME and INS",
         1,
         20,
         {KeyEvent::pc(PcKey::home_clr, true), KeyEvent::pc(PcKey::ins)}},
        {"ROLL UP, up", 0, 30, {KeyEvent::pc(PcKey::roll_up), KeyEvent::pc(PcKey::up)}},
    };
    for (const Case& c : cases) {
        testing::reset_program_state(watching);
        install_keys(1, program_labels);
        use_numbered(c.lines);
        settings.switches[view_mode] = static_cast<std::int16_t>(c.mode);
        settings.switches[screen_lines] = 20;
        settings.positions[window_bottom] = 18;
        message_row = 8;
        view_state.top = c.lines - 18;  // the last page in 20 lines
        view_state.cursor_row = 17;     // on the last line
        watching.type("L");
        for (const KeyEvent& k : c.keys) watching.keys.push_back(k);
        int waits = 0;
        watching.on_wait = [&] {
            ++waits;
            EXPECT_LT(view_state.top + view_state.cursor_row, view_state.line_count)
                << c.what << ", wait " << waits;
            EXPECT_LE(view_state.top, last_top_line(view_state)) << c.what << ", wait " << waits;
            bool quit_box = watching.keys.front().bytes[0] == 'y';
            if (settings.switches[view_mode] != 0 || waits < 2 || quit_box) return;
            std::vector<std::uint8_t> shown = planes();
            redraw_window(view_state);
            std::vector<std::uint8_t> fresh = planes();
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                if (fresh[i] != shown[i]) {
                    ADD_FAILURE() << c.what << ": the window after key " << waits - 1
                                  << " differs at plane offset " << i << ": " << int(shown[i])
                                  << " shown, " << int(fresh[i]) << " redrawn";
                    break;
                }
            }
            std::memcpy(machine.code_plane, shown.data(), platform::vram_plane_size);
            std::memcpy(machine.attribute_plane, shown.data() + platform::vram_plane_size,
                        platform::vram_plane_size);
        };
        run_loop();
        watching.on_wait = nullptr;
    }
}

TEST_F(CommandTest, AJumpMarginBeyondTheSmallerWindowKeepsTheCursorInIt) {
    use_numbered(100);
    settings.positions[jump_margin] = 22;
    toggle_screen_lines();
    jump_to_line(49);
    EXPECT_EQ(view_state.cursor_row, page_rows() - 1);
    EXPECT_EQ(view_state.top + view_state.cursor_row, 49);
}

// An entry box draws its prompt over the box and beeps; typing and then ESC changes no
// setting and leaves the view where it was.
TEST_F(CommandTest, EntryBoxesDrawTheirPromptAndChangeNothingOnEsc) {
    struct Case {
        const char* what;
        char key;
        int left, right, prompt_column;
        int bracket_column;  // the "[" before the field
        int field_column;
        char field_start;  // what the field shows first
        int box_slot, text_slot, field_slot;
    } cases[] = {
        {"jump", 'J', 27, 52, 28, 43, 44, '1', jump_box, jump_text, jump_field},
        {"TAB width", 'I', 30, 49, 31, 43, 44, '8', tab_box, tab_text, tab_field},
        {"search string", 'K', 0, 79, 1, 15, 16, ' ', search_box, search_text, search_field},
    };
    for (int lines : {25, 20}) {
        for (const Case& c : cases) {
            testing::reset_program_state(watching);
            install_keys(1, program_labels);
            use_numbered(100);
            if (lines == 20) toggle_screen_lines();
            int row = lines == 25 ? 11 : 8;
            settings.colours[c.box_slot] = 0x45;
            settings.colours[c.text_slot] = 0x81;
            settings.colours[c.field_slot] = 0x21;
            view_state.top = 7;
            Settings before = settings;
            std::vector<Cell> box_row, prompt_row;
            std::size_t sounds_before = watching.sounds.size();
            watching.type(std::string(1, c.key).c_str());
            watching.type("12");  // typed into the field, then given up
            watching.keys.push_back(KeyEvent::byte(0x1B));
            watching.on_wait = [&] {
                if (box_row.empty() && watching.keys.front().bytes[0] == '1') {
                    for (int x = 0; x < 80; ++x) {
                        box_row.push_back(cell_at(x, row));
                        prompt_row.push_back(cell_at(x, row + 1));
                    }
                }
            };
            run_loop();
            watching.on_wait = nullptr;
            ASSERT_EQ(box_row.size(), 80u) << c.what;
            for (int x = 0; x < 80; ++x) {
                bool inside = x >= c.left && x <= c.right;
                EXPECT_EQ(box_row[x].attribute == 0x45, inside) << c.what << ", column " << x;
            }
            EXPECT_EQ(prompt_row[c.prompt_column], (Cell{' ', 0, 0x81})) << c.what;
            EXPECT_EQ(prompt_row[c.bracket_column], (Cell{'[', 0, 0x81})) << c.what;
            EXPECT_EQ(prompt_row[c.prompt_column - 1].attribute, 0x45) << c.what;
            EXPECT_EQ(prompt_row[c.field_column],
                      (Cell{static_cast<std::uint8_t>(c.field_start), 0, 0x21}))
                << c.what << ": the field, in its own colour";
            EXPECT_EQ(prompt_row[c.field_column - 1].attribute, 0x81) << c.what;
            if (c.key == 'K') {
                EXPECT_EQ(prompt_row[76], (Cell{']', 0, 0x81}));
            }
            EXPECT_EQ(std::memcmp(&before, &settings, sizeof before), 0) << c.what;
            EXPECT_EQ(view_state.top, 7) << c.what;
            std::vector<std::uint32_t> sounds(watching.sounds.begin() + sounds_before,
                                              watching.sounds.end());
            EXPECT_EQ(sounds, (std::vector<std::uint32_t>{0x5FFF, 0x7FF, 0x7FF, 0x7FF, 0x5FFF}))
                << c.what << ": the prompt's beep, three keys' clicks and the quit box's beep";
        }
    }
}

TEST_F(CommandTest, ClickSwitchesAndSoundsOnlyWhenItWasOn) {
    use_numbered(10);
    watching.type("pp");
    run_loop();
    EXPECT_EQ(settings.switches[click], 1);
    // The first P clicked (on before), the second did not (off before); Q does not click.
    EXPECT_EQ(sounds_of(0x7FF), 1);
    settings.switches[click] = 7;
    toggle_click();
    EXPECT_EQ(settings.switches[click], 0);
}

TEST_F(CommandTest, ACommandKeyClearsTheHighlight) {
    use_numbered(10);
    view_state.highlight = 1;
    std::vector<int> seen;
    watching.on_wait = [&] { seen.push_back(view_state.highlight); };
    watching.type("p");
    run_loop();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 0);
}

TEST_F(CommandTest, HelpScreenShowsTheKeysUntilAKeyInTwentyFiveLines) {
    use_numbered(10);
    toggle_screen_lines();  // the help always takes the 25-line screen
    settings.colours[help_frame] = 0xA1;
    settings.colours[help_text] = 0x41;
    std::vector<std::uint8_t> help;
    int rows = 0;
    watching.press(PcKey::help);
    watching.press(PcKey::f3);  // leaves the help; its code byte is dropped
    watching.on_wait = [&] {
        if (help.empty() && watching.keys.front().key == PcKey::f3) {
            help = planes();
            rows = machine.rows;
        }
    };
    run_loop();
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(rows, 25);
    auto code = [&](int x, int y) { return help[y * 160 + x * 2]; };
    auto attribute = [&](int x, int y) {
        return help[platform::vram_plane_size + y * 160 + x * 2];
    };
    EXPECT_EQ(code(0, 0), FRAME_TOP_LEFT);
    EXPECT_EQ(code(79, 23), FRAME_BOTTOM_RIGHT);
    EXPECT_EQ(attribute(0, 12), 0xA1);
    EXPECT_EQ(code(2, 0), '<');
    EXPECT_EQ(attribute(2, 0), 0xA1);
    for (int r = 1; r <= help_row_count; ++r) {
        EXPECT_EQ(code(24, r), ' ') << "row " << r;
        EXPECT_EQ(code(25, r), ':') << "row " << r;
        EXPECT_EQ(code(26, r), ' ') << "row " << r;
        EXPECT_EQ(attribute(25, r), 0x41) << "row " << r;
        EXPECT_NE(code(23, r), ' ') << "row " << r << ": the key text ends at column 23";
        int before = code(help_rows[r - 1].column - 1, r);
        EXPECT_TRUE(before == 0 || before == ' ') << "row " << r << ": nothing before it";
    }
    // The TAB and line-end marks of rows 12 and 13 are single control bytes.
    std::string row12;
    for (int x = 27; x < 80 && code(x, 12) != 0; ++x)
        row12.push_back(static_cast<char>(code(x, 12)));
    EXPECT_NE(row12.find("\"\x1C\""), std::string::npos);
    // Blank labels while the help is up (the 25-line label row), the program's after it.
    EXPECT_EQ(help[24 * 160], ' ');
    EXPECT_EQ(machine.rows, 20) << "the base screen in the mode of the setting";
    EXPECT_EQ(key_table.entries[0][1], 0xCC) << "the program's labels are back";
    EXPECT_EQ(sounds_of(0x5FFF), 2) << "the help's beep and the quit box's";
    EXPECT_EQ(view_state.line_count, 10);
}

TEST_F(CommandTest, HelpIsSilentWithTheClickOff) {
    use_numbered(10);
    settings.switches[click] = 0;
    watching.press(PcKey::help);
    watching.type("z");
    run_loop();
    EXPECT_EQ(sounds_of(0x5FFF), 1) << "only the quit box beeps";
}

// The field starts with "1" under the cursor, in insert mode.
TEST_F(CommandTest, JumpGoesToTheLineTyped) {
    struct Case {
        const char* typed;
        int top, row;
    } cases[] = {
        {"\r", 0, 0},
        {"5\r", 4, 0},  // "5" replaces the "1": line 5 is index 4, at the top of the window
        {"\x0b"
         "50\r",
         49, 0},           // CTRL+K first
        {"\x0b\r", 0, 0},  // an empty field goes to the first line
        {"\x0b"
         "0\r",
         0, 0},
        {"\x0b"
         "99999\r",
         77, 22},
        {"\x0b"
         "7\x1b",
         3, 2},  // ESC: nothing moves
        {"\x0b"
         "7\x18",
         3, 2},  // down: nothing moves either
    };
    for (const Case& c : cases) {
        testing::reset_program_state(watching);
        install_keys(1, program_labels);
        use_numbered(100);
        view_state.top = 3;
        view_state.cursor_row = 2;
        watching.type("j");
        watching.type(c.typed);
        run_loop();
        EXPECT_EQ(view_state.top, c.top) << c.typed;
        EXPECT_EQ(view_state.cursor_row, c.row) << c.typed;
    }
}

// Up to 99,999 lines the jump field has five digits; past that as many as the count has,
// the box widened by them, half on either side, and the line typed is the one jumped to.
TEST_F(CommandTest, JumpFieldTakesTheDigitsOfTheLineCount) {
    struct Case {
        int lines;
        const char* typed;
        int left, right, field_column, digits;
        int line;  // the cursor line's number after the jump
    } cases[] = {
        {99999, "99999", 27, 52, 44, 5, 99999},
        {100000, "100000", 27, 53, 44, 6, 100000},
        {150000, "120000", 27, 53, 44, 6, 120000},
        {150000, "9999999", 27, 53, 44, 6, 150000},  // past the end: the last line
        {1234567, "1234567", 26, 53, 43, 7, 1234567},
        {1234567, "654321", 26, 53, 43, 7, 654321},
    };
    for (const Case& c : cases) {
        testing::reset_program_state(watching);
        install_keys(1, program_labels);
        settings.colours[jump_box] = 0x45;
        settings.colours[jump_text] = 0x81;
        settings.colours[jump_field] = 0x21;
        use_repeated(c.lines, "line\n");
        std::vector<Cell> box_row, prompt_row;
        watching.on_wait = [&] {
            if (watching.keys.front().bytes[0] == '\r') {
                for (int x = 0; x < 80; ++x) {
                    box_row.push_back(cell_at(x, 11));
                    prompt_row.push_back(cell_at(x, 12));
                }
            }
        };
        watching.type("j");
        watching.type(c.typed);
        watching.type("\r");
        run_loop();
        watching.on_wait = nullptr;
        ASSERT_EQ(box_row.size(), 80u) << c.typed;
        for (int x = 0; x < 80; ++x) {
            bool inside = x >= c.left && x <= c.right;
            EXPECT_EQ(box_row[x].attribute == 0x45, inside) << c.typed << ", column " << x;
        }
        EXPECT_EQ(prompt_row[c.field_column - 1], (Cell{'[', 0, 0x81})) << c.typed;
        EXPECT_EQ(prompt_row[c.field_column + c.digits], (Cell{']', 0, 0x81})) << c.typed;
        for (int x = c.field_column; x < c.field_column + c.digits; ++x) {
            EXPECT_EQ(prompt_row[x].attribute, 0x21) << c.typed << ", column " << x;
            std::size_t i = static_cast<std::size_t>(x - c.field_column);
            char shown = i < std::strlen(c.typed) ? c.typed[i] : ' ';
            EXPECT_EQ(prompt_row[x].first, static_cast<std::uint8_t>(shown))
                << c.typed << ", column " << x;
        }
        EXPECT_EQ(view_state.top + view_state.cursor_row + 1, c.line) << c.typed;
    }
}

// A number box's first digit replaces the number it opens with; a key that moves or edits
// first keeps the number for editing. The search box keeps its string whatever comes first.
TEST_F(CommandTest, NumberBoxesTakeTheNumberTyped) {
    struct Case {
        const char* keys;    // the command letter, then what is typed; RETURN or down ends it
        const char* field;   // the field just before the end
        const char* result;  // the line jumped to, the TAB width or the search string
    } cases[] = {
        {"j300\r", "300  ", "100"},   // past the end: the last line
        {"j50\r", "50   ", "50"},     // the 1 is replaced
        {"j\0045\r", "15   ", "15"},  // right (04h) first
        {"j\0105\r", "51   ", "51"},  // BS (08h) first, though it has nothing to delete
        {"i4\r", "4 ", "4"},          // the 8 is replaced
        {"i\0234\r", "48", "48"},     // left (13h) first
        {"i\0064\r", "4 ", "4"},      // INS (06h) first: the 4 overwrites the 8
        {"kx\x18", "xabc", "xabc"},   // the search string is kept
    };
    for (const Case& c : cases) {
        testing::reset_program_state(watching);
        install_keys(1, program_labels);
        use_numbered(100);
        std::strcpy(search_string, "abc");
        char box = c.keys[0];
        int column = box == 'k' ? 16 : 44;
        int length = box == 'k' ? 4 : box == 'j' ? 5 : 2;
        std::string field;
        watching.on_wait = [&] {
            char next = static_cast<char>(watching.keys.front().bytes[0]);
            if (next == '\r' || next == '\x18') field = row_text(12, column, column + length - 1);
        };
        watching.type(c.keys);
        run_loop();
        watching.on_wait = nullptr;
        EXPECT_EQ(field, c.field) << c.keys;
        std::string result = box == 'j' ? std::to_string(view_state.top + view_state.cursor_row + 1)
                             : box == 'i' ? std::to_string(settings.switches[tab_width])
                                          : std::string(search_string);
        EXPECT_EQ(result, c.result) << c.keys;
    }
}

TEST_F(CommandTest, TabWidthIsStoredAndDrawnWithFromTheNextRedraw) {
    use_lines({"a\tb\n"});
    std::vector<std::string> rows;
    watching.on_wait = [&] {
        char next = static_cast<char>(watching.keys.front().bytes[0]);
        if (next == 'i' || next == 'q') rows.push_back(row_text(1, 0, 9));
    };
    watching.type(
        "i\x0b"
        "4\r");
    watching.type(
        "i\x0b"
        "0\r");  // a width of 0 is stored and draws as 1
    watching.type(
        "i\x0b"
        "3\x1b");
    run_loop();
    EXPECT_EQ(settings.switches[tab_width], 0);
    EXPECT_EQ(rows,
              (std::vector<std::string>{"a       b ", "a   b     ", "a b       ", "a b       "}));
}

// The file command opens the dialog on the directory of the file on display; ESC there, or
// a name that cannot be loaded, keeps the document.
TEST_F(CommandTest, FileCommandKeepsTheDocumentWhenNoFileIsLoaded) {
    use_numbered(10);
    char** lines = view_state.line_array;
    std::string dialog_on;
    watching.on_wait = [&] {
        if (dialog_on.empty() && watching.keys.front().bytes[0] == 0x1B) dialog_on = dialog_path;
    };
    watching.press(PcKey::f1);
    watching.keys.push_back(KeyEvent::byte(0x1B));  // A:\DOC does not exist: the name field
    watching.press(PcKey::f1);
    watching.type("\x0bNOSUCH.TXT\r");
    watching.type("x");  // answers the bad name box
    run_loop();
    EXPECT_EQ(dialog_on, "A:\\DOC\\*.*");
    EXPECT_STREQ(file_name, "A:\\DOC\\FILE.TXT");
    EXPECT_EQ(view_state.line_array, lines);
    EXPECT_EQ(key_table.entries[0][1], 0xCC) << "the program's labels are back";
}

}  // namespace
}  // namespace nzk
