// Listing an archive: the first look into an archive of many members lists and names every
// one of them before the dialog can show a thing; reading a member past many others skips
// their headers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_files.hpp"
#include "support/archives.hpp"

namespace {

using namespace nzk;

// An archive of `count` members in ten folders, named as exports name them.
struct ArchiveFile {
    std::string folder;
    std::string path;
    ArchiveFile(const std::string& kind, int count) {
        char templ[] = "/tmp/nzkbenchXXXXXX";
        folder = mkdtemp(templ);
        path = folder + "/many." + kind;
        std::vector<testing::Stored> members;
        for (int i = 0; i < count; ++i) {
            members.emplace_back(
                "folder " + std::to_string(i % 10) + "/exported page " + std::to_string(i) + ".txt",
                "x\n");
        }
        std::ofstream(path, std::ios::binary)
            << (kind == "zip" ? testing::zip_archive(members) : testing::tar_archive(members));
    }
    ~ArchiveFile() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

ArchiveFile& archive_of(const std::string& kind, int count) {
    static std::map<std::string, std::unique_ptr<ArchiveFile>> archives;
    auto& a = archives[kind + std::to_string(count)];
    if (!a) a = std::make_unique<ArchiveFile>(kind, count);
    return *a;
}

void list(benchmark::State& state, const std::string& kind) {
    ArchiveFile& archive = archive_of(kind, static_cast<int>(state.range(0)));
    platform::reset_file_system();
    std::string pattern = platform::dos_path_of(archive.path) + "\\FOLDER~1\\*.*";
    for (auto _ : state) {
        // A reset forgets the archives listed: every round is a first look.
        platform::reset_file_system();
        platform::FindRecord r;
        int found = 0;
        for (int e = platform::dos_find_first(pattern.c_str(), 0x10, r); e == 0;
             e = platform::dos_find_next(r)) {
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_ListZip(benchmark::State& state) {
    list(state, "zip");
}
void BM_ListTar(benchmark::State& state) {
    list(state, "tar");
}
BENCHMARK(BM_ListZip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTar)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A member near the end of a TAR: every header before it is read again.
void BM_ReadLastTarMember(benchmark::State& state) {
    ArchiveFile& archive = archive_of("tar", static_cast<int>(state.range(0)));
    platform::reset_file_system();
    std::string folder = platform::dos_path_of(archive.path) + "\\FOLDER~1";
    platform::FindRecord r;
    std::string last;
    for (int e = platform::dos_find_first((folder + "\\*.*").c_str(), 0, r); e == 0;
         e = platform::dos_find_next(r)) {
        last = r.name;
    }
    std::string path = folder + "\\" + last;
    for (auto _ : state) {
        int s = platform::text_open(path.c_str());
        char line[100];
        if (s < 0 || platform::text_read_line(s, line, sizeof line) != 2) {
            state.SkipWithError("no member");
        }
        platform::text_close(s);
    }
}
BENCHMARK(BM_ReadLastTarMember)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
