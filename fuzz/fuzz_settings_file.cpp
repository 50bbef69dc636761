// A file's bytes as the settings file. Reading it must succeed (or, for a compressed file
// that does not decompress, change nothing), leave each mark switch either off (-1) or the
// attribute of its mark's colour slot, and the start-up clamp must then bring every
// position and switch into its range.
#include <cstdint>
#include <cstring>

#include "app/program.hpp"
#include "app/settings_file.hpp"
#include "core/settings.hpp"
#include "fuzz_support.hpp"

using namespace nzk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::HostFile file;
    settings = default_settings;  // all that the reader changes
    file.write(data, size);
    if (read_settings_file(file.dos_path()) != 0) {
        // Only a file told as compressed whose data does not decompress cannot be read: the
        // program then starts with the defaults.
        fuzz::check(std::memcmp(&settings, &default_settings, sizeof settings) == 0,
                    "a file that cannot be read changes nothing");
        return 0;
    }
    for (int k = show_space; k <= show_control; ++k) {
        std::int16_t mark = settings.switches[k];
        fuzz::check(mark == -1 || mark == settings.colours[space_mark + k - show_space],
                    "a mark is off or has its colour");
    }

    clamp_settings();
    const std::int16_t* p = settings.positions;
    const std::int16_t* s = settings.switches;
    fuzz::check(p[window_left] >= 0 && p[window_left] <= p[window_right] && p[window_right] <= 79,
                "the window's columns");
    fuzz::check(p[window_top] >= 0 && p[window_top] <= p[window_bottom] && p[window_bottom] <= 24,
                "the window's rows");
    fuzz::check(p[indicator_x] >= -1 && p[indicator_x] <= 67, "the indicator's column");
    fuzz::check(p[indicator_y] >= -1 && p[indicator_y] <= 24, "the indicator's row");
    fuzz::check(p[jump_margin] >= 0 && p[jump_margin] <= p[window_bottom] - p[window_top],
                "the rows kept above a jump");
    fuzz::check(s[tab_width] >= 0 && s[tab_width] <= 79, "the TAB width");
    fuzz::check(s[screen_lines] == 20 || s[screen_lines] == 25, "the screen lines");
    return 0;
}
