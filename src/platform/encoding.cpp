#include "platform/encoding.hpp"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/jis_cells.hpp"

namespace nzk::platform {

namespace {

constexpr std::uint8_t geta[2] = {0x81, 0xAC};  // 〓
constexpr std::uint32_t replacement = 0x3013;   // 〓 as a code point
constexpr std::uint32_t byte_order_mark = 0xFEFF;
constexpr std::uint8_t esc = 0x1B;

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

bool in(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
    return b >= low && b <= high;
}

bool is_cp932_lead(std::uint8_t b) {
    return in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC);
}

// What UTF-8 says of a piece of bytes. A character cut at the end counts as unfinished:
// the rest comes after what was read (or the decoder makes it one 〓).
struct Utf8Reading {
    bool valid = true;
    int two_byte = 0;  // characters of U+0080-U+07FF
    int cjk = 0;       // three-byte characters in U+3000-U+9FFF or U+FF00-U+FFEF
    int multibyte = 0;
};

Utf8Reading read_utf8(const std::uint8_t* s, std::size_t n) {
    Utf8Reading r;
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
            r.valid = false;
            return r;
        }
        for (std::size_t k = 1; k <= need && i + k < n; ++k) {
            if (!in(s[i + k], k == 1 ? low : 0x80, k == 1 ? high : 0xBF)) {
                r.valid = false;
                return r;
            }
        }
        if (i + need >= n) return r;  // cut at the end
        ++r.multibyte;
        if (need == 1) ++r.two_byte;
        if (need == 2) {
            std::uint32_t c = (b & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
            if ((c >= 0x3000 && c <= 0x9FFF) || c >= 0xFF00) ++r.cjk;
        }
        i += need + 1;
    }
    return r;
}

// EUC-JP's byte pairs (and its SS2 half-width katakana, SS3 three-byte characters), with
// the kana among them: Japanese prose in EUC-JP is full of A4xxh and A5xxh.
struct EucReading {
    bool valid = true;
    int pairs = 0;
    int kana = 0;
};

EucReading read_euc(const std::uint8_t* s, std::size_t n) {
    EucReading r;
    for (std::size_t i = 0; i < n;) {
        std::uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = b == 0x8F ? 2 : 1;
        bool ok = b == 0x8E || b == 0x8F || in(b, 0xA1, 0xFE);
        for (std::size_t k = 1; ok && k <= need && i + k < n; ++k) {
            ok = in(s[i + k], 0xA1, b == 0x8E ? 0xDF : 0xFE);
        }
        if (!ok) {
            r.valid = false;
            return r;
        }
        if (i + need >= n) return r;  // cut at the end
        if (b != 0x8E && b != 0x8F) {
            ++r.pairs;
            if ((b == 0xA4 && in(s[i + 1], 0xA1, 0xF3)) ||
                (b == 0xA5 && in(s[i + 1], 0xA1, 0xF6))) {
                ++r.kana;
            }
        }
        i += need + 1;
    }
    return r;
}

// Whether CP932 has a character for every byte and pair (a pair cut at the end counts).
bool valid_cp932(const std::uint8_t* s, std::size_t n) {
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
        valid = errno == EINVAL;
        break;
    }
    iconv_close(cd);
    return valid;
}

// ESC $ @, ESC $ B, ESC $ ( (a two-byte set) or ESC ( I (half-width katakana) at `i`.
bool is_jis_escape(const std::uint8_t* s, std::size_t n, std::size_t i) {
    if (s[i] != esc || i + 2 >= n) return false;
    if (s[i + 1] == '$') return s[i + 2] == '@' || s[i + 2] == 'B' || s[i + 2] == '(';
    return s[i + 1] == '(' && s[i + 2] == 'I';
}

bool has_jis_escape(const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (is_jis_escape(s, n, i)) return true;
    }
    return false;
}

const char* iconv_source(Encoding e) {
    return e == Encoding::euc_jp ? "EUC-JP-MS" : "UTF-8";
}

