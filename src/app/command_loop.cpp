#include "app/command_loop.hpp"

#include <cstdio>
#include <cstring>

#include "app/help_screen.hpp"
#include "app/loading.hpp"
#include "app/program.hpp"
#include "app/searching.hpp"
#include "core/settings.hpp"
#include "dialogs/file_dialog.hpp"
#include "dialogs/line_editor.hpp"
#include "dialogs/message_box.hpp"
#include "document/search.hpp"
#include "screen/key_codes.hpp"
#include "screen/key_definitions.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "text/path_utils.hpp"
#include "text/values.hpp"
#include "viewer/view_state.hpp"

namespace nzk {

KeptWindow kept_window;

namespace {

bool quit_confirmed = false;

void confirm_quit() {
    quit_confirmed = show_message(quit_confirm, message_row) == KEY_ESC;
}

struct Command {
    std::int16_t code;
    void (*run)();
};

// One row a command code, in the order of the keys' table.
const Command commands[] = {
    {KEY_HELP, show_help},           {KEY_ESC, confirm_quit},    {'Q', confirm_quit},
    {'F', open_other_file},          {'L', toggle_screen_lines}, {'J', enter_jump},
    {'I', enter_tab_width},          {'K', enter_search_string}, {'B', [] { search_backward(); }},
    {'N', [] { search_forward(); }}, {'P', toggle_click},
};

// An entry box: its columns, its prompt (the search prompt closes with a second text),
// its field, and the colour slots of box, prompt and field.
struct EntryBox {
    std::int16_t left;
    std::int16_t right;
    const char* prompt;
    std::int16_t prompt_column;
    const char* closing;
    std::int16_t closing_column;
    std::int16_t field_column;
    std::int16_t field_length;
    int box_slot;
    int text_slot;
    int field_slot;
    std::int16_t numbers_only;  // digits only, and no blanks
    // A character typed first replaces the text the box opens with: a number is typed anew,
    // while the search string is kept to be edited and repeated.
    std::int16_t typed_replaces;
};

const EntryBox jump_entry = {27, 52,
                             // "  ジャンプ行数 [     ]  "
                             "  \x83W\x83\x83\x83\x93\x83v\x8Ds\x90\x94 [     ]  ", 28, nullptr, 0,
                             44, 5, jump_box, jump_text, jump_field, 1, 1};

const EntryBox search_entry = {0, 79,
                               // "  検索文字列  ["
                               "  \x8C\x9F\x8D\xF5\x95\xB6\x8E\x9A\x97\xF1  [", 1, "]  ", 76, 16,
                               60, search_box, search_text, search_field, 0, 0};

const EntryBox tab_entry = {30, 49,
                            // "  ＴＡＢ幅  [  ]  "
                            "  \x82s\x82`\x82"
                            "a\x95\x9D  [  ]  ",
                            31, nullptr, 0, 44, 2, tab_box, tab_text, tab_field, 1, 1};

// The jump box for a document whose line count has `digits` digits. Past five the field
// takes them all, and the box widens by the digits it gains, half on either side.
EntryBox jump_entry_for(int digits, char* prompt, std::size_t prompt_size) {
    EntryBox box = jump_entry;
    int more = digits - box.field_length;
    if (more <= 0) return box;
    int head = box.field_column - box.prompt_column;  // the prompt up to its "["
    const char* tail = box.prompt + head + box.field_length;
    std::snprintf(prompt, prompt_size, "%.*s%*s%s", head, box.prompt, digits, "", tail);
    box.prompt = prompt;
    box.left = static_cast<std::int16_t>(box.left - more / 2);
    box.right = static_cast<std::int16_t>(box.right + (more - more / 2));
    box.prompt_column = static_cast<std::int16_t>(box.prompt_column - more / 2);
    box.field_column = static_cast<std::int16_t>(box.field_column - more / 2);
    box.field_length = static_cast<std::int16_t>(digits);
    return box;
}

// Draws the box with its prompt and runs the editor on `text`; the editor's final key.
std::int16_t run_entry(const EntryBox& box, char* text, std::int16_t text_size) {
    std::int16_t row = static_cast<std::int16_t>(message_row + 1);
    fill_box(box.left, message_row, box.right, static_cast<std::int16_t>(message_row + 2),
             settings.colours[box.box_slot]);
    set_attribute(settings.colours[box.text_slot]);
    print_at(box.prompt_column, row, "%s", box.prompt);
    if (box.closing != nullptr) print_at(box.closing_column, row, "%s", box.closing);
    key_click(beep_length);
    return edit_line(box.field_column, row, text, box.field_length, 0,
                     settings.colours[box.field_slot], settings.colours[box.text_slot],
                     box.numbers_only, box.numbers_only, text_size, box.typed_replaces);
}

}  // namespace

void command_loop() {
    quit_confirmed = false;
    while (!quit_confirmed) {
        std::int16_t code = view_document(view_state);
        view_state.highlight = 0;  // a search hit stays marked only until the loop returns
        for (const Command& command : commands) {
            if (command.code == code) {
                command.run();
                break;
            }
        }
        settle_view(view_state);
    }
}

std::int16_t run_file_dialog() {
    install_keys(0, blank_labels);
    set_line_mode(25);
    std::int16_t key = choose_file(file_name, program_banner);
    install_keys(0, program_labels);
    return key;
}

void open_other_file() {
    char kept[file_name_size];
    std::memcpy(kept, file_name, sizeof kept);
    // The dialog starts on the directory of the file on display; a name too long for the
    // pattern (one that was opened as typed) starts it on the current directory.
    char directory[file_name_size];
    std::memcpy(directory, file_name, sizeof directory);
    strip_file_name(directory);
    if (std::strlen(directory) + sizeof "*.*" > sizeof file_name) directory[0] = 0;
    std::strcpy(file_name, directory);
    std::strcat(file_name, "*.*");
    if (run_file_dialog() != KEY_RETURN || load_document() != 0) {
        std::memcpy(file_name, kept, sizeof kept);
    }
    draw_base_screen();
}

void toggle_screen_lines() {
    std::int16_t* p = settings.positions;
    std::int16_t& lines = settings.switches[screen_lines];
    ViewState& view = view_state;
    if (lines == 20) {
        lines = 25;
        std::int16_t old_bottom = p[window_bottom];
        std::int16_t bottom = static_cast<std::int16_t>(old_bottom + 5);
        KeptWindow& kept = kept_window;
        if (kept.kept == 1 && kept.top == p[window_top] && kept.shorter_bottom == old_bottom) {
            // The window the user had: the way to 20 lines may have cut more or fewer than 5
            // rows.
            bottom = kept.bottom;
        } else {
            // A bottom row that would leave the screen stops at row 23, which leaves the
            // function-key row free as the default window does; the cursor then moves down by
            // the rows the window gained, not by 5, and stays on its line.
            if (bottom > 24) bottom = p[window_top] > 23 ? p[window_top] : std::int16_t{23};
            if (bottom < old_bottom) bottom = old_bottom;
        }
        kept.kept = 0;
        p[window_bottom] = bottom;
        std::int32_t d = view.line_count - (p[window_bottom] - p[window_top] + 1);
        if (d >= 0 && view.top > d) {
            view.top = d;
            view.cursor_row = static_cast<std::int16_t>(view.cursor_row + (bottom - old_bottom));
        }
        message_row = 11;
    } else {
        lines = 20;
        std::int16_t old_bottom = p[window_bottom];
        // The window keeps one row at least.
        std::int16_t bottom = static_cast<std::int16_t>(old_bottom - 5);
        p[window_bottom] = bottom < p[window_top] ? p[window_top] : bottom;
        kept_window = {1, p[window_top], old_bottom, p[window_bottom]};
        std::int16_t d = static_cast<std::int16_t>(p[window_bottom] - p[window_top]);
        if (view.cursor_row > d) view.cursor_row = d;
        message_row = 8;
    }
    draw_base_screen();
}

void enter_jump() {
    char prompt[64];
    EntryBox box = jump_entry_for(decimal_digits(view_state.line_count), prompt, sizeof prompt);
    char text[16] = "1";
    if (run_entry(box, text, static_cast<std::int16_t>(box.field_length + 1)) == KEY_RETURN) {
        jump_to_line(read_long_decimal(text) - 1);
    }
    draw_base_screen();
}

void enter_search_string() {
    if (run_entry(search_entry, search_string, search_string_size) == KEY_RETURN) {
        search_forward();
    }
    draw_base_screen();
}

void enter_tab_width() {
    char text[8];
    std::snprintf(text, sizeof text, "%d", settings.switches[tab_width]);
    text[2] = 0;  // the field's two cells
    if (run_entry(tab_entry, text, 3) == KEY_RETURN) {
        settings.switches[tab_width] = read_decimal(text);
    }
    draw_base_screen();
}

void toggle_click() {
    std::int16_t& on = settings.switches[click];
    on = static_cast<std::int16_t>(on == 0 ? 1 : 0);
}

}  // namespace nzk
