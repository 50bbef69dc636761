/*
 * Restores the program's state between inputs and manages the files a target puts on disk. Each
 * scratch directory is recorded in one list, which both the exit handler and a failing check walk
 * to delete the trees. A HostFile lives in such a directory, so it has no cleanup of its own.
 */
#include "fuzz_support.hpp"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/program.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"

// Undefined behaviour stops the run as any other fault does; by default it only prints.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

namespace nzk::fuzz {

namespace {

std::vector<std::string>& scratch_directories() {
    static std::vector<std::string> paths;
    return paths;
}

void remove_scratch_directories() {
    for (const std::string& path : scratch_directories()) remove_tree(path);
}

}  // namespace

void reset_program(platform::ScriptedHost& host) {
    // Built on the first call only; later calls just copy the saved machine back.
    static const platform::Machine power_on = [] {
        platform::reset_machine();
        return platform::machine;
    }();
    reset_module_state();
    platform::machine = power_on;
    platform::host = &host;
    host.keys.clear();
    host.shift_polls.clear();
    host.held = {};
    host.sounds.clear();
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    remove_scratch_directories();  // the abort skips the handlers of a normal exit
    std::abort();
}

std::string make_scratch_directory(bool in_memory) {
    const char* base = std::getenv("TMPDIR");
    struct stat st {};
    if (base == nullptr || *base == 0) {
        base = in_memory && stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    }
    // Eight characters: a valid DOS name needs no alias, which would depend on the neighbours.
    std::string templ = std::string(base) + "/nzXXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    // Registered once, after the call to empty() has constructed the list, so at exit the handler
    // runs before the list is destroyed.
    if (scratch_directories().empty()) std::atexit(remove_scratch_directories);
    scratch_directories().push_back(templ);
    return templ;
}

void remove_tree(const std::string& path) {
    // FTW_DEPTH visits a folder after its contents, so it is empty when removed; FTW_PHYS keeps
    // the walk from following symbolic links out of the tree.
    nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int, FTW*) {
            std::remove(name);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

HostFile::HostFile() : folder_(make_scratch_directory()) {
    std::string path = folder_ + "/f.txt";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    dos_path_ = platform::dos_path_of(path);
}

void HostFile::write(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    // Cuts off what a longer input left: 100 bytes written over 300 would otherwise keep 200 old
    // ones.
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) std::abort();
}

}  // namespace nzk::fuzz
