// Archives and compressed files through libarchive. A file's content says what it is: an
// archive is listed once into a tree of members (kept while it fits the memory bound), a
// member is read by reading the archive again up to it, an archive inside an archive is read
// into memory, and a compressed file or member is decompressed as it is read. Nothing is
// ever written to the host, and a member's name never leaves its archive.
#include "platform/dos_archives.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <unordered_map>

#include "platform/dos_files.hpp"
#include "platform/machine.hpp"

namespace nzk::platform::dos {

namespace {

using Support = int (*)(struct archive*);

// The formats and compressions that open. Left out on purpose: mtree (its entries name host
// files to read), the filters that run other programs (lrzip, lzop, grzip), uuencoded text,
// which a document may well hold, and the old lzma format, whose few bytes of header many a
// binary file begins with.
constexpr Support format_support[] = {
    archive_read_support_format_lha,
    archive_read_support_format_zip,
    archive_read_support_format_tar,
    archive_read_support_format_7zip,
    archive_read_support_format_cab,
    archive_read_support_format_iso9660,
    archive_read_support_format_cpio,
    archive_read_support_format_rar,
    archive_read_support_format_rar5,
    // No archive: a compressed file's text, or nothing at all.
    archive_read_support_format_raw,
    archive_read_support_format_empty,
};
constexpr Support filter_support[] = {
    archive_read_support_filter_gzip,     archive_read_support_filter_bzip2,
    archive_read_support_filter_xz,       archive_read_support_filter_lzip,
    archive_read_support_filter_zstd,     archive_read_support_filter_lz4,
    archive_read_support_filter_compress,
};

// How each format spells the names it does not declare (a UTF-8 flag, UTF-16 names):
// archives from DOS and Windows in the code page of Japanese DOS, where '\' also parts a
// path, the others in UTF-8 (or bytes as they are).
struct NameRule {
    int format;
    const char* module;  // libarchive's name for the format's options, when it has a charset
    bool backslash_separates;
};
constexpr NameRule name_rules[] = {
    {ARCHIVE_FORMAT_LHA, "lha", true},        {ARCHIVE_FORMAT_ZIP, "zip", true},
    {ARCHIVE_FORMAT_CAB, "cab", true},        {ARCHIVE_FORMAT_RAR, "rar", true},
    {ARCHIVE_FORMAT_RAR_V5, nullptr, true},   {ARCHIVE_FORMAT_7ZIP, nullptr, true},
    {ARCHIVE_FORMAT_TAR, nullptr, false},     {ARCHIVE_FORMAT_CPIO, nullptr, false},
    {ARCHIVE_FORMAT_ISO9660, nullptr, false},
};

constexpr std::size_t block_size = 64 * 1024;
// Bytes of a host file read between two looks for a stop.
constexpr std::size_t look_every = 256 * 1024;
// Memory held for an archive, besides the bytes of one read into memory: its members and
// their names, counted as about this much a member and four times its name.
constexpr std::size_t member_cost = 256;
// A link leads through at most this many others.
constexpr int link_depth = 8;

// The bytes that archives read into memory and their member lists may take: the DOS heap's
// limit where the user set one, else this.
std::size_t memory_bound() {
    return machine.heap_limit != 0 ? machine.heap_limit : std::size_t{512} << 20;
}

// libarchive converts names into the locale's character set: in UTF-8, every name whose
// archive says what it is arrives in UTF-8, whatever the user's locale.
class Utf8Names {
public:
    Utf8Names() {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (utf8 != static_cast<locale_t>(0)) previous_ = uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

// The supports that libarchive serves itself: one that would run another program (it says
// so with a warning) is never registered.
struct Supports {
    std::vector<Support> formats;
    std::vector<Support> filters;
};
const Supports& own_supports() {
    static const Supports supports = [] {
        // libarchive turns every member's time into local time: without TZ, the C library
        // looks at /etc/localtime again for each (a ZIP of 100,000 members: half its listing).
        setenv("TZ", ":/etc/localtime", 0);
        Supports out;
        auto add = [](std::vector<Support>& to, Support s) {
            struct archive* probe = archive_read_new();
            if (probe != nullptr && s(probe) == ARCHIVE_OK) to.push_back(s);
            archive_read_free(probe);
        };
        for (Support s : format_support) add(out.formats, s);
        for (Support s : filter_support) add(out.filters, s);
        return out;
    }();
    return supports;
}

std::string charset_options(const char* charset) {
    std::string out;
    for (const NameRule& rule : name_rules) {
        if (rule.module == nullptr) continue;
        out += (out.empty() ? "" : ",") + std::string(rule.module) + ":hdrcharset=" + charset;
    }
    return out;
}

// The options that make the formats of `name_rules` give their names in UTF-8; with
// `as_bytes`, their bytes one for one (as Latin-1), for a name that is no CP932.
const std::string& name_options(bool as_bytes) {
    static const std::string utf8 = charset_options("CP932");
    static const std::string bytes = charset_options("ISO-8859-1");
    return as_bytes ? bytes : utf8;
}

// The bytes of a name given as Latin-1 in UTF-8.
std::string latin1_bytes(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<std::uint8_t>(utf8[i]);
        if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            out.push_back(static_cast<char>((b & 0x1F) << 6 | (utf8[++i] & 0x3F)));
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

bool backslash_separates(int format) {
    for (const NameRule& rule : name_rules) {
        if (rule.format == format) return rule.backslash_separates;
    }
    return false;
}

// What a reader reads: a regular host file at any offset, bytes in memory, or a source read
// once from its start.
struct Input {
    int fd = -1;
    bool owns_fd = false;
    std::shared_ptr<const std::vector<std::uint8_t>> memory;
    std::unique_ptr<ByteSource> stream;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;           // of the file or the memory
    std::vector<std::uint8_t> block;  // read last, from `block_offset` on
    std::uint64_t block_offset = 0;
    // While a stream's content is told: what it gave, to be read again.
    std::vector<std::uint8_t>* kept = nullptr;
    // What a stream threw inside libarchive (the host ends the program for a signal): it is
    // thrown again once libarchive has returned, never through its frames.
    std::exception_ptr thrown;
    // A header may ask for gigabytes of a file (a CPIO name's length): the user may stop
    // the reads between their blocks.
    std::uint64_t since_look = 0;
    bool stopped = false;

    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        if (owns_fd && fd >= 0) close(fd);
    }
    bool seekable() const { return !stream; }
    // The descriptor the host waits for while this is read: none for memory, and a stream
    // asks for itself.
    int busy_fd() const { return stream || memory ? -1 : fd; }
};

la_ssize_t read_input_block(Input& in, const void** buffer);

la_ssize_t read_input(struct archive*, void* data, const void** buffer) {
    Input& in = *static_cast<Input*>(data);
    try {
        return read_input_block(in, buffer);
    } catch (...) {
        in.thrown = std::current_exception();
        return ARCHIVE_FATAL;
    }
}

la_ssize_t read_input_block(Input& in, const void** buffer) {
    if (in.memory) {
        std::size_t n = in.offset < in.size ? static_cast<std::size_t>(in.size - in.offset) : 0;
        *buffer = in.memory->data() + in.offset;
        in.offset += n;
        return static_cast<la_ssize_t>(n);
    }
    // A seek back into the block read last (a ZIP's next header) takes it from there.
    if (!in.stream && in.offset >= in.block_offset &&
        in.offset < in.block_offset + in.block.size()) {
        auto at = static_cast<std::size_t>(in.offset - in.block_offset);
        *buffer = in.block.data() + at;
        in.offset += in.block.size() - at;
        return static_cast<la_ssize_t>(in.block.size() - at);
    }
    in.block.resize(block_size);
    ssize_t n = 0;
    if (in.stream) {
        n = static_cast<ssize_t>(in.stream->read(in.block.data(), in.block.size()));
    } else {
        if ((in.since_look += block_size) >= look_every && !in.stopped) {
            in.since_look = 0;
            in.stopped = stop_requested(in.busy_fd());
        }
        if (in.stopped) return ARCHIVE_FATAL;
        do {
            n = pread(in.fd, in.block.data(), in.block.size(), static_cast<off_t>(in.offset));
        } while (n < 0 && errno == EINTR);
        if (n < 0) n = 0;  // a read error ends the file
    }
    in.block.resize(static_cast<std::size_t>(n));
    in.block_offset = in.offset;
    in.offset += static_cast<std::uint64_t>(n);
    if (in.kept != nullptr) in.kept->insert(in.kept->end(), in.block.begin(), in.block.end());
    *buffer = in.block.data();
    return n;
}

void throw_again(const Input& in) {
    if (in.thrown) std::rethrow_exception(in.thrown);
}

la_int64_t seek_input(struct archive*, void* data, la_int64_t offset, int whence) {
    Input& in = *static_cast<Input*>(data);
    la_int64_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? static_cast<la_int64_t>(in.offset)
                                           : static_cast<la_int64_t>(in.size);
    la_int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    in.offset = std::min(static_cast<std::uint64_t>(to), in.size);
    return static_cast<la_int64_t>(in.offset);
}

la_int64_t skip_input(struct archive*, void* data, la_int64_t request) {
    Input& in = *static_cast<Input*>(data);
    std::uint64_t left = in.size - std::min(in.offset, in.size);
    auto n = std::min(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)), left);
    in.offset += n;
    return static_cast<la_int64_t>(n);
}

struct ReaderFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReaderFree>;

// A reader of `in` with every format and compression that opens, or with the compressions
// alone (`decompress_only`: its one entry is the decompressed bytes); null when libarchive
// cannot start. Call it, and use the reader, under Utf8Names.
Reader open_reader(Input& in, bool names_as_bytes = false, bool decompress_only = false) {
    Reader reader(archive_read_new());
    if (!reader) return nullptr;
    const Supports& supports = own_supports();
    if (decompress_only) {
        archive_read_support_format_raw(reader.get());
        archive_read_support_format_empty(reader.get());
    } else {
        for (Support s : supports.formats) s(reader.get());
    }
    for (Support s : supports.filters) s(reader.get());
    archive_read_set_options(reader.get(), name_options(names_as_bytes).c_str());
    archive_read_set_read_callback(reader.get(), read_input);
    if (in.seekable()) {
        archive_read_set_seek_callback(reader.get(), seek_input);
        archive_read_set_skip_callback(reader.get(), skip_input);
    }
    archive_read_set_callback_data(reader.get(), &in);
    if (archive_read_open1(reader.get()) != ARCHIVE_OK) return nullptr;
    return reader;
}

// What the reader holds, once its first header has been read with `result`.
Content content_after(struct archive* reader, int result) {
    int format = archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK;
    // An archive without a single member is no folder worth showing, and a file that starts
    // with NUL bytes reads as an empty TAR: both are documents.
    if (format == ARCHIVE_FORMAT_RAW || format == ARCHIVE_FORMAT_EMPTY || result == ARCHIVE_EOF) {
        return archive_filter_code(reader, 0) == ARCHIVE_FILTER_NONE ? Content::text
                                                                     : Content::compressed;
    }
    return result == ARCHIVE_FATAL ? Content::unreadable : Content::archive;
}

// A file's identity on the host, to tell a listing that is out of date.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const Identity&) const = default;
};
Identity identity_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

struct ArchiveMember {
    std::string name;          // in its folder, as the archive spells it (UTF-8 where it says)
    std::uint32_t folder = 0;  // the member that holds it
    std::int64_t entry = -1;   // the archive's entry that holds its bytes; -1 for a folder
    bool directory = false;
    bool encrypted = false;
};

struct ArchiveFolder {
    std::unordered_map<std::string, std::uint32_t> children;  // name -> member
    DirectoryTable names;                                     // given when first asked
    bool named = false;
};

struct Archive {
    std::string host;  // the host file it is read from, or the one the bytes come from
    Identity identity;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // when it is read from memory
    std::vector<ArchiveMember> members;                      // the root folder first
    std::unordered_map<std::uint32_t, ArchiveFolder> folders;
    std::map<std::uint32_t, std::shared_ptr<Archive>> inner;  // members that are archives
    std::weak_ptr<Archive> outer;                             // the one it is a member of
    std::size_t footprint = 0;  // memory it holds itself, roughly (held() adds its inner ones)
    bool compressed = false;    // the whole archive, as a .tar.gz is: read through a decompressor
    // A listing the user stopped: it serves the looks of the work it was stopped in (the
    // dialog looks at a folder several times), and is listed again for the next.
    bool partial = false;
    std::uint64_t work = 0;
};

namespace {

// --- sources -----------------------------------------------------------------------------

// The bytes a reader gives of its current entry: a member, or a compressed file's text.
class EntrySource : public ByteSource {
public:
    EntrySource(Reader reader, std::unique_ptr<Input> in)
        : in_(std::move(in)), reader_(std::move(reader)) {}

