#include "dialogs/file_dialog.hpp"

#include "screen/key_codes.hpp"

namespace nzk {

// The directory grid is not built yet: the dialog is left at once, as with ESC.
std::int16_t choose_file(char*, const char*) {
    return KEY_ESC;
}

}  // namespace nzk
