#include "document/search.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/sjis.hpp"

namespace nzk {

char search_string[search_string_size];
std::int16_t search_pos;
std::int16_t last_hit_pos;
std::int16_t forward_skip[256];
std::int16_t backward_skip[256];

namespace {

int length_of(const char* s) {
    return static_cast<int>(strnlen(s, 0x7FFF));
}

// A hit starts where the search string's first byte would: on a lead byte for a string
// that begins with a double-byte character, else on a single byte, never on a trail byte.
bool starts_alike(const char* line, std::int16_t h) {
    std::int16_t wanted = is_lead_byte(byte_at(search_string, 0)) == 1 ? BYTE_LEAD : BYTE_SINGLE;
    return byte_role(line, h) == wanted;
}

void not_found() {
    // The walk has overwritten the position by now; putting the last hit back lets the next search
    // start from there.
    search_pos = last_hit_pos;
}

void fill_forward_skip(const char* pattern, int m) {
    for (auto& skip : forward_skip) skip = static_cast<std::int16_t>(m);
    for (int i = 0; i <= m - 2; ++i) {
        forward_skip[byte_at(pattern, i)] = static_cast<std::int16_t>(m - 1 - i);
    }
}

void fill_backward_skip(const char* pattern, int m) {
    for (auto& skip : backward_skip) skip = static_cast<std::int16_t>(m);
    for (int i = m - 1; i >= 1; --i)
        backward_skip[byte_at(pattern, i)] = static_cast<std::int16_t>(i);
}

struct SearchEnd {
    int at;       // index in the text
    bool is_end;  // the text's NUL, else a byte equal to the one sought
};

// The first position at or after `from` in the NUL-terminated `text` that holds `byte` or
// the NUL. Sixteen bytes are read at a time from 16-byte boundaries, which never cross into
// another page: bytes after the NUL are read but never used, which the address sanitizer
// cannot know.
#if defined(__SSE2__)
__attribute__((no_sanitize_address)) SearchEnd next_event(const char* text, int from,
                                                          std::uint8_t byte) {
    const char* p = text + from;
    auto misalign = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 15);
    const auto* block = reinterpret_cast<const __m128i*>(p - misalign);
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    const __m128i zero = _mm_setzero_si128();
    unsigned skip = ~0u << misalign;
    for (;; ++block, skip = ~0u) {
        __m128i v = _mm_load_si128(block);
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        auto end = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        unsigned either = (found | end) & skip;
        if (either == 0) continue;
        int bit = __builtin_ctz(either);
        const char* at = reinterpret_cast<const char*>(block) + bit;
        return {static_cast<int>(at - text), ((end >> bit) & 1) != 0};
    }
}
#else
SearchEnd next_event(const char* text, int from, std::uint8_t byte) {
    int k = from;
    while (text[k] != 0 && byte_at(text, k) != byte) ++k;
    return {k, text[k] == 0};
}
#endif

// The first occurrence of `pattern` (m bytes) in the lines from line `l`, byte `start` on,
// with each line searched as find_forward searches it: the line and the index in it, or
// line -1. The candidates are the places of the pattern's first byte.
SearchHit scan_forward(char* const* lines, std::int32_t count, std::int32_t l, int start,
                       const char* pattern, int m) {
    const auto first = static_cast<std::uint8_t>(pattern[0]);
    for (; l < count; ++l, start = 0) {
        const char* text = lines[l];
        if (start < 0) start = 0;
        if (start > 0 &&
            strnlen(text, static_cast<std::size_t>(start)) < static_cast<std::size_t>(start)) {
            continue;
        }
        for (SearchEnd e = next_event(text, start, first); !e.is_end;
             e = next_event(text, e.at + 1, first)) {
            // The byte after a candidate is read first, as most candidates end there; the
            // comparison stops at the text's NUL, which no pattern byte equals.
            if ((m == 1 || text[e.at + 1] == pattern[1]) &&
                std::strncmp(text + e.at, pattern, static_cast<std::size_t>(m)) == 0) {
                return {l, static_cast<std::int16_t>(e.at)};
            }
        }
    }
    return {-1, 0};
}

// find_backward with the skip table already made.
std::int16_t find_backward_from(const char* text, std::int16_t start, const char* pattern, int m) {
    int n = length_of(text);
    int k = start > n ? n : start;
    if (k < 0) return -1;
    for (;;) {
        // The comparison stops at the text's NUL, which no pattern byte equals.
        if (byte_at(text, k) == byte_at(pattern, 0) &&
            std::strncmp(text + k, pattern, static_cast<std::size_t>(m)) == 0) {
            return static_cast<std::int16_t>(k);
        }
        k -= backward_skip[byte_at(text, k)];
        if (k < 0) return -1;
    }
}

}  // namespace

std::int16_t find_forward(const char* text, std::int16_t start, const char* pattern) {
    int n = length_of(text);
    int m = length_of(pattern);
    if (m < 1) return -1;
    fill_forward_skip(pattern, m);
    int k = (start < 0 ? 0 : start) + m - 1;
    while (k < n) {
        if (byte_at(text, k) == byte_at(pattern, m - 1) &&
            std::memcmp(text + k - m + 1, pattern, static_cast<std::size_t>(m)) == 0) {
            return static_cast<std::int16_t>(k - m + 1);
        }
        k += forward_skip[byte_at(text, k)];
    }
    return -1;
}

std::int16_t find_backward(const char* text, std::int16_t start, const char* pattern) {
    int m = length_of(pattern);
    if (m < 1) return -1;
    fill_backward_skip(pattern, m);
    return find_backward_from(text, start, pattern, m);
}

SearchHit next_hit_forward(char* const* lines, std::int32_t count, std::int32_t line) {
    int m = length_of(search_string);
    fill_forward_skip(search_string, m);
    ++search_pos;
    std::int32_t l = line < 0 ? 0 : line;
    int start = search_pos;
    while (lines != nullptr) {
        SearchHit hit = scan_forward(lines, count, l, start, search_string, m);
        if (hit.line < 0) break;
        if (starts_alike(lines[hit.line], hit.index)) {
            search_pos = last_hit_pos = hit.index;
            return hit;
        }
        l = hit.line;
        start = hit.index + 1;
    }
    not_found();
    return {-1, 0};
}

SearchHit next_hit_backward(char* const* lines, std::int32_t count, std::int32_t line) {
    int m = length_of(search_string);
    fill_backward_skip(search_string, m);
    --search_pos;
    for (std::int32_t l = line >= count ? count - 1 : line; lines != nullptr && l >= 0;) {
        std::int16_t h = find_backward_from(lines[l], search_pos, search_string, m);
        if (h < 0) {
            search_pos = static_cast<std::int16_t>(l > 0 ? length_of(lines[l - 1]) : 0);
            --l;
        } else if (starts_alike(lines[l], h)) {
            search_pos = last_hit_pos = h;
            return {l, h};
        } else {
            search_pos = static_cast<std::int16_t>(h - 1);
        }
    }
    not_found();
    return {-1, 0};
}

}  // namespace nzk
