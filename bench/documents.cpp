/*
 * Makes a text the program's current document by way of globals and a temporary file, and releases
 * the loaded lines and the folder on destruction. Since that state is shared, Documents must not
 * overlap.
 */
#include "documents.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/program.hpp"
#include "document/line_store.hpp"
#include "platform/dos_files.hpp"
#include "support/scripted_machine.hpp"

namespace nzk::bench {

Document::Document(const std::string& text) : size(text.size()) {
    nzk::testing::reset_program_state(host);
    platform::reset_file_system();
    char templ[] = "/tmp/nzkbenchXXXXXX";
    path = mkdtemp(templ);
    path += "/doc.txt";
    // The unnamed stream closes as this statement ends, so the whole text is in the file before
    // anything loads it.
    std::ofstream(path, std::ios::binary) << text;
    wrap_width = 80;
    std::snprintf(file_name, file_name_size, "%s", platform::dos_path_of(path).c_str());
}

Document::~Document() {
    free_lines();
    line_store.lines = nullptr;
    line_store.count = 0;
    std::system(("rm -rf \"$(dirname '" + path + "')\"").c_str());
}

}  // namespace nzk::bench
