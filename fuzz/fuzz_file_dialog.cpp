// The file dialog's listing of a host folder whose names come from the input (any bytes but
// '/' and NUL: UTF-8, Shift-JIS, odd bytes, names that collide once in DOS form), then a few
// grid keys and ESC. The list must hold ".." and every entry not hidden on the host,
// subdirectories first, each group sorted, each name whole within its 14 bytes; the name
// field must stay a string within its buffer whatever was picked.
//
// Header: byte 0 holds the folder's depth below the scratch directory (bits 0-2, taken
// modulo 5: deeper folders make the picked name's join overflow the field) and the number
// of grid keys (bits 3-7); each key byte then picks a key (low 4 bits) and SHIFT (bit 4).
// The rest, split at NUL and '/', are the names: the first byte of each says a folder (bit 0
// set) or a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dialogs/file_dialog.hpp"
#include "fuzz_support.hpp"
#include "platform/dos_files.hpp"
#include "platform/scripted_host.hpp"
#include "text/sjis.hpp"

using namespace nzk;

namespace {

constexpr std::uint8_t ESC = 0x1B;
// Right, left, up, down, ROLL UP, ROLL DOWN, HOME/CLR, SHIFT+HOME/CLR, RETURN, ESC.
constexpr std::uint8_t grid_keys[10] = {0x04, 0x13, 0x05, 0x18, 0x03, 0x12, 0x0C, 0x0A, 0x0D, ESC};
constexpr int max_depth = 4;
constexpr int names_per_input = 240;  // more than a page of the grid shows

// The folders the listed one is made in, one per depth.
std::string chain[max_depth + 1];

// Each depth a folder deeper, the deepest at most 57 characters long in DOS, so that the
// listed folder's pattern ("\F0000000\*.*") always fits the field and a picked name
// joined to it may not.
void set_up() {
    constexpr std::size_t deepest = 57;
    chain[0] = fuzz::make_scratch_directory(true);
    for (int d = 1; d <= max_depth; ++d) {
        std::size_t now = platform::dos_path_of(chain[d - 1]).size();
        std::size_t room = deepest > now ? deepest - now : 0;
        std::size_t n = room / (max_depth - d + 1);
        n = n < 2 ? 1 : n - 1 > 8 ? 8 : n - 1;
        chain[d] = chain[d - 1] + "/" + std::string(n, static_cast<char>('A' + d - 1));
        mkdir(chain[d].c_str(), 0755);
    }
    fuzz::check(platform::dos_path_of(chain[max_depth]).size() + 13 <= dialog_path_size - 1,
                "the scratch directory leaves room for the folders in the field");
}

// A subdirectory's entry ends in the '\' appended to it; a file's may end in a double-byte
// character whose second byte is 5Ch.
bool is_directory_entry(const char* name) {
    auto n = static_cast<std::int16_t>(std::strlen(name));
    return n > 0 && name[n - 1] == '\\' &&
           byte_role(name, static_cast<std::int16_t>(n - 1)) != BYTE_TRAIL;
}

}  // namespace

// The DOS layer keeps the names of every folder it has seen, so each input leaves more
// blocks than it found: libFuzzer would then look for leaks after every input, which costs
// far more than the input. Leaks are still looked for when the run ends.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args(*argv, *argv + *argc);
    static char no_leak_checks[] = "-detect_leaks=0";
    args.push_back(no_leak_checks);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size() - 1);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScriptedHost host;
    static bool ready = (set_up(), true);
    static unsigned runs = 0;
    (void)ready;
    // A new folder each time, so that no alias depends on the names of an earlier input;
    // the names of the old ones are forgotten now and then.
    if (runs++ % 1024 == 0) platform::reset_file_system_and_names();
    fuzz::reset_program(host);

    fuzz::Bytes in(data, size);
    std::uint8_t header = in.take();
    int depth = (header & 7) % (max_depth + 1);
    int key_count = header >> 3;
    for (int i = 0; i < key_count; ++i) {
        std::uint8_t b = in.take();
        host.keys.push_back(platform::KeyEvent::byte(grid_keys[(b & 15) % 10], (b & 0x10) != 0));
    }
    host.keys.push_back(platform::KeyEvent::byte(ESC));

    char leaf_name[16];
    std::snprintf(leaf_name, sizeof leaf_name, "F%07u", runs % 10000000);
    std::string folder = chain[depth] + "/" + leaf_name;
    mkdir(folder.c_str(), 0755);
    std::set<std::string> shown;  // what the host lists and does not hide
    std::string rest = in.rest_string();
    std::size_t from = 0;
    for (int made = 0; from < rest.size() && made < names_per_input; ++made) {
        std::size_t stop = rest.find_first_of(std::string("/\0", 2), from);
        if (stop == std::string::npos) stop = rest.size();
        std::string piece = rest.substr(from, stop - from);
        from = stop + 1;
        if (piece.size() < 2) continue;
        std::string name = piece.substr(1);
        if (name == "." || name == ".." || shown.count(name) != 0) continue;
        std::string path = folder + "/" + name;
        bool made_one = false;
        if (piece[0] & 1) {
            made_one = mkdir(path.c_str(), 0755) == 0;
        } else {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            made_one = fd >= 0;
            if (fd >= 0) close(fd);
        }
        if (made_one) shown.insert(name);
    }
    std::size_t visible = 1;  // ".."
    for (const std::string& name : shown) visible += name[0] != '.' ? 1 : 0;

    std::snprintf(dialog_path, dialog_path_size, "%s\\*.*", platform::dos_path_of(folder).c_str());
    try {
        browse_directory();
    } catch (const platform::ScriptEnded&) {
        fuzz::check(false, "the grid returns on ESC");
    }

    int count = dir_list.entry_count;
    fuzz::check(count == static_cast<int>(visible), "the list holds every entry");
    for (int i = 0; i < count; ++i) {
        const char* name = dir_list.entries[i].name;
        fuzz::check(strnlen(name, dir_entry_size) < dir_entry_size, "a name ends within its entry");
        if (i == 0) continue;
        const char* before = dir_list.entries[i - 1].name;
        bool directory = is_directory_entry(name);
        bool before_directory = is_directory_entry(before);
        fuzz::check(before_directory || !directory, "subdirectories come first");
        fuzz::check(directory != before_directory || compare_names(before, name) <= 0,
                    "each group is sorted");
    }
    fuzz::check(strnlen(dialog_path, dialog_path_size) < dialog_path_size,
                "the name field ends within its buffer");

    fuzz::remove_tree(folder);
    return 0;
}
