#include "document/line_store.hpp"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/settings.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "text/sjis.hpp"

namespace nzk {

char read_buffer[read_buffer_size];
char split_buffer[split_buffer_size];
std::int16_t wrap_width = 80;
std::int16_t eof_marked = 0;
std::int16_t memory_cut = 0;
void (*load_progress)(int stream) = nullptr;
LineStore line_store{nullptr, 0, split_buffer};

namespace {

constexpr char eof_byte = 0x1A;
// Chunks read between two calls of load_progress: often enough for a timely picture, far
// apart for the load's speed.
constexpr int chunks_per_progress = 16;
// The pointer array is indexed by a 32-bit count.
constexpr std::int32_t max_line_count = 0x7FFFFFFF;
constexpr int max_wrap_width = 80;

// What a byte may be, if a character starts on it: the first byte of a double-byte one,
// and whether its width is anything but one column a byte (a TAB, a narrow double-byte
// character). The others are plain: one column each, and a pair of them two.
constexpr std::uint8_t may_lead = 1;
constexpr std::uint8_t not_plain = 2;
constexpr auto byte_kind = [] {
    std::array<std::uint8_t, 256> kind{};
    for (int b = 0; b < 256; ++b) {
        bool narrow = false;
        for (int second = 0; second < 256; ++second) {
            narrow = narrow || is_narrow_double(make_word(static_cast<std::int16_t>(b),
                                                          static_cast<std::int16_t>(second)));
        }
        kind[b] =
            static_cast<std::uint8_t>((is_lead_byte(static_cast<std::int16_t>(b)) ? may_lead : 0) |
                                      (narrow || b == '\t' ? not_plain : 0));
    }
    return kind;
}();

#if defined(__SSE2__)
// The first place in text[from, to) where `hits` marks a byte of the 16 it is given, or
// `to`. The text must be readable 15 bytes past `to`.
template <class Hits>
int first_hit(const std::uint8_t* text, int from, int to, Hits hits) {
    for (int s = from; s < to; s += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + s));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits(v)));
        if (to - s < 16) mask &= (1u << (to - s)) - 1;
        if (mask != 0) return s + __builtin_ctz(mask);
    }
    return to;
}
#endif

// The first byte in text[from, to) that is not plain, or `to`. The text must be readable
// 15 bytes past `to`.
int first_not_plain(const std::uint8_t* text, int from, int to) {
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i narrow[4] = {
        _mm_set1_epi8(static_cast<char>(0x85)), _mm_set1_epi8(static_cast<char>(0x86)),
        _mm_set1_epi8(static_cast<char>(0xFD)), _mm_set1_epi8(static_cast<char>(0xFE))};
    return first_hit(text, from, to, [&](__m128i v) {
        return _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, narrow[0])),
            _mm_or_si128(_mm_cmpeq_epi8(v, narrow[1]),
                         _mm_or_si128(_mm_cmpeq_epi8(v, narrow[2]), _mm_cmpeq_epi8(v, narrow[3]))));
    });
#else
    int s = from;
    while (s < to && (byte_kind[text[s]] & not_plain) == 0) ++s;
    return s;
#endif
}

// How many bytes just before text[k], back to text[from] at most, may be first bytes.
int lead_run(const std::uint8_t* text, int from, int k) {
    int run = 0;
#if defined(__SSE2__)
    const __m128i low_base = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i high_base = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i low_span = _mm_set1_epi8(0x1F);
    const __m128i high_span = _mm_set1_epi8(0x1E);
    while (k - run - 16 >= from) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k - run - 16));
        __m128i low = _mm_sub_epi8(v, low_base);
        __m128i high = _mm_sub_epi8(v, high_base);
        __m128i lead = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(low, low_span), low),
                                    _mm_cmpeq_epi8(_mm_min_epu8(high, high_span), high));
        auto other = ~static_cast<unsigned>(_mm_movemask_epi8(lead)) & 0xFFFFu;
        if (other != 0) return run + __builtin_clz(other) - 16;
        run += 16;
    }
