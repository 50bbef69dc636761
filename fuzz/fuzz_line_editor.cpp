// The line editor fed with key bytes on the scripted host. Whatever the keys, the caller's
// buffer must afterwards hold a whole Shift-JIS string within text_size bytes (ESC leaves
// it as it was), and no cell of the field may hold half a full-width character.
//
// Header: the field length, text_size, the initial cursor, switches (bit 0 digits only,
// bit 1 no blanks, bit 2 DOWN instead of RETURN after the keys, bit 3 the key click, bit 4
// the first character replacing the initial text), the field's column and row, SHIFT for
// key i in bit i % 8 of a mask, the initial text's length; then the initial text (cut to
// whole characters that fit), then the keys.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "dialogs/line_editor.hpp"
#include "fuzz_support.hpp"
#include "platform/scripted_host.hpp"
#include "text/sjis.hpp"

using namespace nzk;

namespace {

// At most `size` - 1 bytes of `text`, never half a double-byte character.
std::string whole_characters(const std::string& text, std::size_t size) {
    std::size_t n = 0;
    while (n < text.size() && text[n] != 0) {
        bool lead = is_lead_byte(static_cast<std::uint8_t>(text[n])) == 1;
        if (lead && (n + 1 == text.size() || text[n + 1] == 0)) break;  // half a character
        std::size_t step = lead ? 2 : 1;
        if (n + step > size - 1) break;
        n += step;
    }
    return text.substr(0, n);
}

bool whole_string(const char* text, std::size_t size) {
    std::size_t n = strnlen(text, size);
    if (n == size) return false;
    return n == 0 || byte_role(text, static_cast<std::int16_t>(n - 1)) != BYTE_LEAD;
}

bool cells_whole() {
    const LineEditor& e = line_editor;
    for (int i = 0; i < e.field_length; ++i) {
        if (e.cell_class[i] == CELL_WIDE_LEFT &&
            (i + 1 >= e.field_length || e.cell_class[i + 1] != CELL_WIDE_RIGHT)) {
            return false;
        }
        if (e.cell_class[i] == CELL_WIDE_RIGHT &&
            (i == 0 || e.cell_class[i - 1] != CELL_WIDE_LEFT)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScriptedHost host;
    fuzz::reset_program(host);
    fuzz::Bytes in(data, size);
    auto length = static_cast<std::int16_t>(in.take() % 84 - 1);  // -1..82: beyond both ends
    auto text_size = static_cast<std::int16_t>(1 + in.take() % 175);
    auto cursor = static_cast<std::int16_t>(in.take() % 90 - 4);
    std::uint8_t flags = in.take();
    auto x = static_cast<std::int16_t>(in.take() % 80);
    auto y = static_cast<std::int16_t>(in.take() % 25);
    std::uint8_t shift_mask = in.take();
    std::size_t initial_length = in.take();

    std::string rest = in.rest_string();
    std::string initial = whole_characters(rest.substr(0, initial_length), text_size);
    std::string keys = rest.substr(initial_length < rest.size() ? initial_length : rest.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        bool shift = (shift_mask >> (i % 8) & 1) != 0;
        host.keys.push_back(platform::KeyEvent::byte(static_cast<std::uint8_t>(keys[i]), shift));
    }
    // Two, for a lead byte or a function key prefix that takes the first as its partner.
    std::uint8_t end = (flags & 4) != 0 ? 0x18 : 0x0D;
    host.keys.push_back(platform::KeyEvent::byte(end));
    host.keys.push_back(platform::KeyEvent::byte(end));
    settings.switches[click] = (flags & 8) != 0 ? 1 : 0;

    // The caller's buffer on the heap and of its exact size: a write past it is caught.
    std::vector<char> buffer(static_cast<std::size_t>(text_size), '\x55');
    std::memcpy(buffer.data(), initial.c_str(), initial.size() + 1);
    try {
        std::int16_t key = edit_line(x, y, buffer.data(), length, cursor, 0xC5, 0xE1, flags & 1,
                                     flags >> 1 & 1, text_size, flags >> 4 & 1);
        fuzz::check(key == 0x0D || key == 0x18 || key == 0x1B, "the editor ends on its keys");
        fuzz::check(whole_string(buffer.data(), buffer.size()),
                    "the buffer holds whole characters within text_size");
        if (key == 0x1B) fuzz::check(initial == buffer.data(), "ESC leaves the buffer");
    } catch (const platform::ScriptEnded&) {
    }
    fuzz::check(cells_whole(), "no cell holds half a full-width character");
    return 0;
}
