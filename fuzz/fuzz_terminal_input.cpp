// Any bytes from the terminal: the decoder must take them all without reading past its input.
#include <cstdint>

#include "platform/terminal/key_decoder.hpp"

using namespace nzk::platform::terminal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    std::size_t half = size / 2;
    decoder.feed(data, half);
    Decoded out;
    while (decoder.next(out)) {
    }
    decoder.feed(data + half, size - half);
    while (decoder.next(out, true)) {
    }
    return 0;
}
