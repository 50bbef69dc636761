// DOS handles on host files, archive members and the standard input, and find first / find
// next in host folders and archive folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/dos_archives.hpp"
#include "platform/dos_files.hpp"
#include "platform/dos_internal.hpp"
#include "platform/machine.hpp"

namespace nzk::platform {

namespace dos {

namespace {

constexpr int first_handle = 5;  // 0-4 are DOS's standard devices
std::vector<std::unique_ptr<ByteSource>> handles;

// Files the launcher opened, under DOS names of their own: the standard input as a document
// (a name no host file can have), the settings file (the program's NZK.CFG; -1 where no
// settings file is to be read).
struct NamedInput {
    std::string dos_name;
    int fd;
};
std::vector<NamedInput> named_inputs;

void name_input(int fd, const std::string& dos_name) {
    for (auto& input : named_inputs) {
        if (input.dos_name == dos_name) {
            input.fd = fd;
            return;
        }
    }
    named_inputs.push_back({dos_name, fd});
}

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

// `pattern` as fcb_form(dos_upper(pattern), true) gives it.
bool matches(const std::string& name, const std::string& pattern) {
    std::string n = fcb_form(name, false);
    for (std::size_t i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != n[i]) return false;
    }
    return true;
}

// Whether a host entry is a folder: the type its listing gave, else what stat says (a link
// is what it points to). False where it is gone.
bool host_entry_type(const DirectoryTable& table, std::size_t i, const std::string& dir,
                     bool& directory) {
    switch (table.type[i]) {
        case DT_DIR:
            directory = true;
            return true;
        case DT_REG:
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            directory = false;
            return true;
        case entry_unlisted:
            if (table.listed) return false;  // not in the listing just read
            break;
        default:  // DT_LNK, DT_UNKNOWN
            break;
    }
    struct stat st {};
    if (stat(join_host(dir, table.order[i]).c_str(), &st) != 0) return false;
    directory = S_ISDIR(st.st_mode);
    return true;
}

class DescriptorSource : public ByteSource {
public:
    DescriptorSource(int fd, std::uint64_t* taken) : fd_(fd), taken_(taken) {
        struct stat st {};
        device_ = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    }
    ~DescriptorSource() override { close(fd_); }
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;

    bool is_device() const override { return device_; }

    bool place_in_file(std::uint64_t& position, std::uint64_t& size) const override {
        struct stat st {};
        if (device_ || fstat(fd_, &st) != 0) return false;
        off_t at = lseek(fd_, 0, SEEK_CUR);
        if (at < 0) return false;
        position = static_cast<std::uint64_t>(at);
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }

