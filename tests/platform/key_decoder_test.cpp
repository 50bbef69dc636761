/*
 * Feeds raw terminal input to KeyDecoder and compares the keys, mouse reports and terminal replies
 * it finds with short text forms. Bytes go in through feed, next hands out one decoded item at a
 * time, describe spells it, and decode joins the items with commas. An incomplete sequence stays
 * inside the decoder until more bytes come or next is told that the wait timed out, so most tables
 * are run twice, whole and byte by byte, and must give the same text. Tests that depend on the
 * moment of a timeout or on an expected reply drive the decoder directly.
 */
#include "platform/terminal/key_decoder.hpp"

#include <gtest/gtest.h>
#include <term.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace nzk::platform::terminal {
namespace {

const char* key_name(PcKey k) {
    // Indexed by the value of PcKey, so the names have to stay in the order of the enumerators.
    static const char* const names[] = {
        "f1",    "f2",   "f3",       "f4",        "f5",   "f6",    "f7", "f8",
        "f9",    "f10",  "roll_up",  "roll_down", "ins",  "del",   "up", "left",
        "right", "down", "home_clr", "help",      "text", "mouse",
    };
    return names[static_cast<int>(k)];
}

// One item as text, so that a case reads as a line: "S-up", "C-<03>", "rel:S-down",
// "<93 FA>", "report 24,80", "flags 3", "DA".
std::string describe(const Decoded& d) {
    // Shared by the short forms below. Returning it builds a std::string, so the text outlives the
    // buffer.
    char buffer[32];
    switch (d.kind) {
        case Decoded::Kind::cursor_report:
            std::snprintf(buffer, sizeof buffer, "report %d,%d", d.row, d.column);
            return buffer;
        case Decoded::Kind::kitty_flags:
            std::snprintf(buffer, sizeof buffer, "flags %d", d.flags);
            return buffer;
        case Decoded::Kind::device_attributes:
            return "DA";
        case Decoded::Kind::mouse: {
            const MouseReport& m = d.key.mouse;
            char report[64];
            // Whatever is not a wheel action reads as "click"; a button let go differs by the
            // "rel:" in front.
            const char* what = m.action == MouseAction::wheel_up     ? "wheel-up"
                               : m.action == MouseAction::wheel_down ? "wheel-down"
                                                                     : "click";
            // The button number follows the word directly and the column comes before the row, the
            // reverse of a cursor report: "click0 9,4" is button 0, column 9, row 4.
            std::snprintf(report, sizeof report, "%s%s%s%s%d %d,%d",
                          d.action == KeyAction::release ? "rel:" : "", d.key.shift ? "S-" : "",
                          d.key.ctrl ? "C-" : "", what, m.button, m.column, m.row);
            return report;
        }
        case Decoded::Kind::key:
            break;
    }
    // The prefixes have a fixed order, repeat or release, then shift, then ctrl, which the
    // expected strings must follow: "S-C-<01>", not "C-S-<01>".
    std::string s;
    if (d.action == KeyAction::repeat) s += "rep:";
    if (d.action == KeyAction::release) s += "rel:";
    if (d.key.shift) s += "S-";
    if (d.key.ctrl) s += "C-";
    // Keys with a PC-98 name end here. What remains is text, shown as the bytes the program would
    // receive.
    if (d.key.key != PcKey::text) return s + key_name(d.key.key);
    s += "<";
    for (int i = 0; i < d.key.length; ++i) {
        // The space goes before every byte but the first, so the pair 93 FA becomes "<93 FA>" and
        // reads as one item, unlike "<93>,<FA>".
        std::snprintf(buffer, sizeof buffer, i ? " %02X" : "%02X", d.key.bytes[i]);
        s += buffer;
    }
    return s + ">";
}

// Everything the decoder makes of `bytes`, given whole or one byte per feed; the input
// times out at the end.
std::string decode(KeyDecoder d, const std::string& bytes, bool byte_by_byte = false) {
    std::string result;
    Decoded item;
    auto take = [&](bool timed_out) {
        while (d.next(item, timed_out)) result += (result.empty() ? "" : ",") + describe(item);
    };
    if (byte_by_byte) {
        for (char c : bytes) {
            auto b = static_cast<std::uint8_t>(c);
            d.feed(&b, 1);
            // Asking after every byte makes sure that the decoder does not settle on a key too
            // early, such as ESC when "[A" is still to come.
            take(false);
        }
    } else {
        d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        take(false);
    }
    // The timeout settles what is still waiting: a lone ESC becomes a key, a cut UTF-8 character
    // becomes nothing.
    take(true);
    return result;
}

KeyDecoder decoder_for(const char* term) {
    KeyDecoder d;
    int error = 0;
    // With a place for the error code, setupterm returns instead of ending the program when the
    // entry is missing. Success is a return of 0 together with an error value of 1.
    if (setupterm(term, 1, &error) != 0 || error != 1) {
        ADD_FAILURE() << "no terminfo entry for " << term;
        // The test has already failed here; the decoder goes back with its built-in table alone.
        return d;
    }
    // Has to run between setupterm and del_curterm, while cur_term points to the entry of this
    // terminal.
    d.load_terminfo();
    del_curterm(cur_term);
    return d;
}

// The bytes are a C string and end at the first NUL, so no case can contain one. An empty
// `expected` means that the input yields no item at all.
struct Case {
    const char* bytes;
    const char* expected;
};

void check(const KeyDecoder& d, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // PrintToString escapes control characters, so a failure shows the sequence as text and
        // does not send it to the terminal running the tests.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decode(d, c.bytes), c.expected);
        EXPECT_EQ(decode(d, c.bytes, true), c.expected) << "fed byte by byte";
    }
}

