#include "document/search.hpp"

#include <cstring>

#include "text/sjis.hpp"

namespace nzk {

char search_string[search_string_size];
std::int16_t search_pos;
std::int16_t last_hit_pos;
std::int16_t forward_skip[256];
std::int16_t backward_skip[256];

namespace {

std::uint8_t byte_at(const char* s, int i) {
    return static_cast<std::uint8_t>(s[i]);
}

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
    search_pos = last_hit_pos;
}

}  // namespace

std::int16_t find_forward(const char* text, std::int16_t start, const char* pattern) {
    int n = length_of(text);
    int m = length_of(pattern);
    if (m < 1) return -1;
    for (auto& skip : forward_skip) skip = static_cast<std::int16_t>(m);
    for (int i = 0; i <= m - 2; ++i) {
        forward_skip[byte_at(pattern, i)] = static_cast<std::int16_t>(m - 1 - i);
    }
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
    int n = length_of(text);
    int m = length_of(pattern);
    if (m < 1) return -1;
    for (auto& skip : backward_skip) skip = static_cast<std::int16_t>(m);
    for (int i = m - 1; i >= 1; --i)
        backward_skip[byte_at(pattern, i)] = static_cast<std::int16_t>(i);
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

SearchHit next_hit_forward(char* const* lines, std::int32_t count, std::int32_t line) {
    ++search_pos;
    for (std::int32_t l = line < 0 ? 0 : line; lines != nullptr && l < count;) {
        std::int16_t h = find_forward(lines[l], search_pos, search_string);
        if (h < 0) {
            search_pos = 0;
            ++l;
        } else if (starts_alike(lines[l], h)) {
            search_pos = last_hit_pos = h;
            return {l, h};
        } else {
            search_pos = static_cast<std::int16_t>(h + 1);
        }
    }
    not_found();
    return {-1, 0};
}

SearchHit next_hit_backward(char* const* lines, std::int32_t count, std::int32_t line) {
    --search_pos;
    for (std::int32_t l = line >= count ? count - 1 : line; lines != nullptr && l >= 0;) {
        std::int16_t h = find_backward(lines[l], search_pos, search_string);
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
