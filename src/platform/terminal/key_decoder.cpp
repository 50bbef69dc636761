/*
 * Turns the raw bytes a terminal sends into PC-98 key events, mouse reports and terminal replies.
 * Bytes collect in a buffer, and next() scans from its read position, dispatching on the first
 * bytes to the CSI, SS3, table or UTF-8 path. A scan is const and only says what it found and how
 * many bytes that takes; next() alone moves the position and keeps the state for input that must
 * be dropped later. Sequences live in one table filled from the built-in lists first, so that
 * terminfo and caller entries can replace them. An unfinished sequence stays buffered until more
 * bytes come or the caller says the wait is over.
 */
#include "platform/terminal/key_decoder.hpp"

#include <iconv.h>
#include <term.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace nzk::platform::terminal {

namespace {

constexpr std::uint8_t esc = 0x1B;
// A CSI or SS3 longer than this without its final byte is noise, not a key.
constexpr std::size_t longest_sequence = 64;
// Terminfo strings longer than this are not key sequences.
constexpr std::size_t longest_terminfo_key = 32;

KeyEvent pc_key(PcKey k, bool shift = false, bool ctrl = false) {
    return KeyEvent::pc(k, shift, ctrl);
}
KeyEvent byte_key(std::uint8_t b, bool shift = false, bool ctrl = false) {
    return KeyEvent::byte(b, shift, ctrl);
}

// The xterm modifier parameter: 1 + bits, shift 1, alt 2, ctrl 4. Alt has no PC-98 key and
// is ignored; so are the kitty-only bits above ctrl.
KeyEvent with_modifiers(KeyEvent e, int parameter) {
    // Flags are only added, never cleared, so an entry that already carries shift keeps it.
    // Parameter 6 gives bits 5, which is shift and ctrl. A parameter of 0 would give -1 and set
    // both flags, so callers pass at least 1.
    int bits = parameter - 1;
    if (bits & 1) e.shift = true;
    if (bits & 4) e.ctrl = true;
    return e;
}

// Keys with a letter final byte: CSI X, SS3 X, CSI 1;<m>X, SS3 <m>X.
struct LetterKey {
    char final;
    KeyEvent event;
};
// End has no key of its own here and becomes SHIFT+HOME CLR. The final byte R is also that of a
// cursor position report; scan_csi tells the two apart before it looks in the table.
const LetterKey letter_keys[] = {
    {'A', pc_key(PcKey::up)},       {'B', pc_key(PcKey::down)},
    {'C', pc_key(PcKey::right)},    {'D', pc_key(PcKey::left)},
    {'H', pc_key(PcKey::home_clr)}, {'F', pc_key(PcKey::home_clr, true)},
    {'P', pc_key(PcKey::f1)},       {'Q', pc_key(PcKey::f2)},
    {'R', pc_key(PcKey::f3)},       {'S', pc_key(PcKey::f4)},
};

// Keys of the form CSI <n>~ and CSI <n>;<m>~.
struct TildeKey {
    int number;
    KeyEvent event;
};
const TildeKey tilde_keys[] = {
    {1, pc_key(PcKey::home_clr)},  {2, pc_key(PcKey::ins)},
    {3, pc_key(PcKey::del)},       {4, pc_key(PcKey::home_clr, true)},
    {5, pc_key(PcKey::roll_down)},  // Page Up
    {6, pc_key(PcKey::roll_up)},    // Page Down
    {7, pc_key(PcKey::home_clr)},  {8, pc_key(PcKey::home_clr, true)},
    {11, pc_key(PcKey::f1)},       {12, pc_key(PcKey::f2)},
    {13, pc_key(PcKey::f3)},       {14, pc_key(PcKey::f4)},
    {15, pc_key(PcKey::f5)},       {17, pc_key(PcKey::f6)},
    {18, pc_key(PcKey::f7)},       {19, pc_key(PcKey::f8)},
    {20, pc_key(PcKey::f9)},       {21, pc_key(PcKey::f10)},
    {23, pc_key(PcKey::help)},
};

// Keys that only exist unmodified.
struct FixedKey {
    const char* bytes;
    KeyEvent event;
};
const FixedKey fixed_keys[] = {
    // Linux console F1-F5.
    {"\x1b[[A", pc_key(PcKey::f1)},
    {"\x1b[[B", pc_key(PcKey::f2)},
    {"\x1b[[C", pc_key(PcKey::f3)},
    {"\x1b[[D", pc_key(PcKey::f4)},
    {"\x1b[[E", pc_key(PcKey::f5)},
    {"\x1b[Z", byte_key(0x09, true)},
    // The keypad in application mode.
    {"\x1bOM", byte_key(0x0D)},
    {"\x1bOX", byte_key('=')},
    {"\x1bOj", byte_key('*')},
    {"\x1bOk", byte_key('+')},
    {"\x1bOl", byte_key(',')},
    {"\x1bOm", byte_key('-')},
    {"\x1bOn", byte_key('.')},
    {"\x1bOo", byte_key('/')},
    {"\x1bOp", byte_key('0')},
    {"\x1bOq", byte_key('1')},
    {"\x1bOr", byte_key('2')},
    {"\x1bOs", byte_key('3')},
    {"\x1bOt", byte_key('4')},
    {"\x1bOu", byte_key('5')},
    {"\x1bOv", byte_key('6')},
    {"\x1bOw", byte_key('7')},
    {"\x1bOx", byte_key('8')},
    {"\x1bOy", byte_key('9')},
};

struct Capability {
    const char* name;
    KeyEvent event;
};
// Loaded after the built-in lists, so a string the terminal describes differently replaces the
// built-in meaning of the same bytes.
const Capability capabilities[] = {
    {"kcuu1", pc_key(PcKey::up)},
    {"kcud1", pc_key(PcKey::down)},
    {"kcub1", pc_key(PcKey::left)},
    {"kcuf1", pc_key(PcKey::right)},
    {"kri", pc_key(PcKey::up, true)},
    {"kind", pc_key(PcKey::down, true)},
    {"kUP", pc_key(PcKey::up, true)},
    {"kDN", pc_key(PcKey::down, true)},
    {"kLFT", pc_key(PcKey::left, true)},
    {"kRIT", pc_key(PcKey::right, true)},
    {"kUP5", pc_key(PcKey::up, false, true)},
    {"kDN5", pc_key(PcKey::down, false, true)},
    {"kLFT5", pc_key(PcKey::left, false, true)},
    {"kRIT5", pc_key(PcKey::right, false, true)},
    {"kpp", pc_key(PcKey::roll_down)},  // Page Up
    {"knp", pc_key(PcKey::roll_up)},    // Page Down
    {"kPRV", pc_key(PcKey::roll_down, true)},
    {"kNXT", pc_key(PcKey::roll_up, true)},
    {"kich1", pc_key(PcKey::ins)},
    {"kdch1", pc_key(PcKey::del)},
    {"kIC", pc_key(PcKey::ins, true)},
    {"kDC", pc_key(PcKey::del, true)},
    {"khome", pc_key(PcKey::home_clr)},
    {"kend", pc_key(PcKey::home_clr, true)},
    {"kHOM", pc_key(PcKey::home_clr, true)},
    {"kEND", pc_key(PcKey::home_clr, true)},
    {"kbs", byte_key(0x08)},
    {"kcbt", byte_key(0x09, true)},
    {"kent", byte_key(0x0D)},
};

// F1..F10 in terminfo order.
constexpr PcKey function_keys[] = {PcKey::f1, PcKey::f2, PcKey::f3, PcKey::f4, PcKey::f5,
                                   PcKey::f6, PcKey::f7, PcKey::f8, PcKey::f9, PcKey::f10};

// The range includes '[', so the Linux console's CSI [ A would end at its second bracket if
// scan_csi did not handle that form first.
bool is_final(std::uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}
bool is_parameter(std::uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(std::uint8_t b) {
    return b >= 0x20 && b <= 0x2F;
}

// The parameters of one CSI: up to 8 of them separated by ';', each with up to 4 values
// separated by ':'. Extra parameters and values are dropped; numbers saturate.
struct CsiParameters {
    static constexpr int max_parameters = 8;
    static constexpr int max_values = 4;
    char private_marker = 0;
    bool malformed = false;  // intermediates, or a private marker after the start
    int count = 0;
    // -1 marks a value that was left out, which get() must tell from an explicit 0.
    int values[max_parameters][max_values];

    // Takes the bytes between the CSI and its final byte, without either. For "1;5:3" the result
    // is count 2, values[0][0] 1, values[1][0] 5 and values[1][1] 3.
    CsiParameters(const std::uint8_t* p, std::size_t n) {
        for (auto& parameter : values) std::fill(std::begin(parameter), std::end(parameter), -1);
        std::size_t i = 0;
        if (i < n && p[i] >= '<' && p[i] <= '?') private_marker = static_cast<char>(p[i++]);
        // One byte after the marker is enough for a first parameter, even an empty one: ";5" has
        // count 2, while no bytes at all leave count 0.
        if (i < n) count = 1;
        int parameter = 0;
        int value = 0;
        for (; i < n; ++i) {
            std::uint8_t b = p[i];
            if (b >= '0' && b <= '9') {
                if (parameter < max_parameters && value < max_values) {
                    int& v = values[parameter][value];
                    // The first digit turns "left out" into a number; without this the -1 would be
                    // multiplied into the result.
                    v = v < 0 ? 0 : v;
                    // Digits stop counting once the value reaches 1000000, so the largest possible
                    // result is 9999999 and the int cannot overflow however many digits arrive.
                    if (v < 1000000) v = v * 10 + (b - '0');
                }
            } else if (b == ':') {
                ++value;
            } else if (b == ';') {
                ++parameter;
                value = 0;
                // count stops at the array size while parameter runs on, so later digits fail the
                // bounds test above instead of overwriting the last slot.
                if (count < max_parameters) ++count;
            } else {
                malformed = true;
            }
        }
    }
    // The fallback covers both a parameter beyond count and one left empty. Indexes are not
    // checked against the array's lower bound or max_values, so callers pass small constants.
    int get(int parameter, int value, int fallback) const {
        if (parameter >= count) return fallback;
        int v = values[parameter][value];
        return v < 0 ? fallback : v;
    }
};

// Unknown or missing event types count as a press, so terminals that report none still type.
KeyAction action_of(int event_type) {
    if (event_type == 2) return KeyAction::repeat;
    if (event_type == 3) return KeyAction::release;
    return KeyAction::press;
}

// Builds the one canonical spelling of a key, used both to fill the table and to look up a reduced
// form, so the two must agree. (1, 1, 'A') gives CSI A, (1, 5, 'A') gives CSI 1;5A and (3, 1, '~')
// gives CSI 3~.
std::string csi_text(int number, int modifiers, char final) {
    std::string s = "\x1b[";
    if (final == '~' || modifiers > 1) s += std::to_string(number);
    if (modifiers > 1) s += ";" + std::to_string(modifiers);
    s += final;
    return s;
}

// Kitty key codes of keys off the main block, as the PC-98 has them.
struct KittyKey {
    int code;
    KeyEvent event;
};
// Searched before the printable range in scan_csi. Both 127 and 8 become the PC-98 backspace byte,
// as they do when they arrive as plain bytes.
const KittyKey kitty_keys[] = {
    {27, byte_key(esc)},
    {13, byte_key(0x0D)},
    {9, byte_key(0x09)},
    {127, byte_key(0x08)},
    {8, byte_key(0x08)},
    {57399, byte_key('0')},
    {57400, byte_key('1')},
    {57401, byte_key('2')},
    {57402, byte_key('3')},
    {57403, byte_key('4')},
    {57404, byte_key('5')},
    {57405, byte_key('6')},
    {57406, byte_key('7')},
    {57407, byte_key('8')},
    {57408, byte_key('9')},
    {57409, byte_key('.')},
    {57410, byte_key('/')},
    {57411, byte_key('*')},
    {57412, byte_key('-')},
    {57413, byte_key('+')},
    {57414, byte_key(0x0D)},
    {57415, byte_key('=')},
    {57416, byte_key(',')},
    {57417, pc_key(PcKey::left)},
    {57418, pc_key(PcKey::right)},
    {57419, pc_key(PcKey::up)},
    {57420, pc_key(PcKey::down)},
    {57421, pc_key(PcKey::roll_down)},
    {57422, pc_key(PcKey::roll_up)},
    {57423, pc_key(PcKey::home_clr)},
    {57424, pc_key(PcKey::home_clr, true)},
    {57425, pc_key(PcKey::ins)},
    {57426, pc_key(PcKey::del)},
};

bool in_private_use_area(long code) {
    return code >= 0xE000 && code <= 0xF8FF;
}

// The length of an X10 mouse report: CSI M and three bytes.
constexpr std::size_t x10_report_length = 6;

// A mouse report from its button byte (without the offset of 32 the X10 and urxvt forms
// add) and its 1-based cell. False for what nzk does not use: motion, the wheel's sideways
// notches, the buttons beyond the third, a cell 0.
bool mouse_event(int b, long x, long y, bool released, Decoded& out) {
    // Bit 32 marks motion and bit 128 the extra buttons. Refusing here, before anything is written
    // to out, lets callers keep their prepared swallow result unchanged.
    if (b < 0 || x < 1 || y < 1 || (b & 32) != 0 || (b & 128) != 0) return false;
    MouseReport r;
    // Converts to a 0-based cell and clamps to the 16-bit range: 1 becomes 0, and 100000 becomes
    // 32767.
    auto cell = [](long v) { return static_cast<std::int16_t>(v > 0x7FFF ? 0x7FFF : v - 1); };
    r.column = cell(x);
    r.row = cell(y);
    // With bit 64 set the low two bits name the wheel direction: 64 is up, 65 is down, and 66 and
    // 67 are the sideways notches that get refused.
    if (b & 64) {
        if ((b & 3) > 1) return false;
        r.action = (b & 3) == 0 ? MouseAction::wheel_up : MouseAction::wheel_down;
    } else if ((b & 3) == 3) {
        released = true;  // the legacy forms do not say which button was let go
    } else {
        r.button = static_cast<std::uint8_t>(b & 3);
    }
    out.kind = Decoded::Kind::mouse;
    // Bits 4 and 16 are shift and ctrl in the button byte; bit 8, the meta key, is ignored.
    out.key = KeyEvent::of_mouse(r, (b & 4) != 0, (b & 16) != 0);
    out.action = released ? KeyAction::release : KeyAction::press;
    return true;
}

}  // namespace

// The outcome of looking at the front of the buffer. "none" means the table has no match and
// another rule must decide; "incomplete" means wait; "item" and "swallow" both consume length
// bytes, the first with something to deliver. Their length must be at least 1, or next() would
// loop without moving.
struct KeyDecoder::Scan {
    enum class Result : std::uint8_t { none, incomplete, item, swallow };
    Result result = Result::none;
    std::size_t length = 0;
    bool skip_rest = false;  // an overlong CSI: drop what follows up to its final byte
    std::size_t owed = 0;    // a cut X10 mouse report: drop this many bytes when they come
    Decoded item;

