// Naming a host folder: the first look at a folder of many files gives each an 8.3 name,
// most of them aliases on one base (LONGNA~1.TXT ...), before the viewer can show a thing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

const Folder& folder_of(int count) {
    static std::map<int, std::unique_ptr<Folder>> folders;
    auto& f = folders[count];
    if (!f) f = std::make_unique<Folder>(count);
    return *f;
}

void BM_NameFolder(benchmark::State& state) {
    const Folder& folder = folder_of(static_cast<int>(state.range(0)));
    std::string last = folder.path + "/exported photo 0.jpeg";
    for (auto _ : state) {
        platform::reset_file_system();  // nothing named yet
        benchmark::DoNotOptimize(platform::dos_path_of(last));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NameFolder)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
