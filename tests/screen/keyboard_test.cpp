/*
 * Each test scripts input on a fake host, calls the program's keyboard and sound functions, then
 * checks return values and what the host recorded. The fixture resets program state before each
 * test. Queued shift polls are used up in order, one for each call that reads a modifier.
 */
#include "screen/keyboard.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/settings.hpp"
#include "platform/machine.hpp"
#include "screen/key_definitions.hpp"
#include "support/scripted_machine.hpp"

namespace nzk {
namespace {

using platform::machine;
using platform::PcKey;

class KeyboardTest : public testing::MachineTest {};

TEST_F(KeyboardTest, ClickFollowsTheSwitchAndBuzzDoesNot) {
    struct Case {
        int click_switch;
        std::function<void()> sound;
        std::vector<std::uint32_t> heard;
    } cases[] = {
        {1, [] { key_click(click_length); }, {0x7FF}},
        {0, [] { key_click(click_length); }, {}},
        {2, [] { key_click(beep_length); }, {}},
        {-1, [] { key_click(beep_length); }, {}},
        {0, [] { buzz(beep_length); }, {0x5FFF}},
        {2, [] { buzz(click_length); }, {0x7FF}},
        {1, [] { buzz(0xFFFF); }, {0xFFFF}},
        {1, [] { buzz(0); }, {}},  // on and off at once, no count between
    };
    for (const Case& c : cases) {
        // The fixture resets once per test, not per row. The switch is set after this reset, which
        // would otherwise put it back to its start value.
        testing::reset_program_state(host);
        host.sounds.clear();
        settings.switches[click] = static_cast<std::int16_t>(c.click_switch);
        c.sound();
        EXPECT_EQ(host.sounds, c.heard) << "click " << c.click_switch;
        EXPECT_FALSE(machine.buzzer_on);
    }
}

TEST_F(KeyboardTest, BuzzerPort) {
    set_buzzer(1);
    EXPECT_TRUE(machine.buzzer_on);
    set_buzzer(2);
    EXPECT_FALSE(machine.buzzer_on);
}

TEST_F(KeyboardTest, ShiftAndCtrlAreReadLiveOnEveryCall) {
    struct Case {
        bool shift, ctrl;
        int shift_result, ctrl_result;
    } cases[] = {
        {false, false, 0, 0},
        {true, false, 1, 0},
        {false, true, 0, 1},
        {true, true, 1, 1},
    };
    for (const Case& c : cases) {
        // Two equal polls, because shift_held and ctrl_held below each use one.
        host.shift_polls.push_back({c.shift, c.ctrl});
        host.shift_polls.push_back({c.shift, c.ctrl});
        EXPECT_EQ(shift_held(), c.shift_result);
        EXPECT_EQ(ctrl_held(), c.ctrl_result);
    }
    // The polls differ, so a shift state remembered from the first call would fail the second
    // check.
    host.shift_polls.push_back({true, true});
    host.shift_polls.push_back({false, false});
    EXPECT_EQ(shift_held(), 1);
    EXPECT_EQ(shift_held(), 0);
}

TEST_F(KeyboardTest, FunctionKeyArrivesAsTwoBytesAndFlushDropsTheRest) {
    install_keys(0, key_labels);
    host.press(PcKey::f1);
    EXPECT_EQ(read_key(), 0x02);
    // One byte of F1 is still pending here; without the flush it would come back in place of F2's
    // 0x02.
    flush_keys();
    EXPECT_EQ(host.flushes, 1);
    host.press(PcKey::f2);
    host.type("\xE9");
    EXPECT_EQ(read_key(), 0x02);
    EXPECT_EQ(read_key(), 0x31);
    EXPECT_EQ(read_key(), 0xE9);  // bytes above 7Fh come back unsigned
    // Four reads but three waits: 0x31 was already pending from the F2 press.
    EXPECT_EQ(host.key_waits, 3);
}

}  // namespace
}  // namespace nzk
