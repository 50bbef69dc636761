#include "platform/terminal/command_line.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.hpp"
#include "support/archives.hpp"

namespace nzk::platform::terminal {
namespace {

struct ArgumentCase {
    const char* argument;
    bool host_path;  // becomes a DOS full path; otherwise stays as typed
};

// A leading "/" is the unclear case, since it begins both DOS options and host paths. It counts as
// a path when something of that name exists or another "/" follows; "/" alone is the exception.
// The "/tmp" row therefore needs that directory on the machine running the test.
const ArgumentCase argument_cases[] = {
    {"-L5", false},  // options
    {"-x-1", false},
    {"-", false},
    {"/L5", false},  // a DOS option: nothing of that name, no other "/"
    {"/o3", false},
    {"/tmp", true},               // an existing host directory
    {"/", false},                 // ignored by the viewer, as "-" is, though the host root exists
    {"/no/such/file.txt", true},  // holds another "/": a host path even if missing
    {"notes.txt", true},          // relative names and patterns
    {"*.TXT", true},
    {"../up.txt", true},
};

TEST(DosArguments, HostPathsBecomeDosPathsAndOptionsStay) {
    reset_file_system();
    std::vector<std::string> host;
    for (const ArgumentCase& c : argument_cases) host.push_back(c.argument);
    std::vector<std::string> dos = dos_arguments("/usr/local/bin/nzk", host);
    ASSERT_EQ(dos.size(), host.size() + 1);
    EXPECT_EQ(dos[0], dos_path_of("/usr/local/bin/nzk"));
    // A result of 0 from rfind with start 0 means the string begins with the prefix.
    EXPECT_EQ(dos[0].rfind("A:\\", 0), 0u);
    for (std::size_t i = 0; i < host.size(); ++i) {
        const ArgumentCase& c = argument_cases[i];
        EXPECT_EQ(dos[i + 1], c.host_path ? dos_path_of(c.argument) : c.argument) << c.argument;
        if (c.host_path) {
            EXPECT_EQ(dos[i + 1].rfind("A:\\", 0), 0u) << c.argument;
        }
    }
}

// The arguments are read from inside a folder of the test's own, removed afterwards.
class InFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        // Saved before the chdir below, so that TearDown can return the process to where it was.
        old_cwd = buffer;
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char templ[] = "/tmp/nzkargsXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Drives given out by earlier tests are forgotten, so the first deep folder here gets B:.
        reset_file_system();
    }
    void TearDown() override {
        // The process leaves the folder before it is removed; otherwise later tests would run in a
        // directory that is gone.
        if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd;
        std::system(("rm -rf '" + dir + "'").c_str());
        reset_file_system();
    }
    std::string dir;
    std::string old_cwd;
};

