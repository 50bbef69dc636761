// The path of the file on display: the title row shows it, the loader opens it, the file
// command saves and restores it.
#pragma once

#include <cstdint>

namespace nzk {

constexpr int file_name_size = 80;
extern char file_name[file_name_size];
// 1 while `file_name` holds the start of a command-line name too long for it.
extern std::int16_t file_name_cut;

}  // namespace nzk
