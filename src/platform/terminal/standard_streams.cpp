// The launcher's standard descriptors and terminal.
#include "platform/terminal/standard_streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_files.hpp"

namespace nzk::platform::terminal {

StandardStreams standard_streams() {
    StandardStreams s{};
    s.input_open = fcntl(0, F_GETFD) != -1;
    s.input_is_terminal = s.input_open && isatty(0) == 1;
    s.output_is_terminal = isatty(1) == 1;
    return s;
}

int write_error(int error) {
    std::fprintf(stderr, "nzk: write error: %s\n", std::strerror(error));
    return 1;
}

int copy_through(int fd, const char* name) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "nzk: %s: %s\n", name, std::strerror(errno));
            return 1;
        }
        if (n == 0) return 0;
        // A write may take fewer bytes than asked, as on a pipe; with 100 read and 60 written, the
        // next round sends the last 40.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(1, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // EPIPE arrives here only while SIGPIPE is blocked, ignored or handled; under the
            // default action the signal ends the process first.
            if (w < 0) return errno == EPIPE ? 0 : write_error(errno);
            done += w;
        }
    }
}

int copy_file(const std::string& path, const std::string& name) {
    struct stat st {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOTDIR means a parent in the path is not a directory, perhaps an archive. A negative status
    // falls through to the message below, which needs errno put back because copy_member may have
    // changed it.
    if (fd < 0 && errno == ENOTDIR) {
        // A member of an archive: its bytes as the archive holds them.
        int status = copy_member(path, 1);
        if (status >= 0) return status;
        errno = ENOTDIR;
    }
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "nzk: %s: %s\n", name.c_str(),
                     fd < 0 ? std::strerror(errno) : "is a directory");
        if (fd >= 0) close(fd);
        return 1;
    }
    int status = copy_through(fd, name.c_str());
    close(fd);
    return status;
}

std::string standard_input_name() {
    char* cwd = getcwd(nullptr, 0);
    // Eight bytes are kept back for the separator and <STDIN>: 61 + 1 + 7 = 69.
    std::string folder = cwd != nullptr ? dos_path_of(cwd, 69 - 8) : std::string();
    std::free(cwd);
    if (folder.empty() || folder.size() > 69 - 8) folder = "A:\\";
    // Only a root ends in its separator; a folder's last byte may be the 5Ch of a kanji.
    if (folder.size() > 3) folder += '\\';
    return folder + "<STDIN>";
}

int open_terminal() {
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    // With standard input closed, open can return 0; the duplicate then takes the lowest free
    // number from 3 up, and the low one is given back.
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

void close_descriptor(int fd) {
    close(fd);
}

void raise_again(int sig) {
    // The default action must be back first, or raise would run the handler again.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace nzk::platform::terminal
