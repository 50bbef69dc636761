// The PC-98 text screen as the viewer writes it: two VRAM planes, 160 bytes a row, and
// the primitives that store characters, boxes, frames and attributes straight into them.
#pragma once

#include <cstdint>

namespace nzk {

struct TextScreen {
    std::int16_t columns;
    std::int16_t rows;
    std::int16_t mode_byte;
    std::int16_t cursor_x;
    std::int16_t cursor_y;
    std::int16_t cursor_form;
    std::int16_t graph_mode;
    std::int16_t current_attribute;
    std::int16_t cell_step;
    std::int16_t form_p1;
    std::int16_t form_p2;
    std::int16_t form_p3;
    std::uint8_t* code_plane;
    std::uint8_t* attribute_plane;
};

extern TextScreen text_screen;
extern std::uint8_t screen_save[8192];

constexpr std::uint8_t FRAME_HLINE = 0x95;
constexpr std::uint8_t FRAME_VLINE = 0x96;
constexpr std::uint8_t FRAME_TOP_LEFT = 0x9C;
constexpr std::uint8_t FRAME_TOP_RIGHT = 0x9D;
constexpr std::uint8_t FRAME_BOTTOM_LEFT = 0x9E;
constexpr std::uint8_t FRAME_BOTTOM_RIGHT = 0x9F;

// Plane access by byte offset. Offsets outside the planes are ignored (reads give 0), so
// that no caller can write past VRAM whatever its coordinates.
void store_code(int offset, std::uint8_t first, std::uint8_t second);
void store_attribute(int offset, std::uint8_t attribute);
std::uint8_t code_byte(int offset);  // the byte at `offset` of the code plane
std::uint8_t attribute_byte(int offset);

void init_text_screen();
void reset_screen();
void clear_screen();
void set_attribute(std::int16_t attribute);
void show_cursor(std::int16_t on);
void set_cursor_form(std::int16_t form);
void write_mode_byte(std::int16_t value);
void set_screen_mode(std::int16_t columns, std::int16_t rows);
void set_line_mode(std::int16_t rows);
void move_cursor(std::int16_t x, std::int16_t y);
void put_char(std::int16_t code);
void guard_before(int offset);
void guard_after(int offset);
void fill_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::int16_t attribute);
void draw_hline(std::int16_t x1, std::int16_t y, std::int16_t x2, std::int16_t left,
                std::int16_t right);
void draw_vline(std::int16_t x, std::int16_t y1, std::int16_t y2);
void draw_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void fill_attribute(std::int16_t x1, std::int16_t x2, std::int16_t y, std::int16_t attribute,
                    std::int16_t mode);
void copy_row(std::int16_t x1, std::int16_t x2, std::int16_t from_row, std::int16_t to_row);
void clear_span(std::int16_t count);
void clear_at(std::int16_t x, std::int16_t y, std::int16_t count);
void save_screen();
void restore_screen();
void set_cursor_blink(std::int16_t blink);

}  // namespace nzk
