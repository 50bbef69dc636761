#include "platform/terminal/glyphs.hpp"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/jis_cells.hpp"

namespace nzk::platform::terminal {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Width "A" ranges of the Basic Multilingual Plane (Unicode 14).
constexpr Range ambiguous_ranges[] = {
    {0x00A1, 0x00A1}, {0x00A4, 0x00A4}, {0x00A7, 0x00A8}, {0x00AA, 0x00AA}, {0x00AD, 0x00AE},
    {0x00B0, 0x00B4}, {0x00B6, 0x00BA}, {0x00BC, 0x00BF}, {0x00C6, 0x00C6}, {0x00D0, 0x00D0},
    {0x00D7, 0x00D8}, {0x00DE, 0x00E1}, {0x00E6, 0x00E6}, {0x00E8, 0x00EA}, {0x00EC, 0x00ED},
    {0x00F0, 0x00F0}, {0x00F2, 0x00F3}, {0x00F7, 0x00FA}, {0x00FC, 0x00FC}, {0x00FE, 0x00FE},
    {0x0101, 0x0101}, {0x0111, 0x0111}, {0x0113, 0x0113}, {0x011B, 0x011B}, {0x0126, 0x0127},
    {0x012B, 0x012B}, {0x0131, 0x0133}, {0x0138, 0x0138}, {0x013F, 0x0142}, {0x0144, 0x0144},
    {0x0148, 0x014B}, {0x014D, 0x014D}, {0x0152, 0x0153}, {0x0166, 0x0167}, {0x016B, 0x016B},
    {0x01CE, 0x01CE}, {0x01D0, 0x01D0}, {0x01D2, 0x01D2}, {0x01D4, 0x01D4}, {0x01D6, 0x01D6},
    {0x01D8, 0x01D8}, {0x01DA, 0x01DA}, {0x01DC, 0x01DC}, {0x0251, 0x0251}, {0x0261, 0x0261},
    {0x02C4, 0x02C4}, {0x02C7, 0x02C7}, {0x02C9, 0x02CB}, {0x02CD, 0x02CD}, {0x02D0, 0x02D0},
    {0x02D8, 0x02DB}, {0x02DD, 0x02DD}, {0x02DF, 0x02DF}, {0x0300, 0x036F}, {0x0391, 0x03A1},
    {0x03A3, 0x03A9}, {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x0401, 0x0401}, {0x0410, 0x044F},
    {0x0451, 0x0451}, {0x2010, 0x2010}, {0x2013, 0x2016}, {0x2018, 0x2019}, {0x201C, 0x201D},
    {0x2020, 0x2022}, {0x2024, 0x2027}, {0x2030, 0x2030}, {0x2032, 0x2033}, {0x2035, 0x2035},
    {0x203B, 0x203B}, {0x203E, 0x203E}, {0x2074, 0x2074}, {0x207F, 0x207F}, {0x2081, 0x2084},
    {0x20AC, 0x20AC}, {0x2103, 0x2103}, {0x2105, 0x2105}, {0x2109, 0x2109}, {0x2113, 0x2113},
    {0x2116, 0x2116}, {0x2121, 0x2122}, {0x2126, 0x2126}, {0x212B, 0x212B}, {0x2153, 0x2154},
    {0x215B, 0x215E}, {0x2160, 0x216B}, {0x2170, 0x2179}, {0x2189, 0x2189}, {0x2190, 0x2199},
    {0x21B8, 0x21B9}, {0x21D2, 0x21D2}, {0x21D4, 0x21D4}, {0x21E7, 0x21E7}, {0x2200, 0x2200},
    {0x2202, 0x2203}, {0x2207, 0x2208}, {0x220B, 0x220B}, {0x220F, 0x220F}, {0x2211, 0x2211},
    {0x2215, 0x2215}, {0x221A, 0x221A}, {0x221D, 0x2220}, {0x2223, 0x2223}, {0x2225, 0x2225},
    {0x2227, 0x222C}, {0x222E, 0x222E}, {0x2234, 0x2237}, {0x223C, 0x223D}, {0x2248, 0x2248},
    {0x224C, 0x224C}, {0x2252, 0x2252}, {0x2260, 0x2261}, {0x2264, 0x2267}, {0x226A, 0x226B},
    {0x226E, 0x226F}, {0x2282, 0x2283}, {0x2286, 0x2287}, {0x2295, 0x2295}, {0x2299, 0x2299},
    {0x22A5, 0x22A5}, {0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2460, 0x24E9}, {0x24EB, 0x254B},
    {0x2550, 0x2573}, {0x2580, 0x258F}, {0x2592, 0x2595}, {0x25A0, 0x25A1}, {0x25A3, 0x25A9},
    {0x25B2, 0x25B3}, {0x25B6, 0x25B7}, {0x25BC, 0x25BD}, {0x25C0, 0x25C1}, {0x25C6, 0x25C8},
    {0x25CB, 0x25CB}, {0x25CE, 0x25D1}, {0x25E2, 0x25E5}, {0x25EF, 0x25EF}, {0x2605, 0x2606},
    {0x2609, 0x2609}, {0x260E, 0x260F}, {0x261C, 0x261C}, {0x261E, 0x261E}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x2660, 0x2661}, {0x2663, 0x2665}, {0x2667, 0x266A}, {0x266C, 0x266D},
    {0x266F, 0x266F}, {0x269E, 0x269F}, {0x26BF, 0x26BF}, {0x26C6, 0x26CD}, {0x26CF, 0x26D3},
    {0x26D5, 0x26E1}, {0x26E3, 0x26E3}, {0x26E8, 0x26E9}, {0x26EB, 0x26F1}, {0x26F4, 0x26F4},
    {0x26F6, 0x26F9}, {0x26FB, 0x26FC}, {0x26FE, 0x26FF}, {0x273D, 0x273D}, {0x2776, 0x277F},
    {0x2B56, 0x2B59}, {0x3248, 0x324F}, {0xE000, 0xF8FF}, {0xFE00, 0xFE0F}, {0xFFFD, 0xFFFD},
};

