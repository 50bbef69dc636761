// Any string written with put_text or print_at at any cursor position, in 80- or 40-column
// mode, in kanji or graph mode, over blank cells or cells that read as right halves. The
// cursor must move by the cells written, and VRAM may change only in those cells and in the
// cell the guard before them blanks; print_at's buffer must hold the output whole or cut
// on a character boundary.
//
// Header: byte 0 holds the switches below, bytes 1-4 the cursor column and row (16 bits
// each; taken modulo the screen unless bit 0 asks for them as they are).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/machine.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "text/sjis.hpp"

using namespace nzk;

namespace {

constexpr std::uint8_t raw_position = 0x01;
constexpr std::uint8_t forty_columns = 0x02;
constexpr std::uint8_t graph = 0x04;
constexpr std::uint8_t right_halves = 0x08;
constexpr std::uint8_t use_print_at = 0x10;
constexpr std::uint8_t numbers = 0x20;

std::uint8_t code_before[platform::vram_plane_size];
std::uint8_t attribute_before[platform::vram_plane_size];

// VRAM outside the cells from `start` on (and the guarded one before) as it was.
bool only_cells_changed(int start, int cells, int step) {
    for (int offset = 0; offset < platform::vram_plane_size; offset += 2) {
        int from_start = offset - start;
        bool written = from_start >= -step && from_start <= cells * step && from_start % step == 0;
        if (written) continue;
        if (std::memcmp(platform::machine.code_plane + offset, code_before + offset, 2) != 0 ||
            platform::machine.attribute_plane[offset] != attribute_before[offset]) {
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
    std::uint8_t flags = in.take();
    std::int16_t x = in.take16();
    std::int16_t y = in.take16();
    if ((flags & raw_position) == 0) {
        x = static_cast<std::int16_t>((x & 0x7FFF) % 80);
        y = static_cast<std::int16_t>((y & 0x7FFF) % 25);
    }
    if (flags & forty_columns) {
        // What set_screen_mode(40, 25) leaves for the writes, without clearing VRAM.
        text_screen.columns = 40;
        text_screen.cell_step = 4;
    }
    if (flags & graph) select_graph_mode(1);
    if (flags & right_halves) {
        for (int i = 0; i < platform::vram_plane_size; i += 2) {
            platform::machine.code_plane[i] = 0x30;
            platform::machine.code_plane[i + 1] = 0xA1;
        }
    }
    // The text on the heap and of its exact size, so that a read past its end is caught.
    std::vector<char> text(in.rest(), in.rest() + in.rest_size());
    text.push_back(0);
    std::memcpy(code_before, platform::machine.code_plane, sizeof code_before);
    std::memcpy(attribute_before, platform::machine.attribute_plane, sizeof attribute_before);

    const int step = text_screen.cell_step;
    if (flags & use_print_at) {
        int length;
        if (flags & numbers) {
            auto count = static_cast<std::int16_t>(text.size());
            length = std::snprintf(nullptr, 0, "[%5d/%5d]", count, x);
            print_at(x, y, "[%5d/%5d]", count, x);
        } else {
            length = std::snprintf(nullptr, 0, " %s ", text.data());
            print_at(x, y, " %s ", text.data());
        }
        std::size_t stored = std::strlen(print_buffer);
        fuzz::check(stored < print_buffer_size, "print_at's buffer holds its terminator");
        if (length >= print_buffer_size) {
            fuzz::check(byte_role(print_buffer, static_cast<std::int16_t>(stored - 1)) != BYTE_LEAD,
                        "cut output ends on a character boundary");
        }
    } else {
        move_cursor(x, y);
        std::int16_t taken = put_text(text.data());
        fuzz::check(taken >= 0 && static_cast<std::size_t>(taken) <= std::strlen(text.data()),
                    "put_text takes the string's bytes only");
    }
    // The column is 16 bits and may wrap; the cells written are far fewer than 32768.
    int cells = static_cast<std::int16_t>(text_screen.cursor_x - x);
    fuzz::check(cells >= 0, "the cursor moves right");
    fuzz::check(only_cells_changed(y * 160 + x * step, cells, step),
                "VRAM changes only in the cells written");
    return 0;
}
