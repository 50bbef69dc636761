// A file's bytes loaded as the document in a window of 1, 3, 40 or 80 columns, and every
// display line drawn. The display lines must hold the file's text in order, each one within
// the window unless it is a single character wider than the window, and the drawing must
// leave every cell outside the window as it was (but for the guard before it).
//
// Header: byte 0 picks the width (bits 0-1), the TAB width the lines are split with (bits
// 2-3) and the one they are drawn with (bits 4-5), the marks (bit 6) and a heap limit (bit
// 7); byte 1 the window's left column, byte 2 the heap limit in 64-byte units.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/loading.hpp"
#include "app/program.hpp"
#include "core/settings.hpp"
#include "document/line_store.hpp"
#include "fuzz_support.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "text/sjis.hpp"
#include "viewer/render_line.hpp"
#include "viewer/view_state.hpp"

using namespace nzk;

namespace {

constexpr std::int16_t widths[4] = {1, 3, 40, 80};
constexpr std::int16_t tab_widths[4] = {1, 3, 8, 79};
constexpr std::int16_t top_row = 1;
constexpr std::int16_t bottom_row = 23;
constexpr std::uint8_t untouched = 0x5A;

// What text mode reads of the file (CR LF as LF, nothing from 1Ah on), and the EOF byte the
// document always ends with.
std::string document_text(const std::uint8_t* p, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n && p[i] != 0x1A; ++i) {
        if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') continue;
        text.push_back(static_cast<char>(p[i]));
    }
    return text + '\x1A';
}

// Columns and the size in bytes of the first character, as the lines are split.
struct Measure {
    int columns;
    int first_size;
};
Measure measure(const char* line, std::int16_t tab) {
    Measure m{0, 0};
    for (int i = 0; line[i] != 0;) {
        auto b = static_cast<std::uint8_t>(line[i]);
        int size = 1;
        if (is_lead_byte(b) == 1 && line[i + 1] != 0) {
            size = 2;
            m.columns += is_narrow_double(make_word(b, line[i + 1])) == 1 ? 1 : 2;
        } else if (b == '\t') {
            m.columns = next_tab_stop(static_cast<std::int16_t>(m.columns), tab);
        } else {
            m.columns += 1;
        }
        if (i == 0) m.first_size = size;
        i += size;
    }
    return m;
}

// The first cell outside the window that the drawing changed, or -1.
int changed_outside(int left, int right) {
    const auto& vram = platform::machine;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (row >= top_row && row <= bottom_row && column >= left && column <= right) continue;
            int offset = row * 160 + column * 2;
            // Every write blanks the cell before it in VRAM (the last of the row above, for a
            // window at column 0) when its first cell reads as a right half (bit 7 of the
            // second byte), which a line drawn there before may leave.
            int next = row * 80 + column + 1;
            bool guarded = next / 80 >= top_row && next / 80 <= bottom_row && next % 80 == left;
            if (guarded && vram.code_plane[offset] == 0 && vram.code_plane[offset + 1] == 0 &&
                vram.attribute_plane[offset] == 0) {
                continue;
            }
            if (vram.code_plane[offset] != untouched || vram.code_plane[offset + 1] != untouched ||
                vram.attribute_plane[offset] != untouched) {
                return offset;
            }
        }
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScriptedHost host;
    static fuzz::HostFile file;
    fuzz::reset_program(host);
    // The bytes as they are: the lines are held against them (the conversion of other
    // encodings has a target of its own).
    platform::set_text_encoding(platform::Encoding::sjis);

    fuzz::Bytes in(data, size);
    std::uint8_t choice = in.take();
    std::uint8_t left_byte = in.take();
    std::uint8_t heap_byte = in.take();
    std::int16_t width = widths[choice & 3];
    std::int16_t split_tab = tab_widths[choice >> 2 & 3];
    std::int16_t draw_tab = tab_widths[choice >> 4 & 3];
    bool marks = (choice & 0x40) != 0;
    bool limited = (choice & 0x80) != 0;
    std::int16_t left = static_cast<std::int16_t>(left_byte % (81 - width));
    std::int16_t right = static_cast<std::int16_t>(left + width - 1);

    settings.positions[window_left] = left;
    settings.positions[window_right] = right;
    settings.positions[window_top] = top_row;
    settings.positions[window_bottom] = bottom_row;
    settings.switches[tab_width] = split_tab;
    for (int k = show_space; k <= show_control; ++k) {
        settings.switches[k] = marks ? settings.colours[space_mark + k - show_space] : -1;
    }
    wrap_width = width;
    if (limited) platform::machine.heap_limit = 1 + heap_byte * std::size_t{64};

    // A narrow window makes a line of almost every byte, and the store grows its array one
    // line at a time: under ASan every growth is a copy, so a long text in a narrow window
    // takes quadratic time. Past the first chunk boundary (999 bytes) it shows nothing new.
    std::size_t length = width < 40 && in.rest_size() > 1100 ? 1100 : in.rest_size();
    file.write(in.rest(), length);
    // Bytes that make an archive are a folder, and compressed ones read as what they hold
    // (fuzz_archives takes those): the lines are held against the bytes of the others.
    if (!platform::reads_as_itself(file.dos_path())) return 0;
    std::strcpy(file_name, file.dos_path());
    // A document cut by the heap's limit is told in a box that waits for this key.
    host.keys.clear();
    host.keys.push_back(platform::KeyEvent::byte(' '));
    fuzz::check(load_document() == 0, "the file opens");
    fuzz::check(host.keys.empty() == (memory_cut == 1), "a cut document, and only one, is told");
    fuzz::check(limited || memory_cut == 0, "only a limited heap cuts the document");

    // The lines in order are the text, or a beginning of it when memory ran out.
    std::string joined;
    for (std::int32_t i = 0; i < view_state.line_count; ++i) {
        const char* line = view_state.line_array[i];
        std::size_t bytes = std::strlen(line);
        fuzz::check(bytes > 0 && bytes <= 160, "a display line holds 1 to 160 bytes");
        Measure m = measure(line, split_tab);
        fuzz::check(m.columns <= width || static_cast<std::size_t>(m.first_size) == bytes,
                    "a display line fits the window or is one character");
        joined += line;
    }
    if (std::memchr(in.rest(), 0, length) == nullptr) {
        std::string text = document_text(in.rest(), length);
        fuzz::check(limited ? text.compare(0, joined.size(), joined) == 0 : joined == text,
                    "the display lines hold the text");
    }

    std::memset(platform::machine.code_plane, untouched, platform::vram_plane_size);
    std::memset(platform::machine.attribute_plane, untouched, platform::vram_plane_size);
    settings.switches[tab_width] = draw_tab;
    for (view_state.top = 0; view_state.top < view_state.line_count;
         view_state.top += page_rows()) {
        redraw_window(view_state);
    }
    int changed = changed_outside(left, right);
    if (changed >= 0) {
        std::fprintf(stderr, "cell %d of row %d\n", changed % 160 / 2, changed / 160);
        fuzz::check(false, "drawing stays inside the window");
    }
    // Released now rather than by the next reset: libFuzzer checks an input that leaves
    // blocks allocated for leaks, which takes longer than the input.
    free_lines();
    line_store.lines = nullptr;
    line_store.count = 0;
    return 0;
}
