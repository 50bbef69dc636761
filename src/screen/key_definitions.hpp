// The function-key and editing-key definitions the program installs, and DOS's own,
// saved at start-up and given back at every way out.
#pragma once

#include <cstdint>

namespace nzk {

struct KeyTable {
    std::uint8_t entries[31][16];
};

constexpr std::int16_t KEY_ALL = 31;

extern KeyTable key_table;
extern KeyTable saved_keys;
extern std::uint8_t key_exchange_buffer[386];
// Strings 0-9: the program's labels; 10-19: blank labels.
extern const char key_labels[20][6];
inline const char (*const program_labels)[6] = key_labels;
inline const char (*const blank_labels)[6] = key_labels + 10;

void read_keys(std::int16_t k, std::uint8_t* destination);
void write_keys(std::int16_t k, const std::uint8_t* source);
void install_keys(std::int16_t save, const char (*labels)[6]);
void restore_keys();
// Both tables as they are before start-up (for tests).
void reset_key_definitions();

}  // namespace nzk
