#include "platform/dos_files.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/scripted_host.hpp"

namespace nzk::platform {
namespace {

class DosFilesTest : public ::testing::Test {
protected:
    std::string dir;
    std::string dos_dir;

    void SetUp() override {
        char templ[] = "/tmp/nzkdosXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        reset_file_system();
        dos_dir = dos_path_of(dir);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string dos(const std::string& name) { return dos_path_of(dir + "/" + name); }
};

TEST_F(DosFilesTest, HostNamesSeenAsEightDotThree) {
    write("readme.txt", "");
    write("Long File Name.text", "");
    write("\xE6\x97\xA5\xE6\x9C\xAC.txt", "");  // 日本.txt
    write("README.TXT", "");                    // collides with readme.txt once upper-cased
    std::string prefix = dos_dir + "\\";
    std::set<std::string> names = {dos("readme.txt"), dos("README.TXT")};
    EXPECT_EQ(names.count(prefix + "README.TXT"), 1u);
    EXPECT_EQ(names.size(), 2u) << "two host files must not share a DOS name";
    EXPECT_EQ(dos("Long File Name.text"), prefix + "LONGFI~1.TEX");
    EXPECT_EQ(dos("\xE6\x97\xA5\xE6\x9C\xAC.txt"), prefix + "\x93\xfa\x96\x7b.TXT");
    for (const char* name : {"readme.txt", "README.TXT", "Long File Name.text"}) {
        EXPECT_EQ(host_path_of(dos(name)), dir + "/" + name) << name;
    }
    // Names are case-insensitive, and aliases stay stable.
    EXPECT_EQ(host_path_of(prefix + "longfi~1.tex"), dir + "/Long File Name.text");
    EXPECT_EQ(dos("Long File Name.text"), prefix + "LONGFI~1.TEX");
}

TEST_F(DosFilesTest, ShiftJisNamesKeepTheirSecondBytes) {
    struct Case {
        const char* host;  // UTF-8
        const char* dos;   // Shift-JIS
    } cases[] = {
        {"\xE3\x82\xBD.txt", "\x83\x5c.TXT"},  // the second byte is 5Ch
        {"\xE3\x83\x82.txt", "\x83\x61.TXT"},  // the second byte is "a"
        {"\xE8\xA1\xA8x\xE3\x82\xBD", "\x95\x5cX\x83\x5c"},
        {"\xEF\xBD\xB1"
         "a.txt",
         "\xB1"
         "A.TXT"},  // half-width katakana is one byte
    };
    for (const auto& c : cases) write(c.host, c.host);
    for (const auto& c : cases) {
        EXPECT_EQ(dos(c.host), dos_dir + "\\" + c.dos) << c.host;
        std::uint16_t ax = 0;
        ASSERT_EQ(dos_open((dos_dir + "\\" + c.dos).c_str(), ax), 0) << c.host;
        dos_close(ax);
        int s = text_open((dos_dir + "\\" + c.dos).c_str());
        ASSERT_GE(s, 0) << c.host;
        char buffer[64];
        ASSERT_GT(text_read_line(s, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, c.host) << "the file is the one named";
        text_close(s);
    }
}

TEST_F(DosFilesTest, AliasesNeverCollideAndMapBack) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 12; ++i) hosts.push_back("longname" + std::to_string(i) + ".txt");
    hosts.push_back("LONGNA~1.TXT");      // a host name that looks like an alias
    hosts.push_back("\xE3\x80\x9C.txt");  // WAVE DASH and FULLWIDTH TILDE are
    hosts.push_back("\xEF\xBD\x9E.txt");  // the same character in CP932
    hosts.push_back("a.b.c");
    hosts.push_back("noext.");
    hosts.push_back("sp ace.txt");
    for (const auto& h : hosts) write(h, h);
    std::set<std::string> seen;
    FindRecord r;
    for (int e = dos_find_first((dos_dir + "\\*.*").c_str(), 0, r); e == 0; e = dos_find_next(r)) {
        std::string name = r.name;
        EXPECT_TRUE(seen.insert(name).second) << "two host files share " << name;
        std::size_t dot = name.find('.');
        EXPECT_LE(dot == std::string::npos ? name.size() : dot, 8u) << name;
        EXPECT_LE(dot == std::string::npos ? 0 : name.size() - dot - 1, 3u) << name;
        EXPECT_EQ(name.find(' '), std::string::npos) << name;
    }
    EXPECT_EQ(seen.size(), hosts.size());
    for (const auto& h : hosts) {
        EXPECT_EQ(host_path_of(dos(h)), dir + "/" + h) << h;
        EXPECT_EQ(seen.count(dos(h).substr(dos_dir.size() + 1)), 1u) << h;
    }
    EXPECT_EQ(dos("LONGNA~1.TXT"), dos_dir + "\\LONGNA~1.TXT") << "a valid name stays itself";
}

TEST_F(DosFilesTest, OddPathsGiveTheCodesDosGives) {
    write("there.txt", "x");
    mkdir((dir + "/sub").c_str(), 0755);
    write("sub/inner.txt", "y");
    ASSERT_EQ(symlink((dir + "/sub").c_str(), (dir + "/linkdir").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent-nzk", (dir + "/dangle").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/there.txt").c_str(), (dir + "/linkfile").c_str()), 0);
    struct Case {
        std::string path;
        std::uint16_t error;  // 0: opens
    } cases[] = {
        {dos_dir + "\\THERE.TXT\\X", dos_error_path_not_found},  // a file used as a directory
        {dos_dir + "\\LINKFILE\\X", dos_error_path_not_found},
        {dos_dir + "\\LINKDIR\\INNER.TXT", 0},  // through a link to a directory
        {dos_dir + "\\LINKFILE", 0},
        {dos_dir + "\\LINKDIR", dos_error_access_denied},
        {dos_dir + "\\DANGLE", dos_error_file_not_found},
        {dos_dir + "\\DANGLE\\X", dos_error_path_not_found},
        {"", dos_error_access_denied},  // the current directory
        {"A:", dos_error_access_denied},
        {"A:\\", dos_error_access_denied},
        {"C:\\X", dos_error_path_not_found},
    };
    for (const auto& c : cases) {
        std::uint16_t ax = 0;
        int result = dos_open(c.path.c_str(), ax);
        if (c.error == 0) {
            EXPECT_EQ(result, 0) << c.path << " gave " << ax;
            dos_close(ax);
        } else {
            EXPECT_NE(result, 0) << c.path;
            EXPECT_EQ(ax, c.error) << c.path;
        }
    }
}

TEST_F(DosFilesTest, OpenGivesDosErrorCodes) {
    write("there.txt", "x");
    mkdir((dir + "/sub").c_str(), 0755);
    std::uint16_t ax = 0;
    EXPECT_EQ(dos_open(dos("there.txt").c_str(), ax), 0);
    dos_close(ax);
    struct Case {
        std::string path;
        std::uint16_t error;
    } cases[] = {
        {dos_dir + "\\MISSING.TXT", dos_error_file_not_found},
        {dos_dir + "\\*.TXT", dos_error_file_not_found},
        {dos_dir + "\\NODIR\\X.TXT", dos_error_path_not_found},
        {dos_dir + "\\SUB", dos_error_access_denied},
        {"A:\\", dos_error_access_denied},
    };
    for (const auto& c : cases) {
        EXPECT_NE(dos_open(c.path.c_str(), ax), 0) << c.path;
        EXPECT_EQ(ax, c.error) << c.path;
    }
}

TEST_F(DosFilesTest, TextModeReadsLinesAsTheLibraryDoes) {
    write("t.txt", std::string("ab\r\ncd\re\r\n") + std::string(1200, 'x') +
                       "\nlast\x1a"
                       "after");
    int s = text_open(dos("t.txt").c_str());
    ASSERT_GE(s, 0);
    char buffer[1000];
    std::vector<std::string> lines;
    while (int n = text_read_line(s, buffer, sizeof buffer)) lines.emplace_back(buffer, n);
    text_close(s);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ab\n");
    EXPECT_EQ(lines[1], "cd\re\n");  // a lone CR stays
    EXPECT_EQ(lines[2], std::string(999, 'x'));
    EXPECT_EQ(lines[3], std::string(201, 'x') + "\n");
    EXPECT_EQ(lines[4], "last");  // 1Ah ends the file
    EXPECT_EQ(text_open((dos_dir + "\\NONE").c_str()), -1);
    EXPECT_EQ(text_open(dos_dir.c_str()), -1);
}

TEST_F(DosFilesTest, TextModeAtTheBufferEdgeAndTheFileEnd) {
    const std::string edge(64 * 1024 - 1, 'x');  // the CR is the last byte of the first read
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {edge + "\r\nnext\n", {edge + "\n", "next\n"}},
        {edge + "\rnext", {edge + "\rnext"}},
        {"end\r", {"end\r"}},
        {"end\r\x1a\r\n", {"end\r"}},
        {"\x1a\nignored\n", {}},
        {"a\r\r\nb", {"a\r\n", "b"}},
    };
    for (const auto& c : cases) {
        write("t.txt", c.bytes);
        int s = text_open(dos("t.txt").c_str());
        ASSERT_GE(s, 0);
        std::vector<char> buffer(128 * 1024);
        std::vector<std::string> lines;
        while (int n = text_read_line(s, buffer.data(), static_cast<int>(buffer.size()))) {
            lines.emplace_back(buffer.data(), n);
        }
        EXPECT_EQ(text_read_line(s, buffer.data(), 10), 0) << "the end stays the end";
        text_close(s);
        EXPECT_EQ(lines, c.lines) << c.bytes.substr(c.bytes.size() > 20 ? c.bytes.size() - 20 : 0);
    }
}

