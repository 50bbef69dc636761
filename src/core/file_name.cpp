#include "core/file_name.hpp"

namespace nzk {

char file_name[file_name_size];
std::int16_t file_name_cut = 0;

}  // namespace nzk
