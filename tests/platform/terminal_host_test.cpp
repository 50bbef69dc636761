#include "platform/terminal/terminal_host.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.hpp"

namespace nzk::platform::terminal {
namespace {

constexpr int cannot_open = 90;

// How a child run on the host ended: the ProgramExit status it left with, or the signal
// that killed it.
struct Ending {
    int status = -1;
    int signal = 0;
};

// The host run in a child process on a pseudo-terminal that this side plays: it answers
// the start-up query, collects everything the host writes, and can stop reading.
class PseudoTerminal {
public:
    bool start(const std::function<void(TerminalHost&)>& body) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return false;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(slave_, TIOCSWINSZ, &size);
        tcgetattr(slave_, &before_);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) run_child(body);
        return true;
    }

    ~PseudoTerminal() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Reads (and answers) until `text` has come `times` times, or the child has gone quiet
    // for good.
    bool read_until(const std::string& text, int times = 1) {
        for (int idle = 0; idle < 100 && occurrences(text) < times;) {
            if (!read_some(100)) ++idle;
        }
        return occurrences(text) >= times;
    }
    int occurrences(const std::string& text) const {
        int n = 0;
        for (std::size_t p = output.find(text); p != std::string::npos;
             p = output.find(text, p + 1)) {
            ++n;
        }
        return n;
    }

    // Waits for the child's end, reading all the while unless told not to. A child that
    // has not ended after ten seconds is stuck and counts as such (status -1).
    Ending wait(bool reading = true) {
        Ending e;
        for (int round = 0; round < 200; ++round) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
                if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
                if (reading) {
                    while (read_some(0)) {
                    }
                }
                return e;
            }
            if (reading) {
                read_some(50);
            } else {
                usleep(50 * 1000);
            }
        }
        return e;
    }

    void send(int sig) { kill(pid_, sig); }
    void type(const std::string& bytes) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        (void)n;
    }
    bool modes_restored() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
               now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }
    // What came after the last picture (each ends synchronized output).
    std::string after_last_frame() const {
        std::size_t at = output.rfind("\x1b[?2026l");
        return at == std::string::npos ? output : output.substr(at);
    }

    std::string output;
    bool kitty = false;  // answer as a terminal with the kitty keyboard protocol
    bool mouse = false;  // the host asks for mouse reports
    std::string term = "xterm-256color";

private:
    [[noreturn]] void run_child(const std::function<void(TerminalHost&)>& body) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(master_);
        setenv("TERM", term.c_str(), 1);
        setenv("NZK_AMBIGUOUS", "narrow", 1);
        reset_machine();
        int status = 0;
        int sig = 0;
        {
            TerminalHost terminal_host;
            terminal_host.use_mouse(mouse);
            host = &terminal_host;
            std::string error;
            if (!terminal_host.open(error)) _exit(cannot_open);
            try {
                body(terminal_host);
            } catch (const ProgramExit& e) {
                status = e.status;
            }
            terminal_host.close();
            sig = terminal_host.ending_signal();
            host = nullptr;
        }
        if (sig != 0) {
            signal(sig, SIG_DFL);
            raise(sig);
        }
        _exit(status);
    }

    bool read_some(int timeout_ms) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, timeout_ms) <= 0) return false;
        char buffer[65536];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(n));
        // The start-up query: the kitty keyboard flags if asked to, the device attributes.
        if (!answered_ && output.find("\x1b[c") != std::string::npos) {
            answered_ = true;
            type(kitty ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c");
        }
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool answered_ = false;
    termios before_{};
};

// What gives the terminal back, whichever way the program goes.
void expect_given_back(const PseudoTerminal& t, const char* how) {
    std::string tail = t.after_last_frame();
    for (const char* piece : {"\x1b[?7h", "\x1b[?25h", "\x1b[0 q", "\x1b[?1l", "\x1b[?1049l"}) {
        EXPECT_NE(tail.find(piece), std::string::npos)
            << how << ": no " << (piece + 1) << " at the end";
    }
    EXPECT_TRUE(t.modes_restored()) << how << ": terminal modes differ";
}

void wait_for_keys(TerminalHost& h) {
    for (;;) h.next_key();
}

TEST(TerminalHost, EndsByTheProgramGiveTheTerminalBack) {
    for (int exit_status : {0, 1}) {
        PseudoTerminal t;
        if (!t.start([exit_status](TerminalHost& h) {
                h.next_key();
                throw ProgramExit{exit_status};
            })) {
            GTEST_SKIP() << "no pseudo-terminals here";
        }
        ASSERT_TRUE(t.read_until("\x1b[?2026l")) << "no first picture";
        t.type("x");
        Ending e = t.wait();
        EXPECT_EQ(e.status, exit_status);
        expect_given_back(t, exit_status == 0 ? "normal end" : "exit status 1");
    }
}

