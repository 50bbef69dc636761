/*
 * Puts the emulated program back to its start state and reads what it drew straight from the
 * machine's planes.
 */
#include "support/scripted_machine.hpp"

#include "app/program.hpp"
#include "platform/machine.hpp"
#include "screen/text_screen.hpp"

namespace nzk::testing {

void reset_program_state(platform::ScriptedHost& host) {
    reset_module_state();
    platform::use_scripted_host(host);
}

Cell cell_at(int column, int row) {
    // 80 cells of two bytes to a row: column 10 of row 5 is at 5 * 160 + 20 = 820.
    int offset = row * 160 + column * 2;
    return {platform::machine.code_plane[offset], platform::machine.code_plane[offset + 1],
            platform::machine.attribute_plane[offset]};
}

std::string row_text(int row, int from, int to) {
    std::string text;
    for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(cell_at(c, row).first));
    return text;
}

}  // namespace nzk::testing
