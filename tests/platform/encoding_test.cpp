/*
 * Checks how the encoding of raw bytes is guessed and how UTF-8, EUC-JP and ISO-2022-JP text is
 * turned into Shift-JIS. Much of the input and expected output comes from iconv, so the results
 * are measured against tables other than the decoder's own; the remaining rows spell their bytes
 * out. Detection is a single call on a whole buffer. Conversion keeps state between calls, so its
 * tests cut the same text into pieces of several lengths, end the input with a final empty feed
 * and expect the same output however it was cut.
 */
#include "platform/encoding.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/generated_text.hpp"

namespace nzk::platform {
namespace {

// The text in another encoding, through the C library's own tables.
std::string convert(const std::string& text, const char* to, const char* from = "UTF-8") {
    // iconv_open takes the target encoding first and the source second, the order of this
    // function's own parameters.
    iconv_t cd = iconv_open(to, from);
    // An ASSERT would not compile here: it returns without a value, and this function returns a
    // string.
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    // Four bytes for each input byte, and 16 more for escape sequences. "あいう" is 9 bytes of UTF-8,
    // so it gets 52 bytes of room and uses 6 of them in CP932.
    std::string out(text.size() * 4 + 16, '\0');
    char* in_ptr = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    // A call without input writes what a stateful encoding still owes: ISO-2022-JP text that ends
    // in kanji gets its return to ASCII, ESC ( B, here. It has to come before the descriptor is
    // closed and the length is taken.
    iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
    iconv_close(cd);
    // iconv counts out_left down as it writes, so the difference is the length of the result: 52 -
    // 46 = 6 in the example above.
    out.resize(out.size() - out_left);
    return out;
}

std::string sjis(const std::string& utf8) {
    // CP932 rather than plain Shift-JIS, because the tests use NEC characters such as ① and ㈱.
    return convert(utf8, "CP932");
}

Encoding detect(const std::string& bytes) {
    return detect_encoding(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string slurp(const std::string& path) {
    // Binary mode, so that CR LF and the other bytes reach the detector unchanged. A file that
    // cannot be opened gives an empty string, which the caller has to check.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 41 characters without any ASCII, 3 bytes each in UTF-8 and 2 in Shift-JIS or EUC-JP.
const char* const prose =
    "吾輩はテキストビューアである。名前はまだ無い。どこで生まれたかとんと見当がつかぬ。";

// Shift-JIS is the expected answer whenever the bytes leave the choice open: for ASCII, for no
// bytes at all and for text that is valid in both Shift-JIS and UTF-8. An ESC byte is not enough
// for ISO-2022-JP either, as the row with terminal colours shows.
TEST(DetectEncoding, EachEncodingShortAndLong) {
    std::string long_prose;
    // 50 copies make 6150 bytes in UTF-8 and 4100 in the two-byte encodings, so each long case
    // exceeds 4096 bytes.
    for (int i = 0; i < 50; ++i) long_prose += prose;
    struct Case {
        const char* what;
        std::string bytes;
        Encoding want;
    } cases[] = {
        {"ASCII", "plain text\r\n", Encoding::sjis},
        {"empty", "", Encoding::sjis},
        {"UTF-8 prose", prose, Encoding::utf8},
        {"UTF-8, long", long_prose, Encoding::utf8},
        {"UTF-8, one kana on a line", "あ\r\n", Encoding::utf8},
        {"UTF-8 BOM", "\xEF\xBB\xBFplain", Encoding::utf8},
        {"UTF-8 Latin beyond half-width katakana", "voil\xC3\xA0", Encoding::utf8},
        // é is C3h A9h, which are also two half-width katakana: Shift-JIS comes first.
        {"UTF-8 Latin that Shift-JIS can be", "caf\xC3\xA9", Encoding::sjis},
        {"EUC-JP prose", convert(prose, "EUC-JP"), Encoding::euc_jp},
        {"EUC-JP, long", convert(long_prose, "EUC-JP"), Encoding::euc_jp},
        {"EUC-JP, a few kana", convert("ひらがなとカタカナ", "EUC-JP"), Encoding::euc_jp},
        // Kanji alone: their pairs are no Shift-JIS that CP932 has.
        {"EUC-JP kanji alone", convert("日本語\r\nline two\r\n", "EUC-JP"), Encoding::euc_jp},
        {"ISO-2022-JP prose", convert(prose, "ISO-2022-JP"), Encoding::iso2022jp},
        {"Shift-JIS prose", sjis(prose), Encoding::sjis},
        {"Shift-JIS, long", sjis(long_prose), Encoding::sjis},
        {"Shift-JIS, a few kana", sjis("あいう"), Encoding::sjis},
        {"Shift-JIS katakana", sjis("アイウエオ"), Encoding::sjis},
        {"Shift-JIS, two half-width katakana", sjis("ﾃｽ"), Encoding::sjis},
        {"Shift-JIS half-width katakana run", sjis("ﾃｽﾄﾃﾞｰﾀ ｶﾞｲﾄﾞ･ﾌﾞｯｸ ｱｲｳｴｵ"), Encoding::sjis},
        {"Shift-JIS half-width with marks", sjis("､ｱ､ｲ｡ｳ･ｴ"), Encoding::sjis},
        {"Shift-JIS kanji only", sjis("日本語漢字"), Encoding::sjis},
        {"Shift-JIS NEC row 13", sjis("①②③㈱№"), Encoding::sjis},
        {"Shift-JIS with escape sequences", "\x1b[2J\x1b[31mred", Encoding::sjis},
        {"the benchmarks' generated text", testing::make_document(2000), Encoding::sjis},
        {"the benchmarks' peer document", testing::peer_document(), Encoding::sjis},
        // Half-width katakana and a full-width mark can be valid UTF-8 by chance.
        {"Shift-JIS ﾃｽﾄ。", sjis("ﾃｽﾄ。"), Encoding::sjis},
        {"Shift-JIS ﾃｽﾄ and a full-width space", sjis("ﾃｽﾄ　"), Encoding::sjis},
        {"Shift-JIS ﾘｽﾄ：", sjis("ﾘｽﾄ："), Encoding::sjis},
        {"Shift-JIS ﾗｲﾝ「", sjis("ﾗｲﾝ「"), Encoding::sjis},
        // Pairs that read as EUC-JP kana, but too few among the others.
        {"Shift-JIS half-width with some ､ pairs", sjis("､ｱ､ｲ､ｳ､ｴｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞ"),
         Encoding::sjis},
        {"UTF-8 cut in its last character", std::string(prose) + "\xE3\x83", Encoding::utf8},
        // Valid UTF-8 up to a byte that starts no character: it is not UTF-8 after all.
        {"UTF-8 and then FFh", "あいう\xFF", Encoding::sjis},
    };
    for (const Case& c : cases) EXPECT_EQ(detect(c.bytes), c.want) << c.what;
}

// Every Shift-JIS text the project has stays Shift-JIS: the samples whole, their first 4 KB
// (what a stream looks at), and short files cut from them at character boundaries.
TEST(DetectEncoding, TheProjectsShiftJisTextsStayShiftJis) {
    for (const char* name : {"tutorial.txt", "long.txt"}) {
        std::string text = slurp(std::string(NZK_SOURCE_DIR) + "/samples/" + name);
        // Empty input is itself detected as Shift-JIS, so without this check a sample that could
        // not be read would pass the next line.
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_EQ(detect(text), Encoding::sjis) << name;
        // A sample shorter than 4096 bytes is taken whole. In a longer one the cut may fall
        // between the two bytes of a character, and the answer must not change for that.
        std::size_t head = std::min<std::size_t>(text.size(), 4096);
        EXPECT_EQ(detect_encoding(reinterpret_cast<const std::uint8_t*>(text.data()), head),
                  Encoding::sjis)
            << name;
        std::vector<std::size_t> starts;  // where the characters begin
        for (std::size_t i = 0; i < text.size();) {
            starts.push_back(i);
            auto b = static_cast<std::uint8_t>(text[i]);
            // Lead bytes 81h-9Fh and E0h-FCh take a second byte; half-width katakana, A1h-DFh,
            // stand alone. The bytes 93 FA 41 give the starts 0 and 2.
            i += ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        }
        for (std::size_t chars : {1u, 2u, 3u, 5u, 8u, 16u, 40u}) {
            // Steps of 7 keep the number of pieces down. The bound keeps starts[k + chars] inside
            // the vector: with 10 characters and pieces of 3, k is 0 and then stops, as 7 + 3 is
            // not below 10.
            for (std::size_t k = 0; k + chars < starts.size(); k += 7) {
                std::string piece = text.substr(starts[k], starts[k + chars] - starts[k]);
                ASSERT_EQ(detect(piece), Encoding::sjis) << name << " at " << starts[k];
            }
        }
    }
}

std::string decode(Encoding from, const std::string& bytes, std::size_t piece = 0) {
    TextDecoder decoder(from);
    std::vector<std::uint8_t> out;
    // 0 stands for the whole text at once. The step must not stay 0, or the loop would not
    // advance.
    if (piece == 0) piece = bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::size_t n = std::min(piece, bytes.size() - at);
        decoder.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n, false, out);
    }
    // The decoder learns that the input is over from this call alone. A character still incomplete
    // by then, such as E3 81, can now be replaced.
    decoder.feed(nullptr, 0, true, out);
    return std::string(out.begin(), out.end());
}

TEST(TextDecoder, ConvertsToShiftJisInPiecesOfAnyLength) {
    std::string text = std::string(prose) + "ｶﾀｶﾅ ①㈱ ABC\r\n";
    std::string want = sjis(text);
    for (std::size_t piece : {0u, 1u, 2u, 3u, 5u, 7u}) {
        EXPECT_EQ(decode(Encoding::utf8, text, piece), want) << "UTF-8 in pieces of " << piece;
        // EUC-JP-MS has the ① and ㈱ of this text, which plain EUC-JP lacks.
        EXPECT_EQ(decode(Encoding::euc_jp, convert(text, "EUC-JP-MS"), piece), want)
            << "EUC-JP in pieces of " << piece;
        // The half-width katakana and NEC characters are left out, as iconv's ISO-2022-JP cannot
        // write them.
        std::string jis = convert(std::string(prose) + "ABC\r\n", "ISO-2022-JP");
        EXPECT_EQ(decode(Encoding::iso2022jp, jis, piece), sjis(std::string(prose) + "ABC\r\n"))
            << "ISO-2022-JP in pieces of " << piece;
    }
}

TEST(TextDecoder, ReplacesWhatShiftJisLacksAndWhatIsNoCharacter) {
    // 〓 in Shift-JIS. It stands for a whole broken character, not for each of its bytes: E3 81
    // before "A" gives one.
    const std::string geta = "\x81\xAC";
    struct Case {
        const char* what;
        std::string utf8;
        std::string want;
    } cases[] = {
        {"an emoji",
         "a\xF0\x9F\x98\x80"
         "b",
         "a" + geta + "b"},
        {"a Hangul syllable", "\xED\x95\x9C", geta},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a" + geta + "b"},
        {"a cut character at the end", "a\xE3\x81", "a" + geta},
        {"a cut character before others",
         "\xE3\x81"
         "A",
         geta + "A"},
        {"a cut emoji",
         "\xF0\x9F\x98"
         "a",
         geta + "a"},
        {"an invalid byte in kanji", "\xE6\x97\xA5\xFF\xE6\x9C\xAC",
         sjis("日") + geta + sjis("本")},
        {"the byte order mark",
         "\xEF\xBB\xBF"
         "abc",
         "abc"},
        {"a later U+FEFF is no mark", "a\xEF\xBB\xBF", "a" + geta},
        {"the wave dash of JIS", "\xE3\x80\x9C", "\x81\x60"},
        {"the minus sign", "\xE2\x88\x92", "\x81\x7C"},
        {"the yen sign",
         "\xC2\xA5"
         "100",
         "\\100"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(Encoding::utf8, c.utf8), c.want) << c.what;
}

// A broken character of EUC-JP or ISO-2022-JP is one 〓, and the pairs after it are read in
// step; ISO-2022-JP has the NEC characters of CP932.
TEST(TextDecoder, OtherEncodingsStayInStepAfterABrokenCharacter) {
    const std::string geta = "\x81\xAC";
    // These five show whether the decoder is in step. After the bad pair A9 A1, dropping just A9
    // would join A1 with the following A4 and misread the rest.
    const std::string kana = sjis("あいうえお");
    struct Case {
        const char* what;
        Encoding from;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"EUC-JP, a pair no character", Encoding::euc_jp,
         "\xA9\xA1" + convert("あいうえお", "EUC-JP"), geta + kana},
        {"EUC-JP, SS2 with no katakana", Encoding::euc_jp,
         "\x8E\xE0"
         "a",
         geta + "a"},
        {"EUC-JP, a lone byte", Encoding::euc_jp,
         "\xA4"
         "a",
         geta + "a"},
        {"ISO-2022-JP, a pair no character", Encoding::iso2022jp, "\x1B$B)!$\"$$$&$($*\x1B(B",
         geta + kana},
        {"ISO-2022-JP, NEC row 13", Encoding::iso2022jp, "\x1B$B-!-\"-5\x1B(B", sjis("①②Ⅰ")},
        {"ISO-2022-JP, half-width katakana", Encoding::iso2022jp, "\x1B(I1\x1B(B", sjis("ｱ")},
        {"ISO-2022-JP, JIS X 0212", Encoding::iso2022jp, "\x1B$(D0!\x1B(Ba", geta + "a"},
        {"ISO-2022-JP, cut in a pair", Encoding::iso2022jp, "\x1B$B$\"$", sjis("あ") + geta},
        {"EUC-JP, SS3 of JIS X 0212 CP932 lacks", Encoding::euc_jp,
         "\x8F\xA1\xA1"
         "a",
         geta + "a"},
        {"ISO-2022-JP, a byte above 7Fh", Encoding::iso2022jp,
         "a\x82"
         "b",
         "a" + geta + "b"},
    };
    for (const Case& c : cases) {
        // Pieces of one byte split the escape sequences as well as the pairs, so the decoder has
        // to carry both from feed to feed.
        for (std::size_t piece : {0u, 1u, 2u}) {
            EXPECT_EQ(decode(c.from, c.bytes, piece), c.want) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(EncodingNames, KnownAndUnknown) {
    Encoding e = Encoding::sjis;
    EXPECT_TRUE(encoding_from_name("UTF-8", e));
    EXPECT_EQ(e, Encoding::utf8);
    EXPECT_TRUE(encoding_from_name("euc-jp", e));
    EXPECT_EQ(e, Encoding::euc_jp);
    EXPECT_TRUE(encoding_from_name("auto", e));
    EXPECT_EQ(e, Encoding::automatic);
    // An unknown name reports failure and must not touch the variable, which still holds the
    // result of "auto".
    EXPECT_FALSE(encoding_from_name("latin-1", e));
    EXPECT_EQ(e, Encoding::automatic) << "left as it was";
}

}  // namespace
}  // namespace nzk::platform
