#include "platform/machine.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/scripted_host.hpp"

namespace nzk::platform {
namespace {

class MachineCoreTest : public ::testing::Test {
protected:
    ScriptedHost scripted;
    void SetUp() override { use_scripted_host(scripted); }

    void console(const std::string& bytes) {
        for (char c : bytes) dos_console_out(static_cast<std::uint8_t>(c));
    }
    std::string keys_sent(KeyEvent event) {
        scripted.keys.push_back(event);
        std::string out(1, static_cast<char>(dos_read_key()));
        while (!machine.key_buffer.empty()) out.push_back(static_cast<char>(dos_read_key()));
        return out;
    }
};

TEST_F(MachineCoreTest, ConsoleEscapesDriveCursorAndLineMode) {
    console("\x1b[>5h");
    EXPECT_FALSE(machine.cursor_shown);
    console("\x1b[>5l");
    EXPECT_TRUE(machine.cursor_shown);
    machine.code_plane[0] = 'X';
    console("\x1b[>3h");
    EXPECT_EQ(machine.rows, 20);
    EXPECT_EQ(label_row(), 19);
    EXPECT_EQ(machine.code_plane[0], 0x20) << "a line-mode switch leaves the screen blank";
    console("\x1b[>3l");
    EXPECT_EQ(machine.rows, 25);
}

TEST_F(MachineCoreTest, ConsoleWritesTextAtItsCursor) {
    con_set_attribute(0x41);
    con_set_cursor(10, 3);
    console("ab\r\nc");
    int row3 = 3 * 160 + 20;
    EXPECT_EQ(machine.code_plane[row3], 'a');
    EXPECT_EQ(machine.code_plane[row3 + 2], 'b');
    EXPECT_EQ(machine.attribute_plane[row3], 0x41);
    EXPECT_EQ(machine.code_plane[4 * 160], 'c');
    EXPECT_EQ(machine.console_x, 1);
}

TEST_F(MachineCoreTest, KeysSendTheirCurrentDefinitions) {
    std::uint8_t defs[key_definition_size];
    key_read_definitions(0, defs);
    // F1 as the machine defines it at power-on: label, then ESC S.
    EXPECT_EQ(keys_sent(KeyEvent::pc(PcKey::f1)), "\x1bS");
    std::uint8_t f3[16] = {0xFE, 'a', 'b', 'c', 'd', 'e', 0x02, 0x32, 0};
    key_set_definitions(3, f3);
    EXPECT_EQ(keys_sent(KeyEvent::pc(PcKey::f3)), "\x02\x32");
    std::uint8_t home[6] = {0x0C, 0};
    key_set_definitions(29, home);
    EXPECT_EQ(keys_sent(KeyEvent::pc(PcKey::home_clr)), "\x0c");
    std::uint8_t shift_home[6] = {0x0A, 0};
    key_set_definitions(31, shift_home);
    EXPECT_EQ(keys_sent(KeyEvent::pc(PcKey::home_clr, true)), "\x0a");
    EXPECT_EQ(keys_sent(KeyEvent::byte(0x1B)), "\x1b");
    // The label row shows the new F3 label.
    int f3_label = 24 * 160 + (4 + 7 * 2) * 2;
    EXPECT_EQ(machine.code_plane[f3_label], 'a');
    key_set_definitions(0, defs);
    EXPECT_EQ(keys_sent(KeyEvent::pc(PcKey::f3)), "\x1bU");
}

TEST_F(MachineCoreTest, MalformedKeyEventsStayInsideTheirBuffers) {
    KeyEvent long_text = KeyEvent::byte('a');
    long_text.length = 200;  // more than the event holds
    long_text.bytes[3] = 'd';
    EXPECT_EQ(keys_sent(long_text).size(), 4u);
    // A key the console has no definition for sends nothing; the next key is read.
    scripted.keys.push_back(KeyEvent::pc(static_cast<PcKey>(60)));
    EXPECT_EQ(keys_sent(KeyEvent::byte('x')), "x");
}

TEST_F(MachineCoreTest, KanjiGraphEscapeTakesItsThirdByte) {
    console("\x1b)3");
    EXPECT_TRUE(machine.graph_mode);
    console("\x1b)0z");
    EXPECT_FALSE(machine.graph_mode);
    EXPECT_EQ(machine.code_plane[0], 'z') << "only the byte after the sequence is text";
    EXPECT_EQ(machine.console_x, 1);
}

TEST_F(MachineCoreTest, FlushDropsTypeAheadAndTellsTheHost) {
    scripted.keys.push_back(KeyEvent::pc(PcKey::f1));
    EXPECT_EQ(dos_read_key(), 0x1B);
    dos_flush_keys();
    EXPECT_TRUE(machine.key_buffer.empty());
    EXPECT_EQ(scripted.flushes, 1);
    EXPECT_THROW(dos_read_key(), ScriptEnded);
}

TEST_F(MachineCoreTest, GdcCursorFormAndBuzzer) {
    port_out(0x62, 0x4B);
    for (std::uint8_t p : {0x8F, 0x08, 0x7B}) port_out(0x60, p);
    EXPECT_EQ(machine.cursor_top_line, 8);
    EXPECT_EQ(machine.cursor_bottom_line, 15);
    EXPECT_EQ(machine.lines_per_row, 16);
    EXPECT_TRUE(machine.cursor_blinking);
    crt_cursor_blink(1);
    EXPECT_FALSE(machine.cursor_blinking);
    // The 20-line form: 20 raster lines a row, lower half from line 10 to 19.
    port_out(0x62, 0x4B);
    for (std::uint8_t p : {0x93, 0x0A, 0x9B}) port_out(0x60, p);
    EXPECT_EQ(machine.lines_per_row, 20);
    EXPECT_EQ(machine.cursor_top_line, 10);
    EXPECT_EQ(machine.cursor_bottom_line, 19);
    EXPECT_TRUE(machine.cursor_blinking);
    port_out(0x60, 0x00);  // a parameter without its command changes nothing
    EXPECT_EQ(machine.lines_per_row, 20);

    cpu_spin(100);  // a loop with the buzzer off makes no sound
    port_out(0x37, 0x06);
    cpu_spin(0x5FFF);
    port_out(0x37, 0x07);
    EXPECT_EQ(scripted.sounds, std::vector<std::uint32_t>{0x5FFF});
    EXPECT_FALSE(machine.buzzer_on);
}

TEST_F(MachineCoreTest, ShiftByteFollowsTheHost) {
    scripted.shift_polls = {{true, false}, {true, true}, {false, false}};
    EXPECT_EQ(bios_shift_byte(), 0x01);
    EXPECT_EQ(bios_shift_byte(), 0x11);
    EXPECT_EQ(bios_shift_byte(), 0x00);
}

TEST_F(MachineCoreTest, HeapHonoursItsLimit) {
    machine.heap_limit = 100;
    void* a = heap_allocate(60);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap_allocate(50), nullptr);
    EXPECT_EQ(heap_resize(a, 60, 120), nullptr);
    void* b = heap_resize(a, 60, 90);
    ASSERT_NE(b, nullptr);
    heap_release(b, 90);
    EXPECT_EQ(machine.heap_used, 0u);
    machine.heap_limit = 0;
}

}  // namespace
}  // namespace nzk::platform
