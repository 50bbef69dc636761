#include "platform/dos_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/scripted_host.hpp"
#include "support/temp_dir.hpp"

namespace nzk::platform {
namespace {

class DosFilesTest : public ::testing::Test {
protected:
    std::string dir;
    std::string dos_dir;

    void SetUp() override {
        dir = testing::make_temp_directory();
        reset_file_system();
        // Taken after the reset, so that this name and those asked for later in the test come from
        // the same fresh state.
        dos_dir = dos_path_of(dir);
    }
    void TearDown() override {
        // The encoding and the standard input are changed by some tests and would otherwise carry
        // over into the next one.
        set_text_encoding(Encoding::automatic);
        use_standard_input(-1, "");
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The name is relative to the test folder and may hold subfolders, which must already exist.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string dos(const std::string& name) { return dos_path_of(dir + "/" + name); }
    // Every line text mode gives of the file, one string.
    static std::string read_all(const std::string& dos_path) {
        int s = text_open(dos_path.c_str());
        // A failure becomes text, so a test can compare it like contents.
        if (s < 0) return "(cannot open)";
        std::string text;
        char buffer[1000];
        while (text_read_line(s, buffer, sizeof buffer) > 0) text += buffer;
        text_close(s);
        return text;
    }
};

TEST_F(DosFilesTest, HostNamesSeenAsEightDotThree) {
    write("readme.txt", "");
    write("Long File Name.text", "");
    write("\xE6\x97\xA5\xE6\x9C\xAC.txt", "");  // 日本.txt
    write("README.TXT", "");                    // collides with readme.txt once upper-cased
    std::string prefix = dos_dir + "\\";
    // The set leaves open which of the two files gets the plain name; the other has to be given
    // something different.
    std::set<std::string> names = {dos("readme.txt"), dos("README.TXT")};
    EXPECT_EQ(names.count(prefix + "README.TXT"), 1u);
    EXPECT_EQ(names.size(), 2u) << "two host files must not share a DOS name";
    // The spaces go, the base is cut to six letters to make room for "~1", and the extension is
    // cut to three.
    EXPECT_EQ(dos("Long File Name.text"), prefix + "LONGFI~1.TEX");
    // Two kanji take four bytes in Shift-JIS, within the eight allowed, so no alias is needed.
    EXPECT_EQ(dos("\xE6\x97\xA5\xE6\x9C\xAC.txt"), prefix + "\x93\xfa\x96\x7b.TXT");
    for (const char* name : {"readme.txt", "README.TXT", "Long File Name.text"}) {
        EXPECT_EQ(host_path_of(dos(name)), dir + "/" + name) << name;
    }
    // Names are case-insensitive, and aliases stay stable.
    EXPECT_EQ(host_path_of(prefix + "longfi~1.tex"), dir + "/Long File Name.text");
    EXPECT_EQ(dos("Long File Name.text"), prefix + "LONGFI~1.TEX");
}

TEST_F(DosFilesTest, ShiftJisNamesKeepTheirSecondBytes) {
    set_text_encoding(Encoding::sjis);  // each file holds its UTF-8 name, read back as it is
    // Names have to be handled by character, not by byte. Upper-casing the 61h in 83h 61h would
    // give 83h 41h, a different character, and taking 5Ch for a backslash would split the name in
    // two.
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
        // dos_open returns 0 and puts the handle in ax; on failure it returns nonzero and ax holds
        // the error code.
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
    hosts.push_back("back\\slash.txt");  // a "\" in a host name is no separator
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
        EXPECT_EQ(name.find('\\'), std::string::npos) << name;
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
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    testing::make_socket(dir + "/socket");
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
        // Files that exist but cannot be opened, never taken for a folder.
        {dos_dir + "\\LOOP", dos_error_sharing_violation},
        {dos_dir + "\\SOCKET", dos_error_sharing_violation},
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
    // The "*.TXT" row would match THERE.TXT in a search, but opening does not expand patterns, so
    // there is no such file.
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
    // The literal is split after \x1a because the "a" of "after" is a hex digit and would be read
    // as part of the escape.
    write("t.txt", std::string("ab\r\ncd\re\r\n") + std::string(1200, 'x') +
                       "\nlast\x1a"
                       "after");
    int s = text_open(dos("t.txt").c_str());
    ASSERT_GE(s, 0);
    // A call gives at most 999 characters, as the terminating null takes one place. The 1200 x and
    // their newline therefore come as 999 and then 201 plus the newline.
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
    // A missing file and a directory both give -1; this call has no error code.
    EXPECT_EQ(text_open((dos_dir + "\\NONE").c_str()), -1);
    EXPECT_EQ(text_open(dos_dir.c_str()), -1);
}

TEST_F(DosFilesTest, TextModeAtTheBufferEdgeAndTheFileEnd) {
    const std::string edge(64 * 1024 - 1, 'x');  // the CR is the last byte of the first read
    // A CR is dropped just when an LF follows directly, so a CR at the end of one read cannot be
    // settled until the next byte is known. In "a\r\r\nb" the second CR goes and the first stays.
    // Before 1Ah or the end of the file, a CR is kept.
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
        // Large enough for the 64 KB lines to come whole, so a split in the results would be the
        // reader's doing.
        std::vector<char> buffer(128 * 1024);
        std::vector<std::string> lines;
        while (int n = text_read_line(s, buffer.data(), static_cast<int>(buffer.size()))) {
            lines.emplace_back(buffer.data(), n);
        }
        EXPECT_EQ(text_read_line(s, buffer.data(), 10), 0) << "the end stays the end";
        text_close(s);
        // The message shows the last 20 bytes, as the long rows differ only at their ends.
        EXPECT_EQ(lines, c.lines) << c.bytes.substr(c.bytes.size() > 20 ? c.bytes.size() - 20 : 0);
    }
}

// CR LF across the edges of the stream's reads, wherever they fall (after the sample the
// encoding is told from, and after a read), as text_read_line takes it; a view shows the
// bytes as they are, up to the end-of-file byte.
TEST_F(DosFilesTest, TextModeJoinsCrLfAcrossItsReads) {
    for (int span : {4096, 4096 + 16 * 1024}) {
        for (int k = span - 12; k <= span + 12; ++k) {
            std::string head = "\x82\xA0" + std::string(static_cast<std::size_t>(k - 2), 'x');
            const std::string bytes = head + "\r\n\r\rz\r\n";
            write("t.txt", bytes + "\x1A\r\nhidden");
            int s = text_open(dos("t.txt").c_str());
            ASSERT_GE(s, 0);
            std::vector<char> buffer(64 * 1024);
            std::string got;
            while (int n = text_read_line(s, buffer.data(), static_cast<int>(buffer.size()))) {
                got.append(buffer.data(), static_cast<std::size_t>(n));
            }
            text_close(s);
            EXPECT_EQ(got, head + "\n\r\rz\n") << "line read, CR at " << k;
            s = text_open(dos("t.txt").c_str());
            ASSERT_GE(s, 0);
            got.clear();
            char* data = nullptr;
            while (std::size_t n = text_view(s, 1000, &data)) {
                std::size_t take = std::min<std::size_t>(n, 777);
                got.append(data, take);
                text_take(s, take);
            }
            text_close(s);
            EXPECT_EQ(got, bytes) << "view, CR at " << k;
        }
    }
}

// A long file goes in reads that grow: wherever each one ends, on a CR that an LF follows,
// on a CR before another CR or on an LF, text_read_line and a view see what a short file
// shows them.
TEST_F(DosFilesTest, TextModeAcrossGrowingReads) {
    std::string bytes =
        "\x82\xA0"
        "a";
    while (bytes.size() < 3 * 1024 * 1024) bytes += "\r\r\n";
    bytes += "\rz";
    std::string lines;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) lines += bytes[i];
    }
    write("t.txt", bytes);
    EXPECT_TRUE(read_all(dos("t.txt")) == lines);
    int s = text_open(dos("t.txt").c_str());
    ASSERT_GE(s, 0);
    std::string got;
    char* data = nullptr;
    for (std::size_t take = 1; std::size_t n = text_view(s, 1000, &data); take = take * 7 % 997) {
        ASSERT_TRUE(n >= 1000 || got.size() + n == bytes.size())
            << "view of " << n << " at " << got.size();
        got.append(data, std::min(n, take));
        text_take(s, std::min(n, take));
    }
    text_close(s);
    EXPECT_TRUE(got == bytes);
}

