#include "platform/dos_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/encoding.hpp"
#include "platform/jis_cells.hpp"
#include "platform/machine.hpp"

namespace nzk::platform {

namespace {

// --- names ----------------------------------------------------------------------------

// The descriptor is opened once: a folder of many names would otherwise open one a name.
std::string convert(iconv_t cd, const std::string& in, bool& converted) {
    converted = false;
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a failed conversion leaves a shift state
    std::string out(in.size() * 2 + 4, '\0');
    char* in_ptr = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    if (result == static_cast<std::size_t>(-1) || in_left != 0) return {};
    out.resize(out.size() - out_left);
    converted = true;
    return out;
}

bool is_ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

// CP932 keeps ASCII as it is, so most names need no conversion at all.
std::string to_cp932(const std::string& utf8, bool& converted) {
    static iconv_t cd = iconv_open("CP932", "UTF-8");
    if (is_ascii(utf8)) {
        converted = true;
        return utf8;
    }
    return convert(cd, utf8, converted);
}

std::string to_utf8(const std::string& sjis, bool& converted) {
    static iconv_t cd = iconv_open("UTF-8", "CP932");
    if (is_ascii(sjis)) {
        converted = true;
        return sjis;
    }
    return convert(cd, sjis, converted);
}

// Changes the case of ASCII letters without touching the second byte of a double-byte
// character.
std::string dos_case(const std::string& name, bool upper) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<std::uint8_t>(out[i]);
        if (is_sjis_lead(b)) {
            ++i;
        } else if (upper && b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 0x20);
        } else if (!upper && b >= 'A' && b <= 'Z') {
            out[i] = static_cast<char>(b + 0x20);
        }
    }
    return out;
}

std::string dos_upper(const std::string& name) {
    return dos_case(name, true);
}

bool valid_name_byte(std::uint8_t b) {
    if (b >= 0x80) return true;
    if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", b) != nullptr && b != 0;
}

// A name DOS can hold as it is, already upper-cased.
bool is_valid_83(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (const std::string* part : {&base, &ext}) {
        for (std::size_t i = 0; i < part->size(); ++i) {
            auto b = static_cast<std::uint8_t>((*part)[i]);
            if (is_sjis_lead(b)) {
                if (i + 1 >= part->size()) return false;  // a character cut by the 8.3 limit
                ++i;
            } else if (!valid_name_byte(b)) {
                return false;
            }
        }
    }
    return true;
}

// The first `limit` bytes of the name's valid characters, never half a double-byte one.
std::string alias_part(const std::string& part, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        auto b = static_cast<std::uint8_t>(part[i]);
        if (is_sjis_lead(b) && i + 1 < part.size()) {
            if (out.size() + 2 > limit) break;
            out += part.substr(i, 2);
            ++i;
        } else if (valid_name_byte(b) && !is_sjis_lead(b)) {
            if (out.size() + 1 > limit) break;
            out.push_back(static_cast<char>(b));
        } else if (b != ' ' && b != '.') {
            if (out.size() + 1 > limit) break;
            out.push_back('_');
        }
    }
    return out;
}

struct DirectoryTable {
    std::unordered_map<std::string, std::string> dos_of_host;  // host name -> DOS name
    std::unordered_map<std::string, std::string> host_of_dos;  // DOS name -> host name
    std::vector<std::string> order;  // host names in the order they were named
    // Alias base and extension ("LONGNA.TXT" for LONGNA~n.TXT) -> the next number to try:
    // every lower one is taken, so naming a folder costs one pass, not one per name.
    std::unordered_map<std::string, int> next_alias;
    bool listed = false;  // the last listing succeeded
};

std::map<std::string, DirectoryTable> tables;  // host directory path -> its names

// Drive A: is the host root; B: onwards show host folders as their roots, as SUBST does.
std::vector<std::string> drive_roots{"/"};   // drive A: is there before the first reset
std::vector<std::string> current_directory;  // DOS components of A:'s current directory
bool has_current_directory = false;          // false when the working directory is gone

