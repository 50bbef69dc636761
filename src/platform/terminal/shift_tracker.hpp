// The live SHIFT and CTRL state of the BIOS byte, from the best source the terminal has:
// the kitty protocol's press/repeat/release events, the Linux console's shift state, or
// a heuristic on the auto-repeat stream of SHIFT-modified keys.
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

    // Every decoded key, as it arrives (repeats and releases included).
    void key_seen(const Decoded& key);
    // A key is being taken by the machine: typed capitals count as SHIFT, CTRL keys as CTRL.
    void key_taken(const KeyEvent& key);
    ShiftState state();

    // Heuristic timing, overridable for slow links.
    std::uint64_t first_repeat_ms = 1000;
    std::uint64_t min_release_ms = 60;
    std::uint64_t max_release_ms = 250;

private:
    Clock clock_;
    ConsoleQuery console_;
    ShiftSource source_ = ShiftSource::heuristic;
    // ... state owned by the implementation
    friend struct ShiftTrackerAccess;
};

}  // namespace nzk::platform::terminal
