#include "app/loading.hpp"

#include <cstdint>

#include "app/program.hpp"
#include "dialogs/message_box.hpp"
#include "document/line_store.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "viewer/view_state.hpp"

namespace nzk {

namespace {

// A load shows how far it is once it has taken this long, and then this often.
constexpr std::uint64_t progress_after_ms = 200;
constexpr std::uint64_t progress_every_ms = 100;

std::uint64_t load_started_ms = 0;
std::uint64_t progress_shown_ms = 0;
int loading_stream = -1;

void show_progress(int stream) {
    std::uint64_t now = platform::dos_clock_ms();
    if (now - load_started_ms < progress_after_ms) return;
    if (progress_shown_ms != 0 && now - progress_shown_ms < progress_every_ms) return;
    progress_shown_ms = now;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    platform::text_progress(stream, done, total);
    show_loading_progress(done, total);
}

// While DOS waits for a pipe, the bytes that came so far are shown all the same.
void show_progress_while_idle() {
    show_progress(loading_stream);
}

}  // namespace

std::int16_t load_document() {
    int stream = open_document(file_name);
    if (stream < 0) {
        show_message(bad_file_name, message_row);
        return 1;
    }
    // The old lines are released only now that the new file is open.
    show_loading();
    load_started_ms = platform::dos_clock_ms();
    progress_shown_ms = 0;
    load_progress = show_progress;
    loading_stream = stream;
    platform::machine.idle_handler = show_progress_while_idle;
    read_document(stream);
    platform::machine.idle_handler = nullptr;
    load_progress = nullptr;
    view_state.line_count = line_store.count;
    view_state.line_array = line_store.lines;
    view_state.top = 0;
    view_state.cursor_row = 0;
    view_state.cursor_column = 0;
    // A document cut short by memory is shown, but the user is told where it ends.
    if (memory_cut == 1) show_message(document_cut, message_row, line_store.count);
    return 0;
}

}  // namespace nzk
