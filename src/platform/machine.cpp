/*
 * Keeps the state of the emulated machine in one global and changes it through calls that stand
 * for DOS, the BIOS, the console driver and the I/O ports. Output bytes pass through an
 * escape-sequence collector and end as cells in the two VRAM planes, which the host reads when it
 * presents. Input runs the other way: a key event from the host is turned into the bytes of its
 * definition, which are queued and handed out one at a time. The key definitions also supply the
 * label row, so clearing the screen or changing a definition draws it again. reset_machine must
 * run before the planes and definitions mean anything, and host must be set before keys are read
 * or flushed.
 */
#include "platform/machine.hpp"

#include <algorithm>
#include <cstring>

#include "platform/jis_cells.hpp"

namespace nzk::platform {

Machine machine;
Host* host = nullptr;

namespace {

constexpr std::uint8_t blank_attribute = 0xE1;

// The machine's own definitions, as the user's DOS would have them before the program runs.
struct OwnKey {
    const char* label;  // five bytes, or null for an editing key
    const char* sends;
};
// The order is the entry numbering enqueue_key relies on: 0-9 F1-F10, 10-19 the same with SHIFT,
// 20-29 ROLL UP to HELP in PcKey order, 30 SHIFT+HOME/CLR. One string is split after its escape
// because the E would otherwise be read as another hex digit.
constexpr OwnKey own_keys[31] = {
    {" C1  ", "\x1bS"},
    {" CU  ", "\x1bT"},
    {" CA  ", "\x1bU"},
    {" S1  ", "\x1bV"},
    {" SU  ", "\x1bW"},
    {"VOID ",
     "\x1b"
     "E"},
    {"NWL  ", "\x1bJ"},
    {"INS  ", "\x1bP"},
    {"REP  ", "\x1bQ"},
    {" ^Z  ", "\x1bZ"},
    {"dir a", "dir a:\r"},
    {"dir b", "dir b:\r"},
    {"copy ", "copy "},
    {"del  ", "del "},
    {"ren  ", "ren "},
    {"chkdk", "chkdsk a:\r"},
    {"chkdk", "chkdsk b:\r"},
    {"type ", "type "},
    {"date\r", "date\r"},
    {"time\r", "time\r"},
    {nullptr, "\x1b[6~"},
    {nullptr, "\x1b[5~"},
    {nullptr, "\x10"},
    {nullptr, "\x7f"},
    {nullptr, "\x0b"},
    {nullptr, "\x08"},
    {nullptr, "\x0c"},
    {nullptr, "\x0a"},
    {nullptr, "\x1a"},
    {nullptr, "\x1b?"},
    {nullptr, "\x1e"},
};

// Offset and size of DOS key entry k (0-30) in the exchange layout.
int entry_offset(int k) {
    // Entry 30 starts at 320 + 60 = 380 and takes 6 bytes, which ends exactly at
    // key_definition_size, 386.
    return k < 20 ? 16 * k : 320 + 6 * (k - 20);
}
int entry_size(int k) {
    return k < 20 ? 16 : 6;
}

void blank_planes() {
    // Covers the whole plane, including the 96 bytes beyond the 25 rows of 160.
    for (int i = 0; i < vram_plane_size; i += 2) {
        machine.code_plane[i] = 0x20;
        machine.code_plane[i + 1] = 0;
        machine.attribute_plane[i] = blank_attribute;
        machine.attribute_plane[i + 1] = 0;
    }
}

void store_cell(int column, int row, std::uint8_t first, std::uint8_t second,
                std::uint8_t attribute) {
    int offset = row * 160 + column * 2;
    // The column needs its own check: column 80 would give a valid offset, but in the first cell
    // of the next row.
    if (column < 0 || column >= 80 || offset < 0 || offset + 1 >= vram_plane_size) return;
    machine.code_plane[offset] = first;
    machine.code_plane[offset + 1] = second;
    machine.attribute_plane[offset] = attribute;
}

// The console shows the labels of F1-F10 on the last row, in two groups of five.
void draw_labels() {
    int row = label_row();
    for (int c = 0; c < 80; ++c) store_cell(c, row, 0x20, 0, blank_attribute);
    for (int k = 0; k < 10; ++k) {
        const std::uint8_t* entry = machine.key_definitions + entry_offset(k);
        std::uint8_t label[5] = {' ', ' ', ' ', ' ', ' '};
        if (entry[0] == 0xFE) {
            for (int i = 0; i < 5 && entry[1 + i] != 0; ++i) label[i] = entry[1 + i];
        }
        // Labels are five cells wide with two between them: F1 starts at column 4, F5 at 32, F6 at
        // 42 and F10 at 70.
        int column = k < 5 ? 4 + 7 * k : 42 + 7 * (k - 5);
        for (int i = 0; i < 5; ++i) {
            std::uint8_t b = label[i];
            if (is_sjis_lead(b) && i + 1 < 5) {
                JisCells cells = sjis_cells(b, label[i + 1]);
                store_cell(column + i, row, cells.first, cells.second, 0xE5);
                if (cells.wide) {
                    // The right half of a wide character repeats the code with bit 7 of the second
                    // byte set.
                    store_cell(column + i + 1, row, cells.first, cells.second | 0x80, 0xE5);
                } else {
                    // A narrow two-byte code fills one cell, so a blank takes the place of its
                    // second byte and the label keeps its width.
                    store_cell(column + i + 1, row, 0x20, 0, 0xE5);
                }
                ++i;
            } else {
                store_cell(column + i, row, b, 0, 0xE5);
            }
        }
    }
}

void clear_all() {
    blank_planes();
    draw_labels();
}

void console_scroll() {
    // The last text row is the one above the labels. With 25 rows it is 23, so rows 1-23 move to
    // 0-22 and the label row stays where it is.
    int last = label_row() - 1;
    if (last < 1) return;
    std::memmove(machine.code_plane, machine.code_plane + 160, last * 160);
    std::memmove(machine.attribute_plane, machine.attribute_plane + 160, last * 160);
    for (int c = 0; c < 80; ++c) store_cell(c, last, 0x20, 0, machine.console_attribute);
    machine.console_y = last;
}

void console_text(std::uint8_t byte) {
    switch (byte) {
        case 0x0D:
            machine.console_x = 0;
            return;
        case 0x0A:
            if (++machine.console_y >= label_row()) console_scroll();
            return;
        case 0x08:
            if (machine.console_x > 0) --machine.console_x;
            return;
        case 0x07:
            return;
        default:
            break;
    }
    // Wrapping waits for the next printable byte. A character in column 79 leaves console_x at 80,
    // so a full line followed by CR LF does not produce an empty row.
    if (machine.console_x >= 80) {
        machine.console_x = 0;
        if (++machine.console_y >= label_row()) console_scroll();
    }
    store_cell(machine.console_x, machine.console_y, byte, 0, machine.console_attribute);
    ++machine.console_x;
}

// Takes a complete sequence, starting with its ESC. One that matches no branch changes nothing.
void console_escape(const std::string& sequence) {
    if (sequence == "\x1b[>5h") {
        machine.cursor_shown = false;
    } else if (sequence == "\x1b[>5l") {
        machine.cursor_shown = true;
    } else if (sequence.size() == 3 && sequence[1] == ')') {
        machine.graph_mode = sequence[2] == '3';
    } else if (sequence == "\x1b[>3h" || sequence == "\x1b[>3l") {
        machine.rows = sequence[4] == 'h' ? 20 : 25;
        clear_all();
    }
}

void decode_gdc_cursor_form() {
    const auto& p = machine.gdc_parameters;
    machine.lines_per_row = (p[0] & 0x1F) + 1;
    if (p[0] & 0x80) machine.cursor_shown = true;
    machine.cursor_top_line = p[1] & 0x1F;
    machine.cursor_blinking = (p[1] & 0x20) == 0;
    machine.cursor_bottom_line = p[2] >> 3;
}

void enqueue_key(const KeyEvent& event) {
    if (event.key == PcKey::text) {
        int length = std::min<int>(event.length, sizeof event.bytes);
        for (int i = 0; i < length; ++i) machine.key_buffer.push_back(event.bytes[i]);
        return;
    }
    int k = static_cast<int>(event.key);
    int entry;
    if (k <= static_cast<int>(PcKey::f10)) {
        entry = event.shift ? 10 + k : k;
    } else if (event.key == PcKey::home_clr && event.shift) {
        entry = 30;
    } else {
        entry = 20 + (k - static_cast<int>(PcKey::roll_up));
    }
    // A mouse event ends here: its key value 21 gives entry 31, so it queues nothing.
    if (entry > 30) return;  // not a key the console defines
    const std::uint8_t* definition = machine.key_definitions + entry_offset(entry);
    int size = entry_size(entry);
    // Skips the FEh mark and the five label bytes, which are shown but not sent.
    int i = (entry < 20 && definition[0] == 0xFE) ? 6 : 0;
    for (; i < size && definition[i] != 0; ++i) machine.key_buffer.push_back(definition[i]);
}

}  // namespace

int label_row() {
    return machine.rows == 20 ? 19 : 24;
}

void reset_machine() {
    machine.columns = 80;
    machine.rows = 25;
    machine.mode_flip_flop = 0;
    machine.console_x = 0;
    machine.console_y = 0;
    machine.console_attribute = blank_attribute;
    machine.graph_mode = false;
    machine.escape.clear();
    machine.cursor_shown = true;
    machine.cursor_blinking = true;
    machine.cursor_top_line = 0;
    machine.cursor_bottom_line = 15;
    machine.lines_per_row = 16;
    machine.gdc_parameters.clear();
    machine.gdc_command = 0;
    machine.buzzer_on = false;
    std::memset(machine.key_definitions, 0, sizeof machine.key_definitions);
    for (int k = 0; k < 31; ++k) {
        std::uint8_t* entry = machine.key_definitions + entry_offset(k);
        int n = 0;
        if (own_keys[k].label != nullptr) {
            entry[n++] = 0xFE;
            std::memcpy(entry + n, own_keys[k].label, 5);
            n += 5;
        }
        // Stops one byte short of the entry, so the zero left by the memset ends the definition.
        for (const char* s = own_keys[k].sends; *s != 0 && n < entry_size(k) - 1; ++s) {
            entry[n++] = static_cast<std::uint8_t>(*s);
        }
    }
    machine.key_buffer.clear();
    machine.heap_used = 0;
    machine.idle_handler = nullptr;
    // Comes after the definitions and the row count are set, because it draws the labels from
    // them.
    clear_all();
}

void dos_idle() {
    if (machine.idle_handler != nullptr) machine.idle_handler();
}

std::uint64_t dos_clock_ms() {
    return host != nullptr ? host->milliseconds() : 0;
}

void dos_console_out(std::uint8_t byte) {
    // Once an ESC has arrived, every byte goes to the sequence until it is complete, control codes
    // included.
    if (!machine.escape.empty() || byte == 0x1B) {
        machine.escape.push_back(static_cast<char>(byte));
        const std::string& e = machine.escape;
        bool complete = false;
        if (e.size() >= 2 && (e[1] == '(' || e[1] == ')')) {
            complete = e.size() == 3;  // ESC ")" x: its third byte is part of it
        } else if (e.size() >= 2 && e[1] != '[') {
            complete = true;  // two-byte sequences: nothing the program uses
        } else if (e.size() >= 3 &&
                   ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))) {
            complete = true;
        } else if (e.size() > 16) {
            complete = true;
        }
        if (complete) {
            console_escape(e);
            machine.escape.clear();
        }
        return;
    }
    console_text(byte);
}

