#include "text/path_utils.hpp"

#include <cstring>

#include "platform/dos_files.hpp"
#include "text/sjis.hpp"

namespace nzk {

namespace {

// Index just after the last '\' or ':', or 0. Byte by byte: a double-byte character whose
// second byte is 5Ch counts as a separator, as the DOS programs of its time saw it.
std::size_t name_start(const char* path) {
    for (std::size_t i = std::strlen(path); i > 0; --i) {
        if (path[i - 1] == '\\' || path[i - 1] == ':') return i;
    }
    return 0;
}

bool is_separator(char c) {
    return c == '\\' || c == ':';
}

bool is_wildcard(char c) {
    return c == '*' || c == '?';
}

constexpr std::uint16_t access_denied = 5;  // what DOS says of a directory
constexpr std::uint16_t file_not_found = 2;

}  // namespace

void strip_file_name(char* path) {
    path[name_start(path)] = 0;
}

void replace_file_name(char* path, const char* name) {
    strip_file_name(path);
    std::strcat(path, name);
}

void get_file_name(const char* path, char* out) {
    std::strcpy(out, path + name_start(path));
}

std::int16_t classify_path(const char* name) {
    if (name[0] == 0 || name[0] == ' ') return PATH_BLANK;
    if (is_wildcard(name[0])) return PATH_WILDCARD;
    for (std::size_t i = 1;; ++i) {
        if ((name[i] == 0 || name[i] == '.') && is_separator(name[i - 1])) return PATH_DIRECTORY;
        if (is_wildcard(name[i])) return PATH_WILDCARD;
        if (name[i] == 0) return PATH_PLAIN;
    }
}

std::int16_t try_open(const char* name, std::uint16_t& out_code) {
    return platform::dos_open(name, out_code) != 0 ? 1 : 0;
}

void close_handle(std::uint16_t handle) {
    platform::dos_close(handle);
}

std::int16_t check_file_name(char* path) {
    char full[full_path_size + 4];
    // A name that has no full path within the limit is never cut into the name of another
    // file: it stays as it is, and nothing opens it here.
    if (platform::make_full_path(full, path, full_path_size) != 0) return NAME_IS_BAD;
    std::int16_t result = NAME_IS_BAD;
    std::uint16_t code = 0;
    if (try_open(full, code) == 0) {
        close_handle(code);
        result = NAME_IS_FILE;
    } else if (code == access_denied) {
        // A final 5Ch that is the second byte of a kanji is not a separator.
        std::size_t n = std::strlen(full);
        bool ends_in_separator = n > 0 && full[n - 1] == '\\' &&
                                 byte_role(full, static_cast<std::int16_t>(n - 1)) != BYTE_TRAIL;
        const char* pattern = ends_in_separator ? "*.*" : "\\*.*";
        if (n + std::strlen(pattern) < full_path_size) {
            std::strcat(full, pattern);
            result = NAME_IS_LIST;
        }
    } else if (code == file_not_found && classify_path(full) == PATH_WILDCARD) {
        result = NAME_IS_LIST;
    }
    std::strcpy(path, full);
    return result;
}

}  // namespace nzk
