// Key bytes from DOS console input, the live SHIFT/CTRL state and the buzzer.
#pragma once

#include <cstdint>

#include "platform/machine.hpp"

namespace nzk {

using platform::MouseAction;
using platform::MouseReport;

constexpr std::uint16_t click_length = 0x7FF;
constexpr std::uint16_t beep_length = 0x5FFF;

void flush_keys();
std::int16_t read_key();
// 1 when the rest of a key (a function key's code character) is already waiting, else 0.
std::int16_t key_waiting();
std::int16_t shift_held();
std::int16_t ctrl_held();
void set_buzzer(std::int16_t on);
void buzz(std::uint16_t length);
void key_click(std::uint16_t length);

// The mouse, for a reader that knows it: between take_mouse(1) and take_mouse(0) a report
// arrives as KEY_FUNCTION followed by KEY_MOUSE, and read_mouse gives it. Other readers
// (the message and entry boxes) never see one.
void take_mouse(std::int16_t on);
MouseReport read_mouse();
// The function key entry (0..9 for F1-F10) whose label the console shows at (x, y), or -1.
std::int16_t label_key_at(std::int16_t x, std::int16_t y);

}  // namespace nzk
