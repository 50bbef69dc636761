// Any bytes from the terminal, in two reads: the decoder must take them all without reading
// past its input, give only keys of at most two text bytes and mouse reports on a cell, and
// hold nothing back once the wait for the rest of a sequence is given up.
#include <cstdint>

#include "fuzz_support.hpp"
#include "platform/terminal/key_decoder.hpp"

using namespace nzk::platform;
using namespace nzk::platform::terminal;

namespace {

void check_item(const Decoded& item) {
    if (item.kind == Decoded::Kind::mouse) {
        const MouseReport& m = item.key.mouse;
        nzk::fuzz::check(
            item.key.key == PcKey::mouse && m.column >= 0 && m.row >= 0 && m.button <= 2,
            "a mouse report is on a cell, with one of three buttons");
        return;
    }
    if (item.kind != Decoded::Kind::key) return;
    bool text = item.key.key == PcKey::text;
    nzk::fuzz::check(text ? item.key.length >= 1 && item.key.length <= 2 : item.key.length == 0,
                     "a key is a PC-98 key or one or two text bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One decoder for every input: building its table of sequences costs far more than an
    // input. Each input is decoded to its end, and the final byte below closes an overlong
    // CSI sequence an input may leave open (else it is one more key), so none sees another's.
    static KeyDecoder decoder;
    Decoded out;
    std::size_t half = size / 2;
    decoder.feed(data, half);
    while (decoder.next(out)) check_item(out);
    decoder.feed(data + half, size - half);
    while (decoder.next(out, true)) check_item(out);
    nzk::fuzz::check(!decoder.has_partial(), "nothing is held back after the wait");
    static const std::uint8_t final_byte = '@';
    decoder.feed(&final_byte, 1);
    while (decoder.next(out, true)) {
    }
    return 0;
}