// The converter into code points; the older variant where the system lacks the newer.
iconv_t open_to_unicode(Encoding from) {
    iconv_t cd = iconv_open("UTF-32LE", iconv_source(from));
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

// Whether CP932 has the double-byte code, looked up once for all of them.
bool cp932_has(std::uint16_t code) {
    static std::vector<bool> table = [] {
        std::vector<bool> t(0x10000, false);
        iconv_t cd = iconv_open("UTF-32LE", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!is_cp932_lead(static_cast<std::uint8_t>(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char out[8];
                char* in_ptr = pair;
                std::size_t in_left = 2;
                char* out_ptr = out;
                std::size_t out_left = sizeof out;
                if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) !=
                    static_cast<std::size_t>(-1)) {
                    t[static_cast<std::size_t>(lead << 8 | trail)] = true;
                }
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        iconv_close(cd);
        return t;
    }();
    return table[code];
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

bool is_jis_escape_at(const std::uint8_t* bytes, std::size_t count, std::size_t at) {
    return is_jis_escape(bytes, count, at);
}

Encoding detect_encoding(const std::uint8_t* bytes, std::size_t count) {
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return Encoding::utf8;
    }
    bool high = false;
    for (std::size_t i = 0; i < count && !high; ++i) high = bytes[i] >= 0x80;
    if (!high) return has_jis_escape(bytes, count) ? Encoding::iso2022jp : Encoding::sjis;
    // Bytes that Shift-JIS reads too are Shift-JIS unless the evidence is strong: kana and
    // kanji in UTF-8 with nothing that half-width katakana and a lead byte can make, or
    // kana in EUC-JP in numbers that chance does not make.
    bool sjis = valid_cp932(bytes, count);
    Utf8Reading u = read_utf8(bytes, count);
    if (u.valid && u.multibyte > 0 && (!sjis || (u.cjk >= 2 && u.two_byte == 0))) {
        return Encoding::utf8;
    }
    EucReading e = read_euc(bytes, count);
    if (e.valid && e.pairs > 0 && (!sjis || (e.kana >= 4 && e.kana * 10 >= e.pairs * 3))) {
        return Encoding::euc_jp;
    }
    return Encoding::sjis;
}

TextDecoder::TextDecoder(Encoding from)
    : from_(from),
      to_unicode_(from == Encoding::iso2022jp ? reinterpret_cast<void*>(-1)
                                              : open_to_unicode(from)),
      to_cp932_(iconv_open("CP932", "UTF-32LE")) {}

TextDecoder::~TextDecoder() {
    if (to_unicode_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(to_unicode_));
    if (to_cp932_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(to_cp932_));
}

void TextDecoder::put_code_point(std::uint32_t c, std::vector<std::uint8_t>& out) {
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
        if (to_cp932_ != reinterpret_cast<void*>(-1)) {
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
    put_cp932(code, out);
}

void TextDecoder::put_cp932(std::uint16_t code, std::vector<std::uint8_t>& out) {
    if (code == 0xFFFE) {
        out.insert(out.end(), geta, geta + 2);
    } else if (code >= 0x100) {
        out.push_back(static_cast<std::uint8_t>(code >> 8));
        out.push_back(static_cast<std::uint8_t>(code));
    } else {
        out.push_back(static_cast<std::uint8_t>(code));
    }
}

std::size_t TextDecoder::broken_length(const std::uint8_t* p, std::size_t left) const {
    std::uint8_t b = p[0];
    if (from_ == Encoding::euc_jp) {
        // A pair (or an SS2 pair, an SS3 triple) of the right bytes is one character.
        std::size_t need = b == 0x8F ? 2 : (b == 0x8E || in(b, 0xA1, 0xFE)) ? 1 : 0;
        for (std::size_t k = 1; k <= need; ++k) {
            if (k >= left || !in(p[k], 0xA1, 0xFE)) return 1;
        }
        return need + 1;
    }
    // UTF-8: the lead byte with the continuation bytes that follow it, as far as they go.
    std::size_t need = in(b, 0xC2, 0xDF) ? 1 : in(b, 0xE0, 0xEF) ? 2 : in(b, 0xF0, 0xF4) ? 3 : 0;
    std::size_t k = 1;
    while (k <= need && k < left && in(p[k], 0x80, 0xBF)) ++k;
    return k;
}

void TextDecoder::feed_iso2022jp(bool last, std::vector<std::uint8_t>& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pending_.data());
    std::size_t n = pending_.size();
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t b = p[i];
        if (b == esc) {
            // The escape sequences of the sets: wait for all their bytes.
            std::size_t length =
                i + 1 < n && p[i + 1] == '$' && i + 2 < n && p[i + 2] == '(' ? 4 : 3;
            if (i + length > n && !last) break;
            int mode = -1;
            if (i + 2 < n && p[i + 1] == '$' && (p[i + 2] == '@' || p[i + 2] == 'B')) mode = 1;
            if (i + 3 < n && p[i + 1] == '$' && p[i + 2] == '(') {
                mode = p[i + 3] == 'D' ? 3 : 1;  // JIS X 0212, or 0208/0213 under another name
            }
            if (i + 2 < n && p[i + 1] == '(') {
                if (p[i + 2] == 'B' || p[i + 2] == 'J') mode = 0;
                if (p[i + 2] == 'I') mode = 2;
            }
            if (mode < 0) {  // no escape of the sets: the byte stands for itself
                out.push_back(b);
                ++i;
                continue;
            }
            jis_mode_ = mode;
            i += p[i + 1] == '$' && p[i + 2] == '(' ? 4 : 3;
            started_ = true;
            continue;
        }
        started_ = true;
        if (b == 0x0E || b == 0x0F) {  // SO and SI shift half-width katakana in and out
            jis_mode_ = b == 0x0E ? 2 : 0;
            ++i;
        } else if (b <= 0x20 || b == 0x7F) {
            out.push_back(b);
            ++i;
        } else if (b >= 0x80) {
            out.insert(out.end(), geta, geta + 2);
            ++i;
        } else if (jis_mode_ == 0) {
            out.push_back(b);
            ++i;
        } else if (jis_mode_ == 2) {
            if (b <= 0x5F) {
                out.push_back(static_cast<std::uint8_t>(b + 0x80));
            } else {
                out.insert(out.end(), geta, geta + 2);
            }
            ++i;
        } else {
            if (i + 1 >= n && !last) break;  // the second byte comes with the next piece
            std::uint8_t c = i + 1 < n ? p[i + 1] : 0;
            if (!in(c, 0x21, 0x7E)) {
                out.insert(out.end(), geta, geta + 2);
                ++i;
                continue;
            }
            std::uint16_t code = jis_to_sjis(b, c);
            put_cp932(jis_mode_ == 1 && cp932_has(code) ? code : std::uint16_t{0xFFFE}, out);
            i += 2;
        }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(last ? n : i));
}

void TextDecoder::feed(const std::uint8_t* bytes, std::size_t count, bool last,
                       std::vector<std::uint8_t>& out) {
    pending_.insert(pending_.end(), bytes, bytes + count);
    if (from_ == Encoding::iso2022jp) {
        feed_iso2022jp(last, out);
        return;
    }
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
            // No character: one 〓 for the bytes it takes, and the rest converts on.
            put_code_point(replacement, out);
            std::size_t skip =
                broken_length(reinterpret_cast<const std::uint8_t*>(in_ptr), in_left);
            in_ptr += skip;
            in_left -= skip;
            continue;
        }
        if (error == EINVAL) {
            if (!last) break;  // the rest of a character comes with the next piece
            put_code_point(replacement, out);
            in_left = 0;
        }
        if (error != 0) break;
    }
    pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(in_left));
    if (last) {
        pending_.clear();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace nzk::platform
