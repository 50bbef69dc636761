// DOS paths over the host: drive A: is the host root "/", further drives show deep host folders
// as their roots (as SUBST does), the current directory of A: is the host working directory,
// archives on the way are folders, and DOS full paths and host paths are turned into each
// other.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_archives.hpp"
#include "platform/dos_files.hpp"
#include "platform/dos_internal.hpp"
#include "platform/jis_cells.hpp"

namespace nzk::platform {

namespace dos {

namespace {

// Drive A: is the host root; B: onwards show host folders as their roots, as SUBST does.
std::vector<std::string> drive_roots{"/"};   // drive A: is there before the first reset
std::vector<std::string> current_directory;  // DOS components of A:'s current directory
bool has_current_directory = false;          // false when the working directory is gone

std::string real_path(const std::string& path, bool& found) {
    char* real = realpath(path.c_str(), nullptr);
    found = real != nullptr;
    std::string out = found ? real : "";
    free(real);
    return out;
}

// The DOS form of a host name that names nothing: Shift-JIS where it converts, upper case,
// and a "\" or ":" of its own (never a separator in a host name) as "|", which no DOS name
// of a host file holds, so that the path names nothing in DOS either.
std::string missing_name(const std::string& host_name) {
    bool converted = false;
    std::string sjis = to_cp932(host_name, converted);
    std::string name = dos_upper(converted ? sjis : host_name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (is_sjis_lead(static_cast<std::uint8_t>(name[i]))) {
            ++i;
        } else if (name[i] == '\\' || name[i] == ':') {
            name[i] = '|';
        }
    }
    return name;
}

// The host path as the kernel resolves it: symbolic links followed and ".." taken from
// where a link leads, for as much of the path as exists; a missing last name is kept as
// the name in its real folder. Empty for a relative path without a working directory.
std::string resolve_host_path(const std::string& path) {
    std::string resolved = "/";
    if (path.empty() || path[0] != '/') {
        bool found = false;
        resolved = host_working_directory(found);
        if (!found) return {};
    }
    bool real = true;
    std::size_t archive_root = std::string::npos;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string p = path.substr(start, slash - start);
        start = slash + 1;
        if (p.empty() || p == ".") continue;
        if (real) {
            std::string next = real_path(join_host(resolved, p), real);
            if (real) {
                resolved = next;
                continue;
            }
            // Past a file the names may be an archive's members: ".." climbs among them.
            struct stat st {};
            if (stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                archive_root = resolved.size();
            }
        }
        // Past a name that does not exist the path names nothing, and must stay so: a ".."
        // there would climb back out of the missing folder.
        if (p != "..") {
            resolved = join_host(resolved, p);
        } else if (archive_root != std::string::npos && resolved.size() > archive_root) {
            resolved.erase(resolved.rfind('/'));
        }
    }
    return resolved;
}

// The drive that shows the host folder `folder` as its root, a new one where none does
// yet; -1 when all 26 are taken.
int drive_showing(const std::string& folder) {
    auto drive = std::find(drive_roots.begin(), drive_roots.end(), folder);
    if (drive == drive_roots.end()) {
        if (drive_roots.size() == 26) return -1;
        drive = drive_roots.insert(drive_roots.end(), folder);
    }
    return static_cast<int>(drive - drive_roots.begin());
}

std::string drive_path(int drive, const std::string& name) {
    return std::string(1, static_cast<char>('A' + drive)) + ":\\" + name;
}

// The DOS names of the members `parts[from...]` below the archive folder `place`; past one
// that is not there, the names as they are spelt.
void member_names(Place& place, const std::vector<std::string>& parts, std::size_t from,
                  std::vector<std::string>& names) {
    bool found = true;
    for (std::size_t i = from; i < parts.size(); ++i) {
        std::uint16_t error = 0;
        std::string name;
        if (found && enter_folder(place, error)) name = find_member_named(place, parts[i]);
        found = !name.empty();
        names.push_back(found ? name : missing_name(parts[i]));
    }
}

}  // namespace

std::string host_working_directory(bool& found) {
    char* cwd = getcwd(nullptr, 0);
    // One too long for the kernel to open names by is none either: every name in it would
    // be refused, or cut into the name of an ancestor.
    found = cwd != nullptr && std::strlen(cwd) < PATH_MAX;
    std::string out = found ? cwd : "";
    free(cwd);
    return out;
}

// The folder a drive shows as its root, or empty when the drive is not there.
const std::string& drive_root(int drive) {
    static const std::string none;
    if (drive < 0 || static_cast<std::size_t>(drive) >= drive_roots.size()) return none;
    return drive_roots[static_cast<std::size_t>(drive)];
}

// The full DOS path, drive and root first, with no limit; false when there is none (a
// drive that is not there, a relative name without a current directory).
bool full_path(const std::string& s, std::string& full) {
    int drive = 0;
    std::string rest = s;
    // ASCII letters only: the host locale has no say in drive letters.
    char letter = static_cast<char>(s.empty() ? 0 : s[0] & ~0x20);
    if (s.size() >= 2 && s[1] == ':' && letter >= 'A' && letter <= 'Z') {
        drive = letter - 'A';
        if (drive_root(drive).empty()) return false;
        rest = s.substr(2);
    }
    std::vector<std::string> parts;
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    // The other drives have no current directory but their root.
    if (!absolute && drive == 0) {
        if (!has_current_directory) return false;
        parts = current_directory;
    }
    for (auto& p : split_dos(rest)) {
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(dos_upper(p));
    }
    full = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    for (std::size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
    return true;
}

// The host folder of a DOS full path's drive and the path's components below its root.
bool split_full_path(const std::string& dos_path, std::string& dir,
                     std::vector<std::string>& parts) {
    std::string full;
    if (!full_path(dos_path, full)) return false;
    dir = drive_root(full[0] - 'A');
    parts = split_dos(full.substr(3));
    return true;
}

bool walk(Place& place, const std::vector<std::string>& parts, std::uint16_t& error) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!enter_folder(place, error)) {
            error = dos_error_path_not_found;
            return false;
        }
        bool found = false;
        if (place.archive) {
            found = find_member(place, parts[i]);
        } else {
            std::string name = find_host_name(place.host, parts[i]);
            found = !name.empty();
            if (found) place.host = join_host(place.host, name);
        }
        if (!found) {
            error = i + 1 == parts.size() ? dos_error_file_not_found : dos_error_path_not_found;
            return false;
        }
    }
    error = 0;
    return true;
}

