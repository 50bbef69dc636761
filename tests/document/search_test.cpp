#include "document/search.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "text/sjis.hpp"

namespace nzk {
namespace {

// Forward gives the first match at or after the start, backward the last match beginning at or
// before it. In "abcabc" from 4, nothing begins at 4 or later, so forward is -1, while backward
// steps down to 3.
TEST(FindInALine, ForwardAndBackward) {
    struct Case {
        const char* text;
        int start;
        const char* pattern;
        int forward;
        int backward;
    } cases[] = {
        {"abcabc", 0, "abc", 0, 0},
        {"abcabc", 1, "abc", 3, 0},
        {"abcabc", 3, "abc", 3, 3},
        {"abcabc", 4, "abc", -1, 3},
        {"abcabc", 99, "abc", -1, 3},  // a start past the end is the end
        {"abcabc", -1, "abc", 0, -1},
        {"aaaa", 1, "a", 1, 1},  // one byte: the skip is one byte
        {"xyz", 0, "xyzw", -1, -1},
        {"ab", 0, "", -1, -1},
        {"Hello", 0, "hello", -1, -1},  // bytes are compared exactly
        {"a\x83\x41"
         "A",
         3, "A", 3, 3},  // the bytes alone; the hit test is the search's
        {"a\x83\x41"
         "A",
         0, "A", 2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_forward(c.text, static_cast<std::int16_t>(c.start), c.pattern), c.forward)
            << c.text << " / " << c.pattern << " from " << c.start;
        EXPECT_EQ(find_backward(c.text, static_cast<std::int16_t>(c.start), c.pattern), c.backward)
            << c.text << " / " << c.pattern << " back from " << c.start;
    }
    // The skip tables are the pattern's: the last position of each byte but the last.
    find_forward("x", 0, "abca");
    // A forward skip is the distance to the pattern's last byte. In "abca" the "b" at index 1
    // gives 3 - 1 = 2. The final "a" is left out, since it would give 0 and the search would stand
    // still; a byte not in the pattern skips the whole length, 4.
    EXPECT_EQ(forward_skip['a'], 3);
    EXPECT_EQ(forward_skip['b'], 2);
    EXPECT_EQ(forward_skip['c'], 1);
    EXPECT_EQ(forward_skip['z'], 4);
    find_backward("x", 0, "abca");
    // The mirror image counts from the first byte: "b" at index 1 gives 1, and "a" takes its 3
    // from the last position because index 0 is left out.
    EXPECT_EQ(backward_skip['a'], 3);
    EXPECT_EQ(backward_skip['b'], 1);
    EXPECT_EQ(backward_skip['z'], 4);
}

TEST(FindInALine, LongLinesAndPatterns) {
    std::string line(159, 'x');
    line += "y";
    EXPECT_EQ(find_forward(line.c_str(), 0, "y"), 159);
    EXPECT_EQ(find_backward(line.c_str(), 160, "xy"), 158);
    std::string wide;
    for (int i = 0; i < 30; ++i) wide += "\x88\x9F";  // 30 kanji, the 60 cells of the field
    std::string text = "ab" + wide + "cd";
    EXPECT_EQ(find_forward(text.c_str(), 0, wide.c_str()), 2);
    EXPECT_EQ(find_backward(text.c_str(), 100, wide.c_str()), 2);
}

class SearchTest : public ::testing::Test {
protected:
    std::vector<std::string> text;
    std::vector<char*> lines;

