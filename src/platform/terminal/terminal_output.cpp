// Output to the terminal: the size it has, writing that neither blocks the way out nor
// loses bytes, the presentation of the machine's screen and the bell.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal/raw_mode_and_signals.hpp"
#include "platform/terminal/terminal_host.hpp"
#include "platform/terminal/terminfo.hpp"

namespace nzk::platform::terminal {

namespace {

// At most one picture a frame when the viewer presents without waiting.
constexpr std::uint64_t frame_ms = 16;

// The long beep: the shortest sound the terminal's bell stands for.
constexpr std::uint32_t beep_iterations = 0x5FFF;

}  // namespace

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
