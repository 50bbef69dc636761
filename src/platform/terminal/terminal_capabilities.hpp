// What the terminal can do, chosen once at start. What it is sent: from its terminfo entry;
// where terminfo has no word for a feature (the alternate screen of older entries,
// synchronized output), from a list of terminals known to have it; for a terminal terminfo
// does not know, the ANSI forms. A feature the terminal lacks is an empty string, and is
// left out. What only the terminal itself can say (how wide it draws ambiguous characters,
// the kitty keyboard protocol) is asked by the start-up probe, TerminalHost::probe, whose
// answers are kept by the host; it is defined in terminal_capabilities.cpp beside these.
#pragma once

#include <string>

#include "platform/terminal/screen_writer.hpp"

namespace nzk::platform::terminal {

struct TerminalCapabilities {
    bool addressable = true;     // false: terminfo knows the terminal, and it has no cup
    bool takes_queries = true;   // an ECMA-48 terminal: the start-up queries may be sent
    bool cursor_shapes = false;  // DECSCUSR
    std::string enter_screen;    // smcup
    std::string leave_screen;    // rmcup
    std::string keypad_on;       // smkx
    std::string keypad_off;      // rmkx
    std::string wrap_off;        // rmam
    std::string wrap_on;         // smam
    std::string bell;            // bel
    std::string cursor_visible;  // cnorm
    std::string attributes_off;  // sgr0
    std::string cursor_address;  // cup
    std::string clear_line;      // el
    std::string region_reset;    // the whole screen as the scroll region
    TerminalStrings writer;
};

// `term` is $TERM; `known`: its terminfo entry is loaded (see load_terminfo).
TerminalCapabilities choose_capabilities(const char* term, bool known);

// Terminals that take the xterm sequences whether or not their entries say so.
bool xterm_like(const char* term);

}  // namespace nzk::platform::terminal