TEST_F(InFolder, DeepPathsComeOnADriveOfTheirOwn) {
    // Folders down to a DOS path of 67 characters: within 69, but not with "\\*.*".
    std::string deep = dir;
    std::string relative;
    for (char c = 'a'; dos_path_of(deep).size() < 67; ++c) {
        std::size_t room = 67 - dos_path_of(deep).size() - 1;
        std::string name(room > 8 + 9 ? 8 : room > 8 ? room - 9 : room, c);
        deep += "/" + name;
        relative += (relative.empty() ? "" : "/") + name;
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    std::ofstream(deep + "/notes.txt") << "notes\n";
    ASSERT_GT(dos_path_of(deep + "/notes.txt").size(), 69u);
    std::string beside = dos_path_of(deep);  // the last folder just fits
    ASSERT_LE(beside.size(), 69u);
    ASSERT_GT(beside.size() + 4, 69u) << "its pattern would not";
    struct Case {
        std::string argument;
        std::string dos;
    } cases[] = {
        {relative + "/notes.txt", "B:\\NOTES.TXT"},
        {deep + "/notes.txt", "B:\\NOTES.TXT"},
        {relative + "/*.txt", "B:\\*.TXT"},
        // A directory leaves room for the "\*.*" it is listed by; its folder keeps its drive.
        {relative, "B:\\"},
        {relative + "/../notes.txt", dos_path_of(deep + "/../notes.txt")},  // fits
    };
    std::vector<std::string> host;
    for (const Case& c : cases) host.push_back(c.argument);
    std::vector<std::string> dos = dos_arguments(deep + "/nzk", host);
    ASSERT_EQ(dos.size(), host.size() + 1);
    EXPECT_EQ(dos[0], dos_path_of(deep + "/nzk")) << "the program's path stays whole";
    for (std::size_t i = 0; i < host.size(); ++i) {
        EXPECT_EQ(dos[i + 1], cases[i].dos) << cases[i].argument;
    }
    EXPECT_EQ(host_path_of("B:\\NOTES.TXT"), deep + "/notes.txt");
    EXPECT_EQ(host_path_of("B:\\"), deep);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_EQ(dos_arguments("/nzk", {"notes.txt"})[1], "B:\\NOTES.TXT")
        << "a file of the current folder";
}
// An archive is a folder the viewer lists by its path and "\*.*", as a directory is; a
// member's path goes through it.
TEST_F(InFolder, ArchivesAreFoldersOnTheCommandLine) {
    std::string folder = dir;
    while (dos_path_of(folder).size() < 55) {
        folder += "/deepfold";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    // Names that make DOS paths of 67 characters: a file's fits, a folder's pattern would not.
    std::string name(67 - dos_path_of(folder).size() - 1 - 4, 'p');
    std::ofstream(folder + "/" + name + ".zip")
        << testing::zip_archive({{"read me.txt", "member\n"}});
    std::ofstream(folder + "/" + name + ".txt") << "text\n";
    ASSERT_EQ(dos_path_of(folder + "/" + name + ".zip").size(), 67u);
    std::string upper(name.size(), 'P');
    std::vector<std::string> dos =
        dos_arguments("/nzk", {folder + "/" + name + ".txt", folder + "/" + name + ".zip",
                               folder + "/" + name + ".zip/read me.txt"});
    EXPECT_EQ(dos[1], dos_path_of(folder + "/" + name + ".txt")) << "a file that fits stays";
    EXPECT_EQ(dos[2], "B:\\" + upper + ".ZIP") << "the archive's folder on a drive of its own";
    EXPECT_EQ(dos[3], "B:\\" + upper + ".ZIP\\README~1.TXT");
    EXPECT_EQ(named_file({"-L5", "pack.zip/a.txt", "-T3"}), 1) << "a path into an archive";
}

TEST_F(InFolder, SymbolicLinksAreFollowedAsTheKernelFollowsThem) {
    ASSERT_EQ(mkdir("real", 0755), 0);
    ASSERT_EQ(mkdir("real/target", 0755), 0);
    std::ofstream("real/phys.txt") << "beside the target";
    std::ofstream("phys.txt") << "beside the link";
    ASSERT_EQ(symlink("real/target", "lnk"), 0);
    std::vector<std::string> dos = dos_arguments("/nzk", {"lnk/../phys.txt", "lnk/../none.txt"});
    EXPECT_EQ(dos[1], dos_path_of(dir + "/real/phys.txt"));
    EXPECT_EQ(dos[2], dos_path_of(dir + "/real") + "\\NONE.TXT");
}

// Relative names are refused where the working directory has no path the viewer could
// open names by: removed, or too long for the kernel (they would be cut into an ancestor's).
TEST_F(InFolder, RelativeNamesAreRefusedWhenTheWorkingDirectoryIsGoneOrTooLong) {
    EXPECT_EQ(unresolvable_argument({"notes.txt", "-L5"}), "");
    EXPECT_EQ(working_directory_problem(), "");
    struct Case {
        std::vector<std::string> arguments;
        std::string refused;
    } cases[] = {
        {{"tmp/x.txt"}, "tmp/x.txt"},
        {{"-L5", "/L5", "/tmp/x.txt", "x.txt"}, "x.txt"},
        {{"/tmp/x.txt", "-L5", "/"}, ""},  // full host paths and options are fine
        {{}, ""},
    };
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((dir + "/gone").c_str()), 0);
    EXPECT_EQ(working_directory_problem(), "the working directory has been removed");
    for (const Case& c : cases) {
        EXPECT_EQ(unresolvable_argument(c.arguments), c.refused) << c.refused;
    }

    ASSERT_EQ(chdir(dir.c_str()), 0);
    const std::string name(99, 'd');
    for (int i = 0; i < 45; ++i) {  // 4,500 bytes, more than PATH_MAX
        ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        ASSERT_EQ(chdir(name.c_str()), 0);
    }
    std::ofstream("x.txt") << "deep";
    EXPECT_EQ(working_directory_problem(), "the path of the working directory is too long");
    for (const Case& c : cases) {
        EXPECT_EQ(unresolvable_argument(c.arguments), c.refused) << c.refused;
    }
    reset_file_system();
    char out[80];
    EXPECT_EQ(make_full_path(out, "x.txt", sizeof out), 1) << "no current directory in DOS";
}

TEST(DosArguments, ExecutableIsTheRunningBinary) {
    std::string path = executable_path("ignored");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    // The path comes from the running process, not from the name passed in.
    EXPECT_NE(path.find("test_platform"), std::string::npos) << path;
}

// The launcher's own options: the long ones are known or refused, one-letter ones stay for the
// viewer, and "--" makes every argument after it a name.
TEST(LauncherOptions, LongOptionsAreKnownOrRefused) {
    using R = LauncherOptions::Request;
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
        R request;
        std::vector<std::string> passed;  // for the viewer
        Encoding encoding;
        const char* error_holds;  // a part of the message when refused
    } cases[] = {
        {{"-L5", "-h", "/L3", "-", "a.txt"},
         nullptr,
         R::run,
         {"-L5", "-h", "/L3", "-", "a.txt"},
         Encoding::automatic,
         ""},
        {{"--bogus", "a.txt"},
         nullptr,
         R::refuse,
         {},
         Encoding::automatic,
         "--bogus: unknown option"},
        {{"a.txt", "--ENCODING=utf-8"},
         nullptr,
         R::refuse,
         {},
         Encoding::automatic,
         "--ENCODING=utf-8: unknown option"},
        {{"--encodings=utf-8"}, nullptr, R::refuse, {}, Encoding::automatic, "unknown option"},
        {{"---"}, nullptr, R::refuse, {}, Encoding::automatic, "---: unknown option"},
        {{"a.txt", "--encoding"}, nullptr, R::refuse, {}, Encoding::automatic, "is missing"},
        {{"--encoding=", "a.txt"}, nullptr, R::refuse, {}, Encoding::automatic, "is missing"},
        {{"--encoding", "bogus"}, nullptr, R::refuse, {}, Encoding::automatic, "unknown encoding"},
        {{"--encoding", "utf-8", "a.txt"}, nullptr, R::run, {"a.txt"}, Encoding::utf8, ""},
        {{"--encoding=euc-jp"}, "bogus", R::run, {}, Encoding::euc_jp, ""},  // over the variable
        {{}, "utf-8", R::run, {}, Encoding::utf8, ""},
        {{}, "", R::run, {}, Encoding::automatic, ""},
        {{"a.txt"}, "bogus", R::refuse, {}, Encoding::automatic, "NZK_ENCODING=bogus"},
        {{"--help", "--bogus"}, nullptr, R::help, {}, Encoding::automatic, ""},
        {{"--bogus", "--help"}, nullptr, R::refuse, {}, Encoding::automatic, "--bogus"},
        {{"-L5", "--version"}, nullptr, R::version, {}, Encoding::automatic, ""},
        // After "--" names only, in a spelling the viewer cannot take for an option.
        {{"-L5", "--", "-x.txt", "--help", "--", "/no-such-name", "b.txt"},
         nullptr,
         R::run,
         {"-L5", "./-x.txt", "./--help", "./--", "/./no-such-name", "b.txt"},
         Encoding::automatic,
         ""},
    };
    for (const Case& c : cases) {
        std::string what = ::testing::PrintToString(c.arguments);
        LauncherOptions o = read_launcher_options(c.arguments, c.environment);
        EXPECT_EQ(o.request, c.request) << what;
        if (c.request == R::refuse) {
            EXPECT_NE(o.error.find(c.error_holds), std::string::npos) << what << ": " << o.error;
            EXPECT_EQ(o.error.find('\n'), std::string::npos) << what << ": one line";
            continue;
        }
        if (c.request != R::run) continue;
        EXPECT_EQ(o.arguments, c.passed) << what;
        EXPECT_EQ(o.encoding, c.encoding) << what;
    }
    for (const char* unknown : {"--bogus", "--ENCODING=utf-8"}) {
        EXPECT_NE(read_launcher_options({unknown}, nullptr).error.find("nzk --help"),
                  std::string::npos)
            << unknown << ": the way to the help";
    }
}

