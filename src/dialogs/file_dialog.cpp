#include "dialogs/file_dialog.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/settings.hpp"
#include "dialogs/line_editor.hpp"
#include "dialogs/message_box.hpp"
#include "screen/key_codes.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "text/path_utils.hpp"
#include "text/sjis.hpp"

namespace nzk {

char dialog_path[dialog_path_size];
DirList dir_list;
// Both find routines share this pattern and search record, so starting one search ends the use of
// the other.
DirReading dir_reading;
Grid grid;

namespace {

// Five cells of 13 columns, 15 apart, start at columns 4, 19, 34, 49 and 64; the last ends at 76,
// inside the right edge. Rows 4 to 22 make the 19 rows of a page.
constexpr std::int16_t grid_left = 4;
constexpr std::int16_t grid_right = 77;
constexpr std::int16_t grid_top = 4;
constexpr std::int16_t grid_bottom = 22;
constexpr std::int16_t grid_columns = 5;
constexpr std::int16_t grid_column_step = 15;
constexpr std::int16_t cell_width = 13;
constexpr std::int16_t field_x = 5;
constexpr std::int16_t field_y = 1;
constexpr std::int16_t field_length = 70;

constexpr std::uint8_t directory_attribute = 0x10;

// "<ファイル名入力>"
constexpr char heading[] =
    "<\x83t\x83@\x83"
    "C\x83\x8B\x96\xBC\x93\xFC\x97\xCD>";

std::int16_t colour(int slot) {
    return settings.colours[slot];
}

// Copies at most `size` - 1 bytes, never half a double-byte character.
void copy_bounded(char* out, const char* in, std::size_t size) {
    std::size_t n = 0;
    while (in[n] != 0) {
        // A lead byte with only the NUL after it counts as one byte, so the scan cannot step over
        // the end.
        std::size_t step = is_lead_byte(static_cast<std::uint8_t>(in[n])) == 1 && in[n + 1] ? 2 : 1;
        if (n + step > size - 1) break;
        n += step;
    }
    std::memcpy(out, in, n);
    out[n] = 0;
}

bool opens_for_reading(const char* path) {
    std::uint16_t handle = 0;
    if (try_open(path, handle) != 0) return false;
    close_handle(handle);
    return true;
}

std::int32_t cursor_index() {
    return (grid.top_row + grid.pick_row) * grid_columns + grid.pick_column;
}

// Works on the current pick_row and pick_column, so the old cell must be unmarked before either
// changes, or its highlight stays behind.
void paint_cursor(int slot) {
    std::int16_t x = static_cast<std::int16_t>(grid_left + grid_column_step * grid.pick_column);
    fill_attribute(x, static_cast<std::int16_t>(x + cell_width - 1),
                   static_cast<std::int16_t>(grid_top + grid.pick_row), colour(slot), 0);
}

void unmark() {
    paint_cursor(file_text);
}

void mark() {
    paint_cursor(file_active);
}

// Subdirectories, passing over the files that the mask 10h also finds.
std::int16_t find_directory(const char* path, bool first, char* out_name, std::int16_t& out_kind) {
    int result;
    if (first) {
        // Four bytes stay free for \"*.*\" and its NUL.
        copy_bounded(dir_reading.pattern, path, sizeof dir_reading.pattern - 4);
        replace_file_name(dir_reading.pattern, "*.*");
        result =
            platform::dos_find_first(dir_reading.pattern, directory_attribute, dir_reading.find);
    } else {
        result = platform::dos_find_next(dir_reading.find);
    }
    while (result == 0 && (dir_reading.find.attribute & directory_attribute) == 0) {
        result = platform::dos_find_next(dir_reading.find);
    }
    if (result != 0) {
        out_kind = ENTRY_NONE;
        return 0;
    }
    // One byte less than for a file leaves room for the backslash, which marks a subdirectory in
    // the grid and later in join_entry.
    copy_bounded(out_name, dir_reading.find.name, dir_entry_size - 1);
    std::strcat(out_name, "\\");
    out_kind = ENTRY_DIRECTORY;
    return 1;
}

std::int16_t find_file(const char* path, bool first, char* out_name, std::int16_t& out_kind) {
    int result;
    if (first) {
        copy_bounded(dir_reading.pattern, path, sizeof dir_reading.pattern - 4);
        if (classify_path(dir_reading.pattern) == PATH_DIRECTORY) {
            replace_file_name(dir_reading.pattern, "*.*");
        }
        // Attribute 0 makes DOS report ordinary files only, so unlike the directory search this
        // one needs no filter.
        result = platform::dos_find_first(dir_reading.pattern, 0, dir_reading.find);
    } else {
        result = platform::dos_find_next(dir_reading.find);
    }
    if (result != 0) {
        out_kind = ENTRY_NONE;
        return 0;
    }
    copy_bounded(out_name, dir_reading.find.name, dir_entry_size);
    out_kind = ENTRY_FILE;
    return 1;
}

// A subdirectory's entry ends in the "\" appended to it; a file's may end in a kanji
// whose second byte is 5Ch (ソ, 表).
bool is_directory_entry(const char* entry) {
    auto n = static_cast<std::int16_t>(std::strlen(entry));
    return n > 0 && entry[n - 1] == '\\' &&
           byte_role(entry, static_cast<std::int16_t>(n - 1)) != BYTE_TRAIL;
}

// The picked entry joined to the directory of the field; a subdirectory keeps the typed
// pattern. The join is resolved as a full path; one of more than 69 characters is given on
// a drive of its own that shows its folder, as on the command line. Where even that
// cannot be, the bad-name box says so and the field stays as it was.
void join_entry(const char* entry) {
    char pattern[dialog_path_size];
    char joined[dialog_path_size + dir_entry_size + 4];
    char full[full_path_size];
    get_file_name(dialog_path, pattern);
    std::strcpy(joined, dialog_path);
    strip_file_name(joined);
    std::strcat(joined, entry);
    // No pattern lists everything, as the check turns a directory into "\*.*".
    if (is_directory_entry(entry)) replace_file_name(joined, pattern[0] != 0 ? pattern : "*.*");
    if (platform::make_reachable_path(full, joined, full_path_size) != 0) {
        show_message(bad_file_name, message_row);
        return;
    }
    std::strcpy(dialog_path, full);
}

void move_up_one_row() {
    unmark();
    --grid.pick_row;
    mark();
    flush_keys();
}

void move_down_one_row() {
    unmark();
    ++grid.pick_row;
    mark();
    flush_keys();
}

// The second limit matters for a list shorter than a page: with 9 rows the cursor stops at screen
// row 8.
bool can_go_down() {
    return grid.pick_row < grid.page_rows - 1 && grid.pick_row < grid.last_screen_row;
}

}  // namespace

void draw_grid_row(std::int32_t r, std::int16_t y) {
    set_attribute(colour(file_text));
    clear_at(grid_left, y, grid_right - grid_left + 1);
    for (int c = 0; c < grid_columns; ++c) {
        std::int32_t index = r * grid_columns + c;
        if (index >= grid.grid_count) break;
        print_at(static_cast<std::int16_t>(grid_left + grid_column_step * c), y, "%s",
                 grid.grid_list[index].name);
    }
}

void draw_grid_page() {
    for (int i = 0; i < grid.page_rows; ++i) {
        if (grid.top_row + i < grid.row_count) {
            draw_grid_row(grid.top_row + i, static_cast<std::int16_t>(grid_top + i));
        }
    }
}

void scroll_grid_forward() {
    fill_attribute(grid_left, grid_right, static_cast<std::int16_t>(grid_top + grid.pick_row),
                   colour(file_text), 0);
    for (std::int16_t y = grid_top + 1; y <= grid_bottom; ++y) {
        copy_row(grid_left, grid_right, y, static_cast<std::int16_t>(y - 1));
    }
    draw_grid_row(grid.top_row + grid.page_rows, grid_bottom);
    ++grid.top_row;
}

void scroll_grid_back() {
    fill_attribute(grid_left, grid_right, static_cast<std::int16_t>(grid_top + grid.pick_row),
                   colour(file_text), 0);
    for (std::int16_t y = grid_bottom - 1; y >= grid_top; --y) {
        copy_row(grid_left, grid_right, y, static_cast<std::int16_t>(y + 1));
    }
    draw_grid_row(grid.top_row - 1, grid_top);
    --grid.top_row;
}

std::int16_t pick_from_grid(const DirEntry* list, std::int32_t count, std::int32_t& out_index) {
    show_cursor(0);
    grid.grid_list = list;
    grid.grid_count = count;
    grid.page_rows = 19;
    grid.row_count = (count - 1) / grid_columns + 1;
    grid.top_row = 0;
    grid.max_top_row = grid.row_count >= grid.page_rows ? grid.row_count - 19 : 0;
    grid.pick_row = 0;
    grid.pick_column = 0;
    grid.last_column = 4;
    grid.last_screen_row =
        static_cast<std::int16_t>((grid.row_count < grid.page_rows ? grid.row_count : 19) - 1);
    draw_grid_page();

    std::int16_t key = 0;
    while (key != KEY_RETURN && key != KEY_UP) {
        if (cursor_index() >= count) {
            unmark();
            grid.pick_column = static_cast<std::int16_t>((count - 1) % grid_columns);
        }
        mark();
        flush_keys();
        key = read_key();
        key_click(click_length);
        std::int16_t shift = shift_held();
        switch (key) {
            case KEY_ROLL_UP:
                if (grid.max_top_row > 0) {
                    unmark();
                    std::int32_t top = grid.top_row + grid.page_rows;
                    grid.top_row = top < grid.max_top_row ? top : grid.max_top_row;
                    draw_grid_page();
                }
                break;
            case KEY_ROLL_DOWN:
                if (grid.max_top_row > 0) {
                    unmark();
                    std::int32_t top = grid.top_row - grid.page_rows;
                    grid.top_row = top > 0 ? top : 0;
                    draw_grid_page();
                }
                break;
            case KEY_RIGHT:
                unmark();
                if (shift == 1) {
                    grid.pick_column = grid.last_column;
                } else if (grid.pick_column < grid.last_column) {
                    ++grid.pick_column;
                } else if (grid.pick_row < grid.page_rows - 1 && cursor_index() + 1 < count) {
                    ++grid.pick_row;
                    grid.pick_column = 0;
                } else if (grid.pick_row == grid.page_rows - 1 && grid.top_row < grid.max_top_row) {
                    scroll_grid_forward();
                    grid.pick_column = 0;
                }
                break;
            case KEY_LEFT:
                unmark();
                if (shift == 1) {
                    grid.pick_column = 0;
                } else if (grid.pick_column > 0) {
                    --grid.pick_column;
                } else if (grid.pick_row > 0) {
                    --grid.pick_row;
                    grid.pick_column = grid.last_column;
                } else if (grid.top_row > 0) {
                    scroll_grid_back();
                    grid.pick_column = grid.last_column;
                }
                break;
            case KEY_UP:
                unmark();
                if (shift != 1) {
                    if (grid.pick_row > 0) {
                        --grid.pick_row;
                        key = 0;
                    } else if (grid.top_row > 0) {
                        scroll_grid_back();
                        key = 0;
                    }
                    break;  // on the first row of the first page: back to the name field
                }
                key = 0;  // SHIFT+up never leaves the grid
                while (grid.top_row > 0 && shift == 1) {
                    flush_keys();
                    scroll_grid_back();
                    mark();
                    shift = shift_held();
                }
                while (shift == 1 && grid.pick_row > 0) move_up_one_row();
                break;
            case KEY_DOWN:
                unmark();
                if (shift != 1) {
                    if (can_go_down()) {
                        ++grid.pick_row;
                    } else if (grid.top_row < grid.max_top_row) {
                        scroll_grid_forward();
                    }
                    break;
                }
                while (grid.top_row < grid.max_top_row && shift == 1) {
                    flush_keys();
                    scroll_grid_forward();
                    mark();
                    shift = shift_held();
                }
                while (shift == 1 && can_go_down()) move_down_one_row();
                break;
            case KEY_HOME_CLR:
            case KEY_LAST_PAGE:
                unmark();
                grid.top_row = key == KEY_HOME_CLR ? 0 : grid.max_top_row;
                grid.pick_row = 0;
                if (grid.max_top_row > 0) draw_grid_page();
                break;
            default:
                break;
        }
        if (key == KEY_ESC) break;
    }
    unmark();
    if (key == KEY_RETURN) out_index = cursor_index();
    return key;
}

// Compares bytes as unsigned, so names starting with a double-byte lead byte sort after ASCII
// ones, and a name that begins another comes before it.
int compare_names(const void* a, const void* b) {
    auto* x = static_cast<const std::uint8_t*>(a);
    auto* y = static_cast<const std::uint8_t*>(b);
    for (int i = 0;; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
        if (y[i] == 0) return 0;
    }
}

// Exchanges the strings, not whole records: both must end in NUL within dir_entry_size, and
// anything else stored in a record would stay behind.
void swap_names(void* a, void* b) {
    if (a == b) return;  // the sort swaps a record with itself where its indexes meet
    char temporary[dir_entry_size];
    std::strcpy(temporary, static_cast<const char*>(a));
    std::strcpy(static_cast<char*>(a), static_cast<const char*>(b));
    std::strcpy(static_cast<char*>(b), temporary);
}

// Any correct sort gives the same order, since the names of a group differ: the order is
// found on indexes in O(n log n) whatever order the folder gives, and the records are then
// moved into it with one swap each at most.
void sort_records(void* base, int size, int count, int (*compare)(const void*, const void*),
                  void (*swap)(void*, void*)) {
    if (count < 2) return;
    auto* records = static_cast<char*>(base);
    auto at = [records, size](int k) { return records + static_cast<std::ptrdiff_t>(k) * size; };
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int x, int y) { return compare(at(x), at(y)) < 0; });
    // where[r]: the place of record r now; held[p]: the record at place p now.
    std::vector<int> where(order.size());
    std::iota(where.begin(), where.end(), 0);
    std::vector<int> held = where;
    for (int k = 0; k < count; ++k) {
        int wanted = order[static_cast<std::size_t>(k)];
        int from = where[static_cast<std::size_t>(wanted)];
        if (from == k) continue;
        swap(at(k), at(from));
        int displaced = held[static_cast<std::size_t>(k)];
        held[static_cast<std::size_t>(from)] = displaced;
        where[static_cast<std::size_t>(displaced)] = from;
        held[static_cast<std::size_t>(k)] = wanted;
        where[static_cast<std::size_t>(wanted)] = k;
    }
}