// Devices that can be read are streams, as pipes are: /dev/null is an empty file, and
// /dev/zero never ends until the user stops it. A terminal is where keys come from.
TEST_F(DosFilesTest, ReadableDevicesAreStreamsAndLongReadsLetTheHostWork) {
    std::uint16_t ax = 0;
    ASSERT_EQ(dos_open(dos_path_of("/dev/null").c_str(), ax), 0);
    dos_close(ax);
    EXPECT_EQ(read_all(dos_path_of("/dev/null")), "");
    int pty = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(pty, 0);
    ASSERT_EQ(grantpt(pty), 0);
    ASSERT_EQ(unlockpt(pty), 0);
    EXPECT_NE(dos_open(dos_path_of(ptsname(pty)).c_str(), ax), 0);
    EXPECT_EQ(ax, dos_error_sharing_violation);
    EXPECT_EQ(text_open(dos_path_of(ptsname(pty)).c_str()), -1);
    close(pty);

    ScriptedHost scripted;
    use_scripted_host(scripted);
    scripted.stop_at_busy_call = 3;
    int zero = text_open(dos_path_of("/dev/zero").c_str());
    ASSERT_GE(zero, 0);
    EXPECT_TRUE(text_is_device(zero));
    std::size_t got = 0;
    char buffer[1000];
    while (int n = text_read_line(zero, buffer, sizeof buffer)) got += static_cast<std::size_t>(n);
    text_close(zero);
    EXPECT_GT(got, 0u) << "what was read before the stop";
    EXPECT_EQ(scripted.busy_calls, 3);

    scripted.stop_at_busy_call = 0;
    write("big.txt", std::string(300000, 'x'));
    int s = text_open(dos("big.txt").c_str());
    ASSERT_GE(s, 0);
    EXPECT_FALSE(text_is_device(s));
    while (text_read_line(s, buffer, sizeof buffer) > 0) {
    }
    text_close(s);
    EXPECT_GE(scripted.busy_calls, 3 + 4);
}

// The user stops a read: the stream keeps what it had read by then and ends there, as a read
// error ends it, without reading on.
TEST_F(DosFilesTest, AStopEndsTheStreamAfterTheBytesSoFar) {
    std::string text;
    // This makes 318890 bytes, several reads of 64 KB, so a stop after two or three calls still
    // falls inside the file.
    for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i) + "\n";
    write("big.txt", text);
    struct Case {
        int stop_at;
        const char* what;
    } cases[] = {
        {0, "no stop: all of it"},
        {1, "a stop before the first read: nothing"},
        {2, "a stop after one read"},
        {3, "a stop after two reads"},
    };
    // Holds the length from the previous stopped row, so the rows must stay in order of rising
    // stop_at.
    std::size_t before = 0;
    for (const auto& c : cases) {
        ScriptedHost scripted;
        use_scripted_host(scripted);
        scripted.stop_at_busy_call = c.stop_at;
        int s = text_open(dos("big.txt").c_str());
        ASSERT_GE(s, 0);
        std::string got;
        char buffer[1000];
        while (int n = text_read_line(s, buffer, sizeof buffer)) got.append(buffer, n);
        EXPECT_EQ(text_read_line(s, buffer, sizeof buffer), 0) << c.what << ": the end stays";
        text_close(s);
        // What was read has to be an exact beginning of the file, with nothing lost or repeated
        // before the stop.
        ASSERT_EQ(text.compare(0, got.size(), got), 0) << c.what << ": not the start of the file";
        if (c.stop_at == 0) {
            EXPECT_EQ(got.size(), text.size()) << c.what;
            continue;
        }
        // The count stands at the stop itself, which shows that the host was not called again, not
        // even by the extra read after the end.
        EXPECT_EQ(scripted.busy_calls, c.stop_at) << c.what << ": read on after the stop";
        if (c.stop_at == 1) {
            EXPECT_EQ(got.size(), 0u) << c.what;
        } else {
            EXPECT_GT(got.size(), before) << c.what << ": the bytes read before are lost";
            EXPECT_LT(got.size(), text.size()) << c.what;
        }
        before = got.size();
    }
}