// What the keys of an xterm-like terminal send, and what the PC-98 gets.
const std::vector<Case> xterm_like_keys = {
    {"\x1bOA", "up"},
    {"\x1bOB", "down"},
    {"\x1bOD", "left"},
    {"\x1bOC", "right"},
    {"\x1b[A", "up"},
    {"\x1b[B", "down"},
    {"\x1b[1;2A", "S-up"},
    {"\x1b[1;2B", "S-down"},
    {"\x1b[1;2D", "S-left"},
    {"\x1b[1;2C", "S-right"},
    {"\x1b[1;5A", "C-up"},
    {"\x1b[1;5B", "C-down"},
    {"\x1b[1;5D", "C-left"},
    {"\x1b[1;6C", "S-C-right"},
    {"\x1b[1;3A", "up"},
    {"\x1bO2B", "S-down"},
    {"\x1b[6~", "roll_up"},
    {"\x1b[5~", "roll_down"},
    {"\x1b[6;2~", "S-roll_up"},
    {"\x1b[2~", "ins"},
    {"\x1b[3~", "del"},
    {"\x1b[3;5~", "C-del"},
    {"\x1b[1~", "home_clr"},
    {"\x1b[7~", "home_clr"},
    {"\x1b[H", "home_clr"},
    {"\x1bOH", "home_clr"},
    {"\x1b[1;2H", "S-home_clr"},
    {"\x1b[4~", "S-home_clr"},
    {"\x1b[8~", "S-home_clr"},
    {"\x1b[F", "S-home_clr"},
    {"\x1bOF", "S-home_clr"},
    {"\x1b[1;2F", "S-home_clr"},
    {"\x1bOP", "f1"},
    {"\x1bOQ", "f2"},
    {"\x1bOR", "f3"},
    {"\x1bOS", "f4"},
    {"\x1b[15~", "f5"},
    {"\x1b[17~", "f6"},
    {"\x1b[18~", "f7"},
    {"\x1b[19~", "f8"},
    {"\x1b[20~", "f9"},
    {"\x1b[21~", "f10"},
    {"\x1b[11~", "f1"},
    {"\x1b[13~", "f3"},
    {"\x1b[1;2P", "S-f1"},
    {"\x1b[1;2Q", "S-f2"},
    {"\x1b[1;2R", "S-f3"},
    {"\x1b[1;2S", "S-f4"},
    {"\x1b[15;2~", "S-f5"},
    {"\x1b[17;2~", "S-f6"},
    {"\x1b[18;2~", "S-f7"},
    {"\x1b[19;2~", "S-f8"},
    {"\x1b[20;2~", "S-f9"},
    {"\x1b[21;2~", "S-f10"},
    {"\x1b[17;5~", "C-f6"},
    {"\x1b[1;5P", "C-f1"},
    {"\x1bO2P", "S-f1"},
    {"\x1b[23~", "help"},
    {"\x1b[24~", ""},
    {"\x1b[[A", "f1"},
    {"\x1b[[E", "f5"},
    {"\x1b", "<1B>"},
    {"\r", "<0D>"},
    {"\n", "<0D>"},
    {"\x1bOM", "<0D>"},
    {"\x7f", "<08>"},
    {"\x08", "<08>"},
    {"\t", "<09>"},
    {"\x1b[Z", "S-<09>"},
    {"\x03", "C-<03>"},
    {"\x01\x1a", "C-<01>,C-<1A>"},
    {"a~ ", "<61>,<7E>,<20>"},
    {"Vv", "S-<56>,<76>"},
};

