/*
 * Drives the message boxes through a scripted host: a test queues keys, calls show_message, and
 * checks the returned value and the screen. A box is gone again once show_message returns, so its
 * looks are checked on a copy of video memory that the host takes at the moment the program asks
 * for a key. The loading box waits for no key and stays up, so its test reads the machine's own
 * screen instead.
 */
#include "dialogs/message_box.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "platform/machine.hpp"
#include "screen/key_definitions.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"

namespace nzk {
namespace {

using platform::machine;
using platform::PcKey;
using testing::Cell;
using testing::cell_at;
using testing::row_text;

// Keeps a copy of both planes and of the cursor state each time the program waits for a key.
class CapturingHost : public platform::ScriptedHost {
public:
    std::vector<std::uint8_t> codes, attributes;
    // Starts at a value no box leaves, as does cursor_shown, so a box that never waited for a key
    // fails the layout checks.
    std::int16_t cursor_x = -1;
    bool cursor_shown = true;
    std::size_t sounds_before_key = 0;

    // The copy is made before the scripted key is handed over, while the box is still up. Each
    // wait overwrites the last copy, so checks must follow the call they belong to.
    platform::KeyEvent next_key() override {
        codes.assign(machine.code_plane, machine.code_plane + platform::vram_plane_size);
        attributes.assign(machine.attribute_plane,
                          machine.attribute_plane + platform::vram_plane_size);
        cursor_x = text_screen.cursor_x;
        cursor_shown = machine.cursor_shown;
        sounds_before_key = sounds.size();
        return ScriptedHost::next_key();
    }
    // A row is 80 cells of two bytes in each plane: column 21 of row 12 is at 12 * 160 + 42 =
    // 1962. Valid only after a first key wait, since the copies are empty until then.
    Cell cell(int column, int row) const {
        int offset = row * 160 + column * 2;
        return {codes[offset], codes[offset + 1], attributes[offset]};
    }
    // Both ends are included, and only the first byte of each cell is taken, which is enough for
    // ASCII.
    std::string text(int row, int from, int to) const {
        std::string s;
        for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(cell(c, row).first));
        return s;
    }
};

class MessageBoxTest : public ::testing::Test {
protected:
    CapturingHost host;
    void SetUp() override {
        testing::reset_program_state(host);
        host.sounds.clear();
        // Each colour gets a value of its own, so a box drawn with another box's colour, or with
        // frame and text swapped, fails.
        settings.colours[quit_box] = 0x41;
        settings.colours[quit_text] = 0x45;
        settings.colours[error_box] = 0x81;
        settings.colours[error_text] = 0x85;
        settings.colours[loading_frame] = 0xC1;
        settings.colours[loading_text] = 0xC5;
        settings.switches[click] = 0;  // the boxes beep all the same
    }
};

TEST_F(MessageBoxTest, StartsOnRowEleven) {
    EXPECT_EQ(message_row, 11);
}

// The result for yes is 0x1B whichever key gave it, while the Esc key, itself 0x1B, answers no and
// gives 0.
TEST_F(MessageBoxTest, QuitConfirmationAnswersYesOnlyForReturnAndY) {
    struct Case {
        std::uint8_t key;
        int result;
    } cases[] = {
        {0x0D, 0x1B}, {'Y', 0x1B}, {'y', 0x1B}, {'n', 0}, {' ', 0}, {0x1B, 0}, {'N', 0},
    };
    for (const Case& c : cases) {
        host.keys.push_back(platform::KeyEvent::byte(c.key));
        EXPECT_EQ(show_message(quit_confirm, 11), c.result) << "key " << int{c.key};
    }
}

TEST_F(MessageBoxTest, OtherKindsReturnTheKeyAndDropTheRestOfAFunctionKey) {
    install_keys(0, key_labels);
    host.press(PcKey::f5);
    // F5 yields more than one byte; the box returns the first, 0x02, and must empty the buffer of
    // the others.
    EXPECT_EQ(show_message(not_found, 11), 0x02);
    EXPECT_TRUE(machine.key_buffer.empty());
    host.type("\xE0");
    // A byte above 0x7F has to come back as 224, not sign-extended to -32.
    EXPECT_EQ(show_message(bad_file_name, 11), 0xE0);
    host.type("q");
    EXPECT_EQ(read_key(), 'q');  // nothing of F5 is left for the viewer
}

// Keys answer boxes: a mouse report, were the terminal to send one, is no answer.
TEST_F(MessageBoxTest, AClickIsNoAnswer) {
    host.click(30, 12);
    host.wheel(true);
    host.type("y");
    EXPECT_EQ(show_message(quit_confirm, 11), 0x1B);
    // Had the click or the wheel report been taken as the answer, the "y" would still be queued
    // here.
    EXPECT_TRUE(host.keys.empty());
}

TEST_F(MessageBoxTest, BoxLayoutAndBeepWhileWaiting) {
    struct Case {
        std::int16_t kind;
        std::int16_t row;
        std::uint8_t box, text;
        int ascii_from;
        std::string ascii;
    } cases[] = {
        {quit_confirm, 11, 0x41, 0x45, 37, "(Yes->CR"},
        {quit_confirm, 8, 0x41, 0x45, 47, "No->ESC)   "},
        {bad_file_name, 11, 0x81, 0x85, 50, "(^_^;)  "},
        {not_found, 8, 0x81, 0x85, 54, "    "},
    };
    for (const Case& c : cases) {
        // Restores the screen and empties the sound list for each case; otherwise the second case
        // would count two beeps.
        SetUp();
        host.type("x");
        show_message(c.kind, c.row);
        const int mid = c.row + 1;
        EXPECT_FALSE(host.cursor_shown);
        EXPECT_EQ(host.sounds_before_key, 1u);
        // The count above shows that the beep comes before the wait; the whole list shows that
        // none follows it.
        EXPECT_EQ(host.sounds, std::vector<std::uint32_t>{0x5FFF});
        // Text fills columns 22 to 57 between one-column borders at 21 and 58, so the cursor ends
        // at 22 + 36 = 58.
        EXPECT_EQ(host.cursor_x, 58) << "the text takes 36 columns";
        for (int col = 21; col <= 58; ++col) {
            for (int row : {int{c.row}, c.row + 2}) {
                EXPECT_EQ(host.cell(col, row), (Cell{0, 0, c.box})) << col << "," << row;
            }
            std::uint8_t expected = (col == 21 || col == 58) ? c.box : c.text;
            EXPECT_EQ(host.cell(col, mid).attribute, expected) << col;
        }
        EXPECT_EQ(host.cell(21, mid).first, 0);
        EXPECT_EQ(host.cell(58, mid).first, 0);
        // The cells just outside all four sides must keep their blank state, which catches a box
        // one cell too large.
        EXPECT_EQ(host.cell(20, mid), (Cell{0x20, 0, 0xE1}));
        EXPECT_EQ(host.cell(59, c.row), (Cell{0x20, 0, 0xE1}));
        EXPECT_EQ(host.cell(30, c.row - 1), (Cell{0x20, 0, 0xE1}));
        EXPECT_EQ(host.cell(30, c.row + 3), (Cell{0x20, 0, 0xE1}));
        EXPECT_EQ(host.text(mid, c.ascii_from, c.ascii_from + static_cast<int>(c.ascii.size()) - 1),
                  c.ascii)
            << c.kind;
    }
}

TEST_F(MessageBoxTest, TextsAreTheirShiftJisCharacters) {
    // First full-width character of each text, as JIS cells (left and right half).
    host.type("xxx");
    show_message(quit_confirm, 11);
    // The first byte is the JIS high byte less 20h, 3Dh giving 1Dh; the second is the low byte,
    // with 80h added in the right half, 2Ah giving AAh.
    EXPECT_EQ(host.cell(25, 12), (Cell{0x1D, 0x2A, 0x45}));  // 終 3D2Ah
    EXPECT_EQ(host.cell(26, 12), (Cell{0x1D, 0xAA, 0x45}));
    EXPECT_EQ(host.cell(45, 12), (Cell{0x01, 0x27, 0x45}));  // full-width colon 2127h
    show_message(bad_file_name, 11);
    EXPECT_EQ(host.cell(24, 12), (Cell{0x05, 0x55, 0x85}));  // フ 2555h
    EXPECT_EQ(host.cell(48, 12), (Cell{0x04, 0x39, 0x85}));  // す 2439h
    show_message(not_found, 11);
    EXPECT_EQ(host.cell(26, 12), (Cell{0x2A, 0x38, 0x85}));  // 文 4A38h
    EXPECT_EQ(host.cell(52, 12), (Cell{0x04, 0x3F, 0x85}));  // た 243Fh
}

TEST_F(MessageBoxTest, ScreenComesBackCellForCell) {
    for (int i = 0; i < platform::vram_plane_size; ++i) {
        // Neighbouring cells and neighbouring rows get different bytes, and the planes different
        // patterns, so a restore shifted by a cell or a row shows up.
        machine.code_plane[i] = static_cast<std::uint8_t>(i * 5 + 1);
        machine.attribute_plane[i] = static_cast<std::uint8_t>(i * 3 + 7);
    }
    std::vector<std::uint8_t> codes(machine.code_plane, machine.code_plane + 4000);
    std::vector<std::uint8_t> attributes(machine.attribute_plane, machine.attribute_plane + 4000);
    // The pattern isn't refilled between kinds, so each box must restore the screen for the next
    // one too.
    for (std::int16_t kind : {quit_confirm, bad_file_name, not_found}) {
        host.type("n");
        show_message(kind, message_row);
        EXPECT_EQ(std::memcmp(codes.data(), machine.code_plane, codes.size()), 0) << kind;
        EXPECT_EQ(std::memcmp(attributes.data(), machine.attribute_plane, attributes.size()), 0)
            << kind;
    }
}

TEST_F(MessageBoxTest, LoadingBoxStaysWithItsFrame) {
    show_loading();
    // No key is queued and none may be asked for.
    EXPECT_EQ(host.key_waits, 0);
    EXPECT_TRUE(host.sounds.empty());
    EXPECT_FALSE(machine.cursor_shown);
    EXPECT_EQ(row_text(10, 21, 58), "\x9C" + std::string(36, '\x95') + "\x9D");
    EXPECT_EQ(row_text(14, 21, 58), "\x9E" + std::string(36, '\x95') + "\x9F");
    for (int row = 11; row <= 13; ++row) {
        EXPECT_EQ(cell_at(21, row), (Cell{0x96, 0, 0xC1})) << row;
        EXPECT_EQ(cell_at(58, row), (Cell{0x96, 0, 0xC1})) << row;
        for (int col = 22; col <= 57; ++col) EXPECT_EQ(cell_at(col, row).attribute, 0xC5);
    }
    EXPECT_EQ(cell_at(40, 10).attribute, 0xC1);
    EXPECT_EQ(cell_at(22, 11), (Cell{0, 0, 0xC5}));
    // The text is centred in the 36 columns: 9 blanks, 18 columns of full-width characters from 31
    // to 48, then 9 blanks.
    EXPECT_EQ(row_text(12, 22, 30), std::string(9, ' '));
    EXPECT_EQ(cell_at(31, 12), (Cell{0x05, 0x55, 0xC5}));  // フ
    EXPECT_EQ(cell_at(48, 12), (Cell{0x23, 0xE6, 0xC5}));  // right half of 中 4366h
    EXPECT_EQ(row_text(12, 49, 57), std::string(9, ' '));
    EXPECT_EQ(text_screen.cursor_x, 58);
    EXPECT_EQ(cell_at(20, 12), (Cell{0x20, 0, 0xE1}));
    EXPECT_EQ(cell_at(30, 15), (Cell{0x20, 0, 0xE1}));
}

}  // namespace
}  // namespace nzk
