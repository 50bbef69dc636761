/*
 * Answers whether SHIFT and CTRL are held, from two kinds of memory: what the arriving keys showed
 * and the modifiers of the key the machine took last. key_seen() updates both the reported
 * modifiers and the auto-repeat record whatever the source is, so the heuristic has data ready
 * when a console query fails. state() picks one of them, or the console's bits, by source_ and
 * then adds the key being read.
 */
#include "platform/terminal/shift_tracker.hpp"

#include <algorithm>
#include <utility>

namespace nzk::platform::terminal {

namespace {

// Shift bits of the Linux console's shift state (1 << KG_SHIFT, 1 << KG_CTRL).
constexpr int console_shift = 0x01;
constexpr int console_ctrl = 0x04;

// Weight of a new gap in the running average of auto-repeat gaps.
constexpr double gap_weight = 0.25;

bool same_key(const KeyEvent& a, const KeyEvent& b) {
    return a.key == b.key && a.length == b.length &&
           std::equal(a.bytes, a.bytes + std::min<int>(a.length, 4), b.bytes);
}

bool same_key_and_modifiers(const KeyEvent& a, const KeyEvent& b) {
    return same_key(a, b) && a.shift == b.shift && a.ctrl == b.ctrl;
}

}  // namespace

ShiftTracker::ShiftTracker(Clock clock) : clock_(std::move(clock)) {}

void ShiftTracker::use_kitty() {
    source_ = ShiftSource::kitty;
}

void ShiftTracker::use_linux_console(ConsoleQuery query) {
    console_ = std::move(query);
    source_ = ShiftSource::linux_console;
}

KeyEvent ShiftTracker::resolve(const Decoded& key) const {
    const KeyEvent& e = key.key;
    if (source_ != ShiftSource::linux_console || key.kind != Decoded::Kind::key ||
        key.modifiers_reported || e.key != PcKey::f1 || !e.shift || e.ctrl || !console_) {
        return e;
    }
    int bits = console_();
    if (bits < 0 || (bits & console_shift) != 0) return e;
    return KeyEvent::pc(PcKey::help);
}

void ShiftTracker::key_seen(const Decoded& key) {
    if (key.kind != Decoded::Kind::key) return;
    const KeyEvent& e = key.key;
    std::uint64_t now = clock_();

    if (!key.modifiers_reported) {
        reported_ = {};  // sent in the legacy way: no release will follow it
    } else if (key.action == KeyAction::release) {
        // Modifiers are left out of this match: SHIFT may be let go before the key, and the
        // release then carries other modifiers than the press did.
        if (same_key(e, reported_key_)) reported_ = {};
    } else {
        reported_ = {e.shift, e.ctrl};
        reported_key_ = e;
    }

    if (key.action == KeyAction::release) {
        if (have_last_ && same_key(e, last_)) have_last_ = repeating_ = false;
        return;
    }
    if (!e.shift && !e.ctrl) {
        have_last_ = repeating_ = false;
        return;
    }
    bool again = have_last_ && same_key_and_modifiers(e, last_);
    std::uint64_t gap = again ? now - last_ms_ : 0;
    // The gap before the first repeat is the typematic delay; repeating_ is still false then,
    // which keeps it out of the average.
    if (again && repeating_ && gap <= max_release_ms) {
        // From an average of 40, a gap of 20 gives 40 + 0.25 * (20 - 40) = 35.
        average_gap_ms_ += gap_weight * (static_cast<double>(gap) - average_gap_ms_);
    }
    // The first repeat comes after the typematic delay; the ones after at its rate.
    repeating_ = key.action == KeyAction::repeat || (again && gap <= first_repeat_ms);
    last_ = e;
    last_ms_ = now;
    have_last_ = true;
}

void ShiftTracker::key_taken(const KeyEvent& key) {
    being_read_ = {key.shift, key.ctrl};
}

void ShiftTracker::keys_flushed() {
    being_read_ = {};
}

std::uint64_t ShiftTracker::release_ms() const {
    // Adding 0.5 rounds to the nearest millisecond. An average of 40 gives 100; with the default
    // limits, 20 gives 50, raised to 60, and 120 gives 300, cut to 250.
    auto window = static_cast<std::uint64_t>(2.5 * average_gap_ms_ + 0.5);
    return std::max(min_release_ms, std::min(max_release_ms, window));
}

ShiftState ShiftTracker::heuristic_state(std::uint64_t now) const {
    // The test of now against last_ms_ comes before the subtraction, which is unsigned and would
    // wrap to a huge value.
    if (!have_last_ || !repeating_ || now < last_ms_ || now - last_ms_ >= release_ms()) return {};
    return {last_.shift, last_.ctrl};
}

ShiftState ShiftTracker::state() {
    std::uint64_t now = clock_();
    ShiftState s;
    switch (source_) {
        case ShiftSource::kitty:
            s = reported_;
            break;
        case ShiftSource::linux_console: {
            // A query that was never set counts as a failed one.
            int bits = console_ ? console_() : -1;
            if (bits >= 0) {
                s = {(bits & console_shift) != 0, (bits & console_ctrl) != 0};
            } else {
                s = heuristic_state(now);
            }
            break;
        }
        case ShiftSource::heuristic:
            s = heuristic_state(now);
            break;
    }
    s.shift = s.shift || being_read_.shift;
    s.ctrl = s.ctrl || being_read_.ctrl;
    return s;
}

}  // namespace nzk::platform::terminal
