/*
 * Checks how a settings file is turned into the three tables of the settings record: colours,
 * positions and switches. The helpers that parse an attribute, cut comments, remove blanks and
 * resolve the mark switches are tested alone first. After that, whole files are written to a
 * temporary directory and read back through a DOS path. Those tests compare the complete record
 * with an expected one, so an entry changed by mistake fails as surely as one that was missed. The
 * expected record starts from the defaults with two marks turned off, because reading even an
 * empty file resolves the marks.
 */
#include "app/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "platform/dos_files.hpp"
#include "support/scripted_machine.hpp"
#include "support/temp_dir.hpp"

namespace nzk {
namespace {

using namespace std::string_literals;

// Every entry of a record, in a form whose mismatches gtest can print.
std::vector<int> entries_of(const Settings& s) {
    std::vector<int> all;
    for (auto v : s.colours) all.push_back(v);
    for (auto v : s.positions) all.push_back(v);
    for (auto v : s.switches) all.push_back(v);
    return all;
}

// What any file that leaves the marks alone gives: the [EOF] mark and the control colour off.
Settings defaults_after_a_file() {
    Settings s = default_settings;
    // The starting values of these two are not 1, and once a file has been read a mark switch that
    // is not exactly 1 becomes -1.
    s.switches[show_eof] = -1;
    s.switches[show_control] = -1;
    return s;
}

class SettingsFileTest : public testing::MachineTest {
protected:
    std::string dir;

