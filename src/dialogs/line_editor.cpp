#include "dialogs/line_editor.hpp"

#include "screen/key_codes.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"
#include "text/sjis.hpp"

namespace nzk {

LineEditor line_editor;

namespace {

LineEditor& editor = line_editor;

constexpr std::int16_t KEY_ERASE_TO_END = 0x0B;    // CTRL+K
constexpr std::int16_t KEY_ERASE_TO_START = 0x15;  // CTRL+U

char display_buffer[2 * max_field_length + 1];

// A byte read as the second byte of a character that cannot be one: it is a key of its own.
std::int16_t held_key = -1;

void set_cell(int i, std::uint8_t byte1, std::uint8_t byte2, std::uint8_t kind) {
    editor.cell_byte1[i] = byte1;
    editor.cell_byte2[i] = byte2;
    editor.cell_class[i] = kind;
}

void make_empty(int i) {
    set_cell(i, ' ', 0, CELL_EMPTY);
}

void copy_cell(int to, int from) {
    set_cell(to, editor.cell_byte1[from], editor.cell_byte2[from], editor.cell_class[from]);
}

void terminate_at(int i) {
    set_cell(i, 0, 0, CELL_EMPTY);
}

// The keys that move the cursor or edit the text: one of them first keeps the initial text.
constexpr std::int16_t moving_or_editing_keys[] = {
    KEY_RIGHT,        KEY_INS,      KEY_DEL,  KEY_BACKSPACE,     KEY_LAST_PAGE,
    KEY_ERASE_TO_END, KEY_HOME_CLR, KEY_LEFT, KEY_ERASE_TO_START};

bool moves_or_edits(std::int16_t key) {
    for (std::int16_t k : moving_or_editing_keys) {
        if (key == k) return true;
    }
    return false;
}

bool is_trail_byte(std::int16_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

int first_empty_cell() {
    for (int i = 0; i < editor.field_length; ++i) {
        if (editor.cell_class[i] == CELL_EMPTY) return i;
    }
    return -1;
}

void find_text_end() {
    int i = first_empty_cell();
    editor.text_end = static_cast<std::int16_t>(i < 0 ? editor.field_length - 1 : i);
}

int text_bytes() {
    int bytes = 0;
    for (int i = 0; i < editor.field_length; ++i) {
        if (editor.cell_class[i] == CELL_EMPTY) continue;
        bytes += editor.cell_class[i] == CELL_NARROW_DOUBLE ? 2 : 1;
    }
    return bytes;
}

// The half of a full-width character that an overwrite left behind becomes a space; a left
// half whose right half was pushed out of the field goes with it.
void repair_halves() {
    for (int i = 0; i < editor.field_length; ++i) {
        if (editor.cell_class[i] == CELL_WIDE_RIGHT &&
            (i == 0 || editor.cell_class[i - 1] != CELL_WIDE_LEFT)) {
            set_cell(i, ' ', 0, CELL_SINGLE);
        } else if (editor.cell_class[i] == CELL_WIDE_LEFT &&
                   (i + 1 >= editor.field_length || editor.cell_class[i + 1] != CELL_WIDE_RIGHT)) {
            bool text_follows =
                i + 1 < editor.field_length && editor.cell_class[i + 1] != CELL_EMPTY;
            if (text_follows) {
                set_cell(i, ' ', 0, CELL_SINGLE);
            } else {
                make_empty(i);
            }
        }
    }
}

std::int16_t next_field_key(bool& clicked) {
    clicked = held_key < 0;
    if (held_key >= 0) {
        std::int16_t key = held_key;
        held_key = -1;
        return key;
    }
    return read_key();
}

void field_cursor_left(std::int16_t shift) {
    if (shift == 1) {
        editor.cursor = 0;
    } else if (editor.cursor > 0) {
        --editor.cursor;
        if (editor.cursor > 0 && editor.cell_class[editor.cursor] == CELL_WIDE_RIGHT)
            --editor.cursor;
    }
}

void field_cursor_right(std::int16_t shift) {
    if (shift == 1) {
        editor.cursor = editor.text_end;
        return;
    }
    int step = editor.cell_class[editor.cursor] == CELL_WIDE_LEFT ? 2 : 1;
    if (editor.cursor + step <= editor.field_length - 1 &&
        editor.cursor + step <= editor.text_end) {
        editor.cursor = static_cast<std::int16_t>(editor.cursor + step);
    }
}

// After a change from cell `first` on: no half character is left, and the row is drawn
// again from a character boundary before it (a repaired left half may lie just before).
// The cursor never stands past the first empty cell: a delete on the right half of the
// last character would leave it there, and what is typed next would not be part of the text.
void changed_from(int first) {
    repair_halves();
    find_text_end();
    if (editor.cursor > editor.text_end) editor.cursor = editor.text_end;
    int from = first > 0 ? first - 1 : 0;
    if (from > 0 && editor.cell_class[from] == CELL_WIDE_RIGHT) --from;
    draw_cells(static_cast<std::int16_t>(from));
}

// SHIFT+right on a full field can put the cursor on the right half of a character: the
// deletes then cut it, and the repair takes the rest.
void delete_at_cursor() {
    show_cursor(0);
    close_gap(editor.cell_class[editor.cursor] == CELL_WIDE_LEFT ? 2 : 1);
    changed_from(editor.cursor);
}

// Places one or two cells at the cursor, unless the text would then not fit the caller's
// buffer.
void place(int n, std::uint8_t byte1, std::uint8_t byte2, std::uint8_t kind) {
    LineEditor before = editor;
    show_cursor(0);
    if (editor.replace_text == 1) {
        editor.replace_text = 0;
        editor.cursor = 0;
        for (int i = 0; i < editor.field_length; ++i) make_empty(i);
    }
    open_gap(static_cast<std::int16_t>(n));
    if (n == 2) {
        set_cell(editor.cursor, byte1, 0, CELL_WIDE_LEFT);
        set_cell(editor.cursor + 1, byte2, 0, CELL_WIDE_RIGHT);
    } else {
        set_cell(editor.cursor, byte1, byte2, kind);
    }
    repair_halves();
    if (text_bytes() > editor.text_limit) {
        editor = before;
        show_cursor(1);
        return;
    }
    changed_from(editor.cursor);
    if (editor.cursor < editor.field_length - n)
        editor.cursor = static_cast<std::int16_t>(editor.cursor + n);
}

}  // namespace

int pack_cells(std::int16_t first, char* out, int size) {
    int n = 0;
    if (size <= 0) return 0;
    for (int i = first; i >= 0 && i <= max_field_length; ++i) {
        std::uint8_t b1 = editor.cell_byte1[i];
        if (b1 == 0) break;
        std::uint8_t b2 = editor.cell_byte2[i];
        int bytes = b2 != 0 ? 2 : 1;
        // A full-width character goes whole or not at all.
        if (editor.cell_class[i] == CELL_WIDE_LEFT) bytes = 2;
        if (n + bytes > size - 1) break;
        out[n++] = static_cast<char>(b1);
        if (b2 != 0) out[n++] = static_cast<char>(b2);
        if (editor.cell_class[i] == CELL_WIDE_LEFT && i < max_field_length &&
            editor.cell_byte1[i + 1] != 0) {
            out[n++] = static_cast<char>(editor.cell_byte1[++i]);
        }
    }
    out[n] = 0;
    return n;
}

void unpack_cells(const char* text) {
    int c = 0;
    for (int i = 0; text[i] != 0 && c < editor.field_length;) {
        auto b = static_cast<std::uint8_t>(text[i]);
        if (is_lead_byte(b) == 1) {
            auto t = static_cast<std::uint8_t>(text[i + 1]);
            if (t == 0) break;  // half a character at the end is no character
            if (is_narrow_double(make_word(b, t)) == 1) {
                set_cell(c++, b, t, CELL_NARROW_DOUBLE);
            } else {
                if (c + 1 >= editor.field_length) break;  // a full-width character the field cuts
                set_cell(c++, b, 0, CELL_WIDE_LEFT);
                set_cell(c++, t, 0, CELL_WIDE_RIGHT);
            }
            i += 2;
        } else {
            set_cell(c++, b, 0, CELL_SINGLE);
            ++i;
        }
    }
    for (; c < editor.field_length; ++c) make_empty(c);
}

void open_gap(std::int16_t n) {
    if (editor.insert_mode != 1 || n <= 0) return;
    for (int i = editor.field_length - n - 1; i >= editor.cursor; --i) copy_cell(i + n, i);
}

void close_gap(std::int16_t n) {
    if (n < 0) n = 0;
    if (editor.cursor + n > editor.field_length)
        n = static_cast<std::int16_t>(editor.field_length - editor.cursor);
    if (editor.cursor + n == editor.field_length) {
        for (int i = editor.cursor; i < editor.field_length; ++i) make_empty(i);
        return;
    }
    for (int i = editor.cursor; i <= editor.field_length - n - 1; ++i) {
        copy_cell(i, i + n);
        make_empty(i + n);
    }
}

void insert_key(std::int16_t key) {
    auto k = static_cast<std::uint8_t>(key);
    if (editor.digits_only == 1) {
        if (k >= '0' && k <= '9') place(1, k, 0, CELL_SINGLE);
        return;
    }
    if (is_lead_byte(k) == 1) {
        std::int16_t s = read_key();
        if (!is_trail_byte(s)) {
            held_key = s;  // the lead byte alone is dropped
            return;
        }
        auto t = static_cast<std::uint8_t>(s);
        if (is_narrow_double(make_word(k, t)) == 1) {
            place(1, k, t, CELL_NARROW_DOUBLE);
        } else if (editor.cursor < editor.field_length - 1) {
            place(2, k, t, CELL_WIDE_LEFT);
        }
        return;
    }
    if (editor.no_blanks == 1 && k == ' ') return;
    place(1, k, 0, CELL_SINGLE);
}

void draw_cells(std::int16_t first) {
    pack_cells(first, display_buffer, sizeof display_buffer);
    move_cursor(static_cast<std::int16_t>(editor.field_x + first), editor.field_y);
    put_text(display_buffer);
    show_cursor(1);
}

std::int16_t edit_line(std::int16_t x, std::int16_t y, char* text, std::int16_t length,
                       std::int16_t cursor, std::int16_t edit_attribute,
                       std::int16_t final_attribute, std::int16_t digits_only,
                       std::int16_t no_blanks, std::int16_t text_size, std::int16_t replace_first) {
    if (length < 1) length = 1;
    if (length > max_field_length) length = max_field_length;
    editor.field_x = x;
    editor.field_y = y;
    editor.field_length = length;
    editor.digits_only = digits_only;
    editor.no_blanks = no_blanks;
    editor.insert_mode = 1;
    editor.replace_text = replace_first == 1 ? 1 : 0;
    int limit = text_size - 1;
    editor.text_limit = static_cast<std::int16_t>(limit < 0            ? 0
                                                  : limit > 2 * length ? 2 * length
                                                                       : limit);
    held_key = -1;

    unpack_cells(text);
    // An initial cursor beyond the text pads the text with spaces up to it.
    for (int i = first_empty_cell(); i >= 0 && i < cursor && i < length; ++i) {
        set_cell(i, ' ', 0, CELL_SINGLE);
    }
    terminate_at(length);
    set_attribute(edit_attribute);
    draw_cells(0);
    set_cursor_form(1);
    flush_keys();
    if (cursor < 0) cursor = 0;
    if (cursor > length - 1) cursor = static_cast<std::int16_t>(length - 1);
    if (cursor > 0 && editor.cell_class[cursor] == CELL_WIDE_RIGHT) --cursor;
    editor.cursor = cursor;

    std::int16_t key = 0;
    while (key != KEY_RETURN && key != KEY_ESC && key != KEY_DOWN) {
        move_cursor(static_cast<std::int16_t>(editor.field_x + editor.cursor), editor.field_y);
        find_text_end();
        bool click = false;
        key = next_field_key(click);
        if (click) key_click(click_length);
        if (moves_or_edits(key)) editor.replace_text = 0;
        switch (key) {
            case KEY_FUNCTION:
                read_key();  // its code character
                break;
            case KEY_RIGHT:
                field_cursor_right(shift_held());
                break;
            case KEY_INS:
                editor.insert_mode = static_cast<std::int16_t>(editor.insert_mode == 1 ? 0 : 1);
                set_cursor_form(editor.insert_mode == 1 ? 1 : 0);
                break;
            case KEY_DEL:
                delete_at_cursor();
                break;
            case KEY_BACKSPACE:
                if (editor.cursor > 0) {
                    field_cursor_left(shift_held());
                    delete_at_cursor();
                }
                break;
            case KEY_LAST_PAGE:  // SHIFT+HOME/CLR
                editor.cursor = 0;
                break;
            case KEY_ERASE_TO_END:
                show_cursor(0);
                for (int i = editor.cursor; i < editor.field_length; ++i) make_empty(i);
                changed_from(editor.cursor);
                break;
            case KEY_HOME_CLR:
                show_cursor(0);
                editor.cursor = 0;
                close_gap(0);
                draw_cells(0);
                break;
            case KEY_LEFT:
                field_cursor_left(shift_held());
                break;
            case KEY_ERASE_TO_START: {
                show_cursor(0);
                std::int16_t count = editor.cursor;
                editor.cursor = 0;
                close_gap(count);
                changed_from(0);
                break;
            }
            default:
                if (key >= 0x20) insert_key(key);
                break;
        }
    }

    if (key != KEY_ESC) {
        editor.cursor = 0;
        find_text_end();
        int end = first_empty_cell();
        terminate_at(end < 0 ? editor.field_length : end);
        pack_cells(0, text, text_size);
    }
    set_attribute(final_attribute);
    clear_at(x, y, editor.field_length);
    draw_cells(0);
    return key;
}

}  // namespace nzk
