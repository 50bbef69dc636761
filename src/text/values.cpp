/*
 * Stateless helpers that convert one byte, adjust 16-bit values in place or parse a number from
 * the start of a string.
 */
#include "text/values.hpp"

namespace nzk {

std::uint8_t upper_ascii(std::uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 0x20) : byte;
}

void clamp_value(std::int16_t& entry, std::int16_t low, std::int16_t high) {
    if (entry < low) entry = low;
    if (entry > high) entry = high;
}

void swap_values(std::int16_t& a, std::int16_t& b) {
    std::int16_t t = a;
    a = b;
    b = t;
}

std::int16_t read_decimal(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    long value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        // Capped at every digit so that the product cannot overflow, and at 32768 rather than
        // 32767 so that -32768 still comes out exactly.
        if (value > 32768) value = 32768;
    }
    if (negative) value = -value;
    if (value > 32767) value = 32767;
    return static_cast<std::int16_t>(value);
}

}  // namespace nzk
