#include "app/settings_file.hpp"

#include <cstring>

#include "core/settings.hpp"
#include "platform/dos_files.hpp"
#include "text/values.hpp"

namespace nzk {

namespace {

// A longer line arrives in parts of 79 bytes, each read as a line of its own.
constexpr int line_buffer_size = 80;
// "#", the table letter, two digits, the separator: the value starts after them.
constexpr std::size_t value_offset = 5;

std::int16_t on_switch(const char* value) {
    return std::strcmp(value, "ON") == 0 ? 1 : 0;
}

void apply_entry(const char* line) {
    std::uint8_t table = upper_ascii(static_cast<std::uint8_t>(line[1]));
    // Only the two digit positions count: the separator never joins the number.
    char digits[3] = {};
    if (line[1] != 0) {
        digits[0] = line[2];
        if (line[2] != 0) digits[1] = line[3];
    }
    int index = read_decimal(digits) - 1;
    const char* value = std::strlen(line) > value_offset ? line + value_offset : "";

    switch (table) {
        case 'C':
            if (index >= 0 && index < colour_slot_count) {
                settings.colours[index] = parse_attribute(value);
            }
            break;
        case 'P':
            if (index >= 0 && index < position_count) {
                settings.positions[index] = read_decimal(value);
            }
            break;
        case 'I':
            if (index == view_mode) {
                switch (upper_ascii(static_cast<std::uint8_t>(value[0]))) {
                    case 'S':
                        settings.switches[view_mode] = 0;
                        break;
                    case 'L':
                        settings.switches[view_mode] = 1;
                        break;
                    case 'C':
                        settings.switches[view_mode] = 2;
                        break;
                    default:
                        break;
                }
            } else if ((index >= cursor_blink && index <= show_control) || index == click) {
                settings.switches[index] = on_switch(value);
            } else if (index == tab_width || index == screen_lines) {
                settings.switches[index] = read_decimal(value);
            }
            break;
        default:
            break;
    }
}

}  // namespace

std::int16_t read_settings_file(const char* path) {
    int stream = platform::text_open(path);
    if (stream < 0) return 1;
    // Only a file: a FIFO of that name would hold the start-up until something is written.
    if (platform::text_is_device(stream)) {
        platform::text_close(stream);
        return 1;
    }
    char line[line_buffer_size];
    // The byte count, not the string length, tells the end: a line may start with NUL.
    while (platform::text_read_line(stream, line, sizeof line) > 0) {
        cut_at_char(line, '\n');
        cut_at_char(line, ';');
        remove_blanks(line);
        if (line[0] == '#') apply_entry(line);
    }
    apply_mark_switches();
    platform::text_close(stream);
    return 0;
}

std::int16_t parse_attribute(const char* value) {
    int attribute = 0x01;
    for (const char* p = value; *p != 0; ++p) {
        std::uint8_t c = upper_ascii(static_cast<std::uint8_t>(*p));
        switch (c) {
            case 'B':
                attribute |= 0x02;
                break;
            case 'R':
                attribute |= 0x04;
                break;
            case 'U':
                attribute |= 0x08;
                break;
            case 'V':
                attribute |= 0x10;
                break;
            case 'S':
                attribute &= ~0x01;
                break;
            default:
                // Digits give the colour in bits 5..7; any other byte lands there the same
                // way, as its distance from '0', and may reach the high bits.
                attribute |= (static_cast<std::int8_t>(c) - '0') * 32;
                break;
        }
    }
    return static_cast<std::int16_t>(attribute & 0xFFFF);
}

void apply_mark_switches() {
    for (int k = 0; k <= show_control - show_space; ++k) {
        std::int16_t& mark = settings.switches[show_space + k];
        mark = mark == 1 ? settings.colours[space_mark + k] : -1;
    }
}

void cut_at_char(char* s, char c) {
    char* found = std::strchr(s, c);
    if (found != nullptr) *found = 0;
}

void remove_blanks(char* s) {
    char* out = s;
    for (const char* in = s; *in != 0; ++in) {
        if (*in != ' ' && *in != '\t') *out++ = *in;
    }
    *out = 0;
}

}  // namespace nzk
