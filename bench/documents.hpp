// The documents the benchmarks load, on the scripted host.
#pragma once

#include <string>

#include "platform/scripted_host.hpp"
#include "support/generated_text.hpp"

namespace nzk::bench {

using testing::make_document;
using testing::peer_document;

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
