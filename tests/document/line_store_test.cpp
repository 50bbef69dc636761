#include "document/line_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "core/settings.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "support/scripted_machine.hpp"
#include "support/temp_dir.hpp"
#include "text/sjis.hpp"

namespace nzk {
namespace {

using Lines = std::vector<std::string>;

class LineStoreTest : public testing::MachineTest {
protected:
    std::string dir;

    void SetUp() override {
        MachineTest::SetUp();
        // The tests that call split_chunk directly append to this store, so it has to start
        // without lines.
        line_store = {nullptr, 0, split_buffer};
        wrap_width = 80;
        eof_marked = 0;
        // Zero means no limit; the out-of-memory test sets a limit and takes it away again.
        platform::machine.heap_limit = 0;
        dir = testing::make_temp_directory();
        platform::reset_file_system();
    }
    void TearDown() override {
        // The lines are freed while the store still points at them; the assignment after it
        // forgets the pointers.
        free_lines();
        line_store = {nullptr, 0, split_buffer};
        platform::machine.heap_limit = 0;
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    void point_at(const std::string& name) {
        std::string dos = platform::dos_path_of(dir + "/" + name);
        // Strictly less leaves room for the NUL that strcpy adds. The assertion also requires this
        // helper to return void.
        ASSERT_LT(dos.size(), sizeof file_name);
        std::strcpy(file_name, dos.c_str());
    }
    void write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the file is opened for loading. Binary mode keeps CR, LF and 1Ah as given.
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    // The file's display lines read into the store; 1 when it does not open.
    std::int16_t load(const std::string& bytes) {
        write("t.txt", bytes);
        point_at("t.txt");
        int stream = open_document(file_name);
        return stream < 0 ? std::int16_t{1} : read_document(stream);
    }
    static Lines stored() {
        Lines lines;
        for (int i = 0; i < line_store.count; ++i) lines.emplace_back(line_store.lines[i]);
        return lines;
    }
    // What the heap must hold for the store: each line and its NUL, and the array.
    static std::size_t exact_heap() {
        // With 8-byte pointers the lines "new\n" and "\x1A" need 2 * 8 + 5 + 2 = 23 bytes.
        // Comparing this with heap_used finds both a leaked block and an array larger than its
        // lines.
        std::size_t bytes = line_store.count * sizeof(char*);
        for (int i = 0; i < line_store.count; ++i) bytes += std::strlen(line_store.lines[i]) + 1;
        return bytes;
    }
};

struct SplitCase {
    const char* name;
    std::string file;
    int width;
    int tab;
    Lines lines;
};
// GoogleTest finds this function by the argument's type and prints the name instead of the raw
// bytes of the case.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// LF takes a column like any character: at width 3, "abc\n" leaves the LF alone on a second line.
// A TAB moves to the next stop, counted from the start of the display line: at width 10 a TAB
// after nine characters would reach column 16, so it wraps and ends at column 8 of the new line.
// After "ab" at width 3 a wide character would need 2 + 2 = 4 columns and wraps, while a narrow
// double-byte one needs 3 and stays. The end of the file is stored as 1Ah, on a line of its own
// after an LF.
const SplitCase split_cases[] = {
    {"EmptyFile", "", 80, 8, {"\x1A"}},
    {"CrLfAtTheEnd", "abc\r\n", 80, 8, {"abc\n", "\x1A"}},
    {"LastLineWithoutLf", "abc\r\nde", 80, 8, {"abc\n", "de\x1A"}},
    {"LastLineFillsTheWidth", "abc", 3, 8, {"abc", "\x1A"}},
    {"ExactWidthThenLf", "abc\n", 3, 8, {"abc", "\n", "\x1A"}},
    {"LongLineWraps", "abcdefg\n", 3, 8, {"abc", "def", "g\n", "\x1A"}},
    {"TabFitsBeforeTheEdge", "a\tb", 8, 8, {"a\t", "b\x1A"}},
    {"TabPastTheEdgeWraps", "abcdefghi\tX\n", 10, 8, {"abcdefghi", "\tX\n", "\x1A"}},
    {"TabStopsRestartOnEachLine", "abcdef\tx\tyz", 8, 4, {"abcdef\t", "x\tyz\x1A"}},
    {"WideAtLastColumnWraps", "ab\x82\xA0", 3, 8, {"ab", "\x82\xA0\x1A"}},
    {"NarrowAtLastColumnFits", "ab\x85\x40", 3, 8, {"ab\x85\x40", "\x1A"}},
    {"EightyNarrowDoubles",
     repeat("\x85\x40", 80) + "\n",
     80,
     8,
     {repeat("\x85\x40", 80), "\n", "\x1A"}},
    {"NulHidesTheRestOfItsChunk", std::string("ab\0cd\nef\n", 9), 80, 8, {"ab", "ef\n", "\x1A"}},
    {"NulInTheLastChunk", std::string("ab\0cd", 5), 80, 8, {"ab\x1A"}},
    {"EofByteEndsTheFile",
     "ab\x1A"
     "cd\n",
     80,
     8,
     {"ab\x1A"}},
    {"EofByteAfterLf",
     "ab\n\x1A"
     "cd",
     80,
     8,
     {"ab\n", "\x1A"}},
    {"LoneCrStays", "a\rb\n", 80, 8, {"a\rb\n", "\x1A"}},
    {"ControlAndHighBytesAreOneColumn",
     "\x1B\x7F\xA0\xDF\xFF",
     4,
     8,
     {"\x1B\x7F\xA0\xDF", "\xFF\x1A"}},
    // A lead byte whose second byte is missing stands for itself and ends its line.
    {"LeadByteBeforeNul", std::string("a\x82\0xy\n", 6), 80, 8, {"a\x82", "\x1A"}},
    // At the end of the file the EOF byte follows a lead byte and becomes its second byte.
    {"LeadByteLastInFile", "ab\x82", 80, 8, {"ab\x82\x1A"}},
    {"LeadByteLastInFileWrapsWithItsPair", "ab\x82", 3, 8, {"ab", "\x82\x1A"}},
    {"NarrowPairWithTheEofByteFits", "ab\xFD", 3, 8, {"ab\xFD\x1A"}},
    {"LeadByteBeforeNulInTheLastChunk", std::string("a\x82\0xy", 5), 80, 8, {"a\x82\x1A"}},
    // Characters wider than an empty display line stand alone on one.
    {"WideInOneColumnWindow", "\x82\xA0\x82\xA0", 1, 8, {"\x82\xA0", "\x82\xA0", "\x1A"}},
    {"TabWiderThanWindow", "\tab", 4, 8, {"\t", "ab\x1A"}},
    {"TabWidthZeroCountsAsOne", "a\tb\tc", 80, 0, {"a\tb\tc\x1A"}},
};

class SplitTest : public LineStoreTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTest, StoresDisplayLines) {
    const SplitCase& c = GetParam();
    wrap_width = static_cast<std::int16_t>(c.width);
    // The splitting is done during the load, so width and TAB have to be in place before it.
    settings.switches[tab_width] = static_cast<std::int16_t>(c.tab);
    ASSERT_EQ(load(c.file), 0);
    EXPECT_EQ(stored(), c.lines);
    EXPECT_EQ(platform::machine.heap_used, exact_heap());
}

// The case names become parts of test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Loader, SplitTest, ::testing::ValuesIn(split_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineStoreTest, LongFileLineRestartsAtEveryChunk) {
    // 1500 bytes: chunks of 999 and 501 bytes; the first ends a display line of 39 bytes.
    ASSERT_EQ(load(std::string(1500, 'a') + "\n"), 0);
    Lines lines = stored();
    // 999 = 12 * 80 + 39 and 501 = 6 * 80 + 21, which gives 13 lines, then 7 lines, then the one
    // with the EOF byte: 21. The second chunk does not fill up the line of 39 bytes.
    ASSERT_EQ(lines.size(), 21u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(lines[i], std::string(80, 'a')) << i;
    EXPECT_EQ(lines[12], std::string(39, 'a'));
    for (int i = 13; i < 19; ++i) EXPECT_EQ(lines[i], std::string(80, 'a')) << i;
    EXPECT_EQ(lines[19], std::string(21, 'a') + "\n");
    EXPECT_EQ(lines[20], "\x1A");
}

TEST_F(LineStoreTest, ChunkBoundaryKeepsADoubleByteCharacterWhole) {
    // The first byte of the character is byte 999, the last that fits in a chunk. It is held over
    // to the next chunk, so the first one ends after 998 = 12 * 80 + 38 bytes.
    ASSERT_EQ(load(std::string(998, 'a') + "\x82\xA0\n"), 0);
    Lines lines = stored();
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[12], std::string(38, 'a'));
    EXPECT_EQ(lines[13], "\x82\xA0\n");
}

TEST_F(LineStoreTest, LeadByteCarriedPastTheLastFullChunkPairsWithTheEofByte) {
    ASSERT_EQ(load(std::string(998, 'a') + "\x82"), 0);
    Lines lines = stored();
    // Twelve full lines, the 38 bytes and the carried pair make 14. The EOF byte is used up as a
    // second byte, so no line with it alone follows, and the file still counts as marked.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[12], std::string(38, 'a'));
    EXPECT_EQ(lines[13], "\x82\x1A");
    EXPECT_EQ(eof_marked, 1);
}

TEST_F(LineStoreTest, FullLastChunkGetsItsEofByteWithoutOverrun) {
    // 999 bytes and the NUL are the most a chunk brings, which leaves no free byte before the NUL
    // for the 1Ah. The argument 1 tells split_chunk that this is the last chunk.
    std::memset(read_buffer, 'a', 999);
    read_buffer[999] = 0;
    ASSERT_EQ(split_chunk(1), 0);
    EXPECT_EQ(eof_marked, 1);
    Lines lines = stored();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines.back(), std::string(39, 'a') + "\x1A");
}

