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
#define NZK_VERSION "2.01"
#endif

namespace {

const char usage[] =
    "Usage: nzk [options] [file | pattern | directory]\n"
    "\n"
    "A full-screen viewer for Shift-JIS text files in the manner of the PC-9801 text\n"
    "screen. Without a file, or with a pattern or a directory, it opens its file list.\n"
    "\n"
    "Options (the prefix may also be \"/\", the letter in either case):\n"
    "  -Ln  left column of the viewing window      -Rn  right column\n"
    "  -Tn  top row of the viewing window          -Bn  bottom row\n"
    "  -Xn  column of the position indicator       -Yn  its row (-1 hides it)\n"
    "  -On  rows kept above a search hit or a jump target\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Settings are read from NZK.CFG beside the program. Keys: F11 help, F10 quit.\n"
    "Environment: NZK_AMBIGUOUS=narrow|wide overrides how wide the terminal is taken to\n"
    "draw ambiguous characters; ESCDELAY (ms) sets how long ESC waits for a sequence.\n";

}  // namespace

int main(int argc, char** argv) {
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
    std::string lost = nzk::platform::terminal::unresolvable_argument(host_arguments);
    if (!lost.empty()) {
        std::fprintf(stderr, "nzk: %s: the working directory has been removed\n", lost.c_str());
        return 2;
    }
    if (!nzk::platform::terminal::standard_streams_are_terminal()) {
        std::fprintf(stderr, "nzk: standard input and output must be a terminal\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");

    using namespace nzk::platform;
    reset_file_system();
    std::vector<std::string> arguments =
        terminal::dos_arguments(terminal::executable_path(argv[0]), host_arguments);
    std::vector<char*> dos_argv;
    for (std::string& a : arguments) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);

    reset_machine();
    machine.arguments = arguments;
    terminal::TerminalHost terminal_host;
    host = &terminal_host;
    int status = 0;
    std::string error;
    try {
        if (!terminal_host.open(error)) {
            std::fprintf(stderr, "nzk: %s\n", error.c_str());
            return 2;
        }
        status = nzk::program_main(static_cast<int>(arguments.size()), dos_argv.data());
    } catch (const ProgramExit& e) {
        status = e.status;
    } catch (const std::exception& e) {
        // Said after the terminal is back, where the user can read it.
        terminal_host.close();
        std::fprintf(stderr, "nzk: %s\n", e.what());
        status = 1;
    }
    terminal_host.close();
    host = nullptr;
    if (int sig = terminal_host.ending_signal(); sig != 0) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    return status;
}
