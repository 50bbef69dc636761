#include "app/program.hpp"

#include <cstring>
#include <vector>

#include "app/command_loop.hpp"
#include "app/loading.hpp"
#include "app/settings_file.hpp"
#include "core/settings.hpp"
#include "dialogs/message_box.hpp"
#include "document/line_store.hpp"
#include "document/search.hpp"
#include "platform/machine.hpp"
#include "screen/key_codes.hpp"
#include "screen/key_definitions.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "text/path_utils.hpp"
#include "text/sjis.hpp"
#include "text/values.hpp"
#include "viewer/view_state.hpp"

namespace nzk {

const char program_banner[] = " Simple NOZOK ver2.01  by MOFU-X ";
const char startup_message[] = "Simple NOZOK setup ... \n\r";

namespace {

// A name longer than the buffer is cut, never in the middle of a double-byte character,
// and marked as cut: what is left of it may name another file.
void set_file_name(const char* name) {
    std::size_t n = 0;
    while (name[n] != 0) {
        std::size_t step = is_lead_byte(static_cast<std::uint8_t>(name[n])) && name[n + 1] ? 2 : 1;
        // One byte of the buffer is kept for the NUL, so 79 bytes fit. After 78 bytes a
        // double-byte character would need 80 and is left out whole.
        if (n + step > file_name_size - 1) break;
        n += step;
    }
    std::memcpy(file_name, name, n);
    file_name[n] = 0;
    file_name_cut = name[n] != 0 ? 1 : 0;
}

constexpr char option_letters[] = "LTRBXYO";  // in the order of the positions

// "+N" on the command line, as pagers take it: the display line the first file starts on
// (1 the first), placed as the jump command places it; -1 when none is given.
std::int32_t start_line = -1;

// "+" and digits, saturated: a line past the end is the last line all the same.
bool read_start_line(const char* arg) {
    if (arg[0] != '+' || arg[1] == 0) return false;
    std::int32_t value = 0;
    for (const char* c = arg + 1; *c != 0; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value > 99999999 ? 999999999 : value * 10 + (*c - '0');
    }
    start_line = value;
    return true;
}
constexpr std::int16_t title_width = 44;  // the path's columns, 1 to 44

void first_load() {
    // After the loader's box for a file it could not open, the dialog asks for another
    // (or the same, once it can be read).
    bool failed = false;
    for (;;) {
        // A cut name is never opened as it stands.
        std::int16_t kind =
            file_name_cut == 1 ? std::int16_t{NAME_IS_BAD} : check_file_name(file_name);
        file_name_cut = 0;
        if ((kind != NAME_IS_FILE || failed) && run_file_dialog() != KEY_RETURN) {
            exit_without_file();
        }
        if (load_document() == 0) return;
        failed = true;
    }
}

// The settings file beside the program, from the whole path of the program: the copy in
// `file_name` would cut a long one.
void read_settings_beside(const char* program) {
    std::vector<char> path(std::strlen(program) + sizeof "NZK.CFG");
    std::strcpy(path.data(), program);
    replace_file_name(path.data(), "NZK.CFG");
    read_settings_file(path.data());
}

void release_document() {
    free_lines();
    line_store = {nullptr, 0, split_buffer};
}

void shutdown() {
    release_document();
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
        } else if (!read_start_line(arg)) {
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
    // The edges are put in order before the jump margin is limited by their distance: top 20 and
    // bottom 5 become 5 and 20, so the margin may be 0 to 15.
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
    // The banner stands from column 45: a longer path keeps its drive and the file's name.
    char title[file_name_size];
    elide_path(file_name, title_width, title);
    print_at(0, 0, " %s ", title);
    print_at(45, 0, "%s  ", program_banner);
}

void exit_without_file() {
    restore_keys();
    reset_screen();
    platform::dos_exit(1);
}

void reset_module_state() {
    free_lines();
    line_store = {nullptr, 0, split_buffer};
    wrap_width = 80;
    eof_marked = 0;
    settings = default_settings;
    init_text_screen();
    std::memset(screen_save, 0, sizeof screen_save);
    reset_key_definitions();
    view_state = {0, 0, 0, 0, nullptr, 0, 0, 0, 1};
    search_string[0] = 0;
    search_pos = 0;
    last_hit_pos = 0;
    file_name[0] = 0;
    file_name_cut = 0;
    message_row = 11;
    kept_window = {};
    start_line = -1;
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
    read_settings_beside(argc > 0 ? argv[0] : "");
    std::strcpy(file_name, "*.*");
    file_name_cut = 0;
    parse_arguments(argc, argv);
    clamp_settings();
    wrap_width = static_cast<std::int16_t>(settings.positions[window_right] -
                                           settings.positions[window_left] + 1);
    line_store.lines = nullptr;
    line_store.count = 0;
    install_keys(1, program_labels);
    try {
        first_load();
        if (start_line >= 0) {
            jump_to_line(start_line - 1);
        }
        draw_base_screen();
        command_loop();
    } catch (...) {
        // Ended by the host (a hang-up, a signal) or without a file: the document is given
        // back all the same.
        release_document();
        throw;
    }
    shutdown();
    return 0;
}

}  // namespace nzk