// A last line of whole chunks has met the end of the file when its last chunk is read:
// the EOF byte follows its last character on the same display line.
TEST_F(LineStoreTest, LastLineOfWholeChunksTakesTheEofByteOnItsLastDisplayLine) {
    struct Case {
        const char* what;
        std::string file;
        std::size_t count;
        Lines tail;
    };
    const Case cases[] = {
        {"one chunk", std::string(999, 'a'), 13, {std::string(39, 'a') + "\x1A"}},
        {"two chunks", std::string(1998, 'a'), 26, {std::string(39, 'a') + "\x1A"}},
        {"one chunk, then CR LF",
         std::string(999, 'a') + "\r\n",
         15,
         {std::string(39, 'a'), "\n", "\x1A"}},
        {"CR LF across the chunk's edge: one LF, the chunk's last byte",
         std::string(998, 'a') + "\r\nb",
         14,
         {std::string(38, 'a') + "\n", "b\x1A"}},
        {"one chunk, then another line",
         std::string(999, 'a') + "b\n",
         15,
         {std::string(39, 'a'), "b\n", "\x1A"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(c.file), 0) << c.what;
        Lines lines = stored();
        ASSERT_EQ(lines.size(), c.count) << c.what;
        EXPECT_EQ(Lines(lines.end() - c.tail.size(), lines.end()), c.tail) << c.what;
        EXPECT_EQ(lines[0], std::string(80, 'a')) << c.what;
    }
}

// The splitter measures runs of plain bytes by their length; it must end every display line
// where the character-by-character rule does: before the first character that would pass
// the window's width, or after a character wider than the window standing alone.
Lines split_by_characters(const std::string& chunk, bool is_last, int width, int tab) {
    std::string text = chunk;
    // A last chunk that ends in LF gets no EOF byte here, because split_chunk is expected to add
    // none in that case.
    if (is_last && (text.empty() || text.back() != '\n')) text += '\x1A';
    Lines lines;
    for (std::size_t p = 0; p < text.size();) {
        std::size_t n = 0;
        int column = 0;
        while (p + n < text.size()) {
            std::size_t at = p + n;
            auto b = static_cast<std::uint8_t>(text[at]);
            std::size_t size = 1;
            int next = column + 1;
            bool lone = false;
            if (at < chunk.size() && is_lead_byte(b) == 1) {
                // The added EOF byte counts as a second byte, so a first byte at the end of a last
                // chunk forms a pair with it. With nothing after it, the first byte takes one
                // column and ends its line.
                if (at + 1 < text.size()) {
                    size = 2;
                    next = column + (is_narrow_double(make_word(b, text[at + 1])) == 1 ? 1 : 2);
                } else {
                    lone = true;
                }
            } else if (b == '\t') {
                next = next_tab_stop(static_cast<std::int16_t>(column),
                                     static_cast<std::int16_t>(tab));
            }
            // 160 bytes are 80 columns of double-byte characters that take one column each, the
            // longest display line there is at full width.
            bool fits = next <= width && n + size <= 160;
            // A character that does not fit opens the next line, unless the line is still empty;
            // then it is taken alone. So n is at least 1 when the loop ends, and the outer loop
            // moves forward.
            if (!fits && n > 0) break;
            n += size;
            column = next;
            if (!fits || lone) break;
        }
        lines.push_back(text.substr(p, n));
        p += n;
    }
    return lines;
}

TEST_F(LineStoreTest, SplitEndsLinesWhereTheCharacterByCharacterRuleDoes) {
    // Bytes that matter: first bytes (narrow ones among them), second bytes in and out of
    // the first-byte ranges, TABs, half-width katakana, ASCII.
    const std::uint8_t kinds[] = {0x82, 0x88, 0x9F, 0xE0, 0xFC, 0x85, 0x86, 0xFD, 0xFE, 0x40,
                                  0x7E, 0x80, 0x9E, 0xA0, 0xB1, 0xF0, '\t', 'a',  ' ',  0x1B};
    std::uint32_t seed = 11;
    // The low bits of such a generator repeat after a short period, so they are shifted out before
    // the remainders are taken. The fixed seed gives the same rounds on every run.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 3000; ++round) {
        int width = 1 + static_cast<int>(next() % 80);
        if (round % 3 == 0) width = 80;
        int tab = static_cast<int>(next() % 11);
        // The size is at most 998, within the 999 bytes of a chunk and with room for the NUL.
        std::size_t size = next() % (round % 10 == 0 ? 999 : 200);
        std::string chunk;
        for (std::size_t i = 0; i < size; ++i) {
            // One byte in four is printable ASCII from 20h to 7Eh, the others come from the table.
            // Neither source yields NUL or LF: a NUL would hide the rest of the chunk, and an LF
            // may stand only at its end, where the line after this loop puts it in about half the
            // rounds.
            chunk += static_cast<char>(next() % 4 == 0 ? 0x20 + next() % 0x5F
                                                       : kinds[next() % std::size(kinds)]);
        }
        if (next() % 2 == 0 && !chunk.empty()) chunk.back() = '\n';
        bool is_last = next() % 4 == 0;
        // split_chunk appends, so each round needs an empty store and a cleared mark; the old
        // lines are freed before their pointers are overwritten.
        free_lines();
        line_store = {nullptr, 0, split_buffer};
        eof_marked = 0;
        wrap_width = static_cast<std::int16_t>(width);
        settings.switches[tab_width] = static_cast<std::int16_t>(tab);
        std::memcpy(read_buffer, chunk.data(), chunk.size());
        read_buffer[chunk.size()] = 0;
        ASSERT_EQ(split_chunk(is_last ? 1 : 0), 0);
        ASSERT_EQ(stored(), split_by_characters(chunk, is_last, width, tab))
            << "round " << round << ", width " << width << ", TAB " << tab;
    }
}