// The same table must hold with either terminfo entry and with none. The modifier parameter is 1
// plus a sum of shift 1, alt 2 and ctrl 4: in ESC [1;6C, 6 - 1 = 5 is shift and ctrl, so
// "S-C-right". Alt has no counterpart and is dropped, so ESC [1;3A is a plain "up".
TEST(KeyDecoder, DecodesKeysOfXtermLikeTerminals) {
    for (const char* term : {"tmux-256color", "xterm-256color"}) {
        SCOPED_TRACE(term);
        check(decoder_for(term), xterm_like_keys);
    }
    SCOPED_TRACE("the built-in table alone");
    check(KeyDecoder(), xterm_like_keys);
}

// Here terminfo must win over the built-in table: ESC [23~ is "help" and ESC [24~ is nothing for
// the xterm-like terminals, but they are shifted F1 and F2 on this console.
TEST(KeyDecoder, LinuxConsoleSendsShiftedFunctionKeysAsF11ToF20) {
    check(decoder_for("linux"), {
                                    {"\x1b[[A", "f1"},
                                    {"\x1b[[E", "f5"},
                                    {"\x1b[17~", "f6"},
                                    {"\x1b[21~", "f10"},
                                    {"\x1b[23~", "S-f1"},
                                    {"\x1b[24~", "S-f2"},
                                    {"\x1b[25~", "S-f3"},
                                    {"\x1b[34~", "S-f10"},
                                    {"\x1b[A", "up"},
                                    {"\x1b[1~", "home_clr"},
                                    {"\x1b[4~", "S-home_clr"},
                                    {"\x1b[6~", "roll_up"},
                                });
}

// The first sequence would otherwise be "help", and the second ESC followed by a tab. The last row
// checks that ESC before an unrelated character still comes out as two keys.
TEST(KeyDecoder, AddedSequenceReplacesBuiltIn) {
    KeyDecoder d;
    d.add_sequence("\x1b[23~", KeyEvent::pc(PcKey::f1, true));
    d.add_sequence("\x1b\t", KeyEvent::byte(0x09, true));
    check(d, {{"\x1b[23~", "S-f1"}, {"\x1b\t", "S-<09>"}, {"\x1bx", "<1B>,<78>"}});
}

