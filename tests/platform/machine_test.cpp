/*
 * Drives the global machine through its console, key, port, BIOS and heap functions and checks its
 * state, its text planes and what reached the host. The fixture installs a ScriptedHost before
 * each test; tests queue keys and shift states in it and read back the flushes and sounds it
 * recorded. Reading a key when the script has none left throws ScriptEnded. Because the machine is
 * global, the tests that change key definitions or the heap limit set them again at their end.
 */
#include "platform/machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/scripted_host.hpp"

namespace nzk::platform {
namespace {

class MachineCoreTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so no queued key or recorded sound
    // carries over.
    ScriptedHost scripted;
    void SetUp() override { use_scripted_host(scripted); }

    // Each call passes a single byte, so the machine itself has to remember an unfinished escape
    // sequence between calls.
    void console(const std::string& bytes) {
        for (char c : bytes) dos_console_out(static_cast<std::uint8_t>(c));
    }
    // The first read fetches the event and leaves the rest of its bytes in key_buffer, which the
    // loop empties: F1 returns 1Bh and leaves S. The buffer must be empty beforehand. An event
    // that sends nothing makes the read go on to the next one, or throw if there is none.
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
    // Planted so that the blank found after the switch to 20 lines proves the plane was cleared.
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
    // A row is 160 bytes and a cell 2, so column 10 of row 3 is at 480 + 20 = 500 and b follows at
    // 502. CR LF then puts c at 640, the start of row 4.
    int row3 = 3 * 160 + 20;
    EXPECT_EQ(machine.code_plane[row3], 'a');
    EXPECT_EQ(machine.code_plane[row3 + 2], 'b');
    EXPECT_EQ(machine.attribute_plane[row3], 0x41);
    EXPECT_EQ(machine.code_plane[4 * 160], 'c');
    EXPECT_EQ(machine.console_x, 1);
}

TEST_F(MachineCoreTest, KeysSendTheirCurrentDefinitions) {
    std::uint8_t defs[key_definition_size];
    // Index 0 reads the whole table, which is written back at the end so that F3 sends its earlier
    // ESC U again.
    key_read_definitions(0, defs);
    // F1 as the machine defines it at power-on: label, then ESC S.
    EXPECT_EQ(keys_sent(KeyEvent::pc(PcKey::f1)), "\x1bS");
    // FEh and the five letters are the label and are not sent. Only 02h 32h go out, and the zero
    // ends the definition.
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
    // Labels are seven columns apart from column 4, so F3's is at column 18, and the offset is
    // 3840 + 36 = 3876.
    EXPECT_EQ(machine.code_plane[f3_label], 'a');
    key_set_definitions(0, defs);
    EXPECT_EQ(keys_sent(KeyEvent::pc(PcKey::f3)), "\x1bU");
}

TEST_F(MachineCoreTest, MalformedKeyEventsStayInsideTheirBuffers) {
    KeyEvent long_text = KeyEvent::byte('a');
    long_text.length = 200;  // more than the event holds
    long_text.bytes[3] = 'd';
    // The false length of 200 is cut to the four bytes an event holds.
    EXPECT_EQ(keys_sent(long_text).size(), 4u);
    // A key the console has no definition for sends nothing; the next key is read.
    scripted.keys.push_back(KeyEvent::pc(static_cast<PcKey>(60)));
    // Two events are now queued. Without this second one the read would run out of script and
    // throw.
    EXPECT_EQ(keys_sent(KeyEvent::byte('x')), "x");
}

// If the sequence ended at the parenthesis, the 3 and the 0 would be drawn as text, z would land
// in column 2 and console_x would be 3.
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
    // Takes only the first byte of F1's definition; the S still waiting in key_buffer is the
    // type-ahead to be dropped.
    EXPECT_EQ(dos_read_key(), 0x1B);
    dos_flush_keys();
    EXPECT_TRUE(machine.key_buffer.empty());
    EXPECT_EQ(scripted.flushes, 1);
    EXPECT_THROW(dos_read_key(), ScriptEnded);
}

TEST_F(MachineCoreTest, GdcCursorFormAndBuzzer) {
    port_out(0x62, 0x4B);
    // The low five bits of the first byte plus one give the lines per row: 8Fh gives 15 + 1 = 16.
    // The second byte holds the top line, 8, and the upper five bits of the third the bottom line:
    // 7Bh >> 3 = 15.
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
    // 06h turns the buzzer on and 07h turns it off, so only the spin between them is recorded as a
    // sound.
    port_out(0x37, 0x06);
    cpu_spin(0x5FFF);
    port_out(0x37, 0x07);
    EXPECT_EQ(scripted.sounds, std::vector<std::uint32_t>{0x5FFF});
    EXPECT_FALSE(machine.buzzer_on);
}

