// The host launcher: answers --help and --version, turns host paths on the command line
// into DOS paths, takes the terminal, runs the viewer on the emulated machine, and gives
// the terminal back with the exit status (or the signal) that ended it.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "platform/dos_files.hpp"
#include "platform/encoding.hpp"
#include "platform/machine.hpp"
#include "platform/terminal/command_line.hpp"
#include "platform/terminal/settings_location.hpp"
#include "platform/terminal/standard_streams.hpp"
#include "platform/terminal/terminal_host.hpp"

#ifndef NZK_VERSION
#define NZK_VERSION "2.01"
#endif

namespace {

const char usage[] =
    "Usage: nzk [options] [file | directory | archive | pattern]\n"
    "       command | nzk [options]\n"
    "\n"
    "A full-screen viewer for Shift-JIS text files with the look and keys of the\n"
    "PC-98 text screen. Without a file, or with a directory or a pattern, it opens\n"
    "its file dialog. With no file named and standard input not a terminal, it shows\n"
    "standard input; when standard output is not a terminal, it copies its input\n"
    "there.\n"
    "\n"
    "Archives and compressed files, told by their content: a compressed file (gzip,\n"
    "bzip2, xz, lzip, zstd, lz4, compress) shows the text it holds; an archive (LZH,\n"
    "ZIP, TAR, 7z, CAB, ISO 9660, CPIO, RAR) is a folder, which the dialog lists,\n"
    "and a path through it opens a member: nzk old.lzh/README.DOC. Nothing is\n"
    "written to the disk.\n"
    "\n"
    "Options (the prefix may also be \"/\", the letter in either case):\n"
    "  -Ln  left column of the viewing window      -Rn  right column\n"
    "  -Tn  top row of the viewing window          -Bn  bottom row\n"
    "  -Xn  column of the position indicator      -Yn  its row (-1 in either: none)\n"
    "  -On  rows kept above a line jumped to or found by a search\n"
    "  +N   start on display line N, as a jump to N places it (a file named so: ./+N)\n"
    "  --mouse          the wheel scrolls, clicks move the cursor, pick in the file\n"
    "                   dialog and press the function-key labels (also NZK_MOUSE=1)\n"
    "  --encoding=NAME, --encoding NAME\n"
    "                   sjis, utf-8, euc-jp, iso-2022-jp or auto (the default)\n"
    "  --help           show this text (-h is an unknown option letter, not help)\n"
    "  --version        show the version\n"
    "  --settings-path  print which settings file would be read (see Settings)\n"
    "  --               the end of the options: what follows are names, even those\n"
    "                   that begin with \"-\"\n"
    "An unknown option letter is ignored; an unknown long option is an error.\n"
    "\n"
    "Keys: Up / Down scroll (with SHIFT fast), Left / Right the character cursor,\n"
    "Page Down / Page Up page, Home / End the first / last page, Delete / Insert\n"
    "(CTRL+Up / Down) the cursor to the page's top / bottom row, V view mode,\n"
    "C cursor blink, S Z T R E X marks,\n"
    "F1 or F file dialog, F2 or L 25/20 lines, F3 or J jump to a line, F4 or I TAB\n"
    "width, F5 or K search string, F6 or B search backward, F7 or N forward, F8 or P\n"
    "key click, F10, Q or ESC quit, F11 help. SPACE pages as Page Down, / searches\n"
    "as K.\n"
    "\n"
    "Environment:\n"
    "  NZK_ENCODING       the encoding, as --encoding (which wins over it)\n"
    "  NZK_MOUSE          1: the mouse, as --mouse\n"
    "  NZK_AMBIGUOUS      narrow or wide: the width the terminal gives ambiguous\n"
    "                     characters (box drawing, Greek, Cyrillic)\n"
    "  NZK_REPEAT_GAP_MS  20-2000: the longest gap between auto-repeats that keeps\n"
    "                     SHIFT held where the terminal reports no key releases\n"
    "  ESCDELAY           milliseconds ESC waits for the rest of a key sequence\n"
    "  NZK_MAX_MEMORY     the most the document may take (512M, 2G, bytes); the\n"
    "                     default is half the memory, and a longer document is cut\n"
    "  NZK_CONFIG, XDG_CONFIG_HOME  where the settings are (see Settings)\n"
    "\n"
    "Settings: one file, the first that can be read of $NZK_CONFIG,\n"
    "$XDG_CONFIG_HOME/nzk/NZK.CFG (~/.config/nzk/NZK.CFG), NZK.CFG beside the nzk\n"
    "binary, /etc/nzk/NZK.CFG; never one in the working directory. An example with\n"
    "every entry is installed as share/doc/nzk/NZK.CFG. See nzk(1).\n"
    "\n"
    "Exit status: 0 normal end; 1 no file chosen at start-up, or in a pipeline a\n"
    "file that cannot be read or output that cannot be written; 2 no terminal for\n"
    "the keys, nothing to copy to a standard output that is not a terminal, the\n"
    "working directory removed or too deep, an unknown long option, an unknown or\n"
    "missing encoding, or a terminal that cannot be used.\n";

// The standard output written out: status 0, or 1 with a message when it could not be.
int finish_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return nzk::platform::terminal::write_error(errno);
    }
    return 0;
}

// Which settings file would be read, for --settings-path.
int print_settings_path(const char* argv0) {
    std::string executable = nzk::platform::terminal::executable_path(argv0);
    std::vector<std::string> places = nzk::platform::terminal::settings_places(executable);
    nzk::platform::terminal::SettingsFile found =
        nzk::platform::terminal::open_settings_file(places);
    if (found.fd < 0) {
        std::fprintf(stderr, "nzk: no settings file; the built-in settings apply. Looked for:\n");
        for (const std::string& place : places) std::fprintf(stderr, "  %s\n", place.c_str());
        return 1;
    }
    nzk::platform::terminal::close_descriptor(found.fd);
    std::printf("%s\n", found.path.c_str());
    return finish_output();
}

