#include "dialogs/message_box.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/settings.hpp"
#include "screen/key_codes.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"

namespace nzk {

std::int16_t message_row = 11;

namespace {

constexpr std::int16_t box_left = 21;
constexpr std::int16_t box_right = 58;
constexpr std::int16_t text_column = 22;
constexpr std::int16_t loading_top = 10;
constexpr std::int16_t loading_bottom = 14;
constexpr std::int16_t loading_text_row = 12;
constexpr std::int16_t progress_row = 13;
constexpr int bar_cells = 15;            // full-width characters
constexpr char bar_done[] = "\x81\xA1";  // "■"
constexpr char bar_left[] = "\x81\xA0";  // "□"
// "%llu バイト"
constexpr char bytes_read[] =
    "%llu \x83o\x83"
    "C\x83g";

// One text per MessageKind, 36 columns each; the last, with its number, as few as 26, and
// is centred.
constexpr int message_kinds = 4;
constexpr char message_texts[message_kinds][37] = {
    // "   終わりますよ(Yes->CR：No->ESC)   "
    "   \x8FI\x82\xED\x82\xE8\x82\xDC\x82\xB7\x82\xE6(Yes->CR\x81"
    "FNo->ESC)   ",
    // "  ファイル名が間違っています(^_^;)  "
    "  \x83t\x83@\x83"
    "C\x83\x8B\x96\xBC\x82\xAA\x8A\xD4\x88\xE1\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7(^_^;)  ",
    // "    文字列が見つかりませんでした    "
    "    \x95\xB6\x8E\x9A\x97\xF1\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
    "\x82\xC5\x82\xB5\x82\xBD    ",
    // "メモリ不足: %d行目で打ち切り"
    "\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB: %d\x8Ds\x96\xDA\x82\xC5\x91\xC5\x82\xBF"
    "\x90\xD8\x82\xE8",
};
constexpr int text_columns = 36;

// `text`, a column a byte, centred in the box's columns; a wider one as it is.
void centre(char* out, std::size_t size, const char* text) {
    int width = static_cast<int>(std::strlen(text));
    int left = width < text_columns ? (text_columns - width) / 2 : 0;
    int right = width < text_columns ? text_columns - width - left : 0;
    std::snprintf(out, size, "%*s%s%*s", left, "", text, right, "");
}

// "         ファイル読み込み中         "
constexpr char loading_notice[] =
    "         \x83t\x83@\x83"
    "C\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86         ";

}  // namespace

std::int16_t show_message(std::int16_t kind, std::int16_t row, std::int32_t number) {
    bool quit = kind == quit_confirm;
    std::int16_t box = settings.colours[quit ? quit_box : error_box];
    std::int16_t text = settings.colours[quit ? quit_text : error_text];
    // A kind outside the table gets an error box without a text.
    const char* message = (kind >= 0 && kind < message_kinds) ? message_texts[kind] : "";
    char numbered[64];
    if (kind == document_cut) {
        char line[48];
        std::snprintf(line, sizeof line, message, static_cast<int>(number));
        centre(numbered, sizeof numbered, line);
        message = numbered;
    }

    show_cursor(0);
    save_screen();
    fill_box(box_left, row, box_right, static_cast<std::int16_t>(row + 2), box);
    set_attribute(text);
    print_at(text_column, static_cast<std::int16_t>(row + 1), "%s", message);
    buzz(beep_length);
    std::int16_t key = read_key();
    std::int16_t result = key;
    if (quit) result = (key == KEY_RETURN || key == 'Y' || key == 'y') ? KEY_ESC : 0;
    flush_keys();  // the rest of a function key's byte pair
    restore_screen();
    return result;
}

void show_loading() {
    show_cursor(0);
    // The fill covers the same rectangle as the frame, so it has to come first.
    fill_box(box_left, loading_top, box_right, loading_bottom, settings.colours[loading_text]);
    set_attribute(settings.colours[loading_frame]);
    draw_frame(box_left, loading_top, box_right, loading_bottom);
    set_attribute(settings.colours[loading_text]);
    print_at(text_column, loading_text_row, "%s", loading_notice);
}

void show_loading_progress(std::uint64_t done, std::uint64_t total) {
    // 36 columns: " ", the bar of 30, " ", "100%"; or the bytes read, centred.
    char line[64];
    if (total > 0) {
        // A file that grew while it is read is at its end, as far as anyone can tell.
        int percent = done >= total ? 100 : static_cast<int>(done * 100 / total);
        int filled = percent * bar_cells / 100;
        int n = std::snprintf(line, sizeof line, " ");
        for (int i = 0; i < bar_cells; ++i) {
            std::memcpy(line + n, i < filled ? bar_done : bar_left, 2);
            n += 2;
        }
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %3d%%", percent);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, bytes_read, static_cast<unsigned long long>(done));
        centre(line, sizeof line, text);
    }
    set_attribute(settings.colours[loading_text]);
    print_at(text_column, progress_row, "%s", line);
}

}  // namespace nzk
