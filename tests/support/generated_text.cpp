/*
 * Builds two Shift-JIS documents in memory from fixed byte strings. One cycles through seven
 * pieces by plain arithmetic. The other draws line lengths and characters from a generator seeded
 * with a constant, appends line by line, and is kept after its first use.
 */
#include "support/generated_text.hpp"

#include <cmath>
#include <cstdint>
#include <iterator>

namespace nzk::testing {

std::string make_document(int lines) {
    static const char* pieces[] = {"\x93\xfa\x96\x7b\x8c\xea",
                                   "\x82\xa0\x82\xa2\x82\xa4",
                                   "\xb1\xb2\xb3",
                                   "\t",
                                   "ASCII text ",
                                   "\x81\x40",
                                   "\x87\x40\x87\x41"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        for (int k = 0; k < 6 + i % 40; ++k) text += pieces[(i + k) % 7];
        text += "\r\n";
    }
    return text;
}

namespace {

// 日本語文章表示速度測定試験漢字仮名交用例題東京大阪名古屋春夏秋冬朝昼晩読書
const char kanji[] =
    "\x93\xfa\x96\x7b\x8c\xea\x95\xb6\x8f\xcd\x95\x5c\x8e\xa6\x91\xac\x93\x78\x91\xaa\x92\xe8"
    "\x8e\x8e\x8c\xb1\x8a\xbf\x8e\x9a\x89\xbc\x96\xbc\x8c\xf0\x97\x70\x97\xe1\x91\xe8\x93\x8c"
    "\x8b\x9e\x91\xe5\x8d\xe3\x96\xbc\x8c\xc3\x89\xae\x8f\x74\x89\xc4\x8f\x48\x93\x7e\x92\xa9"
    "\x92\x8b\x94\xd3\x93\xc7\x8f\x91";
// あいうえお ... やゆよ, アイウエオカキクケコ
const char kana[] =
    "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf\x82\xb1\x82\xb3"
    "\x82\xb5\x82\xb7\x82\xb9\x82\xbb\x82\xbd\x82\xbf\x82\xc2\x82\xc4\x82\xc6\x82\xc8\x82\xc9"
    "\x82\xca\x82\xcb\x82\xcc\x82\xcd\x82\xd0\x82\xd3\x82\xd6\x82\xd9\x82\xdc\x82\xdd\x82\xde"
    "\x82\xdf\x82\xe0\x82\xe2\x82\xe4\x82\xe6\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\x83\x4a"
    "\x83\x4c\x83\x4e\x83\x50\x83\x52";
const char half[] =
    "\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf\xc0\xc1\xc2\xc3\xc4";
const char* const words[] = {"text ", "line ", "viewer ", "speed ", "page ", "2024 ", "abc "};

// xorshift64: the same sequence wherever it runs.
struct Random {
    // Must not be zero: shifts and xors of zero give zero, so the sequence would never leave it.
    std::uint64_t state = 11;
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits, which a double holds exactly, over 2^53: from 0 up to but not including
        // 1, which keeps below(n) under n.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() * n); }
};

// Adds pieces until `columns` is reached, so a line may overshoot: with 10 columns, a TAB drawn at
// column 9 moves on to 16.
void append_line(std::string& text, Random& random, int columns) {
    for (int column = 0; column < columns;) {
        double r = random.next();
        if (r < 0.45) {
            // The index is drawn in characters and then doubled, so a pair is never split; the - 1
            // leaves out the closing NUL.
            text.append(kanji + 2 * random.below((sizeof kanji - 1) / 2), 2);
            column += 2;
        } else if (r < 0.7) {
            text.append(kana + 2 * random.below((sizeof kana - 1) / 2), 2);
            column += 2;
        } else if (r < 0.8) {
            text += half[random.below(sizeof half - 1)];
            column += 1;
        } else if (r < 0.83) {
            text += '\t';
            column += 8 - column % 8;
        } else {
            std::string word = words[random.below(std::size(words))];
            text += word;
            column += static_cast<int>(word.size());
        }
    }
    text += "\r\n";
}

}  // namespace

const std::string& peer_document() {
    static const std::string text = [] {
        Random random;
        std::string t;
        for (int i = 0; i < 18494; ++i) {
            // The power favours short lines: a draw of 0.5 gives 190 * 0.31 = 58, so 68 columns.
            // Lengths and characters share one generator, so an extra draw changes all the text
            // after it.
            append_line(t, random, 10 + static_cast<int>(190 * std::pow(random.next(), 1.69)));
        }
        return t;
    }();
    return text;
}

}  // namespace nzk::testing
