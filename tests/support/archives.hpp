// Test support: small archives and compressed files made in memory, the broken and hostile
// ones included. ZIP, TAR and LZH are written byte by byte, so that a test can say exactly
// what a header holds (a name's bytes, a flag, a size that lies); 7z, ISO 9660, CPIO and the
// compressions come from libarchive's writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nzk::testing {

struct Stored {
    enum Kind { file, directory, symlink, hardlink, device };
    Stored(std::string name_, std::string bytes_ = "", Kind kind_ = file, std::string target_ = "")
        : name(std::move(name_)),
          bytes(std::move(bytes_)),
          kind(kind_),
          target(std::move(target_)) {}
    static Stored folder(std::string name) { return {std::move(name), "", directory}; }
    static Stored link(std::string name, std::string target, Kind kind = symlink) {
        return {std::move(name), "", kind, std::move(target)};
    }
    // ZIP: the UTF-8 flag, the encryption flag; a CRC that does not match; a size in the
    // header other than the bytes'.
    Stored& utf8_flag() {
        utf8 = true;
        return *this;
    }
    Stored& encrypted_flag() {
        encrypted = true;
        return *this;
    }
    Stored& wrong_crc() {
        bad_crc = true;
        return *this;
    }
    Stored& claiming(long long size) {
        claimed_size = size;
        return *this;
    }

    std::string name;  // the bytes the header holds
    std::string bytes;
    Kind kind;
    std::string target;  // of a link
    bool utf8 = false;
    bool encrypted = false;
    bool bad_crc = false;
    long long claimed_size = -1;  // -1: the bytes' own
};

std::string zip_archive(const std::vector<Stored>& members);
// ustar, with GNU long-name records for names over 100 bytes.
std::string tar_archive(const std::vector<Stored>& members);
// Stored (-lh0-) members with level-0 headers, paths parted by '\' as on DOS.
std::string lzh_archive(const std::vector<Stored>& members);

// Through libarchive's writer: "7zip", "iso9660", "cpio" (newc).
std::string written_archive(const std::string& format, const std::vector<Stored>& members);
// The bytes compressed: "gzip", "bzip2", "xz", "zstd", "lz4", "compress"; with an archive
// format as well, that archive compressed (a .tar.gz).
std::string compressed(const std::string& filter, const std::string& bytes);

}  // namespace nzk::testing
