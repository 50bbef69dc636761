// Raw mode on and off, the string that gives the terminal back, and the signal handlers
// that write it when the program cannot leave through its normal path.
#include "platform/terminal/raw_mode_and_signals.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/terminal/terminal_host.hpp"
#include "platform/terminal/terminfo.hpp"

namespace nzk::platform::terminal {

// State the signal handlers see: plain values only.
volatile sig_atomic_t ending_signal_number = 0;
volatile sig_atomic_t resize_pending = 0;
volatile sig_atomic_t continue_pending = 0;
volatile sig_atomic_t stop_pending = 0;
int wake_pipe[2] = {-1, -1};
TerminalHost* active_host = nullptr;

namespace {

// Button and wheel reports (1000) in the SGR form (1006), which has no limit on the cell.
constexpr char mouse_on[] = "\x1b[?1000h\x1b[?1006h";
constexpr char mouse_off[] = "\x1b[?1006l\x1b[?1000l";
// How long the restore string may wait for a terminal that has stopped reading.
constexpr int leave_ms = 500;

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

}  // namespace

std::uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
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
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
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

bool save_modes(int in, int out) {
    if (tcgetattr(in, &saved_modes) != 0) return false;
    saved_modes_valid = true;
    tty_in = in;
    tty_out = out;
    return true;
}

void stop_process() {
    install(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);
    install(SIGTSTP, on_stop, SA_RESTART);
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

int TerminalHost::ending_signal() const {
    return ending_signal_number;
}

void TerminalHost::build_restore_string() {
    // A frame cut short by a signal may have left synchronized output, a scroll region or
    // attributes on: undo those too.
    std::string s;
    s += caps_.writer.sync_end;
    if (kitty_) s += "\x1b[<u";
    if (mouse_reporting()) s += mouse_off;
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
    if (mouse_reporting()) s += mouse_on;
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

}  // namespace nzk::platform::terminal
