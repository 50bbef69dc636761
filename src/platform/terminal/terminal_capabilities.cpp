#include "platform/terminal/terminal_capabilities.hpp"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal/raw_mode_and_signals.hpp"
#include "platform/terminal/terminal_host.hpp"
#include "platform/terminal/terminfo.hpp"

namespace nzk::platform::terminal {

namespace {

// How long the start-up queries may take before the terminal counts as silent.
constexpr std::uint64_t probe_ms = 200;

}  // namespace

bool xterm_like(const char* term) {
    if (term == nullptr) return false;
    for (const char* prefix : {"xterm", "tmux", "screen", "vte", "gnome", "kitty", "foot",
                               "alacritty", "wezterm", "rxvt", "konsole", "st-", "ghostty"}) {
        if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

TerminalCapabilities choose_capabilities(const char* term, bool known) {
    TerminalCapabilities c;
    bool linux_console = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    TerminalStrings& w = c.writer;
    if (!known) {
        // Taken to be ANSI: the writer's own strings are the ANSI forms.
        c.enter_screen = "\x1b[?1049h";
        c.leave_screen = "\x1b[?1049l";
        c.wrap_off = "\x1b[?7l";
        c.wrap_on = "\x1b[?7h";
        c.bell = "\a";
        c.cursor_visible = w.cursor_visible;
        c.attributes_off = w.exit_attributes;
        c.clear_line = "\x1b[K";
        c.region_reset = "\x1b[r";
        c.cursor_shapes = xterm_like(term);
        w.cursor_shapes = c.cursor_shapes;
        if (linux_console) w.sync_begin = w.sync_end = "";
        return c;
    }
    c.cursor_address = terminfo_string("cup");
    c.addressable = !c.cursor_address.empty();
    // ANSI cursor addressing tells an ECMA-48 terminal; a VT52 would show the queries.
    c.takes_queries = c.cursor_address.rfind("\x1b[", 0) == 0;
    c.enter_screen = terminfo_string("smcup");
    c.leave_screen = terminfo_string("rmcup");
    if (c.enter_screen.empty() && xterm_like(term)) {
        c.enter_screen = "\x1b[?1049h";
        c.leave_screen = "\x1b[?1049l";
    }
    c.keypad_on = terminfo_string("smkx");
    c.keypad_off = terminfo_string("rmkx");
    c.wrap_off = terminfo_string("rmam");
    c.wrap_on = terminfo_string("smam");
    if (c.wrap_off.empty() && (xterm_like(term) || linux_console)) {
        c.wrap_off = "\x1b[?7l";
        c.wrap_on = "\x1b[?7h";
    }
    c.bell = terminfo_string("bel");
    if (c.bell.empty()) c.bell = "\a";
    c.cursor_visible = terminfo_string("cnorm");
    c.attributes_off = terminfo_string("sgr0");
    c.clear_line = terminfo_string("el");
    std::string region = terminfo_string("csr");
    // A region that is DECSTBM, in either form of CSI, spans the screen without parameters;
    // the form for rows 1 and 2 tells, whatever the entry's spelling. Another kind is reset
    // by the host with the screen's rows.
    if (!region.empty()) {
        std::string first_two = terminfo_format(region, 0, 1);
        if (first_two == "\x1b[1;2r") c.region_reset = "\x1b[r";
        if (first_two ==
            "\x9b"
            "1;2r")
            c.region_reset =
                "\x9b"
                "r";
    }
    c.cursor_shapes = !terminfo_string("Ss").empty() || xterm_like(term);

    w.cursor_address = c.cursor_address;
    w.clear_screen = terminfo_string("clear");
    w.cursor_invisible = terminfo_string("civis");
    w.cursor_visible = c.cursor_visible;
    w.exit_attributes = c.attributes_off;
    w.scroll_region = region;
    w.scroll_forward = terminfo_string("ind");
    w.scroll_reverse = terminfo_string("ri");
    w.scrolling = !region.empty() && !w.scroll_forward.empty() && !w.scroll_reverse.empty();
    std::string setaf = terminfo_string("setaf");
    bool colours = terminfo_number("colors") >= 8 && !setaf.empty();
    for (int i = 0; i < 8; ++i) w.foreground[i] = colours ? terminfo_format(setaf, i, 0) : "";
    w.reverse = terminfo_string("rev");
    w.underline = terminfo_string("smul");
    w.blink = terminfo_string("blink");
    w.cursor_shapes = c.cursor_shapes;
    // Synchronized output: the extended capability where the entry has it (a parameter of
    // 1 begins, 0 ends), else the DEC mode for terminals known to take it or ignore it.
    std::string sync = terminfo_string("Sync");
    if (!sync.empty()) {
        w.sync_begin = terminfo_format(sync, 1, 0);
        w.sync_end = terminfo_format(sync, 0, 0);
    } else if (!xterm_like(term)) {
        w.sync_begin = w.sync_end = "";
    }
    return c;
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

}  // namespace nzk::platform::terminal
