// Small helpers on bytes and 16-bit entries that several subsystems share.
#pragma once

#include <cstdint>

namespace nzk {

// a..z to A..Z; every other byte as it is.
std::uint8_t upper_ascii(std::uint8_t byte);
// The entry becomes `low` if it is smaller, then `high` if it is larger.
void clamp_value(std::int16_t& entry, std::int16_t low, std::int16_t high);
void swap_values(std::int16_t& a, std::int16_t& b);
// The standard string-to-integer reading: blanks and TABs skipped, an optional sign, digits
// up to the first non-digit, 0 without digits. Saturated to 16 bits, so that a huge number
// is the largest one rather than undefined.
std::int16_t read_decimal(const char* s);
// The same reading saturated to 32 bits, for display-line numbers.
std::int32_t read_long_decimal(const char* s);
// The digits of a number of 0 or more, at least 1.
std::int16_t decimal_digits(std::int32_t value);

}  // namespace nzk
