// The file selection dialog: a name field for a path or a pattern, and a grid of the
// subdirectories and matching files of the directory it names, five to a row.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos_files.hpp"

namespace nzk {

constexpr int dialog_path_size = 72;  // 71 characters and the terminator
constexpr int dir_entry_size = 14;

struct DirEntry {
    char name[dir_entry_size];  // a file's 8.3 name, or a subdirectory's with "\" appended
};

// Every entry of the folder: there is no limit but memory.
struct DirList {
    std::vector<DirEntry> entries;
    std::int32_t entry_count;
    std::int32_t chosen_index;
};

enum EntryKind : std::int16_t { ENTRY_NONE = 0, ENTRY_DIRECTORY = 1, ENTRY_FILE = 2 };

// Where the directory reading stands between two calls of next_dir_entry.
struct DirReading {
    platform::FindRecord find;
    char pattern[80];
    std::int16_t phase;  // 1 while subdirectories are read, 0 while files are read
};

struct Grid {
    const DirEntry* grid_list;
    std::int32_t grid_count;
    std::int32_t row_count;
    std::int16_t page_rows;
    std::int32_t top_row;
    std::int32_t max_top_row;
    std::int16_t pick_row;
    std::int16_t pick_column;
    std::int16_t last_column;
    std::int16_t last_screen_row;
};

extern char dialog_path[dialog_path_size];
extern DirList dir_list;
extern DirReading dir_reading;
extern Grid grid;

// 0Dh with `path` naming the file to load (or, for a name that is neither a file nor a
// list, unchanged), or 1Bh with `path` unchanged. `path` holds 80 bytes.
std::int16_t choose_file(char* path, const char* title);
void browse_directory();
std::int16_t next_dir_entry(const char* path, std::int16_t& state, char* out_name,
                            std::int16_t& out_kind);
void sort_records(void* base, int size, int count, int (*compare)(const void*, const void*),
                  void (*swap)(void*, void*));
int compare_names(const void* a, const void* b);
void swap_names(void* a, void* b);
std::int16_t pick_from_grid(const DirEntry* list, std::int32_t count, std::int32_t& out_index);
void draw_grid_row(std::int32_t r, std::int16_t y);
void draw_grid_page();
void scroll_grid_forward();
void scroll_grid_back();

}  // namespace nzk