// The DOS name under which the program opens its settings: NZK.CFG in its own folder.
std::string settings_dos_name(const std::string& executable) {
    std::string::size_type slash = executable.rfind('/');
    std::string folder =
        slash == std::string::npos || slash == 0 ? "/" : executable.substr(0, slash);
    std::string dos = nzk::platform::dos_path_of(folder);
    // Only a root ends in its separator (a last kanji may end in the byte 5Ch).
    if (dos.size() > 3) dos += '\\';
    return dos + "NZK.CFG";
}

// What the document may take: NZK_MAX_MEMORY, or half the memory where it is not set or
// is no size, which is said on the standard error.
std::size_t memory_cap() {
    std::size_t cap = nzk::platform::terminal::default_memory_cap();
    const char* value = std::getenv("NZK_MAX_MEMORY");
    if (value == nullptr || *value == 0) return cap;
    std::size_t size = nzk::platform::terminal::read_memory_size(value);
    if (size != 0) return size;
    std::fprintf(stderr,
                 "nzk: NZK_MAX_MEMORY=%s is not a size (such as 512M, 2G or a number of bytes)",
                 value);
    if (cap != 0) {
        std::fprintf(stderr, "; half the memory, %zu MB, is used\n", cap >> 20);
    } else {
        std::fprintf(stderr, "; no limit is used\n");
    }
    return cap;
}

}  // namespace

int main(int argc, char** argv) {
    using nzk::platform::terminal::LauncherOptions;
    LauncherOptions options = nzk::platform::terminal::read_launcher_options(
        std::vector<std::string>(argv + 1, argv + argc), std::getenv("NZK_ENCODING"),
        std::getenv("NZK_MOUSE"));
    switch (options.request) {
        case LauncherOptions::help:
            std::fputs(usage, stdout);
            return finish_output();
        case LauncherOptions::version:
            std::printf("nzk %s\n", NZK_VERSION);
            return finish_output();
        case LauncherOptions::settings_path:
            return print_settings_path(argv[0]);
        case LauncherOptions::refuse:
            std::fprintf(stderr, "nzk: %s\n", options.error.c_str());
            return 2;
        case LauncherOptions::run:
            break;
    }
    const std::vector<std::string>& host_arguments = options.arguments;
    std::string lost = nzk::platform::terminal::unresolvable_argument(host_arguments);
    if (!lost.empty()) {
        auto at = std::find(host_arguments.begin(), host_arguments.end(), lost);
        const std::string& given =
            options.given[static_cast<std::size_t>(at - host_arguments.begin())];
        std::fprintf(stderr, "nzk: %s: %s\n", given.c_str(),
                     nzk::platform::terminal::working_directory_problem(lost).c_str());
        return 2;
    }
    int file = nzk::platform::terminal::named_file(host_arguments);
    nzk::platform::terminal::StandardStreams streams = nzk::platform::terminal::standard_streams();
    bool input_open = streams.input_open;
    bool input_is_terminal = streams.input_is_terminal;
    if (!streams.output_is_terminal) {
        // In a pipeline nzk passes its input on unchanged, as pagers do.
        if (file >= 0) {
            auto at = static_cast<std::size_t>(file);
            return nzk::platform::terminal::copy_file(host_arguments[at], options.given[at]);
        }
        if (input_open && !input_is_terminal) {
            return nzk::platform::terminal::copy_through(0, "standard input");
        }
        std::fprintf(stderr, "nzk: standard output is not a terminal\n");
        return 2;
    }
    // With a document on the standard input, or none at all there, the keys come from the
    // controlling terminal.
    int keys = 0;
    if (!input_is_terminal) {
        keys = nzk::platform::terminal::open_terminal();
        if (keys < 0) {
            std::fprintf(stderr, "nzk: no terminal to read the keys from (/dev/tty): %s\n",
                         std::strerror(errno));
            return 2;
        }
    }
    std::size_t cap = memory_cap();
    nzk::platform::terminal::hold_process_memory(cap);
    // The character set (host names, archive members' names, the terminal's widths) and
    // the language of the system's error messages; loading the other categories took a
    // tenth of a millisecond of every start.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");

    using namespace nzk::platform;
    reset_file_system();
    set_text_encoding(options.encoding);
    std::string executable = terminal::executable_path(argv[0]);
    std::vector<std::string> arguments = terminal::dos_arguments(executable, host_arguments);
    // The program reads its NZK.CFG beside its own path; what it finds there is the settings
    // file chosen here.
    terminal::SettingsFile settings =
        terminal::open_settings_file(terminal::settings_places(executable));
    use_settings_file(settings.fd, settings_dos_name(executable));
    if (input_open && !input_is_terminal && file < 0) {
        std::string name = terminal::standard_input_name();
        use_standard_input(0, name);
        arguments.push_back(name);
    }
    std::vector<char*> dos_argv;
    for (std::string& a : arguments) dos_argv.push_back(a.data());
    dos_argv.push_back(nullptr);

    reset_machine();
    machine.arguments = arguments;
    machine.heap_limit = cap;
    terminal::TerminalHost terminal_host;
    terminal_host.use_input(keys);
    terminal_host.use_mouse(options.mouse);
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
    if (int sig = terminal_host.ending_signal(); sig != 0) terminal::raise_again(sig);
    return status;
}
