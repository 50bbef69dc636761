#include "dialogs/file_dialog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/settings.hpp"
#include "dialogs/message_box.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"
#include "support/temp_dir.hpp"
#include "text/path_utils.hpp"

namespace nzk {
namespace {

using platform::KeyEvent;
using testing::cell_at;
using testing::row_text;

// The byte codes the grid and the name field read. SHIFT travels as a separate flag of the key
// event, except for SHIFT+HOME, which has a code of its own.
constexpr std::uint8_t RIGHT = 0x04, UP = 0x05, LEFT = 0x13, DOWN = 0x18, ROLL_UP = 0x03,
                       ROLL_DOWN = 0x12, HOME = 0x0C, SHIFT_HOME = 0x0A, RETURN = 0x0D, ESC = 0x1B;

// Records where the grid's cursor stands each time it waits for a key.
class GridHost : public platform::ScriptedHost {
public:
    std::function<void()> on_wait;
    KeyEvent next_key() override {
        if (on_wait) on_wait();
        return ScriptedHost::next_key();
    }
};

struct Step {
    std::uint8_t key;
    bool shift;
};

class GridTest : public ::testing::Test {
protected:
    GridHost host;
    std::vector<DirEntry> list;
    void SetUp() override { testing::reset_program_state(host); }

    void entries(int n) {
        list.assign(n, DirEntry{});
        for (int i = 0; i < n; ++i)
            std::snprintf(list[i].name, dir_entry_size, "F%03d.TXT", i % 1000);
    }
    // The grid's result and the index picked; keys SHIFT-marked where asked.
    std::pair<int, int> pick(const std::vector<Step>& steps) {
        for (const Step& s : steps) host.keys.push_back(KeyEvent::byte(s.key, s.shift));
        std::int32_t index = -1;
        std::int16_t key =
            pick_from_grid(list.data(), static_cast<std::int32_t>(list.size()), index);
        EXPECT_TRUE(host.keys.empty());
        return {key, index};
    }
    static Step k(std::uint8_t key) { return {key, false}; }
    static Step shifted(std::uint8_t key) { return {key, true}; }
    // `n` times down, then `then`.
    static std::vector<Step> down(int n, std::vector<Step> then) {
        std::vector<Step> steps(n, k(DOWN));
        steps.insert(steps.end(), then.begin(), then.end());
        return steps;
    }
};

TEST_F(GridTest, MovesOverTheEntries) {
    struct Case {
        const char* what;
        int count;
        std::vector<Step> keys;
        int index;  // picked with RETURN at the end
    } cases[] = {
        {"right along a row", 7, {k(RIGHT), k(RIGHT)}, 2},
        {"right from column 4 goes to the next row", 7, {shifted(RIGHT), k(RIGHT)}, 5},
        {"right on the last entry stays", 7, {shifted(RIGHT), k(RIGHT), k(RIGHT), k(RIGHT)}, 6},
        {"down from column 4 lands on the last entry", 7, {shifted(RIGHT), k(DOWN)}, 6},
        {"left from column 0 goes to column 4 above", 7, {k(DOWN), k(LEFT)}, 4},
        {"left at the first entry stays", 7, {k(LEFT)}, 0},
        {"SHIFT+left goes to column 0", 7, {k(RIGHT), k(RIGHT), shifted(LEFT)}, 0},
        {"95 entries fill 19 rows: down on the last row stays",
         95,
         {shifted(DOWN), k(DOWN), k(DOWN)},
         90},
        {"95 entries: ROLL UP changes nothing", 95, {k(ROLL_UP), k(ROLL_DOWN)}, 0},
        {"96 entries: one row of scrolling", 96, {shifted(DOWN), k(DOWN), k(DOWN)}, 95},
        {"96 entries: ROLL UP moves the page by the one row", 96, {k(ROLL_UP)}, 5},
        {"HOME keeps the column", 200, {k(ROLL_UP), k(DOWN), k(RIGHT), k(RIGHT), k(HOME)}, 2},
        {"SHIFT+HOME keeps the column", 200, {k(RIGHT), k(SHIFT_HOME)}, 5 * 21 + 1},
        {"right at the bottom row scrolls", 200, down(18, {shifted(RIGHT), k(RIGHT)}), 95},
        {"left at the top row scrolls back", 200, {k(ROLL_UP), k(LEFT)}, 94},
        {"down at the bottom row scrolls", 200, down(19, {}), 95},
        {"a function key's prefix and code are both ignored", 7, {k(0x02), k('3'), k(RIGHT)}, 1},
        {"ROLL DOWN stops at the first page", 200, {k(ROLL_UP), k(ROLL_DOWN), k(ROLL_DOWN)}, 0},
        {"ROLL UP stops at the last page", 200, {k(ROLL_UP), k(ROLL_UP), k(ROLL_UP)}, 21 * 5},
        // 1,000 entries: 200 rows, 181 of them scrolled through.
        {"1,000: ROLL UP pages", 1000, std::vector<Step>(5, k(ROLL_UP)), 95 * 5},
        {"1,000: ROLL UP stops at the last page", 1000, std::vector<Step>(11, k(ROLL_UP)), 181 * 5},
        {"1,000: ROLL DOWN pages back", 1000, {k(SHIFT_HOME), k(ROLL_DOWN)}, 162 * 5},
        {"1,000: SHIFT+HOME and the last entry",
         1000,
         {k(SHIFT_HOME), shifted(DOWN), shifted(RIGHT)},
         999},
        {"1,000: right past the bottom row scrolls", 1000,
         down(18, {shifted(RIGHT), k(RIGHT), k(RIGHT)}), 96},
        {"1,000: down scrolls row by row", 1000, down(100, {}), 100 * 5},
        {"1,001: the last row holds one entry",
         1001,
         {k(SHIFT_HOME), shifted(DOWN), k(DOWN)},
         1000},
        {"200,000: the last page", 200000, {k(SHIFT_HOME), shifted(DOWN)}, 199995},
    };
    for (const Case& c : cases) {
        testing::reset_program_state(host);
        entries(c.count);
        std::vector<Step> keys = c.keys;
        keys.push_back(k(RETURN));
        // SHIFT stays held while the script says so: the poll after each step says no.
        host.shift_polls.clear();
        EXPECT_EQ(pick(keys), std::make_pair(int{RETURN}, c.index)) << c.what;
    }
}

TEST_F(GridTest, UpFromTheFirstRowLeavesButShiftUpNever) {
    entries(30);
    // The first up returns to row 0, and the second finds no row above and ends the grid with UP
    // as its result.
    EXPECT_EQ(pick({k(DOWN), k(UP), k(UP)}).first, UP);
    testing::reset_program_state(host);
    entries(30);
    // SHIFT held for two polls: SHIFT+up on the first row stays in the grid.
    host.shift_polls = {{true, false}, {true, false}};
    EXPECT_EQ(pick({shifted(UP), k(ESC)}).first, ESC);
}

TEST_F(GridTest, ShiftDownScrollsWhileHeldThenGoesToTheLastRow) {
    entries(200);  // 40 rows, 21 of scrolling
    // Held for the key and four steps, then released: five rows scrolled, the cursor stays.
    host.shift_polls.assign(5, {true, false});
    host.shift_polls.push_back({false, false});
    auto result = pick({shifted(DOWN), k(RETURN)});
    EXPECT_EQ(grid.top_row, 5);
    EXPECT_EQ(result.second, 5 * 5);
    testing::reset_program_state(host);
    entries(200);
    // Forty polls are more than the 21 rows of scrolling. At the end of the list the cursor drops
    // to the last visible row: (21 + 18) * 5 = 195.
    host.shift_polls.assign(40, {true, false});
    result = pick({shifted(DOWN), k(RETURN)});
    EXPECT_EQ(grid.top_row, 21);
    EXPECT_EQ(result.second, (21 + 18) * 5) << "still held at the end: the last row";
}

// SHIFT+up with SHIFT still held at the top walks the cursor to the first row.
TEST_F(GridTest, ShiftUpScrollsBackThenWalksToTheFirstRow) {
    entries(200);
    // ROLL UP puts the top at row 19 and two downs put the cursor on the third visible row. Sixty
    // polls outlast both the scroll back and the walk up.
    host.shift_polls.assign(60, {true, false});
    auto result = pick({k(ROLL_UP), k(DOWN), k(DOWN), shifted(UP), k(RETURN)});
    EXPECT_EQ(grid.top_row, 0);
    EXPECT_EQ(result.second, 0);
}

// A scroll draws the new row's entries and leaves one cursor cell marked.
TEST_F(GridTest, AScrollDrawsTheNewRowAndMovesTheMark) {
    settings.colours[file_text] = 0x41;
    settings.colours[file_active] = 0xC5;
    entries(200);
    int waits = 0;
    host.on_wait = [&] {
        // The first wait comes before any key, so wait 20 follows the 19th down. Eighteen downs
        // reach the last visible row; the next one has to scroll.
        if (++waits != 20) return;  // after the 19th down: one row scrolled
        // List rows 1 to 19 now fill screen rows 4 to 22, so the bottom starts with entry 19 * 5 =
        // 95 and the top with entry 5.
        EXPECT_EQ(row_text(22, 4, 11), "F095.TXT");
        EXPECT_EQ(row_text(4, 4, 11), "F005.TXT");
        // Counting over the whole grid also finds a mark left behind on the row the cursor came
        // from. An entry's marked cell is 13 columns wide.
        int marked = 0;
        for (int y = 4; y <= 22; ++y) {
            for (int x = 4; x <= 77; ++x) marked += cell_at(x, y).attribute == 0xC5 ? 1 : 0;
        }
        EXPECT_EQ(marked, 13) << "one cursor cell";
        EXPECT_EQ(cell_at(4, 22).attribute, 0xC5);
    };
    std::vector<Step> steps(19, k(DOWN));
    steps.push_back(k(ESC));
    pick(steps);
    // The checks sit behind a wait count, so without this a grid that ended early would skip them
    // and still pass.
    EXPECT_GE(waits, 20);
}

TEST_F(GridTest, DrawsFiveEntriesARowInTheirColours) {
    settings.colours[file_text] = 0x41;
    settings.colours[file_active] = 0xC5;
    entries(7);
    host.on_wait = [&] {
        // Entries start every 15 columns from column 4: 4, 19, 34, 49 and 64. The mark covers
        // columns 4 to 16, and column 17 is already plain.
        EXPECT_EQ(row_text(4, 4, 11), "F000.TXT");
        EXPECT_EQ(row_text(4, 19, 26), "F001.TXT");
        EXPECT_EQ(row_text(4, 64, 71), "F004.TXT");
        EXPECT_EQ(row_text(5, 19, 26), "F006.TXT");
        EXPECT_EQ(cell_at(4, 4).attribute, 0xC5) << "the cursor cell";
        EXPECT_EQ(cell_at(16, 4).attribute, 0xC5);
        EXPECT_EQ(cell_at(17, 4).attribute, 0x41);
        EXPECT_EQ(cell_at(19, 4).attribute, 0x41);
        host.on_wait = nullptr;
    };
    pick({k(ESC)});
    EXPECT_EQ(cell_at(4, 4).attribute, 0x41) << "unmarked at the end";
}

// A directory listing of our own, and the dialog run on it.
class DialogTest : public ::testing::Test {
protected:
    GridHost host;
    testing::TempDir dir;
    std::string old_cwd;
    char path[80];

