#include "document/search.hpp"

namespace nzk {

char search_string[search_string_size];
std::int16_t search_pos;
std::int16_t last_hit_pos;

// The scans over the display lines are still to come; until then nothing is searched.
std::int16_t search_forward() {
    return search_string[0] == 0 ? 1 : 0;
}

std::int16_t search_backward() {
    return search_string[0] == 0 ? 1 : 0;
}

}  // namespace nzk
