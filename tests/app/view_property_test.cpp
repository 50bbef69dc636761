// Random key scripts on random documents and windows: after every key the viewer reads, the
// cursor stands on a line of the document and the window holds exactly what a fresh redraw
// on a cleared screen draws.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/command_loop.hpp"
#include "app/loading.hpp"
#include "app/program.hpp"
#include "core/settings.hpp"
#include "document/line_store.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "screen/key_definitions.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"
#include "support/temp_dir.hpp"
#include "viewer/render_line.hpp"
#include "viewer/view_state.hpp"

namespace nzk {
namespace {

using platform::KeyEvent;
using platform::machine;
using platform::PcKey;

// Calls on_wait before every key is handed out, whether the viewer or a box asks for it; the
// callback has to tell the two apart itself.
class WatchingHost : public platform::ScriptedHost {
public:
    std::function<void()> on_wait;
    KeyEvent next_key() override {
        if (on_wait) on_wait();
        return ScriptedHost::next_key();
    }
};

std::string random_document(std::mt19937& random) {
    static const char* pieces[] = {
        "abc",      "\x93\xfa\x96\x7b", "\xb1\xb2", "\t",    " ",
        "\x81\x40", "\x85\x40",         "\x01",     "xyzzy", "\x82\xa0\x82\xa2\x82\xa4"};
    std::string text;
    int lines = 1 + static_cast<int>(random() % 120);
    for (int i = 0; i < lines; ++i) {
        int n = static_cast<int>(random() % 30);
        for (int k = 0; k < n; ++k) text += pieces[random() % 10];
        // Only the last line can lack its line end, about one time in seven, so both kinds of
        // document ending occur.
        if (random() % 7 != 0 || i + 1 < lines) text += "\r\n";
    }
    return text;
}

// A key the viewer reads, with what the box it opens reads after it.
struct ScriptKey {
    KeyEvent key;
    // These must be exactly the keys that the box consumes, or every later key would be counted
    // against the wrong reader.
    std::vector<KeyEvent> after;
};

ScriptKey random_key(std::mt19937& random) {
    auto pc = [](PcKey k, bool shift = false, bool ctrl = false) {
        return KeyEvent::pc(k, shift, ctrl);
    };
    auto byte = [](char b) { return KeyEvent::byte(static_cast<std::uint8_t>(b)); };
    bool shift = random() % 4 == 0;
    bool ctrl = random() % 8 == 0;
    switch (random() % 15) {
        case 0:
            return {pc(PcKey::up, shift, ctrl), {}};
        case 1:
            return {pc(PcKey::down, shift, ctrl), {}};
        case 2:
            return {pc(PcKey::left, shift), {}};
        case 3:
            return {pc(PcKey::right, shift), {}};
        case 4:
            return {pc(random() % 2 ? PcKey::roll_up : PcKey::roll_down), {}};
        case 5:
            return {pc(PcKey::home_clr, shift), {}};
        case 6:
            return {pc(random() % 2 ? PcKey::ins : PcKey::del), {}};
        case 7:
            return {KeyEvent::byte('V', shift), {}};
        case 8:
            // The modulus is the number of letters, which keeps the literal's terminating NUL from
            // being picked.
            return {byte("SZTREXC"[random() % 7]), {}};
        case 9:
            return {pc(PcKey::f2), {}};  // 25/20 lines
        case 10: {
            // Numbers run from 0 to 299 while a document has at most about 120 lines, so many
            // jumps aim past the end.
            std::string digits = std::to_string(random() % 300);
            std::vector<KeyEvent> after{byte(0x0B)};
            for (char c : digits) after.push_back(byte(c));
            // One entry in four is abandoned with ESC, the rest are confirmed with CR.
            after.push_back(byte(random() % 4 == 0 ? 0x1B : 0x0D));
            return {pc(PcKey::f3), after};  // jump
        }
        case 11:
            return {pc(PcKey::help), {byte('x')}};
        case 12:
            return {byte('q'), {byte('n')}};
        case 13:
            return {pc(PcKey::f8), {}};  // click
        default:
            return {pc(PcKey::f4),
                    {byte(0x0B), byte(static_cast<char>('1' + random() % 9)), byte(0x0D)}};
    }
}

TEST(ViewProperty, EveryKeyLeavesAWholeView) {
    WatchingHost host;
    testing::TempDir dir;
    // The fixed seed gives the same documents and scripts on every run, so the round and key in a
    // failure message can be reproduced. An added or removed call of random() changes everything
    // after it.
    std::mt19937 random(2026);
    int checked = 0;
    for (int round = 0; round < 150; ++round) {
        testing::reset_program_state(host);
        platform::reset_file_system();
        install_keys(1, program_labels);
        std::int16_t* p = settings.positions;
        p[window_left] = static_cast<std::int16_t>(random() % 80);
        // The right edge lies between the left edge and 79: with left at 70 the modulus is 10,
        // giving 70 to 79. Left is at most 79, so the modulus never reaches zero.
        p[window_right] =
            static_cast<std::int16_t>(p[window_left] + random() % (80 - p[window_left]));
        p[window_top] = static_cast<std::int16_t>(1 + random() % 24);
        // The same scheme for rows: top is 1 to 24 and bottom is top to 24, so a window of a
        // single row can occur.
        p[window_bottom] =
            static_cast<std::int16_t>(p[window_top] + random() % (25 - p[window_top]));
        p[indicator_y] = -1;  // off the window: the indicator draws over whatever row it is on
        // The margin is at most the number of window rows less one, so it always names a row
        // inside the window.
        p[jump_margin] =
            static_cast<std::int16_t>(random() % (p[window_bottom] - p[window_top] + 1));
        settings.switches[view_mode] = static_cast<std::int16_t>(random() % 3);
        for (int k = show_space; k <= show_control; ++k) {
            // No settings file is read here, so the marks are set directly in their resolved form,
            // a colour or -1.
            settings.switches[k] =
                random() % 2 ? settings.colours[space_mark + k - show_space] : std::int16_t{-1};
        }
        if (random() % 3 == 0) settings.switches[screen_lines] = 20;
        // The window was changed by hand, so the wrap width has to follow it: columns 10 to 49
        // give 40.
        wrap_width = static_cast<std::int16_t>(p[window_right] - p[window_left] + 1);
        dir.write("doc.txt", random_document(random));
        std::strcpy(file_name, dir.dos("doc.txt").c_str());
        ASSERT_EQ(load_document(), 0);
        draw_base_screen();

        // Which of the keys in the script the viewer reads.
        std::vector<bool> viewer_reads;
        host.keys.clear();
        for (int n = 0; n < 40; ++n) {
            ScriptKey k = random_key(random);
            host.keys.push_back(k.key);
            // One flag is pushed for each key pushed, so the number of a wait is also the index of
            // its flag.
            viewer_reads.push_back(true);
            for (const KeyEvent& e : k.after) {
                host.keys.push_back(e);
                viewer_reads.push_back(false);
            }
        }
        host.keys.push_back(KeyEvent::byte('q'));
        viewer_reads.push_back(true);
        host.keys.push_back(KeyEvent::byte('y'));
        viewer_reads.push_back(false);
        int read = 0;
        host.on_wait = [&] {
            // Keys read by boxes are counted too, before the early return; otherwise the flags
            // would drift out of step with the keys.
            int index = read++;
            if (index >= static_cast<int>(viewer_reads.size()) || !viewer_reads[index]) return;
            const ViewState& v = view_state;
            // A failed ASSERT leaves only this callback, not the test; the HasFatalFailure check
            // after the command loop does that.
            ASSERT_LT(v.top + v.cursor_row, v.line_count) << "round " << round << ", key " << index;
            ASSERT_LE(v.top, last_top_line(v)) << "round " << round << ", key " << index;
            ASSERT_GE(v.cursor_row, 0);
            ASSERT_LT(v.cursor_row, page_rows());
            // The comparison draws over the live screen, so both planes and the text screen state
            // are saved first.
            std::vector<std::uint8_t> codes(std::begin(machine.code_plane),
                                            std::end(machine.code_plane));
            std::vector<std::uint8_t> attributes(std::begin(machine.attribute_plane),
                                                 std::end(machine.attribute_plane));
            TextScreen screen = text_screen;
            clear_screen();
            redraw_window(v);
            for (int y = p[window_top]; y <= p[window_bottom]; ++y) {
                for (int x = p[window_left]; x <= p[window_right]; ++x) {
                    // A row takes 160 bytes and a cell two: column 10 of row 3 is at 3 * 160 + 20
                    // = 500.
                    int at = y * 160 + x * 2;
                    ASSERT_EQ(machine.code_plane[at], codes[at])
                        << "round " << round << ", key " << index << ", cell " << x << "," << y;
                    ASSERT_EQ(machine.code_plane[at + 1], codes[at + 1])
                        << "round " << round << ", key " << index << ", cell " << x << "," << y;
                }
            }
            // The viewer must go on from the screen it drew itself. If the fresh redraw were left
            // in place, it would repair a faulty partial update and hide its effect on later keys.
            std::memcpy(machine.code_plane, codes.data(), codes.size());
            std::memcpy(machine.attribute_plane, attributes.data(), attributes.size());
            text_screen = screen;
            ++checked;
        };
        command_loop();
        // The callback holds references to variables of this round, so it must not outlive them.
        host.on_wait = nullptr;
        ASSERT_TRUE(host.keys.empty()) << "round " << round;
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Each round has at most 41 viewer keys, 6150 in all; this bound catches a run in which the
    // comparison was mostly skipped.
    EXPECT_GT(checked, 3000);
}

}  // namespace
}  // namespace nzk
