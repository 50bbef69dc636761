// The bytes keys arrive as, once the program's key definitions are installed: the editing
// keys as single control bytes, the function keys as KEY_FUNCTION and a code character,
// and the plain keys the console sends as they are. The names are the PC-98's (ROLL UP is
// the PC's Page Down); README.md, "How a key travels", has the glossary and the path of a
// key from the terminal to here.
#pragma once

#include <cstdint>

namespace nzk {

constexpr std::int16_t KEY_HELP = 0x01;
constexpr std::int16_t KEY_FUNCTION = 0x02;  // followed by 30h + the key's entry (0..19)
constexpr std::int16_t KEY_ROLL_UP = 0x03;
constexpr std::int16_t KEY_RIGHT = 0x04;
constexpr std::int16_t KEY_UP = 0x05;
constexpr std::int16_t KEY_INS = 0x06;
constexpr std::int16_t KEY_DEL = 0x07;
constexpr std::int16_t KEY_BACKSPACE = 0x08;
constexpr std::int16_t KEY_LAST_PAGE = 0x0A;  // SHIFT+HOME/CLR
constexpr std::int16_t KEY_HOME_CLR = 0x0C;
constexpr std::int16_t KEY_RETURN = 0x0D;
constexpr std::int16_t KEY_ROLL_DOWN = 0x12;
constexpr std::int16_t KEY_LEFT = 0x13;
constexpr std::int16_t KEY_DOWN = 0x18;
constexpr std::int16_t KEY_ESC = 0x1B;

// After KEY_FUNCTION: a mouse report, where the reader takes them (see take_mouse).
constexpr std::int16_t KEY_MOUSE = 0x4D;

// The code character of function key entry k: "0".."9" for F1-F10, ":".."C" for
// SHIFT+F1-SHIFT+F10.
constexpr std::int16_t function_code(int entry) {
    return static_cast<std::int16_t>(0x30 + entry);
}

}  // namespace nzk
