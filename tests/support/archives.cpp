/*
 * Turns lists of members into archive bytes held in a string. The ZIP, TAR and LZH builders lay
 * out each header by hand, so a member's claimed size or wrong CRC alters header fields while the
 * real bytes still follow. The remaining formats go through libarchive, whose output reaches the
 * string by a callback; that path takes only name, kind, target and bytes from a member. Several
 * header values depend on what is already written, so offsets and checksums are taken at fixed
 * points in the sequence.
 */
#include "support/archives.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace nzk::testing {

namespace {

// Low byte first, whatever the host's byte order: 0x5A21 becomes 21 5A. Higher bits are dropped.
void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string& out, unsigned long v) {
    put16(out, static_cast<unsigned>(v & 0xFFFF));
    put16(out, static_cast<unsigned>(v >> 16 & 0xFFFF));
}

// The bit-by-bit reflected CRC-32 that ZIP uses: it starts from all ones and is inverted at the
// end, so empty input gives 0.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// The CRC that LZH headers carry; unlike crc32 it starts at 0 and is not inverted.
std::uint16_t crc16(const std::string& bytes) {
    std::uint16_t crc = 0;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// A claim of 0 counts as a claim; only negative values fall back to the real length. The fallback
// ignores a link's target, so zip_archive calls this only when a size is claimed.
unsigned long size_of(const Stored& m) {
    return m.claimed_size >= 0 ? static_cast<unsigned long>(m.claimed_size) : m.bytes.size();
}

// What a member holds: a link holds its target, as ZIP keeps it.
std::string payload(const Stored& m) {
    return m.kind == Stored::symlink ? m.target : m.bytes;
}

}  // namespace

std::string zip_archive(const std::vector<Stored>& members) {
    std::string out, central;
    for (const Stored& m : members) {
        std::string data = payload(m);
        if (m.encrypted) data = std::string(12, '\x5A') + data;  // a header no key opens
        unsigned flags = (m.encrypted ? 1 : 0) | (m.utf8 ? 0x800 : 0);
        std::uint32_t crc = crc32(payload(m)) ^ (m.bad_crc ? 0x1234 : 0);
        // The stored size includes the 12 encryption bytes, the unpacked size below does not: a
        // 5-byte encrypted file gives 17 and 5. A claimed size replaces both.
        unsigned long size = m.claimed_size >= 0 ? size_of(m) : data.size();
        // Taken before the local header is appended, because the central record must point at that
        // header's first byte.
        unsigned long offset = out.size();
        auto header = [&](std::string& to, bool central_record) {
            put32(to, central_record ? 0x02014b50 : 0x04034b50);
            if (central_record) put16(to, 0x0314);  // made on Unix: the mode says the kind
            put16(to, 20);
            put16(to, flags);
            put16(to, 0);       // stored
            // DOS time keeps the hour from bit 11 up (12 << 11); the date is years since 1980,
            // month and day: 45 << 9 | 1 << 5 | 1.
            put16(to, 0x6000);  // 12:00
            put16(to, 0x5A21);  // 2025-01-01
            put32(to, crc);
            put32(to, size);
            put32(to, m.claimed_size >= 0 ? size_of(m) : payload(m).size());
            put16(to, static_cast<unsigned>(m.name.size()));
            put16(to, 0);
            if (central_record) {
                put16(to, 0);
                put16(to, 0);
                put16(to, 0);
                unsigned long mode = m.kind == Stored::directory ? 040755
                                     : m.kind == Stored::symlink ? 0120777
                                                                 : 0100644;
                // The Unix mode sits in the upper 16 bits; 0x10 in the low byte is the DOS
                // directory attribute.
                put32(to, mode << 16 | (m.kind == Stored::directory ? 0x10 : 0));
                put32(to, offset);
            }
            to += m.name;
        };
        header(out, false);
        out += data;
        header(central, true);
    }
    unsigned long central_at = out.size();
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(members.size()));
    put16(out, static_cast<unsigned>(members.size()));
    put32(out, central.size());
    put32(out, central_at);
    put16(out, 0);
    return out;
}