TEST_F(DosFilesTest, DevicesAreNotFilesAndLongReadsLetTheHostWork) {
    std::uint16_t ax = 0;
    EXPECT_NE(dos_open(dos_path_of("/dev/null").c_str(), ax), 0);
    EXPECT_EQ(ax, dos_error_access_denied);
    EXPECT_EQ(text_open(dos_path_of("/dev/zero").c_str()), -1) << "it would never end";

    ScriptedHost scripted;
    use_scripted_host(scripted);
    write("big.txt", std::string(300000, 'x'));
    int s = text_open(dos("big.txt").c_str());
    ASSERT_GE(s, 0);
    char buffer[1000];
    while (text_read_line(s, buffer, sizeof buffer) > 0) {
    }
    text_close(s);
    EXPECT_GE(scripted.busy_calls, 4);
}

TEST_F(DosFilesTest, FullPathConversion) {
    char out[70];
    ASSERT_EQ(make_full_path(out, "", sizeof out), 0);
    std::string cwd = out;
    EXPECT_EQ(cwd.rfind("A:\\", 0), 0u);
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"a:\\doc\\sub\\..\\*.*", "A:\\DOC\\*.*"},
        {"a:/doc/./x.txt", "A:\\DOC\\X.TXT"},
        {"A:", cwd},
        {"A:\\", "A:\\"},
        {"A:\\..\\..", "A:\\"},
        {"A:\\DOC\\", "A:\\DOC"},
        {"readme.txt", cwd == "A:\\" ? "A:\\README.TXT" : cwd + "\\README.TXT"},
        // The second byte of a double-byte character may be 5Ch: it is not a separator.
        {"A:\\\x95\x5c.TXT", "A:\\\x95\x5c.TXT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make_full_path(out, c.in, sizeof out), 0) << c.in;
        EXPECT_EQ(std::string(out), c.out) << c.in;
    }
    std::string long_name = "A:\\" + std::string(80, 'D');
    EXPECT_EQ(make_full_path(out, long_name.c_str(), sizeof out), 1);
    EXPECT_LT(std::strlen(out), sizeof out);
    EXPECT_EQ(make_full_path(out, "C:\\X", sizeof out), 1);
    // Exactly at the limit it fits; a character that would cross the limit is left out whole.
    std::string fits = "A:\\" + std::string(66, 'D');
    EXPECT_EQ(make_full_path(out, fits.c_str(), sizeof out), 0);
    EXPECT_EQ(std::string(out), fits);
    std::string crossing = "A:\\" + std::string(65, 'D') + "\x88\x9f";
    EXPECT_EQ(make_full_path(out, crossing.c_str(), sizeof out), 1);
    EXPECT_EQ(std::string(out), "A:\\" + std::string(65, 'D'));
    EXPECT_EQ(make_full_path(out, "A:\\", 3), 1);
    EXPECT_LT(std::strlen(out), 3u);
}

