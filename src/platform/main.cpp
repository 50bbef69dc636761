// The host launcher: answers --help and --version, turns host paths on the command line
// into DOS paths, takes the terminal, runs the viewer on the emulated machine, and gives
// the terminal back with the exit status (or the signal) that ended it.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "platform/dos_files.hpp"
#include "platform/machine.hpp"
#include "platform/terminal/command_line.hpp"
#include "platform/terminal/terminal_host.hpp"

#ifndef NZK_VERSION
// Used only when the build does not define NZK_VERSION itself; a build that does must give a
// string literal, since it is printed through %s.
#define NZK_VERSION "2.01"
#endif

namespace {

// Adjacent literals join into one string, so each line carries its own \n. It goes out through
// fputs, where a % would be plain text.
const char usage[] =
    "Usage: nzk [options] [file | directory | pattern]\n"
    "       command | nzk [options]\n"
    "\n"
    "A full-screen viewer for Shift-JIS text files with the look and keys of the\n"
    "PC-98 text screen. Without a file, or with a directory or a pattern, it opens\n"
    "its file dialog. With no file named and standard input not a terminal, it shows\n"
    "standard input; when standard output is not a terminal, it copies its input\n"
    "there.\n"
    "\n"
    "Options (the prefix may also be \"/\", the letter in either case):\n"
    "  -Ln  left column of the viewing window      -Rn  right column\n"
    "  -Tn  top row of the viewing window          -Bn  bottom row\n"
    "  -Xn  column of the position indicator       -Yn  its row (-1 hides it)\n"
    "  -On  rows kept above a line jumped to or found by a search\n"
    "  --encoding=NAME  sjis, utf-8, euc-jp, iso-2022-jp or auto (the default)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Keys: arrows scroll (with SHIFT fast), Page Down / Page Up page, Home / End\n"
    "the first / last page, Delete / Insert (CTRL+Up / Down) the cursor to the\n"
    "page's top / bottom row, V view mode, C cursor blink, S Z T R E X marks,\n"
    "F1 or F file dialog, F2 or L 25/20 lines, F3 or J jump to a line, F4 or I TAB\n"
    "width, F5 or K search string, F6 or B search backward, F7 or N forward, F8 or P\n"
    "key click, F10, Q or ESC quit, F11 help.\n"
    "\n"
    "Environment:\n"
    "  NZK_ENCODING       the encoding, as --encoding (which wins over it)\n"
    "  NZK_AMBIGUOUS      narrow or wide: the width the terminal gives ambiguous\n"
    "                     characters (box drawing, Greek, Cyrillic)\n"
    "  NZK_REPEAT_GAP_MS  20-2000: the longest gap between auto-repeats that keeps\n"
    "                     SHIFT held where the terminal reports no key releases\n"
    "  ESCDELAY           milliseconds ESC waits for the rest of a key sequence\n"
    "\n"
    "Files: the settings file NZK.CFG beside the nzk binary; an example with every\n"
    "entry is installed as share/doc/nzk/NZK.CFG. See nzk(1).\n"
    "\n"
    "Exit status: 0 normal end, 1 no file chosen at start-up, 2 no terminal, the\n"
    "working directory removed, or a terminal that cannot be used.\n";

}  // namespace

int main(int argc, char** argv) {
    // The whole line is scanned before anything else is judged, so --help counts even after a file
    // name. The first of the two options found decides: "a.txt --version --help" prints the
    // version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("nzk %s\n", NZK_VERSION);
            return 0;
        }
    }
    std::vector<std::string> host_arguments(argv + 1, argv + argc);
    // Relative names depend on the working directory, absolute ones do not; the check comes before
    // names are turned into DOS paths.
    std::string lost = nzk::platform::terminal::unresolvable_argument(host_arguments);
    if (!lost.empty()) {
        std::fprintf(stderr, "nzk: %s: the working directory has been removed\n", lost.c_str());
        return 2;
    }
    // Tested after --help and --version, which therefore still work with their output sent to a
    // file or a pipe.
    if (!nzk::platform::terminal::standard_streams_are_terminal()) {
        std::fprintf(stderr, "nzk: standard input and output must be a terminal\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");

    using namespace nzk::platform;
    reset_file_system();
    std::vector<std::string> arguments =
        terminal::dos_arguments(terminal::executable_path(argv[0]), host_arguments);
    // These pointers lead into the strings of `arguments`, which must be neither resized nor
    // reassigned until program_main has returned.
    std::vector<char*> dos_argv;
    for (std::string& a : arguments) dos_argv.push_back(a.data());
    // The closing null that C expects at argv[argc]. It is not counted: for "nzk a.txt" the viewer
    // gets a count of 2 and an array of 3 pointers.
    dos_argv.push_back(nullptr);

    reset_machine();
    machine.arguments = arguments;
    // Declared outside the try block because the handlers, the final close and the signal check
    // still need it.
    terminal::TerminalHost terminal_host;
    host = &terminal_host;
    int status = 0;
    std::string error;
    try {
        if (!terminal_host.open(error)) {
            std::fprintf(stderr, "nzk: %s\n", error.c_str());
            return 2;
        }
        // The viewer ends either by returning its status or by throwing ProgramExit, which unwinds
        // its frames first; both ways meet at the close below.
        status = nzk::program_main(static_cast<int>(arguments.size()), dos_argv.data());
    } catch (const ProgramExit& e) {
        status = e.status;
    } catch (const std::exception& e) {
        // Said after the terminal is back, where the user can read it.
        terminal_host.close();
        std::fprintf(stderr, "nzk: %s\n", e.what());
        status = 1;
    }
    // After a std::exception this is the second close, so close() must accept a host that is
    // already closed.
    terminal_host.close();
    // `host` is a global pointer to a local object and must not outlive it.
    host = nullptr;
    if (int sig = terminal_host.ending_signal(); sig != 0) {
        // With the default action back, raising the signal again ends the process by that signal,
        // so the parent sees the true cause: a shell reports SIGTERM as 143 (128 + 15). No
        // destructors run then, so the terminal must already be closed.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    return status;
}
