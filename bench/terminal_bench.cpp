// The terminal front end's cost per frame: time, and bytes sent for a full page and for a
// one-line scroll of the viewer.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/machine.hpp"
#include "platform/terminal/glyphs.hpp"
#include "platform/terminal/screen_writer.hpp"

namespace {

using namespace nzk::platform;

// Fills rows 1-23 with full-width kanji and half-width text, shifted by `shift` rows.
void fill_page(int shift) {
    for (int row = 1; row < 24; ++row) {
        for (int c = 0; c < 80; c += 2) {
            int o = row * 160 + c * 2;
            std::uint8_t j1 = static_cast<std::uint8_t>(0x30 + (row + shift) % 40);
            std::uint8_t j2 = static_cast<std::uint8_t>(0x21 + c);
            if (c % 20 < 10) {
                machine.code_plane[o] = j1 - 0x20;
                machine.code_plane[o + 1] = j2;
                machine.code_plane[o + 2] = j1 - 0x20;
                machine.code_plane[o + 3] = j2 | 0x80;
            } else {
                machine.code_plane[o] = 'a' + (row + shift) % 26;
                machine.code_plane[o + 1] = 0;
                machine.code_plane[o + 2] = 0xB1;
                machine.code_plane[o + 3] = 0;
            }
            machine.attribute_plane[o] = machine.attribute_plane[o + 2] = 0xE1;
        }
    }
}

struct Terminal {
    terminal::ScreenWriter writer;
    std::string out;
    Terminal() {
        std::setlocale(LC_ALL, "C.UTF-8");
        terminal::build_glyphs(terminal::AmbiguousWidth::narrow);
        reset_machine();
        writer.set_terminal_size(80, 25);
        fill_page(0);
        writer.update(machine, out);
    }
};

// Each frame moves the page by range(0) rows: 1 is a one-line scroll, 7 a new page.
void BM_Frame(benchmark::State& state) {
    Terminal t;
    std::size_t bytes = 0;
    int shift = 0;
    for (auto _ : state) {
        fill_page(shift += static_cast<int>(state.range(0)));
        t.out.clear();
        t.writer.update(machine, t.out);
        bytes += t.out.size();
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / state.iterations();
}
BENCHMARK(BM_Frame)->ArgName("rows_moved")->Arg(1)->Arg(7);

void BM_UnchangedFrame(benchmark::State& state) {
    Terminal t;
    for (auto _ : state) {
        t.out.clear();
        t.writer.update(machine, t.out);
        benchmark::DoNotOptimize(t.out.size());
    }
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace
