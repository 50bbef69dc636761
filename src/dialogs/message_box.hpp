// One-line message boxes over the screen, and the loading notice.
#pragma once

#include <cstdint>

namespace nzk {

enum MessageKind : std::int16_t {
    quit_confirm = 0,
    bad_file_name = 1,
    not_found = 2,
    document_cut = 3,  // memory ran out: the document ends at line `number`
};

extern std::int16_t message_row;

// `number` is the line that `document_cut` names; the other kinds show no number.
std::int16_t show_message(std::int16_t kind, std::int16_t row, std::int32_t number = 0);
void show_loading();
// How far the load is, in the loading box under its text: a bar and a percentage of
// `total` bytes, or the bytes `done` where the total is not known (0).
void show_loading_progress(std::uint64_t done, std::uint64_t total);

}  // namespace nzk
