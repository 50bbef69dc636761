/*
 * Turns strings into character and attribute cells at the text_screen cursor. print_at formats
 * into the shared print_buffer, places the cursor and hands the buffer to put_text, which walks
 * the bytes and moves the cursor along the row. An escape sequence inside a string changes the
 * graph mode, which stays in text_screen and so also governs later strings.
 */
#include "screen/text_output.hpp"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/machine.hpp"
#include "screen/text_screen.hpp"
#include "text/sjis.hpp"

namespace nzk {

char print_buffer[print_buffer_size];

namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t escape_mode = 0x29;  // ESC ")" x: graph mode for x = "3", else kanji
constexpr std::uint8_t graph_selector = 0x33;

void store_cell(int offset, std::uint8_t first, std::uint8_t second) {
    store_code(offset, first, second);
    store_attribute(offset, static_cast<std::uint8_t>(text_screen.current_attribute));
}

}  // namespace

std::int16_t put_text(const char* s) {
    const int step = text_screen.cell_step;
    // A byte offset into both planes: with a step of 2, column 10 of row 2 is 2 * 160 + 10 * 2 =
    // 340.
    int c = text_screen.cursor_y * 160 + text_screen.cursor_x * step;
    guard_before(c);
    int cells = 0;
    int k = 0;
    while (s != nullptr && s[k] != 0) {
        std::uint8_t b = byte_at(s, k);
        std::uint8_t next = byte_at(s, k + 1);
        // This test must come first: the other double-byte branches advance k by 2 and would step
        // over the terminator.
        if (is_lead_byte(b) && next == 0) {
            // A lead byte cut off by the terminator shows as itself, in one cell.
            store_cell(c, b, 0);
            k += 1;
            c += step;
            cells += 1;
        } else if (is_lead_byte(b) && text_screen.graph_mode == 1) {
            store_cell(c, b, 0);
            k += 2;
            c += step;
            cells += 1;
        } else if (is_lead_byte(b)) {
            std::uint16_t high;
            std::uint16_t low;
            std::uint16_t code = make_word(b, next);
            split_word(sjis_to_jis(code), high, low);
            // Cells hold the JIS row less 20h. 82A0h becomes JIS 2422h, so the left cell is 04h,
            // 22h and the right one 04h, A2h.
            auto first = static_cast<std::uint8_t>(high - 0x20);
            auto second = static_cast<std::uint8_t>(low);
            store_cell(c, first, second);
            c += step;
            cells += 1;
            if (!is_narrow_double(code)) {
                store_cell(c, first, static_cast<std::uint8_t>(second + 0x80));
                c += step;
                cells += 1;
            }
            k += 2;
        } else if (b == escape && next == escape_mode) {
            // A sequence cut off by the terminator changes nothing.
            if (s[k + 2] == 0) {
                // The two bytes still count in the result, although they take no cell.
                k += 2;
                break;
            }
            select_graph_mode(byte_at(s, k + 2) == graph_selector ? 1 : 0);
            k += 3;
        } else {
            store_cell(c, b, 0);
            k += 1;
            c += step;
            cells += 1;
        }
    }
    guard_after(c);
    // The cursor moves by cells, not bytes, and stays on its row: nothing wraps here.
    text_screen.cursor_x = static_cast<std::int16_t>(text_screen.cursor_x + cells);
    // The result is the number of bytes read; a null string gives 0.
    return static_cast<std::int16_t>(k);
}

void select_graph_mode(std::int16_t flag) {
    platform::con_set_kanji_mode(flag == 1 ? 3 : 0);
    text_screen.graph_mode = flag;
}

std::int16_t print_at(std::int16_t x, std::int16_t y, const char* format, ...) {
    // The buffer is emptied before formatting, so no argument may point into print_buffer. A null
    // format still moves the cursor and prints nothing.
    print_buffer[0] = 0;
    if (format != nullptr) {
        std::va_list arguments;
        va_start(arguments, format);
        int length = std::vsnprintf(print_buffer, sizeof print_buffer, format, arguments);
        va_end(arguments);
        if (length < 0) {
            print_buffer[0] = 0;
        } else if (length >= print_buffer_size) {
            // Cut output must not end in half a double-byte character.
            const int last = print_buffer_size - 2;
            // vsnprintf returns the full length wanted, so 162 or more means a cut. The last byte
            // kept is then at index 160, with the terminator at 161.
            if (byte_role(print_buffer, last) == BYTE_LEAD) print_buffer[last] = 0;
        }
    }
    move_cursor(x, y);
    return put_text(print_buffer);
}

}  // namespace nzk
