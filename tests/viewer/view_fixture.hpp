// A document of display lines held by the test, and the view state looking at it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "support/scripted_machine.hpp"
#include "viewer/view_state.hpp"

namespace nzk::testing {

class ViewTest : public MachineTest {
protected:
    std::vector<std::string> text;
    std::vector<char*> pointers;

    void SetUp() override {
        MachineTest::SetUp();
        view_state = {0, 0, 0, 0, nullptr, 0, 0, 0, 1};
    }

    void use_lines(std::vector<std::string> lines) {
        text = std::move(lines);
        pointers.clear();
        for (auto& line : text) pointers.push_back(line.data());
        view_state.line_count = static_cast<std::int32_t>(text.size());
        view_state.line_array = pointers.empty() ? nullptr : pointers.data();
    }
    // `count` display lines that are all the one line: a long document, cheaply.
    void use_repeated(int count, const std::string& line) {
        text = {line};
        pointers.assign(static_cast<std::size_t>(count), text[0].data());
        view_state.line_count = count;
        view_state.line_array = pointers.empty() ? nullptr : pointers.data();
    }
    // "line 000\n", "line 001\n", ...
    void use_numbered(int count) {
        std::vector<std::string> lines;
        char line[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "line %03d\n", i);
            lines.emplace_back(line);
        }
        use_lines(std::move(lines));
    }
    // Every cell of a screen row set to a marker that no drawing produces.
    static void fill_row(int row) {
        for (int c = 0; c < 80; ++c) {
            int offset = row * 160 + c * 2;
            platform::machine.code_plane[offset] = 'Z';
            platform::machine.code_plane[offset + 1] = 0;
            platform::machine.attribute_plane[offset] = 0x07;
        }
    }
    static void fill_screen() {
        for (int row = 0; row < 25; ++row) fill_row(row);
    }
};

constexpr Cell marker{'Z', 0, 0x07};

}  // namespace nzk::testing
