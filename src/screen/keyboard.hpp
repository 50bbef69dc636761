// Key bytes from DOS console input, the live SHIFT/CTRL state and the buzzer.
#pragma once

#include <cstdint>

namespace nzk {

constexpr std::uint16_t click_length = 0x7FF;
constexpr std::uint16_t beep_length = 0x5FFF;

void flush_keys();
std::int16_t read_key();
std::int16_t shift_held();
std::int16_t ctrl_held();
void set_buzzer(std::int16_t on);
void buzz(std::uint16_t length);
void key_click(std::uint16_t length);

}  // namespace nzk