bool resolve(const std::string& dos_path, Place& place, std::uint16_t& error) {
    std::string dir;
    std::vector<std::string> parts;
    if (!split_full_path(dos_path, dir, parts)) {
        error = dos_error_path_not_found;
        return false;
    }
    if (parts.size() == 1 && parts[0].empty()) parts.clear();  // the root
    place = Place{dir, nullptr, 0};
    return walk(place, parts, error);
}

bool enter_folder(Place& place, std::uint16_t& error) {
    error = 0;
    return is_folder(place) || enter_archive(place, error);
}

}  // namespace dos

using namespace dos;

void reset_file_system() {
    reset_handles();
    reset_streams();
    forget_archives();
    // The names given stay: a name is the same for the whole run, whatever the host folder
    // has gained since, so a DOS path once given still names the same file.
    drive_roots.assign(1, "/");
    current_directory.clear();
    // A working directory that has been removed is no current directory: relative names
    // then name nothing, as they do for the kernel.
    std::string cwd = host_working_directory(has_current_directory);
    if (has_current_directory) {
        std::string dos = dos_path_of(cwd);
        for (auto& p : split_dos(dos.substr(2))) {
            if (!p.empty()) current_directory.push_back(p);
        }
    }
}

void reset_file_system_and_names() {
    reset_file_system();
    forget_names();
    reset_file_system();  // the current directory named again
}

int make_full_path(char* out, const char* path, int limit) {
    if (limit <= 0) return 1;
    std::string full;
    if (!full_path(path, full)) {
        std::snprintf(out, static_cast<std::size_t>(limit), "%s", path);
        return 1;
    }
    if (full.size() + 1 > static_cast<std::size_t>(limit)) {
        std::size_t n = 0;
        while (n < full.size() && n + 1 < static_cast<std::size_t>(limit)) {
            std::size_t step = is_sjis_lead(static_cast<std::uint8_t>(full[n])) ? 2 : 1;
            if (n + step + 1 > static_cast<std::size_t>(limit)) break;
            n += step;
        }
        std::memcpy(out, full.data(), n);
        out[n] = 0;
        return 1;
    }
    std::memcpy(out, full.c_str(), full.size() + 1);
    return 0;
}

