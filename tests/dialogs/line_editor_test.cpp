#include "dialogs/line_editor.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"
#include "text/sjis.hpp"

namespace nzk {
namespace {

using platform::KeyEvent;
using testing::Cell;
using testing::cell_at;

// Key scripts: each byte is a key; the byte FFh makes the key after it a SHIFT key.
constexpr char S = '\xFF';
std::string shift(char key) {
    return std::string(1, S) + key;
}
const std::string RIGHT = "\x04", INS = "\x06", DEL = "\x07", BS = "\x08", SHIFT_HOME = "\x0A",
                  CTRL_K = "\x0B", HOME = "\x0C", RETURN = "\x0D", CTRL_U = "\x15", LEFT = "\x13",
                  DOWN = "\x18", ESC = "\x1B";
const std::string A_WIDE = "\x82\xA0";  // あ
const std::string I_WIDE = "\x82\xA2";  // い
const std::string NARROW = "\x85\x40";  // a half-width double-byte character
const std::string KANA_A = "\x83\x41";  // ア, whose second byte is "A"

struct EditCase {
    const char* name;
    std::string initial;
    std::string keys;
    int length;
    int key;           // what edit_line returns
    std::string text;  // the caller's buffer afterwards
    int digits = 0;
    int no_blanks = 0;
    int cursor = 0;
    int text_size = 200;
    int replace = 0;  // a character typed first replaces the initial text
};
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

const EditCase edit_cases[] = {
    {"TypedTextIsReturned", "", "abc" + RETURN, 10, 0x0D, "abc"},
    {"DownWritesBack", "old", "x" + DOWN, 10, 0x18, "xold"},
    {"EscLeavesTheBuffer", "old", "xyz" + ESC, 10, 0x1B, "old"},
    {"FieldOfLengthMinusOneCells", "", "abcd" + RETURN, 5, 0x0D, "abcd"},
    {"TextFillingEveryCellIsWhole", "", "abcde" + RETURN, 5, 0x0D, "abcde"},
    // Typing on the last cell keeps the cursor there: further characters replace it.
    {"TypingOnTheLastCellReplacesIt", "", "abcdefg" + RETURN, 5, 0x0D, "abcdg"},
    {"TypedSpacesBelongToTheText", "", "a  " + RETURN, 10, 0x0D, "a  "},
    {"InsertPushesTheLastCellOut", "abcde", "x" + RETURN, 5, 0x0D, "xabcd"},
    {"InsertPushesAWholeWideCharacterOut", "abc" + A_WIDE, "x" + RETURN, 5, 0x0D, "xabc"},
    {"OverwriteReplaces", "abc", INS + "xy" + RETURN, 10, 0x0D, "xyc"},
    {"OverwriteOfAWideLeftHalfLeavesASpace", A_WIDE + "b", INS + "x" + RETURN, 10, 0x0D, "x b"},
    {"OverwriteWideOverASingleAndAHalf", "a" + A_WIDE + "b", INS + I_WIDE + RETURN, 10, 0x0D,
     I_WIDE + " b"},
    {"WideOnTheLastCellIsDropped", "abcd", shift(RIGHT[0]) + A_WIDE + RETURN, 5, 0x0D, "abcd"},
    {"WideOnTheLastButOneFillsTheLastTwo", "abc", shift(RIGHT[0]) + A_WIDE + "x" + RETURN, 5, 0x0D,
     "abcx"},
    {"LeftOverAWideCharacterMovesTwoCells", "a" + A_WIDE + "b",
     shift(RIGHT[0]) + LEFT + LEFT + "x" + RETURN, 10, 0x0D, "ax" + A_WIDE + "b"},
    {"RightFromALeftHalfMovesTwoCells", A_WIDE + "b", RIGHT + "x" + RETURN, 10, 0x0D,
     A_WIDE + "xb"},
    {"DelOnALeftHalfDeletesBothCells", "a" + A_WIDE + "b", RIGHT + DEL + RETURN, 10, 0x0D, "ab"},
    {"ShiftRightGoesToTheFirstEmptyCell", "ab", shift(RIGHT[0]) + "x" + RETURN, 10, 0x0D, "abx"},
    {"ShiftRightOnAFullFieldGoesToTheLastCell", "abcde", shift(RIGHT[0]) + "x" + RETURN, 5, 0x0D,
     "abcdx"},
    {"ShiftLeftGoesToCellZero", "ab", RIGHT + RIGHT + shift(LEFT[0]) + "x" + RETURN, 10, 0x0D,
     "xab"},
    {"ShiftHomeGoesToCellZero", "ab", RIGHT + SHIFT_HOME + "x" + RETURN, 10, 0x0D, "xab"},
    {"HomeErasesTheField", "abc", RIGHT + HOME + "x" + RETURN, 10, 0x0D, "x"},
    {"BackspaceDeletesLeft", "abc", RIGHT + RIGHT + BS + RETURN, 10, 0x0D, "ac"},
    {"BackspaceAtCellZeroDoesNothing", "abc", BS + RETURN, 10, 0x0D, "abc"},
    {"ShiftBackspaceDeletesTheFirstCharacter", A_WIDE + "bc", RIGHT + RIGHT + shift(BS[0]) + RETURN,
     10, 0x0D, "bc"},
    {"CtrlKErasesToTheEnd", "abcd", RIGHT + RIGHT + CTRL_K + RETURN, 10, 0x0D, "ab"},
    {"CtrlUKeepsTheTextFromTheCursor", "abcd", RIGHT + RIGHT + CTRL_U + RETURN, 10, 0x0D, "cd"},
    {"CtrlUAtCellZeroErasesTheField", "abcd", CTRL_U + RETURN, 10, 0x0D, ""},
    {"DigitsOnlyRefusesSignsAndLetters", "", "-+a1 " + A_WIDE + "2" + RETURN, 5, 0x0D, "12", 1, 1},
    {"DigitsOnlyEmptyResult", "1", DEL + "x" + RETURN, 5, 0x0D, "", 1, 1},
    {"NoBlanksRefusesSpaces", "", "a b" + RETURN, 10, 0x0D, "ab", 0, 1},
    {"AFunctionKeyDoesNothing", "ab", "\x02\x30" + RETURN, 10, 0x0D, "ab"},
    {"AFunctionKeyPrefixLastThenReturn", "ab", "\x02" + RETURN + RETURN, 10, 0x0D, "ab"},
    {"OtherControlKeysAreIgnored", "ab", "\x01\x03\x05\x09\x12" + RETURN, 10, 0x0D, "ab"},
    {"ALeadByteBeforeAControlByteIsDropped", "ab", "\x82" + RETURN, 10, 0x0D, "ab"},
    {"ALeadByteBeforeEscIsDroppedAndEscEnds", "ab", "x\x82" + ESC, 10, 0x1B, "ab"},
    {"HalfWidthKatakanaAreSingleCells", "", "\xB1\xB2" + RETURN, 2, 0x0D, "\xB1\xB2"},
    {"NarrowDoubleTakesOneCell", "", NARROW + NARROW + RETURN, 2, 0x0D, NARROW + NARROW},
    {"AnInitialCursorBeyondTheTextPads", "ab", RETURN, 10, 0x0D, "ab  ", 0, 0, 4},
    {"AnInitialTextLongerThanTheFieldIsCut", "abcdefg", RETURN, 5, 0x0D, "abcde"},
    {"AWideCharacterTheFieldCutsIsLeftOut", "abcd" + A_WIDE, RETURN, 5, 0x0D, "abcd"},
    // SHIFT+right on a full field stands on the right half of the last character; a delete
    // there takes the character, and the cursor comes back to the end of the text.
    {"DeleteOnTheLastRightHalfKeepsTheCursorInTheText", A_WIDE + I_WIDE,
     shift(RIGHT[0]) + DEL + "z" + RETURN, 4, 0x0D, A_WIDE + "z"},
    {"CtrlKOnTheLastRightHalfKeepsTheCursorInTheText", A_WIDE + I_WIDE,
     shift(RIGHT[0]) + CTRL_K + "z" + RETURN, 4, 0x0D, A_WIDE + "z"},
    {"RightStopsAtTheEndOfTheText", "ab", RIGHT + RIGHT + RIGHT + RIGHT + "x" + RETURN, 10, 0x0D,
     "abx"},
    {"RightInAnEmptyFieldStaysOnCellZero", "", RIGHT + "x" + RETURN, 10, 0x0D, "x"},
    // The number boxes: the first character typed replaces the text; a key that moves or
    // edits first keeps it, a key that does nothing leaves the choice to the next.
    {"AFirstDigitReplacesTheNumber", "48", "3" + RETURN, 5, 0x0D, "3", 1, 1, 0, 200, 1},
    {"AFirstCharacterReplacesTheText", "abc", A_WIDE + "d" + RETURN, 10, 0x0D, A_WIDE + "d", 0, 0,
     0, 200, 1},
    {"RightFirstKeepsTheNumber", "48", RIGHT + "3" + RETURN, 5, 0x0D, "438", 1, 1, 0, 200, 1},
    {"DelFirstKeepsTheRest", "489", DEL + "3" + RETURN, 5, 0x0D, "389", 1, 1, 0, 200, 1},
    {"InsFirstKeepsTheNumberToOverwrite", "489", INS + "3" + RETURN, 5, 0x0D, "389", 1, 1, 0, 200,
     1},
    {"CtrlKFirstKeepsTheTextBeforeTheCursor", "489", RIGHT + CTRL_K + "3" + RETURN, 5, 0x0D, "43",
     1, 1, 0, 200, 1},
    {"ARefusedKeyFirstLeavesTheChoiceOpen", "48", "a 3" + RETURN, 5, 0x0D, "3", 1, 1, 0, 200, 1},
    {"AFunctionKeyFirstLeavesTheChoiceOpen", "48",
     "\x02\x30"
     "3" +
         RETURN,
     5, 0x0D, "3", 1, 1, 0, 200, 1},
    {"EscAfterAReplacingDigitKeepsTheBuffer", "48", "3" + ESC, 5, 0x1B, "48", 1, 1, 0, 200, 1},
    // 60 cells of half-width double-byte characters would take 120 bytes: the text stops
    // where the caller's buffer of 62 bytes is full.
    {"TheTextFitsTheCallersBuffer", "", std::string(40, '\0') + RETURN, 60, 0x0D, "", 0, 0, 0, 62},
};

class LineEditorTest : public testing::MachineTest, public ::testing::WithParamInterface<EditCase> {
protected:
    void script(const std::string& keys) {
        bool shifted = false;
        for (char k : keys) {
            if (k == S) {
                shifted = true;
                continue;
            }
            host.keys.push_back(KeyEvent::byte(static_cast<std::uint8_t>(k), shifted));
            shifted = false;
        }
    }
};

TEST_P(LineEditorTest, Edits) {
    EditCase c = GetParam();
    std::string keys = c.keys;
    std::string want = c.text;
    if (std::string(c.name) == "TheTextFitsTheCallersBuffer") {
        // 30 fill 60 of the 61 bytes; after them only one more byte fits, typed at the start.
        keys.clear();
        for (int i = 0; i < 40; ++i) keys += NARROW;
        keys += shift(LEFT[0]) + "xy" + RETURN;
        want = "x";
        for (int i = 0; i < 30; ++i) want += NARROW;
    }
    script(keys);
    std::vector<char> buffer(c.text_size, '\x55');
    std::strcpy(buffer.data(), c.initial.c_str());
    std::int16_t key =
        edit_line(10, 5, buffer.data(), static_cast<std::int16_t>(c.length),
                  static_cast<std::int16_t>(c.cursor), 0xC5, 0xE1,
                  static_cast<std::int16_t>(c.digits), static_cast<std::int16_t>(c.no_blanks),
                  static_cast<std::int16_t>(c.text_size), static_cast<std::int16_t>(c.replace));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(std::string(buffer.data()), want);
    EXPECT_TRUE(host.keys.empty()) << "every key was read";
    // Whole characters only: no lead byte stands before the terminator.
    std::string out = buffer.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (is_lead_byte(static_cast<std::uint8_t>(out[i])) == 1) ++i;
        EXPECT_LT(i, out.size()) << "half a character at the end";
    }
}

INSTANTIATE_TEST_SUITE_P(LineEditor, LineEditorTest, ::testing::ValuesIn(edit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class LineEditorScreenTest : public testing::MachineTest {};

TEST_F(LineEditorScreenTest, AClickInTheEntryBoxIsIgnored) {
    host.type("4");
    host.click(12, 5);
    host.wheel(false);
    host.type("2\r");
    char text[8] = "";
    EXPECT_EQ(edit_line(10, 5, text, 5, 0, 0xC5, 0xE1, 1, 0, sizeof text, 0), 0x0D);
    EXPECT_STREQ(text, "42");
}

// ESC leaves the caller's buffer, while the row shows the edited text in the final
// attribute; the field is cleared before, so no deleted character is left over.
TEST_F(LineEditorScreenTest, TheFieldIsRedrawnInTheFinalAttribute) {
    char text[20] = "abcdef";
    host.type("\x0B");  // CTRL+K at cell 0 erases everything
    host.type("xy\x1B");
    EXPECT_EQ(edit_line(10, 5, text, 8, 0, 0xC5, 0x81, 0, 0, sizeof text), 0x1B);
    EXPECT_STREQ(text, "abcdef");
    for (int x = 10; x < 18; ++x) {
        Cell want{static_cast<std::uint8_t>(x == 10 ? 'x' : x == 11 ? 'y' : ' '), 0, 0x81};
        EXPECT_EQ(cell_at(x, 5), want) << "column " << x;
    }
    EXPECT_EQ(text_screen.current_attribute, 0x81);
    EXPECT_TRUE(platform::machine.cursor_shown);
}

// RETURN on a shorter text: the cells after it are cleared in the final attribute.
TEST_F(LineEditorScreenTest, AShorterTextLeavesNoCellsBehind) {
    char text[20] = "abcdef";
    host.type("\x04\x04\x04\x0B\x0D");  // right three times, CTRL+K, RETURN
    EXPECT_EQ(edit_line(10, 5, text, 8, 0, 0xC5, 0x81, 0, 0, sizeof text), 0x0D);
    EXPECT_STREQ(text, "abc");
    for (int x = 13; x < 18; ++x) {
        Cell c = cell_at(x, 5);
        EXPECT_EQ(c.attribute, 0x81) << "column " << x;
        EXPECT_TRUE(c.first == ' ' || c.first == 0) << "column " << x;
    }
}

TEST_F(LineEditorScreenTest, InsertAndOverwriteHaveTheirCursorForms) {
    char text[20] = "";
    host.type("\x06\x06\x0D");  // INS twice
    edit_line(10, 5, text, 8, 0, 0xC5, 0x81, 0, 0, sizeof text);
    EXPECT_EQ(text_screen.cursor_form, 1) << "back in insert mode";
    host.type("\x06\x0D");
    edit_line(10, 5, text, 8, 0, 0xC5, 0x81, 0, 0, sizeof text);
    EXPECT_EQ(text_screen.cursor_form, 0) << "left in overwrite mode";
    EXPECT_EQ(platform::machine.cursor_top_line, 0);
}

// Any bytes at all leave whole characters in the cells and in the buffer.
TEST_F(LineEditorScreenTest, RandomKeysKeepTheCellsWhole) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    for (int round = 0; round < 300; ++round) {
        char text[62] = "";
        for (int i = 0; i < 80; ++i) {
            std::uint8_t b = next();
            if (b == 0x0D || b == 0x18 || b == 0x1B) b = 'a';
            host.keys.push_back(KeyEvent::byte(b, (b & 1) != 0));
        }
        host.keys.push_back(KeyEvent::byte(0x0D));
        host.keys.push_back(KeyEvent::byte(0x0D));  // for a lead byte or a prefix just before
        std::int16_t length = static_cast<std::int16_t>(1 + next() % 60);
        edit_line(0, 3, text, length, 0, 0xC5, 0x81, 0, 0, sizeof text);
        host.keys.clear();
        for (int i = 0; i < length; ++i) {
            std::uint8_t kind = line_editor.cell_class[i];
            if (kind == CELL_WIDE_LEFT) {
                ASSERT_EQ(line_editor.cell_class[i + 1], CELL_WIDE_RIGHT) << "round " << round;
                ++i;
            } else {
                ASSERT_NE(kind, CELL_WIDE_RIGHT) << "round " << round << ", cell " << i;
            }
        }
        std::size_t n = std::strlen(text);
        ASSERT_LT(n, sizeof text);
        for (std::size_t i = 0; i < n; ++i) {
            if (is_lead_byte(static_cast<std::uint8_t>(text[i])) == 1) ++i;
            ASSERT_LT(i, n) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace nzk