    // Takes the first block, so that data that cannot be decoded fails the open instead of
    // making an empty document.
    bool prime() { return next_block() || !failed_; }
    // The user stopped the reading.
    bool stopped() const { return stopped_ || in_->stopped; }

    std::size_t read(std::uint8_t* into, std::size_t size) override {
        if (left_ == 0) {
            // Decompression may bring much from little input: the user may stop it between
            // blocks.
            if (ended_) return 0;
            if (stop_requested(in_->busy_fd())) {
                ended_ = true;
                stopped_ = true;
                return 0;
            }
            if (!next_block()) return 0;
        }
        std::size_t n = std::min(size, left_);
        std::memcpy(into, block_, n);
        block_ += n;
        left_ -= n;
        return n;
    }

private:
    // Block by block, so that an error (a CRC that does not match, a member cut short) ends
    // the member after the bytes read before it.
    bool next_block() {
        if (ended_) return false;
        Utf8Names utf8;
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int result = archive_read_data_block(reader_.get(), &block, &size, &offset);
        throw_again(*in_);
        if (result < ARCHIVE_WARN || result == ARCHIVE_EOF) {
            ended_ = true;
            failed_ = result != ARCHIVE_EOF;
            return false;
        }
        block_ = static_cast<const std::uint8_t*>(block);
        left_ = size;
        return size > 0 || next_block();
    }

