#include "app/program.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "dialogs/file_dialog.hpp"
#include "document/line_store.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"
#include "support/temp_dir.hpp"
#include "viewer/view_state.hpp"

namespace nzk {
namespace {

using testing::Cell;
using testing::cell_at;
using testing::row_text;

// Builds an argc/argv pair from literals, with a program path put in front as argument 0. The
// pointers refer into the strings held here, so the object must outlive the call, and a string
// changed later needs its pointer taken again.
struct Arguments {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    explicit Arguments(std::vector<std::string> args) : strings(std::move(args)) {
        strings.insert(strings.begin(), "A:\\BIN\\NZK.EXE");
        // Pointers are taken only after the insert, which moves the strings and may reallocate the
        // vector.
        for (auto& s : strings) pointers.push_back(s.data());
    }
    int argc() { return static_cast<int>(pointers.size()); }
    char** argv() { return pointers.data(); }
};

class CommandLineTest : public testing::MachineTest {};

// Each case goes through parsing and then the clamp. A value must be attached to its letter: "-L"
// "5" leaves the left edge at 0. A sign belongs to the number, so "-X-1" gives -1, while "-Y-7" is
// raised to -1. Numbers too big for an integer end at the bound on their own side, 79 or 0,
// instead of wrapping. Edges given the wrong way round are swapped: left 70 and right 10 become 10
// and 70.
TEST_F(CommandLineTest, OptionsSetPositionsAndTheClampBoundsThem) {
    struct Case {
        std::vector<std::string> args;
        int position;
        int expected;
    } cases[] = {
        {{"-l5"}, window_left, 5},
        {{"/L5"}, window_left, 5},
        {{"-L", "5"}, window_left, 0},
        {{"-X-1"}, indicator_x, -1},
        {{"-X99"}, indicator_x, 67},
        {{"-Y-7"}, indicator_y, -1},
        {{"-L70", "-R10"}, window_left, 10},
        {{"-L70", "-R10"}, window_right, 70},
        {{"-O50"}, jump_margin, 22},
        {{"-T30"}, window_top, 23},  // 24, then swapped with the bottom row 23
        {{"-Labc"}, window_left, 0},
        {{"-L \t12x"}, window_left, 12},
        {{"-L+3"}, window_left, 3},
        {{"-L99999999999999999999"}, window_left, 79},
        {{"-L-99999999999999999999"}, window_left, 0},
        {{"-Q5", "-", "/"}, window_left, 0},
        {{"-B"}, window_bottom, 1},  // 0, swapped with the top row 1
    };
    for (auto& c : cases) {
        // Starts each case from the defaults, because the parser changes only the settings that
        // are named and earlier cases would otherwise show through.
        settings = default_settings;
        Arguments a(c.args);
        parse_arguments(a.argc(), a.argv());
        clamp_settings();
        EXPECT_EQ(settings.positions[c.position], c.expected) << ::testing::PrintToString(c.args);
    }
}

TEST_F(CommandLineTest, FileNamesTheLastCountsAndLongOnesAreCut) {
    std::strcpy(file_name, "*.*");
    Arguments two({"A:\\ONE.TXT", "-L5", "A:\\TWO.TXT"});
    parse_arguments(two.argc(), two.argv());
    EXPECT_STREQ(file_name, "A:\\TWO.TXT");

    // An option without digits does not take the next argument as its value, so the "5" is read as
    // a file name.
    Arguments dash({"-L", "5"});
    parse_arguments(dash.argc(), dash.argv());
    EXPECT_STREQ(file_name, "5");

    // 78 letters and a double-byte character: the character does not fit and is not split.
    std::string long_name = std::string(78, 'A') + "\x88\x9f" + std::string(40, 'B');
    // The name buffer holds 79 bytes and the terminator. A plain cut would keep the lead byte 0x88
    // as byte 79 without its second half, so the name ends after 78.
    Arguments overlong({long_name});
    parse_arguments(overlong.argc(), overlong.argv());
    EXPECT_EQ(std::string(file_name), std::string(78, 'A'));
}

// The clamp reaches beyond the settings: it also turns off the highlight in view_state and puts
// its row back to 1. A line count of 24 becomes 25, while 20 is kept.
TEST_F(CommandLineTest, ClampFixesSwitchesAndTheHighlight) {
    settings.switches[tab_width] = 200;
    settings.switches[screen_lines] = 24;
    view_state.highlight = 1;
    view_state.highlight_row = 9;
    clamp_settings();
    EXPECT_EQ(settings.switches[tab_width], 79);
    EXPECT_EQ(settings.switches[screen_lines], 25);
    EXPECT_EQ(view_state.highlight, 0);
    EXPECT_EQ(view_state.highlight_row, 1);
    settings.switches[tab_width] = -3;
    settings.switches[screen_lines] = 20;
    clamp_settings();
    EXPECT_EQ(settings.switches[tab_width], 0);
    EXPECT_EQ(settings.switches[screen_lines], 20);
}

// Records the screen the first time the viewer waits for a key.
class SnapshotHost : public platform::ScriptedHost {
public:
    std::vector<Cell> title;
    int rows = 0;
    std::string first_dialog_path;
    std::vector<std::size_t> heap_at_waits;
    std::vector<std::string> box_rows;  // the text row of the message boxes, at each wait
    int first_top = -1;                 // the view at the first wait
    int first_row = -1;
    platform::KeyEvent next_key() override {
        heap_at_waits.push_back(platform::machine.heap_used);
        box_rows.push_back(row_text(12));
        if (title.empty()) {
            first_top = view_state.top;
            first_row = view_state.cursor_row;
            first_dialog_path = dialog_path;
            for (int c = 0; c < 80; ++c) title.push_back(cell_at(c, 0));
            rows = platform::machine.rows;
        }
        return ScriptedHost::next_key();
    }
};

class ProgramTest : public ::testing::Test {
protected:
    SnapshotHost host;
    std::string dir;
    // Copied in SetUp after the reset and before the program runs, so it holds the definitions
    // that the program has to put back.
    std::uint8_t power_on_keys[platform::key_definition_size];