    static Scan none() { return {}; }
    static Scan incomplete() {
        Scan s;
        s.result = Result::incomplete;
        return s;
    }
    static Scan swallow(std::size_t length) {
        Scan s;
        s.result = Result::swallow;
        s.length = length;
        return s;
    }
    static Scan key(std::size_t length, const KeyEvent& event, bool reported = false,
                    KeyAction action = KeyAction::press) {
        Scan s;
        s.result = Result::item;
        s.length = length;
        s.item.key = event;
        s.item.modifiers_reported = reported;
        s.item.action = action;
        return s;
    }
    static Scan reply(std::size_t length, Decoded::Kind kind) {
        Scan s;
        s.result = Result::item;
        s.length = length;
        s.item.kind = kind;
        return s;
    }
    // A prefix that did not grow into a sequence in time: its ESC is the ESC key.
    static Scan partial(bool timed_out) { return timed_out ? key(1, byte_key(esc)) : incomplete(); }
};

// The last insertion of a sequence wins. An empty string is refused because it has no first byte
// to index. longest_entry_ and first_bytes_ only grow, which keeps them valid bounds for
// match_table.
void KeyDecoder::insert(const std::string& bytes, KeyEvent event) {
    if (bytes.empty()) return;
    table_.insert_or_assign(bytes, event);
    longest_entry_ = std::max(longest_entry_, bytes.size());
    first_bytes_[static_cast<std::uint8_t>(bytes[0])] = true;
}

void KeyDecoder::load_built_ins() {
    built_ins_loaded_ = true;
    for (const LetterKey& k : letter_keys) {
        insert(std::string("\x1b[") + k.final, k.event);
        insert(std::string("\x1bO") + k.final, k.event);
        // Starts at 2 because modifier 1 means unmodified, which is the plain form inserted just
        // above.
        for (int m = 2; m <= 8; ++m) {
            insert(csi_text(1, m, k.final), with_modifiers(k.event, m));
            insert("\x1bO" + std::to_string(m) + k.final, with_modifiers(k.event, m));
        }
    }
    for (const TildeKey& k : tilde_keys) {
        for (int m = 1; m <= 8; ++m) insert(csi_text(k.number, m, '~'), with_modifiers(k.event, m));
    }
    for (const FixedKey& k : fixed_keys) insert(k.bytes, k.event);
}

void KeyDecoder::add_sequence(const std::string& bytes, KeyEvent event) {
    // Loading the built-ins later would overwrite the caller's entry, so they must go in first.
    if (!built_ins_loaded_) load_built_ins();
    insert(bytes, event);
}

void KeyDecoder::load_terminfo() {
    if (!built_ins_loaded_) load_built_ins();
    // Without a terminal set up through terminfo the built-in sequences still work.
    if (cur_term == nullptr) return;
    auto add = [this](const char* name, KeyEvent event) {
        const char* s = tigetstr(name);
        // tigetstr gives null for an absent capability and -1 for a name that is not a string
        // capability; neither may reach strlen.
        if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
        std::size_t n = std::strlen(s);
        if (n == 0 || n > longest_terminfo_key) return;
        // A key string that starts with a printable byte would swallow typing.
        auto first = static_cast<std::uint8_t>(s[0]);
        // DEL is let through because many terminals send it for backspace. Bytes from 0x80 up are
        // refused too, as they could begin typed UTF-8 text.
        if (first >= 0x20 && first != 0x7F) return;
        insert(std::string(s, n), event);
    };
    for (const Capability& c : capabilities) add(c.name, c.event);

    const char* names = cur_term->type.term_names;
    // The first name in the list is the primary one, so the prefix also matches variants of the
    // console entry whose names begin the same way.
    bool linux_console = names != nullptr && std::strncmp(names, "linux", 5) == 0;
    char name[8];
    // For i = 0 this adds kf1 as F1, then kf11 on the console or kf13 elsewhere as SHIFT+F1. For i
    // = 9 the shifted name is kf20 or kf22.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "kf%d", i + 1);
        add(name, pc_key(function_keys[i]));
        // The console sends the F11-F20 strings for SHIFT+F1-F10 (kf11 is F11 too: the
        // shift tracker tells them apart); xterm-likes send kf13-kf22 and keep F11 for itself.
        std::snprintf(name, sizeof name, "kf%d", i + (linux_console ? 11 : 13));
        add(name, pc_key(function_keys[i], true));
    }
    if (!linux_console) add("kf11", pc_key(PcKey::help));
}