// Every signal whose default action ends the process, sent by kill: whether the program
// leaves through its normal path or through a crash handler, it ends as the signal would.
std::vector<int> ending_signal_cases() {
    std::vector<int> cases = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGSEGV,
                              SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGTRAP, SIGSYS};
#ifdef SIGSTKFLT
    cases.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    cases.push_back(SIGPWR);
#endif
    for (int sig : {SIGRTMIN, SIGRTMIN + 1, (SIGRTMIN + SIGRTMAX) / 2, SIGRTMAX - 1, SIGRTMAX}) {
        cases.push_back(sig);
    }
    return cases;
}

TEST(TerminalHost, SignalsGiveTheTerminalBackAndStillEndTheProgram) {
    for (int sig : ending_signal_cases()) {
        PseudoTerminal t;
        if (!t.start(wait_for_keys)) GTEST_SKIP() << "no pseudo-terminals here";
        ASSERT_TRUE(t.read_until("\x1b[?2026l")) << strsignal(sig);
        t.send(sig);
        Ending e = t.wait();
        EXPECT_EQ(e.signal, sig) << strsignal(sig);
        expect_given_back(t, strsignal(sig));
        // The restore string comes once, whether the handler or the normal path sent it.
        EXPECT_EQ(t.output.find("\x1b[?1049l"), t.output.rfind("\x1b[?1049l")) << strsignal(sig);
    }
}

// Signals whose default is to be ignored must not end the program either.
TEST(TerminalHost, SignalsIgnoredByDefaultLeaveTheProgramRunning) {
    PseudoTerminal t;
    if (!t.start([](TerminalHost& h) {
            h.next_key();
            throw ProgramExit{7};
        })) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    ASSERT_TRUE(t.read_until("\x1b[?2026l"));
    for (int sig : {SIGCHLD, SIGURG, SIGWINCH}) t.send(sig);
    t.type("x");
    Ending e = t.wait();
    EXPECT_EQ(e.signal, 0) << strsignal(e.signal);
    EXPECT_EQ(e.status, 7) << "the key after the signals was not read";
    expect_given_back(t, "after the ignored signals");
}

TEST(TerminalHost, TerminalWithoutCursorAddressingIsNotTaken) {
    PseudoTerminal t;
    t.term = "dumb";
    if (!t.start(wait_for_keys)) GTEST_SKIP() << "no pseudo-terminals here";
    Ending e = t.wait();
    EXPECT_EQ(e.status, cannot_open);
    EXPECT_EQ(t.output.find('\x1b'), std::string::npos) << "sent escape sequences";
    EXPECT_TRUE(t.modes_restored());
}

// The scroll region stays set between pictures, so the way out must span the screen again
// in the entry's own form: DECSTBM however the entry spells it, in either CSI, or the
// entry's region with the screen's rows.
TEST(TerminalHost, WayOutSpansTheWholeScreenWithTheScrollRegion) {
    const struct {
        const char* term;
        const char* reset;
    } cases[] = {
        {"xterm-256color", "\x1b[r"},
        {"att500", "\x1b[r"},         // %i before the CSI
        {"bq300-8", "\x9br"},         // the one-byte CSI
        {"ampex219", "\x1b[ 1;25r"},  // rows as two digits each: no form without them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        PseudoTerminal t;
        t.term = c.term;
        if (!t.start([](TerminalHost& h) {
                machine.code_plane[0] = 'Z';
                h.next_key();
                throw ProgramExit{0};
            })) {
            GTEST_SKIP() << "no pseudo-terminals here";
        }
        ASSERT_TRUE(t.read_until("Z")) << testing::PrintToString(t.output);
        t.type("x");
        Ending e = t.wait();
        EXPECT_EQ(e.status, 0);
        EXPECT_NE(t.output.find(c.reset), std::string::npos) << testing::PrintToString(t.output);
    }
}

// A VT52 has neither colours nor ECMA-48 sequences: it gets its own cursor addressing and
// plain text, and no query, SGR, private mode or cursor shape it would show as text.
TEST(TerminalHost, TerminalWithoutAnsiGetsOnlyItsOwnSequences) {
    PseudoTerminal t;
    t.term = "vt52";
    if (!t.start([](TerminalHost& h) {
            const char text[] = "PLAIN";
            for (int i = 0; text[i] != 0; ++i) {
                machine.code_plane[3 * 160 + i * 2] = static_cast<std::uint8_t>(text[i]);
                machine.attribute_plane[3 * 160 + i * 2] = i % 2 ? 0x45 : 0xEB;
            }
            h.next_key();
            throw ProgramExit{0};
        })) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    ASSERT_TRUE(t.read_until("PLAIN")) << t.output;
    t.type("x");
    Ending e = t.wait();
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(t.output.find("\x1b["), std::string::npos) << testing::PrintToString(t.output);
    EXPECT_NE(t.output.find("\x1bY#\x20PLAIN"), std::string::npos) << "row 3, column 0";
    EXPECT_TRUE(t.modes_restored());
}

