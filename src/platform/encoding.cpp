#include "platform/encoding.hpp"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace nzk::platform {

namespace {

constexpr std::uint8_t geta[2] = {0x81, 0xAC};  // 〓
constexpr std::uint32_t replacement = 0x3013;   // 〓 as a code point
constexpr std::uint32_t byte_order_mark = 0xFEFF;

struct Name {
    const char* name;
    Encoding encoding;
};
const Name names[] = {
    {"auto", Encoding::automatic},
    {"sjis", Encoding::sjis},
    {"shift_jis", Encoding::sjis},
    {"shift-jis", Encoding::sjis},
    {"cp932", Encoding::sjis},
    {"ms932", Encoding::sjis},
    {"windows-31j", Encoding::sjis},
    {"utf-8", Encoding::utf8},
    {"utf8", Encoding::utf8},
    {"euc-jp", Encoding::euc_jp},
    {"eucjp", Encoding::euc_jp},
    {"euc-jp-ms", Encoding::euc_jp},
    {"iso-2022-jp", Encoding::iso2022jp},
    {"jis", Encoding::iso2022jp},
};

// Code points that Unicode gives JIS characters where CP932's tables have others: text
// converted from EUC-JP or ISO-2022-JP, or typed on Unix, carries these.
struct Equivalent {
    std::uint32_t code_point;
    std::uint16_t cp932;
};
const Equivalent equivalents[] = {
    {0x301C, 0x8160},  // WAVE DASH, CP932's FULLWIDTH TILDE
    {0x2016, 0x8161},  // DOUBLE VERTICAL LINE
    {0x2212, 0x817C},  // MINUS SIGN
    {0x00A2, 0x8191},  // CENT SIGN
    {0x00A3, 0x8192},  // POUND SIGN
    {0x00AC, 0x81CA},  // NOT SIGN
    {0x2014, 0x815C},  // EM DASH
    {0x00A5, 0x005C},  // YEN SIGN: the PC-98 shows 5Ch as the yen
    {0x203E, 0x007E},  // OVERLINE
};

bool in(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
    return b >= low && b <= high;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Counts the
// characters that Shift-JIS's half-width katakana (A1h-DFh) cannot make by chance.
bool valid_utf8(const std::uint8_t* s, std::size_t n, bool whole, int& distinctive) {
    distinctive = 0;
    for (std::size_t i = 0; i < n;) {
        std::uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t need;
        std::uint8_t low = 0x80, high = 0xBF;
        if (in(b, 0xC2, 0xDF)) {
            need = 1;
        } else if (in(b, 0xE0, 0xEF)) {
            need = 2;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (in(b, 0xF0, 0xF4)) {
            need = 3;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + need >= n) {
            // The character runs past the bytes: broken in a whole file, else unfinished.
            if (whole) return false;
            if (i + 1 < n && !in(s[i + 1], low, high)) return false;
            for (std::size_t k = 2; i + k < n; ++k) {
                if (!in(s[i + k], 0x80, 0xBF)) return false;
            }
            return true;
        }
        if (!in(s[i + 1], low, high)) return false;
        for (std::size_t k = 2; k <= need; ++k) {
            if (!in(s[i + k], 0x80, 0xBF)) return false;
        }
        if (need > 1 || !(in(b, 0xA1, 0xDF) && in(s[i + 1], 0xA1, 0xDF))) ++distinctive;
        i += need + 1;
    }
    return true;
}

// EUC-JP's byte pairs (and its SS2 half-width katakana, SS3 three-byte characters). Counts
// the pairs and the kana among them: Japanese prose in EUC-JP is full of A4xxh and A5xxh.
bool valid_euc(const std::uint8_t* s, std::size_t n, bool whole, int& pairs, int& kana) {
    pairs = kana = 0;
    for (std::size_t i = 0; i < n;) {
        std::uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = b == 0x8F ? 2 : 1;
        if (i + need >= n) return !whole;  // cut at the end of what was read
        if (b == 0x8E) {
            if (!in(s[i + 1], 0xA1, 0xDF)) return false;
        } else if (b == 0x8F || in(b, 0xA1, 0xFE)) {
            for (std::size_t k = 1; k <= need; ++k) {
                if (!in(s[i + k], 0xA1, 0xFE)) return false;
            }
            if (b != 0x8F) {
                ++pairs;
                if ((b == 0xA4 && in(s[i + 1], 0xA1, 0xF3)) ||
                    (b == 0xA5 && in(s[i + 1], 0xA1, 0xF6))) {
                    ++kana;
                }
            }
        } else {
            return false;
        }
        i += need + 1;
    }
    return true;
}

// Whether CP932 has a character for every byte and pair: a file that is not valid
// Shift-JIS is not taken for it when another encoding reads it whole.
bool valid_cp932(const std::uint8_t* s, std::size_t n, bool whole) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return true;
    char* in_ptr = reinterpret_cast<char*>(const_cast<std::uint8_t*>(s));
    std::size_t in_left = n;
    bool valid = true;
    while (in_left > 0) {
        char out[4096];
        char* out_ptr = out;
        std::size_t out_left = sizeof out;
        if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) continue;
        valid = errno == EINVAL && !whole;  // a character cut at the end of what was read
        break;
    }
    iconv_close(cd);
    return valid;
}

bool has_jis_escape(const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (s[i] != 0x1B) continue;
        if (s[i + 1] == '$' && (s[i + 2] == '@' || s[i + 2] == 'B' || s[i + 2] == '(')) return true;
        if (s[i + 1] == '(' && s[i + 2] == 'I') return true;
    }
    return false;
}

