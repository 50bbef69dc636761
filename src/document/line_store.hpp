// The document: the whole file as display lines already wrapped to the window.
#pragma once

#include <cstdint>

namespace nzk {

struct LineStore {
    char** lines;
    std::int16_t count;
    char* source;
};

extern LineStore line_store;

constexpr int read_buffer_size = 1000;
constexpr int split_buffer_size = 162;
extern char read_buffer[read_buffer_size];
extern char split_buffer[split_buffer_size];
extern std::int16_t wrap_width;
extern std::int16_t eof_marked;

std::int16_t load_document();
std::int16_t split_chunk(std::int16_t is_last);
std::int16_t append_line(LineStore& store);
void free_lines();

}  // namespace nzk