#endif
    while (k - 1 - run >= from && (byte_kind[text[k - 1 - run]] & may_lead) != 0) ++run;
    return run;
}

struct Measured {
    int n;       // bytes of the display line so far
    int column;  // columns they take
    bool done;   // the display line ends there
};

// The display line that starts on the chunk's byte `p`, measured without the chunk's last
// byte (which may pair with the EOF byte after it). Plain bytes take a column each, so a
// run of them is measured by its length, byte by byte only to find where it ends; whether
// a byte is the second of a pair is told by the possible first bytes just before it, back
// to the last byte known to start a character.
// Where a TAB that starts at each column of a display line ends, for one TAB width.
struct TabStops {
    std::int16_t tab = -1;
    std::int16_t next[max_wrap_width + 1];
};
const TabStops& tab_stops(std::int16_t tab) {
    static TabStops stops;
    if (stops.tab != tab) {
        stops.tab = tab;
        for (int c = 0; c <= max_wrap_width; ++c) {
            stops.next[c] = next_tab_stop(static_cast<std::int16_t>(c), tab);
        }
    }
    return stops;
}

Measured measure_plain(const std::uint8_t* text, int p, int length, int width,
                       const TabStops& tabs) {
    int safe = length - 1;  // a character starting before it has its second byte in the chunk
    int at = p;             // starts a character
    int column = 0;
    auto second_of_pair = [&](int k) { return lead_run(text, at, k) % 2 == 1; };
    for (;;) {
        if (at >= safe) return {at - p, column, false};  // a pair took the chunk's last byte
        int limit = at + (width - column);               // where the columns run out
        int end = limit < safe ? limit : safe;
        int s = first_not_plain(text, at, end);
        if (s < end) {
            if (second_of_pair(s)) {
                column += s + 1 - at;
                at = s + 1;
                continue;
            }
            column += s - at;
            at = s;
            std::uint8_t b = text[at];
            int size = 1;
            int next_column;
            if (is_lead_byte(b) == 1) {
                size = 2;
                next_column = column + (is_narrow_double(make_word(b, text[at + 1])) == 1 ? 1 : 2);
            } else {
                next_column = tabs.next[column];
            }
            if (next_column > width || at - p + size > split_buffer_size - 2) {
                // A character wider than an empty display line stands alone on one.
                return {at > p ? at - p : size, next_column, true};
            }
            column = next_column;
            at += size;
            continue;
        }
        if (end == limit) {
            // The columns run out at `limit`: a pair across it goes to the next line.
            bool pair_across = limit - 1 >= at && !second_of_pair(limit - 1) &&
                               (byte_kind[text[limit - 1]] & may_lead) != 0;
            int n = (pair_across ? limit - 1 : limit) - p;
            return {n > 0 ? n : 2, width, true};  // a pair wider than the line stands alone
        }
        // Up to the chunk's last byte: the rest is measured with it.
        if (second_of_pair(safe)) ++safe;
        return {safe - p, column + (safe - at), false};
    }
}

// A display line of `own` bytes of the text, and the EOF byte when `with_eof`, as the
// store's next line; 0, or 1 when memory is exhausted (store unchanged).
std::int16_t store_line(LineStore& store, const char* bytes, std::size_t own, bool with_eof) {
    if (store.count < 0 || store.count >= max_line_count) return 1;
    std::size_t length = own + (with_eof ? 1 : 0);
    auto* block = static_cast<char*>(platform::heap_allocate_bytes(length + 1));
    if (block == nullptr) return 1;
    std::size_t count = static_cast<std::size_t>(store.count);
    void* grown = store.lines == nullptr ? platform::heap_allocate(sizeof(char*))
                                         : platform::heap_resize(store.lines, count * sizeof(char*),
                                                                 (count + 1) * sizeof(char*));
    if (grown == nullptr) {
        platform::heap_release(block, length + 1);
        return 1;
    }
    store.lines = static_cast<char**>(grown);
    std::memcpy(block, bytes, own);
    if (with_eof) block[own] = eof_byte;
    block[length] = 0;
    store.lines[count] = block;
    ++store.count;
    return 0;
}