std::string tar_archive(const std::vector<Stored>& members) {
    std::string out;
    auto record = [&out](const std::string& name, char type, unsigned long size,
                         const std::string& link, const std::string& data) {
        std::string h(512, '\0');
        // A longer name is cut here; its full form travels in the 'L' record written before this
        // one.
        std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
        std::snprintf(h.data() + 100, 8, "%07o", type == '5' ? 0755 : 0644);
        std::snprintf(h.data() + 108, 8, "%07o", 0);
        std::snprintf(h.data() + 116, 8, "%07o", 0);
        std::snprintf(h.data() + 124, 12, "%011lo", size);
        std::snprintf(h.data() + 136, 12, "%011o", 1700000000);
        h[156] = type;
        std::memcpy(h.data() + 157, link.data(), std::min<std::size_t>(link.size(), 100));
        // Six bytes, so the literal's terminating NUL is copied as part of the magic.
        std::memcpy(h.data() + 257, "ustar", 6);
        h[263] = '0';
        h[264] = '0';
        // The checksum is defined with its own field read as eight spaces, so this must follow
        // every other field. The result then overwrites seven of them with six digits and a NUL.
        std::memset(h.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h.data() + 148, 8, "%06o", sum);
        out += h;
        out += data;
        // Pads data to whole 512-byte blocks. The outer modulo keeps exact multiples unpadded: 513
        // bytes get 511 zeros, 512 get none.
        out.append((512 - data.size() % 512) % 512, '\0');
    };
    for (const Stored& m : members) {
        if (m.name.size() > 100) record("././@LongLink", 'L', m.name.size() + 1, "", m.name + '\0');
        char type = m.kind == Stored::directory  ? '5'
                    : m.kind == Stored::symlink  ? '2'
                    : m.kind == Stored::hardlink ? '1'
                    : m.kind == Stored::device   ? '3'
                                                 : '0';
        bool data = m.kind == Stored::file;
        record(m.name, type, data ? size_of(m) : 0, m.target, data ? m.bytes : "");
    }
    // Two zero blocks mark the end of a TAR archive.
    out.append(1024, '\0');
    return out;
}

std::string lzh_archive(const std::vector<Stored>& members) {
    std::string out;
    for (const Stored& m : members) {
        bool directory = m.kind == Stored::directory;
        std::string name = m.name;
        if (directory && (name.empty() || name.back() != '\\')) name += '\\';
        std::string h;
        h += directory ? "-lhd-" : "-lh0-";
        // The packed size is the real one even when a size is claimed, so a reader can still step
        // to the next header; the claim changes only the original size.
        put32(h, directory ? 0 : m.bytes.size());
        put32(h, directory ? 0 : size_of(m));
        put32(h, 0x5A216000);  // 2025-01-01 12:00
        h.push_back(directory ? 0x10 : 0x20);
        h.push_back(0);  // level 0
        h.push_back(static_cast<char>(name.size()));
        h += name;
        put16(h, directory ? 0 : crc16(m.bytes) ^ (m.bad_crc ? 0x1234 : 0));
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        // The length excludes itself and the checksum byte: 22 fixed bytes plus the name, so a
        // 5-byte name gives 27. It must fit one byte, which limits names to 233 bytes.
        out.push_back(static_cast<char>(h.size()));
        out.push_back(static_cast<char>(sum & 0xFF));
        out += h;
        if (!directory) out += m.bytes;
    }
    // A zero header length ends the archive.
    out.push_back('\0');
    return out;
}

namespace {

// Names given to libarchive's writer in UTF-8, whatever the test's locale.
struct Utf8Locale {
    Utf8Locale() {
        // Created once and kept for later calls. uselocale affects only the calling thread, and
        // the destructor restores the old locale even when check throws.
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        previous = uselocale(utf8);
    }
    ~Utf8Locale() { uselocale(previous); }
    locale_t previous;
};

la_ssize_t append(struct archive*, void* data, const void* buffer, std::size_t n) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), n);
    // Returning the full count tells libarchive that the whole buffer was taken.
    return static_cast<la_ssize_t>(n);
}

void check(int result, struct archive* a) {
    // libarchive's codes fall as severity rises, so warnings pass and only worse results throw.
    if (result < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
}

std::string write_with(const std::string& format, const std::string& filter,
                       const std::vector<Stored>& members) {
    Utf8Locale utf8;
    std::string out;
    struct archive* a = archive_write_new();
    check(archive_write_set_format_by_name(a, format.c_str()), a);
    if (!filter.empty()) check(archive_write_add_filter_by_name(a, filter.c_str()), a);
    // A last block of 1 byte means the output is not padded to a full block.
    archive_write_set_bytes_in_last_block(a, 1);
    check(archive_write_open(a, &out, nullptr, append, nullptr), a);
    for (const Stored& m : members) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, m.name.c_str());
        archive_entry_set_mtime(e, 1700000000, 0);
        archive_entry_set_size(e, 0);
        switch (m.kind) {
            case Stored::directory:
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
                break;
            case Stored::symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_symlink_utf8(e, m.target.c_str());
                break;
            default:
                // Hard links and devices also land here and become regular files.
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
        }
        check(archive_write_header(a, e), a);
        if (m.kind == Stored::file) archive_write_data(a, m.bytes.data(), m.bytes.size());
        archive_entry_free(e);
    }
    // Closing pushes out what the filter and format still buffer, so `out` is complete only after
    // this.
    check(archive_write_close(a), a);
    archive_write_free(a);
    return out;
}

}  // namespace

std::string written_archive(const std::string& format, const std::vector<Stored>& members) {
    return write_with(format, "", members);
}

std::string compressed(const std::string& filter, const std::string& bytes) {
    // The raw format writes one entry's data without any header, so the result is just the
    // filter's output and the name "data" is not stored.
    return write_with("raw", filter, {{"data", bytes}});
}

}  // namespace nzk::testing
