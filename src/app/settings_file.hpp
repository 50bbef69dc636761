// NZK.CFG, the user's settings file beside the program: read once at start-up, never written.
#pragma once

#include <cstdint>

namespace nzk {

// Applies every entry of the file to `settings`, then turns the mark switches into
// attributes. Returns 0 when the file was read, 1 when it cannot be opened or is no file
// (a FIFO, a device); then nothing changes, not even the marks.
std::int16_t read_settings_file(const char* path);

// The attribute word for a value of colour letters: digits 0-7 for the colour, B blink,
// R reverse, U underline, V vertical line, S hidden, in any case and any order.
std::int16_t parse_attribute(const char* value);

// Switches show_space..show_control become the attribute of their mark's colour slot when
// they are 1 (ON), else -1 (no mark).
void apply_mark_switches();

// Ends `s` at the first byte `c`; unchanged if there is none.
void cut_at_char(char* s, char c);
// Removes every space and TAB, the rest keeping its order.
void remove_blanks(char* s);

}  // namespace nzk