    std::unique_ptr<Input> in_;
    Reader reader_;  // reads `in_`, and so goes before it
    const std::uint8_t* block_ = nullptr;
    std::size_t left_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool stopped_ = false;
};

// What was read of a stream to tell its content, then the rest of it.
class ReplaySource : public ByteSource {
public:
    ReplaySource(std::vector<std::uint8_t> kept, std::unique_ptr<ByteSource> rest)
        : kept_(std::move(kept)), rest_(std::move(rest)) {}
    std::size_t read(std::uint8_t* into, std::size_t size) override {
        if (at_ < kept_.size()) {
            std::size_t n = std::min(size, kept_.size() - at_);
            std::memcpy(into, kept_.data() + at_, n);
            at_ += n;
            if (at_ == kept_.size()) std::vector<std::uint8_t>().swap(kept_);
            return n;
        }
        return rest_ ? rest_->read(into, size) : 0;
    }

private:
    std::vector<std::uint8_t> kept_;
    std::size_t at_ = 0;
    std::unique_ptr<ByteSource> rest_;
};

std::unique_ptr<ByteSource> entry_source(Reader reader, std::unique_ptr<Input> in,
                                         std::uint16_t& error) {
    // Compressed nothing: a reader past its only header has no data to give.
    if ((archive_format(reader.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_EMPTY) {
        return std::make_unique<ReplaySource>(std::vector<std::uint8_t>{}, nullptr);
    }
    auto source = std::make_unique<EntrySource>(std::move(reader), std::move(in));
    if (!source->prime()) {
        error = dos_error_invalid_data;
        return nullptr;
    }
    return source;
}

// A stream told by its first bytes: the reader stands at its first entry, and `kept` holds
// what the stream gave so far.
struct ToldStream {
    Content content = Content::unreadable;
    std::unique_ptr<Input> in;
    Reader reader;
    std::vector<std::uint8_t> kept;
};

ToldStream tell_stream(std::unique_ptr<ByteSource> stream) {
    ToldStream told;
    told.in = std::make_unique<Input>();
    told.in->stream = std::move(stream);
    told.in->kept = &told.kept;
    told.reader = open_reader(*told.in);
    if (told.reader) {
        archive_entry* entry = nullptr;
        told.content =
            content_after(told.reader.get(), archive_read_next_header(told.reader.get(), &entry));
    }
    told.in->kept = nullptr;
    throw_again(*told.in);
    return told;
}

// The document a told stream holds.
std::unique_ptr<ByteSource> stream_document(ToldStream told, std::uint16_t& error) {
    switch (told.content) {
        case Content::text:
            told.reader.reset();
            return std::make_unique<ReplaySource>(std::move(told.kept), std::move(told.in->stream));
        case Content::compressed:
            return entry_source(std::move(told.reader), std::move(told.in), error);
        case Content::archive:
            error = dos_error_access_denied;  // a folder
            return nullptr;
        case Content::unreadable:
            break;
    }
    error = dos_error_invalid_data;
    return nullptr;
}

// A host stream (a pipe, the standard input) is told what it holds at its first read, when
// the loader shows that it waits for it. Read once, it can be no folder: an archive, or a
// compressed file that cannot be decompressed, reads as its bytes.
class StreamDocument : public ByteSource {
public:
    explicit StreamDocument(int fd) : fd_(fd) {
        struct stat st {};
        device_ = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    }
    ~StreamDocument() override {
        if (fd_ >= 0) close(fd_);
    }
    StreamDocument(const StreamDocument&) = delete;
    StreamDocument& operator=(const StreamDocument&) = delete;

    bool is_device() const override { return device_; }
    // The telling reads tens of KB before it gives a byte: a pipe that waits meanwhile has
    // brought them all the same.
    bool bytes_taken(std::uint64_t& bytes) const override {
        bytes = taken_;
        return true;
    }

    std::size_t read(std::uint8_t* into, std::size_t size) override {
        if (!source_) {
            Utf8Names utf8;
            ToldStream told = tell_stream(descriptor_source(fd_, &taken_));
            fd_ = -1;
            if (told.content == Content::compressed) {
                source_ = std::make_unique<EntrySource>(std::move(told.reader), std::move(told.in));
            } else {
                told.reader.reset();
                source_ = std::make_unique<ReplaySource>(std::move(told.kept),
                                                         std::move(told.in->stream));
            }
        }
        return source_->read(into, size);
    }

private:
    int fd_;
    bool device_;
    std::uint64_t taken_ = 0;  // before source_, which counts into it, is made and gone
    std::unique_ptr<ByteSource> source_;
};

// A new input of what the seekable input `in` reads, from its start.
std::unique_ptr<Input> again(const Input& in) {
    auto out = std::make_unique<Input>();
    out->fd = in.fd;
    out->memory = in.memory;
    out->size = in.size;
    return out;
}

// A reader of an archive's members. A compressed archive is read through a reader of its
// decompressed bytes: a few bytes may decompress to gigabytes inside a single call into the
// archive's reader (a member passed over), and so the user may stop between their blocks.
struct MemberReader {
    std::unique_ptr<Input> owned;  // what the reader reads, unless it is the caller's
    Input* in = nullptr;           // what the reader reads
    EntrySource* decompressed = nullptr;
    Reader reader;  // goes before what it reads

    bool stopped() const {
        return in->stopped || (decompressed != nullptr && decompressed->stopped());
    }
};

// Null `reader` when the archive cannot be read. Call it, and use the reader, under
// Utf8Names.
MemberReader open_members(std::unique_ptr<Input> in, bool compressed, bool names_as_bytes = false) {
    MemberReader out;
    if (compressed) {
        Reader raw = open_reader(*in, false, true);
        throw_again(*in);
        if (!raw) return out;
        archive_entry* e = nullptr;
        // Compressed nothing (the empty format) is an empty stream.
        int result = archive_read_next_header(raw.get(), &e);
        throw_again(*in);
        if (result != ARCHIVE_OK && result != ARCHIVE_EOF) return out;
        auto source = std::make_unique<EntrySource>(std::move(raw), std::move(in));
        out.decompressed = source.get();
        in = std::make_unique<Input>();
        in->stream = std::move(source);
    }
    out.owned = std::move(in);
    out.in = out.owned.get();
    out.reader = open_reader(*out.in, names_as_bytes);
    throw_again(*out.in);
    return out;
}

// An archive of its root folder alone.
std::shared_ptr<Archive> folder_of_nothing() {
    auto archive = std::make_shared<Archive>();
    archive->members.push_back({"", 0, -1, true, false});
    archive->folders[0];
    return archive;
}

// Whether the reader has told an archive's format (it may have been stopped within that
// archive's first header), not a text's.
bool told_archive(struct archive* reader) {
    int format = archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK;
    return format != 0 && format != ARCHIVE_FORMAT_RAW && format != ARCHIVE_FORMAT_EMPTY;
}

// Whether the bytes of a host file or of memory are compressed, told by the compressions
// alone; `in` reads from its start again afterwards. Compressed bytes are then told and
// listed through a reader of their own (open_members): a format reading its first header
// through a decompressor may take gigabytes in one call (a CPIO name that claims them),
// where the user could not stop it.
bool is_compressed(Input& in) {
    Reader raw = open_reader(in, false, true);
    bool compressed = raw && archive_filter_code(raw.get(), 0) != ARCHIVE_FILTER_NONE;
    raw.reset();
    in.offset = 0;
    return compressed;
}

// --- listing -----------------------------------------------------------------------------

// The names of a member's path, or false when the path would leave the archive (absolute,
// with a drive letter, climbing with ".."). With `climbing`, ".." is kept, for a link's
// target to climb among the archive's folders.
bool split_member_path(const std::string& path, bool backslash, bool climbing,
                       std::vector<std::string>& names) {
    names.clear();
    auto separator = [backslash](char c) { return c == '/' || (backslash && c == '\\'); };
    if (path.empty() || separator(path[0])) return false;
    char letter = static_cast<char>(path[0] & ~0x20);
    if (path.size() >= 2 && path[1] == ':' && letter >= 'A' && letter <= 'Z') return false;
    std::string name;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !separator(path[i])) {
            name.push_back(path[i]);
            continue;
        }
        if (name == "..") {
            if (!climbing) return false;
            names.push_back(name);
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    }
    return true;
}

struct Listing {
    Archive& archive;
    bool backslash;
    struct Link {
        std::string target;
        bool hard;
    };
    std::unordered_map<std::uint32_t, Link> links;  // member -> where it leads

    std::uint32_t add(std::uint32_t folder, const std::string& name, bool directory) {
        auto index = static_cast<std::uint32_t>(archive.members.size());
        archive.members.push_back({name, folder, -1, directory, false});
        archive.folders[folder].children.emplace(name, index);
        if (directory) archive.folders[index];
        archive.footprint += member_cost + 4 * name.size();
        return index;
    }

    // The folder `name` in `folder`, made when it is not there. A file of the name gives way
    // to it: the folder's members stay in sight.
    std::uint32_t folder_named(std::uint32_t folder, const std::string& name) {
        auto& children = archive.folders[folder].children;
        auto hit = children.find(name);
        if (hit == children.end()) return add(folder, name, true);
        ArchiveMember& m = archive.members[hit->second];
        if (!m.directory) {
            m.directory = true;
            m.entry = -1;
            links.erase(hit->second);
            archive.folders[hit->second];
        }
        return hit->second;
    }

    // Adds the entry at `index`; false when its name could not be converted (`path` then
    // gives its bytes on a second look).
    bool entry(archive_entry* e, std::int64_t index, const char* path = nullptr) {
        if (path == nullptr) path = archive_entry_pathname(e);
        if (path == nullptr) path = archive_entry_pathname_utf8(e);
        if (path == nullptr) return false;
        std::vector<std::string> names;
        if (!split_member_path(path, backslash, false, names) || names.empty()) return true;
        const char* hard = archive_entry_hardlink(e);
        const char* soft = archive_entry_symlink(e);
        auto type = archive_entry_filetype(e);
        bool link = hard != nullptr || (type == AE_IFLNK && soft != nullptr);
        bool directory = !link && type == AE_IFDIR;
        // Devices, pipes and sockets are no files to read.
        if (!link && !directory && type != AE_IFREG && type != 0) return true;
        std::uint32_t folder = 0;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) folder = folder_named(folder, names[i]);
        if (directory) {
            folder_named(folder, names.back());
            return true;
        }
        // The last of a name wins, as on extraction; a folder of the name stays.
        auto& children = archive.folders[folder].children;
        auto hit = children.find(names.back());
        std::uint32_t member =
            hit == children.end() ? add(folder, names.back(), false) : hit->second;
        ArchiveMember& m = archive.members[member];
        if (m.directory) return true;
        m.entry = index;
        m.encrypted = archive_entry_is_encrypted(e) != 0;
        links.erase(member);
        if (link) links[member] = {hard != nullptr ? hard : soft, hard != nullptr};
        return true;
    }

    // The file a link leads to inside the archive, or 0 (the root, never a file).
    std::uint32_t follow(std::uint32_t member, int depth) {
        auto link = links.find(member);
        if (link == links.end()) return member;
        if (depth == 0) return 0;
        std::vector<std::string> names;
        // A hard link names a path from the root, a symbolic one a path from its folder.
        if (!split_member_path(link->second.target, backslash, !link->second.hard, names) ||
            names.empty()) {
            return 0;
        }
        std::uint32_t at = link->second.hard ? 0 : archive.members[member].folder;
        for (const std::string& name : names) {
            if (!archive.members[at].directory) return 0;
            if (name == "..") {
                if (at == 0) return 0;
                at = archive.members[at].folder;
                continue;
            }
            auto& children = archive.folders[at].children;
            auto hit = children.find(name);
            if (hit == children.end()) return 0;
            at = hit->second;
        }
        if (archive.members[at].directory) return 0;  // a link to a folder would make loops
        return follow(at, depth - 1);
    }

    // Links become the files they lead to; the others leave the listing.
    void resolve_links() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> resolved;
        for (const auto& [member, link] : links)
            resolved.emplace_back(member, follow(member, link_depth));
        for (auto [member, target] : resolved) {
            ArchiveMember& m = archive.members[member];
            if (target == 0) {
                archive.folders[m.folder].children.erase(m.name);
                m.entry = -1;
                continue;
            }
            m.entry = archive.members[target].entry;
            m.encrypted = archive.members[target].encrypted;
        }
        links.clear();
    }
};

// A second look at the entries whose names would not convert: their bytes as they are, to
// be given aliases as host names that do not convert are.
void name_by_bytes(const Input& in, Listing& listing, const std::vector<std::int64_t>& unnamed) {
    MemberReader members = open_members(again(in), listing.archive.compressed, true);
    if (!members.reader) return;
    std::size_t next = 0;
    for (std::int64_t index = 0; next < unnamed.size(); ++index) {
        archive_entry* e = nullptr;
        int result = archive_read_next_header(members.reader.get(), &e);
        throw_again(*members.in);
        if (result == ARCHIVE_EOF || result == ARCHIVE_FATAL) return;
        if (result == ARCHIVE_FAILED || index != unnamed[next]) continue;
        ++next;
        const char* path = archive_entry_pathname(e);
        if (path != nullptr) listing.entry(e, index, latin1_bytes(path).c_str());
    }
}

// Lists the archive that `in` holds. Null when it is none (`content` says what it is then),
// when it cannot be read, or when its members would pass the memory bound (`content` is
// then Content::unreadable). A listing the user stops keeps the members so far, and says so
// in `stopped`.
std::shared_ptr<Archive> list_archive(Input& in, Content& content, bool& stopped) {
    Utf8Names utf8;
    stopped = false;
    content = Content::unreadable;
    bool compressed = is_compressed(in);
    throw_again(in);
    if (in.stopped) return nullptr;  // before anything was told: a file that cannot be read
    MemberReader members = compressed ? open_members(again(in), true)
                                      : MemberReader{nullptr, &in, nullptr, open_reader(in)};
    throw_again(in);
    if (!members.reader) return nullptr;
    std::shared_ptr<Archive> archive = folder_of_nothing();
    archive->compressed = compressed;
    Listing listing{*archive, false, {}};
    std::size_t bound = memory_bound();
    std::vector<std::int64_t> unnamed;  // entries whose names are no CP932
    int failures = 0;
    for (std::int64_t index = 0;; ++index) {
        if (index % 64 == 63 && stop_requested(members.in->busy_fd())) {
            stopped = true;
            break;
        }
        archive_entry* e = nullptr;
        int result = archive_read_next_header(members.reader.get(), &e);
        throw_again(*members.in);
        if (index == 0) {
            // Stopped within an archive's first header: a folder of nothing, for this work.
            if (members.stopped() && told_archive(members.reader.get())) {
                content = Content::archive;
                stopped = true;
                break;
            }
            content = content_after(members.reader.get(), result);
            if (compressed && content == Content::text) content = Content::compressed;
            if (content != Content::archive) return nullptr;
            listing.backslash = backslash_separates(archive_format(members.reader.get()) &
                                                    ARCHIVE_FORMAT_BASE_MASK);
        }
        if (result == ARCHIVE_EOF || result == ARCHIVE_FATAL) break;
        // A member whose header cannot be used is passed over, a few times in a row at most.
        if (result == ARCHIVE_FAILED) {
            if (++failures > 16) break;
            continue;
        }
        failures = 0;
        if (!listing.entry(e, index)) unnamed.push_back(index);
        if (archive->footprint > bound) {
            content = Content::unreadable;
            return nullptr;
        }
    }
    stopped = stopped || members.stopped();
    if (!unnamed.empty() && !stopped) name_by_bytes(in, listing, unnamed);
    listing.resolve_links();
    return archive;
}

// --- the archives kept -------------------------------------------------------------------

void mark_stopped(Archive& archive) {
    archive.partial = true;
    archive.work = host != nullptr ? host->work() : 0;
}

bool serves(const Archive& archive) {
    return !archive.partial || (host != nullptr && host->work() == archive.work);
}

std::vector<std::shared_ptr<Archive>> kept_archives;  // the one used last at the end

// What an archive holds with the inner archives read from it, theirs among them.
std::size_t held(const Archive& archive) {
    std::size_t total = archive.footprint;
    for (const auto& inner : archive.inner) total += held(*inner.second);
    return total;
}

void keep(const std::shared_ptr<Archive>& archive) {
    // A listing again of the same file replaces the one before (a stopped one among them).
    std::erase_if(kept_archives, [&](const std::shared_ptr<Archive>& a) {
        return !a->bytes && !archive->bytes && a->host == archive->host &&
               a->identity == archive->identity;
    });
    kept_archives.push_back(archive);
    std::size_t total = 0;
    for (const auto& a : kept_archives) total += held(*a);
    while (kept_archives.size() > 1 && total > memory_bound()) {
        total -= held(*kept_archives.front());
        kept_archives.erase(kept_archives.begin());
    }
}

// A host file whose first header the user stopped: a folder of nothing for the rest of the
// work, so that the looks that follow do not read it again.
void keep_stopped(const std::string& host_path, const struct stat& st) {
    std::shared_ptr<Archive> archive = folder_of_nothing();
    archive->host = host_path;
    archive->identity = identity_of(st);
    mark_stopped(*archive);
    keep(archive);
}

std::shared_ptr<Archive> kept(const std::string& host_path, const Identity& identity) {
    for (auto it = kept_archives.begin(); it != kept_archives.end(); ++it) {
        if ((*it)->host != host_path || (*it)->identity != identity || (*it)->bytes) continue;
        std::shared_ptr<Archive> archive = *it;
        kept_archives.erase(it);
        if (!serves(*archive)) return nullptr;
        kept_archives.push_back(archive);
        return archive;
    }
    return nullptr;
}

// The input an archive is read from again: its host file, or its bytes.
std::unique_ptr<Input> input_of(const Archive& archive) {
    auto in = std::make_unique<Input>();
    if (archive.bytes) {
        in->memory = archive.bytes;
        in->size = archive.bytes->size();
        return in;
    }
    std::uint16_t error = 0;
    in->fd = open_host(archive.host, error);
    in->owns_fd = true;
    struct stat st {};
    if (in->fd < 0 || fstat(in->fd, &st) != 0) return nullptr;
    in->size = static_cast<std::uint64_t>(st.st_size);
    return in;
}

// The bytes of a member as the archive holds them (decompressed from the archive's own
// compression, not from the member's).
std::unique_ptr<ByteSource> open_member(const Archive& archive, const ArchiveMember& member,
                                        std::uint16_t& error) {
    error = dos_error_invalid_data;
    if (member.directory) {
        error = dos_error_access_denied;
        return nullptr;
    }
    // Never a password prompt: an encrypted member is one that cannot be opened.
    if (member.encrypted || member.entry < 0) return nullptr;
    std::unique_ptr<Input> in = input_of(archive);
    if (!in) return nullptr;
    Utf8Names utf8;
    MemberReader members = open_members(std::move(in), archive.compressed);
    if (!members.reader) return nullptr;
    archive_entry* e = nullptr;
    for (std::int64_t index = 0; index <= member.entry; ++index) {
        if (index % 64 == 63 && stop_requested(members.in->busy_fd())) return nullptr;
        int result = archive_read_next_header(members.reader.get(), &e);
        throw_again(*members.in);
        if (result == ARCHIVE_EOF || result == ARCHIVE_FATAL) return nullptr;
    }
    if (archive_entry_is_encrypted(e)) return nullptr;
    return entry_source(std::move(members.reader), std::move(members.owned), error);
}

ArchiveFolder& named_folder(Archive& archive, std::uint32_t member) {
    ArchiveFolder& folder = archive.folders[member];
    if (!folder.named) {
        std::vector<std::string> names;
        names.reserve(folder.children.size());
        for (const auto& child : folder.children) names.push_back(child.first);
        name_entries(folder.names, names);
        folder.names.listed = true;
        folder.named = true;
    }
    return folder;
}

// All of a source, or false when it would pass the memory bound.
bool read_whole(ByteSource& source, std::vector<std::uint8_t>& bytes) {
    std::size_t bound = memory_bound();
    for (;;) {
        std::size_t at = bytes.size();
        if (at >= bound) return false;
        bytes.resize(at + std::min(block_size, bound - at + 1));
        std::size_t n = source.read(bytes.data() + at, bytes.size() - at);
        bytes.resize(at + n);
        if (n == 0) {
            bytes.shrink_to_fit();  // what the bound counts is what is held
            return true;
        }
    }
}

bool enter_member_archive(Place& place, std::uint16_t& error) {
    Archive& outer = *place.archive;
    auto known = outer.inner.find(place.member);
    if (known != outer.inner.end() && !serves(*known->second)) {
        outer.inner.erase(known);
        known = outer.inner.end();
    }
    if (known != outer.inner.end()) {
        place = {place.host, known->second, 0};
        return true;
    }
    std::unique_ptr<ByteSource> raw = open_member(outer, outer.members[place.member], error);
    if (!raw) return false;
    ToldStream told;
    {
        Utf8Names utf8;
        told = tell_stream(std::move(raw));
    }
    if (told.content != Content::archive) {
        error = told.content == Content::unreadable ? dos_error_invalid_data : 0;
        return false;
    }
    // Read into memory: an archive inside another cannot be read at any offset.
    told.reader.reset();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(told.kept));
    if (!read_whole(*told.in->stream, *bytes)) {
        error = dos_error_invalid_data;
        return false;
    }
    Input in;
    in.memory = bytes;
    in.size = bytes->size();
    Content content = Content::unreadable;
    bool stopped = false;
    std::shared_ptr<Archive> inner = list_archive(in, content, stopped);
    if (!inner) {
        error = dos_error_invalid_data;
        return false;
    }
    inner->host = outer.host;
    inner->bytes = bytes;
    inner->footprint += bytes->size();
    if (stopped) mark_stopped(*inner);
    inner->outer = place.archive;
    outer.inner[place.member] = inner;
    // The archives it is inside hold no more than the bound with it: the inner archives read
    // before give way (they are read again when asked for).
    std::size_t bound = memory_bound();
    std::shared_ptr<Archive> child = inner;
    for (std::shared_ptr<Archive> a = place.archive; a; child = a, a = a->outer.lock()) {
        for (auto it = a->inner.begin(); it != a->inner.end() && held(*a) > bound;) {
            it = it->second == child ? std::next(it) : a->inner.erase(it);
        }
    }
    place = {place.host, inner, 0};
    return true;
}

}  // namespace

