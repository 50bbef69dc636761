// Archives and compressed files on the DOS file system: what opens as a folder and what as a
// document, the members' names, reading them, and archives that are broken or hostile.
#include "platform/dos_archives.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "platform/scripted_host.hpp"
#include "support/archives.hpp"
#include "support/temp_dir.hpp"

namespace nzk::platform {
namespace {

using testing::Stored;

// "日本語のテキスト" in Shift-JIS and in UTF-8.
const std::string sjis_text = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67";
const std::string utf8_text =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3"
    "\x83\x88";
// 表.TXT: the second byte of 表 in Shift-JIS is '\'.
const std::string hyou_sjis = "\x95\x5C";
const std::string hyou_utf8 = "\xE8\xA1\xA8";
// 日本語 as a name.
const std::string nihongo_sjis = "\x93\xFA\x96\x7B\x8C\xEA";
const std::string nihongo_utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

// Each test gets a host folder of its own in `dir` and works on it through two kinds of name: DOS
// paths for the calls under test, host paths for `names_folder` and `dos_path_of`. The file
// system, `machine`, `host` and the standard input are shared by the whole process, so what a test
// changes there has to be put back before the next one runs.
class DosArchivesTest : public ::testing::Test {
protected:
    testing::TempDir dir;

    void SetUp() override { reset_file_system(); }
    // This runs also when an ASSERT has left the test body early. By then a `ScriptedHost` local
    // to the body is destroyed, so `host` must not go on pointing at it, and a memory bound or a
    // redirected standard input would change the results of the tests that follow.
    void TearDown() override {
        machine.heap_limit = 0;
        use_standard_input(-1, "");
        host = nullptr;
        reset_file_system();
    }

    // Puts the bytes in the test folder and gives back the DOS path. Tests that need the host path
    // of the same file ask `dir.host(name)` for it.
    std::string write(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        return dos(name);
    }
    // An empty name gives the DOS path of the test folder itself, to which tests append names that
    // have no host file, such as "\<STDIN>".
    std::string dos(const std::string& name) { return dos_path_of(dir.host(name)); }