// Each step of a fast scroll (the screen changes, then the SHIFT state is polled) reaches
// the terminal as a picture of its own: none is skipped or run ahead of the terminal.
TEST(TerminalHost, EveryFastScrollStepIsShown) {
    constexpr int steps = 30;
    PseudoTerminal t;
    if (!t.start([](TerminalHost& h) {
            h.next_key();
            for (int step = 0; step < steps; ++step) {
                machine.code_plane[5 * 160] = static_cast<std::uint8_t>('A' + step % 26);
                machine.code_plane[5 * 160 + 2] = static_cast<std::uint8_t>('0' + step / 26);
                machine.attribute_plane[5 * 160] = 0xE1;
                machine.attribute_plane[5 * 160 + 2] = 0xE1;
                h.shift_state();
                h.shift_state();  // polled again at once, with nothing new to show
            }
            throw ProgramExit{0};
        })) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    ASSERT_TRUE(t.read_until("\x1b[?2026l"));  // the first picture, from a cleared screen
    // Every later picture moves to the changed cell (each is short, so it comes without the
    // brackets of synchronized output).
    const std::string to_the_cell = "\x1b[6;1H";
    int before = t.occurrences(to_the_cell);
    t.type("x");
    Ending e = t.wait();
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(t.occurrences(to_the_cell) - before, steps);
}

// A load that waits for a pipe nobody writes to: only ESC or CTRL+C typed while it waits
// stops it, and only once. The child ends with the first key read after the stop; CTRL+C
// then k are typed after each case, so 'k' means the case did not stop the load.
TEST(TerminalHost, EscOrCtrlCTypedDuringALoadStopsIt) {
    struct Case {
        const char* before;  // typed before the load, with the key that starts it
        const char* during;
        bool stops;
        const char* what;
    } cases[] = {
        {"", "x", false, "a letter"},
        {"", "\x1b[6~", false, "Page Down, which begins with ESC"},
        {"", "\x1bOP", false, "F1"},
        {"", "\x1b", true, "ESC"},
        {"", "\x03", true, "CTRL+C"},
        {"", "\x1b[27u", true, "ESC in the kitty keyboard protocol"},
        {"", "\x1b[99;5u", true, "CTRL+C in the kitty keyboard protocol"},
        {"\x1b", "", false, "ESC typed before the load"},
        {"\x03", "", false, "CTRL+C typed before the load"},
    };
    for (const auto& c : cases) {
        PseudoTerminal t;
        if (!t.start([](TerminalHost& h) {
                h.next_key();
                int silent[2];
                if (pipe(silent) != 0) throw ProgramExit{1};
                const char text[] = "LOADING";
                for (int i = 0; text[i] != 0; ++i) {
                    machine.code_plane[3 * 160 + i * 2] = static_cast<std::uint8_t>(text[i]);
                    machine.attribute_plane[3 * 160 + i * 2] = 0xE1;
                }
                while (!h.busy(silent[0])) {
                }
                throw ProgramExit{h.next_key().bytes[0]};
            })) {
            GTEST_SKIP() << "no pseudo-terminals here";
        }
        ASSERT_TRUE(t.read_until("\x1b[?2026l")) << c.what;
        t.type(std::string("a") + c.before);
        ASSERT_TRUE(t.read_until("LOADING")) << c.what << ": the load is not shown";
        t.type(std::string(c.during) + "\x03k");
        Ending e = t.wait();
        EXPECT_EQ(e.status, c.stops ? 0x03 : 'k') << c.what;
        expect_given_back(t, c.what);
    }
}

// Stopped and continued from outside, the host takes the terminal again; its kitty
// keyboard pushes and pops stay paired.
TEST(TerminalHost, StopAndContinueTakeTheTerminalAgain) {
    PseudoTerminal t;
    t.kitty = true;
    if (!t.start(wait_for_keys)) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_TRUE(t.read_until("\x1b[?2026l"));
    ASSERT_NE(t.output.find("\x1b[>3u"), std::string::npos) << "kitty keyboard not taken";
    t.send(SIGSTOP);
    t.send(SIGCONT);
    int frames = t.occurrences("\x1b[?2026l");
    ASSERT_TRUE(t.read_until("\x1b[?1049h", 2)) << "the alternate screen is not taken again";
    EXPECT_TRUE(t.read_until("\x1b[?2026l", frames + 1)) << "no picture after continuing";
    t.send(SIGTERM);
    t.wait();
    EXPECT_EQ(t.occurrences("\x1b[>3u"), t.occurrences("\x1b[<u")) << "pushes and pops";
    EXPECT_TRUE(t.modes_restored());
}