// Asks the host again while the buffer is empty, since a key may have no entry or an empty
// definition. HELP as first defined queues 1Bh and 3Fh: this call returns the first, the next call
// the second without waiting.
std::uint8_t dos_read_key() {
    while (machine.key_buffer.empty()) enqueue_key(host->next_key());
    std::uint8_t byte = machine.key_buffer.front();
    machine.key_buffer.pop_front();
    return byte;
}

// Typed keys can wait in two places, as bytes queued here and as presses still with the host, so
// both are emptied.
void dos_flush_keys() {
    machine.key_buffer.clear();
    host->discard_typed_keys();
}

void dos_exit(int status) {
    throw ProgramExit{status};
}

void con_set_attribute(std::uint8_t dl) {
    machine.console_attribute = dl;
}

// The position is stored unchecked. A column of 80 or more wraps at the next printable byte, and
// store_cell drops what falls outside the plane.
void con_set_cursor(std::uint8_t dl, std::uint8_t dh) {
    machine.console_x = dl;
    machine.console_y = dh;
}

void con_clear_screen(std::uint8_t dl) {
    if (dl != 2) return;
    clear_all();
    machine.console_x = 0;
    machine.console_y = 0;
}

void con_set_kanji_mode(std::uint8_t dl) {
    machine.graph_mode = dl == 3;
}