// The display lines of a chunk's `length` bytes (no NUL among them; readable 15 bytes past
// them), and of the EOF byte after them when `with_eof`, appended to the store. 0, or 1
// when an append failed.
std::int16_t split_text(const std::uint8_t* text, int length, bool with_eof) {
    int width = wrap_width;
    if (width < 1) width = 1;
    if (width > max_wrap_width) width = max_wrap_width;
    const TabStops& tabs = tab_stops(settings.switches[tab_width]);

    // The EOF byte is not stored into the chunk: it stays one position past its end. It
    // still counts as the chunk's byte there, so a lead byte just before it takes it as
    // its second byte.
    int total = length + (with_eof ? 1 : 0);
    if (total == 0) return 0;

    // A display line is measured first, as far as it can be without the chunk's last byte
    // by measure_plain, and then copied whole: its bytes are the chunk's own, but for the
    // EOF byte one past the chunk's end.
    int p = 0;
    for (;;) {
        Measured m = measure_plain(text, p, length, width, tabs);
        int n = m.n;
        int column = m.column;
        for (bool broken = m.done; !broken;) {
            int at = p + n;
            if (at >= total) break;
            std::uint8_t b = at < length ? text[at] : eof_byte;
            int size = 1;
            int next_column = column + 1;
            bool lone_lead = false;
            if (at < length && is_lead_byte(b) == 1) {
                if (at + 1 < total) {
                    size = 2;
                    std::uint8_t second = at + 1 < length ? text[at + 1] : eof_byte;
                    std::uint16_t code = make_word(b, second);
                    next_column = column + (is_narrow_double(code) == 1 ? 1 : 2);
                } else {
                    // Its second byte is missing: one column, and the display line ends
                    // here, since any byte after it would be read as its partner.
                    lone_lead = true;
                }
            } else if (b == '\t') {
                next_column = tabs.next[column];
            }
            bool fits = next_column <= width && n + size <= split_buffer_size - 2;
            // A character wider than an empty display line stands alone on one.
            if (!fits && n > 0) break;
            n += size;
            column = next_column;
            if (!fits || lone_lead) break;
        }
        int own = n < length - p ? n : length - p;
        if (store_line(line_store, reinterpret_cast<const char*>(text) + p,
                       static_cast<std::size_t>(own), own < n) != 0) {
            return 1;
        }
        p += n;
        if (p >= total) return 0;
    }
}

// The first LF or NUL in data[0, size), or `size`. The data must be readable 15 bytes past
// `size`.
int first_line_end(const char* data, int size) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    return first_hit(reinterpret_cast<const std::uint8_t*>(data), 0, size, [&](__m128i v) {
        return _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, zero));
    });
#else
    int s = 0;
    while (s < size && data[s] != '\n' && data[s] != 0) ++s;
    return s;
#endif
}

// The longest chunk: what a line read with the read buffer returns.
constexpr int chunk_size = read_buffer_size - 1;

}  // namespace

std::int16_t append_line(LineStore& store) {
    const char* source = store.source != nullptr ? store.source : split_buffer;
    return store_line(store, source, strnlen(source, split_buffer_size - 1), false);
}

void free_lines() {
    if (line_store.lines == nullptr) return;
    for (std::int32_t i = 0; i < line_store.count; ++i) {
        char* line = line_store.lines[i];
        if (line != nullptr) platform::heap_release(line, std::strlen(line) + 1);
    }
    std::size_t count = line_store.count > 0 ? static_cast<std::size_t>(line_store.count) : 0;
    platform::heap_release(line_store.lines, count * sizeof(char*));
}

