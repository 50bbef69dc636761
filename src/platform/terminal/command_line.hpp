// The viewer's DOS command line from the host's: the program's own path first, host paths
// as DOS full paths, DOS-style options as they are.
#pragma once

#include <string>
#include <vector>

#include "platform/encoding.hpp"

namespace nzk::platform::terminal {

// What the launcher's own options ask for, read before the terminal is touched.
struct LauncherOptions {
    enum Request { run, help, version, settings_path, refuse } request = run;
    // The other arguments, in order, for the viewer; a name after "--" that the viewer would
    // take for an option is given as a path that cannot be one ("./-x", "/./L5").
    std::vector<std::string> arguments;
    std::vector<std::string> given;  // the same, as the user gave them: for messages
    Encoding encoding = Encoding::automatic;
    bool mouse = false;  // --mouse, or NZK_MOUSE=1
    std::string error;   // for `refuse`: the line for standard error, without "nzk: "
};

// Reads the long options (--help, --version, --settings-path, --mouse, --encoding=NAME or
// --encoding NAME; any other argument that begins with "--" is refused) up to a "--" alone,
// after which every argument is a name; `from_environment` is NZK_ENCODING, which
// --encoding overrides, and `mouse_from_environment` NZK_MOUSE ("1" asks for the mouse).
// One-letter options stay for the viewer, whose rules ignore a letter they do not know;
// so does +N, the display line to start on, which must be digits (a file named so is
// ./+N, or a name after "--").
LauncherOptions read_launcher_options(const std::vector<std::string>& arguments,
                                      const char* from_environment,
                                      const char* mouse_from_environment = nullptr);

// `arguments` are the host arguments after the program name. One that begins with "-"
// or "+" stays; one that begins with "/" is a host path when it names something that exists or
// holds another "/", else a DOS option such as /L5 (a lone "/" stays too, for the viewer
// to ignore); any other is a host path. A host path whose DOS path would be too long for
// the viewer is given on a drive of its own that shows its folder (see dos_path_of).
std::vector<std::string> dos_arguments(const std::string& program_path,
                                       const std::vector<std::string>& arguments);

// Why the relative name `name` cannot be resolved: the working directory has been removed,
// or its path with the name is too long for the host (PATH_MAX); empty when it can.
std::string working_directory_problem(const std::string& name = "");

// The first relative host path among `arguments` when there is a working directory
// problem (it then names nothing the viewer could open), or empty.
std::string unresolvable_argument(const std::vector<std::string>& arguments);

// The index in `arguments` of the file the viewer loads (the last host path), or -1 when
// none is named.
int named_file(const std::vector<std::string>& arguments);

// NZK_MAX_MEMORY: a number of bytes, or of KB, MB, GB or TB (powers of 1024) with K, M, G
// or T after it (either case, "B" or "iB" may follow): 512M, 2G, 1048576. 0 for anything
// else, a size of 0 among them.
std::size_t read_memory_size(const char* text);
// What the DOS heap may take unless NZK_MAX_MEMORY says otherwise: half the physical
// memory; 0 (no cap) where the system does not tell.
std::size_t default_memory_cap();
// Holds the process's data memory from now on (RLIMIT_DATA) to twice `cap` and 256 MB
// more, where it is not held closer already: the DOS heap stops at its cap itself and the
// archives kept at as much again, but libarchive allocates what an archive's header asks
// for (a CPIO name may claim 4 GB, decompressed from a few kilobytes). Past the limit the
// DOS calls fail as for a file that cannot be read. 0 holds nothing.
void hold_process_memory(std::size_t cap);

// The host path of the running executable (/proc/self/exe), or `fallback`.
std::string executable_path(const char* fallback);

}  // namespace nzk::platform::terminal