    // The working directory belongs to the whole process and one test changes it, so it is noted
    // here and put back afterwards.
    void SetUp() override {
        testing::reset_program_state(host);
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        old_cwd = buffer;
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the process has left the temporary directory
        // by the time `dir` goes away.
        if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE();
        platform::reset_file_system();
    }
    void keys(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) host.keys.push_back(KeyEvent::byte(b));
    }
    void type(const std::string& s) {
        for (char c : s) host.keys.push_back(KeyEvent::byte(static_cast<std::uint8_t>(c)));
    }
    // The names are copied at the grid's first wait, while the list is on screen, and ESC then
    // closes the grid. An empty listing opens no grid: the result stays empty and the ESC remains
    // in the queue.
    std::vector<std::string> listing(const std::string& pattern) {
        std::strcpy(dialog_path, pattern.c_str());
        std::vector<std::string> names;
        host.on_wait = [&] {
            for (int i = 0; i < dir_list.entry_count; ++i)
                names.push_back(dir_list.entries[i].name);
            host.on_wait = nullptr;
        };
        keys({ESC});
        browse_directory();
        return names;
    }
    // The dialog edits the caller's buffer in place, so the tests can compare `path` afterwards to
    // see whether it was replaced.
    std::int16_t choose(const std::string& start) {
        std::strcpy(path, start.c_str());
        return choose_file(path, " Simple NOZOK ver2.01  by MOFU-X ");
    }
};

TEST_F(DialogTest, ListsSubdirectoriesFirstThenMatchingFilesEachSorted) {
    dir.make_directory("sub");
    dir.make_directory("ab");
    dir.make_directory("a");
    dir.make_directory("9dir");
    dir.make_directory(".hidden");
    dir.write("b.txt", "");
    dir.write("a.txt", "");
    dir.write("c.doc", "");
    dir.write("100%.txt", "");
    platform::reset_file_system();
    // "AB\" comes before "A\" because the backslash is part of the sorted name, and 5Ch is greater
    // than 'B', 42h. The pattern filters files and not directories, and the name that starts with
    // a dot is not listed.
    EXPECT_EQ(listing(dir.dos() + "\\*.TXT"),
              (std::vector<std::string>{"..\\", "9DIR\\", "AB\\", "A\\", "SUB\\", "100%.TXT",
                                        "A.TXT", "B.TXT"}));
    EXPECT_EQ(listing(dir.dos() + "\\"),
              (std::vector<std::string>{"..\\", "9DIR\\", "AB\\", "A\\", "SUB\\", "100%.TXT",
                                        "A.TXT", "B.TXT", "C.DOC"}));
}

TEST_F(DialogTest, TheRootHasNoParentAndAnEmptyListingKeepsTheGrid) {
    platform::reset_file_system();
    std::vector<std::string> root = listing("A:\\*.*");
    ASSERT_FALSE(root.empty());
    EXPECT_NE(root[0], "..\\");
    EXPECT_EQ(listing(dir.dos() + "\\NODIR\\*.*"), std::vector<std::string>{});
    EXPECT_EQ(listing("B:\\*.*"), std::vector<std::string>{});
    // Each of the two empty listings left its ESC unread. They are cleared so that they cannot
    // reach a later call.
    ASSERT_EQ(host.keys.size(), 2u) << "no grid ran for the empty listings";
    host.keys.clear();
}

// Every entry, however many: the subdirectories first, each group sorted as a whole.
TEST_F(DialogTest, EveryEntryListedSubdirectoriesFirst) {
    for (int i = 0; i < 210; ++i) dir.make_directory("d" + std::to_string(i));
    dir.write("a.txt", "");
    for (int i = 999; i >= 0; --i) dir.write("f" + std::to_string(i) + ".txt", "");
    platform::reset_file_system();
    std::vector<std::string> names = listing(dir.dos() + "\\*.*");
    ASSERT_EQ(names.size(), 1u + 210u + 1001u);
    EXPECT_EQ(names[0], "..\\");
    EXPECT_EQ(names[1], "D0\\");
    EXPECT_EQ(names[210], "D9\\") << "its 5Ch after D99\\'s 39h";
    EXPECT_EQ(names[211], "A.TXT");
    EXPECT_EQ(names[212], "F0.TXT");
    EXPECT_EQ(names.back(), "F999.TXT");
    for (std::size_t i = 1; i < names.size(); ++i) {
        bool directory = names[i].back() == '\\';
        bool before = names[i - 1].back() == '\\';
        EXPECT_TRUE(before || !directory) << names[i];
        if (directory == before) {
            EXPECT_LT(names[i - 1], names[i]);
        }
    }
}

// The 1,000th file of a folder is reached by the keys and picked.
TEST_F(DialogTest, TheLastOfAThousandFilesIsPicked) {
    for (int i = 0; i < 1000; ++i) dir.write("n" + std::to_string(i) + ".txt", "");
    platform::reset_file_system();
    std::strcpy(dialog_path, (dir.dos() + "\\*.TXT").c_str());
    // 1,001 entries with "..": ROLL UP to the last page, SHIFT+down to its last row.
    for (int i = 0; i < 11; ++i) keys({ROLL_UP});
    host.keys.push_back(KeyEvent::byte(DOWN, true));
    host.keys.push_back(KeyEvent::byte(RETURN));
    browse_directory();
    EXPECT_EQ(dir_list.entry_count, 1001);
    EXPECT_EQ(dir_list.chosen_index, 1000);
    EXPECT_EQ(std::string(dialog_path), dir.dos() + "\\N999.TXT");
    EXPECT_TRUE(host.keys.empty());
}

TEST_F(DialogTest, PickingASubdirectoryKeepsThePatternThenAFileNeedsASecondReturn) {
    dir.make_directory("doc");
    dir.make_directory("doc/sub");
    dir.write("doc/sub/read.txt", "text\n");
    dir.write("doc/x.txt", "x\n");
    platform::reset_file_system();
    std::string doc = dir.dos("doc");
    // The listing of DOC: ..\, SUB\, X.TXT. Pick SUB\ (right), then in the name field the
    // down key lists it: ..\, READ.TXT; pick READ.TXT and RETURN twice.
    keys({RIGHT, RETURN});
    std::vector<std::string> fields;
    // One element per wait: 0 and 1 are the first grid's RIGHT and RETURN, 2 is the first wait of
    // the name field, and the last is the wait for the closing RETURN.
    host.on_wait = [&] { fields.push_back(dialog_path); };
    keys({DOWN, RIGHT, RETURN, RETURN});
    EXPECT_EQ(choose(doc + "\\*.TXT"), RETURN);
    EXPECT_EQ(std::string(path), doc + "\\SUB\\READ.TXT");
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(fields[2], doc + "\\SUB\\*.TXT") << "the picked subdirectory with the pattern";
    EXPECT_EQ(fields.back(), doc + "\\SUB\\READ.TXT") << "the picked file waits for RETURN";
}

TEST_F(DialogTest, PickingTheParentKeepsThePattern) {
    dir.make_directory("doc");
    platform::reset_file_system();
    keys({RETURN, ESC});  // ..\ is first; then ESC in the name field
    EXPECT_EQ(choose(dir.dos("doc") + "\\*.TXT"), ESC);
    EXPECT_EQ(std::string(dialog_path), dir.dos() + "\\*.TXT");
    EXPECT_EQ(std::string(path), dir.dos("doc") + "\\*.TXT") << "ESC leaves the caller's path";
}

// RETURN as the result does not by itself mean that a file was chosen. Here the name is not found
// and the caller's path stays as it was.
TEST_F(DialogTest, ReturnOnANameThatDoesNotExistEndsWithThePathUnchanged) {
    dir.write("a.txt", "");
    platform::reset_file_system();
    keys({ESC});   // out of the grid
    keys({0x0B});  // CTRL+K: erase the field
    type("NOSUCH.TXT");
    keys({RETURN});
    EXPECT_EQ(choose(dir.dos() + "\\*.*"), RETURN);
    EXPECT_EQ(std::string(path), dir.dos() + "\\*.*");
}

TEST_F(DialogTest, AFileNameStartsInTheNameField) {
    dir.write("a.txt", "");
    platform::reset_file_system();
    // The file system layer is reset once more after the change of directory, because the name
    // below is relative to it. The name comes back as a full path in upper case.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    platform::reset_file_system();
    keys({RETURN});
    EXPECT_EQ(choose("a.txt"), RETURN);
    EXPECT_EQ(std::string(path), dir.dos() + "\\A.TXT");
}

// A file that exists but cannot be read (a socket, even for root) is no readable file: the
// dialog starts in the grid on its folder, as for a name that names nothing, not in the name
// field over an empty grid.
TEST_F(DialogTest, AFileThatCannotBeReadStartsInTheGrid) {
    dir.write("a.txt", "");
    dir.make_socket("sock.txt");
    platform::reset_file_system();
    std::string first_row;
    host.on_wait = [&] {
        if (first_row.empty()) first_row = row_text(4);
    };
    keys({ESC, ESC});  // the grid, then the name field
    EXPECT_EQ(choose(dir.dos() + "\\SOCK.TXT"), ESC);
    host.on_wait = nullptr;
    EXPECT_NE(first_row.find("SOCK.TXT"), std::string::npos) << "the first key waits in the grid";
    EXPECT_TRUE(host.keys.empty()) << "ESC in the grid, then ESC in the name field";
}

TEST_F(DialogTest, DrawsTheFramesHeadingTitleAndBrackets) {
    dir.write("a.txt", "");
    platform::reset_file_system();
    std::string start = dir.dos() + "\\*.*";
    int waits = 0;
    host.on_wait = [&] {
        // The name field on row 1 from column 5, under the grid and while it is edited.
        int end = 5 + static_cast<int>(start.size());
        EXPECT_EQ(row_text(1, 4, end), "[" + start + " ") << "wait " << waits;
        if (++waits > 1) return;
        EXPECT_EQ(cell_at(0, 0).first, FRAME_TOP_LEFT);
        EXPECT_EQ(cell_at(79, 2).first, FRAME_BOTTOM_RIGHT);
        EXPECT_EQ(cell_at(0, 3).first, FRAME_TOP_LEFT);
        EXPECT_EQ(cell_at(79, 23).first, FRAME_BOTTOM_RIGHT);
        EXPECT_EQ(cell_at(2, 0).first, '<');
        EXPECT_EQ(row_text(2, 45, 77), " Simple NOZOK ver2.01  by MOFU-X ");
        EXPECT_EQ(cell_at(4, 1).first, '[');
        EXPECT_EQ(cell_at(75, 1).first, ']');
    };
    keys({ESC, ESC});
    EXPECT_EQ(choose(start), ESC);
    host.on_wait = nullptr;
    EXPECT_EQ(waits, 2);
}

// Names whose last character has the second byte 5Ch, as files and as folders: the byte
// is part of the name, never a separator, in the path utilities and in the dialog's join.
TEST_F(DialogTest, NamesEndingInASecondByte5ChAreWholeNames) {
    struct Case {
        const char* host;  // UTF-8
        const char* dos;   // Shift-JIS, in the order the grid lists them
    } cases[] = {
        {"\xE3\x82\xBD", "\x83\x5c"},  // ソ 835Ch
        {"\xE8\x83\xBD", "\x94\x5c"},  // 能 945Ch
        {"\xE8\xA1\xA8", "\x95\x5c"},  // 表 955Ch
    };
    dir.make_directory("f");
    dir.make_directory("d");
    for (const auto& c : cases) {
        dir.write(std::string("f/") + c.host, "text\n");
        dir.make_directory(std::string("d/") + c.host);
    }
    platform::reset_file_system();
    for (bool folder : {false, true}) {
        std::string parent = dir.dos(folder ? "d" : "f");
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            std::string name = cases[i].dos;
            std::string path = parent + "\\" + name;
            std::string what = (folder ? "folder " : "file ") + std::to_string(i);
            char buffer[80];
            std::strcpy(buffer, path.c_str());
            strip_file_name(buffer);
            EXPECT_EQ(std::string(buffer), parent + "\\") << what;
            get_file_name(path.c_str(), buffer);
            EXPECT_EQ(std::string(buffer), name) << what;
            std::strcpy(buffer, path.c_str());
            replace_file_name(buffer, "*.*");
            EXPECT_EQ(std::string(buffer), parent + "\\*.*") << what;
            EXPECT_EQ(classify_path(path.c_str()), PATH_PLAIN) << what;
            EXPECT_EQ(classify_path((path + "\\").c_str()), PATH_DIRECTORY) << what;
            EXPECT_EQ(classify_path((path + "\\*.TXT").c_str()), PATH_WILDCARD) << what;

            // Picked from the grid (after ..\): a file is its path, a folder its listing.
            std::strcpy(dialog_path, (parent + "\\*.*").c_str());
            for (std::size_t k = 0; k <= i; ++k) keys({RIGHT});
            keys({RETURN});
            browse_directory();
            EXPECT_EQ(std::string(dialog_path), folder ? path + "\\*.*" : path) << what;
        }
    }
    EXPECT_TRUE(host.keys.empty());
}

