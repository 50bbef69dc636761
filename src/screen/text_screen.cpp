/*
 * Keeps the state of the text screen in text_screen and draws by storing bytes straight into the
 * code and attribute planes. init_text_screen must run first, since it supplies the plane pointers
 * and the cell step that offsets are computed from. Drawing goes through store_code and
 * store_attribute, which drop offsets outside a plane, while mode, cursor and clearing requests go
 * to the platform layer. Text writers call guard_before ahead of their stores and guard_after
 * behind them, so that no half of a double-width character is left standing.
 */
#include "screen/text_screen.hpp"

#include <cstdint>

#include "platform/machine.hpp"

namespace nzk {

TextScreen text_screen;
std::uint8_t screen_save[8192];

namespace {

constexpr int plane_size = 4096;
constexpr int saved_bytes = 4095;  // the last byte of each plane is left out

// Bounds the plane, not the row: an x past the right edge still lands on a later row.
bool in_plane(int offset) {
    return offset >= 0 && offset < plane_size;
}

int row_base(int y) {
    return y * 160;
}

// The step is 2 bytes in 80 columns and 4 in 40, so x = 10, y = 2 gives 340 or 360.
int cell_offset(int x, int y) {
    return row_base(y) + x * text_screen.cell_step;
}

void send_sequence(const char* sequence) {
    for (const char* p = sequence; *p != 0; ++p) {
        platform::dos_console_out(static_cast<std::uint8_t>(*p));
    }
}

// Zeroes code and attribute alike, unlike clear_span, which writes spaces in the current
// attribute.
void blank_cell(int offset) {
    store_code(offset, 0, 0);
    store_attribute(offset, 0);
}

void copy_plane_bytes(std::uint8_t* plane, int source, int target, int count) {
    if (plane == nullptr || count <= 0) return;
    // Copy in the direction that survives an overlap, like a block move.
    if (target <= source) {
        for (int j = 0; j < count; ++j) {
            // Each byte is tested by itself, so a copy partly outside the plane still moves the
            // part inside.
            if (in_plane(source + j) && in_plane(target + j)) plane[target + j] = plane[source + j];
        }
    } else {
        for (int j = count - 1; j >= 0; --j) {
            if (in_plane(source + j) && in_plane(target + j)) plane[target + j] = plane[source + j];
        }
    }
}

// Records the values for later; they reach the ports at the next set_cursor_form.
void set_form_parameters(std::int16_t rows) {
    if (rows == 20) {
        text_screen.form_p1 = 0x93;
        text_screen.form_p2 = 0x0A;
        text_screen.form_p3 = 0x9B;
    } else {
        text_screen.form_p1 = 0x8F;
        text_screen.form_p2 = 0x08;
        text_screen.form_p3 = 0x7B;
    }
}

}  // namespace

void store_code(int offset, std::uint8_t first, std::uint8_t second) {
    if (text_screen.code_plane == nullptr) return;
    // The two bytes are checked separately: at offset 4095 the first is stored and the second
    // dropped.
    if (in_plane(offset)) text_screen.code_plane[offset] = first;
    if (in_plane(offset + 1)) text_screen.code_plane[offset + 1] = second;
}

void store_attribute(int offset, std::uint8_t attribute) {
    if (text_screen.attribute_plane == nullptr || !in_plane(offset)) return;
    text_screen.attribute_plane[offset] = attribute;
}

std::uint8_t code_byte(int offset) {
    if (text_screen.code_plane == nullptr || !in_plane(offset)) return 0;
    return text_screen.code_plane[offset];
}

std::uint8_t attribute_byte(int offset) {
    if (text_screen.attribute_plane == nullptr || !in_plane(offset)) return 0;
    return text_screen.attribute_plane[offset];
}

void init_text_screen() {
    text_screen.columns = 80;
    text_screen.rows = 25;
    text_screen.mode_byte = 0x07;
    text_screen.cursor_x = 0;
    text_screen.cursor_y = 0;
    text_screen.cursor_form = 0;
    text_screen.graph_mode = 0;
    text_screen.current_attribute = 0xE1;
    text_screen.cell_step = 2;
    text_screen.form_p1 = 0x8F;
    text_screen.form_p2 = 0x08;
    text_screen.form_p3 = 0x7B;
    text_screen.code_plane = platform::machine.code_plane;
    text_screen.attribute_plane = platform::machine.attribute_plane;
}

// The attribute and mode byte are set first because set_screen_mode clears the screen and sends
// the remembered mode byte again. Form 0 must precede show_cursor, which reapplies the recorded
// form.
void reset_screen() {
    set_attribute(0xE1);
    write_mode_byte(0x07);
    set_screen_mode(80, 25);
    set_cursor_form(0);
    show_cursor(1);
}

void clear_screen() {
    platform::con_clear_screen(2);
    text_screen.cursor_x = 0;
    text_screen.cursor_y = 0;
    write_mode_byte(text_screen.mode_byte);
}

void set_attribute(std::int16_t attribute) {
    platform::con_set_attribute(static_cast<std::uint8_t>(attribute));
    // Kept here as well because direct plane stores bypass the console's own attribute.
    text_screen.current_attribute = attribute;
}

void show_cursor(std::int16_t on) {
    if (on == 1) {
        send_sequence("\x1b[>5l");
        set_cursor_form(text_screen.cursor_form);
    } else {
        send_sequence("\x1b[>5h");
    }
}

void set_cursor_form(std::int16_t form) {
    platform::port_out(0x62, 0x4B);
    platform::port_out(0x60, static_cast<std::uint8_t>(text_screen.form_p1));
    // Just the middle parameter depends on the form; the other two come from the current line
    // mode.
    platform::port_out(0x60, form == 1 ? static_cast<std::uint8_t>(text_screen.form_p2) : 0x00);
    platform::port_out(0x60, static_cast<std::uint8_t>(text_screen.form_p3));
    text_screen.cursor_form = form;
}

void write_mode_byte(std::int16_t value) {
    platform::port_out(0x68, static_cast<std::uint8_t>(value));
    // Remembered so that clear_screen and set_screen_mode can send it again.
    text_screen.mode_byte = value;
}

// Clears before switching, which also homes the cursor. 40 columns set bit 1 and 20 rows bit 0, so
// 40 by 20 passes 3; other values count as 80 and 25.
void set_screen_mode(std::int16_t columns, std::int16_t rows) {
    clear_screen();
    std::uint8_t bits = 0;
    if (columns == 40) {
        bits |= 2;
        text_screen.cell_step = 4;
    } else {
        text_screen.cell_step = 2;
    }
    if (rows == 20) bits |= 1;
    set_form_parameters(rows);
    platform::crt_set_mode(bits);
    text_screen.columns = columns;
    text_screen.rows = rows;
    write_mode_byte(text_screen.mode_byte);
}

// Changes the row count by escape sequence, without the clearing and cell step change of
// set_screen_mode.
void set_line_mode(std::int16_t rows) {
    send_sequence(rows == 20 ? "\x1b[>3h" : "\x1b[>3l");
    set_form_parameters(rows);
    text_screen.rows = rows;
}

void move_cursor(std::int16_t x, std::int16_t y) {
    text_screen.cursor_y = y;
    text_screen.cursor_x = x;
    // The console is given a column in two-byte units: x = 10 becomes 20 in 40-column mode.
    int column = x * text_screen.cell_step / 2;
    platform::con_set_cursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(y));
}