// Mouse reporting is asked for only with the mouse, and given back on every way out: the
// normal end, a signal, a crash, a stop (and asked for again after it).
TEST(TerminalHost, MouseReportingIsOffOnEveryWayOut) {
    const char* on = "\x1b[?1000h\x1b[?1006h";
    const char* off = "\x1b[?1006l\x1b[?1000l";
    struct Case {
        const char* what;
        bool mouse;
        int sig;  // 0: a key ends the program
        bool stop_first;
    } cases[] = {
        {"without the mouse", false, 0, false}, {"normal end", true, 0, false},
        {"SIGTERM", true, SIGTERM, false},      {"SIGHUP", true, SIGHUP, false},
        {"a crash", true, SIGSEGV, false},      {"stopped and continued", true, SIGTERM, true},
    };
    for (const Case& c : cases) {
        PseudoTerminal t;
        t.mouse = c.mouse;
        if (!t.start([](TerminalHost& h) {
                h.next_key();
                throw ProgramExit{0};
            })) {
            GTEST_SKIP() << "no pseudo-terminals here";
        }
        ASSERT_TRUE(t.read_until("\x1b[?2026l")) << c.what;
        if (c.stop_first) {
            t.send(SIGTSTP);
            ASSERT_TRUE(t.read_until(off)) << c.what << ": still on while stopped";
            t.send(SIGCONT);
            ASSERT_TRUE(t.read_until(on, 2)) << c.what << ": not on again after the stop";
        }
        if (c.sig != 0) {
            t.send(c.sig);
        } else {
            t.type("x");
        }
        t.wait();
        if (!c.mouse) {
            EXPECT_EQ(t.output.find("\x1b[?1000h"), std::string::npos) << c.what;
            continue;
        }
        EXPECT_GE(t.occurrences(on), 1) << c.what;
        EXPECT_EQ(t.occurrences(on), t.occurrences(off)) << c.what;
        EXPECT_NE(t.after_last_frame().find(off), std::string::npos) << c.what;
    }
}

// A press and the wheel reach the machine as mouse events; a release does not.
TEST(TerminalHost, MouseReportsAreEventsOnlyWithTheMouse) {
    for (bool mouse : {true, false}) {
        PseudoTerminal t;
        t.mouse = mouse;
        if (!t.start([](TerminalHost& h) {
                KeyEvent a = h.next_key();
                KeyEvent b = h.next_key();
                bool ok = a.key == PcKey::mouse && a.mouse.column == 9 && a.mouse.row == 4 &&
                          b.key == PcKey::mouse && b.mouse.action == MouseAction::wheel_down;
                throw ProgramExit{ok ? 3 : b.key == PcKey::text ? b.bytes[0] : 4};
            })) {
            GTEST_SKIP() << "no pseudo-terminals here";
        }
        ASSERT_TRUE(t.read_until("\x1b[?2026l"));
        t.type("\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<65;1;1Mxy");
        EXPECT_EQ(t.wait().status, mouse ? 3 : 'y') << (mouse ? "with" : "without") << " the mouse";
    }
}

// The terminal stops reading while the program draws: a SIGTERM must still end it, with
// the modes given back, instead of leaving it blocked in a write for ever.
TEST(TerminalHost, TerminalThatStopsReadingDoesNotHoldTheProgram) {
    PseudoTerminal t;
    if (!t.start([](TerminalHost& h) {
            // Every key brings a new picture of the whole screen.
            for (std::uint8_t round = 0;; ++round) {
                for (int i = 0; i < 80 * 25; ++i) {
                    machine.code_plane[i * 2] = static_cast<std::uint8_t>('A' + (i + round) % 26);
                    machine.attribute_plane[i * 2] = 0xE1;
                }
                h.next_key();
            }
        })) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    ASSERT_TRUE(t.read_until("\x1b[?2026l"));
    for (int i = 0; i < 200; ++i) {  // typing on, reading nothing
        t.type("x");
        usleep(5 * 1000);
    }
    t.send(SIGTERM);
    Ending e = t.wait(false);
    EXPECT_EQ(e.signal, SIGTERM) << "still running";
    EXPECT_TRUE(t.modes_restored());
}

}  // namespace
}  // namespace nzk::platform::terminal