std::string host_path_of(const std::string& dos_path, std::uint16_t* error) {
    std::uint16_t code = 0;
    std::string host;
    std::string dir;
    std::vector<std::string> parts;
    if (!split_full_path(dos_path, dir, parts)) {
        code = dos_error_path_not_found;
    } else {
        if (parts.size() == 1 && parts[0].empty()) parts.clear();  // the root
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::string name = find_host_name(dir, parts[i]);
            bool last = i + 1 == parts.size();
            if (name.empty()) {
                code = last ? dos_error_file_not_found : dos_error_path_not_found;
                break;
            }
            std::string next = join_host(dir, name);
            if (!last && !is_host_directory(next)) {
                code = dos_error_path_not_found;
                break;
            }
            dir = next;
        }
        if (code == 0) host = dir;
    }
    if (error != nullptr) *error = code;
    return host;
}

std::string dos_path_of(const std::string& host_path, std::size_t limit) {
    std::string resolved = resolve_host_path(host_path);
    if (resolved.empty()) return {};
    std::vector<std::string> parts;
    for (std::size_t start = 1; start < resolved.size();) {
        std::size_t slash = resolved.find('/', start);
        if (slash == std::string::npos) slash = resolved.size();
        parts.push_back(resolved.substr(start, slash - start));
        start = slash + 1;
    }
    std::vector<std::string> names;
    std::string dir = "/";
    bool exists = true;
    std::size_t archive_at = parts.size();  // the archive the path goes into, if any
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        std::string next = join_host(dir, p);
        std::string name;
        if (exists && host_exists(next)) name = dos_name_of(dir, p);
        if (name.empty()) {
            exists = false;
            name = missing_name(p);
        }
        names.push_back(name);
        dir = next;
        Place place{next, nullptr, 0};
        std::uint16_t error = 0;
        if (exists && i + 1 < parts.size() && !is_host_directory(next) &&
            enter_archive(place, error)) {
            archive_at = i;
            member_names(place, parts, i + 1, names);
            break;
        }
    }
    std::string dos = "A:";
    for (const auto& name : names) dos += "\\" + name;
    if (names.empty()) dos += "\\";
    if (dos.size() <= limit || names.empty()) return dos;

    // Too long: a drive of its own shows the directory, or the folder of the file or of the
    // archive the path goes into, as its root.
    bool directory = exists && archive_at == parts.size() && is_host_directory(resolved);
    std::size_t first = directory ? names.size() : std::min(archive_at, names.size() - 1);
    std::string folder = "/";
    for (std::size_t i = 0; i < first; ++i) folder = join_host(folder, parts[i]);
    if (!is_host_directory(folder)) return dos;  // names nothing: no drive for it
    int drive = drive_showing(folder);
    if (drive < 0) return dos;
    std::string on_drive = drive_path(drive, "");
    for (std::size_t i = first; i < names.size(); ++i) {
        on_drive += (i == first ? "" : "\\") + names[i];
    }
    return on_drive.size() <= limit ? on_drive : dos;
}

bool names_folder(const std::string& host_path) {
    std::string dos = dos_path_of(host_path);
    Place place;
    std::uint16_t error = 0;
    return !dos.empty() && resolve(dos, place, error) && enter_folder(place, error);
}

int make_reachable_path(char* out, const char* path, int limit) {
    if (make_full_path(out, path, limit) == 0) return 0;
    std::string full;
    if (!full_path(path, full)) return 1;
    std::vector<std::string> parts = split_dos(full.substr(3));
    std::string name = parts.back();
    parts.pop_back();
    // The drive shows the folder as its root; a folder inside an archive, the host folder of
    // the archive, with the names from the archive on kept below it.
    Place place{drive_root(full[0] - 'A'), nullptr, 0};
    std::uint16_t error = 0;
    std::size_t archive_at = parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!walk(place, {parts[i]}, error)) return 1;
        if (archive_at == parts.size() && !place.archive && !is_host_directory(place.host)) {
            archive_at = i;
        }
    }
    if (!enter_folder(place, error)) return 1;
    std::string folder = place.host;
    std::string below;
    if (place.archive) {
        folder = folder.substr(0, std::max<std::size_t>(folder.rfind('/'), 1));
        for (std::size_t i = archive_at; i < parts.size(); ++i) below += parts[i] + "\\";
    }
    bool found = false;
    folder = real_path(folder, found);
    if (!found || !is_host_directory(folder)) return 1;
    int drive = drive_showing(folder);
    if (drive < 0) return 1;
    std::string on_drive = drive_path(drive, below + name);
    if (on_drive.size() + 1 > static_cast<std::size_t>(limit)) return 1;
    std::memcpy(out, on_drive.c_str(), on_drive.size() + 1);
    return 0;
}

}  // namespace nzk::platform
