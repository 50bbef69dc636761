// Loading and drawing on the scripted host: the work the viewer does per file and per key.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/loading.hpp"
#include "app/program.hpp"
#include "app/settings.hpp"
#include "document/line_store.hpp"
#include "document/search.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "support/scripted_machine.hpp"
#include "viewer/render_line.hpp"
#include "viewer/view_state.hpp"

namespace {

using namespace nzk;

// A Shift-JIS document of `lines` file lines: kanji, kana, half-width katakana, TABs, ASCII.
std::string make_document(int lines) {
    static const char* pieces[] = {"\x93\xfa\x96\x7b\x8c\xea",
                                   "\x82\xa0\x82\xa2\x82\xa4",
                                   "\xb1\xb2\xb3",
                                   "\t",
                                   "ASCII text ",
                                   "\x81\x40",
                                   "\x87\x40\x87\x41"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        for (int k = 0; k < 6 + i % 40; ++k) text += pieces[(i + k) % 7];
        text += "\r\n";
    }
    return text;
}

struct Document {
    platform::ScriptedHost host;
    std::string path;
    explicit Document(int lines) {
        nzk::testing::reset_program_state(host);
        platform::reset_file_system();
        char templ[] = "/tmp/nzkbenchXXXXXX";
        path = mkdtemp(templ);
        path += "/doc.txt";
        std::ofstream(path, std::ios::binary) << make_document(lines);
        wrap_width = 80;
        std::snprintf(file_name, file_name_size, "%s", platform::dos_path_of(path).c_str());
    }
    ~Document() {
        free_lines();
        line_store.lines = nullptr;
        line_store.count = 0;
        std::system(("rm -rf \"$(dirname '" + path + "')\"").c_str());
    }
};

void BM_LoadDocument(benchmark::State& state) {
    Document doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        load_document();
        benchmark::DoNotOptimize(line_store.count);
    }
    state.SetItemsProcessed(state.iterations() * line_store.count);
    state.counters["heap_bytes"] = static_cast<double>(platform::machine.heap_used);
}
BENCHMARK(BM_LoadDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RedrawWindow(benchmark::State& state) {
    Document doc(2000);
    load_document();
    settings.switches[show_space] = 0xC1;
    settings.switches[show_tab] = 0xC1;
    for (auto _ : state) {
        view_state.top = static_cast<std::int16_t>((view_state.top + 23) % 1500);
        redraw_window(view_state);
    }
}
BENCHMARK(BM_RedrawWindow);

void BM_ScrollForward(benchmark::State& state) {
    Document doc(2000);
    load_document();
    for (auto _ : state) {
        if (view_state.top >= last_top_line(view_state)) view_state.top = 0;
        scroll_forward(view_state);
    }
}
BENCHMARK(BM_ScrollForward);

// A search string that is in no line: every display line is scanned once.
void BM_SearchMiss(benchmark::State& state) {
    Document doc(20000);
    load_document();
    std::strcpy(search_string, "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a");  // 検索文字
    for (auto _ : state) {
        search_pos = 0;
        SearchHit hit = next_hit_forward(view_state.line_array, view_state.line_count, 0);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["display_lines"] = view_state.line_count;
}
BENCHMARK(BM_SearchMiss)->Unit(benchmark::kMillisecond);

}  // namespace
