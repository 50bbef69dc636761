/*
 * Wraps terminfo lookups behind one loaded flag. Until load_terminfo succeeds, and again after
 * unload_terminfo, the three named lookups answer with an empty string, -1 or false. String
 * results, including those terminfo_format expands, pass through strip_padding.
 */
#include "platform/terminal/terminfo.hpp"

#include <term.h>

#include <cstring>

namespace nzk::platform::terminal {

namespace {
bool loaded = false;
}

bool load_terminfo(int fd, const char* term) {
    int error = 0;
    loaded = setupterm(term, fd, &error) == 0;
    return loaded;
}

void unload_terminfo() {
    if (loaded && cur_term != nullptr) del_curterm(cur_term);
    loaded = false;
}

std::string strip_padding(const char* capability) {
    std::string out;
    // tigetstr answers null for an absent capability and -1 for a name that is no string
    // capability; neither may be dereferenced.
    if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return out;
    for (const char* p = capability; *p != 0; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                // Stopping on the '>' lets the loop's ++p step past it: "a$<5>b" gives "ab".
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string terminfo_string(const char* name) {
    if (!loaded) return {};
    return strip_padding(tigetstr(name));
}

int terminfo_number(const char* name) {
    if (!loaded) return -1;
    int n = tigetnum(name);
    return n < 0 ? -1 : n;
}

bool terminfo_flag(const char* name) {
    return loaded && tigetflag(name) > 0;
}

std::string terminfo_format(const std::string& capability, int p1, int p2) {
    if (capability.empty()) return {};
    return strip_padding(tiparm(capability.c_str(), p1, p2));
}

}  // namespace nzk::platform::terminal