bool is_folder(const Place& place) {
    if (!place.archive) return is_host_directory(place.host);
    return place.archive->members[place.member].directory;
}

bool enter_archive(Place& place, std::uint16_t& error) {
    error = 0;
    if (place.archive) {
        return place.archive->members[place.member].directory || enter_member_archive(place, error);
    }
    struct stat st {};
    if (stat(place.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Identity identity = identity_of(st);
    if (std::shared_ptr<Archive> archive = kept(place.host, identity)) {
        place.archive = archive;
        place.member = 0;
        return true;
    }
    Input in;
    in.fd = open_host(place.host, error);
    if (in.fd < 0) {
        error = 0;  // a file that cannot be opened is no folder
        return false;
    }
    in.owns_fd = true;
    in.size = static_cast<std::uint64_t>(st.st_size);
    Content content = Content::unreadable;
    bool stopped = false;
    std::shared_ptr<Archive> archive = list_archive(in, content, stopped);
    if (!archive) {
        error = content == Content::unreadable ? dos_error_invalid_data : 0;
        return false;
    }
    archive->host = place.host;
    archive->identity = identity;
    if (stopped) mark_stopped(*archive);
    keep(archive);
    place.archive = archive;
    place.member = 0;
    return true;
}

bool find_member(Place& place, const std::string& dos_name) {
    ArchiveFolder& folder = named_folder(*place.archive, place.member);
    auto hit = folder.names.host_of_dos.find(dos_upper(dos_name));
    if (hit == folder.names.host_of_dos.end()) return false;
    place.member = folder.children.at(hit->second);
    return true;
}

std::string find_member_named(Place& place, const std::string& name) {
    ArchiveFolder& folder = named_folder(*place.archive, place.member);
    auto hit = folder.children.find(name);
    if (hit != folder.children.end()) {
        place.member = hit->second;
        return folder.names.dos_of(name);
    }
    // A name typed as DOS shows it.
    bool converted = false;
    std::string dos = dos_upper(to_cp932(name, converted));
    if (converted && find_member(place, dos)) return dos;
    return {};
}

std::vector<MemberEntry> list_members(const Place& place) {
    std::vector<MemberEntry> out;
    Archive& archive = *place.archive;
    ArchiveFolder& folder = named_folder(archive, place.member);
    out.reserve(folder.names.order.size());
    for (std::size_t i = 0; i < folder.names.order.size(); ++i) {
        const std::string& name = folder.names.order[i];
        if (name[0] == '.') continue;  // hidden, as on the host
        auto child = folder.children.find(name);
        if (child == folder.children.end()) continue;
        out.push_back({folder.names.dos[i], archive.members[child->second].directory});
    }
    return out;
}

Content content_of_host_file(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return Content::unreadable;
    Input in;
    in.fd = fd;
    in.size = static_cast<std::uint64_t>(st.st_size);
    Utf8Names utf8;
    bool compressed = is_compressed(in);
    throw_again(in);
    if (compressed) return Content::compressed;  // an archive or a text: not read as it is
    Reader reader = open_reader(in);
    throw_again(in);
    if (!reader) return Content::unreadable;
    archive_entry* e = nullptr;
    Content content = content_after(reader.get(), archive_read_next_header(reader.get(), &e));
    throw_again(in);
    return content;
}

namespace {

// A compressed host file, `in` (which takes its descriptor): its text, through a reader of
// its decompressed bytes; a compressed archive is a folder.
std::unique_ptr<ByteSource> open_compressed_document(const Place& place, const struct stat& st,
                                                     std::unique_ptr<Input> in,
                                                     std::uint16_t& error) {
    in->owns_fd = true;
    MemberReader members = open_members(std::move(in), true);
    if (!members.reader) {
        error = dos_error_invalid_data;
        return nullptr;
    }
    archive_entry* e = nullptr;
    int result = archive_read_next_header(members.reader.get(), &e);
    throw_again(*members.in);
    if (members.stopped() && told_archive(members.reader.get())) {
        keep_stopped(place.host, st);
        error = dos_error_access_denied;
        return nullptr;
    }
    Content content = content_after(members.reader.get(), result);
    if (content == Content::text) content = Content::compressed;  // its decompressed bytes
    return stream_document({content, std::move(members.owned), std::move(members.reader), {}},
                           error);
}

}  // namespace

std::unique_ptr<ByteSource> open_document(const Place& place, std::uint16_t& error) {
    error = 0;
    if (place.archive) {
        std::unique_ptr<ByteSource> raw =
            open_member(*place.archive, place.archive->members[place.member], error);
        if (!raw) return nullptr;
        Utf8Names utf8;
        return stream_document(tell_stream(std::move(raw)), error);
    }
    int fd = open_host(place.host, error);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return open_stream_document(fd);
    auto in = std::make_unique<Input>();
    in->fd = fd;
    in->size = static_cast<std::uint64_t>(st.st_size);
    Utf8Names utf8;
    bool compressed = is_compressed(*in);
    if (in->thrown || in->stopped) close(fd);
    throw_again(*in);
    if (in->stopped) {  // before anything was told
        error = dos_error_invalid_data;
        return nullptr;
    }
    if (compressed) return open_compressed_document(place, st, std::move(in), error);
    Reader reader = open_reader(*in);
    archive_entry* e = nullptr;
    Content content = reader
                          ? content_after(reader.get(), archive_read_next_header(reader.get(), &e))
                          : Content::unreadable;
    if (in->thrown) close(fd);
    throw_again(*in);
    if (in->stopped && reader && told_archive(reader.get())) {
        close(fd);
        keep_stopped(place.host, st);
        error = dos_error_access_denied;
        return nullptr;
    }
    if (content == Content::text) {
        // Read by the descriptor itself, from where the telling left it.
        reader.reset();
        in.reset();
        return descriptor_source(fd);
    }
    if (content == Content::compressed) {
        in->owns_fd = true;
        return entry_source(std::move(reader), std::move(in), error);
    }
    close(fd);
    error = content == Content::archive ? dos_error_access_denied : dos_error_invalid_data;
    return nullptr;
}

std::unique_ptr<ByteSource> open_stream_document(int fd) {
    return std::make_unique<StreamDocument>(fd);
}

void forget_archives() {
    kept_archives.clear();
}

std::size_t archive_bytes_held() {
    std::size_t total = 0;
    for (const auto& a : kept_archives) total += held(*a);
    return total;
}

}  // namespace nzk::platform::dos

namespace nzk::platform {

int copy_member(const std::string& host_path, int out) {
    dos::Place place;
    std::uint16_t error = 0;
    std::string dos_path = dos_path_of(host_path);
    if (dos_path.empty() || !dos::resolve(dos_path, place, error) || !place.archive ||
        dos::is_folder(place)) {
        return -1;
    }
    std::unique_ptr<dos::ByteSource> source =
        dos::open_member(*place.archive, place.archive->members[place.member], error);
    if (!source) return 1;
    std::vector<std::uint8_t> buffer(dos::block_size);
    while (std::size_t n = source->read(buffer.data(), buffer.size())) {
        for (std::size_t done = 0; done < n;) {
            ssize_t w = write(out, buffer.data() + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno == EPIPE ? 0 : 1;
            done += static_cast<std::size_t>(w);
        }
    }
    return 0;
}

bool reads_as_itself(const char* dos_path) {
    dos::Place place;
    std::uint16_t error = 0;
    if (!dos::resolve(dos_path, place, error) || place.archive) return false;
    int fd = dos::open_host(place.host, error);
    if (fd < 0) return false;
    struct stat st {};
    bool plain = fstat(fd, &st) == 0 &&
                 (!S_ISREG(st.st_mode) || dos::content_of_host_file(fd) == dos::Content::text);
    close(fd);
    return plain;
}

}  // namespace nzk::platform
