/*
 * Searches from the line under the cursor and turns the outcome into a highlighted hit or the
 * not-found box; an empty search string returns early with the view unchanged.
 */
#include "app/searching.hpp"

#include "dialogs/message_box.hpp"
#include "document/search.hpp"
#include "viewer/view_state.hpp"

namespace nzk {

namespace {

std::int16_t show(SearchHit hit) {
    if (hit.line >= 0) {
        show_hit(hit.line, hit.index);
    } else {
        show_message(not_found, message_row);
    }
    return 0;
}

std::int32_t cursor_line() {
    return view_state.top + view_state.cursor_row;
}

}  // namespace

std::int16_t search_forward() {
    if (search_string[0] == 0) return 1;
    return show(next_hit_forward(view_state.line_array, view_state.line_count, cursor_line()));
}

std::int16_t search_backward() {
    if (search_string[0] == 0) return 1;
    return show(next_hit_backward(view_state.line_array, view_state.line_count, cursor_line()));
}

}  // namespace nzk