// The whole file as a line read would take it: text mode (CR LF as LF, nothing from 1Ah
// on), chunks of up to 999 bytes ending after an LF, a chunk's last lead byte left to the
// next one, and the rest of a chunk hidden by a NUL; then each chunk by characters.
Lines load_by_characters(const std::string& file, int width, int tab) {
    std::string text;
    for (std::size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        text += file[i];
    }
    Lines lines;
    bool eof_added = false;
    for (std::size_t c = 0; c < text.size();) {
        std::size_t left = text.size() - c;
        std::size_t size = std::min<std::size_t>(left, 999);
        std::size_t lf = text.find('\n', c);
        bool is_last = false;
        if (lf != std::string::npos && lf < c + size) {
            size = lf - c + 1;
        } else if (left < 999) {
            is_last = true;
        } else if (text.substr(c, 999).find('\0') == std::string::npos &&
                   byte_role(text.substr(c, 999).c_str(), 998) == BYTE_LEAD) {
            size = 998;
        } else {
            is_last = left == 999;
        }
        std::string chunk = text.substr(c, size);
        chunk = chunk.substr(0, chunk.find('\0'));
        if (is_last && (chunk.empty() || chunk.back() != '\n')) eof_added = true;
        for (auto& line : split_by_characters(chunk, is_last, width, tab)) lines.push_back(line);
        c += size;
        if (is_last) break;
    }
    if (!eof_added) lines.emplace_back("\x1A");
    return lines;
}

