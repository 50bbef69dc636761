// DOS path names taken apart and put together again, and what a typed name stands for.
#pragma once

#include <cstdint>

namespace nzk {

enum PathKind : std::int16_t {
    PATH_PLAIN = 0,
    PATH_BLANK = 1,      // empty, or begins with a space
    PATH_DIRECTORY = 2,  // ends in '\' or ':', or a '.' right after one (a ..\ component)
    PATH_WILDCARD = 3,   // holds '*' or '?'
};

enum NameKind : std::int16_t {
    NAME_IS_FILE = 0,  // opens for reading, or is a file DOS refuses to open; its full path
    NAME_IS_LIST = 1,  // a directory or a pattern in an existing place; rewritten as a pattern
    NAME_IS_BAD = 2,   // anything else
};

// A full path and its terminator, as the checks keep it.
constexpr int full_path_size = 70;

void strip_file_name(char* path);
void replace_file_name(char* path, const char* name);
void get_file_name(const char* path, char* out);
std::int16_t classify_path(const char* name);
// `path` as it fits `width` columns: itself where it fits; else its drive and root, the
// full-width ellipsis and as much of its end as fits, from a separator where one lets the
// file's name stand whole. Never half a double-byte character; `out` holds as many bytes
// as `path`.
void elide_path(const char* path, std::int16_t width, char* out);
// `path` must hold `full_path_size` bytes; it is rewritten as the full path (or pattern) on
// every result but a name that has no full path of at most 69 characters, which is left as
// it is and is NAME_IS_BAD.
std::int16_t check_file_name(char* path);
// Nonzero when DOS refuses to open `name` for reading; `out_code` gets the handle or the
// DOS error code.
std::int16_t try_open(const char* name, std::uint16_t& out_code);
void close_handle(std::uint16_t handle);

}  // namespace nzk