std::string join_host(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

void give_name(DirectoryTable& table, const std::string& host_name, const std::string& dos) {
    table.dos_of_host[host_name] = dos;
    table.host_of_dos[dos] = host_name;
    table.order.push_back(host_name);
}

// The host name as DOS spells it (Shift-JIS, upper case), and whether it converted.
std::string upper_sjis(const std::string& host_name, bool& converted) {
    std::string sjis = to_cp932(host_name, converted);
    if (!converted) {
        // Keep what is ASCII; the alias then stands for the name.
        sjis.clear();
        for (char c : host_name) sjis.push_back(static_cast<std::uint8_t>(c) < 0x80 ? c : '_');
    }
    return dos_upper(sjis);
}

// The name itself when it is a free 8.3 name, else empty.
std::string own_name(const DirectoryTable& table, const std::string& upper, bool converted) {
    if (!converted || !is_valid_83(upper) || table.host_of_dos.count(upper) != 0) return {};
    return upper;
}

// The first free alias BASE~n.EXT, shortening the base as the number grows.
std::string alias_of(DirectoryTable& table, const std::string& upper) {
    std::size_t dot = upper.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? upper : upper.substr(0, dot);
    std::string ext =
        dot == std::string::npos || dot == 0 ? "" : alias_part(upper.substr(dot + 1), 3);
    int low = 1;
    for (std::size_t digits = 1; digits <= 6; ++digits, low *= 10) {
        std::string base = alias_part(stem, 8 - 1 - digits);
        if (base.empty()) base = "_";
        int& next = table.next_alias[base + "." + ext];  // a base never holds a dot
        next = std::max(next, low);
        for (; next < low * 10; ++next) {
            std::string candidate =
                base + "~" + std::to_string(next) + (ext.empty() ? "" : "." + ext);
            if (table.host_of_dos.count(candidate) == 0) {
                ++next;
                return candidate;
            }
        }
    }
    return {};  // a million names on one base: this one stays unnamed
}

// Names new entries of a host directory; names given before stay as they were.
DirectoryTable& refresh(const std::string& dir) {
    DirectoryTable& table = tables[dir];
    struct Pending {
        std::string host;
        std::string upper;
        bool converted;
    };
    std::vector<Pending> names;
    DIR* d = opendir(dir.c_str());
    table.listed = d != nullptr;
    if (d != nullptr) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (table.dos_of_host.count(name) == 0) names.push_back({name, {}, false});
        }
        closedir(d);
    }
    // In name order, valid 8.3 names first: the aliases do not depend on the listing order.
    std::sort(names.begin(), names.end(),
              [](const Pending& a, const Pending& b) { return a.host < b.host; });
    for (auto& p : names) p.upper = upper_sjis(p.host, p.converted);
    table.dos_of_host.reserve(table.dos_of_host.size() + names.size());
    table.host_of_dos.reserve(table.host_of_dos.size() + names.size());
    std::vector<const Pending*> unnamed;
    for (const auto& p : names) {
        std::string own = own_name(table, p.upper, p.converted);
        if (own.empty()) {
            unnamed.push_back(&p);
        } else {
            give_name(table, p.host, own);
        }
    }
    for (const Pending* p : unnamed) {
        std::string alias = alias_of(table, p->upper);
        if (!alias.empty()) give_name(table, p->host, alias);
    }
    return table;
}

bool host_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool is_host_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that can be entered but not listed (mode 711) still opens the names one knows:
// the host names a DOS name may stand for, in the usual spellings of an 8.3 name.
std::vector<std::string> host_spellings(const std::string& dos_name) {
    std::vector<std::string> out;
    if (!is_valid_83(dos_name)) return out;
    std::size_t dot = dos_name.find('.');
    std::string stem = dos_name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : dos_name.substr(dot);
    std::string lower_stem = dos_case(stem, false);
    std::string lower_ext = dos_case(ext, false);
    std::string capital = lower_stem;
    if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') capital[0] -= 0x20;
    for (const std::string& sjis : {dos_name, lower_stem + lower_ext, lower_stem + ext,
                                    stem + lower_ext, capital + lower_ext}) {
        bool converted = false;
        std::string host = to_utf8(sjis, converted);
        if (converted && std::find(out.begin(), out.end(), host) == out.end()) {
            out.push_back(host);
        }
    }
    return out;
}

