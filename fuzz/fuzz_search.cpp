// The search over lines and a pattern taken from the input. find_forward and find_backward
// must give the first occurrence at or after the start and the last one at or before it;
// three searches in one direction from a cursor line must each give the next hit that
// begins as the search string does (on a lead byte or on a single byte), with the position
// kept between them as a search keeps it. Both are held against a plain scan.
//
// Header: bit 0 of byte 0 takes the start from bytes 1-2 as it is (else byte 1 - 8), bit 1
// searches backward; byte 3 picks the cursor line (-1..count). The rest, split at NUL
// bytes: the pattern (at most 61 bytes), then the lines (at most 160 bytes each).
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/search.hpp"
#include "fuzz_support.hpp"
#include "text/sjis.hpp"

using namespace nzk;

namespace {

using Text = std::vector<char>;  // NUL-terminated, of its exact size on the heap

Text text_of(const std::uint8_t* from, std::size_t n) {
    Text t(from, from + n);
    t.push_back(0);
    return t;
}

bool matches_at(const char* text, int n, int h, const char* pattern, int m) {
    return h >= 0 && h + m <= n && std::memcmp(text + h, pattern, static_cast<std::size_t>(m)) == 0;
}

int scan_forward(const char* text, int start, const char* pattern) {
    int n = static_cast<int>(std::strlen(text));
    int m = static_cast<int>(std::strlen(pattern));
    if (m == 0) return -1;
    for (int h = start < 0 ? 0 : start; h + m <= n; ++h) {
        if (matches_at(text, n, h, pattern, m)) return h;
    }
    return -1;
}

int scan_backward(const char* text, int start, const char* pattern) {
    int n = static_cast<int>(std::strlen(text));
    int m = static_cast<int>(std::strlen(pattern));
    if (m == 0) return -1;
    for (int h = start > n ? n : start; h >= 0; --h) {
        if (matches_at(text, n, h, pattern, m)) return h;
    }
    return -1;
}

bool starts_alike(const char* line, int h) {
    bool lead = is_lead_byte(static_cast<std::uint8_t>(search_string[0])) == 1;
    return byte_role(line, static_cast<std::int16_t>(h)) == (lead ? BYTE_LEAD : BYTE_SINGLE);
}

// The next hit as the plain scan finds it, from `pos` on the cursor line.
SearchHit expected_hit(const std::vector<char*>& lines, int line, int pos, bool backward) {
    int count = static_cast<int>(lines.size());
    if (!backward) {
        for (int l = line < 0 ? 0 : line; l < count; ++l, pos = 0) {
            for (int h = scan_forward(lines[l], pos, search_string); h >= 0;
                 h = scan_forward(lines[l], h + 1, search_string)) {
                if (starts_alike(lines[l], h))
                    return {static_cast<std::int16_t>(l), static_cast<std::int16_t>(h)};
            }
        }
    } else {
        for (int l = line >= count ? count - 1 : line; l >= 0; --l) {
            for (int h = scan_backward(lines[l], pos, search_string); h >= 0;
                 h = scan_backward(lines[l], h - 1, search_string)) {
                if (starts_alike(lines[l], h))
                    return {static_cast<std::int16_t>(l), static_cast<std::int16_t>(h)};
            }
            if (l > 0) pos = static_cast<int>(std::strlen(lines[l - 1]));
        }
    }
    return {-1, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    std::uint8_t flags = in.take();
    std::int16_t raw_start = in.take16();
    auto start = static_cast<std::int16_t>((flags & 1) != 0 ? raw_start : (raw_start & 0xFF) - 8);
    bool backward = (flags & 2) != 0;
    std::uint8_t line_byte = in.take();

    std::vector<Text> pieces;
    const std::uint8_t* p = in.rest();
    const std::uint8_t* end = p + in.rest_size();
    while (true) {
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(p, 0, end - p));
        const std::uint8_t* stop = nul != nullptr ? nul : end;
        std::size_t limit = pieces.empty() ? search_string_size - 1 : 160;
        pieces.push_back(text_of(p, std::min<std::size_t>(stop - p, limit)));
        if (nul == nullptr) break;
        p = nul + 1;
    }
    const char* pattern = pieces[0].data();
    std::vector<char*> lines;
    for (std::size_t i = 1; i < pieces.size(); ++i) lines.push_back(pieces[i].data());

    for (char* line : lines) {
        fuzz::check(find_forward(line, start, pattern) == scan_forward(line, start, pattern),
                    "find_forward gives the first occurrence from the start");
        fuzz::check(find_backward(line, start, pattern) == scan_backward(line, start, pattern),
                    "find_backward gives the last occurrence up to the start");
    }

    if (pattern[0] == 0) return 0;  // the searches need a search string
    std::strcpy(search_string, pattern);
    search_pos = start;
    last_hit_pos = static_cast<std::int16_t>(raw_start >> 8);
    auto count = static_cast<std::int32_t>(lines.size());
    auto line = static_cast<std::int32_t>(line_byte % (count + 2) - 1);
    for (int round = 0; round < 3; ++round) {
        int pos = static_cast<std::int16_t>(backward ? search_pos - 1 : search_pos + 1);
        std::int16_t last = last_hit_pos;
        SearchHit want = expected_hit(lines, line, pos, backward);
        SearchHit hit = backward ? next_hit_backward(lines.data(), count, line)
                                 : next_hit_forward(lines.data(), count, line);
        fuzz::check(hit == want, "the next hit is the plain scan's");
        fuzz::check(last_hit_pos == (hit.line >= 0 ? hit.index : last), "the last hit is kept");
        fuzz::check(search_pos == last_hit_pos, "the search goes on from the last hit");
        if (hit.line >= 0) line = hit.line;
    }
    return 0;
}
