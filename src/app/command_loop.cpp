#include "app/command_loop.hpp"

#include <cstdint>

#include "dialogs/message_box.hpp"
#include "viewer/view_state.hpp"

namespace nzk {

void command_loop() {
    for (;;) {
        std::int16_t code = view_document(view_state);
        view_state.highlight = 0;  // a search hit stays marked only until the loop returns
        if (code == 0x1B || code == 'Q') {
            if (show_message(quit_confirm, message_row) == 0x1B) return;
        }
    }
}

}  // namespace nzk