// If the cell about to be overwritten is a right half, its left half would be orphaned, so the
// cell before it is blanked. Must run before the store, which destroys the evidence.
void guard_before(int offset) {
    if (code_byte(offset + 1) & 0x80) blank_cell(offset - text_screen.cell_step);
}

// Takes the offset just past the written cells. A right half there has lost its left half and is
// blanked.
void guard_after(int offset) {
    if (code_byte(offset + 1) & 0x80) blank_cell(offset);
}

void put_char(std::int16_t code) {
    int s = cell_offset(text_screen.cursor_x, text_screen.cursor_y);
    guard_before(s);
    store_code(s, static_cast<std::uint8_t>(code), 0);
    store_attribute(s, static_cast<std::uint8_t>(text_screen.current_attribute));
    s += text_screen.cell_step;
    guard_after(s);
    text_screen.cursor_x = static_cast<std::int16_t>(text_screen.cursor_x + 1);
}

void fill_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::int16_t attribute) {
    if (y1 > y2) return;
    const int step = text_screen.cell_step;
    for (int y = y1; y <= y2; ++y) {
        int s = row_base(y) + x1 * step;
        int e = row_base(y) + x2 * step;
        guard_before(s);
        // Only offsets inside the plane can change; skip the rest instead of walking them.
        int first = s;
        // Starts at the plane's edge with the same parity as s, so codes stay on even bytes.
        if (first < 0) first = (s & 1);
        int last = e < plane_size ? e : plane_size - 1;
        for (int i = first; i <= last; i += 2) {
            store_code(i, 0, 0);
            store_attribute(i, static_cast<std::uint8_t>(attribute));
        }
        // x2 is inclusive, so the first cell after the box is one step beyond e.
        guard_after(e + step);
    }
}

