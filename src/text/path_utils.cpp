#include "text/path_utils.hpp"

#include <cstring>

#include "platform/dos_files.hpp"
#include "text/sjis.hpp"

namespace nzk {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == ':';
}

// Bytes of the character at `p`: a lead byte and its second byte go together, so that a
// second byte 5Ch (ソ, 表, 能) is never read as a separator.
std::size_t char_bytes(const char* p) {
    return is_lead_byte(static_cast<std::uint8_t>(p[0])) == 1 && p[1] != 0 ? 2 : 1;
}

// Index just after the last '\' or ':', or 0.
std::size_t name_start(const char* path) {
    std::size_t start = 0;
    for (std::size_t i = 0; path[i] != 0;) {
        std::size_t n = char_bytes(path + i);
        if (n == 1 && is_separator(path[i])) start = i + 1;
        i += n;
    }
    return start;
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
    bool after_separator = false;  // the character before is a '\' or ':' of its own
    for (std::size_t i = 0;;) {
        if ((name[i] == 0 || name[i] == '.') && after_separator) return PATH_DIRECTORY;
        if (is_wildcard(name[i])) return PATH_WILDCARD;
        if (name[i] == 0) return PATH_PLAIN;
        std::size_t n = char_bytes(name + i);
        after_separator = n == 1 && is_separator(name[i]);
        i += n;
    }
}

void elide_path(const char* path, std::int16_t width, char* out) {
    static constexpr char ellipsis[] = "\x81\x63";  // "…"
    std::size_t length = std::strlen(path);
    if (text_width(path) <= width) {
        std::memcpy(out, path, length + 1);
        return;
    }
    // The drive and its root: everything up to the first separator of its own.
    std::size_t head = 0;
    for (std::size_t i = 0; path[i] != 0 && head == 0;) {
        std::size_t n = char_bytes(path + i);
        if (n == 1 && path[i] == '\\') head = i + 1;
        i += n;
    }
    char head_text[full_path_size];
    std::size_t kept = head < sizeof head_text ? head : 0;
    std::memcpy(head_text, path, kept);
    head_text[kept] = 0;
    int room = width - text_width(head_text) - text_width(ellipsis);
    // The longest end that fits and starts at a separator, else at any character.
    std::size_t from_separator = length;
    std::size_t from_character = length;
    for (std::size_t i = kept; path[i] != 0;) {
        if (text_width(path + i) <= room) {
            if (from_character == length) from_character = i;
            if (path[i] == '\\') {
                from_separator = i;
                break;
            }
        }
        i += char_bytes(path + i);
    }
    std::size_t tail = from_separator < length ? from_separator : from_character;
    if (tail < kept + 2) {  // no room to elide anything: as it is
        std::memcpy(out, path, length + 1);
        return;
    }
    std::memcpy(out, head_text, kept);
    std::memcpy(out + kept, ellipsis, 2);
    std::memcpy(out + kept + 2, path + tail, length - tail + 1);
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
    } else if (code == platform::dos_error_sharing_violation) {
        // A file that exists but cannot be read is the file named, never a folder: the
        // loader's box then says that it cannot be opened.
        result = NAME_IS_FILE;
    } else if (code == access_denied) {
        std::size_t n = std::strlen(full);
        const char* pattern = n > 0 && name_start(full) == n ? "*.*" : "\\*.*";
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
