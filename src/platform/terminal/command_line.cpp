#include "platform/terminal/command_line.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.hpp"

namespace nzk::platform::terminal {

namespace {

bool names_host_path(const std::string& argument) {
    // A lone "/" is the empty option the viewer ignores, though the host root exists.
    if (argument.size() == 1) return false;
    if (argument.find('/', 1) != std::string::npos) return true;
    struct stat st {};
    return stat(argument.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> dos_arguments(const std::string& program_path,
                                       const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    out.push_back(dos_path_of(program_path));
    for (const std::string& a : arguments) {
        if (!a.empty() && a[0] == '-') {
            out.push_back(a);
        } else if (!a.empty() && a[0] == '/' && !names_host_path(a)) {
            out.push_back(a);
        } else {
            out.push_back(dos_path_of(a));
        }
    }
    return out;
}

std::string executable_path(const char* fallback) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    if (fallback != nullptr) {
        char* resolved = realpath(fallback, nullptr);
        if (resolved != nullptr) {
            std::string path = resolved;
            free(resolved);
            return path;
        }
        return fallback;
    }
    return "/nzk";
}

}  // namespace nzk::platform::terminal