// Names one host entry of a folder that cannot be listed, if it exists and is still
// unnamed; its siblings are out of sight, so it only has to differ from those named so far.
void name_unlisted(DirectoryTable& table, const std::string& dir, const std::string& host_name) {
    if (table.dos_of_host.count(host_name) != 0 || !host_exists(join_host(dir, host_name))) return;
    bool converted = false;
    std::string upper = upper_sjis(host_name, converted);
    std::string name = own_name(table, upper, converted);
    if (name.empty()) name = alias_of(table, upper);
    if (!name.empty()) give_name(table, host_name, name);
}

// The host name in `dir` that DOS calls `dos_name`, or empty.
std::string find_host_name(const std::string& dir, const std::string& dos_name) {
    std::string wanted = dos_upper(dos_name);
    auto it = tables.find(dir);
    if (it != tables.end()) {
        auto hit = it->second.host_of_dos.find(wanted);
        if (hit != it->second.host_of_dos.end()) return hit->second;
    }
    DirectoryTable& table = refresh(dir);
    if (!table.listed) {
        for (const std::string& host_name : host_spellings(wanted)) {
            bool converted = false;
            if (upper_sjis(host_name, converted) != wanted) continue;
            name_unlisted(table, dir, host_name);
        }
    }
    auto hit = table.host_of_dos.find(wanted);
    return hit == table.host_of_dos.end() ? std::string() : hit->second;
}

std::string dos_name_of(const std::string& dir, const std::string& host_name) {
    auto it = tables.find(dir);
    if (it == tables.end() || it->second.dos_of_host.count(host_name) == 0) {
        DirectoryTable& table = refresh(dir);
        if (!table.listed) name_unlisted(table, dir, host_name);
    }
    auto& names = tables[dir].dos_of_host;
    auto hit = names.find(host_name);
    return hit == names.end() ? std::string() : hit->second;
}

// DOS path components, split at '\' or '/' outside double-byte characters.
std::vector<std::string> split_dos(const std::string& path) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        auto b = static_cast<std::uint8_t>(path[i]);
        if (is_sjis_lead(b) && i + 1 < path.size()) {
            parts.back() += path.substr(i, 2);
            ++i;
        } else if (b == '\\' || b == '/') {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(b));
        }
    }
    return parts;
}

// --- paths ------------------------------------------------------------------------------

std::string host_working_directory(bool& found) {
    char* cwd = getcwd(nullptr, 0);
    found = cwd != nullptr;
    std::string out = found ? cwd : "";
    free(cwd);
    return out;
}

std::string real_path(const std::string& path, bool& found) {
    char* real = realpath(path.c_str(), nullptr);
    found = real != nullptr;
    std::string out = found ? real : "";
    free(real);
    return out;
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
        }
        // Past a name that does not exist the path names nothing, and must stay so: a ".."
        // there would climb back out of the missing folder.
        if (p != "..") resolved = join_host(resolved, p);
    }
    return resolved;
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

// --- handles ----------------------------------------------------------------------------

constexpr int first_handle = 5;  // 0-4 are DOS's standard devices
std::vector<int> handles;

// A read of the file takes this much: its buffer is a cost of every file longer than what
// the encoding is told from, so it stays small; reads this size are still few.
constexpr std::size_t read_size = 16 * 1024;

struct TextStream {
    int fd = -1;
    // What the text-mode reading takes bytes from: the file's own bytes, or their CP932
    // conversion.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(read_size);
    std::size_t position = 0;
    std::size_t length = 0;
    bool ended = false;
    Encoding encoding = Encoding::automatic;  // until the first bytes tell
    std::unique_ptr<Decoder> decoder;
    std::vector<std::uint8_t> raw;  // the file's bytes, where they are converted
    bool raw_ended = false;
};
std::vector<std::unique_ptr<TextStream>> streams;
Encoding text_encoding = Encoding::automatic;

// The standard input as a document, under a DOS name no host file can have.
int standard_input_fd = -1;
std::string standard_input_name;