// The buffer must hold 386 bytes for ax 0, 16 for ax 1-20 and 6 for ax 21-31. A larger ax leaves
// it untouched.
void key_read_definitions(std::uint16_t ax, std::uint8_t* buffer) {
    if (ax == 0) {
        std::memcpy(buffer, machine.key_definitions, key_definition_size);
    } else if (ax <= 31) {
        int k = ax - 1;
        std::memcpy(buffer, machine.key_definitions + entry_offset(k), entry_size(k));
    }
}

void key_set_definitions(std::uint16_t ax, const std::uint8_t* buffer) {
    if (ax == 0) {
        std::memcpy(machine.key_definitions, buffer, key_definition_size);
        // Every entry keeps a terminator inside its own field.
        for (int k = 0; k < 31; ++k) {
            machine.key_definitions[entry_offset(k) + entry_size(k) - 1] = 0;
        }
    } else if (ax <= 31) {
        int k = ax - 1;
        std::uint8_t* entry = machine.key_definitions + entry_offset(k);
        // Cleared first, so a shorter definition keeps no tail of the old one and always ends in a
        // zero.
        std::memset(entry, 0, entry_size(k));
        for (int i = 0; i < entry_size(k) - 1 && buffer[i] != 0; ++i) entry[i] = buffer[i];
    }
    draw_labels();
}

