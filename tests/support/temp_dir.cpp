#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/dos_files.hpp"

namespace nzk::testing {

TempDir::TempDir() {
    char templ[] = "/tmp/nzktestXXXXXX";
    if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp");
    path = templ;
}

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
    mkdir(host(name).c_str(), 0755);
    return host(name);
}

std::string TempDir::dos(const std::string& name) const {
    return platform::dos_path_of(host(name));
}

}  // namespace nzk::testing
