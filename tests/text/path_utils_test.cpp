#include "text/path_utils.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/dos_files.hpp"
#include "support/temp_dir.hpp"
#include "text/sjis.hpp"

namespace nzk {
namespace {

TEST(PathUtils, NamePartAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* stripped;
        const char* name;
    } cases[] = {
        {"A:\\DOC\\READ.ME", "A:\\DOC\\", "READ.ME"},
        {"B:X.TXT", "B:", "X.TXT"},
        {"READ.ME", "", "READ.ME"},
        {"A:\\DOC\\", "A:\\DOC\\", ""},
        {"A:\\DOC\\*.TXT", "A:\\DOC\\", "*.TXT"},
        {"", "", ""},
        // A second byte 5Ch (表, ソ, 能) is part of its character, never a separator.
        {"A:\\\x95\x5c"
         "ABC",
         "A:\\",
         "\x95\x5c"
         "ABC"},
        {"A:\\DOC\\\x83\x5c", "A:\\DOC\\", "\x83\x5c"},
        {"A:\\\x94\x5c\\\x95\x5c.TXT", "A:\\\x94\x5c\\", "\x95\x5c.TXT"},
        {"\x83\x5c", "", "\x83\x5c"},
        {"A:\\\x83", "A:\\", "\x83"},  // a lone lead byte at the end
    };
    for (const auto& c : cases) {
        char path[80];
        std::strcpy(path, c.path);
        strip_file_name(path);
        EXPECT_STREQ(path, c.stripped) << c.path;
        char name[80];
        get_file_name(c.path, name);
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

TEST(PathUtils, ReplaceKeepsTheDirectory) {
    char path[80] = "A:\\DOC\\READ.ME";
    replace_file_name(path, "*.*");
    EXPECT_STREQ(path, "A:\\DOC\\*.*");
    char bare[80] = "READ.ME";
    replace_file_name(bare, "*.*");
    EXPECT_STREQ(bare, "*.*");
    char program[80] = "A:\\BIN\\NZK.EXE";
    replace_file_name(program, "NZK.CFG");
    EXPECT_STREQ(program, "A:\\BIN\\NZK.CFG");
    char kanji[80] = "A:\\\x95\x5c\\\x83\x5c";  // A:\表\ソ
    replace_file_name(kanji, "NZK.CFG");
    EXPECT_STREQ(kanji, "A:\\\x95\x5c\\NZK.CFG");
}

TEST(PathUtils, ClassifyPath) {
    struct Case {
        const char* name;
        std::int16_t kind;
    } cases[] = {
        {"A:", PATH_DIRECTORY},
        {"A:\\DOC\\", PATH_DIRECTORY},
        {"A:\\DOC\\..\\X", PATH_DIRECTORY},  // at the '.' after '\'
        {"..\\X", PATH_PLAIN},               // the first byte is never looked back from
        {&"\\.TXT"[1], PATH_PLAIN},          // not even where a separator lies before it
        {&"A:.."[2], PATH_PLAIN},
        {"A:\\DOC\\*.*", PATH_WILDCARD},
        {"*.TXT", PATH_WILDCARD},
        {"?", PATH_WILDCARD},
        {"A:\\*\\..\\", PATH_WILDCARD},  // the wildcard comes first
        {"README", PATH_PLAIN},
        {"A:\\DOC\\READ.ME", PATH_PLAIN},
        {"", PATH_BLANK},
        {" X", PATH_BLANK},
        // A second byte 5Ch is no separator.
        {"\x95\x5c", PATH_PLAIN},
        {"\x95\x5c.D\\*.TXT", PATH_WILDCARD},
        {"A:\\\x83\x5c.TXT", PATH_PLAIN},
        {"A:\\\x94\x5c\\", PATH_DIRECTORY},
        {"A:\\\x94\x5c\\..\\X", PATH_DIRECTORY},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_path(c.name), c.kind) << c.name;
}

// The title row's 44 columns: a longer path keeps its drive and root, "…" and its end.
TEST(PathUtils, ElidedPathsKeepTheDriveAndTheFileName) {
    const std::string dots = "\x81\x63";                         // …
    const std::string so4 = "\x83\x5c\x83\x5c\x83\x5c\x83\x5c";  // ソソソソ: second bytes 5Ch
    std::string kanji25, kanji19;
    for (int i = 0; i < 25; ++i) kanji25 += "\x95\x5c";  // 表
    for (int i = 0; i < 19; ++i) kanji19 += "\x95\x5c";
    std::string narrow;  // half-width double-byte: two bytes, one column
    for (int i = 0; i < 45; ++i) narrow += "\x85\x40";
    const std::string fits = "A:\\" + std::string(41, 'F');
    struct Case {
        std::string path;
        std::string shown;
    } cases[] = {
        {"A:\\DOC\\READ.ME", "A:\\DOC\\READ.ME"},
        {fits, fits},
        {"A:\\TMP\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\NOTES.TXT",
         "A:\\" + dots + "\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\NOTES.TXT"},
        {"A:\\" + so4 + "\\" + so4 + "\\" + so4 + "\\" + so4 + "\\" + so4 + "\\\x83\x5c.TXT",
         "A:\\" + dots + "\\" + so4 + "\\" + so4 + "\\" + so4 + "\\\x83\x5c.TXT"},
        // A name longer than the room is cut from the left, at a character.
        {"A:\\" + std::string(50, 'X'), "A:\\" + dots + std::string(39, 'X')},
        {"A:\\" + kanji25, "A:\\" + dots + kanji19},
        {"A:\\" + narrow, "A:\\" + dots + narrow.substr(12)},
    };
    for (const auto& c : cases) {
        char out[128];
        elide_path(c.path.c_str(), 44, out);
        EXPECT_EQ(std::string(out), c.shown) << c.path;
        EXPECT_LE(text_width(out), 44) << c.path;
        EXPECT_LE(std::strlen(out), c.path.size()) << c.path;
    }
}

using Checked = std::pair<std::int16_t, std::string>;

// Names checked from a current directory that holds DOC\READ.ME and DOC\SUB\.
class CheckFileNameTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::string old_cwd;
    std::string cwd;  // the DOS path of the temporary directory

    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        old_cwd = buffer;
        dir.make_directory("doc");
        dir.make_directory("doc/sub");
        dir.write("doc/read.me", "text\n");
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        platform::reset_file_system();
        cwd = dir.dos();
    }
    void TearDown() override {
        if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd;
        platform::reset_file_system();
    }
    // The result, and the name as the check leaves it.
    Checked check(const std::string& name) {
        char path[80];
        std::strcpy(path, name.c_str());
        std::int16_t result = check_file_name(path);
        return {result, path};
    }
};

TEST_F(CheckFileNameTest, FilesListsAndBadNames) {
    struct Case {
        std::string name;
        std::int16_t result;
        std::string rewritten;
    } cases[] = {
        {"doc\\read.me", NAME_IS_FILE, cwd + "\\DOC\\READ.ME"},
        {cwd + "\\DOC\\READ.ME", NAME_IS_FILE, cwd + "\\DOC\\READ.ME"},
        {"", NAME_IS_LIST, cwd + "\\*.*"},
        {"A:", NAME_IS_LIST, cwd + "\\*.*"},
        {"DOC", NAME_IS_LIST, cwd + "\\DOC\\*.*"},
        {"DOC\\", NAME_IS_LIST, cwd + "\\DOC\\*.*"},
        {"A:\\", NAME_IS_LIST, "A:\\*.*"},
        {"DOC\\*.TXT", NAME_IS_LIST, cwd + "\\DOC\\*.TXT"},
        {"DOC\\SUB\\..\\*.*", NAME_IS_LIST, cwd + "\\DOC\\*.*"},
        {"NODIR\\*.TXT", NAME_IS_BAD, cwd + "\\NODIR\\*.TXT"},
        {"MISSING.TXT", NAME_IS_BAD, cwd + "\\MISSING.TXT"},
        {"DOC\\READ.ME\\X", NAME_IS_BAD, cwd + "\\DOC\\READ.ME\\X"},
        // No full path: left as it is.
        {"C:\\X.TXT", NAME_IS_BAD, "C:\\X.TXT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.name), Checked(c.result, c.rewritten)) << c.name;
    }
}

// The name one byte too long for a full path must not open the file that its first 69
// characters name.
TEST_F(CheckFileNameTest, ANameTooLongNeverOpensItsCutNeighbour) {
    std::string host = dir.path;
    std::string dos = cwd;
    while (dos.size() < 69 - 12) {  // room for "\\" and an 8.3 name
        host += "/d";
        dos += "\\D";
        ASSERT_EQ(mkdir(host.c_str(), 0755), 0);
    }
    std::string stem(69 - dos.size() - 4, 'A');  // "\" stem ".TX" fills 69 characters
    dir.write(host.substr(dir.path.size() + 1) + "/" + stem + ".tx", "decoy\n");
    platform::reset_file_system();
    std::string fits = dos + "\\" + stem + ".TX";
    ASSERT_EQ(fits.size(), 69u);
    EXPECT_EQ(check(fits).first, NAME_IS_FILE);
    EXPECT_EQ(check(fits + "T"), Checked(NAME_IS_BAD, fits + "T"));

    // A directory whose pattern would not fit cannot be listed.
    std::string long_dir = dos + "\\BBBBBBBB";
    ASSERT_GT(long_dir.size() + 4, 69u);
    ASSERT_EQ(mkdir((host + "/bbbbbbbb").c_str(), 0755), 0);
    platform::reset_file_system();
    EXPECT_EQ(check(long_dir), Checked(NAME_IS_BAD, long_dir));
}

// A directory whose name ends in a kanji with the second byte 5Ch gets its own separator.
TEST_F(CheckFileNameTest, KanjiEndingIn5ChIsNotASeparator) {
    dir.make_directory("\xe8\xa1\xa8");    // 表, 95h 5Ch in Shift-JIS
    dir.make_directory("\xe8\xa1\xa8.d");  // 表.D
    platform::reset_file_system();
    EXPECT_EQ(check("\x95\x5c"), Checked(NAME_IS_LIST, cwd + "\\\x95\x5c\\*.*"));
    EXPECT_EQ(check("\x95\x5c.D\\*.TXT"), Checked(NAME_IS_LIST, cwd + "\\\x95\x5c.D\\*.TXT"));
}

// A file that exists but cannot be opened is the file named, never a folder to list: the
// loader's box then says that it cannot be opened.
TEST_F(CheckFileNameTest, AFileThatCannotBeOpenedIsAFileNotAFolder) {
    dir.make_socket("doc/sock.txt");
    ASSERT_EQ(symlink("loop.txt", dir.host("doc/loop.txt").c_str()), 0);
    platform::reset_file_system();
    for (const char* name : {"\\DOC\\SOCK.TXT", "\\DOC\\LOOP.TXT"}) {
        EXPECT_EQ(check(cwd + name), Checked(NAME_IS_FILE, cwd + name)) << name;
    }
}

}  // namespace
}  // namespace nzk
