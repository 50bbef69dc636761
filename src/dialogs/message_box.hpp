// One-line message boxes over the screen, and the loading notice.
#pragma once

#include <cstdint>

namespace nzk {

enum MessageKind : std::int16_t { quit_confirm = 0, bad_file_name = 1, not_found = 2 };

extern std::int16_t message_row;

std::int16_t show_message(std::int16_t kind, std::int16_t row);
void show_loading();

}  // namespace nzk