// Yields one entry per call, subdirectories first and then files. The caller starts with state 0
// and passes the same path and state until 0 comes back.
std::int16_t next_dir_entry(const char* path, std::int16_t& state, char* out_name,
                            std::int16_t& out_kind) {
    if (state == 0) {
        dir_reading.phase = 1;
        state = 1;
        if (find_directory(path, true, out_name, out_kind) == 1) return 1;
        dir_reading.phase = 0;
        return find_file(path, true, out_name, out_kind);
    }
    if (state != 1) {
        out_kind = ENTRY_NONE;
        return 0;
    }
    if (dir_reading.phase == 1) {
        if (find_directory(path, false, out_name, out_kind) == 1) return 1;
        // When the subdirectories run out, the same call goes on to the first file, so the caller
        // sees no gap between the two.
        dir_reading.phase = 0;
        return find_file(path, true, out_name, out_kind);
    }
    return find_file(path, false, out_name, out_kind);
}

void browse_directory() {
    dir_list.entry_count = 0;
    set_attribute(colour(file_text));
    clear_at(field_x, field_y, field_length);
    print_at(field_x, field_y, "%s", dialog_path);

    std::int16_t state = 0;
    std::int32_t first_file = -1;
    dir_list.entries.clear();
    for (;;) {
        std::int16_t kind = ENTRY_NONE;
        DirEntry entry{};
        if (next_dir_entry(dialog_path, state, entry.name, kind) == 0) break;
        if (std::strcmp(entry.name, ".\\") == 0) continue;  // the directory itself
        if (kind == ENTRY_FILE && first_file < 0) first_file = dir_list.entry_count;
        dir_list.entries.push_back(entry);
        ++dir_list.entry_count;
    }
    if (dir_list.entry_count == 0) return;

    DirEntry* entries = dir_list.entries.data();
    if (first_file >= 1) {
        sort_records(entries, dir_entry_size, first_file, compare_names, swap_names);
        sort_records(entries + first_file, dir_entry_size, dir_list.entry_count - first_file,
                     compare_names, swap_names);
    } else {
        sort_records(entries, dir_entry_size, dir_list.entry_count, compare_names, swap_names);
    }
    fill_box(grid_left, grid_top, grid_right, grid_bottom, colour(file_text));
    buzz(beep_length);
    if (pick_from_grid(entries, dir_list.entry_count, dir_list.chosen_index) != KEY_RETURN) {
        return;
    }
    join_entry(entries[dir_list.chosen_index].name);
    check_file_name(dialog_path);
}

