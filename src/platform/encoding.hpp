// Japanese text in other encodings, read as the Shift-JIS (CP932) the viewer knows: what a
// file's bytes are, and their conversion as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nzk::platform {

enum class Encoding : std::uint8_t { automatic, sjis, utf8, euc_jp, iso2022jp };

// "auto", "sjis", "utf-8", "euc-jp", "iso-2022-jp" (and their usual spellings); false for a
// name it does not know.
bool encoding_from_name(const std::string& name, Encoding& out);
const char* encoding_name(Encoding encoding);

// What the first bytes of a file are. Shift-JIS unless they are clearly another encoding:
// strictly valid UTF-8 with a multi-byte character that half-width katakana cannot make (or
// a byte order mark), ISO-2022-JP's escape sequences in 7-bit text, or EUC-JP's byte pairs
// with kana among them and none of Shift-JIS's lead bytes. `whole` says the bytes are the
// whole file, so that a character cut at their end counts as broken, not as unfinished.
Encoding detect_encoding(const std::uint8_t* bytes, std::size_t count, bool whole);

// Converts a stream of bytes in `from` to CP932, piece by piece: a character split between
// two pieces converts whole. A character CP932 lacks, and a sequence that is no character,
// become 〓 (81h ACh), one per character; a byte order mark at the start is dropped.
class Decoder {
public:
    explicit Decoder(Encoding from);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Appends the CP932 bytes of `count` more input bytes to `out`; with `last`, what is
    // left of an unfinished character is given up as 〓.
    void feed(const std::uint8_t* bytes, std::size_t count, bool last,
              std::vector<std::uint8_t>& out);

private:
    void* to_unicode_;           // iconv_t
    void* to_cp932_;             // iconv_t
    std::vector<char> pending_;  // input bytes of a character not yet complete
    bool started_ = false;
    void put_code_point(std::uint32_t c, std::vector<std::uint8_t>& out);
};

}  // namespace nzk::platform
