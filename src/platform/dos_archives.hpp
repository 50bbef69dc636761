// Archives and compressed files beneath the DOS calls, read through libarchive: an archive
// (told by its content) is a folder whose members are its files and folders, and a
// compressed file reads as its text. Nothing is written to the host: members are read in
// memory or streamed, and a member's name is only a name within its archive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_internal.hpp"

namespace nzk::platform::dos {

struct Archive;

// A file or a folder the DOS file system names: on the host, or inside an archive.
struct Place {
    std::string host;  // the host file or folder; inside an archive, the host file it is in
    std::shared_ptr<Archive> archive;  // the archive the place is in; null on the host
    std::uint32_t member = 0;          // the member of `archive`; 0 is its root folder
};

// What a file holds, told by its first bytes.
enum class Content { text, compressed, archive, unreadable };

// A host folder, or a folder inside an archive.
bool is_folder(const Place& place);
// A file that is an archive becomes the root folder of that archive. False for any other
// file, with `error` 0, or the DOS error code of an archive that cannot be read.
bool enter_archive(Place& place, std::uint16_t& error);
// In the archive folder `place`, the member DOS calls `dos_name`: `place` moves there.
bool find_member(Place& place, const std::string& dos_name);
// The member of the archive folder `place` spelt `name` as the host spells names (UTF-8):
// its DOS name, and `place` moves there; empty when there is none.
std::string find_member_named(Place& place, const std::string& name);

struct MemberEntry {
    std::string dos_name;
    bool directory;
};
// The members of the archive folder `place` in the order they were named, hidden ones
// (a leading ".", as on the host) left out.
std::vector<MemberEntry> list_members(const Place& folder);

// What the regular host file `fd` holds; the descriptor is left where it was.
Content content_of_host_file(int fd);
// The document in the file `place`: its text, through the decompressor when it is
// compressed. Null with the DOS error code: 5 for an archive (a folder), 13 for one that
// cannot be read or a member that cannot be opened (one that is encrypted).
std::unique_ptr<ByteSource> open_document(const Place& place, std::uint16_t& error);
// The same for a host descriptor read once from its start (a pipe, the standard input),
// told at its first read; what is read to tell its content is kept for the document. An
// archive on it reads as its bytes. Takes the descriptor.
std::unique_ptr<ByteSource> open_stream_document(int fd);

// Archives listed are kept for later looks while they fit the memory bound; every one that
// nothing holds any more is forgotten.
void forget_archives();
// What the archives kept hold, roughly, as the memory bound counts it.
std::size_t archive_bytes_held();

}  // namespace nzk::platform::dos