    // Every line text mode gives of the file, one string; "(cannot open)" when it does not.
    static std::string read_all(const std::string& dos_path) {
        // A negative result is a failed open and leaves nothing to close; any other value is a
        // handle that `text_close` has to give back.
        int s = text_open(dos_path.c_str());
        if (s < 0) return "(cannot open)";
        std::string text;
        // A line longer than this buffer arrives in several pieces, which the loop joins again:
        // the 3 MiB member without a line break in WhatIsHeldInMemoryIsBounded comes back at its
        // full size. A result of 0 ends the loop.
        char buffer[1000];
        while (int n = text_read_line(s, buffer, sizeof buffer)) text.append(buffer, n);
        text_close(s);
        return text;
    }
    // The DOS error of opening the path, 0 when it opens.
    static std::uint16_t open_error(const std::string& dos_path) {
        std::uint16_t ax = 0;
        // `ax` has two meanings, as in DOS itself: the error code when the call fails, the new
        // file handle when it succeeds. The handle is closed at once, so asking for the error
        // leaves no file open.
        if (dos_open(dos_path.c_str(), ax) != 0) return ax;
        dos_close(ax);
        return 0;
    }
    // A folder's listing as the file dialog asks for it, folders marked with "\".
    static std::set<std::string> listing(const std::string& pattern) {
        // The set drops the order and any duplicates, so a comparison with it tells which names
        // there are and not how often one came. A search that fails at its first call gives an
        // empty set, the same as a pattern that matches nothing.
        std::set<std::string> out;
        FindRecord r;
        // Attribute 0x10 asks for folders besides the files; without it "." and ".." and the
        // subfolders would be left out. `r` carries the search from one call to the next, so the
        // same record must go to `dos_find_next`.
        for (int e = dos_find_first(pattern.c_str(), 0x10, r); e == 0; e = dos_find_next(r)) {
            out.insert(std::string(r.name) + (r.attribute & 0x10 ? "\\" : ""));
        }
        return out;
    }
    // Every host file and folder below the test folder and in `tmp`, to see that nothing
    // was written.
    std::set<std::string> host_files(const std::string& tmp) {
        std::set<std::string> out;
        // A `std::function` is needed because the lambda calls itself by name; it captures by
        // reference, so the levels of the walk add to one `out`.
        std::function<void(const std::string&, int)> walk = [&](const std::string& d, int depth) {
            DIR* h = opendir(d.c_str());
            if (h == nullptr) return;
            while (dirent* e = readdir(h)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                // Full paths are kept, so that the two trees walked can share one set without
                // equal names in them hiding each other.
                out.insert(d + "/" + name);
                // Only real directories are entered: `readdir` reports a symbolic link as DT_LNK,
                // so a link cannot lead the walk out of the tree or round in a circle. The depth
                // bounds it besides.
                if (depth > 0 && e->d_type == DT_DIR) walk(d + "/" + name, depth - 1);
            }
            closedir(h);
        };
        walk(dir.path, 8);
        walk(tmp, 8);
        return out;
    }
};

// The members every kind of archive below is given: a document at the root, one in a folder
// that only the members' paths make, an empty folder, and a Japanese name.
std::vector<Stored> sample_members() {
    // The order counts: the next test changes members 1 and 3 by their index to suit the LZH and
    // ZIP variants, so a new member belongs at the end.
    return {
        {"README.DOC", "read me\r\n" + sjis_text + "\r\n"},
        {"docs/Long File Name.txt", "in a folder\n"},
        Stored::folder("empty"),
        {nihongo_utf8 + ".txt", utf8_text + "\n"},
    };
}

TEST_F(DosArchivesTest, EveryKindOfArchiveIsAFolderOfItsMembers) {
    std::vector<Stored> members = sample_members();
    std::vector<Stored> dos_members = members;  // LZH from DOS: Shift-JIS, '\' between names
    dos_members[1].name = "docs\\Long File Name.txt";
    dos_members[3].name = nihongo_sjis + ".txt";
    std::vector<Stored> zip_members = members;
    // Without this flag the name would be read as Shift-JIS, as the first case of
    // MembersAreNamedInTheirArchivesEncodings shows, and the UTF-8 bytes would give another DOS
    // name than the one expected.
    zip_members[3].utf8_flag();
    struct Case {
        const char* name;  // no extension: the content tells
        std::string bytes;
    } cases[] = {
        {"pack_zip", testing::zip_archive(zip_members)},
        {"pack_tar", testing::tar_archive(members)},
        {"pack_tgz", testing::compressed("gzip", testing::tar_archive(members))},
        {"pack_txz", testing::compressed("xz", testing::tar_archive(members))},
        {"pack_lzh", testing::lzh_archive(dos_members)},
        {"pack_7z", testing::written_archive("7zip", members)},
        {"pack_cpio", testing::written_archive("newc", members)},
        {"pack_iso", testing::written_archive("iso9660", members)},
    };
    for (const auto& c : cases) {
        std::string archive = write(c.name, c.bytes);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open_error(archive), dos_error_access_denied) << "a folder, as DOS says of one";
        EXPECT_EQ(read_all(archive), "(cannot open)");
        // `names_folder` takes the host path, the other checks here the DOS path; both have to
        // agree that the archive is a folder.
        EXPECT_TRUE(names_folder(dir.host(c.name)));
        // One expected set serves the eight formats: DOCS comes from a member's path alone and
        // EMPTY from a folder entry without content, and both have to appear whichever way the
        // format stores them.
        EXPECT_EQ(listing(archive + "\\*.*"),
                  (std::set<std::string>{".\\", "..\\", "DOCS\\", "EMPTY\\", "README.DOC",
                                         nihongo_sjis + ".TXT"}));
        // The name has to fit 8.3: "Long File Name.txt" loses its spaces, keeps the first six
        // letters in capitals, LONGFI, and gets "~1" and the extension, which makes LONGFI~1.TXT.
        EXPECT_EQ(listing(archive + "\\DOCS\\*.*"),
                  (std::set<std::string>{".\\", "..\\", "LONGFI~1.TXT"}));
        EXPECT_EQ(listing(archive + "\\*.TXT"), (std::set<std::string>{nihongo_sjis + ".TXT"}));
        // Text mode turns each CR LF of the member into a single LF. The Shift-JIS in this member
        // passes unchanged, while the UTF-8 member read further down is converted to the same
        // Shift-JIS bytes.
        EXPECT_EQ(read_all(archive + "\\README.DOC"), "read me\n" + sjis_text + "\n");
        EXPECT_EQ(read_all(archive + "\\readme.doc"), "read me\n" + sjis_text + "\n");
        EXPECT_EQ(read_all(archive + "\\DOCS\\LONGFI~1.TXT"), "in a folder\n");
        EXPECT_EQ(read_all(archive + "\\" + nihongo_sjis + ".TXT"), sjis_text + "\n")
            << "UTF-8 text, converted as any document";
        EXPECT_EQ(open_error(archive + "\\README.DOC"), 0);
        EXPECT_EQ(open_error(archive + "\\DOCS"), dos_error_access_denied);
        // The two errors differ by where the path breaks off. A missing last name is "file not
        // found"; a missing folder before it, or a file used as one as in README.DOC\X, is "path
        // not found".
        EXPECT_EQ(open_error(archive + "\\NONE.TXT"), dos_error_file_not_found);
        EXPECT_EQ(open_error(archive + "\\NODIR\\X.TXT"), dos_error_path_not_found);
        EXPECT_EQ(open_error(archive + "\\README.DOC\\X"), dos_error_path_not_found);
        // Host paths through the archive, as the command line gives them.
        std::string host = dir.host(c.name);
        EXPECT_EQ(dos_path_of(host + "/docs/Long File Name.txt"), archive + "\\DOCS\\LONGFI~1.TXT");
        EXPECT_EQ(dos_path_of(host + "/" + nihongo_utf8 + ".txt"),
                  archive + "\\" + nihongo_sjis + ".TXT");
        EXPECT_EQ(dos_path_of(host + "/docs/../README.DOC"), archive + "\\README.DOC")
            << "'..' climbs inside the archive";
        // The two ".." start at the archive's root and stay there, so the name after them is
        // looked up among the members. DOS paths behave differently, as the `make_full_path` check
        // below shows.
        EXPECT_EQ(dos_path_of(host + "/../../README.DOC"), archive + "\\README.DOC")
            << "never out of it";
        // Members are found regardless of case, and the result carries the DOS spelling rather
        // than the one typed.
        EXPECT_EQ(dos_path_of(host + "/readme.doc"), archive + "\\README.DOC");
        EXPECT_TRUE(names_folder(host + "/docs"));
        EXPECT_FALSE(names_folder(host + "/README.DOC"));
        char full[70];
        // The first ".." leads from DOCS to the archive's root and the second from there to the
        // host folder holding the archive, so X ends up beside the archive. This is the way up the
        // file dialog needs to get out of an archive again.
        ASSERT_EQ(make_full_path(full, (archive + "\\DOCS\\..\\..\\X").c_str(), sizeof full), 0);
        EXPECT_EQ(full, dos_path_of(dir.path) + "\\X")
            << "'..' of the archive's root is its folder";
    }
}

// The bytes are read in binary mode, as a conversion would damage an archive. A file that cannot
// be opened gives an empty string, which then fails in the checks on the listing rather than here.
// NZK_SOURCE_DIR has to be a string literal, since it is joined to the next one at compile time.
std::string fixture(const char* name) {
    std::ifstream in(std::string(NZK_SOURCE_DIR "/tests/fixtures/") + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Archives as LHA and gcab write them, an LZH member compressed (tests/fixtures/README.md).
TEST_F(DosArchivesTest, ArchivesFromTheirOwnToolsReadTheirMembers) {
    std::string cab = write("pack.cab", fixture("pack.cab"));
    EXPECT_EQ(listing(cab + "\\*.*"),
              (std::set<std::string>{".\\", "..\\", "README.DOC", "SUB\\"}));
    EXPECT_EQ(read_all(cab + "\\README.DOC"), "cab member\n");
    EXPECT_EQ(read_all(cab + "\\SUB\\A.TXT"), "inner\n");
    std::string archive = write("old.lzh", fixture("old.lzh"));
    EXPECT_EQ(listing(archive + "\\*.*"), (std::set<std::string>{".\\", "..\\", "README.DOC"}));
    // The literal is cut into pieces because a hexadecimal escape takes in every hex digit that
    // follows it. Where the second byte of a character is written as the letter C, B or e, joining
    // the pieces would make that letter part of the escape before it.
    const std::string line =
        " \x8C\xC3\x82\xA2\x88\xB3\x8Fk\x83t\x83@\x83"
        "C\x83\x8B\x82\xCC\x92\x86\x82\xCC\x95\xB6\x8F\x91\x82\xC5\x82\xB7\x81"
        "BLZH \x82\xC9\x8E\xFB\x82\xDF\x82\xE7\x82\xEA\x82\xBD Shift-JIS \x82\xCC\x83"
        "e\x83L\x83X\x83g\x81"
        "B\n";
    std::string want;
    // Each line starts with its number in two digits, 01 to 40, so a line lost, doubled or out of
    // order while the member is decompressed shows in the comparison.
    for (int i = 1; i <= 40; ++i) want += (i < 10 ? "0" : "") + std::to_string(i) + line;
    EXPECT_EQ(read_all(archive + "\\README.DOC"), want);
}

TEST_F(DosArchivesTest, CompressedFilesReadAsTheirText) {
    // The byte 0x1A is the DOS end-of-text mark: reading stops in front of it, so "after" must not
    // appear in what is expected. It stands in a string of its own because the "a" of "after"
    // would otherwise be read as another hex digit of the escape.
    std::string text = "first\r\n" + sjis_text + "\r\nlast\x1a" + "after";
    std::string expected = "first\n" + sjis_text + "\nlast";
    for (const char* filter : {"gzip", "bzip2", "xz", "zstd", "lz4", "compress"}) {
        SCOPED_TRACE(filter);
        std::string dos_path =
            write(std::string("note_") + filter, testing::compressed(filter, text));
        EXPECT_EQ(read_all(dos_path), expected);
        EXPECT_EQ(open_error(dos_path), 0) << "a file";
        // The text read is not what the file's bytes are, so the answer is no even though the file
        // opens as a document; for uncompressed files
        // WhatIsAFolderAndWhatADocumentIsToldByTheContent expects yes.
        EXPECT_FALSE(reads_as_itself(dos_path.c_str()));
        EXPECT_FALSE(names_folder(dir.host(std::string("note_") + filter)));
    }
    std::string broken_gz = testing::compressed("gzip", std::string(5000, 'g') + text);
    // The fixed gzip header takes the first 10 bytes, so the changes at 20 to 39 leave the
    // signature whole. The file is still recognised as gzip and then fails to decompress, where
    // damage to the signature would make it a plain document. XOR with a value other than 0
    // changes every byte it touches.
    for (std::size_t i = 20; i < 40; ++i) broken_gz[i] = static_cast<char>(broken_gz[i] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
        std::string read;
        std::uint16_t error;  // of dos_open
    } cases[] = {
        {"empty.gz", "", "", 0},                                 // no bytes: an empty document
        {"nothing.gz", testing::compressed("gzip", ""), "", 0},  // compressed nothing
        {"plain.gz", "not compressed\n", "not compressed\n", 0},
        {"plain.zip", "PK is just a word here\n", "PK is just a word here\n", 0},
        {"broken.gz", broken_gz, "(cannot open)", dos_error_invalid_data},
    };
    // The extension decides nothing in these cases: bytes without a compressed format's signature
    // read as they are even when named .gz or .zip, and an empty file opens with no text.
    for (const auto& c : cases) {
        std::string dos_path = write(c.name, c.bytes);
        EXPECT_EQ(read_all(dos_path), c.read) << c.name;
        EXPECT_EQ(open_error(dos_path), c.error) << c.name;
    }
    // Cut short, a compressed file gives what can be decompressed of it.
    std::string long_text;
    for (int i = 0; i < 20000; ++i) long_text += "line " + std::to_string(i) + "\n";
    std::string gz = testing::compressed("gzip", long_text);
    std::string cut = read_all(write("cut.gz", gz.substr(0, gz.size() / 2)));
    // The three checks belong together. An empty result would pass the comparison with the start
    // of the text, and a complete one would mean that nothing had been cut; the comparison then
    // shows that what came out is a true beginning.
    EXPECT_GT(cut.size(), 1000u);
    EXPECT_LT(cut.size(), long_text.size());
    EXPECT_EQ(long_text.compare(0, cut.size(), cut), 0);
}

TEST_F(DosArchivesTest, StandardInputThatIsCompressedReadsAsItsText) {
    std::string gz = testing::compressed("gzip", "piped\r\n" + sjis_text + "\r\n");
    std::string want = "piped\n" + sjis_text + "\n";
    // "<" and ">" cannot occur in a DOS file name, so this name cannot clash with a file of the
    // folder. `use_standard_input` ties it to a descriptor.
    std::string name = dos("") + "\\<STDIN>";
    // Through a pipe, and as a file redirected to the standard input.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The whole write happens before anything reads, which works only while the data fits the
    // pipe's buffer; more than that would block here for good. The longer text below is therefore
    // written by a child process.
    ASSERT_EQ(::write(fds[1], gz.data(), gz.size()), static_cast<ssize_t>(gz.size()));
    // A reader sees the end of a pipe only once the last writing end is closed, so this has to
    // come before the read.
    close(fds[1]);
    use_standard_input(fds[0], name);
    EXPECT_EQ(read_all(name), want);
    close(fds[0]);
    int file = open(dir.write("in.gz", gz).c_str(), O_RDONLY);
    use_standard_input(file, name);
    EXPECT_EQ(read_all(name), want);
    close(file);
    // Plain text from a pipe comes whole after what was read to tell its content.
    std::string plain(200000, 'p');
    ASSERT_EQ(pipe(fds), 0);
    // The 200,000 bytes are more than a Linux pipe holds by default (65,536), so the writer has to
    // run beside the reader.
    pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        ssize_t n = ::write(fds[1], plain.data(), plain.size());
        // `_exit` ends the child without running destructors or the rest of the tests; a plain
        // return would go on as a second test program and remove the parent's test folder.
        _exit(n == static_cast<ssize_t>(plain.size()) ? 0 : 1);
    }
    // The fork copied the writing end into both processes. If the parent kept its copy open, the
    // pipe would never come to an end and the loop below would wait forever.
    close(fds[1]);
    use_standard_input(fds[0], name);
    // The buffer is larger than the 200,000 characters of the one line, so the line need not be
    // split to fit it.
    std::vector<char> line(300000);
    int s = text_open(name.c_str());
    ASSERT_GE(s, 0);
    std::string got;
    while (int n = text_read_line(s, line.data(), static_cast<int>(line.size())))
        got.append(line.data(), n);
    text_close(s);
    close(fds[0]);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(got, plain);
}

TEST_F(DosArchivesTest, MembersAreNamedInTheirArchivesEncodings) {
    std::string long_name(251, 'n');
    long_name += ".txt";  // 255 bytes
    // Each row gives one archive, the names expected in its root and one member to read by its DOS
    // path, so a name is checked both as listed and as opened. For aliases, the bytes 85 40 FF
    // give "_@_": the two invalid bytes become "_", the 40 between them is a plain "@", and "~1"
    // marks the name as changed.
    struct Case {
        const char* what;
        std::string bytes;
        std::set<std::string> root;
        std::string path;  // below the archive
        std::string read;
    } cases[] = {
        {"ZIP without the UTF-8 flag: Shift-JIS",
         testing::zip_archive({{hyou_sjis + ".TXT", "cp932\n"}}),
         {".\\", "..\\", hyou_sjis + ".TXT"},
         hyou_sjis + ".TXT",
         "cp932\n"},
        {"ZIP with the flag: UTF-8",
         testing::zip_archive({Stored(hyou_utf8 + ".txt", "utf8\n").utf8_flag()}),
         {".\\", "..\\", hyou_sjis + ".TXT"},
         hyou_sjis + ".TXT",
         "utf8\n"},
        {"LZH: Shift-JIS, '\\' parting folders but not inside a character",
         testing::lzh_archive({{"\x83\x5C\x83\x74\x83\x67\\" + hyou_sjis + ".DOC", "lzh\n"}}),
         {".\\", "..\\", "\x83\x5C\x83\x74\x83\x67\\"},
         "\x83\x5C\x83\x74\x83\x67\\" + hyou_sjis + ".DOC",
         "lzh\n"},
        {"TAR: UTF-8",
         testing::tar_archive({{"dir/" + hyou_utf8 + ".txt", "tar\n"}}),
         {".\\", "..\\", "DIR\\"},
         "DIR\\" + hyou_sjis + ".TXT",
         "tar\n"},
        {"a name of 255 bytes",
         testing::tar_archive({{long_name, "long\n"}}),
         {".\\", "..\\", "NNNNNN~1.TXT"},
         "NNNNNN~1.TXT",
         "long\n"},
        {"names invalid in their encoding get aliases",
         testing::zip_archive({{"\x85\x40\xFF.TXT", "bad cp932\n"}}),
         {".\\", "..\\", "_@_~1.TXT"},
         "_@_~1.TXT",
         "bad cp932\n"},
        {"invalid UTF-8",
         testing::tar_archive({{"\xFF\xFE.txt", "bad utf8\n"}}),
         {".\\", "..\\", "__~1.TXT"},
         "__~1.TXT",
         "bad utf8\n"},
        {"the same name twice: the last wins, as on extraction",
         testing::tar_archive({{"same.txt", "first\n"}, {"same.txt", "second\n"}}),
         {".\\", "..\\", "SAME.TXT"},
         "SAME.TXT",
         "second\n"},
        {"names that differ only in case both stay",
         testing::zip_archive({{"Case.txt", "upper\n"}, {"case.txt", "lower\n"}}),
         {".\\", "..\\", "CASE.TXT", "CASE~1.TXT"},
         "CASE~1.TXT",
         "lower\n"},
        {"a folder and a file of one name: the folder",
         testing::tar_archive({{"both", "a file\n"}, {"both/inner.txt", "inner\n"}}),
         {".\\", "..\\", "BOTH\\"},
         "BOTH\\INNER.TXT",
         "inner\n"},
        {"hidden names stay hidden",
         testing::zip_archive({{".hidden", "h\n"}, {"seen.txt", "s\n"}}),
         {".\\", "..\\", "SEEN.TXT"},
         "SEEN.TXT",
         "s\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The archives are written as a0, a1 and so on, without an extension, so the format and
        // the encoding of its names have to be told from the content.
        std::string archive = write("a" + std::to_string(i++), c.bytes);
        EXPECT_EQ(listing(archive + "\\*.*"), c.root);
        EXPECT_EQ(read_all(archive + "\\" + c.path), c.read);
    }
}

TEST_F(DosArchivesTest, HostileNamesNeverLeaveTheArchiveAndNothingIsWritten) {
    // Where temporary files would go.
    testing::TempDir tmp;
    const char* old_tmp = std::getenv("TMPDIR");
    // The value is copied because `setenv` may invalidate the pointer `getenv` returned. After
    // that `old_tmp` serves only to tell whether the variable was set at all.
    std::string saved = old_tmp != nullptr ? old_tmp : "";
    // Temporary files that follow TMPDIR now land in a folder of the test's own, where
    // `host_files` would find them.
    setenv("TMPDIR", tmp.path.c_str(), 1);
    std::vector<Stored> hostile = {
        {"../evil.txt", "climbs out\n"},
        {"a/../../up.txt", "climbs out later\n"},
        {"/abs.txt", "absolute\n"},
        {"C:\\drive.txt", "a drive\n"},
        {"c:drive2.txt", "a drive, relative\n"},
        {"\\root.txt", "from the root on DOS, a name like any on Unix\n"},
        {"ok.txt", "the safe one\n"},
        {"sub/in.txt", "inside\n"},
        Stored::link("good", "ok.txt"),
        Stored::link("sub/up", "../ok.txt"),
        Stored::link("loop1", "loop2"),
        Stored::link("loop2", "loop1"),
        Stored::link("away", "../../etc/passwd"),
        Stored::link("etc", "/etc/passwd"),
        Stored::link("tofolder", "sub"),
    };
    std::string zip = write("hostile.zip", testing::zip_archive(hostile));
    // The TAR gets three members more: a hard link to a member, a hard link that points out of the
    // archive, and a device. Only the first of them may appear in its listing.
    std::vector<Stored> tar_members = hostile;
    tar_members.push_back(Stored::link("hard", "ok.txt", Stored::hardlink));
    tar_members.push_back(Stored::link("hardout", "../ok.txt", Stored::hardlink));
    tar_members.push_back(Stored("null", "", Stored::device));
    std::string tar = write("hostile.tar", testing::tar_archive(tar_members));
    // Taken after both archives are written, since writing them adds files to the test folder.
    // What appears later can only come from listing or reading.
    std::set<std::string> before = host_files(tmp.path);
    // The roots differ in two names. HARD exists only in the TAR, and "\root.txt" is a plain Unix
    // file name there, listed under the alias _ROOT~1.TXT, while in the ZIP the backslash makes it
    // an absolute path and it is left out.
    struct Case {
        std::string archive;
        std::set<std::string> root;
    } cases[] = {
        {zip, {".\\", "..\\", "OK.TXT", "SUB\\", "GOOD"}},
        {tar, {".\\", "..\\", "OK.TXT", "SUB\\", "GOOD", "HARD", "_ROOT~1.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        EXPECT_EQ(listing(c.archive + "\\*.*"), c.root);
        // UP is a link to "../ok.txt": its target climbs out of SUB but stays inside the archive,
        // so the link is kept. AWAY, with one ".." too many for the root, is not.
        EXPECT_EQ(listing(c.archive + "\\SUB\\*.*"),
                  (std::set<std::string>{".\\", "..\\", "IN.TXT", "UP"}));
        for (const char* link : {"\\GOOD", "\\SUB\\UP", "\\OK.TXT"}) {
            EXPECT_EQ(read_all(c.archive + link), "the safe one\n")
                << link << ": the file it leads to";
        }
        // Members left out do not exist as far as DOS can tell: the error is "file not found", the
        // same as for a name the archive never had. That covers links in a circle, links to a
        // folder and links out of the archive.
        for (const char* gone : {"\\EVIL.TXT", "\\UP.TXT", "\\ABS.TXT", "\\DRIVE.TXT", "\\AWAY",
                                 "\\ETC", "\\LOOP1", "\\TOFOLDER", "\\NULL", "\\HARDOUT"}) {
            EXPECT_EQ(open_error(c.archive + gone), dos_error_file_not_found) << gone;
        }
    }
    EXPECT_EQ(read_all(tar + "\\HARD"), "the safe one\n");
    EXPECT_EQ(host_files(tmp.path), before) << "nothing was written to the host";
    // A variable that was not set has to be removed again rather than set to an empty string,
    // which is a different state for code that reads it later.
    if (old_tmp != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST_F(DosArchivesTest, BrokenArchivesGiveWhatCanBeReadOrABadFile) {
    std::string text;
    // The 400 lines make 6,290 bytes (10 of 14 bytes, 90 of 15, 300 of 16). The TAR cut below
    // keeps 2,000 of them: a header of 512, the first member padded to 512, the second header of
    // 512, and then the 2,000.
    for (int i = 0; i < 400; ++i) text += "member line " + std::to_string(i) + "\n";
    std::string zip = testing::zip_archive({{"one.txt", "one\n"}, {"two.txt", text}});
    std::string tar = testing::tar_archive({{"one.txt", "one\n"}, {"two.txt", text}});
    std::string lzh = testing::lzh_archive({{"ONE.TXT", "one\n"}});
    std::string seven = testing::written_archive("7zip", {{"one.txt", "one\n"}});
    std::string broken_lzh = lzh;
    broken_lzh[1] = static_cast<char>(broken_lzh[1] + 1);  // the header's checksum
    struct Case {
        const char* what;
        std::string bytes;
        std::uint16_t archive_error;  // of opening the archive: 5 for a folder
        std::string member;           // "" when none is to be read
        std::string read;
    } cases[] = {
        {"a CRC that does not match: the member as it is",
         testing::zip_archive({Stored("crc.txt", "bad crc\n").wrong_crc()}),
         dos_error_access_denied, "CRC.TXT", "bad crc\n"},
        {"an LZH CRC that does not match",
         testing::lzh_archive({Stored("CRC.TXT", "bad crc\n").wrong_crc()}),
         dos_error_access_denied, "CRC.TXT", "bad crc\n"},
        {"a TAR cut inside its second member: the first, and the second as far as it goes",
         tar.substr(0, 512 + 512 + 512 + 2000), dos_error_access_denied, "ONE.TXT", "one\n"},
        {"a TAR member that says it is longer than the archive",
         testing::tar_archive({Stored("lies.txt", "short\n").claiming(100000)}).substr(0, 512 + 6),
         dos_error_access_denied, "LIES.TXT", "short\n"},
        {"a ZIP without its central directory, read from the front",
         zip.substr(0, zip.rfind(std::string("PK\x01\x02", 4), zip.size() - 60)),
         dos_error_access_denied, "ONE.TXT", "one\n"},
        {"a broken LZH header", broken_lzh, dos_error_invalid_data, "", ""},
        {"a ZIP signature and nothing after it",
         std::string("PK\x03\x04", 4) + std::string(26, '\xFF'), dos_error_invalid_data, "", ""},
        {"a 7z cut short", seven.substr(0, seven.size() - 20), dos_error_invalid_data, "", ""},
        {"an encrypted member: listed, never opened",
         testing::zip_archive(
             {Stored("secret.txt", "hidden\n").encrypted_flag(), {"open.txt", "open\n"}}),
         dos_error_access_denied, "OPEN.TXT", "open\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file names carry the row's number, broken0 to broken8, and the checks after the loop
        // open the encrypted archive as "broken8". A row added before that one shifts the number,
        // so new rows go to the end.
        std::string archive = write("broken" + std::to_string(i++), c.bytes);
        EXPECT_EQ(open_error(archive), c.archive_error);
        if (c.archive_error != dos_error_access_denied) {
            EXPECT_EQ(read_all(archive), "(cannot open)") << "the bad-file-name box";
            FindRecord r;
            // A file that fails as an archive is no folder either, so a search inside it finds no
            // path; the caller gets an error and not an empty listing.
            EXPECT_EQ(dos_find_first((archive + "\\*.*").c_str(), 0x10, r),
                      dos_error_path_not_found);
            continue;
        }
        EXPECT_EQ(read_all(archive + "\\" + c.member), c.read);
    }
    // The second member of the cut TAR reads as far as the archive goes.
    std::string cut = write("cut.tar", tar.substr(0, 512 + 512 + 512 + 2000));
    std::string part = read_all(cut + "\\TWO.TXT");
    // The comparison takes its length from `part` and would pass for an empty string, which is why
    // the size is checked after it.
    EXPECT_EQ(part, text.substr(0, part.size()));
    EXPECT_GT(part.size(), 1000u);
    // The encrypted member is there, and opening it fails as a file that cannot be read.
    std::string secret = dos("broken8") + "\\SECRET.TXT";
    EXPECT_EQ(listing(dos("broken8") + "\\*.*"),
              (std::set<std::string>{".\\", "..\\", "OPEN.TXT", "SECRET.TXT"}));
    // The listing shows the encrypted member, so the error is "invalid data" and not "file not
    // found".
    EXPECT_EQ(open_error(secret), dos_error_invalid_data);
    EXPECT_EQ(read_all(secret), "(cannot open)");
}

TEST_F(DosArchivesTest, ArchivesInsideArchivesAndCompressedMembers) {
    std::string inner_zip = testing::zip_archive({{"deep/a.txt", "inside the inner zip\n"}});
    std::string inner_tgz =
        testing::compressed("gzip", testing::tar_archive({{"b.txt", "inside the tar.gz\n"}}));
    std::string outer = testing::tar_archive({
        {"inner.zip", inner_zip},
        {"pack.tgz", inner_tgz},
        {"note.gz", testing::compressed("gzip", "compressed member\r\n")},
        {"plain.txt", "plain member\n"},
    });
    std::string archive = write("outer.tar", outer);
    EXPECT_EQ(
        listing(archive + "\\*.*"),
        (std::set<std::string>{".\\", "..\\", "INNER.ZIP", "PACK.TGZ", "NOTE.GZ", "PLAIN.TXT"}))
        << "archives among the members are listed as files, as on the host";
    // The listing gives INNER.ZIP without the "\" of a folder, yet opening it is refused as for a
    // folder and a pattern below it lists its members. Telling this means reading the member's
    // content, which a listing of the outer archive does not show.
    EXPECT_EQ(open_error(archive + "\\INNER.ZIP"), dos_error_access_denied);
    EXPECT_EQ(listing(archive + "\\INNER.ZIP\\*.*"),
              (std::set<std::string>{".\\", "..\\", "DEEP\\"}));
    EXPECT_EQ(read_all(archive + "\\INNER.ZIP\\DEEP\\A.TXT"), "inside the inner zip\n");
    EXPECT_EQ(read_all(archive + "\\PACK.TGZ\\B.TXT"), "inside the tar.gz\n");
    EXPECT_EQ(read_all(archive + "\\NOTE.GZ"), "compressed member\n");
    EXPECT_EQ(read_all(archive + "\\PLAIN.TXT"), "plain member\n");
    // The host path goes through two archives in the spelling the user types, and each part is
    // matched to its DOS name in turn.
    EXPECT_EQ(dos_path_of(dir.host("outer.tar") + "/inner.zip/deep/a.txt"),
              archive + "\\INNER.ZIP\\DEEP\\A.TXT");
    EXPECT_TRUE(names_folder(dir.host("outer.tar/inner.zip/deep")));
}

TEST_F(DosArchivesTest, WhatIsAFolderAndWhatADocumentIsToldByTheContent) {
    std::string empty_zip = testing::zip_archive({});
    // A TAR ends with two blocks of 512 zero bytes, so these 4,096 could pass for an archive
    // without members. Like the empty ZIP, such a file is kept as a document, because a folder of
    // nothing would hide its bytes.
    std::string nuls(4096, '\0');
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        bool folder;
    } cases[] = {
        // A TAR of text files is text from end to end, but its headers say it is an archive.
        {"a TAR of text files", "notes", testing::tar_archive({{"a.txt", "alpha\n"}}), true},
        {"a TAR inside gzip", "notes.gz",
         testing::compressed("gzip", testing::tar_archive({{"a.txt", "alpha\n"}})), true},
        {"a text named as a TAR", "text.tar", "a text that is named as a tar\n", false},
        {"an archive without a member", "empty.zip", empty_zip, false},
        {"NUL bytes, which read as an empty TAR", "nul.bin", nuls, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write(c.name, c.bytes);
        EXPECT_EQ(open_error(path), c.folder ? dos_error_access_denied : 0);
        EXPECT_EQ(names_folder(dir.host(c.name)), c.folder);
        if (c.folder) {
            EXPECT_EQ(read_all(path + "\\A.TXT"), "alpha\n");
        } else {
            EXPECT_TRUE(reads_as_itself(path.c_str()));
            // `find` gives `npos` when there is no end-of-text byte, and `substr` then returns the
            // whole content; otherwise the expected text stops where a DOS text does. The NUL
            // bytes have to come through too.
            EXPECT_EQ(read_all(path), c.bytes.substr(0, c.bytes.find('\x1a')));
        }
    }
    // On a pipe, read once, an archive is no folder: it reads as its bytes.
    std::string zip = testing::zip_archive({{"a.txt", "alpha\n"}});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], zip.data(), zip.size()), static_cast<ssize_t>(zip.size()));
    close(fds[1]);
    std::string name = dos("") + "\\<STDIN>";
    use_standard_input(fds[0], name);
    // This opens and closes the name before `read_all` opens it again. A pipe gives its bytes
    // once, so those taken by the first open have to be kept for the second.
    EXPECT_EQ(open_error(name), 0);
    EXPECT_EQ(read_all(name), zip.substr(0, zip.find('\x1a')));
    close(fds[0]);
}

TEST_F(DosArchivesTest, ALongPathThroughAnArchiveGetsADriveOfItsOwn) {
    std::string folder = dir.path;
    std::string dos_folder = dos("");
    // Each pass adds the 9 characters of "\DEEPFOLD", so a path that starts below 60 ends between
    // 60 and 68: the folder itself still fits 69 characters, but the members' paths below the
    // archive do not.
    while (dos_folder.size() < 60) {
        folder += "/deepfold";
        dos_folder += "\\DEEPFOLD";
        mkdir(folder.c_str(), 0755);
    }
    std::ofstream(folder + "/pack.zip", std::ios::binary)
        << testing::zip_archive({{"sub/read me.txt", "deep member\n"}});
    EXPECT_EQ(dos_path_of(folder + "/pack.zip/sub/read me.txt"),
              dos_folder + "\\PACK.ZIP\\SUB\\README~1.TXT");
    // With a limit given, a path that is too long gets a drive standing for the host folder the
    // archive lies in. The drive cannot stand for a folder inside the archive, so the archive's
    // name stays in the path.
    std::string on_drive = dos_path_of(folder + "/pack.zip/sub/read me.txt", 69);
    EXPECT_EQ(on_drive, "B:\\PACK.ZIP\\SUB\\README~1.TXT");
    EXPECT_EQ(read_all(on_drive), "deep member\n");
    // The folder's 60 characters or more and the 9 of "\PACK.ZIP" pass the limit of 65. The folder
    // already has its drive from the call above, so the result is B: again and not a new letter.
    EXPECT_EQ(dos_path_of(folder + "/pack.zip", 65), "B:\\PACK.ZIP")
        << "the archive's folder is B:";
    // A pick in the dialog too long for the name field: the same drive, the path through the
    // archive below it.
    char out[70];
    // At least 60 characters for the folder, 9 for "\PACK.ZIP", 4 for "\SUB" and 13 for the file
    // make 86 or more, while `out` holds 69 and the closing NUL.
    std::string pick = dos_folder + "\\PACK.ZIP\\SUB\\README~1.TXT";
    ASSERT_GT(pick.size(), 69u);
    EXPECT_EQ(make_reachable_path(out, pick.c_str(), sizeof out), 0);
    EXPECT_STREQ(out, "B:\\PACK.ZIP\\SUB\\README~1.TXT");
    EXPECT_EQ(make_reachable_path(out, (dos_folder + "\\PACK.ZIP\\SUB\\*.*").c_str(), sizeof out),
              0);
    EXPECT_STREQ(out, "B:\\PACK.ZIP\\SUB\\*.*");
    // Shortening the path checks the folders on the way: the result is 1 when the archive has no
    // such folder, and `out` is not looked at then.
    EXPECT_EQ(make_reachable_path(out, (dos_folder + "\\PACK.ZIP\\NONE\\*.*").c_str(), sizeof out),
              1)
        << "no such folder in the archive";
}

TEST_F(DosArchivesTest, WhatIsHeldInMemoryIsBounded) {
    std::vector<Stored> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back({"member number " + std::to_string(i) + ".txt", "x"});
    std::string big_list = write("many.zip", testing::zip_archive(many));
    // 3 MiB is twelve times the bound set below, so the inner archive exceeds it whatever else is
    // held.
    std::string big_member(3 << 20, 'z');
    std::string nested =
        write("nested.tar", testing::tar_archive({
                                {"inner.tar", testing::tar_archive({{"z.txt", big_member}})},
                            }));
    // The bound comes first and the reset after it, so that nothing read earlier is still held
    // when the archives are opened. 256 KiB shared among 2,000 members leaves about 131 bytes for
    // each one's entry and name.
    machine.heap_limit = 256 * 1024;
    reset_file_system();
    EXPECT_EQ(open_error(big_list), dos_error_invalid_data)
        << "its member list would pass the bound";
    EXPECT_EQ(open_error(nested + "\\INNER.TAR"), dos_error_invalid_data)
        << "the inner archive would be read into memory past the bound";
    // The same two files open once the bound is lifted, which shows that the errors above came
    // from the bound and not from the archives.
    machine.heap_limit = 0;
    reset_file_system();
    EXPECT_EQ(open_error(big_list), dos_error_access_denied);
    EXPECT_EQ(read_all(nested + "\\INNER.TAR\\Z.TXT").size(), big_member.size());
}

TEST_F(DosArchivesTest, ALongDecompressionIsWorkTheUserCanStop) {
    // A bomb: many megabytes from a few kilobytes, in a compressed file and in a member.
    std::string zeros(16 << 20, '0');
    std::string gz = testing::compressed("gzip", zeros);
    // Guards the test's premise: the 16 MiB have to come from a small input, so that the work lies
    // in decompressing and not in reading the file.
    ASSERT_LT(gz.size(), 100000u);
    std::string file = write("bomb.gz", gz);
    std::string member = write("bomb.tar", testing::tar_archive({{"bomb.gz", gz}})) + "\\BOMB.GZ";
    for (const std::string& path : {file, member}) {
        SCOPED_TRACE(path);
        ScriptedHost scripted;
        use_scripted_host(scripted);
        // The twentieth call of `busy` answers that the user wants to stop. The count checked
        // below must then be exactly 20, since any further read would ask again.
        scripted.stop_at_busy_call = 20;
        int s = text_open(path.c_str());
        ASSERT_GE(s, 0);
        std::size_t got = 0;
        char buffer[1000];
        while (int n = text_read_line(s, buffer, sizeof buffer)) got += static_cast<std::size_t>(n);
        text_close(s);
        EXPECT_EQ(scripted.busy_calls, 20) << "no read after the stop";
        // A stop is no error: the text read up to then stays and the reading ends as at the end of
        // a file. More than nothing and less than the whole shows that it took effect midway.
        EXPECT_GT(got, 0u);
        EXPECT_LT(got, zeros.size());
        // The scripted host is destroyed at the end of this pass, so the global pointer is cleared
        // first.
        host = nullptr;
    }
}

// In a compressed TAR a bomb among the members is decompressed to list what follows it and
// to reach a member after it, all inside one call into libarchive: the user may stop it there.
TEST_F(DosArchivesTest, PassingABombInACompressedArchiveIsWorkTheUserCanStop) {
    std::string zeros(32 << 20, '\0');
    std::string tgz = write("bomb.tgz", testing::compressed("gzip", testing::tar_archive({
                                                                        {"bomb.txt", zeros},
                                                                        {"after.txt", "after\n"},
                                                                    })));
    const std::set<std::string> before_the_stop = {".\\", "..\\", "BOMB.TXT"};
    const std::set<std::string> all = {".\\", "..\\", "BOMB.TXT", "AFTER.TXT"};
    ScriptedHost scripted;
    use_scripted_host(scripted);
    scripted.stop_at_busy_call = 3;
    // BOMB.TXT is there because its header came before its data; the stop falls while those 32 MiB
    // are being passed, before the header of AFTER.TXT is reached.
    EXPECT_EQ(listing(tgz + "\\*.*"), before_the_stop) << "a listing stopped keeps what it had";
    EXPECT_EQ(scripted.busy_calls, 3) << "nothing read after the stop";

    scripted.busy_calls = 0;
    // With 0 no call answers stop, so a second reading of the archive would run to its end and
    // raise the count. The count staying at 0 shows that the short listing was served from memory.
    scripted.stop_at_busy_call = 0;
    EXPECT_EQ(listing(tgz + "\\*.*"), before_the_stop)
        << "the stopped listing serves the rest of the work it was stopped in";
    EXPECT_EQ(scripted.busy_calls, 0);
    // The listing cut short is tied to the number of the work it was stopped in, so a new number
    // is what makes the archive be read again.
    ++scripted.work_number;
    EXPECT_EQ(listing(tgz + "\\*.*"), all) << "the next work lists it again";
    int listed = scripted.busy_calls;
    EXPECT_GT(listed, 100) << "asked between the blocks of the bomb";
    // `busy_calls` is not set back here and goes on from `listed`, so the stop comes at the third
    // call made by this read.
    scripted.stop_at_busy_call = listed + 3;
    EXPECT_EQ(read_all(tgz + "\\AFTER.TXT"), "(cannot open)") << "stopped on its way there";
    EXPECT_EQ(scripted.busy_calls, listed + 3);
    host = nullptr;
    // With no host there is nobody to ask for a stop, so the member behind the bomb is reached.
    // The stopped attempt has left nothing behind that would keep it from opening.
    EXPECT_EQ(read_all(tgz + "\\AFTER.TXT"), "after\n");
}

// A CPIO header may claim a name of gigabytes, which libarchive reads whole into memory
// before it gives the header: the user may stop that too, nothing is read after it, and the
// file is a folder of nothing for the rest of that work, whichever call met the stop.
TEST_F(DosArchivesTest, AHeaderThatAsksForGigabytesIsWorkTheUserCanStop) {
    std::size_t name_size = 16 << 20;
    // Six characters of signature and 13 fields of eight hex digits make 110, plus the closing NUL
    // that `snprintf` writes.
    char header[111];
    std::snprintf(header, sizeof header,
                  "070701%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x", 0u, 0100644u, 0u,
                  0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, static_cast<unsigned>(name_size), 0u);
    // The header is taken as a C string, so the NUL is dropped and the name follows directly after
    // the 110 characters. The twelfth field announces its 16 MiB.
    std::string cpio = header + std::string(name_size, 'a');
    // Compressed, the whole header comes from a few kilobytes, which one read brings.
    for (const std::string& path :
         {write("long.cpio", cpio), write("long.cpio.bz2", testing::compressed("bzip2", cpio))}) {
        SCOPED_TRACE(path);
        const std::set<std::string> nothing = {".\\", "..\\"};
        ScriptedHost scripted;
        use_scripted_host(scripted);
        scripted.stop_at_busy_call = 2;
        EXPECT_EQ(listing(path + "\\*.*"), nothing) << "listed";
        EXPECT_EQ(scripted.busy_calls, 2) << "nothing read after the stop";

        // A new work with the count back at 0: now the opening call meets the stop instead of the
        // listing. The listing after it must reuse that result, so the count is still 2 after both
        // calls.
        ++scripted.work_number;
        scripted.busy_calls = 0;
        EXPECT_EQ(open_error(path), dos_error_access_denied) << "opened, as the command line does";
        EXPECT_EQ(listing(path + "\\*.*"), nothing) << "then listed in the same work";
        EXPECT_EQ(scripted.busy_calls, 2) << "read once";
        host = nullptr;
    }
    // A compressed text stopped while it is told is a document, never a folder.
    std::string small = write("small.gz", testing::compressed("gzip", "hello\n"));
    ScriptedHost scripted;
    use_scripted_host(scripted);
    // The first call already stops, before the content is told. Taking the file for a folder would
    // leave the user with an empty listing, so it has to open as a document, with whatever text
    // could be read.
    scripted.stop_at_busy_call = 1;
    EXPECT_EQ(open_error(small), 0);
    EXPECT_NE(read_all(small), "(cannot open)");
    host = nullptr;
}

// Looking into one inner archive after another, and into the archives inside those, holds
// no more than the memory bound: those read before give way, and are read again when asked
// for.
TEST_F(DosArchivesTest, InnerArchivesLookedIntoInTurnStayWithinTheBound) {
    std::vector<Stored> inners;
    for (int i = 0; i < 8; ++i) {
        std::string n = std::to_string(i);
        std::string deep = testing::zip_archive({{"d" + n + ".txt", std::string(60 * 1024, 'd')}});
        // Each inner archive holds 60 KiB of text and another archive with 60 KiB more. For eight
        // of them that is 960 KiB of content against a bound of 256 KiB, so they cannot all be
        // held at once.
        inners.push_back({"in" + n + ".zip",
                          testing::zip_archive({{"m" + n + ".txt", std::string(60 * 1024, 'x')},
                                                {"deep.zip", deep}})});
    }
    std::string outer = write("outer.zip", testing::zip_archive(inners));
    machine.heap_limit = 256 * 1024;
    reset_file_system();
    // The second round comes back to archives that had to give way in the first, and their
    // listings must be the same after being read again.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", inner " + std::to_string(i));
            std::string n = std::to_string(i);
            std::string inner = outer + "\\IN" + n + ".ZIP";
            EXPECT_EQ(listing(inner + "\\*.*"),
                      (std::set<std::string>{".\\", "..\\", "M" + n + ".TXT", "DEEP.ZIP"}));
            EXPECT_EQ(listing(inner + "\\DEEP.ZIP\\*.*"),
                      (std::set<std::string>{".\\", "..\\", "D" + n + ".TXT"}));
            // Checked after each inner archive and not only at the end, since the bound has to
            // hold at every step.
            EXPECT_LE(dos::archive_bytes_held(), machine.heap_limit);
        }
    }
    machine.heap_limit = 0;
}

// The terminal ends the program for a signal by throwing from busy(): also while libarchive
// decompresses a pipe, at any of its reads, it reaches the launcher.
TEST_F(DosArchivesTest, TheProgramEndsDuringACompressedPipe) {
    struct EndingHost : ScriptedHost {
        int end_at = 0;
        bool busy(int /*fd*/) override {
            // The exception is thrown at one call only: once the count has passed `end_at`, later
            // calls return false again. With `end_at` left at 0 it is not thrown, as the first
            // call already counts as 1.
            if (++busy_calls == end_at) throw ProgramExit{143};
            return false;
        }
    };
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "line " + std::to_string(i) + "\n";
    std::string gz = testing::compressed("gzip", text);
    for (int end_at : {1, 2, 5}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t writer = fork();
        if (writer == 0) {
            close(fds[0]);
            ssize_t n = ::write(fds[1], gz.data(), gz.size());
            _exit(n == static_cast<ssize_t>(gz.size()) ? 0 : 1);
        }
        close(fds[1]);
        std::string name = dos("") + "\\<STDIN>";
        use_standard_input(fds[0], name);
        EndingHost ending;
        use_scripted_host(ending);
        ending.end_at = end_at;
        int s = text_open(name.c_str());
        // Opening has to succeed even when the very first busy call throws, so for a pipe that
        // call must come from the reading below and not from the open.
        ASSERT_GE(s, 0);
        char line[1000];
        EXPECT_THROW(
            {
                while (text_read_line(s, line, sizeof line) > 0) {
                }
            },
            ProgramExit)
            << "at busy call " << end_at;
        // The exception passed through the reading code, but the handle is still open and is
        // closed in the usual way.
        text_close(s);
        host = nullptr;
        close(fds[0]);
        // The child may still be blocked in its write, as the pipe was not read to its end. It is
        // killed first so that `waitpid`, which then reaps it, cannot wait for good.
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    // The same while a host file is told, read or listed, from its first read on.
    std::string file = write("text.gz", gz);
    std::string tgz = write("pack.tgz", testing::compressed("gzip", testing::tar_archive({
                                                                        {"a.txt", text},
                                                                        {"b.txt", "b\n"},
                                                                    })));
    for (int end_at : {1, 2}) {
        SCOPED_TRACE(end_at);
        EndingHost ending;
        use_scripted_host(ending);
        ending.end_at = end_at;
        EXPECT_THROW(read_all(file), ProgramExit);
        // The count is past `end_at` after the first exception, so without setting it back the
        // listing would run through without throwing.
        ending.busy_calls = 0;
        EXPECT_THROW(listing(tgz + "\\*.*"), ProgramExit);
        host = nullptr;
        // An exception thrown while `read_all` reads skips its `text_close`, so the next pass
        // starts from a fresh file system.
        reset_file_system();
    }
}

TEST_F(DosArchivesTest, AHundredThousandMembersAreListed) {
    std::vector<Stored> members;
    // The remainder by 4 spreads the members evenly, 25,000 to each of four folders. The total is
    // more than the 65,535 entries that the 16-bit count in a plain ZIP end record can express.
    for (int i = 0; i < 100000; ++i) {
        members.push_back(
            {"folder" + std::to_string(i % 4) + "/member file " + std::to_string(i) + ".txt", ""});
    }
    std::string archive = write("huge.zip", testing::zip_archive(members));
    std::set<std::string> names;
    // The search below asks with attribute 0, for files alone, so "." and ".." do not come and the
    // count is exactly the 25,000 members.
    FindRecord r;
    for (int e = dos_find_first((archive + "\\FOLDER3\\*.*").c_str(), 0, r); e == 0;
         e = dos_find_next(r)) {
        // The long names all begin with "member file", so their 8.3 forms have to be told apart by
        // what the alias adds. Two members given the same alias would fall together in the set and
        // make the count too small.
        names.insert(r.name);
    }
    EXPECT_EQ(names.size(), 25000u) << "every member of the folder, each under a name of its own";
    EXPECT_EQ(read_all(archive + "\\FOLDER3\\" + *names.begin()), "");
}

}  // namespace
}  // namespace nzk::platform