    std::size_t read(std::uint8_t* into, std::size_t size) override {
        if (stopped_) return 0;
        ssize_t n;
        do {
            // A long read is work the host may show, a signal may end it, and the user may
            // stop it, even while it waits for a pipe.
            if (stop_requested(fd_)) {
                stopped_ = true;
                return 0;
            }
            n = ::read(fd_, into, size);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return 0;
        if (taken_ != nullptr) *taken_ += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }

private:
    int fd_;
    std::uint64_t* taken_;
    bool device_;
    bool stopped_ = false;
};

int add_handle(std::unique_ptr<ByteSource> source) {
    auto slot = std::find(handles.begin(), handles.end(), nullptr);
    if (slot == handles.end()) slot = handles.insert(handles.end(), nullptr);
    *slot = std::move(source);
    return first_handle + static_cast<int>(slot - handles.begin());
}

// What a handle reads: a host file, a stream (not read to tell what it is) or a member. An
// archive is a folder once it has been listed: one that cannot be is a file that cannot be
// opened.
std::unique_ptr<ByteSource> open_file(const Place& place, std::uint16_t& error) {
    if (!place.archive) {
        int fd = open_host(place.host, error);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return descriptor_source(fd);
        close(fd);
    }
    std::unique_ptr<ByteSource> source = open_document(place, error);
    if (!source && error == dos_error_access_denied) {
        Place folder = place;
        std::uint16_t listing = 0;
        error = enter_archive(folder, listing) ? dos_error_access_denied : dos_error_invalid_data;
    }
    return source;
}

}  // namespace

bool stop_requested(int fd) {
    return host != nullptr && host->busy(fd);
}

std::unique_ptr<ByteSource> descriptor_source(int fd, std::uint64_t* taken) {
    return std::make_unique<DescriptorSource>(fd, taken);
}

int open_named_input(const char* path, bool& named) {
    named = false;
    if (named_inputs.empty()) return -1;
    char full[512];
    if (make_full_path(full, path, sizeof full) != 0) return -1;
    for (const auto& input : named_inputs) {
        if (input.dos_name != full) continue;
        named = true;
        return input.fd < 0 ? -1 : fcntl(input.fd, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

int open_host(const std::string& host_path, std::uint16_t& error) {
    struct stat st {};
    if (stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = dos_error_access_denied;  // what DOS says of a directory
        return -1;
    }
    // Without O_NONBLOCK, opening a pipe nobody writes to would wait for ever. Pipes and
    // devices that can be read (/dev/zero) are streams, read until they end or the user
    // stops the load.
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENOENT                             ? dos_error_file_not_found
                : errno == ENOTDIR || errno == ENAMETOOLONG ? dos_error_path_not_found
                                                            : dos_error_sharing_violation;
        return -1;
    }
    // A terminal is where the keys come from, never a document.
    if (isatty(fd) == 1) {
        close(fd);
        error = dos_error_sharing_violation;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void reset_handles() {
    handles.clear();
    searches.clear();
    named_inputs.clear();  // their descriptors are the launcher's
}

}  // namespace dos

using namespace dos;

void use_standard_input(int fd, const std::string& dos_name) {
    name_input(fd, dos_name);
}

void use_settings_file(int fd, const std::string& dos_name) {
    name_input(fd, dos_name);
}

int dos_open(const char* path, std::uint16_t& ax) {
    std::uint16_t error = 0;
    std::unique_ptr<ByteSource> source;
    bool named = false;
    int input = open_named_input(path, named);
    if (named && input < 0) {
        ax = dos_error_file_not_found;
        return 1;
    }
    if (input >= 0) {
        source = descriptor_source(input);
    } else {
        try {
            Place place;
            if (resolve(path, place, error)) source = open_file(place, error);
        } catch (const std::bad_alloc&) {
            // Past the process's data limit (an archive that claims gigabytes): a file that
            // cannot be read, never the end of the program.
            error = dos_error_invalid_data;
        }
    }
    if (!source) {
        ax = error;
        return 1;
    }
    ax = static_cast<std::uint16_t>(add_handle(std::move(source)));
    return 0;
}

void dos_close(std::uint16_t handle) {
    std::size_t i = static_cast<std::size_t>(handle) - first_handle;
    if (handle < first_handle || i >= handles.size()) return;
    handles[i].reset();
}

namespace {

int find_first(const char* pattern, std::uint8_t attribute_mask, FindRecord& record) {
    std::string dir;
    std::vector<std::string> parts;
    if (!split_full_path(pattern, dir, parts)) return dos_error_path_not_found;
    std::string name_pattern = fcb_form(dos_upper(parts.back()), true);
    parts.pop_back();
    Place folder{dir, nullptr, 0};
    std::uint16_t error = 0;
    if (!walk(folder, parts, error) || !enter_folder(folder, error)) {
        return dos_error_path_not_found;
    }
    std::vector<FoundEntry> found;
    bool want_directories = (attribute_mask & 0x10) != 0;
    if (!parts.empty() && want_directories) {
        for (const char* special : {".", ".."}) {
            if (matches(special, name_pattern)) found.push_back({special, 0x10});
        }
    }
    if (folder.archive) {
        for (const MemberEntry& m : list_members(folder)) {
            if (m.directory && !want_directories) continue;
            if (matches(m.dos_name, name_pattern)) {
                found.push_back({m.dos_name, static_cast<std::uint8_t>(m.directory ? 0x10 : 0x20)});
            }
        }
    } else {
        dir = folder.host;
        DirectoryTable& table = refresh(dir);
        for (std::size_t i = 0; i < table.order.size(); ++i) {
            if (table.order[i][0] == '.') continue;  // hidden on the host, hidden here
            const std::string& dos = table.dos[i];
            bool directory = false;
            if (!matches(dos, name_pattern) || !host_entry_type(table, i, dir, directory)) continue;
            if (directory && !want_directories) continue;
            found.push_back({dos, static_cast<std::uint8_t>(directory ? 0x10 : 0x20)});
        }
    }
    searches.push_back(std::move(found));
    record.search = static_cast<std::uint32_t>(searches.size() - 1);
    record.position = 0;
    return dos_find_next(record);
}

}  // namespace

int dos_find_first(const char* pattern, std::uint8_t attribute_mask, FindRecord& record) {
    try {
        return find_first(pattern, attribute_mask, record);
    } catch (const std::bad_alloc&) {
        return dos_error_path_not_found;  // a folder that cannot be listed
    }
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
