/*
 * Drives a ShiftTracker through a clock the tests set by hand and checks when it reports SHIFT and
 * CTRL as held. Decoded key events go in through key_seen, and state() is then read at chosen
 * moments. By default the tracker infers a hold from the timing of repeated keys; the later tests
 * switch it to kitty events or to a polled Linux console query, which take precedence over timing.
 * The last test checks how resolve() uses the console's bits to tell two keys apart that send the
 * same bytes.
 */
#include "platform/terminal/shift_tracker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace nzk::platform::terminal {
namespace {

// The flags after the key are SHIFT, then CTRL.
const KeyEvent shift_down = KeyEvent::pc(PcKey::down, true);
const KeyEvent shift_up = KeyEvent::pc(PcKey::up, true);
const KeyEvent ctrl_down = KeyEvent::pc(PcKey::down, false, true);
const KeyEvent plain_down = KeyEvent::pc(PcKey::down);

class ShiftTrackerTest : public testing::Test {
protected:
    std::uint64_t now = 10000;
    // The clock reads the fixture's `now` on each call, so advancing `now` is all it takes to let
    // time pass. Trackers swapped in by the tests share it, and time runs on from one table row to
    // the next.
    ShiftTracker tracker{[this] { return now; }};

    // With `reported` left false the key counts as a legacy one, whose release never arrives;
    // kitty events pass true.
    void seen(const KeyEvent& key, KeyAction action = KeyAction::press, bool reported = false) {
        Decoded d;
        d.key = key;
        d.action = action;
        d.modifiers_reported = reported;
        tracker.key_seen(d);
    }
    // A key held down: the press, then after the typematic delay repeats `interval` apart.
    void hold(const KeyEvent& key, std::uint64_t interval, int repeats, std::uint64_t delay = 500) {
        seen(key);
        now += delay;
        for (int i = 0; i < repeats; ++i) {
            seen(key);
            // No time is added after the last repeat, so on return `now` is the moment that key
            // was seen. hold(key, 33, 10) started at 10000 repeats first at 10500 and last at
            // 10797.
            if (i + 1 < repeats) now += interval;
        }
    }
    bool shift() { return tracker.state().shift; }
    bool ctrl() { return tracker.state().ctrl; }
};

TEST_F(ShiftTrackerTest, SinglePressIsNotHeld) {
    seen(shift_down);
    EXPECT_FALSE(shift());
    now += 30;
    EXPECT_FALSE(shift());
}

TEST_F(ShiftTrackerTest, AutoRepeatIsHeldUntilTheReleaseWindowEnds) {
    // The limits show at both ends: 10 ms gives 25, raised to 60, and 150 ms gives 375, cut to
    // 250. In between, 33 ms gives 82.5, which the tolerance of 1 below lets round either way.
    struct {
        std::uint64_t interval;
        std::uint64_t window;  // 2.5 x the interval, within 60..250 ms
    } cases[] = {{30, 75}, {33, 83}, {40, 100}, {92, 230}, {10, 60}, {150, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        ShiftTracker fresh{[this] { return now; }};
        std::swap(tracker, fresh);
        hold(shift_down, c.interval, 30);
        EXPECT_NEAR(static_cast<double>(tracker.release_ms()), static_cast<double>(c.window), 1.0);
        std::uint64_t last = now;
        EXPECT_TRUE(shift());
        EXPECT_FALSE(ctrl());
        // The margins of 2 before and 1 after keep the checks clear of rounding: for a window of
        // 83, still held at 81 and let go at 84.
        now = last + c.window - 2;
        EXPECT_TRUE(shift());
        now = last + c.window + 1;
        EXPECT_FALSE(shift());
    }
}

TEST_F(ShiftTrackerTest, FirstRepeatMustComeWithinTheTypematicDelay) {
    seen(shift_down);
    now += 1500;
    seen(shift_down);  // pressed again, not repeated
    EXPECT_FALSE(shift());
    // A gap of 600 ms still counts as the delay before the first repeat, while 1500 ms does not.
    // The late press starts a new wait instead of being lost.
    now += 600;
    seen(shift_down);  // the key repeats now
    EXPECT_TRUE(shift());
}

TEST_F(ShiftTrackerTest, OtherKeysEndTheHold) {
    // Even the rows whose next key carries CTRL expect it not held, since that key has been seen
    // only once.
    struct {
        const char* what;
        KeyEvent next;
        bool shift_after;
        bool ctrl_after;
    } cases[] = {
        {"plain key", plain_down, false, false},
        {"other modifier", ctrl_down, false, false},
        {"more modifiers", KeyEvent::pc(PcKey::down, true, true), false, false},
        {"other key", shift_up, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShiftTracker fresh{[this] { return now; }};
        std::swap(tracker, fresh);
        hold(shift_down, 33, 10);
        ASSERT_TRUE(shift());
        // 5 ms is well inside the release window of about 83 ms, so only the next key can have
        // ended the hold.
        now += 5;
        seen(c.next);
        EXPECT_EQ(shift(), c.shift_after);
        EXPECT_EQ(ctrl(), c.ctrl_after);
    }
}

TEST_F(ShiftTrackerTest, RepliesDoNotEndTheHold) {
    hold(shift_down, 33, 10);
    Decoded reply;
    reply.kind = Decoded::Kind::cursor_report;
    // Terminal replies come through the same call as keys, but must not count as another key.
    tracker.key_seen(reply);
    EXPECT_TRUE(shift());
}

TEST_F(ShiftTrackerTest, CtrlRepeatsAreHeldLikeShift) {
    hold(ctrl_down, 33, 10);
    EXPECT_TRUE(ctrl());
    EXPECT_FALSE(shift());
    // Longer than the 250 ms upper limit of the window, so the hold is over whatever the interval.
    now += 300;
    EXPECT_FALSE(ctrl());
}

TEST_F(ShiftTrackerTest, KeyBeingReadCarriesItsModifiersUntilTheFlush) {
    struct {
        KeyEvent key;
        bool shift;
        bool ctrl;
    } cases[] = {
        {KeyEvent::byte('V', true), true, false},
        {KeyEvent::byte(0x03, false, true), false, true},
        {shift_down, true, false},
        {KeyEvent::byte('v'), false, false},
    };
    for (const auto& c : cases) {
        // One press alone is not a hold, so the modifiers expected below can come only from
        // key_taken.
        seen(c.key);
        tracker.key_taken(c.key);
        EXPECT_EQ(shift(), c.shift);
        EXPECT_EQ(ctrl(), c.ctrl);
        now += 2000;  // still being read, however long it takes
        EXPECT_EQ(shift(), c.shift);
        tracker.keys_flushed();
        EXPECT_FALSE(shift());
        EXPECT_FALSE(ctrl());
    }
}

TEST_F(ShiftTrackerTest, HeldKeyStillReadsHeldAfterTheFlush) {
    hold(shift_down, 33, 10);
    tracker.key_taken(shift_down);
    tracker.keys_flushed();
    // The clock has not moved since the last repeat, so the release window is still open and the
    // hold outlasts the key that was read.
    EXPECT_TRUE(shift());
}

TEST_F(ShiftTrackerTest, KittyEventsAreExact) {
    tracker.use_kitty();
    EXPECT_EQ(tracker.source(), ShiftSource::kitty);
    seen(shift_down, KeyAction::press, true);
    EXPECT_TRUE(shift());  // held from the first press on, with no repeat needed
    now += 5000;
    EXPECT_TRUE(shift());
    seen(shift_down, KeyAction::repeat, true);
    EXPECT_TRUE(shift());
    seen(KeyEvent::byte('a'), KeyAction::release, true);  // another key let go
    EXPECT_TRUE(shift());
    seen(shift_down, KeyAction::release, true);
    EXPECT_FALSE(shift());

    // A repeat whose press was never seen still sets the modifiers, as each event for the key
    // carries their current state.
    seen(KeyEvent::pc(PcKey::up, false, true), KeyAction::repeat, true);
    EXPECT_TRUE(ctrl());
    seen(KeyEvent::pc(PcKey::up), KeyAction::repeat, true);  // CTRL let go, the key repeats
    EXPECT_FALSE(ctrl());

    seen(shift_down, KeyAction::press, true);
    seen(plain_down);  // a legacy key has no release to wait for
    EXPECT_FALSE(shift());
}

TEST_F(ShiftTrackerTest, LinuxConsoleBitsArePolledOnEveryCall) {
    int bits = 0;
    int queries = 0;
    tracker.use_linux_console([&] {
        ++queries;
        return bits;
    });
    EXPECT_EQ(tracker.source(), ShiftSource::linux_console);
    // Bit 0x01 reads as SHIFT and 0x04 as CTRL; 0x0A and 0x30 check that other bits set neither.
    struct {
        int bits;
        bool shift;
        bool ctrl;
    } cases[] = {{0x00, false, false}, {0x01, true, false},  {0x04, false, true},
                 {0x05, true, true},   {0x0A, false, false}, {0x30, false, false}};
    for (const auto& c : cases) {
        bits = c.bits;
        ShiftState s = tracker.state();
        EXPECT_EQ(s.shift, c.shift) << c.bits;
        EXPECT_EQ(s.ctrl, c.ctrl) << c.bits;
    }
    // One query for each of the six state() calls above: the answer is neither cached nor asked
    // for twice.
    EXPECT_EQ(queries, 6);

    bits = 0;
    hold(shift_down, 33, 10);  // the console knows better than the key stream
    EXPECT_FALSE(shift());
    bits = -1;  // the query failed: back to the key stream
    // `now` still stands at the last repeat, so the hold recorded while the console was answering
    // is there to fall back on.
    EXPECT_TRUE(shift());
}

// What the tracker makes of a key as a decoder hands it over.
Decoded decoded(const std::string& bytes) {
    KeyDecoder d;
    d.add_sequence("\x1b[23~", KeyEvent::pc(PcKey::f1, true));  // as the linux entry has kf11
    d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    Decoded item;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one.
    EXPECT_TRUE(d.next(item, true)) << bytes;
    return item;
}

// Help is expected only if three things meet: the console is the source, its query succeeds with
// the SHIFT bit clear, and the key came as ESC [ 23 ~. The xterm form decodes to SHIFT+F1 too but
// stays so with SHIFT up, so the decoded key alone does not decide it.
TEST_F(ShiftTrackerTest, LinuxConsoleTellsHelpFromShiftF1ByTheShiftKey) {
    const KeyEvent help = KeyEvent::pc(PcKey::help);
    const KeyEvent shift_f1 = KeyEvent::pc(PcKey::f1, true);
    const KeyEvent f1 = KeyEvent::pc(PcKey::f1);
    struct {
        const char* what;
        ShiftSource source;
        const char* bytes;
        int bits;  // the console's answer at that moment
        KeyEvent expected;
    } cases[] = {
        {"SHIFT up", ShiftSource::linux_console, "\x1b[23~", 0x00, help},
        {"CTRL alone", ShiftSource::linux_console, "\x1b[23~", 0x04, help},
        {"SHIFT down", ShiftSource::linux_console, "\x1b[23~", 0x01, shift_f1},
        {"SHIFT and CTRL down", ShiftSource::linux_console, "\x1b[23~", 0x05, shift_f1},
        {"query failed", ShiftSource::linux_console, "\x1b[23~", -1, shift_f1},
        {"xterm form", ShiftSource::linux_console, "\x1b[1;2P", 0x00, shift_f1},
        {"plain F1", ShiftSource::linux_console, "\x1b[[A", 0x00, f1},
        {"kitty", ShiftSource::kitty, "\x1b[23~", 0x00, shift_f1},
        {"heuristic", ShiftSource::heuristic, "\x1b[23~", 0x00, shift_f1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShiftTracker fresh{[this] { return now; }};
        if (c.source == ShiftSource::linux_console) {
            // Capturing the row by reference is sound because `fresh` ends with this pass of the
            // loop, before the row does.
            fresh.use_linux_console([&c] { return c.bits; });
        } else if (c.source == ShiftSource::kitty) {
            fresh.use_kitty();
        }
        KeyEvent e = fresh.resolve(decoded(c.bytes));
        EXPECT_EQ(e.key, c.expected.key);
        EXPECT_EQ(e.shift, c.expected.shift);
        EXPECT_EQ(e.ctrl, c.expected.ctrl);
        EXPECT_EQ(e.length, 0);
    }
}

}  // namespace
}  // namespace nzk::platform::terminal