// The PC-98 single-byte set. 01h-1Bh are control pictures; F1h-F7h (円年月日時分秒, one
// cell each on the PC-98 but two columns in Unicode) get one-column stand-ins.
constexpr char32_t ank_code_points[256] = {
    0x0020, 0x2401, 0x2402, 0x2403, 0x2404, 0x2405, 0x2406, 0x2407,  // 00h
    0x2408, 0x2409, 0x240A, 0x240B, 0x240C, 0x240D, 0x240E, 0x240F,
    0x2410, 0x2411, 0x2412, 0x2413, 0x2414, 0x2415, 0x2416, 0x2417,  // 10h
    0x2418, 0x2419, 0x241A, 0x241B, 0x2192, 0x2190, 0x2191, 0x2193,
    ' ',    '!',    '"',    '#',    '$',    '%',    '&',    '\'',  // 20h
    '(',    ')',    '*',    '+',    ',',    '-',    '.',    '/',
    '0',    '1',    '2',    '3',    '4',    '5',    '6',    '7',  // 30h
    '8',    '9',    ':',    ';',    '<',    '=',    '>',    '?',
    '@',    'A',    'B',    'C',    'D',    'E',    'F',    'G',  // 40h
    'H',    'I',    'J',    'K',    'L',    'M',    'N',    'O',
    'P',    'Q',    'R',    'S',    'T',    'U',    'V',    'W',  // 50h
    'X',    'Y',    'Z',    '[',    0x00A5, ']',    '^',    '_',
    '`',    'a',    'b',    'c',    'd',    'e',    'f',    'g',  // 60h
    'h',    'i',    'j',    'k',    'l',    'm',    'n',    'o',
    'p',    'q',    'r',    's',    't',    'u',    'v',    'w',  // 70h
    'x',    'y',    'z',    '{',    '|',    '}',    '~',    ' ',
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588,  // 80h
    0x258F, 0x258E, 0x258D, 0x258C, 0x258B, 0x258A, 0x2589, 0x253C,
    0x2534, 0x252C, 0x2524, 0x251C, 0x2594, 0x2500, 0x2502, 0x2595,  // 90h
    0x250C, 0x2510, 0x2514, 0x2518, 0x256D, 0x256E, 0x2570, 0x256F,
    0x0020, 0xFF61, 0xFF62, 0xFF63, 0xFF64, 0xFF65, 0xFF66, 0xFF67,  // A0h
    0xFF68, 0xFF69, 0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F,
    0xFF70, 0xFF71, 0xFF72, 0xFF73, 0xFF74, 0xFF75, 0xFF76, 0xFF77,  // B0h
    0xFF78, 0xFF79, 0xFF7A, 0xFF7B, 0xFF7C, 0xFF7D, 0xFF7E, 0xFF7F,
    0xFF80, 0xFF81, 0xFF82, 0xFF83, 0xFF84, 0xFF85, 0xFF86, 0xFF87,  // C0h
    0xFF88, 0xFF89, 0xFF8A, 0xFF8B, 0xFF8C, 0xFF8D, 0xFF8E, 0xFF8F,
    0xFF90, 0xFF91, 0xFF92, 0xFF93, 0xFF94, 0xFF95, 0xFF96, 0xFF97,  // D0h
    0xFF98, 0xFF99, 0xFF9A, 0xFF9B, 0xFF9C, 0xFF9D, 0xFF9E, 0xFF9F,
    0x2550, 0x255E, 0x256A, 0x2561, 0x25E2, 0x25E3, 0x25E5, 0x25E4,  // E0h
    0x2660, 0x2665, 0x2666, 0x2663, 0x25CF, 0x25CB, 0x2571, 0x2572,
    0x2573, 0x00A5, 'y',    'M',    'd',    'h',    'm',    's',  // F0h
    0x0020, 0x0020, 0x0020, 0x0020, '\\',   0x0020, 0x0020, 0x0020,
};