// Whole files through the stream and the loader: the runs the splitter takes at once
// (plain bytes, pairs of them across the window's edge), what ends them (narrow first bytes,
// TABs, CR LF, a lone CR, NUL, 1Ah, a first byte before NUL or at the end of the file),
// long lines across chunks and files across the stream's reads.
TEST_F(LineStoreTest, LoadEndsLinesWhereTheCharacterByCharacterRuleDoes) {
    const std::string pieces[] = {"a",        "abcdefgh",
                                  "\x88\x9F", "\x82\xA0\x82\xE0",
                                  "\x85\x40", "\x86\x9F",
                                  "\xFD\x41", "\xFE",
                                  "\x85",     "\t",
                                  "\r\n",     "\r",
                                  "\n",       "\xB1",
                                  "\x9F",     std::string(1, '\0'),
                                  "\x1A",     "\x81\x40\x81\x40\x81\x40\x81\x40"};
    std::uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 400; ++round) {
        int width = round % 3 == 0 ? 80 : 1 + static_cast<int>(next() % 80);
        int tab = static_cast<int>(next() % 11);
        std::size_t size = round % 50 == 0 ? 70000 : next() % (round % 5 == 0 ? 4000 : 400);
        std::string file;
        while (file.size() < size) {
            std::size_t k = next() % std::size(pieces);
            // Rare: the bytes that end or hide text; common: runs of plain characters.
            if (k == 15 && next() % 8 != 0) k = 1;
            if (k == 16 && (round % 3 != 2 || next() % 8 != 0)) k = 1;
            if ((k == 10 || k == 12) && (round % 4 == 1 || next() % 3 != 0)) k = 17;
            file += pieces[k];
        }
        wrap_width = static_cast<std::int16_t>(width);
        settings.switches[tab_width] = static_cast<std::int16_t>(tab);
        ASSERT_EQ(load(file), 0);
        ASSERT_EQ(stored(), load_by_characters(file, width, tab))
            << "round " << round << ", width " << width << ", TAB " << tab;
        ASSERT_EQ(platform::machine.heap_used, exact_heap()) << "round " << round;
    }
}