// Up to `size` bytes of the file into `into`; 0 at its end, after a read error or when the
// user stops the work.
std::size_t read_some(TextStream& s, std::uint8_t* into, std::size_t size) {
    ssize_t n;
    do {
        // A long read is work the host may show, a signal may end it, and the user may
        // stop it, even while it waits for a pipe.
        if (host != nullptr && host->busy(s.fd)) return 0;
        n = read(s.fd, into, size);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The encoding is told by the first 4 KB from the first byte that is not ASCII (or the
// whole file, when it is shorter): a long ASCII preamble says nothing, and a pipe may bring
// its first bytes one at a time. A file that stays ASCII for 1 MB is taken as Shift-JIS.
constexpr std::size_t detection_bytes = 4096;
constexpr std::size_t longest_ascii_sample = 1 << 20;

void choose_encoding(TextStream& s, std::vector<std::uint8_t>& first) {
    std::size_t limit = detection_bytes;
    std::size_t scanned = 0;
    bool seen_other = false;
    while (first.size() < limit) {
        std::size_t at = first.size();
        first.resize(limit);
        std::size_t n = read_some(s, first.data() + at, limit - at);
        first.resize(at + n);
        if (n == 0) {
            s.raw_ended = true;
            break;
        }
        for (; !seen_other && scanned < first.size(); ++scanned) {
            // Colour codes and the like are ASCII; ISO-2022-JP's sets are not.
            if (first[scanned] >= 0x80 || is_jis_escape_at(first.data(), first.size(), scanned)) {
                seen_other = true;
                limit = scanned + detection_bytes;
            }
        }
        if (!seen_other && first.size() >= limit && first.size() < longest_ascii_sample) {
            limit = std::min(first.size() + 64 * 1024, longest_ascii_sample);
        }
    }
    s.encoding = text_encoding != Encoding::automatic ? text_encoding
                                                      : detect_encoding(first.data(), first.size());
    if (s.encoding != Encoding::sjis) s.decoder = std::make_unique<Decoder>(s.encoding);
}

bool refill(TextStream& s) {
    s.position = 0;
    s.length = 0;
    if (s.encoding == Encoding::automatic) {
        std::vector<std::uint8_t> first;
        choose_encoding(s, first);
        if (!s.decoder) {  // Shift-JIS: the bytes read so far are served as they are
            s.length = first.size();
            s.buffer = std::move(first);
            return s.length > 0;
        }
        s.raw = std::move(first);
    }
    if (!s.decoder) {
        if (s.raw_ended) return false;
        if (s.buffer.size() < read_size) s.buffer.resize(read_size);
        s.length = read_some(s, s.buffer.data(), read_size);
        if (s.length == 0) s.raw_ended = true;
        return s.length > 0;
    }
    // Converted: whole characters out of the pieces read, until some come or the file ends.
    std::vector<std::uint8_t> out;
    while (out.empty()) {
        if (s.raw.empty() && !s.raw_ended) {
            s.raw.resize(read_size);
            std::size_t n = read_some(s, s.raw.data(), read_size);
            s.raw.resize(n);
            if (n == 0) s.raw_ended = true;
        }
        s.decoder->feed(s.raw.data(), s.raw.size(), s.raw_ended, out);
        s.raw.clear();
        if (s.raw_ended) break;
    }
    s.buffer.swap(out);
    s.length = s.buffer.size();
    return s.length > 0;
}

int next_byte(TextStream& s) {
    if (s.ended) return -1;
    if (s.position == s.length && !refill(s)) {
        s.ended = true;  // a read error counts as the end of the file
        return -1;
    }
    return s.buffer[s.position++];
}

int peek_byte(TextStream& s) {
    int b = next_byte(s);
    if (b >= 0) --s.position;
    return b;
}

// A copy of the standard input's descriptor when `path` is the name it was given.
int open_standard_input(const char* path) {
    if (standard_input_fd < 0) return -1;
    char full[512];
    if (make_full_path(full, path, sizeof full) != 0 || standard_input_name != full) return -1;
    return fcntl(standard_input_fd, F_DUPFD_CLOEXEC, 0);
}

int open_host(const std::string& host_path, std::uint16_t& error) {
    struct stat st {};
    // Directories and devices (a terminal, /dev/zero) are not files to read; a pipe is.
    if (stat(host_path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) ||
                                              S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode))) {
        error = dos_error_access_denied;
        return -1;
    }
    // Without O_NONBLOCK, opening a pipe nobody writes to would wait for ever.
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENOENT    ? dos_error_file_not_found
                : errno == ENOTDIR ? dos_error_path_not_found
                                   : dos_error_access_denied;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// --- find first / find next ------------------------------------------------------------

struct FoundEntry {
    std::string name;
    std::uint8_t attribute;
};
std::vector<std::vector<FoundEntry>> searches;

// Name and pattern as the eleven characters of a directory entry, wildcards expanded.
std::string fcb_form(const std::string& name, bool pattern) {
    std::string base = name, ext;
    if (name != "." && name != "..") {
        std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            base = name.substr(0, dot);
            ext = name.substr(dot + 1);
        }
    }
    auto field = [pattern](const std::string& part, std::size_t width) {
        std::string out;
        for (char c : part) {
            if (out.size() == width) break;
            if (pattern && c == '*') {
                out.append(width - out.size(), '?');
                break;
            }
            out.push_back(c);
        }
        out.append(width - out.size(), ' ');
        return out;
    };
    return field(base, 8) + field(ext, 3);
}

bool matches(const std::string& name, const std::string& pattern) {
    std::string n = fcb_form(name, false);
    std::string p = fcb_form(dos_upper(pattern), true);
    for (std::size_t i = 0; i < 11; ++i) {
        if (p[i] != '?' && p[i] != n[i]) return false;
    }
    return true;
}

}  // namespace

