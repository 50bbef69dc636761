#include "app/program.hpp"

#include <cstring>

#include "app/command_loop.hpp"
#include "app/loading.hpp"
#include "app/settings.hpp"
#include "dialogs/message_box.hpp"
#include "document/line_store.hpp"
#include "document/search.hpp"
#include "platform/machine.hpp"
#include "screen/key_definitions.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "text/path_utils.hpp"
#include "text/sjis.hpp"
#include "text/values.hpp"
#include "viewer/view_state.hpp"

namespace nzk {

char file_name[file_name_size];

const char program_banner[] = " Simple NOZOK ver2.01  by MOFU-X ";
const char startup_message[] = "Simple NOZOK setup ... \n\r";

namespace {

// A name longer than the buffer is cut, never in the middle of a double-byte character.
void set_file_name(const char* name) {
    std::size_t n = 0;
    while (name[n] != 0) {
        std::size_t step = is_lead_byte(static_cast<std::uint8_t>(name[n])) && name[n + 1] ? 2 : 1;
        if (n + step > file_name_size - 1) break;
        n += step;
    }
    std::memcpy(file_name, name, n);
    file_name[n] = 0;
}

constexpr char option_letters[] = "LTRBXYO";  // in the order of the positions

void first_load() {
    // Until the file dialog exists, a name that lists or cannot be loaded ends the program
    // as leaving the dialog would.
    if (std::strpbrk(file_name, "*?") != nullptr) exit_without_file();
    if (load_document() != 0) exit_without_file();
}

void shutdown() {
    free_lines();
    set_line_mode(25);
    restore_keys();
    reset_screen();
}

}  // namespace

void parse_arguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' || arg[0] == '/') {
            if (arg[1] == 0) continue;
            const char* letter = std::strchr(option_letters, upper_ascii(arg[1]));
            if (letter != nullptr && *letter != 0) {
                settings.positions[letter - option_letters] = read_decimal(arg + 2);
            }
        } else {
            set_file_name(arg);
        }
    }
}

void clamp_settings() {
    std::int16_t* p = settings.positions;
    std::int16_t* s = settings.switches;
    clamp_value(p[window_left], 0, 79);
    clamp_value(p[window_top], 0, 24);
    clamp_value(p[window_right], 0, 79);
    clamp_value(p[window_bottom], 0, 24);
    clamp_value(p[indicator_x], -1, 67);
    clamp_value(p[indicator_y], -1, 24);
    clamp_value(s[tab_width], 0, 79);
    if (s[screen_lines] != 20 && s[screen_lines] != 25) s[screen_lines] = 25;
    if (p[window_left] > p[window_right]) swap_values(p[window_left], p[window_right]);
    if (p[window_top] > p[window_bottom]) swap_values(p[window_top], p[window_bottom]);
    clamp_value(p[jump_margin], 0, static_cast<std::int16_t>(p[window_bottom] - p[window_top]));
    view_state.highlight = 0;
    view_state.highlight_first = 0;
    view_state.highlight_last = 0;
    view_state.highlight_row = 1;
}

void draw_base_screen() {
    show_cursor(0);
    set_line_mode(settings.switches[screen_lines]);
    clear_screen();
    fill_attribute(0, 79, 0, settings.colours[title_bar], 0);
    set_attribute(settings.colours[title_text]);
    print_at(0, 0, " %s ", file_name);
    print_at(45, 0, "%s  ", program_banner);
}

void exit_without_file() {
    restore_keys();
    reset_screen();
    platform::dos_exit(1);
}

int program_main(int argc, char** argv) {
    init_text_screen();
    set_attribute(0xE1);
    set_line_mode(25);
    for (const char* c = startup_message; *c != 0; ++c) {
        platform::dos_console_out(static_cast<std::uint8_t>(*c));
    }
    message_row = 11;
    search_string[0] = 0;
    search_pos = 0;
    last_hit_pos = 0;
    set_file_name(argc > 0 ? argv[0] : "");
    char settings_path[file_name_size + sizeof "NZK.CFG"];
    std::strcpy(settings_path, file_name);
    replace_file_name(settings_path, "NZK.CFG");
    set_file_name(settings_path);
    std::strcpy(file_name, "*.*");
    parse_arguments(argc, argv);
    clamp_settings();
    wrap_width = static_cast<std::int16_t>(settings.positions[window_right] -
                                           settings.positions[window_left] + 1);
    line_store.lines = nullptr;
    line_store.count = 0;
    install_keys(1, key_labels);
    first_load();
    draw_base_screen();
    command_loop();
    shutdown();
    return 0;
}

}  // namespace nzk