const char* iconv_source(Encoding e) {
    switch (e) {
        case Encoding::utf8:
            return "UTF-8";
        case Encoding::euc_jp:
            return "EUC-JP-MS";
        case Encoding::iso2022jp:
            return "ISO-2022-JP-3";
        default:
            return "CP932";
    }
}

// The converter into code points; the older variants where the system lacks the newer.
iconv_t open_to_unicode(Encoding from) {
    iconv_t cd = iconv_open("UTF-32LE", iconv_source(from));
    if (cd == reinterpret_cast<iconv_t>(-1) && from == Encoding::iso2022jp) {
        cd = iconv_open("UTF-32LE", "ISO-2022-JP");
    }
    if (cd == reinterpret_cast<iconv_t>(-1) && from == Encoding::euc_jp) {
        cd = iconv_open("UTF-32LE", "EUC-JP");
    }
    return cd;
}

// CP932 bytes of a BMP code point, kept once found: 0xFFFF not yet looked up, 0xFFFE none.
std::vector<std::uint16_t>& cp932_of_bmp() {
    static std::vector<std::uint16_t> table(0x10000, 0xFFFF);
    return table;
}

}  // namespace

bool encoding_from_name(const std::string& name, Encoding& out) {
    std::string lower;
    for (char c : name)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const Name& n : names) {
        if (lower == n.name) {
            out = n.encoding;
            return true;
        }
    }
    return false;
}

const char* encoding_name(Encoding encoding) {
    switch (encoding) {
        case Encoding::automatic:
            return "auto";
        case Encoding::sjis:
            return "sjis";
        case Encoding::utf8:
            return "utf-8";
        case Encoding::euc_jp:
            return "euc-jp";
        case Encoding::iso2022jp:
            return "iso-2022-jp";
    }
    return "auto";
}

Encoding detect_encoding(const std::uint8_t* bytes, std::size_t count, bool whole) {
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return Encoding::utf8;
    }
    bool high = false;
    for (std::size_t i = 0; i < count && !high; ++i) high = bytes[i] >= 0x80;
    if (!high) return has_jis_escape(bytes, count) ? Encoding::iso2022jp : Encoding::sjis;
    // Bytes that are not Shift-JIS at all are whatever else reads them whole.
    int distinctive = 0;
    bool utf8 = valid_utf8(bytes, count, whole, distinctive);
    if (utf8 && distinctive > 0) return Encoding::utf8;
    int pairs = 0;
    int kana = 0;
    // Half-width katakana in Shift-JIS are valid EUC-JP pairs too: only kana in numbers
    // that chance does not make tell EUC-JP.
    bool euc = valid_euc(bytes, count, whole, pairs, kana);
    if (euc && kana >= 4 && kana * 10 >= pairs * 3) return Encoding::euc_jp;
    if ((utf8 || (euc && pairs > 0)) && !valid_cp932(bytes, count, whole)) {
        return utf8 ? Encoding::utf8 : Encoding::euc_jp;
    }
    return Encoding::sjis;
}

