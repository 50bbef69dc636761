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
// a UTF-8 byte order mark; ISO-2022-JP's escape sequences in 7-bit text; or bytes that are
// valid UTF-8 (EUC-JP) and either no valid Shift-JIS, or, where Shift-JIS reads them too,
// full of kana and kanji in a way chance does not make. A character cut at the end of the
// bytes counts as unfinished.
Encoding detect_encoding(const std::uint8_t* bytes, std::size_t count);

// Whether the bytes at `at` begin one of ISO-2022-JP's escape sequences of a Japanese set.
bool is_jis_escape_at(const std::uint8_t* bytes, std::size_t count, std::size_t at);

// Converts a stream of bytes in `from` to CP932, piece by piece: a character split between
// two pieces converts whole. A character CP932 lacks, and a sequence that is no character,
// become 〓 (81h ACh), one per character; a byte order mark at the start is dropped.
// ISO-2022-JP is read without the C library, whose tables lack the NEC characters.
class TextDecoder {
public:
    explicit TextDecoder(Encoding from);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Appends the CP932 bytes of `count` more input bytes to `out`; with `last`, what is
    // left of an unfinished character is given up as 〓.
    void feed(const std::uint8_t* bytes, std::size_t count, bool last,
              std::vector<std::uint8_t>& out);

private:
    Encoding from_;
    void* to_unicode_;           // iconv_t, for UTF-8 and EUC-JP
    void* to_cp932_;             // iconv_t
    std::vector<char> pending_;  // input bytes of a character not yet complete
    bool started_ = false;
    // ISO-2022-JP is read here: 0 ASCII, 1 JIS X 0208, 2 half-width katakana, 3 JIS X 0212.
    int jis_mode_ = 0;
    void put_code_point(std::uint32_t c, std::vector<std::uint8_t>& out);
    static void put_cp932(std::uint16_t code, std::vector<std::uint8_t>& out);
    // The input bytes of a character the converter refused: one 〓 stands for all of them.
    std::size_t broken_length(const std::uint8_t* p, std::size_t left) const;
    void feed_iso2022jp(bool last, std::vector<std::uint8_t>& out);
};

}  // namespace nzk::platform