TEST_F(DosFilesTest, FindListsDirectoriesThenMatchingFiles) {
    write("a.txt", "");
    write("b.doc", "");
    write(".hidden", "");
    mkdir((dir + "/sub").c_str(), 0755);
    FindRecord r;
    std::set<std::string> all, files;
    for (int e = dos_find_first((dos_dir + "\\*.*").c_str(), 0x10, r); e == 0;
         e = dos_find_next(r)) {
        all.insert(std::string(r.name) + (r.attribute & 0x10 ? "\\" : ""));
    }
    EXPECT_EQ(all, (std::set<std::string>{".\\", "..\\", "SUB\\", "A.TXT", "B.DOC"}));
    // The root has no "." or "..".
    ASSERT_EQ(dos_find_first("A:\\*.*", 0x10, r), 0);
    do {
        EXPECT_NE(r.name[0], '.') << r.name;
    } while (dos_find_next(r) == 0);
    for (int e = dos_find_first((dos_dir + "\\*.TXT").c_str(), 0, r); e == 0;
         e = dos_find_next(r)) {
        files.insert(r.name);
    }
    EXPECT_EQ(files, std::set<std::string>{"A.TXT"});
    EXPECT_EQ(dos_find_first((dos_dir + "\\NODIR\\*.*").c_str(), 0, r), dos_error_path_not_found);
    EXPECT_EQ(dos_find_first((dos_dir + "\\*.XYZ").c_str(), 0, r), dos_error_no_more_files);
}