    void SetUp() override {
        testing::reset_program_state(host);
        std::memcpy(power_on_keys, platform::machine.key_definitions, sizeof power_on_keys);
        dir = testing::make_temp_directory();
        platform::reset_file_system();
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The end state is the same for a normal quit and for an exit from the dialog, and it is 25
    // rows even after a run in 20 lines.
    void expect_machine_given_back() {
        EXPECT_EQ(platform::machine.columns, 80);
        EXPECT_EQ(platform::machine.rows, 25);
        EXPECT_EQ(platform::machine.console_attribute, 0xE1);
        EXPECT_TRUE(platform::machine.cursor_shown);
        EXPECT_EQ(platform::machine.cursor_top_line, 0) << "full-height cursor";
        EXPECT_EQ(
            std::memcmp(platform::machine.key_definitions, power_on_keys, sizeof power_on_keys), 0)
            << "the machine's own key definitions are restored";
    }
};

TEST_F(ProgramTest, ShowsTheTitleRowAndGivesTheMachineBack) {
    std::ofstream(dir + "/a.txt") << "hello\n";
    std::string dos = platform::dos_path_of(dir + "/a.txt");
    Arguments a({dos});
    // ESC and F10 both ask for confirmation. Were the "n" taken as a yes, F10 and "y" would be
    // left in the queue and the check for an empty one would fail.
    host.press(platform::PcKey::down);
    host.keys.push_back(platform::KeyEvent::byte(0x1B));
    host.type("n");  // not confirmed: the viewer goes on
    host.press(platform::PcKey::f10);
    host.type("y");
    EXPECT_EQ(program_main(a.argc(), a.argv()), 0);
    EXPECT_TRUE(host.keys.empty());

    ASSERT_EQ(host.title.size(), 80u);
    // The name with its two spaces has to end before column 45, where the banner starts, so the
    // path may be at most 43 characters long.
    std::string expected = " " + dos + " ";
    for (int c = 0; c < 80; ++c) {
        char code = static_cast<char>(host.title[c].first);
        if (c < static_cast<int>(expected.size())) {
            EXPECT_EQ(code, expected[c]) << "column " << c;
            EXPECT_EQ(host.title[c].attribute, 0xE5) << "column " << c;
        }
        // The banner text has 33 characters and would reach column 77. The indicator covers it
        // from column 67, so only the first 22 are compared.
        if (c >= 45 && c < 67) {  // the banner, up to the position indicator
            EXPECT_EQ(code, " Simple NOZOK ver2.01  by MOFU-X "[c - 45]) << "column " << c;
            EXPECT_EQ(host.title[c].attribute, 0xE5);
        }
        if (c >= static_cast<int>(expected.size()) && c < 45) {
            EXPECT_EQ(host.title[c].attribute, 0xA5) << "title bar at column " << c;
        }
    }
    expect_machine_given_back();
}

// +N starts on display line N as the jump command would place it (5 rows below the top
// here); past the end, on the last line (the end-of-file mark).
TEST_F(ProgramTest, PlusNStartsOnThatLine) {
    {
        std::ofstream out(dir + "/n.txt");
        for (int i = 1; i <= 100; ++i) out << "line " << i << "\n";
    }
    std::string dos = platform::dos_path_of(dir + "/n.txt");
    struct Case {
        const char* line;
        int top;
        int row;
    } cases[] = {
        {"+50", 44, 5}, {"+1", 0, 0}, {"+0", 0, 0}, {"+999999999", 78, 22}, {"+x", -1, -1}};
    for (const Case& c : cases) {
        testing::reset_program_state(host);
        host.title.clear();
        Arguments a({"-O5", c.line, dos});
        host.press(platform::PcKey::f10);
        host.type("y");
        program_main(a.argc(), a.argv());
        int top = host.first_top;
        int row = host.first_row;
        if (c.top < 0) {
            EXPECT_EQ(std::string(file_name), dos) << c.line << ": the last name counts";
            EXPECT_EQ(top, 0) << c.line;
            continue;
        }
        EXPECT_EQ(top, c.top) << c.line;
        EXPECT_EQ(row, c.row) << c.line;
    }
}

// Past the 16-bit line numbers: +N is not cut at 32,767.
TEST_F(ProgramTest, PlusNReachesLinesPastThirtyTwoThousand) {
    {
        std::ofstream out(dir + "/long.txt");
        for (int i = 1; i <= 40000; ++i) out << i << "\n";
    }
    Arguments a({"-O5", "+35000", platform::dos_path_of(dir + "/long.txt")});
    host.press(platform::PcKey::f10);
    host.type("y");
    program_main(a.argc(), a.argv());
    EXPECT_EQ(host.first_top, 35000 - 1 - 5);
    EXPECT_EQ(host.first_row, 5);
}

TEST_F(ProgramTest, TwentyLineSettingDrawsTheFirstPageInTwentyLinesAndEndsInTwentyFive) {
    std::ofstream(dir + "/a.txt") << "hello\n";
    // Set before the run: program_main() has to start from the settings in place, not load the
    // defaults over them.
    settings.switches[screen_lines] = 20;
    settings.positions[window_bottom] = 30;  // the clamp keeps it in the screen's 25 rows
    Arguments a({platform::dos_path_of(dir + "/a.txt")});
    host.type("qy");
    program_main(a.argc(), a.argv());
    EXPECT_EQ(host.rows, 20);
    EXPECT_EQ(settings.positions[window_bottom], 24);
    EXPECT_EQ(wrap_width, 80);
    expect_machine_given_back();
}

// The status the program ended with through exit_without_file, or -1.
int exit_status(Arguments& a) {
    // The return value of program_main() is dropped, so -1 means only that it returned instead of
    // throwing ProgramExit.
    try {
        program_main(a.argc(), a.argv());
    } catch (const platform::ProgramExit& e) {
        return e.status;
    }
    return -1;
}

// A name that is no file opens the dialog on what it stands for; ESC there ends the
// program with status 1 and the machine given back.
TEST_F(ProgramTest, NamesThatAreNoFileOpenTheDialog) {
    std::ofstream(dir + "/a.txt") << "hello\n";
    // The cases with relative names, and the one with no argument, are expected to resolve against
    // this directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    platform::reset_file_system();
    std::string here = platform::dos_path_of(dir);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string dialog_on;
    } cases[] = {
        {"no file", {}, here + "\\*.*"},
        {"a directory", {here}, here + "\\*.*"},
        {"a pattern", {"*.TXT"}, here + "\\*.TXT"},
        {"a missing file", {"MISSING.TXT"}, here + "\\MISSING.TXT"},
        {"a missing directory", {"NODIR\\*.*"}, here + "\\NODIR\\*.*"},
    };
    for (const Case& c : cases) {
        testing::reset_program_state(host);
        // Needed in each round, as first_dialog_path is recorded only while the title is empty and
        // would otherwise keep the path of the first case.
        host.title.clear();
        Arguments a(c.args);
        host.keys.assign(2, platform::KeyEvent::byte(0x1B));  // the grid, then the name field
        EXPECT_EQ(exit_status(a), 1) << c.what;
        EXPECT_EQ(host.first_dialog_path, c.dialog_on) << c.what;
        EXPECT_EQ(line_store.count, 0) << c.what;
        expect_machine_given_back();
    }
    // TearDown deletes the directory, so the process must not stay in it for the tests that
    // follow.
    ASSERT_EQ(chdir("/"), 0);
}

// A file that exists but cannot be read is reported by the loader's box, then the dialog
// asks again, starting on its name: named on the command line or picked in the grid, it is
// never listed as a folder.
TEST_F(ProgramTest, AFileThatCannotBeReadGetsTheBadNameBoxThenTheDialog) {
    testing::make_socket(dir + "/locked.txt");
    platform::reset_file_system();
    std::string locked = platform::dos_path_of(dir + "/locked.txt");
    struct Case {
        const char* what;
        std::string arg;
        std::vector<std::uint8_t> keys;  // up to the box, which takes the key after them
    } cases[] = {
        {"named", locked, {}},
        {"picked", platform::dos_path_of(dir), {0x04, 0x0D, 0x0D}},  // ..\, LOCKED.TXT
    };
    for (const Case& c : cases) {
        testing::reset_program_state(host);
        host.box_rows.clear();
        Arguments a({c.arg});
        for (std::uint8_t k : c.keys) host.keys.push_back(platform::KeyEvent::byte(k));
        host.type("x");                                       // the box
        host.keys.push_back(platform::KeyEvent::byte(0x1B));  // the dialog's grid
        host.keys.push_back(platform::KeyEvent::byte(0x1B));  // its name field
        EXPECT_EQ(exit_status(a), 1) << c.what;
        EXPECT_TRUE(host.keys.empty()) << c.what;
        ASSERT_EQ(host.box_rows.size(), c.keys.size() + 3) << c.what;
        EXPECT_NE(host.box_rows[c.keys.size()].find("(^_^;)"), std::string::npos) << c.what;
        EXPECT_EQ(std::string(dialog_path), locked) << c.what << ": the dialog on its name";
    }
}

// In a deep folder the title row keeps the drive and the file's name, the middle elided.
TEST_F(ProgramTest, TheTitleOfADeepPathKeepsTheFileName) {
    std::string deep = dir + "/aaaaaaaa/bbbbbbbb/cccccccc";
    ASSERT_EQ(std::system(("mkdir -p " + deep).c_str()), 0);
    std::ofstream(deep + "/title.txt") << "deep\n";
    platform::reset_file_system();
    std::string dos = platform::dos_path_of(deep + "/title.txt");
    ASSERT_GT(dos.size(), 44u);
    ASSERT_LE(dos.size(), 69u);
    Arguments a({dos});
    host.type("qy");
    program_main(a.argc(), a.argv());
    ASSERT_EQ(host.title.size(), 80u);
    std::string shown;
    for (int c = 0; c < 45; ++c) shown += static_cast<char>(host.title[c].first);
    EXPECT_EQ(shown.substr(0, 4), " A:\\");
    EXPECT_EQ(shown.substr(6, 39), "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\TITLE.TXT  ");
    EXPECT_GE(host.title[4].first, 0x01) << "the ellipsis, a full-width cell";
    EXPECT_LT(host.title[4].first, 0x20) << "the ellipsis, a full-width cell";
}

// Ended by the host (a terminal hung up), the program gives the document's memory back.
TEST_F(ProgramTest, AHangUpGivesTheDocumentBack) {
    class HangingUp : public platform::ScriptedHost {
    public:
        platform::KeyEvent next_key() override { throw platform::ProgramExit{1}; }
    } hanging_up;
    testing::reset_program_state(hanging_up);
    std::ofstream(dir + "/a.txt") << "a line\nanother\n";
    platform::reset_file_system();
    Arguments a({platform::dos_path_of(dir + "/a.txt")});
    EXPECT_THROW(program_main(a.argc(), a.argv()), platform::ProgramExit);
    EXPECT_EQ(platform::machine.heap_used, 0u);
    EXPECT_EQ(line_store.lines, nullptr);
}

// A name typed in the dialog that cannot be loaded is reported, and the dialog comes back.
TEST_F(ProgramTest, ANameThatCannotBeLoadedIsReportedThenAskedForAgain) {
    std::ofstream(dir + "/a.txt") << "hello\n";
    platform::reset_file_system();
    Arguments a({platform::dos_path_of(dir)});
    host.keys.push_back(platform::KeyEvent::byte(0x1B));  // out of the grid
    // CTRL+K empties the name field first, so the typed text replaces what the dialog put there.
    host.type("\x0bNOSUCH.TXT\r");
    host.type("x");  // answers the bad name box; the dialog comes back on the directory
    // The dialog comes back in its grid, so a second ESC is needed to reach the name field.
    host.keys.push_back(platform::KeyEvent::byte(0x1B));
    host.type(("\x0b" + platform::dos_path_of(dir + "/a.txt") + "\r").c_str());
    host.type("qy");
    host.title.clear();
    EXPECT_EQ(exit_status(a), -1) << "a normal end";
    EXPECT_TRUE(host.keys.empty());
    EXPECT_NE(std::string(file_name).find("A.TXT"), std::string::npos);
}

// A command-line name too long for the file name buffer must not open the file that its
// first 79 bytes name: here "." components make the cut name a short path to a decoy.
TEST_F(ProgramTest, ACutNameNeverOpensItsNeighbour) {
    std::ofstream(dir + "/abcdefgh.tx") << "decoy\n";
    std::ofstream(dir + "/abcdefgh.txt") << "the file named\n";
    platform::reset_file_system();
    // The loop below adds "\." two bytes at a time until the path has 67 bytes, and the 13 bytes
    // of "\ABCDEFGH.TXT" make it 80.
    std::string name = platform::dos_path_of(dir);
    while (name.size() + 13 < 80) name += "\\.";
    name += "\\ABCDEFGH.TXT";
    // The length must be exactly 80: cutting to 79 bytes then drops just the last "T" and leaves
    // the decoy's name, ABCDEFGH.TX.
    ASSERT_EQ(name.size(), 80u) << name;
    Arguments a({name});
    host.keys.assign(3, platform::KeyEvent::byte(0x1B));  // the dialog is left
    EXPECT_EQ(exit_status(a), 1);
    EXPECT_EQ(line_store.count, 0) << "the decoy was loaded";
}

// Opening file after file keeps the heap to what the document on display takes, and the
// end gives it all back.
TEST_F(ProgramTest, FileAfterFileKeepsTheHeapFlat) {
    std::string big;
    for (int i = 0; i < 500; ++i) big += "a line of the bigger file\n";
    std::ofstream(dir + "/a.txt") << big;
    std::ofstream(dir + "/b.txt") << "small\n";
    platform::reset_file_system();
    Arguments a({platform::dos_path_of(dir + "/a.txt")});
    for (int i = 0; i < 20; ++i) {
        host.press(platform::PcKey::f1);  // the grid: ..\, A.TXT, B.TXT
        host.press(platform::PcKey::right);
        // One step right from "..\" is A.TXT and two are B.TXT. Even rounds open B and odd rounds
        // open A, so the last round, 19, ends on A.
        if (i % 2 == 0) host.press(platform::PcKey::right);
        host.type("\r\r");
    }
    host.type("qy");
    program_main(a.argc(), a.argv());
    EXPECT_TRUE(host.keys.empty());
    ASSERT_FALSE(host.heap_at_waits.empty());
    // The first wait comes with the bigger file on display, which sets the ceiling. Odd rounds
    // load that file again, so memory left over from earlier rounds would push a later sample
    // above it.
    std::size_t with_a = host.heap_at_waits.front();
    for (std::size_t used : host.heap_at_waits) EXPECT_LE(used, with_a);
    EXPECT_EQ(platform::machine.heap_used, 0u) << "every line and the array given back";
    EXPECT_NE(std::string(file_name).find("A.TXT"), std::string::npos) << "the last one opened";
}

TEST_F(ProgramTest, SettingsAreReadBesideALongProgramPath) {
    std::string host_dir = dir;
    std::string dos = platform::dos_path_of(dir);
    // Both paths grow by four characters a step and keep naming the same directory. At 85 or more
    // the DOS path is longer than the 79 bytes a file name may have, so the settings path cannot
    // be built within that limit.
    while (dos.size() < 85) {
        host_dir += "/bin";
        dos += "\\BIN";
        ASSERT_EQ(mkdir(host_dir.c_str(), 0755), 0);
    }
    std::ofstream(host_dir + "/nzk.cfg") << "#C01=2\n#I07=ON\n";
    std::ofstream(dir + "/a.txt") << "hello\n";
    platform::reset_file_system();
    Arguments a({platform::dos_path_of(dir + "/a.txt")});
    a.strings[0] = dos + "\\NZK.EXE";
    // The longer path may have moved the string to a new buffer, so the pointer taken in the
    // constructor can no longer be used.
    a.pointers[0] = a.strings[0].data();
    host.type("qy");
    program_main(a.argc(), a.argv());
    ASSERT_FALSE(host.title.empty());
    // Column 44 is the last one before the banner and shows the bare title bar, provided the file
    // name ends before it. Without a settings file its attribute is 0xA5.
    EXPECT_EQ(host.title[44].attribute, 0x41) << "the title bar from the file";
    EXPECT_EQ(settings.switches[show_eof], 0xA5);
    EXPECT_EQ(settings.switches[show_control], -1) << "a file was read";
}

}  // namespace
}  // namespace nzk
