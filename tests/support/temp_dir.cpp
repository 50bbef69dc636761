/*
 * Creates a directory under /tmp for each TempDir, builds host and DOS paths inside it, and
 * removes the whole tree in the destructor. The constructor makes the directory, and write,
 * make_directory and dos all get their paths through host(), where an empty name stands for the
 * directory itself.
 */
#include "support/temp_dir.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "platform/dos_files.hpp"

namespace nzk::testing {

std::string make_temp_directory() {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The static counter moves on with each attempt, so a name already taken leads to a
        // different one on the next try, even within the same second.
        unsigned value = (static_cast<unsigned>(getpid()) * 2654435761u) ^
                         (static_cast<unsigned>(std::time(nullptr)) * 40503u) ^ (++counter * 97u);
        char name[32];
        std::snprintf(name, sizeof name, "/tmp/nz%06x", value & 0xFFFFFF);
        if (mkdir(name, 0700) == 0) return name;
        // Only a taken name is worth another try; other errors would repeat.
        if (errno != EEXIST) break;
    }
    throw std::runtime_error("cannot make a temporary directory");
}

std::string make_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);  // the socket file stays
    if (!bound) throw std::runtime_error("cannot make the socket " + path);
    return path;
}

TempDir::TempDir() : path(make_temp_directory()) {}

TempDir::~TempDir() {
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) return;
}

std::string TempDir::host(const std::string& name) const {
    return name.empty() ? path : path + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(host(name), std::ios::binary) << bytes;
    return host(name);
}

std::string TempDir::make_directory(const std::string& name) const {
    // mkdir makes one level only, so "doc" must exist before "doc/sub".
    mkdir(host(name).c_str(), 0755);
    return host(name);
}

std::string TempDir::dos(const std::string& name) const {
    return platform::dos_path_of(host(name));
}

}  // namespace nzk::testing