TEST_F(DosFilesTest, ManyNamesOnOneBaseStayDistinctAndKeepTheirAliases) {
    write("COMMON~3.TXT", "own");  // a host name that is itself a valid alias
    for (int i = 0; i < 150; ++i) write("common stem " + std::to_string(i) + ".txt", "");
    auto listing = [this] {
        std::map<std::string, std::string> dos_of_host;
        FindRecord r;
        for (int e = dos_find_first((dos_dir + "\\*.*").c_str(), 0, r); e == 0;
             e = dos_find_next(r)) {
            std::string host = host_path_of(dos_dir + "\\" + r.name);
            EXPECT_TRUE(dos_of_host.emplace(host, r.name).second) << r.name;
        }
        return dos_of_host;
    };
    std::map<std::string, std::string> before = listing();
    ASSERT_EQ(before.size(), 151u);
    std::set<std::string> names;
    for (const auto& [host, name] : before) {
        EXPECT_TRUE(names.insert(name).second) << "two host files share " << name;
        std::size_t tilde = name.find('~');
        if (host == dir + "/COMMON~3.TXT") {
            EXPECT_EQ(name, "COMMON~3.TXT");
        } else {
            ASSERT_NE(tilde, std::string::npos) << name;
            // The base gives way to the number: COMMON~9, COMMO~10, COMM~100.
            EXPECT_EQ(name.size(), 12u) << name;
            EXPECT_EQ(name.substr(name.size() - 4), ".TXT") << name;
        }
    }
    for (const char* n : {"COMMON~1.TXT", "COMMON~9.TXT", "COMMO~10.TXT", "COMMO~99.TXT",
                          "COMM~100.TXT", "COMM~151.TXT"}) {
        EXPECT_EQ(names.count(n), 1u) << n;
    }
    EXPECT_EQ(names.count("COMM~152.TXT"), 0u) << "150 aliases, ~3 passed over";

    // New files later in the run take new aliases; the names given stay as they were.
    for (int i = 150; i < 160; ++i) write("common stem " + std::to_string(i) + ".txt", "");
    write("COMMON~5.TXT", "");  // its name is an alias already given: it gets one of its own
    std::map<std::string, std::string> after = listing();
    ASSERT_EQ(after.size(), 162u);
    for (const auto& [host, name] : before) EXPECT_EQ(after[host], name) << host;
    EXPECT_NE(after[dir + "/COMMON~5.TXT"], "COMMON~5.TXT");
    std::set<std::string> all;
    for (const auto& entry : after) all.insert(entry.second);
    EXPECT_EQ(all.size(), after.size());
}

int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(DosFilesTest, ResetClosesEverythingThatWasOpen) {
    write("a.txt", "one\ntwo\n");
    write("b.txt", "");
    int before = open_descriptors();
    std::uint16_t first = 0, second = 0;
    ASSERT_EQ(dos_open(dos("a.txt").c_str(), first), 0);
    ASSERT_EQ(dos_open(dos("b.txt").c_str(), second), 0);
    int stream = text_open(dos("a.txt").c_str());
    ASSERT_GE(stream, 0);
    char line[16];
    ASSERT_GT(text_read_line(stream, line, sizeof line), 0);
    FindRecord r;
    ASSERT_EQ(dos_find_first((dos_dir + "\\*.TXT").c_str(), 0, r), 0);
    ASSERT_EQ(open_descriptors(), before + 3);

    reset_file_system();
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(text_read_line(stream, line, sizeof line), 0);
    EXPECT_EQ(dos_find_next(r), dos_error_no_more_files);
    std::uint16_t again = 0;
    ASSERT_EQ(dos_open(dos("a.txt").c_str(), again), 0);
    EXPECT_EQ(again, first) << "handle numbers start over";
    dos_close(again);
}

}  // namespace
}  // namespace nzk::platform
