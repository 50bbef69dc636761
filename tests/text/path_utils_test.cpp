#include "text/path_utils.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
        // Byte by byte: the second byte 5Ch of a double-byte character counts as a '\'.
        {"A:\\\x95\x5c"
         "ABC",
         "A:\\\x95\x5c", "ABC"},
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
}

}  // namespace
}  // namespace nzk
