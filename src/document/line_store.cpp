#include "document/line_store.hpp"

#include <array>
#include <cstring>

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
Measured measure_plain(const std::uint8_t* text, int p, int length, int width, int tab) {
    int safe = length - 1;  // a character starting before it has its second byte in the chunk
    int at = p;             // starts a character
    int column = 0;
    auto second_of_pair = [&](int k) {
        int run = 0;
        while (k - 1 - run >= at && (byte_kind[text[k - 1 - run]] & may_lead) != 0) ++run;
        return run % 2 == 1;
    };
    for (;;) {
        if (at >= safe) return {at - p, column, false};  // a pair took the chunk's last byte
        int limit = at + (width - column);               // where the columns run out
        int end = limit < safe ? limit : safe;
        int s = at;
        while (s < end && (byte_kind[text[s]] & not_plain) == 0) ++s;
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
                next_column = next_tab_stop(static_cast<std::int16_t>(column),
                                            static_cast<std::int16_t>(tab));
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

}  // namespace

std::int16_t append_line(LineStore& store) {
    const char* source = store.source != nullptr ? store.source : split_buffer;
    if (store.count < 0 || store.count >= max_line_count) return 1;
    std::size_t length = strnlen(source, split_buffer_size - 1);
    auto* block = static_cast<char*>(platform::heap_allocate(length + 1));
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
    std::memcpy(block, source, length);
    block[length] = 0;
    store.lines[count] = block;
    ++store.count;
    return 0;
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
    int width = wrap_width;
    if (width < 1) width = 1;
    if (width > max_wrap_width) width = max_wrap_width;
    std::int16_t tab = settings.switches[tab_width];

    // The EOF byte is not stored into the chunk: it stays one position past its end, so
    // that a full 999-byte chunk has room for it. It still counts as the chunk's byte
    // there, so a lead byte just before it takes it as its second byte.
    int length = static_cast<int>(strnlen(read_buffer, read_buffer_size - 1));
    bool with_eof = false;
    if (is_last == 1 && (length == 0 || read_buffer[length - 1] != '\n')) {
        with_eof = true;
        eof_marked = 1;
    }
    int total = length + (with_eof ? 1 : 0);
    if (total == 0) return 0;

    // A display line is measured first, as far as it can be without the chunk's last byte
    // by measure_plain, and then copied whole: its bytes are the chunk's own, but for the
    // EOF byte one past the chunk's end.
    const auto* text = reinterpret_cast<const std::uint8_t*>(read_buffer);
    int p = 0;
    for (;;) {
        int n = 0;
        int column = 0;
        Measured m = measure_plain(text, p, length, width, tab);
        n = m.n;
        column = m.column;
        bool broken = m.done;
        for (; !broken;) {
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
                next_column = next_tab_stop(static_cast<std::int16_t>(column), tab);
            }
            bool fits = next_column <= width && n + size <= split_buffer_size - 2;
            // A character wider than an empty display line stands alone on one.
            if (!fits && n > 0) break;
            n += size;
            column = next_column;
            if (!fits || lone_lead) break;
        }
        int own = n < length - p ? n : length - p;
        std::memcpy(split_buffer, read_buffer + p, static_cast<std::size_t>(own));
        std::memset(split_buffer + own, eof_byte, static_cast<std::size_t>(n - own));
        split_buffer[n] = 0;
        if (append_line(line_store) != 0) return 1;
        p += n;
        if (p >= total) return 0;
    }
}

int open_document(const char* path) {
    return platform::text_open(path);
}

std::int16_t read_document(int stream) {
    if (line_store.lines != nullptr) free_lines();
    line_store.lines = nullptr;
    line_store.count = 0;
    eof_marked = 0;

    // A lead byte that ends a full chunk is held back and opens the next chunk, so that
    // the chunk boundary never divides a character. After any other full chunk without a
    // line feed one byte is read ahead: only that tells whether the file ends there, and
    // the byte opens the next chunk.
    int pending = 0;
    char pending_byte = 0;
    bool stopped = false;
    for (int chunk = 1;; ++chunk) {
        if (load_progress != nullptr && chunk % chunks_per_progress == 0) load_progress(stream);
        int stored = pending;
        if (pending > 0) read_buffer[0] = pending_byte;
        bool full = false;
        if (!(pending > 0 && pending_byte == '\n')) {
            int room = read_buffer_size - pending;
            int got = platform::text_read_line(stream, read_buffer + pending, room);
            if (got < 0) got = 0;
            stored += got;
            full = got >= room - 1;
        }
        pending = 0;
        if (stored == 0) break;
        read_buffer[stored] = 0;
        bool ends_line = read_buffer[stored - 1] == '\n';
        // A read that stops short of its limit without a line feed has met the end.
        bool is_last = !ends_line && !full;
        if (!ends_line && full) {
            if (stored > 1 &&
                strnlen(read_buffer, read_buffer_size) == static_cast<std::size_t>(stored) &&
                byte_role(read_buffer, static_cast<std::int16_t>(stored - 1)) == BYTE_LEAD) {
                pending = 1;
                pending_byte = read_buffer[stored - 1];
                read_buffer[stored - 1] = 0;
            } else {
                char ahead[2];
                if (platform::text_read_line(stream, ahead, sizeof ahead) > 0) {
                    pending = 1;
                    pending_byte = ahead[0];
                } else {
                    is_last = true;
                }
            }
        }
        if (split_chunk(is_last ? 1 : 0) != 0) {
            stopped = true;
            break;
        }
        if (is_last) break;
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