void set_text_encoding(Encoding encoding) {
    text_encoding = encoding;
}

void use_standard_input(int fd, const std::string& dos_name) {
    standard_input_fd = fd;
    standard_input_name = dos_name;
}

void reset_file_system() {
    for (int& fd : handles) {
        if (fd >= 0) close(fd);
    }
    handles.clear();
    for (auto& stream : streams) {
        if (stream) close(stream->fd);
    }
    streams.clear();
    searches.clear();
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
    for (const auto& p : parts) {
        std::string next = join_host(dir, p);
        std::string name;
        if (exists && host_exists(next)) name = dos_name_of(dir, p);
        if (name.empty()) {
            exists = false;
            bool converted = false;
            std::string sjis = to_cp932(p, converted);
            name = dos_upper(converted ? sjis : p);
        }
        names.push_back(name);
        dir = next;
    }
    std::string dos = "A:";
    for (const auto& name : names) dos += "\\" + name;
    if (names.empty()) dos += "\\";
    if (dos.size() <= limit) return dos;

    // Too long: a drive of its own shows the directory, or the file's folder, as its root.
    bool directory = exists && is_host_directory(resolved);
    std::string folder = resolved;
    if (!directory) {
        folder = resolved.substr(0, resolved.rfind('/'));
        if (folder.empty()) folder = "/";
        if (!is_host_directory(folder)) return dos;  // names nothing: no drive for it
    }
    auto drive = std::find(drive_roots.begin(), drive_roots.end(), folder);
    if (drive == drive_roots.end()) {
        if (drive_roots.size() == 26) return dos;
        drive = drive_roots.insert(drive_roots.end(), folder);
    }
    std::string on_drive = std::string(1, static_cast<char>('A' + (drive - drive_roots.begin()))) +
                           ":\\" + (directory ? "" : names.back());
    return on_drive.size() <= limit ? on_drive : dos;
}

int dos_open(const char* path, std::uint16_t& ax) {
    std::uint16_t error = 0;
    int input = open_standard_input(path);
    if (input >= 0) {
        auto slot = std::find(handles.begin(), handles.end(), -1);
        if (slot == handles.end()) slot = handles.insert(handles.end(), -1);
        *slot = input;
        ax = static_cast<std::uint16_t>(first_handle + (slot - handles.begin()));
        return 0;
    }
    std::string host = host_path_of(path, &error);
    if (host.empty()) {
        ax = error;
        return 1;
    }
    int fd = open_host(host, error);
    if (fd < 0) {
        ax = error;
        return 1;
    }
    auto slot = std::find(handles.begin(), handles.end(), -1);
    if (slot == handles.end()) slot = handles.insert(handles.end(), -1);
    *slot = fd;
    ax = static_cast<std::uint16_t>(first_handle + (slot - handles.begin()));
    return 0;
}

void dos_close(std::uint16_t handle) {
    std::size_t i = static_cast<std::size_t>(handle) - first_handle;
    if (handle < first_handle || i >= handles.size() || handles[i] < 0) return;
    close(handles[i]);
    handles[i] = -1;
}

