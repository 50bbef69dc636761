// Bytes of any kind as UTF-8, EUC-JP or ISO-2022-JP, converted in pieces of any length: the
// output is the same whatever the pieces, and is whole CP932 characters.
#include <iconv.h>

#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/encoding.hpp"

using namespace nzk;

namespace {

std::vector<std::uint8_t> convert(platform::Encoding from, const std::uint8_t* data,
                                  std::size_t size, std::size_t piece) {
    platform::TextDecoder decoder(from);
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < size; at += piece) {
        std::size_t n = size - at < piece ? size - at : piece;
        decoder.feed(data + at, n, false, out);
    }
    decoder.feed(nullptr, 0, true, out);
    return out;
}

// Every byte is ASCII, a half-width katakana or one of a pair CP932 has.
bool whole_cp932(const std::vector<std::uint8_t>& bytes) {
    static iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (bytes.empty()) return true;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> in(bytes.begin(), bytes.end());
    char* in_ptr = in.data();
    std::size_t in_left = in.size();
    std::vector<char> out(in.size() * 4 + 8);
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    return iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const platform::Encoding encodings[] = {
        platform::Encoding::utf8, platform::Encoding::euc_jp, platform::Encoding::iso2022jp};
    platform::Encoding from = encodings[data[0] % 3];
    std::size_t piece = 1 + data[1] % 16;
    std::vector<std::uint8_t> whole = convert(from, data + 2, size - 2, size);
    std::vector<std::uint8_t> pieces = convert(from, data + 2, size - 2, piece);
    fuzz::check(whole == pieces, "the same output whatever the pieces");
    fuzz::check(whole_cp932(whole), "the output is whole CP932 characters");
    platform::detect_encoding(data + 2, size - 2);
    return 0;
}
