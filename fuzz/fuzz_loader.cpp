// Any bytes as a file: loading, drawing every line with all marks on and odd TAB widths,
// and the text output of the same bytes must stay inside their buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.hpp"
#include "app/settings.hpp"
#include "app/loading.hpp"
#include "document/line_store.hpp"
#include "platform/dos_files.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "support/scripted_machine.hpp"
#include "viewer/render_line.hpp"
#include "viewer/view_state.hpp"

using namespace nzk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScriptedHost host;
    static std::string path;
    if (path.empty()) {
        char templ[] = "/tmp/nzkfuzzXXXXXX";
        path = std::string(mkdtemp(templ)) + "/f.txt";
    }
    nzk::testing::reset_program_state(host);
    platform::reset_file_system();
    if (size < 2) return 0;
    // The first two bytes choose the window and the TAB widths.
    int left = data[0] % 80;
    settings.positions[window_left] = static_cast<std::int16_t>(left);
    settings.positions[window_right] = static_cast<std::int16_t>(left + data[0] / 80 % (80 - left));
    settings.switches[tab_width] = static_cast<std::int16_t>(data[1] % 12);
    wrap_width = static_cast<std::int16_t>(settings.positions[window_right] - left + 1);
    for (int k = show_space; k <= show_control; ++k) settings.switches[k] = 0xC1;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
    std::snprintf(file_name, file_name_size, "%s", platform::dos_path_of(path).c_str());
    load_document();
    settings.switches[tab_width] = static_cast<std::int16_t>(data[1] / 12 % 12);
    for (view_state.top = 0; view_state.top < view_state.line_count; view_state.top += 20) {
        redraw_window(view_state);
    }
    free_lines();
    line_store.lines = nullptr;
    line_store.count = 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    move_cursor(static_cast<std::int16_t>(data[0] % 80), static_cast<std::int16_t>(data[1] % 25));
    put_text(text.c_str());
    print_at(0, 0, " %s ", text.c_str());
    return 0;
}
