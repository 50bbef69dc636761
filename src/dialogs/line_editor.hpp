// The one-line input editor: the only text entry of the program. It keeps the text as a
// row of cells, one per screen column, and writes it back as a Shift-JIS string.
#pragma once

#include <cstdint>

namespace nzk {

enum CellClass : std::uint8_t {
    CELL_EMPTY = 0,
    CELL_SINGLE = '0',
    CELL_WIDE_LEFT = '1',
    CELL_WIDE_RIGHT = '2',
    CELL_NARROW_DOUBLE = '3',
};

constexpr int max_field_length = 81;

// The editor's state: one field at a time.
struct LineEditor {
    std::int16_t field_x;
    std::int16_t field_y;
    std::int16_t field_length;
    std::int16_t cursor;
    std::int16_t text_end;
    std::int16_t insert_mode;
    std::int16_t digits_only;
    std::int16_t no_blanks;
    std::int16_t text_limit;    // bytes the text may take in the caller's buffer
    std::int16_t replace_text;  // 1 until the first key: a character then replaces the text
    std::uint8_t cell_byte1[max_field_length + 1];
    std::uint8_t cell_byte2[max_field_length + 1];
    std::uint8_t cell_class[max_field_length + 1];
};

extern LineEditor line_editor;

// Edits `text` in a field of `length` cells at (x, y) and returns the key that ended it:
// 0Dh (RETURN) or 18h (down), with the edited text written back into `text`, or 1Bh (ESC)
// with `text` unchanged. The text written back, with its terminator, never takes more than
// `text_size` bytes, and holds whole characters only. With `replace_first` 1, a character
// typed before any other key replaces the initial text, as a number box wants; a key that
// moves or edits first keeps the text for editing.
std::int16_t edit_line(std::int16_t x, std::int16_t y, char* text, std::int16_t length,
                       std::int16_t cursor, std::int16_t edit_attribute,
                       std::int16_t final_attribute, std::int16_t digits_only,
                       std::int16_t no_blanks, std::int16_t text_size,
                       std::int16_t replace_first = 0);

// The cells from `first` up to the terminating entry as a string, in at most `size` bytes;
// a character that does not fit is left out whole. Returns the bytes stored.
int pack_cells(std::int16_t first, char* out, int size);
void unpack_cells(const char* text);
void open_gap(std::int16_t n);
void close_gap(std::int16_t n);
void insert_key(std::int16_t key);
void draw_cells(std::int16_t first);

}  // namespace nzk
