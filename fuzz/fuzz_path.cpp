// Path strings through the full-path conversion and the name check, with the DOS current
// directory in a small tree of the target's own (its folders are listed in set_up_tree).
// make_full_path must end its output within the limit, and a full path it gives must be its own
// full path; check_file_name must leave the name as it was or rewrite it within 69 characters, and
// a name it calls a file must open, or exist and be refused as a file.
//
// Header: byte 0 is the limit of make_full_path (-2..97); the rest, up to a NUL, is the path.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/dos_files.hpp"
#include "text/path_utils.hpp"

using namespace nzk;

namespace {

void make_file(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
}

// Extends `path` by folders of up to eight `letter`s until its full DOS path takes `length`
// characters, or one less.
std::string grow_to(std::string path, std::size_t length, char letter) {
    for (;;) {
        std::size_t now = platform::dos_path_of(path).size();
        if (now + 2 > length) return path;
        path += "/" + std::string(std::min<std::size_t>(8, length - now - 1), letter);
        mkdir(path.c_str(), 0755);
    }
}

// The current directory, 30 characters long wherever the scratch directory is: plain,
// aliased and Shift-JIS names and a subdirectory; below it, folders whose full paths take
// 62 to 69 characters, around the limits of the full path and of a pattern added to it
// ("SUB\DDDDDDDD\DDDDDDDD\DDDDDDD\E" to "...\EEEEEEEE").
void set_up_tree() {
    std::string root = grow_to(fuzz::make_scratch_directory(), 30, 'A');
    make_file(root + "/READ.ME");
    make_file(root + "/long file name.text");
    make_file(root + "/\xE6\xBC\xA2\xE5\xAD\x97.TXT");  // 漢字.TXT
    mkdir((root + "/SUB").c_str(), 0755);
    make_file(root + "/SUB/X.TXT");
    std::string deep = grow_to(root + "/SUB", 60, 'D');
    for (int n = 1; n <= 8; ++n) {
        std::string folder = deep + "/" + std::string(n, 'E');
        mkdir(folder.c_str(), 0755);
        make_file(folder + "/F");
    }
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || chdir(root.c_str()) != 0) std::abort();
    platform::reset_file_system();  // the current directory of A: is now the tree
    if (chdir(here) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool tree = (set_up_tree(), true);
    (void)tree;
    fuzz::Bytes in(data, size);
    int limit = in.take() % 100 - 2;
    std::string path = in.rest_string();
    path.resize(strnlen(path.c_str(), path.size()));

    // The output of its exact size on the heap: a write past the limit is caught.
    std::vector<char> out(limit > 0 ? limit : 1, '\x55');
    int result = platform::make_full_path(out.data(), path.c_str(), limit);
    if (limit <= 0) {
        fuzz::check(result == 1, "no room is too little room");
    } else {
        std::size_t n = strnlen(out.data(), out.size());
        fuzz::check(n < out.size(), "the full path ends within the limit");
        if (result == 0) {
            fuzz::check(std::strncmp(out.data(), "A:\\", 3) == 0, "a full path starts at A:\\");
            char again[512];
            fuzz::check(platform::make_full_path(again, out.data(), sizeof again) == 0 &&
                            std::strcmp(again, out.data()) == 0,
                        "a full path is its own full path");
        }
    }

    char name[80];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    std::string before = name;
    std::int16_t kind = check_file_name(name);
    fuzz::check(kind == NAME_IS_FILE || kind == NAME_IS_LIST || kind == NAME_IS_BAD,
                "a name is a file, a list or bad");
    std::size_t n = strnlen(name, sizeof name);
    fuzz::check(n < sizeof name, "the name ends within its buffer");
    fuzz::check(before == name || n < full_path_size, "a rewritten name fits the full path");
    if (kind == NAME_IS_FILE) {
        std::uint16_t handle = 0;
        bool opens = try_open(name, handle) == 0;
        fuzz::check(opens || handle == platform::dos_error_sharing_violation,
                    "a file opens, or is one that exists and cannot be read");
        if (opens) close_handle(handle);
    }
    return 0;
}