    void SetUp() override {
        search_pos = 0;
        last_hit_pos = 0;
    }
    void use(std::vector<std::string> l) {
        text = std::move(l);
        lines.clear();
        for (auto& s : text) lines.push_back(s.data());
    }
    void look_for(const char* pattern) { std::strcpy(search_string, pattern); }
    SearchHit forward(int line) {
        return next_hit_forward(lines.data(), static_cast<std::int32_t>(lines.size()), line);
    }
    SearchHit backward(int line) {
        return next_hit_backward(lines.data(), static_cast<std::int32_t>(lines.size()), line);
    }
};

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// SearchHit; the unnamed namespace is closed around it for that reason.
void PrintTo(const SearchHit& h, std::ostream* os) {
    *os << "line " << h.line << " index " << h.index;
}

namespace {

TEST_F(SearchTest, TheFirstForwardSearchBeginsAtByteOne) {
    use({"abc abc\n", "abc\n"});
    look_for("abc");
    EXPECT_EQ(forward(0), (SearchHit{0, 4}));
    EXPECT_EQ(search_pos, 4);
    EXPECT_EQ(last_hit_pos, 4);
    EXPECT_EQ(forward(0), (SearchHit{1, 0})) << "the next line from its start";
    EXPECT_EQ(forward(1), (SearchHit{-1, 0}));
    EXPECT_EQ(search_pos, 0);
    search_pos = 0;
    EXPECT_EQ(forward(0), (SearchHit{0, 4}));
    EXPECT_EQ(forward(1), (SearchHit{-1, 0}));
    EXPECT_EQ(search_pos, 4) << "a failed search goes back to the last hit";
    EXPECT_EQ(last_hit_pos, 4);
}

TEST_F(SearchTest, AMovedCursorKeepsTheBytePosition) {
    use({"xxxxxx\n", "ab ab ab\n"});
    look_for("ab");
    search_pos = 3;
    last_hit_pos = 3;
    // The matches are at 0, 3 and 6; starting from byte 4 leaves 6.
    EXPECT_EQ(forward(1), (SearchHit{1, 6})) << "from byte 4 of the new cursor line";
}

TEST_F(SearchTest, AHitStartsOnACharacterBoundary) {
    // ア is 83h 41h: its second byte is "A", which a search for "A" passes over.
    use(
        {"\x83\x41"
         "A\n",
         "\x82\xA0\x83\x41\n"});
    look_for("A");
    // The search begins one byte after search_pos, so -1 lets it see byte 0.
    search_pos = -1;
    EXPECT_EQ(forward(0), (SearchHit{0, 2}));
    // A double-byte pattern only matches a lead byte: 41h 82h is not a character here.
    look_for("\x83\x41");
    search_pos = -1;
    EXPECT_EQ(forward(0), (SearchHit{0, 0}));
    EXPECT_EQ(forward(0), (SearchHit{1, 2}));
    look_for("A");
    search_pos = 10;  // past the end of line 1: its trail byte 41h is met, and passed over
    EXPECT_EQ(backward(1), (SearchHit{0, 2}));
}

TEST_F(SearchTest, AHitCutByTheWrapIsNotFound) {
    use({"....ab", "cd..\n"});
    look_for("abcd");
    search_pos = -1;
    EXPECT_EQ(forward(0), (SearchHit{-1, 0}));
}

TEST_F(SearchTest, BackwardGoesUpFromTheEndOfEachLine) {
    use({"ab ab\n", "xx\n", "ab\n"});
    look_for("ab");
    search_pos = 0;
    EXPECT_EQ(backward(0), (SearchHit{-1, 0})) << "line 0 at byte 0";
    search_pos = 1;
    EXPECT_EQ(backward(2), (SearchHit{2, 0}));
    EXPECT_EQ(backward(2), (SearchHit{0, 3})) << "line 1 has none; line 0 from its end";
    EXPECT_EQ(backward(0), (SearchHit{0, 0}));
    EXPECT_EQ(backward(0), (SearchHit{-1, 0}));
    EXPECT_EQ(search_pos, 0);
    EXPECT_EQ(last_hit_pos, 0);
}

// Hits far past a 16-bit line number, both ways, from a cursor line past one too.
TEST_F(SearchTest, HitsPastSixteenBitLineNumbers) {
    std::vector<std::string> l(150000, "nothing here\n");
    l[40000] = "a hit\n";
    l[120000] = "a hit\n";
    use(std::move(l));
    look_for("hit");
    search_pos = -1;
    EXPECT_EQ(forward(32768), (SearchHit{40000, 2}));
    EXPECT_EQ(forward(40000), (SearchHit{120000, 2}));
    EXPECT_EQ(forward(120000), (SearchHit{-1, 0}));
    search_pos = 0;
    EXPECT_EQ(backward(149999), (SearchHit{120000, 2}));
    EXPECT_EQ(backward(119999), (SearchHit{40000, 2}));
}

// The lines as the loader stores them, each just after the NUL of the one before (some
// elsewhere), searched as each line alone is: hits at a line's start and end, patterns
// that would run on into the next line, second bytes that look like first ones, and the
// scans that read whole words past a line's end.
TEST_F(SearchTest, LinesLaidEndToEndAreSearchedOneByOne) {
    const char kinds[] = {'a', 'b', '\x83', 'A', '\x82', '\xA0', '\n'};
    std::uint32_t seed = 5;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> l(1 + next() % 40);
        for (auto& line : l) {
            for (std::size_t n = next() % 40; n > 0; --n) line += kinds[next() % std::size(kinds)];
        }
        std::string pattern;
        for (std::size_t n = 1 + next() % 3; n > 0; --n) pattern += kinds[next() % 5];
        // One buffer, lines end to end; every seventh line in storage of its own, with
        // other bytes (the pattern's) in its place in the buffer.
        std::string run;
        for (std::size_t i = 0; i < l.size(); ++i) {
            std::string in_place = l[i];
            if (i % 7 == 3) {
                for (std::size_t k = 0; k < in_place.size(); ++k) {
                    in_place[k] = pattern[k % pattern.size()];
                }
            }
            run += in_place + '\0';
        }
        std::vector<std::string> apart = l;
        lines.clear();
        for (std::size_t i = 0, at = 0; i < l.size(); at += l[i].size() + 1, ++i) {
            lines.push_back(i % 7 == 3 ? apart[i].data() : run.data() + at);
        }
        look_for(pattern.c_str());
        // Each search's hit as a line-by-line reference finds it.
        int line = static_cast<int>(next() % l.size());
        search_pos = static_cast<std::int16_t>(next() % 50) - 1;
        for (int step = 0; step < 4; ++step) {
            std::int16_t pos = search_pos;
            SearchHit expected{-1, 0};
            int start = pos + 1;
            for (int k = line; k < static_cast<int>(l.size()) && expected.line < 0;) {
                std::int16_t h =
                    find_forward(l[k].c_str(), static_cast<std::int16_t>(start), pattern.c_str());
                bool lead = is_lead_byte(static_cast<std::uint8_t>(pattern[0])) == 1;
                if (h < 0) {
                    ++k;
                    start = 0;
                } else if (byte_role(l[k].c_str(), h) == (lead ? BYTE_LEAD : BYTE_SINGLE)) {
                    expected = {k, h};
                } else {
                    start = h + 1;
                }
            }
            SearchHit hit = forward(line);
            ASSERT_EQ(hit, expected) << "round " << round << ", step " << step;
            if (hit.line < 0) break;
            line = hit.line;
        }
    }
}

TEST_F(SearchTest, AnEmptyDocumentFindsNothing) {
    look_for("a");
    // With a count of 0 the null array must not be read.
    EXPECT_EQ(next_hit_forward(nullptr, 0, 0), (SearchHit{-1, 0}));
    EXPECT_EQ(next_hit_backward(nullptr, 0, 0), (SearchHit{-1, 0}));
}

}  // namespace
}  // namespace nzk
