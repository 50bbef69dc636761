// The document: the whole file as display lines already wrapped to the window.
#pragma once

#include <cstdint>

namespace nzk {

struct LineStore {
    char** lines;
    std::int32_t count;
    char* source;
};

extern LineStore line_store;

constexpr int read_buffer_size = 1000;
constexpr int split_buffer_size = 162;
extern char read_buffer[read_buffer_size];
extern char split_buffer[split_buffer_size];
extern std::int16_t wrap_width;
extern std::int16_t eof_marked;
// 1 when the last document read stopped because the heap could not hold another line:
// the lines stored until then are the document.
extern std::int16_t memory_cut;

// The file at `path` opened for loading, in text mode: a stream, or -1 when it cannot be
// opened (the store is then untouched).
int open_document(const char* path);
// Called now and then while a document is read, with its stream: the application shows
// how far the load is. Null for none.
extern void (*load_progress)(int stream);
// Replaces the store's lines by the display lines of the stream's text and closes the
// stream. 0, also when memory ran out and the document is incomplete (`memory_cut`).
std::int16_t read_document(int stream);
std::int16_t split_chunk(std::int16_t is_last);
std::int16_t append_line(LineStore& store);
void free_lines();

}  // namespace nzk
