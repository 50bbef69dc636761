// Bytes from the terminal into PC-98 key events: terminfo key strings, the xterm modifier
// forms, the Linux console's forms, the kitty keyboard protocol, and typed UTF-8 as CP932.
//
// Driving it: feed() whatever was read, then call next() until it returns false. If
// has_partial() is then true, wait for more input up to the ESC delay; if none came, call
// next(out, true) until it returns false (a lone ESC becomes the ESC key that way).
//
// Items a host must not give the machine as key presses:
// - action == release (kitty): only the shift tracker wants them;
// - the reply kinds (cursor_report, kitty_flags, device_attributes).
// A kitty repeat is a press as far as the machine is concerned.
//
// Bare modifier keys of the kitty protocol (LEFT_SHIFT 57441 and the like, lock keys) decode
// to nothing at all, as do the other keys the PC-98 does not have (F12, media keys, unknown
// CSI and SS3 sequences): they are swallowed whole, never leaked as bytes.
//
// Mouse reports, each read whole: the SGR form CSI < b;x;y M (press) or m (release), the
// urxvt form CSI b+32;x;y M, and the X10 form CSI M and three bytes of b+32, x+32, y+32.
// They decode to `mouse` items, a press or a wheel notch as a PcKey::mouse event (a
// release, motion and the other buttons as release items or nothing); a report cut short
// by the wait is dropped, and so is its tail, should it come after all.
//
// Cursor reports share their form with CSI 1;<m>R, the xterm form of F3 with modifiers.
// Call expect_cursor_report() before asking for the cursor position: while a report is
// expected, CSI row;col R is a report; otherwise CSI 1;<m>R (m 2..8) is F3 with modifiers
// and any other CSI row;col R a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.hpp"

namespace nzk::platform::terminal {

enum class KeyAction : std::uint8_t { press, repeat, release };

// What the decoder found in the input.
struct Decoded {
    enum class Kind : std::uint8_t {
        key,                // `key` is set
        cursor_report,      // CSI row ; column R, the answer to a cursor position query
        kitty_flags,        // CSI ? flags u, the answer to the kitty keyboard query
        device_attributes,  // CSI ? ... c (DA1)
        mouse,              // `key` is a PcKey::mouse event; `action` press or release
    };
    Kind kind = Kind::key;
    KeyEvent key;
    KeyAction action = KeyAction::press;
    // The terminal said which modifiers were held (xterm modifier forms, kitty); a plain
    // key from a legacy terminal leaves this false.
    bool modifiers_reported = false;
    int row = 0;     // cursor_report
    int column = 0;  // cursor_report
    int flags = 0;   // kitty_flags
};

class KeyDecoder {
public:
    // Adds the sequences of the usual key capabilities of the current terminfo entry
    // (setupterm must have run) on top of the built-in xterm and Linux console forms.
    void load_terminfo();
    // Adds or replaces one sequence.
    void add_sequence(const std::string& bytes, KeyEvent event);

    void feed(const std::uint8_t* bytes, std::size_t count);
    // The next complete item, if any. With `timed_out` true, input that is still only a
    // prefix (a lone ESC, a cut sequence) is given up: ESC becomes the ESC key, and the
    // rest is decoded as ordinary bytes.
    bool next(Decoded& out, bool timed_out = false);
    // Input is waiting that may still become a longer sequence.
    bool has_partial() const;

    // The host has asked for the cursor position; the next CSI row;col R is its answer.
    void expect_cursor_report();

private:
    struct Scan;
    std::map<std::string, KeyEvent> table_;
    std::size_t longest_entry_ = 0;
    bool first_bytes_[256] = {};  // bytes that begin some entry
    std::string pending_;
    std::size_t head_ = 0;   // pending_ before this has been decoded
    bool skipping_ = false;  // inside an overlong CSI, dropping it to its end
    std::size_t owed_ = 0;   // bytes of an X10 mouse report cut short, dropped when they come
    int cursor_reports_expected_ = 0;
    bool built_ins_loaded_ = false;
    void load_built_ins();
    void insert(const std::string& bytes, KeyEvent event);
    Scan scan(const std::uint8_t* v, std::size_t n, bool timed_out) const;
    Scan scan_csi(const std::uint8_t* v, std::size_t n, bool timed_out) const;
    Scan scan_x10_mouse(const std::uint8_t* v, std::size_t n, bool timed_out) const;
    Scan scan_ss3(const std::uint8_t* v, std::size_t n, bool timed_out) const;
    Scan match_table(const std::uint8_t* v, std::size_t n, bool timed_out) const;
    const KeyEvent* find(const std::string& bytes) const;
};

// A Unicode code point as CP932 bytes (0 to 2 of them); 0 when it has no CP932 form.
int unicode_to_cp932(char32_t code_point, std::uint8_t out[2]);

}  // namespace nzk::platform::terminal
