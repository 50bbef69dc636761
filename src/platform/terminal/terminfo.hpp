// The few terminfo calls the terminal front end makes, kept in one file so that the macros
// of <term.h> (columns, lines, clear_screen...) stay out of every other one.
#pragma once

#include <string>

namespace nzk::platform::terminal {

// setupterm for `term` ($TERM when null) on `fd`; false when the entry is missing.
bool load_terminfo(int fd, const char* term = nullptr);
// Forgets the entry loaded.
void unload_terminfo();
// A string capability without its "$<...>" delays; empty when absent.
std::string terminfo_string(const char* name);
// A numeric capability, or -1.
int terminfo_number(const char* name);
// A boolean capability.
bool terminfo_flag(const char* name);
// A parameterised string (cup and the like) with two parameters, delays removed.
std::string terminfo_format(const std::string& capability, int p1, int p2);
// A terminfo string without its "$<...>" delays.
std::string strip_padding(const char* capability);

}  // namespace nzk::platform::terminal