// A pipe whose writer holds it open and says nothing more: a stop must end the stream before
// it waits for the pipe. Should it wait all the same, a line written later ends the wait.
TEST_F(DosFilesTest, AStopEndsAStreamThatWouldWaitForAPipe) {
    std::string fifo = dir + "/slow.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR);  // a writer that never blocks on opening
    ASSERT_GE(writer, 0);
    // The line is in the pipe before the stream opens, so the first read has something to return
    // without waiting.
    ASSERT_EQ(::write(writer, "first line\n", 11), 11);
    pid_t late = fork();
    ASSERT_GE(late, 0);
    if (late == 0) {
        sleep(5);
        ssize_t n = ::write(writer, "late line\n", 10);
        // _exit ends the child without running the test program's own exit handlers a second time.
        _exit(n == 10 ? 0 : 1);
    }
    // The child keeps its inherited copy, which holds the pipe open. With the parent's copy
    // closed, the child's exit ends the pipe, so even a reader that waits gets out.
    close(writer);

    ScriptedHost scripted;
    use_scripted_host(scripted);
    // The first busy call comes before the read that brings the first line, the second before a
    // read that would find the pipe empty.
    scripted.stop_at_busy_call = 2;
    int s = text_open(dos("slow.fifo").c_str());
    ASSERT_GE(s, 0);
    std::vector<std::string> lines;
    char buffer[100];
    while (int n = text_read_line(s, buffer, sizeof buffer)) lines.emplace_back(buffer, n);
    text_close(s);
    // The child is not left to sleep out its five seconds, and waitpid collects it so that no
    // zombie remains.
    kill(late, SIGKILL);
    waitpid(late, nullptr, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"first line\n"});
}

TEST_F(DosFilesTest, FullPathConversion) {
    // Room for 69 characters and the terminating null, the limit that the rows further down
    // measure against.
    char out[70];
    ASSERT_EQ(make_full_path(out, "", sizeof out), 0);
    std::string cwd = out;
    EXPECT_EQ(cwd.rfind("A:\\", 0), 0u);
    // Parts are resolved from left to right and upper-cased, and "/" counts as a separator. At the
    // root ".." has no effect, and a trailing separator is dropped except at the root itself. A
    // drive letter alone means its current directory.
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
    // Even a failed call leaves a terminated string within the buffer.
    EXPECT_LT(std::strlen(out), sizeof out);
    EXPECT_EQ(make_full_path(out, "C:\\X", sizeof out), 1);
    // Exactly at the limit it fits; a character that would cross the limit is left out whole.
    std::string fits = "A:\\" + std::string(66, 'D');
    EXPECT_EQ(make_full_path(out, fits.c_str(), sizeof out), 0);
    EXPECT_EQ(std::string(out), fits);
    // The prefix and the 65 letters take 68 characters. The kanji's two bytes would make 70, so
    // neither is written, as half a character would be garbage.
    std::string crossing = "A:\\" + std::string(65, 'D') + "\x88\x9f";
    EXPECT_EQ(make_full_path(out, crossing.c_str(), sizeof out), 1);
    EXPECT_EQ(std::string(out), "A:\\" + std::string(65, 'D'));
    // "A:\" needs four bytes with its null.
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
    // 0x10 in the request adds directories to the files, and the same bit in a record marks a
    // directory. The host's .hidden is not among the expected names.
    for (int e = dos_find_first((dos_dir + "\\*.*").c_str(), 0x10, r); e == 0;
         e = dos_find_next(r)) {
        all.insert(std::string(r.name) + (r.attribute & 0x10 ? "\\" : ""));
    }
    EXPECT_EQ(all, (std::set<std::string>{".\\", "..\\", "SUB\\", "A.TXT", "B.DOC"}));
    // The root has no "." or "..".
    ASSERT_EQ(dos_find_first("A:\\*.*", 0x10, r), 0);
    // find_first has already filled the record, so the body has to run before the first find_next.
    do {
        EXPECT_NE(r.name[0], '.') << r.name;
    } while (dos_find_next(r) == 0);
    for (int e = dos_find_first((dos_dir + "\\*.TXT").c_str(), 0, r); e == 0;
         e = dos_find_next(r)) {
        files.insert(r.name);
    }
    EXPECT_EQ(files, std::set<std::string>{"A.TXT"});
    // A missing folder and a folder with no match give different codes.
    EXPECT_EQ(dos_find_first((dos_dir + "\\NODIR\\*.*").c_str(), 0, r), dos_error_path_not_found);
    EXPECT_EQ(dos_find_first((dos_dir + "\\*.XYZ").c_str(), 0, r), dos_error_no_more_files);
}

