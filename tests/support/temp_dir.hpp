// Test support: a host directory of the test's own, removed afterwards, and the DOS names
// of what it holds.
#pragma once

#include <string>

namespace nzk::testing {

// A new host directory in /tmp whose name is a valid 8.3 name (NZ and six hex digits): its
// DOS name is the same whatever else /tmp holds, where an alias could change between two
// resets of the file system while other tests create and remove their directories.
std::string make_temp_directory();

// A socket bound to `path`: a file that nobody can open for reading, root included.
std::string make_socket(const std::string& path);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The host path of `name` within the directory.
    std::string host(const std::string& name = "") const;
    // Writes `bytes` into `name` (created or replaced); returns its host path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string make_directory(const std::string& name) const;
    std::string make_socket(const std::string& name) const {
        return testing::make_socket(host(name));
    }
    // The DOS full path of `name` within the directory (the file system must know the
    // directory: call it after reset_file_system).
    std::string dos(const std::string& name = "") const;

    std::string path;
};

}  // namespace nzk::testing
