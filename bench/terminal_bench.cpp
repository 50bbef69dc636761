// The terminal front end's cost per frame: time, and bytes sent for a full page and for a
// one-line scroll of the viewer.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstring>
#include <string>

#include "app/loading.hpp"
#include "app/program.hpp"
#include "documents.hpp"
#include "platform/machine.hpp"
#include "platform/terminal/glyphs.hpp"
#include "platform/terminal/screen_writer.hpp"
#include "screen/key_definitions.hpp"
#include "viewer/view_state.hpp"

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

// The viewer's own key loop on the peers' document, shown by the screen writer whenever
// it waits for a key, as the terminal host shows it: each iteration is one key (Down or
// Page Down) and the frame it leads to. At the last page it goes back to the first, a
// frame left out of the count.
struct Done {};
class FrameHost : public Host {
public:
    FrameHost(benchmark::State& state, PcKey key) : state_(state), key_(key) {
        writer_.set_terminal_size(80, 25);
    }
    KeyEvent next_key() override {
        out_.clear();
        writer_.update(machine, out_);
        if (counting_) {
            bytes += out_.size();
            ++frames;
        }
        if (!state_.KeepRunning()) throw Done{};
        counting_ = nzk::view_state.top < nzk::last_top_line(nzk::view_state);
        return KeyEvent::pc(counting_ ? key_ : PcKey::home_clr);
    }
    void discard_typed_keys() override {}
    ShiftState shift_state() override { return {}; }
    void sound(std::uint32_t) override {}
    std::size_t bytes = 0;
    std::size_t frames = 0;

private:
    benchmark::State& state_;
    PcKey key_;
    terminal::ScreenWriter writer_;
    std::string out_;
    bool counting_ = false;
};

void BM_ViewerKey(benchmark::State& state) {
    std::setlocale(LC_ALL, "C.UTF-8");
    terminal::build_glyphs(terminal::AmbiguousWidth::narrow);
    nzk::bench::Document doc(nzk::bench::peer_document());
    nzk::load_document();
    FrameHost frames(state, state.range(0) == 0 ? PcKey::down : PcKey::roll_up);
    host = &frames;
    nzk::install_keys(1, nzk::program_labels);
    nzk::draw_base_screen();
    try {
        nzk::view_document(nzk::view_state);
    } catch (const Done&) {
    }
    nzk::restore_keys();
    host = &doc.host;
    state.counters["bytes_per_frame"] =
        frames.frames > 0 ? static_cast<double>(frames.bytes) / frames.frames : 0;
}
BENCHMARK(BM_ViewerKey)->ArgName("page")->Arg(0)->Arg(1);

}  // namespace