void KeyDecoder::feed(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    pending_.append(reinterpret_cast<const char*>(bytes), count);
}

// While the count is above zero, scan_csi reads an ambiguous CSI 1;2R as a cursor position and not
// as SHIFT+F3. next() lowers it again for a report it delivers.
void KeyDecoder::expect_cursor_report() {
    ++cursor_reports_expected_;
}

const KeyEvent* KeyDecoder::find(const std::string& bytes) const {
    auto it = table_.find(bytes);
    return it == table_.end() ? nullptr : &it->second;
}

// Finds the longest table entry at the front of the input. If a longer entry could still grow out
// of these bytes, it waits even when they already match a shorter one; after the timeout the
// shorter one is taken.
KeyDecoder::Scan KeyDecoder::match_table(const std::uint8_t* v, std::size_t n,
                                         bool timed_out) const {
    if (!first_bytes_[v[0]]) return Scan::none();
    const char* text = reinterpret_cast<const char*>(v);
    if (!timed_out && n < longest_entry_) {
        std::string s(text, n);
        auto it = table_.lower_bound(s);
        // In sorted order the entries that begin with s directly follow s itself, so after
        // stepping over an exact match one look at the next entry is enough.
        if (it != table_.end() && it->first == s) ++it;
        if (it != table_.end() && it->first.compare(0, n, s) == 0) return Scan::incomplete();
    }
    for (std::size_t length = std::min(n, longest_entry_); length >= 1; --length) {
        if (const KeyEvent* e = find(std::string(text, length))) return Scan::key(length, *e);
    }
    return Scan::none();
}

