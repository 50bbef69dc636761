// The C library's text-mode streams over host files and archive members: CR LF read as LF,
// the byte 1Ah ends the file, and documents in other encodings converted to Shift-JIS as they
// are read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/dos_archives.hpp"
#include "platform/dos_files.hpp"
#include "platform/dos_internal.hpp"
#include "platform/encoding.hpp"
#include "platform/jis_cells.hpp"

namespace nzk::platform {

using namespace dos;

namespace {

// A read of the file takes this much at first: its buffer is a cost of every file longer
// than what the encoding is told from, so it starts small, and grows with what has been
// read, so that a long file goes in few reads; it stays a small part of the document.
constexpr std::size_t first_read_size = 16 * 1024;
constexpr std::size_t largest_read_size = 256 * 1024;
constexpr std::size_t overread = text_view_overread;

struct TextStream {
    std::unique_ptr<ByteSource> source;  // the file's bytes, decompressed where it is compressed
    // The file's bytes not yet read, from `position` to `length`, and nothing from the
    // end-of-file byte on (CR LF is left to the readers). Its storage has `overread` bytes
    // behind it.
    std::vector<std::uint8_t> buffer;
    std::size_t position = 0;
    std::size_t length = 0;
    std::size_t read_size = first_read_size;
    bool ended = false;                       // nothing follows what is buffered
    Encoding encoding = Encoding::automatic;  // until the first bytes tell
    std::unique_ptr<TextDecoder> decoder;
    std::vector<std::uint8_t> raw;  // the file's bytes, where they are converted
    bool raw_ended = false;
    std::uint64_t taken = 0;  // bytes read from the source
};
std::vector<std::unique_ptr<TextStream>> streams;
Encoding text_encoding = Encoding::automatic;

// Up to `size` bytes of the file into `into`; 0 at its end, after a read error or when the
// user stops the work.
std::size_t read_some(TextStream& s, std::uint8_t* into, std::size_t size) {
    std::size_t n = s.source->read(into, size);
    s.taken += n;
    if (s.taken >= 16 * s.read_size && s.read_size < largest_read_size) s.read_size *= 2;
    return n;
}

// The encoding is told by the first 4 KB from the first byte that is not ASCII (or the
// whole file, when it is shorter): a long ASCII preamble says nothing, and a pipe may bring
// its first bytes one at a time. A file that stays ASCII for 1 MB is taken as Shift-JIS.
constexpr std::size_t detection_bytes = 4096;
constexpr std::size_t longest_ascii_sample = 1 << 20;

void choose_encoding(TextStream& s, std::vector<std::uint8_t>& first) {
    std::size_t limit = detection_bytes;
    std::size_t scanned = 0;
    bool seen_other = false;
    while (first.size() < limit) {
        std::size_t at = first.size();
        first.resize(limit);
        std::size_t n = read_some(s, first.data() + at, limit - at);
        first.resize(at + n);
        if (n == 0) {
            s.raw_ended = true;
            break;
        }
        for (; !seen_other && scanned < first.size(); ++scanned) {
            // Colour codes and the like are ASCII; ISO-2022-JP's sets are not.
            if (first[scanned] >= 0x80 || is_jis_escape_at(first.data(), first.size(), scanned)) {
                seen_other = true;
                limit = scanned + detection_bytes;
            }
        }
        if (!seen_other && first.size() >= limit && first.size() < longest_ascii_sample) {
            limit = std::min(first.size() + 64 * 1024, longest_ascii_sample);
        }
    }
    s.encoding = text_encoding != Encoding::automatic ? text_encoding
                                                      : detect_encoding(first.data(), first.size());
    if (s.encoding != Encoding::sjis) s.decoder = std::make_unique<TextDecoder>(s.encoding);
}

// Room for `more` bytes behind the buffered ones (and the overread behind them).
std::uint8_t* make_room(TextStream& s, std::size_t more) {
    std::size_t need = s.length + more + overread;
    if (s.buffer.size() < need) s.buffer.resize(need);
    return s.buffer.data() + s.length;
}

// A new piece of the file, `piece` bytes put behind the buffered ones: the end-of-file
// byte ends it, and the file.
void add_piece(TextStream& s, std::size_t piece, bool last) {
    // An empty piece may come before any buffer exists: memchr must not see its null start.
    std::uint8_t* from = s.buffer.data() + s.length;
    if (void* eof = piece > 0 ? std::memchr(from, 0x1A, piece) : nullptr) {
        piece = static_cast<std::size_t>(static_cast<std::uint8_t*>(eof) - from);
        last = true;
    }
    s.length += piece;
    if (last) s.ended = true;
}

// More text behind what is buffered; false when the file has no more. Text already taken
// is dropped and the rest moved to the buffer's start.
bool refill(TextStream& s) {
    if (s.ended) return false;
    if (s.position > 0) {
        std::memmove(s.buffer.data(), s.buffer.data() + s.position, s.length - s.position);
        s.length -= s.position;
        s.position = 0;
    }
    std::size_t before = s.length;
    while (s.length == before && !s.ended) {
        if (s.encoding == Encoding::automatic) {
            std::vector<std::uint8_t> first;
            choose_encoding(s, first);
            if (!s.decoder) {  // Shift-JIS: the bytes read so far are served as they are
                std::memcpy(make_room(s, first.size()), first.data(), first.size());
                add_piece(s, first.size(), s.raw_ended);
                continue;
            }
            s.raw = std::move(first);
        }
        if (!s.decoder) {
            std::size_t n = read_some(s, make_room(s, s.read_size), s.read_size);
            add_piece(s, n, n == 0);
            continue;
        }
        // Converted: whole characters out of the pieces read, until some come or the file
        // ends.
        std::vector<std::uint8_t> out;
        while (out.empty()) {
            if (s.raw.empty() && !s.raw_ended) {
                s.raw.resize(s.read_size);
                std::size_t n = read_some(s, s.raw.data(), s.read_size);
                s.raw.resize(n);
                if (n == 0) s.raw_ended = true;
            }
            s.decoder->feed(s.raw.data(), s.raw.size(), s.raw_ended, out);
            s.raw.clear();
            if (s.raw_ended) break;
        }
        if (!out.empty()) std::memcpy(make_room(s, out.size()), out.data(), out.size());
        add_piece(s, out.size(), s.raw_ended);
    }
    return s.length > s.position;
}

TextStream* stream_at(int stream) {
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size()) return nullptr;
    return streams[stream].get();
}

}  // namespace

