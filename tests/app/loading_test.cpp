#include "app/loading.hpp"

#include <gtest/gtest.h>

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
    view_state = {7, 3, 12, 0, nullptr, 1, 4, 9, 5};
    ASSERT_EQ(load("t.txt", "a\nb\n"), 0);
    EXPECT_EQ(view_state.top, 0);
    EXPECT_EQ(view_state.cursor_row, 0);
    EXPECT_EQ(view_state.cursor_column, 0);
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
    clear_screen();
    ASSERT_NE(planes(), with_box);
    ASSERT_EQ(load("t.txt", "a\n"), 0);
    EXPECT_EQ(planes(), with_box);
}

TEST_F(LoadingTest, UnopenableFileKeepsTheDocumentAndShowsTheBox) {
    ASSERT_EQ(load("t.txt", "keep\n"), 0);
    char** lines = line_store.lines;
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

}  // namespace
}  // namespace nzk