// Handles ESC O, optional digits and a final byte. If nothing follows in time, ESC becomes a key
// of its own and the O is then decoded as typed text.
KeyDecoder::Scan KeyDecoder::scan_ss3(const std::uint8_t* v, std::size_t n, bool timed_out) const {
    std::size_t i = 2;
    while (i < n && is_parameter(v[i])) ++i;
    if (i == n) {
        if (n >= longest_sequence) return Scan::swallow(n);
        return Scan::partial(timed_out);
    }
    // The byte that broke the sequence is left in the buffer: in ESC O ESC [ A only the first two
    // bytes go, and the arrow key still decodes.
    if (!is_final(v[i])) return Scan::swallow(i);
    std::size_t length = i + 1;
    if (const KeyEvent* e = find(std::string(reinterpret_cast<const char*>(v), length))) {
        // Parameter bytes between the O and the final byte mean that the terminal stated the
        // modifiers.
        return Scan::key(length, *e, i > 2);
    }
    return Scan::swallow(length);
}

// The three bytes after CSI M are raw data with no final byte, so the report can only be
// recognised by its length. After a timeout with 4 bytes here, those 4 are dropped and 2 are owed;
// otherwise the late bytes would be typed as text.
KeyDecoder::Scan KeyDecoder::scan_x10_mouse(const std::uint8_t* v, std::size_t n,
                                            bool timed_out) const {
    if (n < x10_report_length) {
        if (!timed_out) return Scan::incomplete();
        Scan s = Scan::swallow(n);
        s.owed = x10_report_length - n;
        return s;
    }
    Scan s = Scan::swallow(x10_report_length);
    // The button and both coordinates carry an offset of 32, so a coordinate byte of 33 is cell 1.
    // The release flag is false because this form signals release with button value 3, which
    // mouse_event detects.
    if (v[3] >= 32 && mouse_event(v[3] - 32, static_cast<long>(v[4]) - 32,
                                  static_cast<long>(v[5]) - 32, false, s.item)) {
        s.result = Scan::Result::item;
    }
    return s;
}

