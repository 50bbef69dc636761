// What the parts of the DOS file system share: host names as DOS names (dos_names.cpp), DOS
// paths on the drives and host folders (dos_volumes.cpp), the handles, the standard input and
// the searches (dos_handles.cpp), the text streams (dos_text.cpp), and the sources of their
// bytes, archives among them (dos_archives.hpp). Nothing outside these files includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nzk::platform::dos {

// Where a handle or a text stream takes its bytes from: a host descriptor, a decompressor,
// an archive member.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes; 0 at the end, after a read error, or once the user stops the work.
    virtual std::size_t read(std::uint8_t* into, std::size_t size) = 0;
    // A device (a pipe, a FIFO, a character device) rather than a file or a member.
    virtual bool is_device() const { return false; }
    // Where the reading stands in a host file read as it is: bytes read and the file's size,
    // as they are now (it may grow or shrink). False where there is no such file.
    virtual bool place_in_file(std::uint64_t& /*position*/, std::uint64_t& /*size*/) const {
        return false;
    }
    // The bytes taken from the host so far, where the source reads ahead of what it gives
    // (a stream read to tell what it holds); false where what it gave is the count.
    virtual bool bytes_taken(std::uint64_t& /*bytes*/) const { return false; }
};

// True when the user asks to stop the work that reads `fd` (-1: work that waits for no
// descriptor); the host may present the screen meanwhile (Host::busy).
bool stop_requested(int fd);

// --- names (dos_names.cpp) -------------------------------------------------------------

// Entries named in a folder: a host folder by its host names, an archive folder by its
// members' names.
struct DirectoryTable {
    std::unordered_map<std::string, std::size_t> index_of_host;  // host name -> its place below
    std::unordered_map<std::string, std::string> host_of_dos;    // DOS name -> host name
    std::vector<std::string> order;  // host names in the order they were named
    std::vector<std::string> dos;    // their DOS names
    // A host folder's last listing: each entry's type as readdir gave it (entry_unlisted
    // where the listing did not hold it), and the entries in the order it gave them, which
    // the next listing mostly repeats: a name found at its old place costs no hashing.
    std::vector<std::uint8_t> type;
    std::vector<std::size_t> listing;
    // Alias base and extension ("LONGNA.TXT" for LONGNA~n.TXT) -> the next number to try:
    // every lower one is taken, so naming a folder costs one pass, not one per name.
    std::unordered_map<std::string, int> next_alias;
    bool listed = false;  // the last listing succeeded

    // The DOS name of a host name, or empty.
    std::string dos_of(const std::string& host_name) const {
        auto hit = index_of_host.find(host_name);
        return hit == index_of_host.end() ? std::string() : dos[hit->second];
    }
};
// Not one of readdir's DT_ values.
constexpr std::uint8_t entry_unlisted = 0xFF;

std::string to_cp932(const std::string& utf8, bool& converted);
std::string to_utf8(const std::string& sjis, bool& converted);
// ASCII letters in upper case, the second bytes of double-byte characters untouched.
std::string dos_upper(const std::string& name);
std::string join_host(const std::string& dir, const std::string& name);
bool host_exists(const std::string& path);
bool is_host_directory(const std::string& path);
// Names new entries of a host directory; names given before stay as they were.
DirectoryTable& refresh(const std::string& dir);
// Every name given to a host file is forgotten.
void forget_names();
// Names the entries `names` (UTF-8 where they convert, as host names are) that `table` has
// not named yet, as refresh names a host folder's.
void name_entries(DirectoryTable& table, const std::vector<std::string>& names);
// The host name in `dir` that DOS calls `dos_name`, or empty.
std::string find_host_name(const std::string& dir, const std::string& dos_name);
// The DOS name of a host entry of `dir`, or empty.
std::string dos_name_of(const std::string& dir, const std::string& host_name);
// DOS path components, split at '\' or '/' outside double-byte characters.
std::vector<std::string> split_dos(const std::string& path);

// --- volumes (dos_volumes.cpp) ---------------------------------------------------------

// The host working directory, or empty with `found` false when it has gone.
std::string host_working_directory(bool& found);
// The folder a drive shows as its root, or empty when the drive is not there.
const std::string& drive_root(int drive);
// The full DOS path, drive and root first, with no limit; false when there is none (a
// drive that is not there, a relative name without a current directory).
bool full_path(const std::string& s, std::string& full);
// The host folder of a DOS full path's drive and the path's components below its root.
bool split_full_path(const std::string& dos_path, std::string& dir,
                     std::vector<std::string>& parts);

struct Place;  // dos_archives.hpp
// What a DOS path names, on the host or inside an archive; false with the DOS error code
// (2 or 3) when it names nothing.
bool resolve(const std::string& dos_path, Place& place, std::uint16_t& error);
// From the folder `place` down the DOS names `parts`: the files on the way that are
// archives are entered as folders.
bool walk(Place& place, const std::vector<std::string>& parts, std::uint16_t& error);
// True when `place` is a folder, or a file that is an archive, which `place` then becomes
// the root of.
bool enter_folder(Place& place, std::uint16_t& error);

// --- handles (dos_handles.cpp) ---------------------------------------------------------

// A descriptor of the host file for reading, or -1 with the DOS error code in `error`.
int open_host(const std::string& host_path, std::uint16_t& error);
// Reads the descriptor in order, and closes it at the end; adds the bytes read to `*taken`
// unless it is null.
std::unique_ptr<ByteSource> descriptor_source(int fd, std::uint64_t* taken = nullptr);
// For a name the launcher gave a file of its own (the standard input, the settings file):
// `named` is set, and the result is a copy of that file's descriptor, or -1 when the name
// stands for no file. For any other name, -1.
int open_named_input(const char* path, bool& named);
// Every handle closed and every search forgotten.
void reset_handles();

// --- text streams (dos_text.cpp) -------------------------------------------------------

// Every stream closed.
void reset_streams();

}  // namespace nzk::platform::dos
