#include "platform/terminal/terminal_host.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal/raw_mode_and_signals.hpp"
#include "platform/terminal/terminal_capabilities.hpp"
#include "platform/terminal/terminfo.hpp"

namespace nzk::platform::terminal {

namespace {

// Fast-scroll pace: shift_state polls at least this far apart (50 steps a second).
constexpr std::uint64_t scroll_step_ms = 20;

int linux_shift_state(int fd) {
    char argument = TIOCL_GETSHIFTSTATE;
    if (ioctl(fd, TIOCLINUX, &argument) < 0) return -1;
    return static_cast<unsigned char>(argument);
}

// Milliseconds of ESC delay: $ESCDELAY as curses reads it, else 25.
int escape_delay() {
    const char* value = std::getenv("ESCDELAY");
    if (value == nullptr || *value == 0) return 25;
    char* end = nullptr;
    long ms = std::strtol(value, &end, 10);
    if (end == value || ms < 0) return 25;
    return ms > 30000 ? 30000 : static_cast<int>(ms);
}

}  // namespace

TerminalHost::TerminalHost() : tracker_(std::make_unique<ShiftTracker>(now_ms)) {
    // Over a slow link auto-repeats arrive unevenly: the user may fix the longest gap that
    // still counts as SHIFT held.
    if (const char* gap = std::getenv("NZK_REPEAT_GAP_MS")) {
        long ms = std::strtol(gap, nullptr, 10);
        if (ms >= 20 && ms <= 2000) {
            tracker_->min_release_ms = static_cast<std::uint64_t>(ms);
            tracker_->max_release_ms = static_cast<std::uint64_t>(ms);
        }
    }
}

TerminalHost::~TerminalHost() {
    close();
}

bool TerminalHost::open(std::string& error) {
    if (opened_) return true;
    if (isatty(in_) != 1 || isatty(out_) != 1) {
        error = "the keys and the screen must be a terminal";
        return false;
    }
    if (!save_modes(in_, out_)) {
        error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
        return false;
    }
    const char* term = std::getenv("TERM");
    // A terminal the terminfo database knows to have no cursor addressing (dumb, a
    // printing one) would show escape sequences as text. One it does not know at all is
    // taken to be ANSI.
    bool known = load_terminfo(out_);
    caps_ = choose_capabilities(term, known);
    if (!caps_.addressable) {
        error = std::string("the terminal (TERM=") + (term != nullptr ? term : "") +
                ") cannot place the cursor";
        return false;
    }
    writer_ = std::make_unique<ScreenWriter>(caps_.writer);

    escape_delay_ms_ = escape_delay();
    install_handlers();
    active_host = this;
    static bool registered = false;
    if (!registered) {
        std::atexit(close_at_exit);
        registered = true;
    }
    decoder_.load_terminfo();

    opened_ = true;
    build_restore_string();
    enter();
    probe();
    update_size();
    writer_->invalidate();
    return true;
}

// The start-up probe's answers, awaited once, and what they decide (the probe is sent from
// terminal_capabilities.cpp).
void TerminalHost::finish_probe() {
    if (!probing_) return;
    probing_ = false;
    for (std::uint64_t now = now_ms(); !saw_device_attributes_ && now < probe_deadline_ms_;
         now = now_ms()) {
        wait_for_input(static_cast<int>(probe_deadline_ms_ - now));
    }
    if (asked_width_) {
        ambiguous_ = saw_cursor_report_ && reported_column_ == 3 ? AmbiguousWidth::wide
                                                                 : AmbiguousWidth::narrow;
        write_all("\r" + caps_.clear_line);  // the probe's line goes at once
    }
    kitty_ = saw_kitty_flags_;
    if (kitty_) {
        // Report event types (1 disambiguate | 2 event types) for the live SHIFT state.
        write_all("\x1b[>3u");
        tracker_->use_kitty();
        build_restore_string();
    } else {
        int fd = in_;
        if (linux_shift_state(fd) >= 0)
            tracker_->use_linux_console([fd] { return linux_shift_state(fd); });
    }
    build_glyphs(ambiguous_);
}

std::uint64_t TerminalHost::milliseconds() {
    return now_ms();
}

bool TerminalHost::busy(int fd) {
    check_events();
    if (!working_) {
        // Keys typed before the work began are keys for the viewer, not a stop.
        working_ = true;
        ++works_;
        read_typed_input();
        settle_escape();
        // Work shorter than a frame is not shown on its way: what it ends with is.
        last_present_ms_ = now_ms();
    }
    std::size_t first = keys_.size();
    present(false);
    // While a read waits, DOS's idle interrupt runs this often, and what it draws is shown.
    constexpr int idle_ms = 100;
    for (int timeout = 0;; timeout = idle_ms) {
        read_typed_input();
        settle_escape();
        if (take_stop_key(first)) return true;
        check_events();
        if (fd < 0) return false;
        // Waiting for a pipe: the screen is shown as it stands, and a key or a signal ends
        // the wait as well as data does.
        if (timeout != 0) present(true);
        pollfd fds[3] = {{fd, POLLIN, 0}, {in_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        int r = poll(fds, wake_pipe[0] >= 0 ? 3 : 2, timeout);
        if (r > 0 && fds[0].revents != 0) return false;  // data, or an end read() reports
        if (r > 0 && (fds[2].revents & POLLIN)) drain_wake_pipe();
        if (r == 0 && timeout != 0) dos_idle();
    }
}

void TerminalHost::check_events() {
    if (ending_signal_number != 0) throw ProgramExit{128 + ending_signal_number};
    if (closed_terminal_) throw ProgramExit{1};
    if (stop_pending) {
        // Stopped by kill -TSTP: give the terminal back while stopped, take it on return.
        stop_pending = 0;
        leave();
        stop_process();
        continue_pending = 0;
        enter();
        resize_pending = 1;
    }
    if (continue_pending) {
        // Stopped from outside: someone may have reset the modes meanwhile. Leaving first
        // keeps the kitty pushes and pops paired.
        continue_pending = 0;
        leave();
        enter();
        resize_pending = 1;
    }
    if (resize_pending) {
        resize_pending = 0;
        update_size();
        writer_->invalidate();
    }
}

KeyEvent TerminalHost::next_key() {
    finish_probe();
    working_ = false;
    for (;;) {
        check_events();
        if (!keys_.empty()) {
            present(false);
            KeyEvent key = keys_.front();
            keys_.pop_front();
            if (key.key != PcKey::mouse) tracker_->key_taken(key);
            return key;
        }
        present(true);
        wait_for_input(-1);
    }
}

void TerminalHost::discard_typed_keys() {
    finish_probe();
    working_ = false;
    read_typed_input();
    keys_.clear();
    // The key that was being read is gone too: its SHIFT no longer counts as held.
    tracker_->keys_flushed();
}

ShiftState TerminalHost::shift_state() {
    finish_probe();
    working_ = false;
    check_events();
    // A poll after the screen changed is a step of a fast scroll: it is shown, no faster
    // than the terminal takes it, and at a steady pace. A poll that finds nothing new
    // (SHIFT and CTRL read one after the other for a key) does not wait.
    bool changed =
        std::memcmp(polled_codes_, machine.code_plane, sizeof polled_codes_) != 0 ||
        std::memcmp(polled_attributes_, machine.attribute_plane, sizeof polled_attributes_) != 0;
    if (changed) {
        std::memcpy(polled_codes_, machine.code_plane, sizeof polled_codes_);
        std::memcpy(polled_attributes_, machine.attribute_plane, sizeof polled_attributes_);
        if (present(true)) tcdrain(out_);
        std::uint64_t now = now_ms();
        if (now - last_shift_poll_ms_ < scroll_step_ms) {
            sleep_interruptibly(scroll_step_ms - (now - last_shift_poll_ms_));
        }
    } else {
        present(false);
    }
    read_typed_input();
    last_shift_poll_ms_ = now_ms();
    check_events();
    return tracker_->state();
}

}  // namespace nzk::platform::terminal