std::int16_t split_chunk(std::int16_t is_last) {
    int length = static_cast<int>(strnlen(read_buffer, read_buffer_size - 1));
    bool with_eof = is_last == 1 && (length == 0 || read_buffer[length - 1] != '\n');
    if (with_eof) eof_marked = 1;
    // The splitter loads whole words: a copy with room behind it.
    alignas(16) static std::uint8_t padded[read_buffer_size + 16];
    std::memcpy(padded, read_buffer, static_cast<std::size_t>(length));
    return split_text(padded, length, with_eof);
}

int open_document(const char* path) {
    return platform::text_open(path);
}

std::int16_t read_document(int stream) {
    if (line_store.lines != nullptr) free_lines();
    line_store.lines = nullptr;
    line_store.count = 0;
    eof_marked = 0;

    // The text is split where it lies in the stream's buffer, chunk by chunk: a chunk is
    // what a line read of the read buffer would return, up to and with the first LF, at
    // most 999 bytes. A chunk of 999 bytes that ends in the first byte of a double-byte
    // character leaves that byte to open the next chunk, so that the chunk boundary never
    // divides a character. Asking for one byte more than a chunk tells whether the file
    // ends with it.
    bool stopped = false;
    bool done = false;
    for (int chunk = 1; !done;) {
        char* view = nullptr;
        std::size_t got = platform::text_view(stream, chunk_size + 1, &view);
        if (got == 0) break;
        // Chunks are taken from the view while the rest of it tells where they end.
        bool ends_file = got <= static_cast<std::size_t>(chunk_size);
        std::size_t used = 0;
        while (!done &&
               (got - used > static_cast<std::size_t>(chunk_size) || (ends_file && used < got))) {
            if (load_progress != nullptr && chunk++ % chunks_per_progress == 0) {
                load_progress(stream);
            }
            char* data = view + used;
            std::size_t left = got - used;
            int limit =
                left < static_cast<std::size_t>(chunk_size) ? static_cast<int>(left) : chunk_size;
            // A NUL hides the rest of its chunk.
            int length = first_line_end(data, limit);
            char* lf = nullptr;
            bool nul = length < limit && data[length] == 0;
            if (nul) {
                lf = static_cast<char*>(
                    std::memchr(data + length, '\n', static_cast<std::size_t>(limit - length)));
            } else if (length < limit) {
                lf = data + length;
            }
            // CR LF reads as LF, so a chunk of 999 bytes may end with it one byte later.
            if (lf == nullptr && limit == chunk_size && left > static_cast<std::size_t>(limit) &&
                data[limit - 1] == '\r' && data[limit] == '\n') {
                lf = data + limit;
            }
            if (lf != nullptr && lf > data && lf[-1] == '\r') {
                lf[-1] = '\n';
                if (!nul) length = static_cast<int>(lf - data);
            } else if (lf != nullptr && !nul) {
                length = static_cast<int>(lf - data) + 1;
            }
            int size =
                lf != nullptr ? static_cast<int>(static_cast<const char*>(lf) - data) + 1 : limit;
            bool is_last = lf == nullptr && left <= static_cast<std::size_t>(chunk_size);
            if (lf == nullptr && size == chunk_size && !nul &&
                byte_role(data, static_cast<std::int16_t>(chunk_size - 1)) == BYTE_LEAD) {
                size = length = chunk_size - 1;
                is_last = false;
            }
            bool with_eof = is_last && (length == 0 || data[length - 1] != '\n');
            if (with_eof) eof_marked = 1;
            used += static_cast<std::size_t>(size);
            if (split_text(reinterpret_cast<const std::uint8_t*>(data), length, with_eof) != 0) {
                stopped = done = true;
            }
            if (is_last) done = true;
        }
        platform::text_take(stream, used);
    }
    if (!stopped && eof_marked == 0) {
        read_buffer[0] = eof_byte;
        read_buffer[1] = 0;
        stopped = split_chunk(0) != 0;
    }
    memory_cut = stopped ? 1 : 0;
    platform::text_close(stream);
    return 0;
}

}  // namespace nzk
