// The help screen: the keys and what they do, until any key is pressed.
#pragma once

#include <cstdint>

namespace nzk {

struct HelpRow {
    std::int16_t column;
    const char* keys;
    const char* description;
};

constexpr int help_row_count = 22;
extern const HelpRow help_rows[help_row_count];
extern const char help_heading[];

void show_help();

}  // namespace nzk