// Blanks the screen and moves the labels to the new last row, but leaves the console position
// alone.
void crt_set_mode(std::uint8_t al) {
    machine.columns = (al & 2) ? 40 : 80;
    machine.rows = (al & 1) ? 20 : 25;
    clear_all();
}

void crt_cursor_blink(std::uint8_t al) {
    machine.cursor_blinking = al == 0;
}

void crt_cursor_on() {
    machine.cursor_shown = true;
}

void port_out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x62:
            machine.gdc_command = value;
            machine.gdc_parameters.clear();
            break;
        case 0x60:
            // Parameters count only after command 4Bh. The third one applies them and clears the
            // command, so further bytes are ignored until port 62h is written again.
            if (machine.gdc_command != 0x4B) break;
            machine.gdc_parameters.push_back(value);
            if (machine.gdc_parameters.size() == 3) {
                decode_gdc_cursor_form();
                machine.gdc_command = 0;
            }
            break;
        case 0x68:
            machine.mode_flip_flop = value;
            break;
        case 0x37:
            if (value == 0x06) machine.buzzer_on = true;
            if (value == 0x07) machine.buzzer_on = false;
            break;
        default:
            break;
    }
}

std::uint8_t bios_shift_byte() {
    ShiftState state = host->shift_state();
    return static_cast<std::uint8_t>((state.shift ? 0x01 : 0) | (state.ctrl ? 0x10 : 0));
}

// Returns at once when the buzzer is off; port 37h must have received 06h for the host to sound
// anything.
void cpu_spin(std::uint32_t iterations) {
    if (machine.buzzer_on) host->sound(iterations);
}

}  // namespace nzk::platform
