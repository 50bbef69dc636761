// Loading and drawing on the scripted host: the work the viewer does per file and per key.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/loading.hpp"
#include "core/settings.hpp"
#include "document/line_store.hpp"
#include "document/search.hpp"
#include "documents.hpp"
#include "platform/machine.hpp"
#include "viewer/render_line.hpp"
#include "viewer/view_state.hpp"

namespace {

using namespace nzk;
using bench::Document;

// The previous document's release is not counted: BM_ReleaseDocument measures it.
void release_untimed(benchmark::State& state) {
    // The pause covers the clearing too: after free_lines() the pointer and count are reset by
    // hand, so the store reads as empty when the timed load starts. The first round comes here
    // with nothing loaded yet.
    state.PauseTiming();
    free_lines();
    line_store.lines = nullptr;
    line_store.count = 0;
    state.ResumeTiming();
}

void BM_LoadDocument(benchmark::State& state) {
    // load_document() takes no argument: constructing `doc` names the file to load, so it must
    // come before the first load and outlive the loop.
    Document doc(bench::make_document(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        release_untimed(state);
        load_document();
        benchmark::DoNotOptimize(line_store.count);
    }
    // Each round releases before it loads, so the last document is still in the store here and its
    // count stands for every round: 5 rounds of 1,200 lines count as 6,000 items.
    state.SetItemsProcessed(state.iterations() * line_store.count);
    state.counters["heap_bytes"] = static_cast<double>(platform::machine.heap_used);
}
BENCHMARK(BM_LoadDocument)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The document of bench/compare-peers: 1.47 MB in about 30,000 display lines.
void BM_LoadPeerDocument(benchmark::State& state) {
    Document doc(bench::peer_document());
    for (auto _ : state) {
        release_untimed(state);
        load_document();
        benchmark::DoNotOptimize(line_store.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size));
    state.counters["file_bytes"] = static_cast<double>(doc.size);
    state.counters["display_lines"] = line_store.count;
    state.counters["heap_bytes"] = static_cast<double>(platform::machine.heap_used);
}
BENCHMARK(BM_LoadPeerDocument)->Unit(benchmark::kMillisecond);

// About 100 MB: the peer document, again and again.
const std::string& large_document() {
    // Built on the first call and kept for the run. Callers reach it before their timing loops, so
    // the building is not measured.
    static const std::string text = [] {
        std::string t;
        while (t.size() < 100'000'000) t += bench::peer_document();
        return t;
    }();
    return text;
}

void BM_LoadLargeDocument(benchmark::State& state) {
    Document doc(large_document());
    for (auto _ : state) {
        release_untimed(state);
        load_document();
        benchmark::DoNotOptimize(line_store.count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size));
    state.counters["display_lines"] = line_store.count;
    state.counters["heap_bytes"] = static_cast<double>(platform::machine.heap_used);
}
// The round count is fixed at 5 instead of being left to the library, which bounds the time spent
// on a text this long.
BENCHMARK(BM_LoadLargeDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReleaseDocument(benchmark::State& state) {
    Document doc(bench::peer_document());
    for (auto _ : state) {
        // The reverse of release_untimed(): here the load is hidden from the clock and the release
        // is timed.
        state.PauseTiming();
        load_document();
        state.ResumeTiming();
        free_lines();
        line_store.lines = nullptr;
        line_store.count = 0;
    }
}
BENCHMARK(BM_ReleaseDocument)->Unit(benchmark::kMillisecond);

void BM_RedrawWindow(benchmark::State& state) {
    Document doc(bench::make_document(2000));
    load_document();
    // Set after `doc`, which puts the program back at its start values.
    settings.switches[show_space] = 0xC1;
    settings.switches[show_tab] = 0xC1;
    for (auto _ : state) {
        // From 0 the tops run 23, 46 ... 1495, then 1518 % 1500 = 18. As 23 and 1500 share no
        // factor, all 1500 tops come up before one repeats.
        view_state.top = static_cast<std::int16_t>((view_state.top + 23) % 1500);
        redraw_window(view_state);
    }
}
BENCHMARK(BM_RedrawWindow);

// A full window of the peers' document, page after page.
void BM_RedrawPeerWindow(benchmark::State& state) {
    Document doc(bench::peer_document());
    load_document();
    for (auto _ : state) {
        // The remainder is taken before the narrowing, so the sum cannot overflow 16 bits. It
        // needs a document longer than one window, or the divisor could be 0.
        view_state.top =
            static_cast<std::int16_t>((view_state.top + 23) % last_top_line(view_state));
        redraw_window(view_state);
    }
}
BENCHMARK(BM_RedrawPeerWindow);

void BM_ScrollForward(benchmark::State& state) {
    Document doc(bench::make_document(2000));
    load_document();
    for (auto _ : state) {
        // Going back to the top only sets the field and draws nothing, so the wrap adds no window
        // redraw to the timing.
        if (view_state.top >= last_top_line(view_state)) view_state.top = 0;
        scroll_forward(view_state);
    }
}
BENCHMARK(BM_ScrollForward);

// A one-line scroll through the peers' document.
void BM_ScrollPeerDocument(benchmark::State& state) {
    Document doc(bench::peer_document());
    load_document();
    for (auto _ : state) {
        if (view_state.top >= last_top_line(view_state)) view_state.top = 0;
        scroll_forward(view_state);
    }
}
BENCHMARK(BM_ScrollPeerDocument);

// A search string that is in no line: every display line is scanned once.
void BM_SearchMiss(benchmark::State& state) {
    Document doc(state.range(0) == 0   ? bench::make_document(20000)
                 : state.range(0) == 1 ? bench::peer_document()
                                       : large_document());
    load_document();
    // Shift-JIS bytes, written as escapes because this source is UTF-8. The string must stay
    // absent from all three documents: a hit would end the scan early, and the byte rate below
    // counts the whole file for each round.
    std::strcpy(search_string, "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a");  // 検索文字
    for (auto _ : state) {
        // The search position is shared state, so it is set back for every round to start from the
        // same place.
        search_pos = 0;
        SearchHit hit = next_hit_forward(view_state.line_array, view_state.line_count, 0);
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size));
    state.counters["display_lines"] = view_state.line_count;
}
// 0: a generated document, 1: the peer document, 2: about 100 MB.
BENCHMARK(BM_SearchMiss)->ArgName("document")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
