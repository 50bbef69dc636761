#include "app/loading.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "core/settings.hpp"
#include "dialogs/message_box.hpp"
#include "document/line_store.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"
#include "support/temp_dir.hpp"
#include "viewer/view_state.hpp"

namespace nzk {
namespace {

using platform::machine;

class LoadingTest : public testing::MachineTest {
protected:
    testing::TempDir dir;

    void SetUp() override {
        MachineTest::SetUp();
        platform::reset_file_system();
    }
    // A long document's pointer array is mapped memory, where the leak checker does not
    // look for the lines it points to.
    void TearDown() override {
        free_lines();
        line_store = {nullptr, 0, split_buffer};
    }
    std::int16_t load(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        std::strcpy(file_name, dir.dos(name).c_str());
        return load_document();
    }
    static std::vector<std::uint8_t> planes() {
        std::vector<std::uint8_t> v(std::begin(machine.code_plane), std::end(machine.code_plane));
        v.insert(v.end(), std::begin(machine.attribute_plane), std::end(machine.attribute_plane));
        return v;
    }
};

TEST_F(LoadingTest, LoadResetsTheViewButNotTheHighlight) {
    // The last four values are the highlight fields, all nonzero and different, so a field that
    // the load cleared or mixed up would show below.
    view_state = {7, 3, 12, 0, nullptr, 1, 4, 9, 5};
    ASSERT_EQ(load("t.txt", "a\nb\n"), 0);
    EXPECT_EQ(view_state.top, 0);
    EXPECT_EQ(view_state.cursor_row, 0);
    EXPECT_EQ(view_state.cursor_column, 0);
    // Two newlines give three lines: the empty one after the last newline counts.
    EXPECT_EQ(view_state.line_count, 3);
    EXPECT_EQ(view_state.line_array, line_store.lines);
    EXPECT_EQ(view_state.highlight, 1);
    EXPECT_EQ(view_state.highlight_first, 4);
    EXPECT_EQ(view_state.highlight_last, 9);
    EXPECT_EQ(view_state.highlight_row, 5);
}

TEST_F(LoadingTest, LoadingBoxStaysOnTheScreen) {
    show_loading();
    std::vector<std::uint8_t> with_box = planes();
    // Wiping the reference box first means the final match can only come from load_document()
    // drawing the box itself and leaving it there.
    clear_screen();
    ASSERT_NE(planes(), with_box);
    ASSERT_EQ(load("t.txt", "a\n"), 0);
    EXPECT_EQ(planes(), with_box);
}

TEST_F(LoadingTest, UnopenableFileKeepsTheDocumentAndShowsTheBox) {
    ASSERT_EQ(load("t.txt", "keep\n"), 0);
    char** lines = line_store.lines;
    // A nonzero row, so a view reset on the failed load would be noticed.
    view_state.cursor_row = 1;
    std::strcpy(file_name, dir.dos("missing.txt").c_str());
    host.type("x");
    EXPECT_EQ(load_document(), 1);
    EXPECT_EQ(line_store.lines, lines);
    EXPECT_EQ(view_state.line_array, lines);
    EXPECT_EQ(view_state.cursor_row, 1);
    EXPECT_TRUE(host.keys.empty()) << "the box waits for a key";
    EXPECT_EQ(host.sounds, (std::vector<std::uint32_t>{0x5FFF}));
}

// Keeps the screen row of the message each time the program waits for a key.
class RowKeepingHost : public platform::ScriptedHost {
public:
    std::vector<std::vector<testing::Cell>> rows;
    platform::KeyEvent next_key() override {
        std::vector<testing::Cell> row;
        for (int x = 0; x < 80; ++x) row.push_back(testing::cell_at(x, 12));
        rows.push_back(row);
        return ScriptedHost::next_key();
    }
};

// Under a heap cap the load stops where the heap cannot grow, and a box says at which line
// the document ends. Each line "line N\n" takes 8 bytes and 8 more in the pointer array.
TEST(MemoryCap, CutsTheDocumentAndSaysWhere) {
    struct Case {
        int lines;          // in the file
        std::size_t limit;  // the heap's cap
        int kept;           // display lines loaded, the EOF line included
        bool told;
    } cases[] = {
        {9, 3 * 16 + 7, 3, true},
        {9, 9 * 16, 9, true},  // the EOF line finds no room
        {9, 10 * 16, 10, false},
        {40000, 33000 * 16, 33000, true},
        {150000, 123456 * 16, 123456, true},
        {150000, 0, 150001, false},  // no cap
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        RowKeepingHost watching;
        testing::reset_program_state(watching);
        platform::reset_file_system();
        settings.colours[error_text] = 0x85;
        std::string text;
        for (int i = 0; i < c.lines; ++i) text += "line " + std::to_string(i % 10) + "\n";
        dir.write("t.txt", text);
        std::strcpy(file_name, dir.dos("t.txt").c_str());
        machine.heap_limit = c.limit;
        watching.type("x");
        show_loading();
        std::vector<std::uint8_t> with_box(std::begin(machine.code_plane),
                                           std::end(machine.code_plane));
        ASSERT_EQ(load_document(), 0) << c.limit;
        machine.heap_limit = 0;
        EXPECT_EQ(line_store.count, c.kept) << c.limit;
        EXPECT_EQ(view_state.line_count, c.kept) << c.limit;
        EXPECT_EQ(memory_cut, c.told ? 1 : 0) << c.limit;
        EXPECT_EQ(watching.keys.empty(), c.told) << c.limit << ": the box waits for a key";
        EXPECT_EQ(watching.sounds.size(), c.told ? 1u : 0u) << c.limit;
        if (c.told) {
            ASSERT_EQ(watching.rows.size(), 1u);
            const std::vector<testing::Cell>& row = watching.rows[0];
            std::string number = std::to_string(c.kept);
            int width = 26 + static_cast<int>(number.size());
            int at = 22 + (36 - width) / 2;
            // "メ" (JIS 2561h) opens the text, ": " and the number follow "メモリ不足".
            EXPECT_EQ(row[at], (testing::Cell{0x05, 0x61, 0x85})) << c.limit;
            std::string shown;
            for (int x = at + 10; x < at + 12 + static_cast<int>(number.size()); ++x) {
                shown.push_back(static_cast<char>(row[x].first));
            }
            EXPECT_EQ(shown, ": " + number) << c.limit;
            EXPECT_EQ(row[at - 1], (testing::Cell{' ', 0, 0x85})) << c.limit;
            EXPECT_EQ(std::equal(with_box.begin(), with_box.end(), machine.code_plane), true)
                << "the box gives the screen back";
        }
        free_lines();
        line_store = {nullptr, 0, split_buffer};
    }
}

// The progress line under the loading text: a bar of 15 full-width squares and the
// percentage, or the bytes read where the size is not known.
TEST_F(LoadingTest, ProgressIsABarOrTheBytesRead) {
    struct Case {
        std::uint64_t done, total;
        int filled;         // squares of the bar; -1: no bar
        const char* ascii;  // the ASCII cells at `at`
        int at;
    } cases[] = {
        {0, 1000, 0, "  0%", 54},
        {500, 1000, 7, " 50%", 54},
        {999, 1000, 14, " 99%", 54},
        {1000, 1000, 15, "100%", 54},
        {3000, 1000, 15, "100%", 54},  // the file grew while it was
                                       // read
        {12345, 0, -1, "12345 ", 34},
        {0, 0, -1, "0 ", 36},
    };
    settings.colours[loading_text] = 0xC5;
    for (const Case& c : cases) {
        show_loading();
        show_loading_progress(c.done, c.total);
        std::string context = std::to_string(c.done) + "/" + std::to_string(c.total);
        EXPECT_EQ(testing::row_text(13, c.at, c.at + static_cast<int>(std::strlen(c.ascii)) - 1),
                  c.ascii)
            << context;
        EXPECT_EQ(testing::cell_at(22, 13), (testing::Cell{' ', 0, 0xC5})) << context;
        if (c.filled >= 0) {
            for (int i = 0; i < 15; ++i) {
                // "■" is JIS 2223h, "□" 2222h: two cells each.
                std::uint8_t second = i < c.filled ? 0x23 : 0x22;
                EXPECT_EQ(testing::cell_at(23 + 2 * i, 13), (testing::Cell{0x02, second, 0xC5}))
                    << context << ", square " << i;
            }
        } else {
            // "バイト" follows the number.
            int after = c.at + static_cast<int>(std::strlen(c.ascii));
            EXPECT_EQ(testing::cell_at(after, 13).first, 0x05) << context;
            EXPECT_EQ(testing::row_text(13, after + 6, 57),
                      std::string(static_cast<std::size_t>(57 - after - 5), ' '))
                << context;
        }
        EXPECT_EQ(testing::row_text(13, 21, 21), testing::row_text(12, 21, 21)) << "the frame";
    }
}

// The load shows its progress only once it has taken 0.2 s; what it shows is the last
// picture of the file read so far. ESC still stops it.
TEST_F(LoadingTest, ASlowLoadShowsHowFarItIs) {
    struct Case {
        const char* what;
        std::uint64_t ms_per_read;
        int stop_at;
        bool shown;
    } cases[] = {
        {"fast", 0, 0, false},
        {"slow", 60, 0, true},
        {"slow, stopped", 60, 8, true},
    };
    // Not ASCII alone, so that the file is read 16 KB at a time from its first 4 KB on.
    std::string text = "\x82\xA0\n";
    for (int i = 0; i < 20000; ++i) text += "a line of text\n";  // 300,000 bytes
    dir.write("big.txt", text);
    for (const Case& c : cases) {
        host.clock_ms = 1000;
        host.ms_per_busy_call = c.ms_per_read;
        host.stop_at_busy_call = c.stop_at;
        host.busy_calls = 0;
        std::strcpy(file_name, dir.dos("big.txt").c_str());
        show_loading();
        std::string without = testing::row_text(13, 22, 57);
        ASSERT_EQ(load_document(), 0) << c.what;
        std::string row = testing::row_text(13, 22, 57);
        if (!c.shown) {
            EXPECT_EQ(row, without) << c.what;
        } else {
            ASSERT_EQ(row.substr(35, 1), "%") << c.what << ": " << row;
            int percent = std::stoi(row.substr(32, 3));
            EXPECT_GT(percent, 0) << c.what;
            // The last picture is taken while the last piece read is being split.
            EXPECT_LE(percent, c.stop_at > 0 ? 99 : 100) << c.what;
        }
        int kept = static_cast<int>(line_store.count);
        if (c.stop_at > 0) {
            EXPECT_LT(kept, 20002) << c.what;
        } else {
            EXPECT_EQ(kept, 20002) << c.what;
        }
    }
    host.stop_at_busy_call = 0;
}

// A pipe that keeps the load waiting shows the bytes it has brought: DOS's idle interrupt
// draws them while the read waits.
TEST_F(LoadingTest, AWaitingPipeShowsTheBytesSoFar) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text(3000, 'y');
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    std::string name = dir.dos("") + "<STDIN>";
    platform::use_standard_input(fds[0], name);
    std::strcpy(file_name, name.c_str());
    host.clock_ms = 1000;
    host.ms_per_busy_call = 300;
    ASSERT_EQ(load_document(), 0);
    EXPECT_EQ(testing::row_text(13, 22 + 12, 22 + 16), "3000 ") << "centred in the 36 columns";
    EXPECT_EQ(machine.idle_handler, nullptr) << "only while the load runs";
    close(fds[0]);
    platform::use_standard_input(-1, "");
}

}  // namespace
}  // namespace nzk
