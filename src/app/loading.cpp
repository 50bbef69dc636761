#include "app/loading.hpp"

#include "app/program.hpp"
#include "dialogs/message_box.hpp"
#include "document/line_store.hpp"
#include "viewer/view_state.hpp"

namespace nzk {

std::int16_t load_document() {
    int stream = open_document(file_name);
    if (stream < 0) {
        show_message(bad_file_name, message_row);
        return 1;
    }
    // The old lines are released only now that the new file is open.
    show_loading();
    read_document(stream);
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
