// The launcher's standard descriptors and terminal: what the standard input and output are,
// the copy-through of a pipeline, the standard input's name as a document, the controlling
// terminal for the keys, and the signal that ended the program, raised again.
#pragma once

#include <string>

namespace nzk::platform::terminal {

struct StandardStreams {
    bool input_open;  // a closed standard input brings no document
    bool input_is_terminal;
    bool output_is_terminal;
};
StandardStreams standard_streams();

// Status 1 and a message for output that could not be written, as cat says it.
int write_error(int error);

// Copies `fd` to the standard output unchanged, as a pager in a pipeline does; a
// reader that goes away ends the copy.
int copy_through(int fd, const char* name);
// The same for the file at a host path (an archive member among them), with a message that
// calls it `name` when it cannot be read.
int copy_file(const std::string& path, const std::string& name);

// The DOS name of the standard input as a document: "<STDIN>" in the working directory
// ('<' is in no DOS name of a host file), on a drive of its own where that path is long.
std::string standard_input_name();

// The controlling terminal, for the keys, at a descriptor above the standard ones; -1 with
// errno set when there is none.
int open_terminal();

// Closes a descriptor the launcher was given.
void close_descriptor(int fd);

// Ends the program by the signal `sig`, as it would have ended without its handler.
void raise_again(int sig);

}  // namespace nzk::platform::terminal
