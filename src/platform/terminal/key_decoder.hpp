// Bytes from the terminal into PC-98 key events: terminfo key strings, the xterm modifier
// forms, the Linux console's forms, the kitty keyboard protocol, and typed UTF-8 as CP932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/machine.hpp"

namespace nzk::platform::terminal {

enum class KeyAction : std::uint8_t { press, repeat, release };

// What the decoder found in the input.
struct Decoded {
    enum class Kind : std::uint8_t {
        key,             // `key` is set
        cursor_report,   // CSI row ; column R, the answer to a cursor position query
        kitty_flags,     // CSI ? flags u, the answer to the kitty keyboard query
        device_attributes,  // CSI ? ... c (DA1)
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

private:
    struct Entry {
        std::string bytes;
        KeyEvent event;
    };
    std::vector<Entry> table_;
    std::deque<std::uint8_t> pending_;
    bool built_ins_loaded_ = false;
    void load_built_ins();
    friend struct KeyDecoderAccess;
};

// A Unicode code point as CP932 bytes (0 to 2 of them); 0 when it has no CP932 form.
int unicode_to_cp932(char32_t code_point, std::uint8_t out[2]);

}  // namespace nzk::platform::terminal
