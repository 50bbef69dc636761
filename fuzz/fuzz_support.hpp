// What the fuzz targets share: a reader of header bytes, a fast reset of the program and the
// machine, a host file written again for every input, and a failure report for a property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/scripted_host.hpp"

namespace nzk::fuzz {

// Takes bytes from the front of an input; past its end every byte reads as 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t take() { return used_ < size_ ? data_[used_++] : 0; }
    std::int16_t take16() {
        std::uint8_t low = take();
        return static_cast<std::int16_t>(low | take() << 8);
    }
    const std::uint8_t* rest() const { return data_ + used_; }
    std::size_t rest_size() const { return size_ - used_; }
    std::string rest_string() const { return {reinterpret_cast<const char*>(rest()), rest_size()}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// Every module at its start values and `host` the machine's host with no keys, as
// testing::reset_program_state leaves them, but the machine copied back from its power-on
// state: reset_machine redraws VRAM and the key labels, which costs more than most inputs.
void reset_program(platform::ScriptedHost& host);

// Aborts with `what` when `ok` is false: a broken property is a crash to the fuzzer.
void check(bool ok, const char* what);

// A directory of the target's own under $TMPDIR, else under /dev/shm when `in_memory` asks
// for it and there is one (creating and removing files there is cheaper), else under /tmp;
// removed with everything in it when the process ends normally or a property breaks.
std::string make_scratch_directory(bool in_memory = false);
void remove_tree(const std::string& path);

// One host file that every input replaces: rewriting an open file is far cheaper than
// creating one, and its DOS name is looked up once.
class HostFile {
public:
    HostFile();
    void write(const std::uint8_t* data, std::size_t size);
    const char* dos_path() const { return dos_path_.c_str(); }
    // The scratch folder that holds it, and nothing else.
    const std::string& host_folder() const { return folder_; }

private:
    int fd_;
    std::string folder_;
    std::string dos_path_;
};

}  // namespace nzk::fuzz
