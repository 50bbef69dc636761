#include "platform/terminal/terminal_host.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_capabilities.hpp"
#include "platform/terminal/terminfo.hpp"

namespace nzk::platform::terminal {

namespace {

// Fast-scroll pace: shift_state polls at least this far apart (50 steps a second).
constexpr std::uint64_t scroll_step_ms = 20;
// At most one picture a frame when the viewer presents without waiting.
constexpr std::uint64_t frame_ms = 16;
// How long the start-up queries may take before the terminal counts as silent.
constexpr std::uint64_t probe_ms = 200;
// The long beep: the shortest sound the terminal's bell stands for.
constexpr std::uint32_t beep_iterations = 0x5FFF;
// How long the restore string may wait for a terminal that has stopped reading.
constexpr int leave_ms = 500;

// State the signal handlers see: plain values only.
volatile sig_atomic_t ending_signal_number = 0;
volatile sig_atomic_t resize_pending = 0;
volatile sig_atomic_t continue_pending = 0;
volatile sig_atomic_t stop_pending = 0;
int wake_pipe[2] = {-1, -1};
int tty_in = 0;
int tty_out = 1;
termios saved_modes;
bool saved_modes_valid = false;
// What gives the terminal back, written by the signal handlers with write(). Two copies:
// a new one is filled while the handlers may still read the other.
char restore_bytes[2][512];
std::size_t restore_length[2] = {0, 0};
volatile sig_atomic_t restore_current = 0;
volatile sig_atomic_t terminal_taken = 0;
alignas(16) char alternate_stack[64 * 1024];
TerminalHost* active_host = nullptr;

std::uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

void wake() {
    int saved = errno;
    if (wake_pipe[1] >= 0) {
        char b = 1;
        ssize_t ignored = write(wake_pipe[1], &b, 1);
        (void)ignored;
    }
    errno = saved;
}

void restore_from_handler() {
    if (!terminal_taken) return;
    // Without blocking: a terminal that has stopped reading must not hang the way out.
    int flags = fcntl(tty_out, F_GETFL);
    if (flags >= 0) fcntl(tty_out, F_SETFL, flags | O_NONBLOCK);
    const char* bytes = restore_bytes[restore_current];
    std::size_t length = restore_length[restore_current];
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = write(tty_out, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (flags >= 0) fcntl(tty_out, F_SETFL, flags);
    if (saved_modes_valid) tcsetattr(tty_in, TCSANOW, &saved_modes);
    terminal_taken = 0;
}

// A signal sent from outside: the program leaves through its normal path, and the launcher
// raises the signal again once the terminal is back. A second one while the first is still
// pending ends it at once.
void on_ending_signal(int sig) {
    if (ending_signal_number != 0) {
        restore_from_handler();
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    ending_signal_number = sig;
    wake();
}

void on_resize(int) {
    resize_pending = 1;
    wake();
}

void on_continue(int) {
    continue_pending = 1;
    wake();
}

void on_stop(int) {
    stop_pending = 1;
    wake();
}

void on_crash(int sig) {
    restore_from_handler();
    raise(sig);  // the handler was reset: the default action follows
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// Every signal whose default action ends the process, the real-time ones apart. One that the
// program's own fault raises comes back at once if its handler returns, so it cannot wait for
// the normal path: its handler gives the terminal back and lets the default action happen.
enum class Cause : std::uint8_t { outside, fault };
struct EndingSignal {
    int number;
    Cause cause;
};
constexpr EndingSignal ending_signals[] = {
    {SIGTERM, Cause::outside},   {SIGHUP, Cause::outside},  {SIGINT, Cause::outside},
    {SIGQUIT, Cause::outside},   {SIGPIPE, Cause::outside}, {SIGUSR1, Cause::outside},
    {SIGUSR2, Cause::outside},   {SIGALRM, Cause::outside}, {SIGVTALRM, Cause::outside},
    {SIGPROF, Cause::outside},   {SIGXCPU, Cause::outside}, {SIGXFSZ, Cause::outside},
    {SIGIO, Cause::outside},  // the same as SIGPOLL
#ifdef SIGSTKFLT
    {SIGSTKFLT, Cause::outside},
#endif
#ifdef SIGPWR
    {SIGPWR, Cause::outside},
#endif
    {SIGSEGV, Cause::fault},     {SIGBUS, Cause::fault},    {SIGFPE, Cause::fault},
    {SIGILL, Cause::fault},      {SIGABRT, Cause::fault},   {SIGTRAP, Cause::fault},
    {SIGSYS, Cause::fault},
};

void install_handlers() {
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);
    for (const EndingSignal& s : ending_signals) {
        if (s.cause == Cause::fault) {
            install(s.number, on_crash, SA_RESETHAND | SA_ONSTACK | SA_NODEFER);
        } else {
            install(s.number, on_ending_signal, 0);
        }
    }
    // Not constants: the C library keeps the first few for itself.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, on_ending_signal, 0);
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    install(SIGTSTP, on_stop, SA_RESTART);
}

void close_at_exit() {
    if (active_host != nullptr) active_host->close();
}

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

void drain_wake_pipe() {
    char drain[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
}

// Sleeps, cut short only by an ending signal. Others (a resize) are seen by their flags
// afterwards; the pipe is emptied so that they do not cut every later sleep short too.
void sleep_interruptibly(std::uint64_t ms) {
    std::uint64_t until = now_ms() + ms;
    for (std::uint64_t now = now_ms(); now < until && ending_signal_number == 0; now = now_ms()) {
        pollfd fd{wake_pipe[0], POLLIN, 0};
        int r = poll(&fd, wake_pipe[0] >= 0 ? 1 : 0, static_cast<int>(until - now));
        if (r > 0) drain_wake_pipe();
    }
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

int TerminalHost::ending_signal() const {
    return ending_signal_number;
}

bool TerminalHost::open(std::string& error) {
    if (opened_) return true;
    if (isatty(in_) != 1 || isatty(out_) != 1) {
        error = "the keys and the screen must be a terminal";
        return false;
    }
    if (tcgetattr(in_, &saved_modes) != 0) {
        error = std::string("cannot read the terminal modes: ") + std::strerror(errno);
        return false;
    }
    saved_modes_valid = true;
    tty_in = in_;
    tty_out = out_;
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
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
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

void TerminalHost::build_restore_string() {
    // A frame cut short by a signal may have left synchronized output, a scroll region or
    // attributes on: undo those too.
    std::string s;
    s += caps_.writer.sync_end;
    if (kitty_) s += "\x1b[<u";
    if (!caps_.region_reset.empty()) {
        s += caps_.region_reset;
    } else if (!caps_.writer.scroll_region.empty() && terminal_rows_ > 0) {
        // A region that is not DECSTBM has no form without parameters.
        s += terminfo_format(caps_.writer.scroll_region, 0, terminal_rows_ - 1);
    }
    s += caps_.attributes_off;
    if (caps_.cursor_shapes) s += "\x1b[0 q";
    s += caps_.cursor_visible;
    s += caps_.wrap_on;
    s += caps_.keypad_off;
    if (caps_.leave_screen.empty()) {
        // No alternate screen: the picture stays, and the shell goes on from a cleared
        // last line, as after curses programs.
        int last = terminal_rows_ > 0 ? terminal_rows_ - 1 : 0;
        if (!caps_.cursor_address.empty()) {
            s += terminfo_format(caps_.cursor_address, last, 0);
        } else {
            s += "\x1b[" + std::to_string(last + 1) + ";1H";
        }
        s += caps_.clear_line;
    } else {
        s += caps_.leave_screen;
    }
    int next = restore_current == 0 ? 1 : 0;
    std::size_t length = s.size() < sizeof restore_bytes[next] ? s.size() : 0;
    std::memcpy(restore_bytes[next], s.data(), length);
    restore_length[next] = length;
    restore_current = next;
}

void TerminalHost::enter() {
    termios raw = saved_modes;
    // Raw: no echo, no line editing, no signals from keys (CTRL+C is the byte 03h), no flow
    // control, eight-bit input, one byte is enough for read().
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_, TCSANOW, &raw);
    std::string s = caps_.enter_screen + caps_.keypad_on + caps_.wrap_off;
    if (kitty_) s += "\x1b[>3u";
    terminal_taken = 1;
    entered_ = true;
    write_all(s);
    if (writer_) writer_->invalidate();
}

void TerminalHost::leave() {
    if (!entered_) return;
    entered_ = false;
    if (!closed_terminal_) {
        std::string restore(restore_bytes[restore_current], restore_length[restore_current]);
        if (ending_signal_number != 0) {
            // Ended from outside: the terminal may have stopped reading. It gets a moment
            // to take the restore string, not forever.
            write_within(restore, leave_ms);
        } else {
            write_all(restore);
            tcdrain(out_);
        }
    }
    tcsetattr(in_, TCSANOW, &saved_modes);
    terminal_taken = 0;
}

void TerminalHost::close() {
    if (!opened_) return;
    finish_probe();  // answers that came after the terminal is given back would be typed
    leave();
    opened_ = false;
    if (active_host == this) active_host = nullptr;
}

void TerminalHost::probe() {
    std::string query;
    const char* forced = std::getenv("NZK_AMBIGUOUS");
    bool ask_width = true;
    if (forced != nullptr && strcasecmp(forced, "wide") == 0) {
        ambiguous_ = AmbiguousWidth::wide;
        ask_width = false;
    } else if (forced != nullptr && strcasecmp(forced, "narrow") == 0) {
        ambiguous_ = AmbiguousWidth::narrow;
        ask_width = false;
    }
    // A terminal of another kind (a VT52) would show the queries as text.
    if (!caps_.takes_queries) {
        probing_ = true;  // nothing to wait for: the glyphs and keys are chosen alone
        probe_deadline_ms_ = 0;
        saw_device_attributes_ = true;
        return;
    }
    if (ask_width) {
        // A box-drawing line at the top-left: the cursor report says how wide it was drawn.
        query += "\x1b[H\xe2\x94\x80\x1b[6n";
        decoder_.expect_cursor_report();
    }
    query += "\x1b[?u\x1b[c";  // kitty keyboard flags, then primary device attributes
    write_all(query);
    // The answers are awaited only when the screen is first shown or a key is read: the
    // document is loaded while they travel. Meanwhile, the glyphs for the usual narrow
    // terminal (about a millisecond of work), built again only if the answer says wide.
    build_glyphs(ask_width ? AmbiguousWidth::narrow : ambiguous_);
    asked_width_ = ask_width;
    probing_ = true;
    probe_deadline_ms_ = now_ms() + probe_ms;
}

void TerminalHost::update_size() {
    winsize ws{};
    int columns = 0;
    int rows = 0;
    if (ioctl(out_, TIOCGWINSZ, &ws) == 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    }
    if (columns <= 0) columns = terminfo_number("cols");
    if (rows <= 0) rows = terminfo_number("lines");
    if (columns <= 0) columns = 80;
    if (rows <= 0) rows = 25;
    writer_->set_terminal_size(columns, rows);
    if (rows != terminal_rows_) {
        terminal_rows_ = rows;
        build_restore_string();  // it may place the cursor on the last line
    }
}

bool TerminalHost::write_all(const std::string& bytes, bool frame) {
    std::size_t done = 0;
    while (done < bytes.size() && !closed_terminal_) {
        // A terminal that does not drain must not keep the program from ending: the rest
        // of a picture is not worth waiting for then. (A signal cuts a blocked write short
        // with what it wrote so far, or with EINTR.)
        if (frame && ending_signal_number != 0) return false;
        ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd fd{out_, POLLOUT, 0};
            poll(&fd, 1, 100);
        } else {
            closed_terminal_ = true;
        }
    }
    return done == bytes.size();
}

void TerminalHost::write_within(const std::string& bytes, int ms) {
    int flags = fcntl(out_, F_GETFL);
    if (flags < 0) return;
    fcntl(out_, F_SETFL, flags | O_NONBLOCK);
    std::uint64_t until = now_ms() + static_cast<std::uint64_t>(ms);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        std::uint64_t now = now_ms();
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || now >= until) break;
        pollfd fd{out_, POLLOUT, 0};
        poll(&fd, 1, static_cast<int>(until - now));
    }
    fcntl(out_, F_SETFL, flags);
}

std::uint64_t TerminalHost::milliseconds() {
    return now_ms();
}

bool TerminalHost::busy(int fd) {
    check_events();
    if (!working_) {
        // Keys typed before the work began are keys for the viewer, not a stop.
        working_ = true;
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

void TerminalHost::check_events() {
    if (ending_signal_number != 0) throw ProgramExit{128 + ending_signal_number};
    if (closed_terminal_) throw ProgramExit{1};
    if (stop_pending) {
        // Stopped by kill -TSTP: give the terminal back while stopped, take it on return.
        stop_pending = 0;
        leave();
        install(SIGTSTP, SIG_DFL, 0);
        raise(SIGTSTP);
        install(SIGTSTP, on_stop, SA_RESTART);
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

bool TerminalHost::present(bool always) {
    if (!entered_ || closed_terminal_) return false;
    std::uint64_t now = now_ms();
    if (!always && now - last_present_ms_ < frame_ms) return false;
    finish_probe();
    std::string out;
    writer_->update(machine, out);
    last_present_ms_ = now;
    if (out.empty()) return false;
    if (!write_all(out, true)) writer_->invalidate();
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

KeyEvent TerminalHost::next_key() {
    finish_probe();
    working_ = false;
    for (;;) {
        check_events();
        if (!keys_.empty()) {
            present(false);
            KeyEvent key = keys_.front();
            keys_.pop_front();
            tracker_->key_taken(key);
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

void TerminalHost::sound(std::uint32_t iterations) {
    working_ = false;
    // The terminal's only sound is the bell, for the long beep; a shorter one (the key click)
    // is not heard. The bell rings on its own: nothing here lasts, so keys typed once a box
    // is shown reach it instead of being flushed after a wait.
    if (iterations < beep_iterations) return;
    present(true);
    write_all(caps_.bell);
}

}  // namespace nzk::platform::terminal
