// The documents the benchmarks load, on the scripted host.
#pragma once

#include <string>

#include "platform/scripted_host.hpp"

namespace nzk::bench {

// `lines` file lines of 6 to 45 pieces: kanji, kana, half-width katakana, TABs, ASCII.
std::string make_document(int lines);

// A document like the one bench/compare-peers shows the pagers: Shift-JIS with CR LF,
// 18,494 lines of 10 to 200 columns (kanji, kana, half-width katakana, TABs, ASCII), about
// 30,000 display lines at 80 columns, about 1.47 MB. The same bytes on every run.
const std::string& peer_document();

// `text` as a host file in a folder of its own, named as the document to load, with the
// machine and the program at their start values.
struct Document {
    platform::ScriptedHost host;
    std::string path;
    std::size_t size;
    explicit Document(const std::string& text);
    ~Document();
};

}  // namespace nzk::bench