void dos::reset_streams() {
    streams.clear();
}

void set_text_encoding(Encoding encoding) {
    text_encoding = encoding;
}

int text_open(const char* path) {
    std::uint16_t error = 0;
    std::unique_ptr<ByteSource> source;
    bool named = false;
    int fd = open_named_input(path, named);
    if (named && fd < 0) return -1;
    if (fd >= 0) {
        source = open_stream_document(fd);
    } else {
        try {
            Place place;
            if (resolve(path, place, error)) source = open_document(place, error);
        } catch (const std::bad_alloc&) {
            return -1;  // past the process's data limit: a file that cannot be read
        }
    }
    if (!source) return -1;
    auto stream = std::make_unique<TextStream>();
    stream->source = std::move(source);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (!streams[i]) {
            streams[i] = std::move(stream);
            return static_cast<int>(i);
        }
    }
    streams.push_back(std::move(stream));
    return static_cast<int>(streams.size() - 1);
}

int text_read_line(int stream, char* buffer, int size) {
    TextStream* s = stream_at(stream);
    if (s == nullptr || size <= 0) return 0;
    int n = 0;
    while (n < size - 1) {
        if (s->position == s->length && !refill(*s)) break;
        // Bytes that text mode passes as they are go a run at a time, up to the next CR or
        // LF, the end of what is buffered or the room left.
        const std::uint8_t* from = s->buffer.data() + s->position;
        std::size_t limit =
            std::min(s->length - s->position, static_cast<std::size_t>(size - 1 - n));
        std::size_t run = limit;
        for (int special : {'\n', '\r'}) {
            const void* at = std::memchr(from, special, run);
            if (at != nullptr) {
                run = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - from);
            }
        }
        std::memcpy(buffer + n, from, run);
        n += static_cast<int>(run);
        s->position += run;
        if (run == limit) continue;
        std::uint8_t b = s->buffer[s->position++];
        if (b == '\r' && (s->position < s->length || refill(*s)) &&
            s->buffer[s->position] == '\n') {
            b = '\n';
            ++s->position;
        }
        buffer[n++] = static_cast<char>(b);
        if (b == '\n') break;
    }
    buffer[n] = 0;
    return n;
}

std::size_t text_view(int stream, std::size_t least, char** data) {
    TextStream* s = stream_at(stream);
    *data = nullptr;
    if (s == nullptr) return 0;
    while (s->length - s->position < least && refill(*s)) {
    }
    *data = reinterpret_cast<char*>(s->buffer.data() + s->position);
    return s->length - s->position;
}

void text_take(int stream, std::size_t count) {
    if (TextStream* s = stream_at(stream)) s->position += std::min(count, s->length - s->position);
}

void text_close(int stream) {
    if (stream_at(stream) != nullptr) streams[stream].reset();
}

void text_progress(int stream, std::uint64_t& done, std::uint64_t& total) {
    done = 0;
    total = 0;
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size() || !streams[stream]) {
        return;
    }
    const TextStream& s = *streams[stream];
    if (s.source->place_in_file(done, total)) return;
    if (!s.source->bytes_taken(done)) done = s.taken;
}

bool text_is_device(int stream) {
    TextStream* s = stream_at(stream);
    return s != nullptr && s->source->is_device();
}

}  // namespace nzk::platform
