// The host for a real terminal: raw mode on the controlling terminal's stdin/stdout, the
// alternate screen, the screen writer for output, the key decoder and shift tracker for
// input, and the terminal given back on every way out (normal end, exit, signals, crashes).
// Its definitions are parted by concern: the host loop (terminal_host.cpp), raw mode and
// the signals (raw_mode_and_signals.cpp), the start-up probe (terminal_capabilities.cpp),
// input (terminal_input.cpp) and output (terminal_output.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/machine.hpp"
#include "platform/terminal/glyphs.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/screen_writer.hpp"
#include "platform/terminal/shift_tracker.hpp"
#include "platform/terminal/terminal_capabilities.hpp"

namespace nzk::platform::terminal {

class TerminalHost : public Host {
public:
    TerminalHost();
    ~TerminalHost() override;

    // The terminal the keys come from, when it is not the standard input (a document comes
    // through that); before open().
    void use_input(int fd) { in_ = fd; }
    // Asks the terminal for mouse reports (buttons and the wheel) while it is taken over;
    // before open().
    void use_mouse(bool on) { mouse_ = on; }
    // Takes the terminal over. False, with the reason in `error`, when it cannot.
    bool open(std::string& error);
    // Gives the terminal back as it was; safe to call more than once.
    void close();
    // The signal from outside (SIGTERM, SIGHUP, SIGUSR1, ...) that ended the program, or 0:
    // the launcher raises it again once the terminal is back.
    int ending_signal() const;

    KeyEvent next_key() override;
    void discard_typed_keys() override;
    ShiftState shift_state() override;
    void sound(std::uint32_t iterations) override;
    bool busy(int fd) override;
    std::uint64_t work() const override { return works_; }
    std::uint64_t milliseconds() override;

    AmbiguousWidth ambiguous_width() const { return ambiguous_; }
    bool kitty_keyboard() const { return kitty_; }
    // The mouse reporting asked for: an ECMA-48 terminal, and use_mouse(true).
    bool mouse_reporting() const { return mouse_ && caps_.takes_queries; }

private:
    void enter();
    void leave();
    // Sends the start-up queries; finish_probe waits for their answers (once) and acts on
    // them.
    void probe();
    void finish_probe();
    // Shows the machine's screen; true when something had to be sent.
    bool present(bool always);
    void check_events();
    // Waits up to `timeout_ms` (-1: no limit) for input or a signal; feeds what came.
    void wait_for_input(int timeout_ms);
    void read_available();
    // Reads what has been typed, without waiting for more.
    void read_typed_input();
    // Waits out the ESC delay after a lone ESC, so that it is the ESC key.
    void settle_escape();
    // True when a stop key (ESC, CTRL+C) is among the keys from `first` on; it is taken
    // with the keys before it.
    bool take_stop_key(std::size_t first);
    void decode(bool timed_out);
    // False when a `frame` was given up for an ending signal.
    bool write_all(const std::string& bytes, bool frame = false);
    // Writes without blocking for longer than `ms` in all.
    void write_within(const std::string& bytes, int ms);
    void update_size();
    void build_restore_string();

    int in_ = 0;
    int out_ = 1;
    bool opened_ = false;
    bool entered_ = false;
    bool closed_terminal_ = false;
    bool kitty_ = false;
    bool mouse_ = false;
    // Inside a run of busy() calls: keys typed since it began may stop the work.
    bool working_ = false;
    std::uint64_t works_ = 0;  // runs of busy() calls begun
    int terminal_rows_ = 0;
    AmbiguousWidth ambiguous_ = AmbiguousWidth::narrow;
    int escape_delay_ms_ = 25;
    std::uint64_t last_present_ms_ = 0;
    std::uint64_t last_shift_poll_ms_ = 0;
    // The planes as the last shift_state() saw them.
    std::uint8_t polled_codes_[vram_plane_size] = {};
    std::uint8_t polled_attributes_[vram_plane_size] = {};

    TerminalCapabilities caps_;

    KeyDecoder decoder_;
    std::unique_ptr<ShiftTracker> tracker_;
    std::unique_ptr<ScreenWriter> writer_;
    std::deque<KeyEvent> keys_;
    // Replies to the start-up queries, seen while probing.
    bool saw_cursor_report_ = false;
    int reported_column_ = 0;
    bool saw_kitty_flags_ = false;
    bool saw_device_attributes_ = false;
    bool probing_ = false;  // queries sent, their answers not yet waited for
    bool asked_width_ = false;
    std::uint64_t probe_deadline_ms_ = 0;
};

}  // namespace nzk::platform::terminal
