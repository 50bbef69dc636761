// Shift-JIS text made the same way on every run, for the benchmarks and for the tests that
// must hold on what the benchmarks load.
#pragma once

#include <string>

namespace nzk::testing {

// `lines` file lines of 6 to 45 pieces: kanji, kana, half-width katakana, TABs, ASCII.
std::string make_document(int lines);

// A document like the one bench/compare-peers shows the pagers: Shift-JIS with CR LF,
// 18,494 lines of 10 to 200 columns (kanji, kana, half-width katakana, TABs, ASCII), about
// 30,000 display lines at 80 columns, about 1.47 MB. The same bytes on every run.
const std::string& peer_document();

}  // namespace nzk::testing