Decoder::Decoder(Encoding from)
    : to_unicode_(open_to_unicode(from)), to_cp932_(iconv_open("CP932", "UTF-32LE")) {}

Decoder::~Decoder() {
    if (to_unicode_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(to_unicode_));
    if (to_cp932_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(to_cp932_));
}

void Decoder::put_code_point(std::uint32_t c, std::vector<std::uint8_t>& out) {
    if (!started_) {
        started_ = true;
        if (c == byte_order_mark) return;
    }
    if (c < 0x80) {
        out.push_back(static_cast<std::uint8_t>(c));
        return;
    }
    std::uint16_t code = 0xFFFE;
    if (c < 0x10000 && cp932_of_bmp()[c] != 0xFFFF) {
        code = cp932_of_bmp()[c];
    } else {
        for (const Equivalent& e : equivalents) {
            if (e.code_point == c) code = e.cp932;
        }
        if (code == 0xFFFE && to_cp932_ != reinterpret_cast<void*>(-1)) {
            std::uint8_t in_bytes[4] = {
                static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
            char result[8];
            char* in_ptr = reinterpret_cast<char*>(in_bytes);
            std::size_t in_left = 4;
            char* out_ptr = result;
            std::size_t out_left = sizeof result;
            auto cd = static_cast<iconv_t>(to_cp932_);
            if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1)) {
                std::size_t n = sizeof result - out_left;
                if (n == 1) code = static_cast<std::uint8_t>(result[0]);
                if (n == 2) {
                    code = static_cast<std::uint16_t>(static_cast<std::uint8_t>(result[0]) << 8 |
                                                      static_cast<std::uint8_t>(result[1]));
                }
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        if (c < 0x10000) cp932_of_bmp()[c] = code;
    }
    if (code == 0xFFFE) {
        out.insert(out.end(), geta, geta + 2);
    } else if (code >= 0x100) {
        out.push_back(static_cast<std::uint8_t>(code >> 8));
        out.push_back(static_cast<std::uint8_t>(code));
    } else {
        out.push_back(static_cast<std::uint8_t>(code));
    }
}

void Decoder::feed(const std::uint8_t* bytes, std::size_t count, bool last,
                   std::vector<std::uint8_t>& out) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    if (to_unicode_ == reinterpret_cast<void*>(-1)) {
        // No converter on this system: the bytes as they are.
        out.insert(out.end(), pending_.begin(), pending_.end());
        pending_.clear();
        return;
    }
    auto cd = static_cast<iconv_t>(to_unicode_);
    char* in_ptr = pending_.data();
    std::size_t in_left = pending_.size();
    std::uint32_t units[1024];
    while (in_left > 0) {
        char* out_ptr = reinterpret_cast<char*>(units);
        std::size_t out_left = sizeof units;
        std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        std::size_t produced = (sizeof units - out_left) / 4;
        for (std::size_t k = 0; k < produced; ++k) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(&units[k]);
            put_code_point(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24),
                           out);
        }
        if (error == E2BIG) continue;
        if (error == EILSEQ) {
            // No character: one 〓 for the byte, and the rest converts on.
            put_code_point(replacement, out);
            ++in_ptr;
            --in_left;
            continue;
        }
        if (error == EINVAL) {
            if (!last) break;  // the rest of a character comes with the next piece
            put_code_point(replacement, out);
            in_left = 0;
        }
        if (error != 0 && error != EINVAL) break;
    }
    pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(in_left));
    if (last) {
        pending_.clear();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace nzk::platform