void draw_hline(std::int16_t x1, std::int16_t y, std::int16_t x2, std::int16_t left,
                std::int16_t right) {
    move_cursor(x1, y);
    put_char(left);
    if (x1 + 1 < x2) {
        // put_char advances the cursor, so no further moves are needed: x1 = 2, x2 = 5 puts the
        // ends at 2 and 5 and two line cells between.
        for (int n = x2 - x1 - 1; n > 0; --n) put_char(FRAME_HLINE);
    }
    put_char(right);
}

void draw_vline(std::int16_t x, std::int16_t y1, std::int16_t y2) {
    // Leaves out both end rows, where draw_frame has already put the corners.
    for (int y = y1 + 1; y < y2; ++y) {
        move_cursor(x, static_cast<std::int16_t>(y));
        put_char(FRAME_VLINE);
    }
}

void draw_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    draw_hline(x1, y1, x2, FRAME_TOP_LEFT, FRAME_TOP_RIGHT);
    draw_hline(x1, y2, x2, FRAME_BOTTOM_LEFT, FRAME_BOTTOM_RIGHT);
    draw_vline(x1, y1, y2);
    draw_vline(x2, y1, y2);
}

void fill_attribute(std::int16_t x1, std::int16_t x2, std::int16_t y, std::int16_t attribute,
                    std::int16_t mode) {
    // Always 80 two-byte cells a row, whatever the column mode.
    auto value = static_cast<std::uint8_t>(attribute);
    for (int i = (y * 80 + x1) * 2; i <= (y * 80 + x2) * 2; i += 2) {
        if (!in_plane(i)) continue;
        // Mode 1 adds bits to what is there (E1h with 04h gives E5h); other modes replace it.
        // Codes stay untouched, so no guards are needed.
        store_attribute(i,
                        mode == 1 ? static_cast<std::uint8_t>(attribute_byte(i) | value) : value);
    }
}

void copy_row(std::int16_t x1, std::int16_t x2, std::int16_t from_row, std::int16_t to_row) {
    const int step = text_screen.cell_step;
    // Both ends count: columns 0 to 79 at step 2 make 160 bytes.
    int count = (x2 - x1 + 1) * step;
    int source = row_base(from_row) + x1 * step;
    int target = row_base(to_row) + x1 * step;
    copy_plane_bytes(text_screen.code_plane, source, target, count);
    copy_plane_bytes(text_screen.attribute_plane, source, target, count);
}

void clear_span(std::int16_t count) {
    int s = cell_offset(text_screen.cursor_x, text_screen.cursor_y);
    guard_before(s);
    int written = 0;
    // A count of 0 or less writes nothing and leaves the cursor in place, though both guards still
    // run.
    for (int n = count; n > 0; --n) {
        store_code(s, 0x20, 0);
        store_attribute(s, static_cast<std::uint8_t>(text_screen.current_attribute));
        s += text_screen.cell_step;
        ++written;
    }
    guard_after(s);
    text_screen.cursor_x = static_cast<std::int16_t>(text_screen.cursor_x + written);
}

void clear_at(std::int16_t x, std::int16_t y, std::int16_t count) {
    move_cursor(x, y);
    clear_span(count);
}

void save_screen() {
    for (int i = 0; i < saved_bytes; ++i) {
        screen_save[i] = code_byte(i);
        // Attributes start at 4096, in the second half of the buffer; restore_screen relies on the
        // same layout.
        screen_save[plane_size + i] = attribute_byte(i);
    }
}

void restore_screen() {
    // Needs both planes, so that codes are not restored without their attributes.
    if (text_screen.code_plane == nullptr || text_screen.attribute_plane == nullptr) return;
    for (int i = 0; i < saved_bytes; ++i) {
        text_screen.code_plane[i] = screen_save[i];
        text_screen.attribute_plane[i] = screen_save[plane_size + i];
    }
}

void set_cursor_blink(std::int16_t blink) {
    // The call takes the opposite sense: blink 0 passes 1, other values pass 0.
    platform::crt_cursor_blink(blink == 0 ? 1 : 0);
    platform::crt_cursor_on();
}

}  // namespace nzk