// One ESC byte may be the Escape key or the start of a sequence. Until the timeout, next returns
// false and has_partial tells the caller that something is waiting; afterwards the key comes out
// once and the decoder is empty.
TEST(KeyDecoder, EscapeAloneWaitsForTheTimeout) {
    KeyDecoder d;
    const std::uint8_t escape = 0x1B;
    d.feed(&escape, 1);
    Decoded item;
    EXPECT_FALSE(d.next(item));
    EXPECT_TRUE(d.has_partial());
    // ASSERT, because `item` holds nothing worth describing if next fails.
    ASSERT_TRUE(d.next(item, true));
    EXPECT_EQ(describe(item), "<1B>");
    EXPECT_FALSE(d.has_partial());
    EXPECT_FALSE(d.next(item, true));
}

// When the byte after ESC cannot continue a sequence, ESC is released as a key and that byte is
// read afresh, so it may itself start a sequence: ESC ESC [A is Escape and then "up". The "O"
// given back by the timeout is a capital and therefore carries shift.
TEST(KeyDecoder, EscapeBeforeOtherInput) {
    check(KeyDecoder(), {
                            {"\x1bx", "<1B>,<78>"},
                            {"\x1b\x1b", "<1B>,<1B>"},
                            {"\x1b\x1b[A", "<1B>,up"},
                            {"\x1b\r", "<1B>,<0D>"},
                            {"\x1b\xef\xbd\xb1", "<1B>,<B1>"},
                            // A sequence cut short by the timeout gives its bytes back.
                            {"\x1b[", "<1B>,<5B>"},
                            {"\x1b[1;", "<1B>,<5B>,<31>,<3B>"},
                            {"\x1bO", "<1B>,S-<4F>"},
                        });
}