TEST(LauncherOptions, NamesAfterTheEndOfOptionsAreHostPaths) {
    reset_file_system();
    LauncherOptions o = read_launcher_options({"--", "-x.txt", "/L5"}, nullptr);
    std::vector<std::string> dos = dos_arguments("/nzk", o.arguments);
    ASSERT_EQ(dos.size(), 3u);
    EXPECT_EQ(dos[1], dos_path_of("-x.txt"));
    EXPECT_EQ(dos[2], "A:\\L5");
    EXPECT_EQ(named_file(o.arguments), 1);
}

}  // namespace
// The result is an index into the arguments without the program's path, or -1. In the list from
// dos_arguments the same argument stands one place later.
TEST(NamedFile, TheLastHostPathCounts) {
    struct Case {
        std::vector<std::string> arguments;
        int want;
    } cases[] = {
        {{}, -1},
        {{"-L5", "/B3", "-"}, -1},
        {{"/"}, -1},
        {{"a.txt"}, 0},
        {{"a.txt", "-L5", "b.txt", "/T2"}, 2},
        {{"/tmp"}, 0},
        {{"docs/*.txt"}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(named_file(c.arguments), c.want) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace nzk::platform::terminal

namespace nzk::platform::terminal {

// NZK_MAX_MEMORY: bytes or binary units; anything else is no size (0), and the cap stays the
// default.
TEST(MemorySize, BytesOrUnitsAndNothingElse) {
    struct Case {
        const char* text;
        std::size_t bytes;
    } cases[] = {
        {"1048576", 1048576},
        {"64M", std::size_t{64} << 20},
        {"64m", std::size_t{64} << 20},
        {"2G", std::size_t{2} << 30},
        {"2GB", std::size_t{2} << 30},
        {"2GiB", std::size_t{2} << 30},
        {"512k", 512 * 1024},
        {"1T", std::size_t{1} << 40},
        {"100b", 100},
        {"", 0},
        {"0", 0},
        {"0M", 0},
        {"M", 0},
        {"-5M", 0},
        {" 5M", 0},
        {"5 M", 0},
        {"5MM", 0},
        {"1.5G", 0},
        {"lots", 0},
        {"99999999999999999999", 0},  // more than 64 bits
        {"20000000000T", 0},          // so with its unit
    };
    for (const Case& c : cases) EXPECT_EQ(read_memory_size(c.text), c.bytes) << c.text;
    EXPECT_EQ(read_memory_size(nullptr), 0u);
}

}  // namespace nzk::platform::terminal
