/*
 * Drives the search commands through scripted key presses and checks the cursor line, the
 * highlight and the stored search string afterwards. The fixture hooks the host so that the view
 * is recorded just before the viewer takes a key, which makes seen[i] the state left by the first
 * i commands. Keys read by the entry box, the quit box or the not-found box leave no record, and
 * the last of these is counted instead. Some tests skip the command loop and call the search
 * functions directly. State carries over from one run to the next within a test.
 */
#include "app/searching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/command_loop.hpp"
#include "app/program.hpp"
#include "core/settings.hpp"
#include "document/search.hpp"
#include "platform/machine.hpp"
#include "screen/key_definitions.hpp"
#include "support/scripted_machine.hpp"
#include "text/sjis.hpp"
#include "viewer/view_fixture.hpp"
#include "viewer/view_state.hpp"

namespace nzk {
namespace {

using platform::KeyEvent;
using platform::PcKey;
using testing::cell_at;

struct Seen {
    int top, row, column, highlight;
    std::vector<std::uint8_t> attributes;  // of the highlight row, columns 0..15
    bool operator==(const Seen&) const = default;
};

class SearchCommandTest : public testing::ViewTest {
protected:
    // Records the view each time the viewer waits for a key (not the boxes).
    class Host : public platform::ScriptedHost {
    public:
        std::function<void()> on_wait;
        KeyEvent next_key() override {
            // The callback runs before the key is taken off the queue, so keys.front() inside it
            // is the key about to be delivered.
            if (on_wait) on_wait();
            return ScriptedHost::next_key();
        }
    } watching;
    std::vector<Seen> seen;
    int box_waits = 0;

