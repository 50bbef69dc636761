// The live SHIFT and CTRL state of the BIOS byte, from the best source the terminal has:
// the kitty protocol's press/repeat/release events, the Linux console's shift state, or
// a heuristic on the auto-repeat stream of SHIFT-modified keys.
//
// Driving it: give every decoded item to key_seen() as it arrives (before state() is asked
// again), with its key first passed through resolve(); call key_taken() when the machine
// takes a key and keys_flushed() when it drops its type-ahead. state() is then:
// - kitty: the modifiers of the last key press or repeat the terminal reported; a release
//   of that key, or a key sent without modifiers, ends them;
// - Linux console: the kernel's bits, polled on every call (the heuristic when the query
//   fails);
// - heuristic: a SHIFT or CTRL key counts as held once its auto-repeat has started (the
//   same key again within first_repeat_ms), and while repeats keep coming within the
//   release window; a plain key or another key or modifier state ends it;
// and in every mode also the modifiers of the key being read, from key_taken() until
// keys_flushed() or the next key_taken(). So a single SHIFT+down reads as SHIFT held
// while the machine handles it and not after the first flush: one step; a typed capital
// reads as SHIFT held. Without keys_flushed() a single press would scroll on forever.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine.hpp"
#include "platform/terminal/key_decoder.hpp"

namespace nzk::platform::terminal {

enum class ShiftSource : std::uint8_t { kitty, linux_console, heuristic };

class ShiftTracker {
public:
    // Milliseconds on a monotonic clock; tests pass a fake one.
    using Clock = std::function<std::uint64_t()>;
    // Linux console: returns the kernel's shift bits (TIOCL_GETSHIFTSTATE), or -1.
    using ConsoleQuery = std::function<int()>;

    explicit ShiftTracker(Clock clock);

    void use_kitty();
    void use_linux_console(ConsoleQuery query);
    ShiftSource source() const { return source_; }

    // The key a decoded key press stands for. The Linux console sends the same string for
    // F11 and SHIFT+F1, so there a SHIFT+F1 the terminal did not report modifiers for is
    // HELP unless the console says SHIFT is held; when the query fails it stays SHIFT+F1.
    KeyEvent resolve(const Decoded& key) const;

    // Every decoded key, as it arrives (repeats and releases included).
    void key_seen(const Decoded& key);
    // A key is being taken by the machine: typed capitals count as SHIFT, CTRL keys as CTRL.
    void key_taken(const KeyEvent& key);
    // The machine flushed its type-ahead: the key taken last is no longer being read.
    void keys_flushed();
    ShiftState state();

    // Heuristic timing, overridable for slow links.
    std::uint64_t first_repeat_ms = 1000;
    std::uint64_t min_release_ms = 60;
    std::uint64_t max_release_ms = 250;
    // The heuristic's release window now: 2.5 times the average repeat gap, within
    // min_release_ms and max_release_ms.
    std::uint64_t release_ms() const;

private:
    Clock clock_;
    ConsoleQuery console_;
    ShiftSource source_ = ShiftSource::heuristic;
    ShiftState being_read_;  // the modifiers of the key the machine took last
    // kitty: the modifiers of the last reported key, and that key
    ShiftState reported_;
    KeyEvent reported_key_;
    // heuristic: the last SHIFT or CTRL key, when it came, whether it is auto-repeating
    bool have_last_ = false;
    KeyEvent last_;
    std::uint64_t last_ms_ = 0;
    bool repeating_ = false;
    double average_gap_ms_ = 40.0;
    ShiftState heuristic_state(std::uint64_t now) const;
};

}  // namespace nzk::platform::terminal