// Box drawing U+2500-U+254B, the PC-98's row 11 (half-width) and row 12 (full-width) in
// Unicode order. The arm each one has to the right (- light, = heavy, ~ a dash, space
// none) extends it over the second column of a full-width cell.
constexpr char box_right_arms[] =
    "-=  ~~  ~~  -=-=    -=-=    -=---===        --==--==--==--==--==----=-===-==";
// Their ASCII forms, for terminals that draw box drawing two columns wide.
constexpr char box_ascii[] =
    "--||--||--||++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";

// One-column forms of single-cell glyphs for terminals that draw them two columns wide.
char32_t narrow_form(char32_t cp) {
    if (cp >= 0x2500 && cp <= 0x254B) return static_cast<char32_t>(box_ascii[cp - 0x2500]);
    if (cp == 0x2551) return '|';
    if (cp == 0x2550) return '=';
    if (cp == 0x256D || cp == 0x256E) return '.';
    if (cp == 0x256F || cp == 0x2570) return '\'';
    if (cp >= 0x2552 && cp <= 0x256C) return '+';
    if (cp >= 0x2581 && cp <= 0x2583) return '_';
    if (cp >= 0x2584 && cp <= 0x2585) return '=';
    if (cp >= 0x2586 && cp <= 0x258B) return '#';
    if (cp >= 0x258C && cp <= 0x258F) return '|';
    switch (cp) {
        case 0x2190:
            return 0xFFE9;  // halfwidth arrows
        case 0x2191:
            return 0xFFEA;
        case 0x2192:
            return 0xFFEB;
        case 0x2193:
            return 0xFFEC;
        case 0x2571:
            return '/';
        case 0x2572:
            return '\\';
        case 0x2573:
            return 'X';
        case 0x2594:
            return '~';
        case 0x2595:
            return '|';
        case 0x25CB:
            return 0xFFEE;  // halfwidth white circle
        case 0x25CF:
            return '*';
        case 0x25E2:
            return '/';
        case 0x25E3:
            return '\\';
        case 0x25E4:
            return '/';
        case 0x25E5:
            return '\\';
        case 0x2660:
            return 'S';
        case 0x2663:
            return 'C';
        case 0x2665:
            return 'H';
        case 0x2015:
            return '-';
        case 0x2018:
            return '`';
        case 0x201C:
            return '"';
        case 0x2032:
            return '\'';
        case 0x203E:
            return '~';
        default:
            return '?';
    }
}