int text_open(const char* path) {
    std::uint16_t error = 0;
    int fd = open_standard_input(path);
    if (fd < 0) {
        std::string host = host_path_of(path, &error);
        if (host.empty()) return -1;
        fd = open_host(host, error);
        if (fd < 0) return -1;
    }
    auto stream = std::make_unique<TextStream>();
    stream->fd = fd;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (!streams[i]) {
            streams[i] = std::move(stream);
            return static_cast<int>(i);
        }
    }
    streams.push_back(std::move(stream));
    return static_cast<int>(streams.size() - 1);
}

int text_read_line(int stream, char* buffer, int size) {
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size() || !streams[stream] ||
        size <= 0) {
        return 0;
    }
    TextStream& s = *streams[stream];
    int n = 0;
    while (n < size - 1) {
        if (s.ended) break;
        if (s.position == s.length && !refill(s)) {
            s.ended = true;
            break;
        }
        // Bytes that text mode passes as they are go a run at a time, up to the next CR,
        // LF or end-of-file byte, the end of what is buffered or the room left.
        const std::uint8_t* from = s.buffer.data() + s.position;
        std::size_t limit = std::min(s.length - s.position, static_cast<std::size_t>(size - 1 - n));
        // memchr scans far faster than a loop over bytes: each search is bounded by the
        // nearest byte found so far.
        std::size_t run = limit;
        for (int special : {0x0A, 0x0D, 0x1A}) {  // LF, CR, the end-of-file byte
            const void* at = std::memchr(from, special, run);
            if (at != nullptr)
                run = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - from);
        }
        std::memcpy(buffer + n, from, run);
        n += static_cast<int>(run);
        s.position += run;
        if (run == limit) continue;
        int b = next_byte(s);
        if (b == 0x1A) {  // the end-of-file byte: nothing after it is read
            s.ended = true;
            break;
        }
        if (b == '\r' && peek_byte(s) == '\n') b = next_byte(s);
        buffer[n++] = static_cast<char>(b);
        if (b == '\n') break;
    }
    buffer[n] = 0;
    return n;
}

void text_close(int stream) {
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size() || !streams[stream]) {
        return;
    }
    close(streams[stream]->fd);
    streams[stream].reset();
}

int dos_find_first(const char* pattern, std::uint8_t attribute_mask, FindRecord& record) {
    std::string dir;
    std::vector<std::string> parts;
    if (!split_full_path(pattern, dir, parts)) return dos_error_path_not_found;
    std::string name_pattern = parts.back();
    parts.pop_back();
    for (const auto& p : parts) {
        std::string name = find_host_name(dir, p);
        if (name.empty() || !is_host_directory(join_host(dir, name))) {
            return dos_error_path_not_found;
        }
        dir = join_host(dir, name);
    }
    std::vector<FoundEntry> found;
    bool want_directories = (attribute_mask & 0x10) != 0;
    if (!parts.empty() && want_directories) {
        for (const char* special : {".", ".."}) {
            if (matches(special, name_pattern)) found.push_back({special, 0x10});
        }
    }
    DirectoryTable& table = refresh(dir);
    for (const auto& host_name : table.order) {
        if (host_name[0] == '.') continue;  // hidden on the host, hidden here
        std::string host = join_host(dir, host_name);
        struct stat st {};
        if (stat(host.c_str(), &st) != 0) continue;
        bool directory = S_ISDIR(st.st_mode);
        if (directory && !want_directories) continue;
        const std::string& dos = table.dos_of_host[host_name];
        if (matches(dos, name_pattern)) {
            found.push_back({dos, static_cast<std::uint8_t>(directory ? 0x10 : 0x20)});
        }
    }
    searches.push_back(std::move(found));
    record.search = static_cast<std::uint32_t>(searches.size() - 1);
    record.position = 0;
    return dos_find_next(record);
}

int dos_find_next(FindRecord& record) {
    if (record.search >= searches.size()) return dos_error_no_more_files;
    auto& found = searches[record.search];
    if (record.position >= found.size()) {
        found.clear();
        found.shrink_to_fit();
        return dos_error_no_more_files;
    }
    const FoundEntry& entry = found[record.position++];
    record.attribute = entry.attribute;
    std::snprintf(record.name, sizeof record.name, "%s", entry.name.c_str());
    return 0;
}

}  // namespace nzk::platform