// The order of the tests matters: forms whose bytes break the usual grammar come first, then mouse
// reports and terminal replies, then the table, then the general kitty and xterm forms. A complete
// but unknown sequence is swallowed whole, so its tail is not typed.
KeyDecoder::Scan KeyDecoder::scan_csi(const std::uint8_t* v, std::size_t n, bool timed_out) const {
    if (n < 3) return Scan::partial(timed_out);
    const char* text = reinterpret_cast<const char*>(v);
    // Only an M directly after the CSI is the raw form; the SGR and urxvt reports have parameters
    // before their M.
    if (v[2] == 'M') return scan_x10_mouse(v, n, timed_out);
    if (v[2] == '[') {  // the Linux console's F1-F5: CSI [ A..E
        if (n < 4) return Scan::partial(timed_out);
        if (!is_final(v[3])) return Scan::swallow(3);
        if (const KeyEvent* e = find(std::string(text, 4))) return Scan::key(4, *e);
        return Scan::swallow(4);
    }
    std::size_t i = 2;
    while (i < n && is_parameter(v[i])) ++i;
    bool intermediates = false;
    while (i < n && is_intermediate(v[i])) ++i, intermediates = true;
    if (i == n) {
        // An SGR mouse report the wait cut short: what is here goes, and the rest with it.
        bool mouse = v[2] == '<' && timed_out;
        // The final byte has not come yet, so next() must go on dropping until it does. Without
        // skip_rest the remaining digits would appear as typing.
        if (n >= longest_sequence || mouse) {
            Scan s = Scan::swallow(n);
            s.skip_rest = true;
            return s;
        }
        return Scan::partial(timed_out);
    }
    // A control byte or a non-ASCII byte ends the broken sequence and is scanned afresh.
    if (!is_final(v[i])) return Scan::swallow(i);
    std::size_t length = i + 1;
    char final = static_cast<char>(v[i]);
    CsiParameters p(v + 2, i - 2);
    if (intermediates || p.malformed) return Scan::swallow(length);

    bool sgr_mouse = p.private_marker == '<' && (final == 'M' || final == 'm');
    // The urxvt form has no private marker, so the count of three parameters is what identifies
    // it.
    bool urxvt_mouse = p.private_marker == 0 && final == 'M' && p.count == 3;
    if (sgr_mouse || urxvt_mouse) {
        Scan s = Scan::swallow(length);
        int b = p.get(0, 0, -1);
        // Only this form adds 32 to the button. A smaller number becomes -1, which mouse_event
        // refuses.
        if (urxvt_mouse) b = b >= 32 ? b - 32 : -1;
        if (p.count == 3 && mouse_event(b, p.get(1, 0, 0), p.get(2, 0, 0), final == 'm', s.item)) {
            s.result = Scan::Result::item;
        }
        return s;
    }

    if (p.private_marker == '?') {
        if (final == 'u') {
            Scan s = Scan::reply(length, Decoded::Kind::kitty_flags);
            s.item.flags = p.get(0, 0, 0);
            return s;
        }
        if (final == 'c') return Scan::reply(length, Decoded::Kind::device_attributes);
        // A ?...R goes on to the R branch below, where the marker rules out the F3 form and makes
        // it a cursor report.
        if (final != 'R') return Scan::swallow(length);
    } else if (p.private_marker != 0) {
        return Scan::swallow(length);
    }

    int modifiers = p.get(1, 0, 1);
    // The event type is the second value of the second parameter: CSI 1;5:3A is ctrl with the up
    // arrow, released.
    int event_type = p.get(1, 1, 1);
    bool reported = p.count >= 2;
    if (final == 'R') {
        // CSI 1;2R can be SHIFT+F3 or row 1, column 2. It can be a key only with row 1 and a
        // modifier from 2 to 8, or with an event type, which a cursor report does not have.
        bool f3_form = p.private_marker == 0 && p.get(0, 0, 1) == 1 && p.count >= 2 &&
                       ((modifiers >= 2 && modifiers <= 8) || p.get(1, 1, -1) >= 0);
        if (cursor_reports_expected_ > 0 || !f3_form) {
            Scan s = Scan::reply(length, Decoded::Kind::cursor_report);
            s.item.row = p.get(0, 0, 1);
            s.item.column = p.get(1, 0, 1);
            return s;
        }
    }

    // An exact match comes before the general forms, so entries from terminfo or add_sequence take
    // effect even where the rules below would read the bytes differently.
    if (const KeyEvent* e = find(std::string(text, length))) {
        return Scan::key(length, *e, reported);
    }

    // The kitty protocol's own form, and xterm's modifyOtherKeys form CSI 27;<m>;<code>~.
    long code = -1;
    if (final == 'u') {
        code = p.get(0, 0, -1);
    } else if (final == '~' && p.get(0, 0, -1) == 27 && p.count >= 3) {
        code = p.get(2, 0, -1);
        // This form has no event type, so it is always a press.
        event_type = 1;
    }
    if (code >= 0) {
        // An explicit 0 would turn on both flags in with_modifiers.
        if (modifiers < 1) modifiers = 1;
        KeyAction action = action_of(event_type);
        for (const KittyKey& k : kitty_keys) {
            if (k.code == code)
                return Scan::key(length, with_modifiers(k.event, modifiers), true, action);
        }
        KeyEvent e = with_modifiers(byte_key(0), modifiers);
        if (code >= 0x20 && code <= 0x7E) {
            auto c = static_cast<std::uint8_t>(code);
            // Makes the same control byte a plain terminal would send: ctrl with c is 0x63 & 0x1F,
            // which is 0x03. Ctrl with a digit has no such byte and keeps its character with the
            // ctrl flag.
            if (e.ctrl && ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_'))) {
                e.bytes[0] = c & 0x1F;
            } else if (e.ctrl && c == ' ') {
                e.bytes[0] = 0x00;
            } else {
                // Shift and case are kept in step both ways, to match how scan reports a typed
                // capital. Other characters are not shifted, since that depends on the keyboard
                // layout: shift with 1 stays 1 with the shift flag.
                if (e.shift && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
                if (c >= 'A' && c <= 'Z') e.shift = true;
                e.bytes[0] = c;
            }
            return Scan::key(length, e, true, action);
        }
        // Text beyond ASCII becomes its CP932 bytes in a fresh event, without the modifiers. A
        // character that CP932 lacks is dropped.
        if (code >= 0xA0 && !in_private_use_area(code)) {
            std::uint8_t out[2];
            int count = unicode_to_cp932(static_cast<char32_t>(code), out);
            if (count == 0) return Scan::swallow(length);
            KeyEvent t;
            t.length = static_cast<std::uint8_t>(count);
            std::copy(out, out + count, t.bytes);
            return Scan::key(length, t, true, action);
        }
        return Scan::swallow(length);  // modifier keys, lock keys, media keys, F13-F35
    }

    // A known key with what kitty adds to it (an event type, more modifier bits).
    int number = p.get(0, 0, final == '~' ? -1 : 1);
    if (number < 0 || (final != '~' && number != 1)) return Scan::swallow(length);
    if (modifiers < 1) modifiers = 1;
    // Keeps only shift, alt and ctrl, so that lock keys do not hide a known key. A parameter of 69
    // gives 68, then 68 & 7 = 4, and so 5: plain ctrl, which is in the table.
    int plain_modifiers = 1 + ((modifiers - 1) & 7);
    if (const KeyEvent* e = find(csi_text(number, plain_modifiers, final))) {
        return Scan::key(length, *e, reported, action_of(event_type));
    }
    if (final == 'R') {  // not a key after all
        Scan s = Scan::reply(length, Decoded::Kind::cursor_report);
        s.item.row = p.get(0, 0, 1);
        s.item.column = p.get(1, 0, 1);
        return s;
    }
    return Scan::swallow(length);
}

// Needs at least one byte. It changes nothing in the decoder, so has_partial can ask the same
// question without consuming input.
KeyDecoder::Scan KeyDecoder::scan(const std::uint8_t* v, std::size_t n, bool timed_out) const {
    std::uint8_t b = v[0];
    if (b == esc) {
        if (n == 1) return Scan::partial(timed_out);
        if (v[1] == '[') return scan_csi(v, n, timed_out);
        if (v[1] == 'O') return scan_ss3(v, n, timed_out);
        Scan s = match_table(v, n, timed_out);
        if (s.result != Scan::Result::none) return s;
        // ESC before an unrelated byte is the ESC key alone, and that byte is decoded next: alt
        // with x arrives as ESC and then x.
        return Scan::key(1, byte_key(esc));
    }
    // The table goes before the fixed rules below, so a terminal's own backspace or enter string
    // can override them.
    Scan s = match_table(v, n, timed_out);
    if (s.result != Scan::Result::none) return s;

    if (b == 0x0D || b == 0x0A) return Scan::key(1, byte_key(0x0D));
    if (b == 0x7F || b == 0x08) return Scan::key(1, byte_key(0x08));
    if (b == 0x09) return Scan::key(1, byte_key(0x09));
    // Return, backspace and tab have control codes too and must be taken out above, or they would
    // be reported with ctrl held.
    if (b < 0x20) return Scan::key(1, byte_key(b, false, true));
    if (b < 0x7F) return Scan::key(1, byte_key(b, b >= 'A' && b <= 'Z'));

    // UTF-8: one character becomes one text event; anything malformed goes byte by byte.
    std::size_t need;
    // Narrowing the second byte rejects overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4) before any decoding.
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    char32_t code;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, code = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, code = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return Scan::swallow(1);
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // After a timeout only the lead byte goes; continuation bytes left behind are then dropped
        // one by one, since none can start a character.
        if (k >= n) return timed_out ? Scan::swallow(1) : Scan::incomplete();
        std::uint8_t c = v[k];
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return Scan::swallow(1);
        // Each continuation byte adds six bits: E3 81 82 goes from 3 to 0xC1 to 0x3042.
        code = (code << 6) | (c & 0x3F);
    }
    if (code < 0xA0) return Scan::swallow(need + 1);  // C1 controls are not typed
    std::uint8_t out[2];
    int count = unicode_to_cp932(code, out);
    if (count == 0) return Scan::swallow(need + 1);
    KeyEvent t;
    t.length = static_cast<std::uint8_t>(count);
    std::copy(out, out + count, t.bytes);
    return Scan::key(need + 1, t);
}