// Half-width kana of row 10 beyond the single-byte set: a half-width base with a combining
// (semi-)voiced mark, or a look-alike where there is no half-width form.
// clang-format off
constexpr char32_t row10_extra[31][2] = {
    {0xFF72, 0},      {0xFF74, 0},      {0xFF9C, 0},      {0xFF76, 0},      {0xFF79, 0},  // ヰヱヮヵヶ
    {0xFF73, 0x3099},                                                                 // ヴ
    {0xFF76, 0x3099}, {0xFF77, 0x3099}, {0xFF78, 0x3099}, {0xFF79, 0x3099}, {0xFF7A, 0x3099},  // ガ-ゴ
    {0xFF7B, 0x3099}, {0xFF7C, 0x3099}, {0xFF7D, 0x3099}, {0xFF7E, 0x3099}, {0xFF7F, 0x3099},  // ザ-ゾ
    {0xFF80, 0x3099}, {0xFF81, 0x3099}, {0xFF82, 0x3099}, {0xFF83, 0x3099}, {0xFF84, 0x3099},  // ダ-ド
    {0xFF8A, 0x3099}, {0xFF8A, 0x309A}, {0xFF8B, 0x3099}, {0xFF8B, 0x309A}, {0xFF8C, 0x3099},  // バパビピブ
    {0xFF8C, 0x309A}, {0xFF8D, 0x3099}, {0xFF8D, 0x309A}, {0xFF8E, 0x3099}, {0xFF8E, 0x309A},  // プベペボポ
};
// clang-format on

// Row 11 after its box drawing (2B70h-2B7Eh): quotes, and one-column look-alikes of the
// CJK brackets.
constexpr char32_t row11_tail[15] = {
    0x2032, '"',    0x2018, 0x201C, 0x2772, 0x2773, 0x27E8, 0x27E9,
    0x27EA, 0x27EB, 0x2E22, 0x2E25, 0x2045, 0x2046, 0x2015,
};

struct CodePoints {
    char32_t cp[2] = {0, 0};  // 0 = none
};

// The characters of a half-width double-byte cell: JIS row 9, 10 or 11, column j2.
CodePoints half_width_code_points(int row, int j2) {
    CodePoints r;
    if (j2 < 0x21 || j2 > 0x7E) return r;
    switch (row) {
        case 9:
            r.cp[0] = j2 == 0x5C ? 0x00A5 : j2 == 0x7E ? 0x203E : static_cast<char32_t>(j2);
            break;
        case 10:
            if (j2 <= 0x5F) {
                r.cp[0] = 0xFF61 + static_cast<char32_t>(j2 - 0x21);
            } else {
                r.cp[0] = row10_extra[j2 - 0x60][0];
                r.cp[1] = row10_extra[j2 - 0x60][1];
            }
            break;
        case 11:
            if (j2 == 0x21) {
                r.cp[0] = ' ';
            } else if (j2 == 0x22) {
                r.cp[0] = 0x201F;
            } else if (j2 == 0x23) {
                r.cp[0] = 0x201E;
            } else if (j2 <= 0x6F) {
                r.cp[0] = 0x2500 + static_cast<char32_t>(j2 - 0x24);
            } else {
                r.cp[0] = row11_tail[j2 - 0x70];
            }
            break;
        default:
            break;
    }
    return r;
}

// Full-width cells: JIS rows from 21h (row 1) up to 98h, the last row whose Shift-JIS lead
// byte (FCh) exists, by 94 columns.
constexpr int wide_first_row = 0x21;
constexpr int wide_row_count = 0x98 - 0x21 + 1;

struct Tables {
    bool built = false;
    AmbiguousWidth mode = AmbiguousWidth::narrow;
    // A row of full-width cells is made when one of its cells is first shown: a screen
    // shows a few rows of the 120, and making them all took about a millisecond of every
    // start.
    bool code_points_built[wide_row_count] = {};
    bool row_built[wide_row_count] = {};
    char32_t wide_code_points[wide_row_count][94] = {};
    Glyph ank[256];
    Glyph half[3][94];
    Glyph wide[wide_row_count][94];
    Glyph replacement_one;
    Glyph replacement_two;
    Glyph blank;
    Glyph vertical_line;
};

Tables tables;

locale_t utf8_locale() {
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "C.utf8", l);
        return l;
    }();
    return locale;
}

int host_wcwidth(char32_t cp) {
    locale_t l = utf8_locale();
    if (l == static_cast<locale_t>(0)) return cp < 0x7F && cp >= 0x20 ? 1 : -1;
    locale_t old = uselocale(l);
    int w = wcwidth(static_cast<wchar_t>(cp));
    uselocale(old);
    return w;
}

