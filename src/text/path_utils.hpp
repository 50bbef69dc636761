// DOS path names taken apart and put together again.
#pragma once

namespace nzk {

void strip_file_name(char* path);
void replace_file_name(char* path, const char* name);
void get_file_name(const char* path, char* out);

}  // namespace nzk