    void SetUp() override {
        MachineTest::SetUp();
        dir = testing::make_temp_directory();
        platform::reset_file_system();
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::int16_t read(const std::string& bytes) {
        // Binary mode lets CR, NUL and 1Ah reach the reader unchanged. The stream is a temporary,
        // so it is flushed and closed at the end of this statement, before the file is read.
        std::ofstream(dir + "/NZK.CFG", std::ios::binary) << bytes;
        return read_settings_file(platform::dos_path_of(dir + "/NZK.CFG").c_str());
    }
};

// The word starts as 01h and each character changes it. A digit ORs in its value times 32, R adds
// 4, U adds 8, and S takes the 1 away wherever it stands: 7RU is E0h + 1 + 4 + 8 = EDh. Letters
// are matched in either case. Other bytes count as signed characters: 80h is -128, less 48 gives
// -176, times 32 gives EA00h, and with the 1 that is EA01h.
TEST(ParseAttribute, LettersAndDigitsBuildTheWord) {
    struct Case {
        const char* value;
        std::uint16_t expected;
    } cases[] = {
        {"", 0x01},
        {"7", 0xE1},
        {"5R", 0xA5},
        {"R5", 0xA5},
        {"7RU", 0xED},
        {"0U", 0x09},
        {"6RS", 0xC4},
        {"S6R", 0xC4},
        {"2b", 0x43},
        {"v", 0x11},
        {"12", 0x61},  // two digits are ORed
        {"8", 0x101},
        {"9", 0x121},
        {"A", 0x221},  // any other byte lands as its distance from
                       // '0'
        {"a", 0x221},
        {"\r", 0xFBA1},
        {"\x80", 0xEA01},
        {"7\xFF", 0xF9E1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<std::uint16_t>(parse_attribute(c.value)), c.expected)
            << ::testing::PrintToString(c.value);
    }
}

TEST(LinePreparation, CutAtCharAndRemoveBlanks) {
    struct Case {
        const char* in;
        const char* cut;      // after cut_at_char(';')
        const char* blanked;  // after remove_blanks
    } cases[] = {
        {"#C01=5R;title;x", "#C01=5R", "#C01=5R;title;x"},
        {";all", "", ";all"},
        {"none", "none", "none"},
        {"", "", ""},
        {" # C\t01 =\t\t5 R ", " # C\t01 =\t\t5 R ", "#C01=5R"},
        {" \t \t", " \t \t", ""},
        {"a\rb \x81\x40", "a\rb \x81\x40", "a\rb\x81\x40"},  // CR and a wide space stay
    };
    for (const auto& c : cases) {
        char buffer[40];
        std::strcpy(buffer, c.in);
        cut_at_char(buffer, ';');
        EXPECT_STREQ(buffer, c.cut) << ::testing::PrintToString(c.in);
        // The input is copied again because cut_at_char shortened the buffer in place; the blanked
        // column is for the full text.
        std::strcpy(buffer, c.in);
        remove_blanks(buffer);
        EXPECT_STREQ(buffer, c.blanked) << ::testing::PrintToString(c.in);
    }
}

TEST_F(SettingsFileTest, MarkSwitchesTakeTheirSlotOnlyWhenExactlyOne) {
    const std::int16_t flags[] = {1, 0, 1, 2, 1, -1};
    for (int k = 0; k < 6; ++k) {
        // Switch show_space + k is paired with colour space_mark + k, so the distinct colours 21h
        // to 26h would reveal a value taken from the wrong slot.
        settings.switches[show_space + k] = flags[k];
        settings.colours[space_mark + k] = static_cast<std::int16_t>(0x21 + k);
    }
    // A 1 outside the six marks has to stay 1, which shows that the conversion does not run past
    // them.
    settings.switches[tab_width] = 1;
    apply_mark_switches();
    const std::int16_t expected[] = {0x21, -1, 0x23, -1, 0x25, -1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(settings.switches[show_space + k], expected[k]) << k;
    EXPECT_EQ(settings.switches[tab_width], 1);
    EXPECT_EQ(settings.switches[cursor_blink], default_settings.switches[cursor_blink]);
}

TEST_F(SettingsFileTest, AFileThatCannotBeOpenedChangesNothing) {
    EXPECT_EQ(read_settings_file(platform::dos_path_of(dir + "/NZK.CFG").c_str()), 1);
    EXPECT_EQ(read_settings_file(platform::dos_path_of(dir + "/NONE/NZK.CFG").c_str()), 1);
    // Here the path names the directory itself, which must be refused just like a missing file.
    EXPECT_EQ(read_settings_file(platform::dos_path_of(dir).c_str()), 1);
    // A FIFO nobody writes to would hold the start-up on a terminal.
    ASSERT_EQ(mkfifo((dir + "/NZK.CFG").c_str(), 0644), 0);
    EXPECT_EQ(read_settings_file(platform::dos_path_of(dir + "/NZK.CFG").c_str()), 1);
    EXPECT_EQ(entries_of(settings), entries_of(default_settings));
}

TEST_F(SettingsFileTest, AFileWithoutEntriesTurnsOffTheEofMarkAndTheControlColour) {
    for (const char* file : {"; only a comment\n", "", "\n\n", "C01=5\nx#P01=9\n"}) {
        // Without this reset the second file would start from the -1 marks left by the first and
        // prove nothing about them.
        settings = default_settings;
        EXPECT_EQ(read(file), 0);
        EXPECT_EQ(entries_of(settings), entries_of(defaults_after_a_file()))
            << ::testing::PrintToString(file);
    }
}

enum Table { colour, position, switch_ };
// The index counts from 0 while the numbers in a file count from 1, so #C36 is index 35.
struct Change {
    Table table;
    int index;
    int value;
};
struct EntryCase {
    const char* name;
    // A std::string, not a char pointer, so that a file can contain NUL bytes; such a case also
    // needs the s suffix on its literal.
    std::string file;
    std::vector<Change> changes;  // from defaults_after_a_file()
};

// An entry is read by position: #, table letter, two characters of number, one separator, then the
// value. In #C1=5 the number is "1=", which reads as 1, the 5 is skipped as the separator, and the
// empty value gives 01h. In #C015R the separator is the 5 and the value is R, giving 05h. Marks
// are resolved after the last line, so a colour may come before or after its switch: 2R gives 45h
// both ways. A CR is dropped only in front of LF, so "ON" with a lone CR is not ON.
const EntryCase entry_cases[] = {
    {"comment after the value", "#C01=5R;title\n", {{colour, 0, 0xA5}}},
    {"blanks anywhere", " # C 01 = 5 R\t\n", {{colour, 0, 0xA5}}},
    {"lower-case table letter", "#c36:7\n", {{colour, 35, 0xE1}}},
    {"empty value", "#C04=\n", {{colour, 3, 0x01}}},
    {"no separator either", "#C04\n", {{colour, 3, 0x01}}},
    {"one digit: 5 falls into the separator", "#C1=5\n", {{colour, 0, 0x01}}},
    {"the separator is any byte", "#C015R\n", {{colour, 0, 0x05}}},
    {"later entries win", "#C04=1\n#C04=12\n", {{colour, 3, 0x61}}},
    {"numbers out of range", "#C00=7\n#C37=7\n#P00=3\n#P08=3\n#I00=ON\n#I12=5\n#C=7\n#", {}},
    {"unknown table letter", "#X01=5\n#Q01=5\n", {}},
    {"negative position hides the indicator", "#P05=-1\n", {{position, 4, -1}}},
    {"signed and trailing text", "#P07=+3x\n#P01=12abc\n", {{position, 6, 3}, {position, 0, 12}}},
    {"not a number gives 0", "#P03=abc\n", {{position, 2, 0}}},
    {"huge numbers saturate",
     "#P02=99999999999\n#P03=-99999999999\n",
     {{position, 1, 32767}, {position, 2, -32768}}},
    {"view mode letters", "#I01=l\n", {{switch_, view_mode, 1}}},
    {"view mode reads only the first letter", "#I01=Cursor\n", {{switch_, view_mode, 2}}},
    {"view mode back to standard", "#I01=L\n#I01=s\n", {}},
    {"view mode unknown or empty keeps it", "#I01=L\n#I01=X\n#I01=\n", {{switch_, view_mode, 1}}},
    {"ON is exact", "#I02=on\n#I11=ONE\n", {{switch_, cursor_blink, 0}, {switch_, click, 0}}},
    {"OFF", "#I02=OFF\n#I11=OFF\n", {{switch_, cursor_blink, 0}, {switch_, click, 0}}},
    {"lower-case on leaves the space mark off", "#I03=on\n", {}},
    {"space mark on", "#I03=ON\n#C05=7U\n", {{colour, 4, 0xE9}, {switch_, show_space, 0xE9}}},
    {"the other marks",
     "#I04=ON\n#I05=ON\n#I06=ON\n",
     {{switch_, show_wide_space, 0xC1}, {switch_, show_tab, 0xC1}, {switch_, show_line_end, 0xC1}}},
    {"EOF mark, switch first",
     "#I07=ON\n#C09=2R\n",
     {{colour, 8, 0x45}, {switch_, show_eof, 0x45}}},
    {"EOF mark, colour first",
     "#C09=2R\n#I07=ON\n",
     {{colour, 8, 0x45}, {switch_, show_eof, 0x45}}},
    {"control colour", "#I08=ON\n", {{switch_, show_control, 0x41}}},
    {"TAB width and lines",
     "#I09=4\n#I10=20\n",
     {{switch_, tab_width, 4}, {switch_, screen_lines, 20}}},
    {"CR LF line ends", "#I03=ON\r\n#P01=5\r\n", {{switch_, show_space, 0xC1}, {position, 0, 5}}},
    {"a lone CR is no line end", "#P01=5\r#P02=7\r", {{position, 0, 5}}},
    {"a lone CR is no blank", "#I02=ON\r", {{switch_, cursor_blink, 0}}},
    // A line that starts with NUL is skipped, not taken for the end of the file.
    {"a NUL ends the line's text",
     "#C01=5\0R\n\0#C02=7\n#P01=4\n"s,
     {{colour, 0, 0xA1}, {position, 0, 4}}},
    {"1Ah ends the file", "#P01=5\n\x1A#P02=9\n", {{position, 0, 5}}},
    // 100 characters: a part of 79, then a part of 21 that is an entry of its own.
    {"the second part of a long line",
     std::string(79, 'x') + "#P01=33" + std::string(14, ' '),
     {{position, 0, 33}}},
    // The U is the 80th character: it falls into the next part.
    {"an entry is cut after 79 characters",
     "#C01=5R" + std::string(72, ' ') + "U\n#P01=2\n",
     {{colour, 0, 0xA5}, {position, 0, 2}}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryTest : public SettingsFileTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTest, SetsExactlyTheNamedEntries) {
    const EntryCase& c = GetParam();
    Settings expected = defaults_after_a_file();
    for (const Change& ch : c.changes) {
        // The pointer leads into the local expected record, so the write below does not touch the
        // live settings.
        std::int16_t* table = ch.table == colour     ? expected.colours
                              : ch.table == position ? expected.positions
                                                     : expected.switches;
        table[ch.index] = static_cast<std::int16_t>(ch.value);
    }
    EXPECT_EQ(read(c.file), 0);
    EXPECT_EQ(entries_of(settings), entries_of(expected));
}

// GoogleTest takes only letters, digits and underscores in a test name and requires each to be
// unique. Case names must therefore still differ once spaces and punctuation are gone: "EOF mark,
// switch first" becomes EOFmarkswitchfirst.
INSTANTIATE_TEST_SUITE_P(Lines, EntryTest, ::testing::ValuesIn(entry_cases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    }
    return name;
});

// The example file sets every entry, and to the value it starts with: whoever copies it gets
// the normal screen, and may change any line.
TEST_F(SettingsFileTest, TheSampleSetsEveryEntryToItsDefault) {
    // The sample is located from this source file's own path, so the test does not depend on the
    // working directory.
    std::filesystem::path sample =
        std::filesystem::path(__FILE__).parent_path() / "../../samples/NZK.CFG";
    std::string host = std::filesystem::weakly_canonical(sample).string();
    Settings junk;
    // Any entry that the sample fails to set keeps 7777h and shows up in the final comparison.
    for (auto& v : junk.colours) v = 0x7777;
    for (auto& v : junk.positions) v = 0x7777;
    for (auto& v : junk.switches) v = 0x7777;
    // A mark left out of the file would turn a 1 into its colour rather than -1.
    for (int k = show_space; k <= show_control; ++k) junk.switches[k] = 1;
    settings = junk;
    ASSERT_EQ(read_settings_file(platform::dos_path_of(host).c_str()), 0) << host;
    EXPECT_EQ(entries_of(settings), entries_of(default_settings));
}

}  // namespace
}  // namespace nzk
