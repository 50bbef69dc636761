// Input from the terminal: waiting for it, reading it, decoding it into the queue of key
// events, and the stop keys that cut a long piece of work short.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/terminal/raw_mode_and_signals.hpp"
#include "platform/terminal/terminal_host.hpp"

namespace nzk::platform::terminal {

void TerminalHost::read_typed_input() {
    for (int i = 0; i < 64 && !closed_terminal_; ++i) {
        pollfd fd{in_, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) break;
        read_available();
    }
}

void TerminalHost::settle_escape() {
    // Bounded: a terminal that keeps sending cut sequences must not hold the work up.
    for (int i = 0; i < 4 && decoder_.has_partial() && !closed_terminal_; ++i) {
        if (ending_signal_number != 0) break;
        wait_for_input(escape_delay_ms_);
    }
}

bool TerminalHost::take_stop_key(std::size_t first) {
    auto stop = std::find_if(keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.end(),
                             [](const KeyEvent& k) {
                                 return k.key == PcKey::text && k.length == 1 &&
                                        (k.bytes[0] == 0x1B || k.bytes[0] == 0x03);
                             });
    if (stop == keys_.end()) return false;
    // What was typed after it is the viewer's.
    keys_.erase(keys_.begin(), stop + 1);
    tracker_->keys_flushed();
    return true;
}

void TerminalHost::decode(bool timed_out) {
    Decoded d;
    while (decoder_.next(d, timed_out)) {
        switch (d.kind) {
            case Decoded::Kind::key:
                d.key = tracker_->resolve(d);
                tracker_->key_seen(d);
                if (d.action != KeyAction::release) keys_.push_back(d.key);
                break;
            case Decoded::Kind::mouse:
                // Only presses and the wheel: they are not keys, and the shift tracker
                // does not see them.
                if (mouse_ && d.action == KeyAction::press) keys_.push_back(d.key);
                break;
            case Decoded::Kind::cursor_report:
                saw_cursor_report_ = true;
                reported_column_ = d.column;
                break;
            case Decoded::Kind::kitty_flags:
                saw_kitty_flags_ = true;
                break;
            case Decoded::Kind::device_attributes:
                saw_device_attributes_ = true;
                break;
        }
    }
}

void TerminalHost::read_available() {
    std::uint8_t buffer[4096];
    ssize_t n = read(in_, buffer, sizeof buffer);
    if (n > 0) {
        decoder_.feed(buffer, static_cast<std::size_t>(n));
        decode(false);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        closed_terminal_ = true;  // the terminal has gone away
    }
}

void TerminalHost::wait_for_input(int timeout_ms) {
    bool partial = decoder_.has_partial();
    bool escape_limits = partial && (timeout_ms < 0 || timeout_ms >= escape_delay_ms_);
    int timeout = escape_limits ? escape_delay_ms_ : timeout_ms;
    pollfd fds[2] = {{in_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int r = poll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout);
    if (r < 0) return;  // a signal: the caller looks at the flags
    if (wake_pipe[0] >= 0 && (fds[1].revents & POLLIN)) drain_wake_pipe();
    if (fds[0].revents & POLLNVAL) {
        closed_terminal_ = true;
    } else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        read_available();
    } else if (r == 0 && escape_limits) {
        decode(true);  // nothing followed the ESC: it was the ESC key
    }
}

}  // namespace nzk::platform::terminal
