// A file's bytes as a host file, opened through the DOS calls: when it is an archive, its
// folders are listed down to the fourth below its root, archives inside it among them, and
// every member is opened and read; otherwise the file is read as a document. Every name
// listed must be a DOS name of its own in its folder, and open as what it was listed as: a
// folder as a folder, a file as a file (or an archive, or one that cannot be read). Nothing
// may be written to the host.
//
// Header: byte 0 picks the memory bound (bits 0-1: 4 MiB, 16 KiB, 256 KiB, 32 MiB).
#include <dirent.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "text/sjis.hpp"

using namespace nzk;

namespace {

constexpr std::size_t bounds[4] = {4 << 20, 16 * 1024, 256 * 1024, 32 << 20};
constexpr int deepest = 4;
// Per input: entries looked at, and bytes read of each file.
constexpr int most_entries = 400;
constexpr std::size_t most_read = 64 * 1024;

// Whole Shift-JIS characters, none of them a separator, a wildcard or a control byte.
bool valid_name_part(const std::string& part, std::size_t limit) {
    if (part.empty() || part.size() > limit) return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        auto c = static_cast<std::uint8_t>(part[i]);
        if (is_lead_byte(c) == 1) {
            if (++i == part.size()) return false;
        } else if (c < 0x20 || std::strchr("\\/:*?\"<>|. ", c) != nullptr) {
            return false;
        }
    }
    return true;
}

bool is_dos_name(const std::string& name) {
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) return valid_name_part(name, 8);
    return valid_name_part(name.substr(0, dot), 8) && valid_name_part(name.substr(dot + 1), 3);
}

void read_document(const std::string& path) {
    int stream = platform::text_open(path.c_str());
    fuzz::check(stream >= 0, "a file that opens reads");
    char line[1000];
    std::size_t read = 0;
    while (read < most_read) {
        int n = platform::text_read_line(stream, line, sizeof line);
        if (n == 0) break;
        read += static_cast<std::size_t>(n);
    }
    platform::text_close(stream);
}

void check_folder(const std::string& folder, int depth, int& budget) {
    std::set<std::string> seen;
    std::vector<std::pair<std::string, bool>> entries;
    platform::FindRecord r;
    for (int e = platform::dos_find_first((folder + "\\*.*").c_str(), 0x10, r);
         e == 0 && budget > 0; e = platform::dos_find_next(r), --budget) {
        std::string name = r.name;
        if (name == "." || name == "..") continue;
        fuzz::check(is_dos_name(name), "a member is listed under a DOS name");
        fuzz::check(seen.insert(name).second, "no two members of a folder share a name");
        entries.emplace_back(name, (r.attribute & 0x10) != 0);
    }
    for (const auto& [name, directory] : entries) {
        std::string path = folder + "\\" + name;
        std::uint16_t ax = 0;
        int failed = platform::dos_open(path.c_str(), ax);
        if (failed == 0) platform::dos_close(ax);
        if (directory) {
            fuzz::check(failed != 0 && ax == platform::dos_error_access_denied,
                        "a folder listed is a folder");
        } else {
            fuzz::check(failed == 0 || ax == platform::dos_error_access_denied ||
                            ax == platform::dos_error_invalid_data,
                        "a file listed opens, is an archive, or cannot be read");
        }
        if (failed == 0) {
            read_document(path);
        } else if (ax == platform::dos_error_access_denied && depth < deepest) {
            check_folder(path, depth + 1, budget);
        }
    }
}

void check_nothing_written(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    fuzz::check(d != nullptr, "the scratch folder is there");
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        fuzz::check(name == "." || name == ".." || name == "f.txt", "nothing is written");
    }
    closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScriptedHost host;
    static fuzz::HostFile file;
    fuzz::reset_program(host);
    fuzz::Bytes in(data, size);
    platform::machine.heap_limit = bounds[in.take() & 3];
    file.write(in.rest(), in.rest_size());
    // A listing is kept by the file's size and time, which a rewrite within the clock's
    // tick may leave as they were.
    platform::reset_file_system();

    std::uint16_t ax = 0;
    if (platform::dos_open(file.dos_path(), ax) == 0) {
        platform::dos_close(ax);
        read_document(file.dos_path());
    } else if (ax == platform::dos_error_access_denied) {
        int budget = most_entries;
        check_folder(file.dos_path(), 0, budget);
    } else {
        fuzz::check(ax == platform::dos_error_invalid_data,
                    "the file is a file, a folder or broken");
    }
    check_nothing_written(file.host_folder());
    return 0;
}