// Delivers at most one item per call and returns false when nothing more can be decoded yet,
// leaving out untouched. Callers repeat it until false, and pass timed_out once they have waited
// long enough for the rest of a sequence.
bool KeyDecoder::next(Decoded& out, bool timed_out) {
    if (!built_ins_loaded_) load_built_ins();
    bool found = false;
    while (!found && head_ < pending_.size()) {
        const auto* v = reinterpret_cast<const std::uint8_t*>(pending_.data()) + head_;
        std::size_t n = pending_.size() - head_;
        // Owed bytes are mouse data and may have any value, even ESC, so they go before any test
        // of their content.
        if (owed_ > 0) {
            std::size_t drop = std::min(owed_, n);
            head_ += drop;
            owed_ -= drop;
            continue;
        }
        if (skipping_) {
            if (is_parameter(v[0]) || is_intermediate(v[0])) {
                ++head_;
                continue;
            }
            // A final byte belongs to the dropped sequence and goes with it; another byte ends the
            // skipping but stays to be scanned.
            skipping_ = false;
            if (is_final(v[0])) ++head_;
            continue;
        }
        Scan s = scan(v, n, timed_out);
        // The position stays put, so the next call scans the same bytes again together with what
        // has arrived since.
        if (s.result == Scan::Result::incomplete) break;
        head_ += s.length;
        if (s.skip_rest) skipping_ = true;
        owed_ = s.owed;
        if (s.result == Scan::Result::item) {
            out = s.item;
            if (out.kind == Decoded::Kind::cursor_report && cursor_reports_expected_ > 0) {
                --cursor_reports_expected_;
            }
            found = true;
        }
    }
    if (head_ == pending_.size()) {
        pending_.clear();
        // Consumed bytes are normally released when the buffer runs empty. If it never does, they
        // are erased only once they exceed 4096 and half the buffer, so the move copies less than
        // it frees.
        head_ = 0;
    } else if (head_ > 4096 && head_ > pending_.size() / 2) {
        pending_.erase(0, head_);
        head_ = 0;
    }
    return found;
}