// A code point the cells can show: 0 for none, for a control, for a private-use one (a
// glyph the terminal cannot know) and for one beyond the Basic Multilingual Plane.
char32_t showable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xE000 && cp <= 0xF8FF) || cp > 0xFFFF) {
        return 0;
    }
    return cp;
}

// The code points of a row's Shift-JIS characters through CP932, 0 where one has none. A
// row goes through iconv in one call, restarted past each character it cannot convert: one
// call a character took more than a millisecond at every start.
void build_wide_code_points(int r) {
    tables.code_points_built[r] = true;
    int j1 = wide_first_row + r;
    if (j1 == 0x2C) {
        // Row 12: full-width box drawing, in Unicode order from 2C24h.
        for (int c = 0x24; c <= 0x6F; ++c)
            tables.wide_code_points[r][c - 0x21] = 0x2500 + (c - 0x24);
        return;
    }
    if (j1 >= 0x29 && j1 <= 0x2C) return;                 // rows 9-12: the PC-98's own
    static iconv_t cd = iconv_open("UTF-32LE", "CP932");  // kept for the rows to come
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    char in[94 * 2];
    for (int c = 0; c < 94; ++c) {
        std::uint16_t sjis =
            jis_to_sjis(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(0x21 + c));
        in[2 * c] = static_cast<char>(sjis >> 8);
        in[2 * c + 1] = static_cast<char>(sjis & 0xFF);
    }
    unsigned char out[94 * 4];
    for (int c = 0; c < 94;) {
        char* ip = in + 2 * c;
        char* op = reinterpret_cast<char*>(out + 4 * c);
        std::size_t in_left = static_cast<std::size_t>(94 - c) * 2;
        std::size_t out_left = static_cast<std::size_t>(94 - c) * 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool stopped = iconv(cd, &ip, &in_left, &op, &out_left) == static_cast<std::size_t>(-1);
        std::ptrdiff_t read = ip - (in + 2 * c);
        std::ptrdiff_t written = op - reinterpret_cast<char*>(out + 4 * c);
        // Two bytes in and one code point out a character; a row that converts otherwise
        // is left without code points from there on.
        if (read % 2 != 0 || written != read * 2) break;
        int end = c + static_cast<int>(read / 2);
        for (; c < end; ++c) {
            const unsigned char* u = out + 4 * c;
            tables.wide_code_points[r][c] =
                showable(static_cast<char32_t>(u[0]) | static_cast<char32_t>(u[1]) << 8 |
                         static_cast<char32_t>(u[2]) << 16 | static_cast<char32_t>(u[3]) << 24);
        }
        if (!stopped) break;
        ++c;  // the one it stopped at has none
    }
}

