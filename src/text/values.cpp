/*
 * Stateless helpers for bytes and numbers; both decimal readers share one saturating scan and
 * differ in their limit.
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

namespace {

std::int64_t read_saturated(const char* s, std::int64_t largest) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    std::int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        // Capping at one above the limit inside the loop keeps long digit strings from overflowing
        // and leaves the lowest negative value reachable: with 16 bits "40000" gives 32767 and
        // "-40000" gives -32768.
        if (value > largest + 1) value = largest + 1;
    }
    if (negative) value = -value;
    if (value > largest) value = largest;
    return value;
}

}  // namespace

std::int16_t read_decimal(const char* s) {
    return static_cast<std::int16_t>(read_saturated(s, INT16_MAX));
}

std::int32_t read_long_decimal(const char* s) {
    return static_cast<std::int32_t>(read_saturated(s, INT32_MAX));
}

std::int16_t decimal_digits(std::int32_t value) {
    std::int16_t digits = 1;
    // 1234 is divided three times, giving 4 digits; a negative value gives 1.
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

}  // namespace nzk
