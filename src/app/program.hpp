// The program entry: start-up, the command line, the base screen and the shutdown.
#pragma once

#include <cstdint>

#include "core/file_name.hpp"

namespace nzk {

extern const char program_banner[];   // " Simple NOZOK ver2.01  by MOFU-X "
extern const char startup_message[];  // "Simple NOZOK setup ... " LF CR

// The viewer's main(): arguments as DOS passes them, the first being the program's path.
int program_main(int argc, char** argv);

void clamp_settings();
void parse_arguments(int argc, char** argv);
void draw_base_screen();
[[noreturn]] void exit_without_file();

// Every module's state as it is before start-up: the settings, the screen, the key
// tables, the line store, the view, the search and the file name (for tests).
void reset_module_state();

}  // namespace nzk
