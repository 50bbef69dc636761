/*
 * Runs load_document() on real files in a temporary directory and checks the global view_state,
 * line_store and screen planes afterwards. The fixture's load() writes the bytes, puts the DOS
 * path in the global file_name and returns the result: 0 when the document is loaded, 1 when the
 * file cannot be opened. A failed load also waits for a key, so that key must be queued before the
 * call.
 */
#include "app/loading.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.hpp"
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
    // The two planes are joined so that one comparison covers both the characters and their
    // attributes.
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

}  // namespace
}  // namespace nzk
