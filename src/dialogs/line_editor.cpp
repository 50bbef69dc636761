#include "dialogs/line_editor.hpp"

#include "screen/key_codes.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"

namespace nzk {

// Not yet editable: the field is shown, and any key leaves it as ESC would.
std::int16_t edit_line(std::int16_t x, std::int16_t y, char* text, std::int16_t length,
                       std::int16_t, std::int16_t edit_attribute, std::int16_t final_attribute,
                       std::int16_t, std::int16_t, std::int16_t) {
    set_attribute(edit_attribute);
    print_at(x, y, "%s", text);
    flush_keys();
    read_key();
    flush_keys();
    set_attribute(final_attribute);
    clear_at(x, y, length);
    print_at(x, y, "%s", text);
    return KEY_ESC;
}

}  // namespace nzk
