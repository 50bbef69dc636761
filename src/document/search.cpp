#include "document/search.hpp"

namespace nzk {

char search_string[search_string_size];
std::int16_t search_pos;
std::int16_t last_hit_pos;

}  // namespace nzk