void append_utf8(Glyph& g, char32_t cp) {
    char buffer[4];
    int n;
    if (cp < 0x80) {
        buffer[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        buffer[0] = static_cast<char>(0xC0 | (cp >> 6));
        buffer[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        buffer[0] = static_cast<char>(0xE0 | (cp >> 12));
        buffer[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buffer[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        buffer[0] = static_cast<char>(0xF0 | (cp >> 18));
        buffer[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        buffer[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buffer[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    if (g.length + n >= static_cast<int>(sizeof g.text)) return;
    std::memcpy(g.text + g.length, buffer, n);
    g.length = static_cast<std::uint8_t>(g.length + n);
    g.text[g.length] = 0;
}

Glyph replacement(int cells, AmbiguousWidth mode) {
    Glyph g;
    g.cells = static_cast<std::uint8_t>(cells);
    // U+FFFD is itself ambiguous: wide terminals get a plain question mark.
    for (int i = 0; i < cells; ++i) append_utf8(g, mode == AmbiguousWidth::narrow ? 0xFFFD : '?');
    return g;
}

// A glyph for `cells` cells from up to two code points (a base and a combining mark).
Glyph make_glyph(CodePoints cps, int cells, AmbiguousWidth mode) {
    if (cps.cp[0] == 0) return replacement(cells, mode);
    int width = terminal_width(cps.cp[0], mode);
    if (cells == 1 && width != 1) {
        cps.cp[0] = narrow_form(cps.cp[0]);
        width = terminal_width(cps.cp[0], mode);
    }
    int mark_width = cps.cp[1] != 0 ? terminal_width(cps.cp[1], mode) : 0;
    if (width < 1 || width > cells || mark_width != 0) return replacement(cells, mode);
    Glyph g;
    g.cells = static_cast<std::uint8_t>(cells);
    append_utf8(g, cps.cp[0]);
    if (cps.cp[1] != 0) {
        append_utf8(g, cps.cp[1]);
        g.uncertain = true;
    }
    if (width < cells) {
        // A full-width cell whose character the terminal draws one column wide. Box drawing
        // carries its right arm on, so that lines stay unbroken.
        char32_t pad = ' ';
        char32_t cp = cps.cp[0];
        if (cp >= 0x2500 && cp <= 0x254B) {
            char arm = box_right_arms[cp - 0x2500];
            pad = arm == '-' ? 0x2500 : arm == '=' ? 0x2501 : arm == '~' ? cp : ' ';
        }
        append_utf8(g, pad);
    }
    return g;
}

void build_tables(AmbiguousWidth mode) {
    for (int b = 0; b < 256; ++b) {
        CodePoints cps;
        cps.cp[0] = ank_code_points[b];
        tables.ank[b] = make_glyph(cps, 1, mode);
    }
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 94; ++c) {
            tables.half[row][c] = make_glyph(half_width_code_points(9 + row, 0x21 + c), 1, mode);
        }
    }
    std::fill(std::begin(tables.row_built), std::end(tables.row_built), false);
    tables.replacement_one = replacement(1, mode);
    tables.replacement_two = replacement(2, mode);
    tables.blank = make_glyph(CodePoints{{' ', 0}}, 1, mode);
    tables.vertical_line = make_glyph(CodePoints{{0x2502, 0}}, 1, mode);
    tables.mode = mode;
    tables.built = true;
}

const Glyph& wide_glyph(int r, int c) {
    if (!tables.row_built[r]) {
        if (!tables.code_points_built[r]) build_wide_code_points(r);
        for (int k = 0; k < 94; ++k) {
            CodePoints cps;
            cps.cp[0] = tables.wide_code_points[r][k];
            tables.wide[r][k] = make_glyph(cps, 2, tables.mode);
        }
        tables.row_built[r] = true;
    }
    return tables.wide[r][c];
}

void ensure_built() {
    if (!tables.built) build_tables(AmbiguousWidth::narrow);
}

}  // namespace

bool is_ambiguous(char32_t code_point) {
    auto it = std::upper_bound(std::begin(ambiguous_ranges), std::end(ambiguous_ranges), code_point,
                               [](char32_t cp, const Range& r) { return cp < r.first; });
    if (it == std::begin(ambiguous_ranges)) return false;
    --it;
    return code_point <= it->last;
}

int terminal_width(char32_t code_point, AmbiguousWidth mode) {
    int w = host_wcwidth(code_point);
    if (w == 1 && mode == AmbiguousWidth::wide && is_ambiguous(code_point)) return 2;
    return w;
}

void build_glyphs(AmbiguousWidth mode) {
    if (tables.built && tables.mode == mode) return;
    build_tables(mode);
}

AmbiguousWidth glyph_mode() {
    ensure_built();
    return tables.mode;
}

const Glyph& ank_glyph(std::uint8_t code) {
    ensure_built();
    return tables.ank[code];
}

const Glyph& blank_glyph() {
    ensure_built();
    return tables.blank;
}

const Glyph& vertical_line_glyph() {
    ensure_built();
    return tables.vertical_line;
}

const Glyph& cell_glyph(std::uint8_t first, std::uint8_t second, std::uint8_t next_first,
                        std::uint8_t next_second) {
    ensure_built();
    if (second == 0) return tables.ank[first];
    // The Shift-JIS FDh/FEh codes: one cell showing the single-byte glyph of the second byte.
    if (first == 0xE0 || first == 0xE1) return tables.ank[second];
    if (first >= 0x09 && first <= 0x0B) {
        if (second < 0x21 || second > 0x7E) return tables.replacement_one;
        return tables.half[first - 0x09][second - 0x21];
    }
    // A right half whose left half is not beside it.
    if (second & 0x80) return tables.replacement_one;
    if (next_first != first || next_second != (second | 0x80)) return tables.replacement_one;
    int row = first + 0x20 - wide_first_row;
    if (row < 0 || row >= wide_row_count || second < 0x21 || second > 0x7E) {
        return tables.replacement_two;
    }
    return wide_glyph(row, second - 0x21);
}

}  // namespace nzk::platform::terminal