TEST_F(LineStoreTest, NextLoadReleasesTheOldDocument) {
    ASSERT_EQ(load(repeat("old line\n", 50)), 0);
    ASSERT_EQ(load("new\n"), 0);
    EXPECT_EQ(stored(), (Lines{"new\n", "\x1A"}));
    // The 50 lines of the first document would still be counted here if the second load had not
    // released them.
    EXPECT_EQ(platform::machine.heap_used, exact_heap());
    free_lines();
    EXPECT_EQ(platform::machine.heap_used, 0u);
    // TearDown calls free_lines once more, so the store must not keep pointers to freed blocks.
    line_store = {nullptr, 0, split_buffer};
}

TEST_F(LineStoreTest, UnopenableFileLeavesTheStore) {
    ASSERT_EQ(load("keep\n"), 0);
    // Equal array pointers afterwards show that a failed open does not even rebuild the store: the
    // old document stays usable.
    char** lines = line_store.lines;
    EXPECT_LT(open_document(platform::dos_path_of(dir + "/missing.txt").c_str()), 0);
    EXPECT_LT(open_document(platform::dos_path_of(dir).c_str()), 0) << "a directory";
    EXPECT_EQ(line_store.lines, lines);
    EXPECT_EQ(stored(), (Lines{"keep\n", "\x1A"}));
}

// Each line "line N\n" takes 8 bytes, and the pointer array grows by 8 bytes per line.
TEST_F(LineStoreTest, OutOfMemoryStopsQuietlyWithTheLinesSoFar) {
    struct Case {
        const char* what;
        std::size_t limit;
    };
    // Three lines use 3 * 16 = 48 bytes. With 7 more, the 8 bytes of the fourth string do not fit;
    // with 8 more the string fits, but the array cannot grow by a pointer.
    const Case cases[] = {
        {"string block", 3 * 16 + 7},
        {"pointer array", 3 * 16 + 8},
    };
    std::string text;
    for (int i = 0; i < 9; ++i) text += "line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        platform::machine.heap_limit = c.limit;
        EXPECT_EQ(load(text), 0) << c.what;
        EXPECT_EQ(stored(), (Lines{"line 0\n", "line 1\n", "line 2\n"})) << c.what;
        // In the second case the fourth string had already been allocated; the exact count shows
        // that it was given back when the array could not grow.
        EXPECT_EQ(platform::machine.heap_used, exact_heap()) << c.what;
        platform::machine.heap_limit = 0;
    }
}

// Past a signed 16-bit count and past five digits every line is kept, the EOF line last.
TEST_F(LineStoreTest, LineCountHasNoLimitButMemory) {
    for (std::int32_t n : {32767, 32768, 40000, 99999, 100000, 150000}) {
        ASSERT_EQ(load(std::string(static_cast<std::size_t>(n), '\n')), 0) << n;
        ASSERT_EQ(line_store.count, n + 1) << n;
        EXPECT_STREQ(line_store.lines[n - 1], "\n") << n;
        EXPECT_STREQ(line_store.lines[n], "\x1A") << n;
        EXPECT_EQ(platform::machine.heap_used, exact_heap()) << n;
    }
}

}  // namespace
}  // namespace nzk
