// The C library's text-mode streams over host files and archive members: CR LF read as LF,
// the byte 1Ah ends the file, and documents in other encodings converted to Shift-JIS as they
// are read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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

// A read of the file takes this much: its buffer is a cost of every file longer than what
// the encoding is told from, so it stays small; reads this size are still few.
constexpr std::size_t read_size = 16 * 1024;

struct TextStream {
    std::unique_ptr<ByteSource> source;  // the file's bytes, decompressed where it is compressed
    // What the text-mode reading takes bytes from: the file's own bytes, or their CP932
    // conversion.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(read_size);
    std::size_t position = 0;
    std::size_t length = 0;
    bool ended = false;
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

bool refill(TextStream& s) {
    s.position = 0;
    s.length = 0;
    if (s.encoding == Encoding::automatic) {
        std::vector<std::uint8_t> first;
        choose_encoding(s, first);
        if (!s.decoder) {  // Shift-JIS: the bytes read so far are served as they are
            s.length = first.size();
            s.buffer = std::move(first);
            return s.length > 0;
        }
        s.raw = std::move(first);
    }
    if (!s.decoder) {
        if (s.raw_ended) return false;
        if (s.buffer.size() < read_size) s.buffer.resize(read_size);
        s.length = read_some(s, s.buffer.data(), read_size);
        if (s.length == 0) s.raw_ended = true;
        return s.length > 0;
    }
    // Converted: whole characters out of the pieces read, until some come or the file ends.
    std::vector<std::uint8_t> out;
    while (out.empty()) {
        if (s.raw.empty() && !s.raw_ended) {
            s.raw.resize(read_size);
            std::size_t n = read_some(s, s.raw.data(), read_size);
            s.raw.resize(n);
            if (n == 0) s.raw_ended = true;
        }
        s.decoder->feed(s.raw.data(), s.raw.size(), s.raw_ended, out);
        s.raw.clear();
        if (s.raw_ended) break;
    }
    s.buffer.swap(out);
    s.length = s.buffer.size();
    return s.length > 0;
}

int next_byte(TextStream& s) {
    if (s.ended) return -1;
    if (s.position == s.length && !refill(s)) {
        s.ended = true;  // a read error counts as the end of the file
        return -1;
    }
    return s.buffer[s.position++];
}

int peek_byte(TextStream& s) {
    int b = next_byte(s);
    if (b >= 0) --s.position;
    return b;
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
        Place place;
        if (resolve(path, place, error)) source = open_document(place, error);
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
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size() || !streams[stream] ||
        size <= 0) {
        return 0;
    }
    TextStream& s = *streams[stream];
    int n = 0;
    while (n < size - 1) {
        if (s.ended) break;
        if (s.position == s.length && !refill(s)) {
            s.ended = true;
            break;
        }
        // Bytes that text mode passes as they are go a run at a time, up to the next CR,
        // LF or end-of-file byte, the end of what is buffered or the room left.
        const std::uint8_t* from = s.buffer.data() + s.position;
        std::size_t limit = std::min(s.length - s.position, static_cast<std::size_t>(size - 1 - n));
        // memchr scans far faster than a loop over bytes: each search is bounded by the
        // nearest byte found so far.
        std::size_t run = limit;
        for (int special : {0x0A, 0x0D, 0x1A}) {  // LF, CR, the end-of-file byte
            const void* at = std::memchr(from, special, run);
            if (at != nullptr)
                run = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - from);
        }
        std::memcpy(buffer + n, from, run);
        n += static_cast<int>(run);
        s.position += run;
        if (run == limit) continue;
        int b = next_byte(s);
        if (b == 0x1A) {  // the end-of-file byte: nothing after it is read
            s.ended = true;
            break;
        }
        if (b == '\r' && peek_byte(s) == '\n') b = next_byte(s);
        buffer[n++] = static_cast<char>(b);
        if (b == '\n') break;
    }
    buffer[n] = 0;
    return n;
}

void text_close(int stream) {
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size() || !streams[stream]) {
        return;
    }
    streams[stream].reset();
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
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size() || !streams[stream]) {
        return false;
    }
    return streams[stream]->source->is_device();
}

}  // namespace nzk::platform