// Tells the caller whether a timeout is worth waiting for. Bytes being skipped or owed do not
// count, as no key depends on them.
bool KeyDecoder::has_partial() const {
    if (skipping_ || owed_ > 0 || head_ >= pending_.size()) return false;
    const auto* v = reinterpret_cast<const std::uint8_t*>(pending_.data()) + head_;
    return scan(v, pending_.size() - head_, false).result == Scan::Result::incomplete;
}

// Writes one or two bytes and returns how many, or 0 if the character has no CP932 form. ASCII
// maps to itself without iconv.
int unicode_to_cp932(char32_t code_point, std::uint8_t out[2]) {
    if (code_point < 0x80) {
        out[0] = static_cast<std::uint8_t>(code_point);
        return 1;
    }
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
    static std::mutex lock;
    // The code point is copied in native byte order, so the encoding must name that order. The
    // converter is opened once and kept; if that fails, every non-ASCII character gives 0 from
    // then on.
    static iconv_t converter =
        iconv_open("CP932", std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE");
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
    // The one converter is shared and holds conversion state, so calls must not overlap.
    std::lock_guard<std::mutex> guard(lock);
    char in[4];
    std::memcpy(in, &code_point, sizeof in);
    char result[8];
    char* in_at = in;
    char* out_at = result;
    std::size_t in_left = sizeof in;
    std::size_t out_left = sizeof result;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0) {
        // Returns the converter to its initial state, so a failed character cannot affect the next
        // one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return 0;
    }
    auto count = static_cast<int>(out_at - result);
    // out holds only two bytes, so a longer result must be refused before the copy.
    if (count < 1 || count > 2) return 0;
    std::memcpy(out, result, static_cast<std::size_t>(count));
    return count;
}

}  // namespace nzk::platform::terminal