// Every entry the grid lists can be opened: a join longer than a full path is given on a
// drive of its own that shows its folder. The parent of a directory whose pattern takes
// all 69 characters is reached all the same.
TEST_F(DialogTest, JoinsTooLongForAFullPathGoOnADriveOfTheirOwn) {
    platform::reset_file_system();
    std::string host = dir.path;
    std::string dos = dir.dos();
    while (dos.size() < 61) {
        host += "/d";
        dos += "\\D";
        ASSERT_EQ(mkdir(host.c_str(), 0755), 0);
    }
    // Pad the last name so that "<dir>\\*.*" is exactly 69 characters.
    std::string last(69 - 4 - dos.size() - 1, 'e');
    host += "/" + last;
    dos += "\\" + std::string(last.size(), 'E');
    ASSERT_EQ(mkdir(host.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((host + "/longname").c_str(), 0755), 0);
    dir.write(host.substr(dir.path.size() + 1) + "/notes.txt", "deep notes\n");
    platform::reset_file_system();
    std::string start = dos + "\\*.*";
    ASSERT_EQ(start.size(), 69u);
    // The listing: ..\, LONGNAME\, NOTES.TXT.
    keys({RIGHT, RETURN, ESC});  // LONGNAME\ lists as the root of B:; ESC in the field
    EXPECT_EQ(choose(start), ESC);
    EXPECT_EQ(std::string(dialog_path), "B:\\*.*");
    keys({RIGHT, RIGHT, RETURN, RETURN});  // NOTES.TXT, on C:, which shows its folder
    EXPECT_EQ(choose(start), RETURN);
    EXPECT_EQ(std::string(path), "C:\\NOTES.TXT");
    int stream = platform::text_open(path);
    ASSERT_GE(stream, 0) << "the file picked opens";
    char line[32];
    EXPECT_GT(platform::text_read_line(stream, line, sizeof line), 0);
    EXPECT_STREQ(line, "deep notes\n");
    platform::text_close(stream);
    keys({RETURN, ESC});  // ..\ : the parent, 72 characters before it is resolved
    EXPECT_EQ(choose(start), ESC);
    std::string parent = dos.substr(0, dos.rfind('\\'));
    EXPECT_EQ(std::string(dialog_path), parent + "\\*.*");

    // A pattern too long even for a drive of its own: the bad-name box, and the field stays.
    std::string field = "C:\\*" + std::string(67, 'X');
    ASSERT_EQ(field.size(), 71u);
    std::strcpy(dialog_path, field.c_str());
    std::string box;
    this->host.on_wait = [&] {
        if (this->host.keys.size() == 1) box = row_text(message_row + 1);
    };
    keys({RETURN, 'x'});  // LONGNAME\, the only entry; a key for the box
    browse_directory();
    EXPECT_NE(box.find("(^_^;)"), std::string::npos) << box;
    EXPECT_EQ(std::string(dialog_path), field);
    EXPECT_TRUE(this->host.keys.empty());
}

// A file picked from a listing typed with ".." joins as a file, never with the pattern.
TEST_F(DialogTest, AFilePickedUnderADotDotPathIsTheFile) {
    dir.make_directory("sub");
    dir.write("read.txt", "");
    platform::reset_file_system();
    // The field as typed, listed with the down key: ..\, SUB\, READ.TXT.
    keys({ESC, 0x0B});
    type(dir.dos() + "\\SUB\\..\\*.*");
    keys({DOWN, RIGHT, RIGHT, RETURN, ESC});
    EXPECT_EQ(choose(dir.dos() + "\\*.*"), ESC);
    // "SUB\.." has been resolved away, and the picked name has replaced the pattern.
    EXPECT_EQ(std::string(dialog_path), dir.dos() + "\\READ.TXT");
}

// However the names come, the sort puts them in order: orders that make a quicksort deep.
TEST(SortRecords, ManyNamesInAnyOrder) {
    constexpr int n = 20000;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        char name[dir_entry_size];
        std::snprintf(name, sizeof name, "N%07d.TXT", i);
        names.emplace_back(name);
    }
    std::vector<std::string> sorted = names;
    auto organ_pipe = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < n; i += 2) v.push_back(names[i]);
        for (int i = n - 1 - (n % 2 == 0 ? 0 : 1); i > 0; i -= 2) v.push_back(names[i]);
        return v;
    };
    auto scattered = [&] {
        std::vector<std::string> v = names;
        for (int i = n - 1; i > 0; --i) std::swap(v[i], v[(i * 7919L + 13) % (i + 1)]);
        return v;
    };
    std::vector<std::vector<std::string>> orders = {
        names, std::vector<std::string>(names.rbegin(), names.rend()), organ_pipe(), scattered()};
    for (const auto& order : orders) {
        std::vector<DirEntry> records(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            std::strcpy(records[i].name, order[i].c_str());
        sort_records(records.data(), dir_entry_size, n, compare_names, swap_names);
        for (int i = 0; i < n; ++i) ASSERT_EQ(records[i].name, sorted[i]) << i;
    }
}

TEST_F(DialogTest, NamesSortAsUnsignedBytes) {
    dir.write("z.txt", "");
    // The name is UTF-8 on the host and the single byte B6h in the listing. As a signed char that
    // is -74 and would sort before "1.TXT"; as an unsigned byte it follows 'Z', 5Ah.
    dir.write("\xef\xbd\xb6.txt", "");  // ｶ: B6h in Shift-JIS
    dir.write("1.txt", "");
    platform::reset_file_system();
    EXPECT_EQ(listing(dir.dos() + "\\*.TXT"),
              (std::vector<std::string>{"..\\", "1.TXT", "Z.TXT", "\xb6.TXT"}));
}

}  // namespace
}  // namespace nzk
