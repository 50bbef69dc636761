#include "text/path_utils.hpp"

#include <cstring>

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

}  // namespace nzk