TEST_F(MachineCoreTest, ShiftByteFollowsTheHost) {
    // Each call uses up one pair: the first flag becomes bit 0 and the second bit 4, so both
    // together give 11h.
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
    // A refused resize leaves the block valid. The next one succeeds because the new size replaces
    // the old in the count: 90 fits in 100, whereas 60 + 90 would not.
    EXPECT_EQ(heap_resize(a, 60, 120), nullptr);
    void* b = heap_resize(a, 60, 90);
    ASSERT_NE(b, nullptr);
    heap_release(b, 90);
    EXPECT_EQ(machine.heap_used, 0u);
    machine.heap_limit = 0;
}

// Blocks keep their bytes and their alignment whatever is cut, grown, shrunk and released
// around them, and the heap counts what was asked for.
TEST_F(MachineCoreTest, HeapBlocksKeepTheirBytesAndAlignment) {
    // Byte i of a block holds fill + i modulo 256, so check notices moved bytes as well as
    // overwritten ones.
    struct Block {
        std::uint8_t* p;
        std::size_t size;
        std::uint8_t fill;
    };
    auto check = [](const Block& b) {
        for (std::size_t i = 0; i < b.size; ++i) {
            if (b.p[i] != static_cast<std::uint8_t>(b.fill + i)) return false;
        }
        return true;
    };
    auto fill = [](Block& b, std::size_t from) {
        for (std::size_t i = from; i < b.size; ++i) b.p[i] = static_cast<std::uint8_t>(b.fill + i);
    };
    std::size_t before = machine.heap_used;
    std::vector<Block> blocks;
    // Sizes of every alignment, small to larger than an arena takes.
    const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 12, 16, 33, 80, 161, 4096, 9000, 70000};
    std::uint32_t seed = 7;
    // The seed is fixed, so each run makes the same sequence of calls. The shift drops the low
    // bits, which repeat soonest in such a generator.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 3000; ++i) {
        std::size_t size = sizes[next() % std::size(sizes)];
        Block b{static_cast<std::uint8_t*>(heap_allocate(size)), size,
                static_cast<std::uint8_t>(i)};
        ASSERT_NE(b.p, nullptr);
        // Isolates the lowest set bit: 12 gives 4, 80 gives 16 and 161 gives 1. Size 0 has no such
        // bit and takes 1, which avoids a modulo by zero below.
        std::size_t alignment = size == 0 ? 1 : size & (~size + 1);
        if (alignment > 16) alignment = 16;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % alignment, 0u) << size;
        fill(b, 0);
        blocks.push_back(b);
        if (i % 7 == 3) {  // one released
            std::size_t k = next() % blocks.size();
            ASSERT_TRUE(check(blocks[k]));
            heap_release(blocks[k].p, blocks[k].size);
            // The last block fills the gap, so removal moves no others; order does not matter
            // here.
            blocks[k] = blocks.back();
            blocks.pop_back();
        }
        if (i % 11 == 5) {  // one grown or shrunk
            Block& r = blocks[next() % blocks.size()];
            std::size_t size = sizes[next() % std::size(sizes)];
            ASSERT_TRUE(check(r));
            auto* moved = static_cast<std::uint8_t*>(heap_resize(r.p, r.size, size));
            ASSERT_NE(moved, nullptr);
            std::size_t kept = std::min(r.size, size);
            r.p = moved;
            // Only the bytes common to both sizes are checked, since a grown tail has no defined
            // content yet. The full size is set afterwards and just the tail is filled.
            r.size = kept;
            ASSERT_TRUE(check(r)) << "the bytes kept by a resize";
            r.size = size;
            fill(r, kept);
        }
    }
    // The line array: one entry more at a time, far past what an arena holds.
    Block array{static_cast<std::uint8_t*>(heap_allocate(8)), 8, 1};
    fill(array, 0);
    for (std::size_t size = 16; size <= 300000; size += 8) {
        auto* moved = static_cast<std::uint8_t*>(heap_resize(array.p, size - 8, size));
        ASSERT_NE(moved, nullptr);
        array.p = moved;
        array.size = size - 8;
        // A full check at each step would take quadratic time, so it is done at the four multiples
        // of 65536 and once after the loop.
        if (size % 65536 == 0) {
            ASSERT_TRUE(check(array)) << size;
        }
        array.size = size;
        fill(array, size - 8);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.p) % 8, 0u);
    }
    EXPECT_TRUE(check(array));
    heap_release(array.p, array.size);
    for (const Block& b : blocks) {
        EXPECT_TRUE(check(b));
        heap_release(b.p, b.size);
    }
    // Compared with the starting count, not with zero, so memory already in use before the test
    // does not matter.
    EXPECT_EQ(machine.heap_used, before);
}

}  // namespace
}  // namespace nzk::platform