    void SetUp() override {
        testing::ViewTest::SetUp();
        testing::reset_program_state(watching);
        install_keys(1, program_labels);
        watching.on_wait = [this] {
            // The not-found box: "    文字列が..." on row 12, 文 at column 26.
            std::uint16_t jis = sjis_to_jis(0x95B6);
            // A cell holds the JIS row less 20h and then the JIS column: 95B6h is JIS 4A38h, so
            // the cell reads 2Ah, 38h.
            if (cell_at(26, 12).first == (jis >> 8) - 0x20 &&
                cell_at(26, 12).second == (jis & 0xFF)) {
                ++box_waits;
                return;
            }
            if (platform::machine.cursor_shown) return;         // the editor's keys
            if (watching.keys.front().bytes[0] == 'y') return;  // the quit box
            Seen s{view_state.top,
                   view_state.cursor_row,
                   view_state.cursor_column,
                   view_state.highlight,
                   {}};
            for (int x = 0; x < 16; ++x) {
                s.attributes.push_back(cell_at(x, view_state.highlight_row).attribute);
            }
            seen.push_back(s);
        };
    }
    void run(const std::string& keys) {
        // The cast keeps bytes above 7Fh, such as the halves of a Shift_JIS character, from
        // turning negative.
        for (char k : keys) watching.keys.push_back(KeyEvent::byte(static_cast<std::uint8_t>(k)));
        watching.type("qy");
        command_loop();
        // A key left over means that some box or command read fewer keys than the script assumed.
        EXPECT_TRUE(watching.keys.empty());
    }
};

// "あい" is two full-width characters, four cells.
TEST_F(SearchCommandTest, AHitIsBroughtIntoViewAndHighlighted) {
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) lines.push_back("line\n");
    // The literal is split because c is a hex digit and would be taken into the escape before it.
    lines[40] =
        "ab\x82\xA0\x82\xA2"
        "c\n";
    use_lines(lines);
    settings.positions[jump_margin] = 3;
    run("k\x82\xA0\x82\xA2\r");
    // One record is taken before K and one before Q; the keys of the entry box and the y are left
    // out.
    ASSERT_EQ(seen.size(), 2u);
    const Seen& hit = seen[1];
    EXPECT_EQ(hit.top, 37);
    EXPECT_EQ(hit.row, 3);
    EXPECT_EQ(hit.column, 2);
    EXPECT_EQ(hit.highlight, 1);
    std::vector<std::uint8_t> want(16, 0xE1);
    for (int x = 2; x < 6; ++x) want[x] = 0xC5;
    EXPECT_EQ(hit.attributes, want);
    EXPECT_STREQ(search_string, "\x82\xA0\x82\xA2");
    EXPECT_EQ(search_pos, 2);
    EXPECT_EQ(last_hit_pos, 2);
}

// The highlight is in screen columns of the window: a half-width double-byte character is
// one cell, and a hit that a wider TAB puts past the window's edge is cut there or not shown.
TEST_F(SearchCommandTest, TheHighlightIsInTheWindowsColumns) {
    settings.positions[window_left] = 5;
    settings.positions[window_top] = 3;
    use_lines(
        {"ab\x85\x40"
         "c\n",
         std::string(3, '\t') + "abcdef\n", std::string(9, '\t') + "hit\n"});
    std::strcpy(search_string,
                "\x85\x40"
                "c");
    search_pos = -1;
    search_forward();
    EXPECT_EQ(view_state.highlight, 1);
    EXPECT_EQ(view_state.highlight_first, 5 + 2);
    EXPECT_EQ(view_state.highlight_last, 5 + 3);
    EXPECT_EQ(view_state.highlight_row, 3);
    settings.switches[tab_width] = 24;  // the second line's "abcdef" now starts at column 72
    std::strcpy(search_string, "abcdef");
    search_forward();
    EXPECT_EQ(view_state.highlight, 1);
    // Three TABs of 24 put the text at 72, so the highlight starts at 77; six cells would end at
    // 82 and are cut at 79.
    EXPECT_EQ(view_state.highlight_first, 5 + 72);
    EXPECT_EQ(view_state.highlight_last, 79);
    std::strcpy(search_string, "hit");
    search_forward();
    // The cursor still goes to the line of the hit, even though no cell of it can be highlighted.
    EXPECT_EQ(view_state.top + view_state.cursor_row, 2);
    EXPECT_EQ(view_state.highlight, 0) << "past the window's right edge";
}

TEST_F(SearchCommandTest, NextAndPreviousHitsThenNotFound) {
    use_lines({"ab\n", "xab ab\n", "ab\n", "zz\n"});
    std::strcpy(search_string, "ab");
    // The first search starts at byte 1 of line 0: its "ab" at byte 0 is passed over.
    run("nnnnxbb");  // x answers the not-found box
    // Four N, two B and the Q make seven records; the x is read by the box and the y by the quit
    // box.
    ASSERT_EQ(seen.size(), 7u);
    auto at = [&](int i) { return std::make_pair(seen[i].top + seen[i].row, seen[i].column); };
    EXPECT_EQ(at(1), std::make_pair(1, 1));
    EXPECT_EQ(at(2), std::make_pair(1, 4));
    EXPECT_EQ(at(3), std::make_pair(2, 0));
    EXPECT_EQ(box_waits, 1) << "the fourth N finds nothing";
    EXPECT_EQ(at(4), std::make_pair(2, 0)) << "the view does not move";
    EXPECT_EQ(seen[4].highlight, 0) << "the command key cleared the highlight";
    EXPECT_EQ(at(5), std::make_pair(1, 4)) << "B from the last hit";
    EXPECT_EQ(at(6), std::make_pair(1, 1));
}

TEST_F(SearchCommandTest, AnEmptySearchStringDoesNothing) {
    use_lines({"ab\n"});
    search_string[0] = 0;
    EXPECT_EQ(search_forward(), 1);
    EXPECT_EQ(search_backward(), 1);
    run("nb");
    EXPECT_EQ(box_waits, 0);
    // Finding the first 5FFFh at the last place proves that it sounded once and that nothing
    // followed it.
    EXPECT_TRUE(watching.sounds.empty() || std::find(watching.sounds.begin(), watching.sounds.end(),
                                                     0x5FFFu) == watching.sounds.end() - 1)
        << "only the quit box beeps";
}

TEST_F(SearchCommandTest, TheEntryBoxKeepsOrStoresTheString) {
    use_lines({"ab\n", "cd cd\n"});
    std::strcpy(search_string, "ab");
    run("k\x0b"
        "cd\x1b");
    EXPECT_STREQ(search_string, "ab") << "ESC keeps the old string";
    EXPECT_EQ(seen.back().highlight, 0);
    seen.clear();
    run("k\x0b"
        "cd\x18");
    EXPECT_STREQ(search_string, "cd") << "down stores it without a search";
    EXPECT_EQ(seen.back().top + seen.back().row, 0);
    run("n");
    EXPECT_EQ(seen.back().top + seen.back().row, 1);
}

}  // namespace
}  // namespace nzk
