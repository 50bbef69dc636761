/*
 * Passes console keys, the BIOS shift byte and driver mouse reports on as small values, with 1 and
 * 0 for yes and no, and drives the buzzer through a port. No state is kept here: key_click asks
 * the settings, then uses buzz, which brackets its wait with set_buzzer. A mouse report comes in
 * as two key codes first, and read_mouse then fetches its contents.
 */
#include "screen/keyboard.hpp"

#include <cstdint>

#include "core/settings.hpp"
#include "platform/machine.hpp"
#include "screen/key_codes.hpp"

namespace nzk {

namespace {

constexpr std::uint16_t system_port = 0x37;
constexpr std::uint8_t buzzer_on = 0x06;
constexpr std::uint8_t buzzer_off = 0x07;
constexpr std::uint8_t shift_bit = 0x01;
constexpr std::uint8_t ctrl_bit = 0x10;

static_assert(KEY_FUNCTION == platform::mouse_prefix && KEY_MOUSE == platform::mouse_code,
              "a mouse report reads as the machine's driver sends it");

}  // namespace

void flush_keys() {
    platform::dos_flush_keys();
}

std::int16_t read_key() {
    return static_cast<std::int16_t>(platform::dos_read_key());
}

std::int16_t key_waiting() {
    return platform::dos_key_waiting() ? 1 : 0;
}

std::int16_t shift_held() {
    return (platform::bios_shift_byte() & shift_bit) ? 1 : 0;
}

std::int16_t ctrl_held() {
    return (platform::bios_shift_byte() & ctrl_bit) ? 1 : 0;
}

void set_buzzer(std::int16_t on) {
    // Just the value 1 switches the sound on; any other value switches it off.
    platform::port_out(system_port, on == 1 ? buzzer_on : buzzer_off);
}

void buzz(std::uint16_t length) {
    set_buzzer(1);
    // The sound lasts as long as this loop; the machine is told how long it ran.
    std::uint16_t counter = 0;
    while (counter < length) ++counter;
    // A length of 0 skips the wait, so the buzzer goes on and straight off again.
    if (counter > 0) platform::cpu_spin(counter);
    set_buzzer(0);
}

void key_click(std::uint16_t length) {
    if (settings.switches[click] == 1) buzz(length);
}

void take_mouse(std::int16_t on) {
    platform::mouse_take_reports(on == 1);
}

MouseReport read_mouse() {
    return platform::mouse_read_report();
}

std::int16_t label_key_at(std::int16_t x, std::int16_t y) {
    if (y != platform::label_row()) return -1;
    return static_cast<std::int16_t>(platform::label_at(x));
}

}  // namespace nzk
