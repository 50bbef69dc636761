#include "screen/key_definitions.hpp"

#include <cstdint>

#include "platform/machine.hpp"
#include "screen/key_codes.hpp"

namespace nzk {

namespace {

constexpr int function_keys = 20;
constexpr int function_entry_size = 16;
constexpr int editing_base = 320;
constexpr int editing_entry_size = 6;
constexpr int label_size = 5;

// Function key k: FEh, five label bytes (spaces until a label set is installed), then
// 02h and its code character 30h + k.
constexpr KeyTable initial_key_table() {
    KeyTable table{};
    for (int k = 0; k < function_keys; ++k) {
        std::uint8_t* entry = table.entries[k];
        entry[0] = 0xFE;
        for (int i = 1; i <= label_size; ++i) entry[i] = ' ';
        entry[6] = KEY_FUNCTION;
        entry[7] = static_cast<std::uint8_t>(function_code(k));
    }
    // ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down, HOME/CLR, HELP, SHIFT+HOME/CLR.
    constexpr std::int16_t editing_codes[11] = {KEY_ROLL_UP,  KEY_ROLL_DOWN, KEY_INS,      KEY_DEL,
                                                KEY_UP,       KEY_LEFT,      KEY_RIGHT,    KEY_DOWN,
                                                KEY_HOME_CLR, KEY_HELP,      KEY_LAST_PAGE};
    for (int n = 0; n < 11; ++n)
        table.entries[function_keys + n][0] = static_cast<std::uint8_t>(editing_codes[n]);
    return table;
}

// A string copy up to and including the first 00h, bounded by both fields; a string that
// fills the whole target keeps a terminator in its last byte.
void copy_entry(std::uint8_t* target, const std::uint8_t* source, int source_size,
                int target_size) {
    int limit = source_size < target_size ? source_size : target_size;
    for (int i = 0; i < limit; ++i) {
        target[i] = source[i];
        if (source[i] == 0) return;
    }
    target[limit - 1] = 0;
}

std::uint16_t dos_key_number(std::int16_t k) {
    return k < KEY_ALL ? static_cast<std::uint16_t>(k + 1) : 0;
}

}  // namespace

KeyTable key_table = initial_key_table();
KeyTable saved_keys;
std::uint8_t key_exchange_buffer[386];

const char key_labels[20][6] = {
    "\xCC\xA7\xB2\xD9 ",  // F1  file
    "\x8D\x73\x90\x94 ",  // F2  line mode
    "JUMP ",              // F3
    "TAB\x95\x9D",        // F4  TAB width
    "\x8C\x9F\x8D\xF5 ",  // F5  search
    "\x8C\x9F\x81\xAA ",  // F6  search up
    "\x8C\x9F\x81\xAB ",  // F7  search down
    "\xB8\xD8\xAF\xB8 ",  // F8  click
    "     ",              // F9
    "\x8F\x49\x97\xB9 ",  // F10 quit
    "     ",
    "     ",
    "     ",
    "     ",
    "     ",
    "     ",
    "     ",
    "     ",
    "     ",
    "     ",
};

void read_keys(std::int16_t k, std::uint8_t* destination) {
    if (k < 0 || destination == nullptr) return;
    platform::key_read_definitions(dos_key_number(k), key_exchange_buffer);
    if (k < KEY_ALL) {
        int size = k < function_keys ? function_entry_size : editing_entry_size;
        copy_entry(destination, key_exchange_buffer, size, function_entry_size);
        return;
    }
    for (int n = 0; n < function_keys; ++n) {
        copy_entry(destination + function_entry_size * n,
                   key_exchange_buffer + function_entry_size * n, function_entry_size,
                   function_entry_size);
    }
    for (int n = 0; n < 11; ++n) {
        copy_entry(destination + editing_base + function_entry_size * n,
                   key_exchange_buffer + editing_base + editing_entry_size * n, editing_entry_size,
                   function_entry_size);
    }
}

void write_keys(std::int16_t k, const std::uint8_t* source) {
    if (k < 0 || source == nullptr) return;
    if (k < KEY_ALL) {
        int size = k < function_keys ? function_entry_size : editing_entry_size;
        copy_entry(key_exchange_buffer, source, function_entry_size, size);
    } else {
        for (int n = 0; n < function_keys; ++n) {
            copy_entry(key_exchange_buffer + function_entry_size * n,
                       source + function_entry_size * n, function_entry_size, function_entry_size);
        }
        for (int n = 0; n < 11; ++n) {
            copy_entry(key_exchange_buffer + editing_base + editing_entry_size * n,
                       source + editing_base + function_entry_size * n, function_entry_size,
                       editing_entry_size);
        }
    }
    platform::key_set_definitions(dos_key_number(k), key_exchange_buffer);
}

void install_keys(std::int16_t save, const char (*labels)[6]) {
    if (labels != nullptr) {
        for (int k = 0; k < 10; ++k) {
            // The label's terminator lands in byte 6, which then takes the 02h back.
            std::uint8_t* entry = key_table.entries[k];
            for (int i = 0; i <= label_size; ++i) {
                entry[1 + i] = static_cast<std::uint8_t>(labels[k][i]);
                if (labels[k][i] == 0) break;
            }
            entry[6] = KEY_FUNCTION;
        }
    }
    if (save == 1) read_keys(KEY_ALL, &saved_keys.entries[0][0]);
    write_keys(KEY_ALL, &key_table.entries[0][0]);
}

void reset_key_definitions() {
    key_table = initial_key_table();
    saved_keys = KeyTable{};
}

void restore_keys() {
    write_keys(KEY_ALL, &saved_keys.entries[0][0]);
}

}  // namespace nzk
