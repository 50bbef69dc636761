// Test support: a fresh emulated machine on the scripted host, the program's module state
// back at its start values, and readers for the VRAM planes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/scripted_host.hpp"

namespace nzk::testing {

// Resets the machine and every module of the program to their start values.
void reset_program_state(platform::ScriptedHost& host);

struct Cell {
    std::uint8_t first;
    std::uint8_t second;
    std::uint8_t attribute;
    bool operator==(const Cell&) const = default;
};

Cell cell_at(int column, int row);
// The code bytes of columns [from, to] of a row, first bytes only (ASCII view).
std::string row_text(int row, int from = 0, int to = 79);

inline void PrintTo(const Cell& c, std::ostream* os) {
    char text[40];
    std::snprintf(text, sizeof text, "{%02Xh %02Xh attr %02Xh}", c.first, c.second, c.attribute);
    *os << text;
}

class MachineTest : public ::testing::Test {
protected:
    platform::ScriptedHost host;
    void SetUp() override { reset_program_state(host); }
};

}  // namespace nzk::testing
