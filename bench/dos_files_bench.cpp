// Naming a host folder: the first look at a folder of many files gives each an 8.3 name,
// most of them aliases on one base (LONGNA~1.TXT ...), before the viewer can show a thing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/dos_files.hpp"

namespace {

using namespace nzk;

// A folder of `count` empty files named as cameras and exports name them.
struct Folder {
    std::string path;
    explicit Folder(int count) {
        char templ[] = "/tmp/nzkbenchXXXXXX";
        path = mkdtemp(templ);
        for (int i = 0; i < count; ++i) {
            std::string name = path + "/exported photo " + std::to_string(i) + ".jpeg";
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
        }
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

Folder& folder_of(int count) {
    static std::map<int, std::unique_ptr<Folder>> folders;
    auto& f = folders[count];
    if (!f) f = std::make_unique<Folder>(count);
    return *f;
}

void BM_NameFolder(benchmark::State& state) {
    Folder& folder = folder_of(static_cast<int>(state.range(0)));
    std::string base = folder.path;
    int round = 0;
    for (auto _ : state) {
        // Names stay for the whole run: under a new name the folder is one not named yet.
        state.PauseTiming();
        std::string fresh = base + "." + std::to_string(++round);
        if (rename(folder.path.c_str(), fresh.c_str()) == 0) folder.path = fresh;
        state.ResumeTiming();
        benchmark::DoNotOptimize(platform::dos_path_of(folder.path + "/exported photo 0.jpeg"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NameFolder)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One look of the file dialog: find first/next for the subdirectories (mask 10h, which
// finds the files too), then for the files. Named before (second_look:1) or not.
void BM_ListFolder(benchmark::State& state) {
    Folder& folder = folder_of(static_cast<int>(state.range(0)));
    bool second_look = state.range(1) != 0;
    std::string base = folder.path;
    int round = 0;
    std::string pattern = platform::dos_path_of(folder.path) + "\\*.*";
    for (auto _ : state) {
        if (!second_look) {
            state.PauseTiming();
            std::string fresh = base + "." + std::to_string(++round);
            if (rename(folder.path.c_str(), fresh.c_str()) == 0) folder.path = fresh;
            pattern = platform::dos_path_of(folder.path) + "\\*.*";
            platform::reset_file_system();
            state.ResumeTiming();
        }
        std::size_t entries = 0;
        for (std::uint8_t mask : {std::uint8_t{0x10}, std::uint8_t{0}}) {
            platform::FindRecord r;
            for (int e = platform::dos_find_first(pattern.c_str(), mask, r); e == 0;
                 e = platform::dos_find_next(r)) {
                ++entries;
            }
        }
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFolder)
    ->ArgsProduct({{2500, 100000}, {0, 1}})
    ->ArgNames({"files", "second_look"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