// A link lists as what it points to, and each look sees the folder as it is now: entries
// gone, new, or of another kind under the same name.
TEST_F(DosFilesTest, FindTellsFoldersFromFilesAtEveryLook) {
    mkdir((dir + "/sub").c_str(), 0755);
    write("there.txt", "x");
    write("swap", "x");
    ASSERT_EQ(symlink((dir + "/sub").c_str(), (dir + "/linkdir").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/there.txt").c_str(), (dir + "/linkfile").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent-nzk", (dir + "/dangle").c_str()), 0);
    testing::make_socket(dir + "/socket");
    auto look = [&] {
        std::set<std::string> seen;
        for (std::uint8_t mask : {std::uint8_t{0x10}, std::uint8_t{0}}) {
            FindRecord r;
            for (int e = dos_find_first((dos_dir + "\\*.*").c_str(), mask, r); e == 0;
                 e = dos_find_next(r)) {
                std::string name = r.name;
                if (name[0] != '.')
                    seen.insert((mask ? "10h " : "0 ") + name + (r.attribute & 0x10 ? "\\" : ""));
            }
        }
        return seen;
    };
    EXPECT_EQ(look(), (std::set<std::string>{"10h SUB\\", "10h LINKDIR\\", "10h THERE.TXT",
                                             "10h SWAP", "10h LINKFILE", "10h SOCKET",
                                             "0 THERE.TXT", "0 SWAP", "0 LINKFILE", "0 SOCKET"}));
    ASSERT_EQ(unlink((dir + "/swap").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/swap").c_str(), 0755), 0);
    ASSERT_EQ(unlink((dir + "/linkdir").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/there.txt").c_str(), (dir + "/linkdir").c_str()), 0);
    ASSERT_EQ(unlink((dir + "/there.txt").c_str()), 0);
    write("new.txt", "x");
    EXPECT_EQ(look(), (std::set<std::string>{"10h SUB\\", "10h SWAP\\", "10h NEW.TXT", "10h SOCKET",
                                             "0 NEW.TXT", "0 SOCKET"}))
        << "links to what is gone list as nothing";
}

TEST_F(DosFilesTest, ManyNamesOnOneBaseStayDistinctAndKeepTheirAliases) {
    write("COMMON~3.TXT", "own");  // a host name that is itself a valid alias
    for (int i = 0; i < 150; ++i) write("common stem " + std::to_string(i) + ".txt", "");
    // The host path is looked up from the listed name, so two names leading to one file would show
    // up as a failed insert.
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
    // The 150 aliases take the numbers from 1 to 151 with 3 left out. Which host file gets which
    // number is not checked, as that depends on the order in which the folder is read.
    for (const char* n : {"COMMON~1.TXT", "COMMON~9.TXT", "COMMO~10.TXT", "COMMO~99.TXT",
                          "COMM~100.TXT", "COMM~151.TXT"}) {
        EXPECT_EQ(names.count(n), 1u) << n;
    }
    EXPECT_EQ(names.count("COMM~152.TXT"), 0u) << "150 aliases, ~3 passed over";

    // New files later in the run take new aliases; the names given stay as they were.
    for (int i = 150; i < 160; ++i) write("common stem " + std::to_string(i) + ".txt", "");
    write("COMMON~5.TXT", "");  // its name is an alias already given: it gets one of its own
    std::map<std::string, std::string> after = listing();
    // The first 151 files, ten more, and COMMON~5.TXT.
    ASSERT_EQ(after.size(), 162u);
    for (const auto& [host, name] : before) EXPECT_EQ(after[host], name) << host;
    // A name already given must keep leading to the same file, so the newcomer gives way although
    // its own name is valid.
    EXPECT_NE(after[dir + "/COMMON~5.TXT"], "COMMON~5.TXT");
    std::set<std::string> all;
    for (const auto& entry : after) all.insert(entry.second);
    EXPECT_EQ(all.size(), after.size());
}

// A chain of folders whose DOS path is `length` characters or more below the test folder.
std::string deep_folder(const std::string& top, std::size_t length, std::string& dos) {
    std::string host = top;
    // A level adds 9 characters. Names of exactly 8 letters need no alias, so the DOS name can be
    // written here as the upper-case form, 0x20 below the lower-case letter. After z the letters
    // start over, which does no harm because the folders are nested.
    for (char c = 'a'; dos.size() < length; c = c == 'z' ? 'a' : static_cast<char>(c + 1)) {
        host += "/" + std::string(8, c);
        dos += "\\" + std::string(8, static_cast<char>(c - 0x20));
        mkdir(host.c_str(), 0755);
    }
    return host;
}

TEST_F(DosFilesTest, DeepFoldersGetADriveOfTheirOwn) {
    std::string dos_deep = dos_dir;
    std::string deep = deep_folder(dir, 70, dos_deep);
    write(deep.substr(dir.size() + 1) + "/notes.txt", "deep notes\n");
    write(deep.substr(dir.size() + 1) + "/other.txt", "");
    mkdir((deep + "/sub").c_str(), 0755);
    std::string second = deep + "/second/" + std::string(60, 'x');
    mkdir((deep + "/second").c_str(), 0755);
    mkdir(second.c_str(), 0755);
    write(second.substr(dir.size() + 1) + "/b.txt", "");

    // Where the path fits, it stays on A:.
    EXPECT_EQ(dos_path_of(dir + "/x.txt", 69), dos_dir + "\\X.TXT");
    EXPECT_EQ(dos_path_of(deep + "/notes.txt"), dos_deep + "\\NOTES.TXT") << "no limit";
    struct Case {
        std::string host;
        std::size_t limit;
        std::string dos;
    } cases[] = {
        {deep + "/notes.txt", 69, "B:\\NOTES.TXT"},
        {deep + "/other.txt", 69, "B:\\OTHER.TXT"},  // the same folder keeps its drive
        {deep + "/*.txt", 69, "B:\\*.TXT"},
        {deep + "/missing.txt", 69, "B:\\MISSING.TXT"},
        {deep + "/sub", 65, "C:\\"},  // a directory is the root of its drive
        {second + "/b.txt", 69, "D:\\B.TXT"},
        {deep + "/sub/../notes.txt", 69, "B:\\NOTES.TXT"},
        // A folder that does not exist gets no drive: the long path names nothing.
        {deep + "/none/x.txt", 69, dos_deep + "\\NONE\\X.TXT"},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_path_of(c.host, c.limit), c.dos) << c.host;

    EXPECT_EQ(host_path_of("B:\\NOTES.TXT"), deep + "/notes.txt");
    EXPECT_EQ(host_path_of("b:notes.txt"), deep + "/notes.txt");
    EXPECT_EQ(host_path_of("C:\\"), deep + "/sub");
    int s = text_open("B:\\NOTES.TXT");
    ASSERT_GE(s, 0);
    char line[32];
    ASSERT_GT(text_read_line(s, line, sizeof line), 0);
    EXPECT_STREQ(line, "deep notes\n");
    text_close(s);
    std::uint16_t ax = 0;
    ASSERT_EQ(dos_open("B:\\NOTES.TXT", ax), 0);
    dos_close(ax);
    EXPECT_NE(dos_open("B:\\", ax), 0);
    EXPECT_EQ(ax, dos_error_access_denied) << "the root of B: is a directory";

    struct Full {
        const char* in;
        int result;
        const char* out;
    } full[] = {
        {"B:", 0, "B:\\"},
        {"B:NOTES.TXT", 0, "B:\\NOTES.TXT"},
        {"b:\\sub\\..\\..\\notes.txt", 0, "B:\\NOTES.TXT"},  // the root has no parent
        {"E:\\X.TXT", 1, "E:\\X.TXT"},                       // no such drive
    };
    for (const auto& f : full) {
        char out[70];
        EXPECT_EQ(make_full_path(out, f.in, sizeof out), f.result) << f.in;
        EXPECT_STREQ(out, f.out) << f.in;
    }

    // A DOS path too long for a limit is reached on the drive that shows its folder.
    struct Reach {
        std::string in;
        int result;
        std::string out;
    } reach[] = {
        {dos_dir + "\\X.TXT", 0, dos_dir + "\\X.TXT"},
        {dos_deep + "\\NOTES.TXT", 0, "B:\\NOTES.TXT"},
        {dos_deep + "\\SUB\\*.TXT", 0, "C:\\*.TXT"},
        {dos_deep + "\\SUB\\..\\SECOND\\NEW.TXT", 0, "E:\\NEW.TXT"},  // a drive of its own
        {dos_deep + "\\NONE\\X.TXT", 1, ""},                          // no such folder
    };
    for (const auto& r : reach) {
        char out[70];
        EXPECT_EQ(make_reachable_path(out, r.in.c_str(), sizeof out), r.result) << r.in;
        if (r.result == 0) {
            EXPECT_STREQ(out, r.out.c_str()) << r.in;
        }
    }
    EXPECT_EQ(host_path_of("E:\\"), deep + "/second");

    // B:\ is a root: its listing has the folder's entries and no "." or "..".
    std::set<std::string> listed;
    FindRecord r;
    for (int e = dos_find_first("B:\\*.*", 0x10, r); e == 0; e = dos_find_next(r)) {
        listed.insert(r.name);
    }
    EXPECT_EQ(listed, (std::set<std::string>{"NOTES.TXT", "OTHER.TXT", "SUB", "SECOND"}));

    reset_file_system();
    EXPECT_EQ(host_path_of("B:\\NOTES.TXT"), "") << "drives are forgotten on a reset";
}

TEST_F(DosFilesTest, LongPathsOpenWholeWhereNoLimitIsGiven) {
    std::string dos_deep = dos_dir;
    // At 9 characters a level this takes dozens of nested folders and goes far beyond the 69
    // characters used elsewhere.
    std::string deep = deep_folder(dir, 600, dos_deep);
    write(deep.substr(dir.size() + 1) + "/NZK.CFG", "#I03=ON\n");
    std::string dos = dos_path_of(deep + "/NZK.CFG");
    ASSERT_EQ(dos, dos_deep + "\\NZK.CFG");
    ASSERT_GT(dos.size(), 600u);
    int s = text_open(dos.c_str());
    ASSERT_GE(s, 0) << "the program's own path may be this long";
    char line[32];
    EXPECT_GT(text_read_line(s, line, sizeof line), 0);
    text_close(s);
    FindRecord r;
    // The search has to cope with the long folder as well; the record itself holds just the short
    // name.
    ASSERT_EQ(dos_find_first((dos_deep + "\\*.CFG").c_str(), 0, r), 0);
    EXPECT_STREQ(r.name, "NZK.CFG");
}

// Reads through the host alone, as the reference for read_dos. Both give the same text on failure,
// so a path that neither can open compares as equal.
std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(cannot open)";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string read_dos(const std::string& path) {
    int s = text_open(path.c_str());
    if (s < 0) return "(cannot open)";
    std::string out;
    // Lines longer than the buffer come in pieces and are joined again. Appending by length keeps
    // a null byte in the text from cutting a piece short.
    char line[256];
    while (int n = text_read_line(s, line, sizeof line)) out.append(line, n);
    text_close(s);
    return out;
}

TEST_F(DosFilesTest, HostPathsOpenWhatTheKernelOpens) {
    mkdir((dir + "/a").c_str(), 0755);
    mkdir((dir + "/a/target").c_str(), 0755);
    write("a/phys.txt", "beside the target\n");
    write("phys.txt", "beside the link\n");
    // A decoy: "lnk/../missing.txt" means a/missing.txt, which does not exist, and finding this
    // file instead would show that the path was shortened as text.
    write("missing.txt", "beside the link, where the kernel never looks\n");
    write("a/target/inner.txt", "inside\n");
    ASSERT_EQ(symlink("a/target", (dir + "/lnk").c_str()), 0);
    ASSERT_EQ(symlink("a/phys.txt", (dir + "/filelink").c_str()), 0);
    const char* cases[] = {
        "lnk/../phys.txt",         "lnk/./../phys.txt", "lnk/inner.txt", "filelink",
        "lnk/../missing.txt",  // the kernel finds nothing; lexically it is ./missing.txt
        "nodir/../phys.txt",   // a missing folder: nothing, not ./phys.txt
        "a/target/../../phys.txt",
    };
    for (const char* c : cases) {
        std::string host = dir + "/" + c;
        // The expected value is whatever the host reads through the same path, so the kernel
        // decides how links and ".." are followed.
        EXPECT_EQ(read_dos(dos_path_of(host)), read_host(host)) << c;
    }
    EXPECT_EQ(dos_path_of(dir + "/lnk/../phys.txt"), dos_dir + "\\A\\PHYS.TXT");
    EXPECT_EQ(dos_path_of(dir + "/lnk/../none.txt"), dos_dir + "\\A\\NONE.TXT")
        << "a missing last name stays in the real folder";
}

// A "\" in a host name is part of the name: a name that does not exist names nothing,
// though read as separators its "\" would name a file that does.
TEST_F(DosFilesTest, ABackslashInAHostNameIsNeverASeparator) {
    mkdir((dir + "/f").c_str(), 0755);
    write("f/a.txt", "the file in f\n");
    mkdir((dir + "/x").c_str(), 0755);
    mkdir((dir + "/x/y").c_str(), 0755);
    write("back\\slash.txt", "its own name\n");
    for (const char* name : {"f\\a.txt", "x/y/..\\..\\f\\a.txt", "f\\", "f:a.txt", "c:\\f"}) {
        std::string dos_path = dos_path_of(dir + "/" + name);
        std::uint16_t error = 0;
        EXPECT_EQ(host_path_of(dos_path, &error), "") << name << " as " << dos_path;
        EXPECT_EQ(error, dos_error_file_not_found) << name << " as " << dos_path;
        EXPECT_EQ(read_dos(dos_path), "(cannot open)") << name << " as " << dos_path;
    }
    EXPECT_EQ(read_dos(dos("back\\slash.txt")), "its own name\n") << "under its alias";
}

class RemovedDirectoryTest : public DosFilesTest {
protected:
    void SetUp() override {
        // The base class makes the test folder, so it has to run before anything is created in it.
        DosFilesTest::SetUp();
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        old_cwd = buffer;
        write("x.txt", "x");
        mkdir((dir + "/gone").c_str(), 0755);
        ASSERT_EQ(chdir((dir + "/gone").c_str()), 0);
        ASSERT_EQ(rmdir((dir + "/gone").c_str()), 0);
        // Last of the steps, so that no state from before the removal takes part in the test.
        reset_file_system();
    }
    void TearDown() override {
        // The process goes back to a real directory before the reset and before the base class
        // removes the test folder.
        if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd;
        reset_file_system();
        DosFilesTest::TearDown();
    }
    std::string old_cwd;
};

TEST_F(RemovedDirectoryTest, RelativeNamesNameNothing) {
    // Read from the root, the relative name would be the test folder's X.TXT.
    std::string from_root = dos_dir.substr(3) + "\\X.TXT";
    // A drive letter with no backslash after it is relative too, so these four names all depend on
    // the working directory.
    for (const std::string& name :
         {from_root, std::string(""), std::string("A:"), std::string("A:") + from_root}) {
        char out[128];
        EXPECT_EQ(make_full_path(out, name.c_str(), sizeof out), 1) << name;
        std::uint16_t ax = 0;
        EXPECT_NE(dos_open(name.c_str(), ax), 0) << name;
        EXPECT_EQ(text_open(name.c_str()), -1) << name;
        FindRecord r;
        EXPECT_NE(dos_find_first(name.c_str(), 0x10, r), 0) << name;
    }
    EXPECT_EQ(dos_path_of(from_root), "");
    char out[128];
    // A full path does not need the working directory and has to keep working without one.
    EXPECT_EQ(make_full_path(out, (dos_dir + "\\X.TXT").c_str(), sizeof out), 0);
    EXPECT_EQ(read_dos(dos_dir + "\\X.TXT"), "x") << "full paths still open";
    EXPECT_EQ(read_dos(dos_path_of(dir + "/x.txt")), "x");
}

// Runs `body` in a child process without the privileges that let root list any folder;
// returns what it printed, or nothing when the privileges cannot be given up.
std::string run_unprivileged(const std::function<std::string()>& body, bool& ran) {
    int pipe_fds[2];
    ran = false;
    if (pipe(pipe_fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        // Each side closes the pipe end it does not use.
        close(pipe_fds[0]);
        // The groups are given up before the user, because a process that is no longer root may
        // not change them. The "ran" line in front of the output tells the parent that the body
        // did run.
        bool dropped = geteuid() != 0 ||
                       (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
        std::string out = dropped ? "ran\n" + body() : "";
        ssize_t n = ::write(pipe_fds[1], out.data(), out.size());
        _exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    // While the parent held a write end, its read loop would not see the end of the pipe.
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    // The pipe is emptied before waitpid. The other way round, a child with more output than the
    // pipe holds would block in its write while the parent waited for it.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ran = out.rfind("ran\n", 0) == 0;
    return ran ? out.substr(4) : out;
}

TEST_F(DosFilesTest, FilesInAFolderThatCannotBeListedStillOpen) {
    // The child may run as another user, who has to be able to pass through the test folder.
    chmod(dir.c_str(), 0755);
    mkdir((dir + "/secret").c_str(), 0755);
    mkdir((dir + "/secret/sub").c_str(), 0755);
    write("secret/notes.txt", "lower\n");
    write("secret/README.TXT", "upper\n");
    write("secret/Capital.txt", "capital\n");
    write("secret/Long File Name.txt", "long\n");
    write("secret/sub/inner.txt", "inner\n");
    // For others, 0711 allows passing through but not reading the names. A file can be opened by
    // its exact host name, but the folder cannot be searched for a match.
    chmod((dir + "/secret").c_str(), 0711);
    // A DOS name does not tell the case of the host name. The rows cover lower case, upper case
    // and a capital first letter, all to be found without a listing. The long name goes in as a
    // host path, since its alias could not be traced back from nothing.
    struct Case {
        std::string name;  // a DOS name below the test folder, or a host path
        bool host;
        std::string read;
    } cases[] = {
        {"SECRET\\NOTES.TXT", false, "lower\n"},  // typed in the viewer
        {"SECRET\\notes.txt", false, "lower\n"},
        {"SECRET\\README.TXT", false, "upper\n"},
        {"SECRET\\CAPITAL.TXT", false, "capital\n"},
        {"SECRET\\SUB\\INNER.TXT", false, "inner\n"},
        {"SECRET\\NONE.TXT", false, "(cannot open)"},
        {"secret/Long File Name.txt", true, "long\n"},  // from the command line
        {"secret/notes.txt", true, "lower\n"},
    };
    bool ran = false;
    std::string got = run_unprivileged(
        [&] {
            std::string out;
            DIR* d = opendir((dir + "/secret").c_str());
            if (d != nullptr) {
                closedir(d);
                return std::string("listable\n");
            }
            for (const auto& c : cases) {
                // The reset stands before the conversion, not between it and the read: what the
                // conversion learns about a long name is needed to open it.
                reset_file_system();  // nothing known of the folder beforehand
                std::string dos =
                    c.host ? dos_path_of(dir + "/" + c.name) : dos_path_of(dir) + "\\" + c.name;
                out += read_dos(dos) + "|";
            }
            return out;
        },
        ran);
    // Put back before the skip and the assertions, which may end the test here.
    chmod((dir + "/secret").c_str(), 0755);
    if (!ran) GTEST_SKIP() << "cannot give up the privileges that list any folder";
    ASSERT_NE(got, "listable\n") << "the folder must not be listable for the test";
    std::string expected;
    for (const auto& c : cases) expected += c.read + "|";
    EXPECT_EQ(got, expected);
}

TEST_F(DosFilesTest, AFileThatMayNotBeReadIsAFileStill) {
    chmod(dir.c_str(), 0755);
    write("locked.txt", "secret\n");
    chmod((dir + "/locked.txt").c_str(), 0);
    std::string name = dos("locked.txt");
    bool ran = false;
    std::string got = run_unprivileged(
        [&] {
            std::uint16_t ax = 0;
            int result = dos_open(name.c_str(), ax);
            return std::to_string(result) + " " + std::to_string(ax) + " " + read_dos(name);
        },
        ran);
    if (!ran) GTEST_SKIP() << "cannot give up the privileges that read any file";
    EXPECT_EQ(got, "1 " + std::to_string(dos_error_sharing_violation) + " (cannot open)");
}

// The count includes ".", ".." and the descriptor that opendir itself uses. These are the same
// each time, so differences between two calls are exact while the number alone is not.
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
    // Two handles and one stream make three; the search in progress holds no descriptor.
    ASSERT_EQ(open_descriptors(), before + 3);

    reset_file_system();
    EXPECT_EQ(open_descriptors(), before);
    // A stream number and a search record from before the reset can still be passed in: the stream
    // reads as ended and the search as finished.
    EXPECT_EQ(text_read_line(stream, line, sizeof line), 0);
    EXPECT_EQ(dos_find_next(r), dos_error_no_more_files);
    std::uint16_t again = 0;
    ASSERT_EQ(dos_open(dos("a.txt").c_str(), again), 0);
    EXPECT_EQ(again, first) << "handle numbers start over";
    dos_close(again);
}

}  // namespace
}  // namespace nzk::platform

namespace nzk::platform {
namespace {

// "日本語のテキスト\r\n" and its twins.
const std::string sjis_line =
    "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\r\n";
// Eight characters of three bytes and the line end, 26 bytes; in the other two encodings the line
// takes 18.
const std::string utf8_line =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83"
    "\x88\r\n";
const std::string euc_line = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8\r\n";

TEST_F(DosFilesTest, OtherEncodingsAreReadAsShiftJis) {
    std::string sjis_text, utf8_text, euc_text;
    for (int i = 0; i < 3000; ++i) {
        sjis_text += sjis_line;
        utf8_text += utf8_line;
        euc_text += euc_line;
    }
    write("s.txt", sjis_text);
    write("u.txt", "\xEF\xBB\xBF" + utf8_text);
    write("e.txt", euc_text);
    // Three-byte characters across the reads: the first 4 KB tell the encoding, 64 KB follow.
    std::string edge = utf8_line;
    edge += std::string(4095 - edge.size(), 'a') + "\xE6\x97\xA5";              // 日 at 4095..4097
    edge += std::string(4096 + 65536 - 1 - edge.size(), 'b') + "\xE6\x9C\xAC";  // 本
    write("edge.txt", edge);
    std::string edge_want = sjis_line.substr(0, sjis_line.size() - 2) + "\n" +
                            std::string(4095 - utf8_line.size(), 'a') + "\x93\xFA" +
                            std::string(4096 + 65536 - 1 - 4098, 'b') + "\x96\x7B";
    // An ASCII preamble longer than a read says nothing: the UTF-8 after it is still found,
    // also behind colour codes.
    write("late.txt", "\x1B[33mcommit\x1B[m" + std::string(70000, 'x') + "\r\n" + utf8_line);
    std::string want;
    for (int i = 0; i < 3000; ++i) want += sjis_line.substr(0, sjis_line.size() - 2) + "\n";
    EXPECT_EQ(read_all(dos("s.txt")), want) << "Shift-JIS as it is";
    EXPECT_EQ(read_all(dos("u.txt")), want) << "UTF-8, its mark dropped";
    EXPECT_EQ(read_all(dos("e.txt")), want) << "EUC-JP";
    EXPECT_EQ(read_all(dos("edge.txt")), edge_want);
    EXPECT_EQ(read_all(dos("late.txt")), "\x1B[33mcommit\x1B[m" + std::string(70000, 'x') + "\n" +
                                             sjis_line.substr(0, sjis_line.size() - 2) + "\n");
    // A converted file whose characters are none (only a shift to kanji) is an empty text.
    write("shift.txt", "\x1B$@");
    EXPECT_EQ(read_all(dos("shift.txt")), "");
    set_text_encoding(Encoding::sjis);
    EXPECT_EQ(read_all(dos("e.txt")).substr(0, 4), euc_line.substr(0, 4)) << "as it is, when asked";
    set_text_encoding(Encoding::euc_jp);
    EXPECT_EQ(read_all(dos("e.txt")), want) << "EUC-JP, when asked";
}

// A pipe that brings its bytes one at a time, characters cut between the reads: the text
// comes whole.
TEST_F(DosFilesTest, AConvertedPipeThatTricklesComesWhole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Beyond the first 4 KB, which tell the encoding, the reads get what has come.
    std::string text;
    // 250 lines of 26 bytes make 6500, so about 2400 bytes come after the first 4 KB and are read
    // as they trickle in.
    for (int i = 0; i < 250; ++i) text += utf8_line;
    // The writer runs beside the reader, so reads can catch the pipe with part of a character in
    // it.
    std::thread writer([&] {
        for (char c : text) {
            if (::write(fds[1], &c, 1) != 1) break;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        // Closing the write end is what ends the text; without it the reader would wait for more.
        close(fds[1]);
    });
    std::string name = dos_dir + "\\<STDIN>";
    use_standard_input(fds[0], name);
    set_text_encoding(Encoding::utf8);
    std::string want;
    for (int i = 0; i < 250; ++i) want += sjis_line.substr(0, sjis_line.size() - 2) + "\n";
    EXPECT_EQ(read_all(name), want);
    // The thread uses text and fds by reference, so it has to finish before they go away.
    writer.join();
    close(fds[0]);
}

TEST_F(DosFilesTest, StandardInputIsAFileOfItsOwnName) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text = "piped\r\n" + sjis_line;
    // These few bytes fit in the pipe's buffer, so the write returns although nobody is reading
    // yet.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    // DOS does not allow "<" and ">" in file names, which sets this name apart from ordinary ones.
    std::string name = dos_dir + "\\<STDIN>";
    use_standard_input(fds[0], name);
    std::uint16_t ax = 0;
    ASSERT_EQ(dos_open(name.c_str(), ax), 0) << "it opens as a file";
    // Opening and closing takes no bytes from the pipe: the read that follows still gets the whole
    // text.
    dos_close(ax);
    EXPECT_EQ(read_all(name), "piped\n" + sjis_line.substr(0, sjis_line.size() - 2) + "\n");
    // A pipe cannot be rewound, so a second stream opens and finds the end at once.
    EXPECT_EQ(read_all(name), "") << "its bytes are read once";
    EXPECT_EQ(read_all(dos_dir + "\\STDIN"), "(cannot open)");
    close(fds[0]);
}

// A file read as it is tells its place in the file and its size as it is now, also when it
// grows or shrinks meanwhile; a pipe tells the bytes read, with no size.
TEST_F(DosFilesTest, TextProgressFollowsTheFileOrCountsThePipe) {
    // Not ASCII alone, so that the encoding is told by the first 4 KB and no more.
    write("p.txt", "\x82\xA0" + std::string(99998, 'x'));
    int s = text_open(dos("p.txt").c_str());
    ASSERT_GE(s, 0);
    std::uint64_t done = 1;
    std::uint64_t total = 1;
    text_progress(s, done, total);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(total, 100000u);
    char buffer[1000];
    ASSERT_GT(text_read_line(s, buffer, sizeof buffer), 0);
    text_progress(s, done, total);
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, 100000u) << "the file is read a piece at a time";
    std::ofstream(dir + "/p.txt", std::ios::binary | std::ios::app) << std::string(50000, 'y');
    text_progress(s, done, total);
    EXPECT_EQ(total, 150000u) << "grown";
    ASSERT_EQ(truncate((dir + "/p.txt").c_str(), 1000), 0);
    text_progress(s, done, total);
    EXPECT_EQ(total, 1000u) << "shrunk";
    EXPECT_GT(done, total) << "read past its new end";
    while (text_read_line(s, buffer, sizeof buffer) > 0) {
    }
    text_close(s);
    text_progress(s, done, total);
    EXPECT_EQ(done, 0u) << "a closed stream";
    EXPECT_EQ(total, 0u);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text(3000, 'z');
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    std::string name = dos_dir + "\\<STDIN>";
    use_standard_input(fds[0], name);
    s = text_open(name.c_str());
    ASSERT_GE(s, 0);
    ASSERT_GT(text_read_line(s, buffer, sizeof buffer), 0);
    text_progress(s, done, total);
    EXPECT_EQ(done, 3000u);
    EXPECT_EQ(total, 0u);
    text_close(s);
    close(fds[0]);
}

TEST_F(DosFilesTest, TheProgramsSettingsNameOpensTheFileChosenForIt) {
    write("NZK.CFG", "#C01=1\r\n");  // beside the program, but another place came first
    write("chosen", "#C01=2\r\n");
    std::string name = dos("NZK.CFG");
    int fd = ::open((dir + "/chosen").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    use_settings_file(fd, name);
    EXPECT_EQ(read_all(name), "#C01=2\n");
    std::uint16_t ax = 0;
    ASSERT_EQ(dos_open(name.c_str(), ax), 0);
    dos_close(ax);
    close(fd);
    // No settings file to read: the host file under that name is out of sight too.
    use_settings_file(-1, name);
    EXPECT_EQ(read_all(name), "(cannot open)");
    EXPECT_EQ(dos_open(name.c_str(), ax), 1);
    EXPECT_EQ(ax, dos_error_file_not_found);
    reset_file_system();
    EXPECT_EQ(read_all(name), "#C01=1\n") << "a reset forgets the launcher's names";
}

}  // namespace
}  // namespace nzk::platform
