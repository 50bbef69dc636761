// DOS's view of the host file system: drive A: is the host root "/", names are 8.3 in upper
// case (long host names get stable aliases such as LONGNA~1.TXT), host names are shown in
// Shift-JIS where they convert, and errors come back as DOS error codes. An archive is a
// folder whose members are its files (A:\DOCS\OLD.LZH\README.DOC), and a compressed file
// reads as its text. In dos_names, dos_volumes, dos_handles, dos_text and dos_archives.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/encoding.hpp"

namespace nzk::platform {

constexpr std::uint16_t dos_error_file_not_found = 2;
constexpr std::uint16_t dos_error_path_not_found = 3;
constexpr std::uint16_t dos_error_access_denied = 5;
constexpr std::uint16_t dos_error_invalid_handle = 6;
// A broken archive or compressed file, or an archive member that cannot be opened.
constexpr std::uint16_t dos_error_invalid_data = 13;
constexpr std::uint16_t dos_error_no_more_files = 18;
// A file that exists but cannot be opened for reading (no permission, a socket, a terminal,
// a loop of links), as DOS says of a file another program holds: it is never a folder.
constexpr std::uint16_t dos_error_sharing_violation = 32;

// int 21h AH=3Dh, read access. Returns 0 and the handle in `ax`, or nonzero (carry) and
// the DOS error code in `ax`.
int dos_open(const char* path, std::uint16_t& ax);
// int 21h AH=3Eh.
void dos_close(std::uint16_t handle);

// The C library's text-mode streams ("rt"): CR LF reads as LF, a lone CR stays, the byte
// 1Ah ends the file, a read error counts as the end.
int text_open(const char* path);  // a stream number, or -1
// fgets: at most size-1 bytes, ending after the first LF; NUL-terminated. Returns the
// number of bytes stored, 0 at the end of the file.
int text_read_line(int stream, char* buffer, int size);
// The stream's bytes not yet read, in place, up to the end-of-file byte: CR LF is not yet
// read as LF (as text_read_line reads it); the caller does that, and may change the bytes
// it is shown. At least `least` bytes unless the file ends sooner (then all that is left;
// 0 at its end). The view lasts until the next call on the stream, and
// `text_view_overread` bytes past its end may be loaded (their values are unspecified).
// text_take marks `count` bytes of it as read.
constexpr std::size_t text_view_overread = 64;
std::size_t text_view(int stream, std::size_t least, char** data);
void text_take(int stream, std::size_t count);
void text_close(int stream);
// int 21h AX=4400h on the stream's handle: true when it reads a device (a pipe, a FIFO, a
// character device) rather than a file.
bool text_is_device(int stream);
// How far the stream has read: the bytes of its file read so far and the file's size as it
// is now, or, where no size is known (a pipe, a compressed file, an archive member), the
// bytes read so far and a total of 0.
void text_progress(int stream, std::uint64_t& done, std::uint64_t& total);

// The library's full-path conversion: drive, root, current directory of the drive,
// '.' and '..' resolved, '/' read as '\'. Returns 0, or 1 when the result does not fit or
// there is none: a drive that is not there, a relative name when the host working
// directory has gone. Drives other than A: have no current directory but their root.
int make_full_path(char* out, const char* path, int limit);
// make_full_path, but a full path too long for `limit` whose folder exists is given on a
// drive of its own that shows that folder as its root, as dos_path_of gives a deep file
// ("B:\NOTES.TXT", "C:\*.TXT"). Returns 1 where neither fits.
int make_reachable_path(char* out, const char* path, int limit);

// Find first / find next (int 21h AH=4Eh/4Fh) on a find record.
struct FindRecord {
    std::uint8_t attribute = 0;  // 10h for a directory
    char name[13] = {};          // 8.3, upper case, NUL-terminated
    // Private to the machine: where the search stands.
    std::uint32_t search = 0;
    std::uint32_t position = 0;
};
// Returns 0 when an entry was found, else a DOS error code (18: no more files).
int dos_find_first(const char* pattern, std::uint8_t attribute_mask, FindRecord& record);
int dos_find_next(FindRecord& record);

// Host side, for the launcher and tests: the DOS full path of a host path, and back.
// The host path is resolved as the kernel resolves it (symbolic links, ".."). One whose
// DOS path would be longer than `limit` is put on a drive of its own (B:, C:, ...), which
// shows its folder, or the directory itself, as its root, as SUBST does: "B:\NOTES.TXT".
// Empty for a relative path when the host working directory has gone.
std::string dos_path_of(const std::string& host_path, std::size_t limit = std::string::npos);
// Empty when the DOS path names nothing on the host; `error` gets the DOS error code.
std::string host_path_of(const std::string& dos_path, std::uint16_t* error = nullptr);
// True when the host path names a folder of the DOS file system: a host folder, an archive,
// or a folder inside one (docs/old.lzh/sub).
bool names_folder(const std::string& host_path);
// Host side, for the launcher's copy-through: copies the bytes of the archive member at a
// host path (docs/old.lzh/README.DOC), as the archive holds them, to the descriptor `out`.
// 0 when copied (or the reader went away), 1 when it cannot be read, -1 when the path names
// no member of an archive.
int copy_member(const std::string& host_path, int out);
// True when the file at the DOS path reads as its own bytes: no archive member, no
// compressed file (for tests that hold what text_open reads against the file's bytes).
bool reads_as_itself(const char* dos_path);

// The encoding of the text files opened with text_open; they are read as CP932 whatever
// they are. Automatic unless the user chose one.
void set_text_encoding(Encoding encoding);

// The standard input as the file `dos_name` (a full DOS path whose name no host file can
// have): opening that name opens a copy of `fd`. Its bytes are read once.
void use_standard_input(int fd, const std::string& dos_name);

// The settings file the launcher chose as the program's NZK.CFG, `dos_name` (a full DOS
// path): opening that name opens a copy of `fd`, or fails as a file that is not there when
// `fd` is -1 (no settings file is to be read), whatever the host has under that name.
void use_settings_file(int fd, const std::string& dos_name);

// The host working directory becomes the current directory of drive A:, drive A: alone
// is there, and nothing is open: handles and streams are closed, searches forgotten. The
// names given to host files stay as they were.
void reset_file_system();

// As reset_file_system, and the names given to host files are forgotten too: a DOS path
// given before may name another file afterwards. For long runs of tests, whose folders
// would otherwise keep every name they ever had.
void reset_file_system_and_names();

}  // namespace nzk::platform