// The parameters arrive in two reads, as they may from a slow connection. ESC [1; must be kept,
// not given up, so that 2A can complete it: 2 - 1 = 1 is shift, hence "S-up".
TEST(KeyDecoder, CutSequenceIsPartialUntilComplete) {
    KeyDecoder d;
    Decoded item;
    const std::string first = "\x1b[1;", second = "2A";
    d.feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
    EXPECT_FALSE(d.next(item));
    EXPECT_TRUE(d.has_partial());
    d.feed(reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
    ASSERT_TRUE(d.next(item));
    EXPECT_EQ(describe(item), "S-up");
    EXPECT_FALSE(d.has_partial());
}

// A character typed as several UTF-8 bytes becomes one item: E6 97 A5 is 日, sent as 93 FA. What
// CP932 lacks is dropped without a replacement mark, so the emoji leaves no item between "a" and
// "b". A character broken off by "x" loses its bytes but not the "x".
TEST(KeyDecoder, TypedUtf8BecomesCp932) {
    check(KeyDecoder(), {
                            {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "<93 FA>,<96 7B>,<8C EA>"},
                            {"\xef\xbd\xb1\xef\xbe\x9f", "<B1>,<DF>"},
                            {"\xef\xbd\x9e", "<81 60>"},
                            {"\xe3\x81\x82", "<82 A0>"},
                            {"a\xf0\x9f\x98\x80"
                             "b",
                             "<61>,<62>"},
                            // Malformed input goes byte by byte.
                            {"\xff"
                             "a\x80"
                             "b",
                             "<61>,<62>"},
                            {"\xe6\x97x", "<78>"},
                            {"\xe6\x97", ""},
                            {"\xc0\xaf\xed\xa0\x80\xf8", ""},
                            {"\xc2\x85x", "<78>"},
                        });
}

TEST(KeyDecoder, UnicodeToCp932) {
    struct {
        char32_t code_point;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {U'A', {0x41}},      {U'\u65E5', {0x93, 0xFA}},
        {U'\uFF71', {0xB1}}, {U'\uFF5E', {0x81, 0x60}},
        {U'\U0001F600', {}}, {0xD800, {}},
        {0x110000, {}},
    };
    for (const auto& c : cases) {
        // CP932 needs at most two bytes for a character.
        std::uint8_t out[2] = {};
        // The result is the number of bytes written. It is 0 for a character CP932 lacks, for a
        // surrogate and for a value past 10FFFFh, and the comparison then expects an empty vector.
        int n = unicode_to_cp932(c.code_point, out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.bytes)
            << std::hex << static_cast<unsigned>(c.code_point);
    }
}

// The form is the key code, then the modifiers, then the event after a colon: 1 press, 2 repeat, 3
// release. ESC [99;5:2u is "c" with 5 - 1 = 4, ctrl, repeated; ctrl turns 63h into 03h, so
// "rep:C-<03>". Lock keys count among the modifiers and are ignored: 130 - 1 = 129 is Num Lock 128
// plus shift 1, which leaves "rep:S-up".
TEST(KeyDecoder, DecodesKittyKeyEvents) {
    check(KeyDecoder(), {
                            {"\x1b[27u", "<1B>"},
                            {"\x1b[27;1:3u", "rel:<1B>"},
                            {"\x1b[13u", "<0D>"},
                            {"\x1b[9u", "<09>"},
                            {"\x1b[127u", "<08>"},
                            {"\x1b[13;2u", "S-<0D>"},
                            {"\x1b[99;5u", "C-<03>"},
                            {"\x1b[99;5:2u", "rep:C-<03>"},
                            {"\x1b[97;6u", "S-C-<01>"},
                            {"\x1b[97;2u", "S-<41>"},
                            {"\x1b[97;3u", "<61>"},
                            {"\x1b[12354;3u", "<82 A0>"},
                            {"\x1b[1;2B", "S-down"},
                            {"\x1b[1;2:1B", "S-down"},
                            {"\x1b[1;2:2B", "rep:S-down"},
                            {"\x1b[1;2:3B", "rel:S-down"},
                            {"\x1b[1;1:3B", "rel:down"},
                            {"\x1b[1;130:2A", "rep:S-up"},
                            {"\x1b[1;5:3H", "rel:C-home_clr"},
                            {"\x1b[1;2:3F", "rel:S-home_clr"},
                            {"\x1b[1;2:2P", "rep:S-f1"},
                            {"\x1b[13;2:3~", "rel:S-f3"},
                            {"\x1b[6;2:2~", "rep:S-roll_up"},
                            {"\x1b[5;1:3~", "rel:roll_down"},
                            {"\x1b[57414u", "<0D>"},
                            {"\x1b[57399u", "<30>"},
                            {"\x1b[57419;2u", "S-up"},
                            {"\x1b[57424u", "S-home_clr"},
                            {"\x1b[27;5;99~", "C-<03>"},
                            // Modifier and lock keys alone are not keys.
                            {"\x1b[57441;2u", ""},
                            {"\x1b[57441;1:3u", ""},
                            {"\x1b[57358u", ""},
                        });
}

// True when the sequence itself carries a modifier parameter. A typed "V" does count as shifted,
// but that is inferred from the capital, so it is false here, as it is for a plain arrow that has
// no parameter.
TEST(KeyDecoder, ReportsWhetherTheTerminalToldTheModifiers) {
    struct {
        const char* bytes;
        bool reported;
    } cases[] = {
        {"\x1b[B", false},     {"\x1bOB", false},    {"V", false},      {"\x1b[1;2B", true},
        {"\x1b[1;2:3B", true}, {"\x1b[99;5u", true}, {"\x1bO2B", true}, {"\x1b[23~", false},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        d.feed(reinterpret_cast<const std::uint8_t*>(c.bytes), std::string(c.bytes).size());
        Decoded item;
        ASSERT_TRUE(d.next(item)) << c.bytes;
        EXPECT_EQ(item.modifiers_reported, c.reported) << testing::PrintToString(c.bytes);
    }
}

// Replies to the program's own queries arrive among the keys. ESC [1;20R starts like a modified F3
// but is read as a position; ESC [1;2R, which could be either, has its own test below.
TEST(KeyDecoder, DecodesTerminalRepliesNeverAsKeys) {
    check(KeyDecoder(), {
                            {"\x1b[24;80R", "report 24,80"},
                            {"\x1b[1;1R", "report 1,1"},
                            {"\x1b[1;20R", "report 1,20"},
                            {"\x1b[?3u", "flags 3"},
                            {"\x1b[?0u", "flags 0"},
                            {"\x1b[?1;2c", "DA"},
                            {"\x1b[?62;22c", "DA"},
                            {"\x1b[?3u\x1b[?62c", "flags 3,DA"},
                        });
}

// ESC [1;2R is both shifted F3 and the cursor at row 1, column 2. An announced report settles the
// matter for one such reply, after which the same bytes are the key again.
TEST(KeyDecoder, ExpectedCursorReportWinsOverShiftedF3) {
    KeyDecoder d;
    const std::string reply = "\x1b[1;2R";
    // Returns the first item of a reply, or an empty string when there is none. The decoder is
    // shared between the calls, so what it expects carries over from one to the next.
    auto send = [&](const std::string& bytes) {
        d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        Decoded item;
        return d.next(item) ? describe(item) : "";
    };
    d.expect_cursor_report();
    EXPECT_EQ(send(reply), "report 1,2");
    EXPECT_EQ(send(reply), "S-f3");
    // A report nobody asked for takes no expected one away, not even one asked for later.
    EXPECT_EQ(send("\x1b[24;80R"), "report 24,80");
    // If the unasked report above had been counted as one taken, this request would merely cancel
    // it out and the next reply would be read as "S-f3".
    d.expect_cursor_report();
    EXPECT_EQ(send(reply), "report 1,2");
    EXPECT_EQ(send(reply), "S-f3");
}

TEST(KeyDecoder, SwallowsUnknownSequencesWhole) {
    // 300 digits and then "A", the final byte of an arrow: a sequence too long to keep must still
    // be followed to its end, and must not turn into "up".
    const std::string overlong = "\x1b[" + std::string(300, '1') + "Ax";
    // The "x" behind most sequences shows that the decoder stopped swallowing at the right byte.
    // The paste marks 200~ and 201~ vanish while the text between them is typed. A control
    // character such as CR ends an unfinished sequence and is then read as a key of its own.
    check(KeyDecoder(), {
                            {"\x1b[200~x\x1b[201~", "<78>"},
                            {"\x1b[<35;10;5Mx", "<78>"},  // mouse motion
                            {"\x1b[Ix\x1b[O", "<78>"},
                            {"\x1bOzx", "<78>"},
                            {"\x1b[?1049hx", "<78>"},
                            {"\x1b[1$yx", "<78>"},
                            {"\x1b[>1;2cx", "<78>"},
                            {"\x1b[57428ux", "<78>"},
                            {"\x1b[[Zx", "<78>"},
                            {"\x1b[24;2~x", "<78>"},
                            {overlong.c_str(), "<78>"},
                            // A sequence broken off by a new one is dropped.
                            {"\x1b[1\x1b[A", "up"},
                            {"\x1b[1\rx", "<0D>,<78>"},
                        });
}

// Mouse reports in the three forms terminals send, each read whole, never as typed keys;
// cells come 0-based.
TEST(KeyDecoder, DecodesMouseReportsWhole) {
    // In the first form the button number adds 4 for shift, 16 for ctrl and 64 for the wheel, "m"
    // at the end is a release, and cells lose 1: 10;5 becomes 9,4. A column too large stops at
    // 32767. In the three-byte form, "`#$" is 96 - 32 = 64, wheel up, then 35 - 33 = 2 and 36 - 33
    // = 3. Button value 3 there means a release that does not say which button, shown as 0.
    check(KeyDecoder{}, {
                            {"\x1b[<0;10;5M", "click0 9,4"},
                            {"\x1b[<0;10;5m", "rel:click0 9,4"},
                            {"\x1b[<2;1;1M", "click2 0,0"},
                            {"\x1b[<4;10;5M", "S-click0 9,4"},
                            {"\x1b[<16;10;5M", "C-click0 9,4"},
                            {"\x1b[<64;3;4M", "wheel-up0 2,3"},
                            {"\x1b[<65;3;4M", "wheel-down0 2,3"},
                            {"\x1b[<0;300;200M", "click0 299,199"},
                            {"\x1b[<0;99999999999;5M", "click0 32767,4"},
                            {"\x1b[<0;10;5Mx", "click0 9,4,<78>"},
                            // Motion, the sideways wheel, the buttons beyond three, cell 0,
                            // the wrong number of parameters: nothing at all.
                            {"\x1b[<32;10;5M", ""},
                            {"\x1b[<66;3;4M", ""},
                            {"\x1b[<128;3;4M", ""},
                            {"\x1b[<0;0;5M", ""},
                            {"\x1b[<0;10M", ""},
                            {"\x1b[<0;10;5;7M", ""},
                            // urxvt (1015): the button plus 32, in decimal.
                            {"\x1b[32;10;5M", "click0 9,4"},
                            {"\x1b[35;10;5M", "rel:click0 9,4"},
                            {"\x1b[96;10;5M", "wheel-up0 9,4"},
                            {"\x1b[2;10;5M", ""},
                            // X10: three bytes of 32 plus button, column and row.
                            {"\x1b[M !!", "click0 0,0"},
                            {"\x1b[M`#$", "wheel-up0 2,3"},
                            {"\x1b[Ma#$y", "wheel-down0 2,3,<79>"},
                            {"\x1b[M#!!", "rel:click0 0,0"},
                            {"\x1b[M\xff\xff\xff", ""},
                            {"\x1b[M  !", ""},
                            // Cut short by the wait: dropped whole.
                            {"\x1b[<0;10", ""},
                            {"\x1b[M !", ""},
                        });
}

// The rest of a report the wait gave up on is dropped when it comes; what follows is typed.
TEST(KeyDecoder, TheTailOfACutMouseReportIsNoKey) {
    // std::pair turns the literals into const char*, so the three pairs share one type although
    // their lengths differ. The heads stop inside the numbers, after one of the three bytes of the
    // old form, and before any number.
    for (auto [head, tail] : {std::pair{"\x1b[<0;10", ";5Mx"}, std::pair{"\x1b[M ", "!!x"},
                              std::pair{"\x1b[<", "64;3;4Mx"}}) {
        SCOPED_TRACE(testing::PrintToString(std::string(head) + tail));
        KeyDecoder d;
        Decoded item;
        d.feed(reinterpret_cast<const std::uint8_t*>(head), std::strlen(head));
        EXPECT_FALSE(d.next(item));
        EXPECT_TRUE(d.has_partial());
        // Unlike a cut key sequence, which gives its bytes back as typed characters, a cut mouse
        // report yields nothing.
        EXPECT_FALSE(d.next(item, true)) << "the cut report is no key";
        // Nothing is pending for the caller any more, yet the decoder must still remember that the
        // rest of a report may come.
        EXPECT_FALSE(d.has_partial());
        d.feed(reinterpret_cast<const std::uint8_t*>(tail), std::strlen(tail));
        // The tail up to its end is swallowed, so the first item is the "x" behind it.
        ASSERT_TRUE(d.next(item));
        EXPECT_EQ(describe(item), "<78>");
        EXPECT_FALSE(d.next(item, true));
    }
}

// 3000 pairs of あ and "z", 12000 bytes in one feed, with no item taken out until all of it is in.
// The 6000 items must come out complete and in order, two-byte and one-byte characters by turns.
TEST(KeyDecoder, PastedTextKeepsItsOrder) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        text += "\xe3\x81\x82z";
        expected += i ? ",<82 A0>,<7A>" : "<82 A0>,<7A>";
    }
    EXPECT_EQ(decode(KeyDecoder(), text), expected);
}

}  // namespace
}  // namespace nzk::platform::terminal