std::int16_t choose_file(char* path, const char* title) {
    // A longer path has no full path; the field shows what fits in front of its "]".
    copy_bounded(dialog_path, path, full_path_size);
    dir_list.entry_count = 0;
    dir_list.chosen_index = 0;

    set_attribute(colour(file_frame));
    draw_frame(0, 0, 79, 2);
    draw_frame(0, 3, 79, 23);
    set_attribute(colour(file_heading));
    print_at(2, 0, "%s", heading);
    set_attribute(colour(file_banner));
    print_at(static_cast<std::int16_t>(78 - std::strlen(title)), 2, "%s", title);
    set_attribute(colour(file_brackets));
    print_at(4, 1, "[");
    print_at(75, 1, "]");

    // The name field first only for a file that opens: one DOS refuses is listed like a name
    // that names nothing.
    std::int16_t state =
        check_file_name(dialog_path) == NAME_IS_FILE && opens_for_reading(dialog_path) ? 0
                                                                                       : KEY_DOWN;
    while (state != KEY_RETURN && state != KEY_ESC) {
        if (state == KEY_DOWN) browse_directory();
        state = edit_line(field_x, field_y, dialog_path, field_length, 0, colour(file_active),
                          colour(file_text), 0, 1, dialog_path_size);
        if (state == KEY_RETURN) {
            std::int16_t kind = check_file_name(dialog_path);
            if (kind == NAME_IS_FILE) {
                std::strcpy(path, dialog_path);
            } else if (kind == NAME_IS_LIST) {
                state = KEY_DOWN;
            }
        }
    }
    return state;
}

}  // namespace nzk
