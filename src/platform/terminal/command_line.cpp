#include "platform/terminal/command_line.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/dos_files.hpp"

namespace nzk::platform::terminal {

namespace {

// The viewer keeps a full path within 69 characters, a directory's within 65: it lists a
// directory by its path and "\*.*".
constexpr std::size_t file_path_limit = 69;
constexpr std::size_t directory_path_limit = file_path_limit - 4;

bool names_host_path(const std::string& argument) {
    // A lone "/" is the empty option the viewer ignores, though the host root exists.
    if (argument.size() == 1) return false;
    if (argument.find('/', 1) != std::string::npos) return true;
    struct stat st {};
    return stat(argument.c_str(), &st) == 0;
}

bool is_host_path(const std::string& a) {
    if (!a.empty() && (a[0] == '-' || a[0] == '+')) return false;
    return a.empty() || a[0] != '/' || names_host_path(a);
}

// A folder (a host folder, an archive, a folder inside one) leaves room for the "\*.*" it is
// listed by; only a path that long needs to be told.
bool listed_as_folder(const std::string& path) {
    return dos_path_of(path).size() > directory_path_limit && names_folder(path);
}

const char encodings_known[] = "unknown encoding (known: auto, sjis, utf-8, euc-jp, iso-2022-jp)";

// The same host path in a spelling the viewer takes for a name.
std::string as_name(const std::string& name) {
    if (!name.empty() && (name[0] == '-' || name[0] == '+')) return "./" + name;
    if (!is_host_path(name)) return "/." + name;
    return name;
}

}  // namespace

LauncherOptions read_launcher_options(const std::vector<std::string>& arguments,
                                      const char* from_environment,
                                      const char* mouse_from_environment) {
    LauncherOptions o;
    o.mouse = mouse_from_environment != nullptr && std::strcmp(mouse_from_environment, "1") == 0;
    bool encoding_given = false;
    auto refuse = [&o](const std::string& error) {
        o.request = LauncherOptions::refuse;
        o.error = error;
        return o;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--") {
            for (++i; i < arguments.size(); ++i) {
                o.arguments.push_back(as_name(arguments[i]));
                o.given.push_back(arguments[i]);
            }
            break;
        }
        if (a[0] == '+') {
            if (a.size() == 1 || a.find_first_not_of("0123456789", 1) != std::string::npos) {
                return refuse(a + ": not a line number (a file of that name is ./" + a + ")");
            }
            o.arguments.push_back(a);
            o.given.push_back(a);
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            o.arguments.push_back(a);
            o.given.push_back(a);
            continue;
        }
        if (a == "--mouse") {
            o.mouse = true;
            continue;
        }
        if (a == "--help" || a == "--version" || a == "--settings-path") {
            o.request = a == "--help"      ? LauncherOptions::help
                        : a == "--version" ? LauncherOptions::version
                                           : LauncherOptions::settings_path;
            return o;
        }
        std::string name;
        if (a.rfind("--encoding=", 0) == 0) {
            name = a.substr(11);
        } else if (a == "--encoding" && i + 1 < arguments.size()) {
            name = arguments[++i];
        } else if (a != "--encoding") {
            return refuse(a + ": unknown option (nzk --help lists the options)");
        }
        if (name.empty()) {
            return refuse(
                "--encoding: the name of the encoding is missing (nzk --help lists them)");
        }
        if (!encoding_from_name(name, o.encoding)) {
            return refuse("--encoding " + name + ": " + encodings_known);
        }
        encoding_given = true;
    }
    if (!encoding_given && from_environment != nullptr && *from_environment != 0 &&
        !encoding_from_name(from_environment, o.encoding)) {
        return refuse(std::string("NZK_ENCODING=") + from_environment + ": " + encodings_known);
    }
    return o;
}

std::vector<std::string> dos_arguments(const std::string& program_path,
                                       const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    // Read whole, never cut: the settings file beside it is opened by this path.
    out.push_back(dos_path_of(program_path));
    for (const std::string& a : arguments) {
        if (is_host_path(a)) {
            out.push_back(
                dos_path_of(a, listed_as_folder(a) ? directory_path_limit : file_path_limit));
        } else {
            out.push_back(a);
        }
    }
    return out;
}

int named_file(const std::vector<std::string>& arguments) {
    int last = -1;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (is_host_path(arguments[i])) last = static_cast<int>(i);
    }
    return last;
}

std::string working_directory_problem(const std::string& name) {
    char* cwd = getcwd(nullptr, 0);
    bool removed = cwd == nullptr;
    // The kernel opens a relative name by the whole path it makes with the directory's: a
    // name that fits by itself but not after the directory cannot be opened at all.
    bool too_long =
        !removed && name.size() < PATH_MAX && std::strlen(cwd) + 1 + name.size() >= PATH_MAX;
    free(cwd);
    if (removed) return "the working directory has been removed";
    if (too_long) return "the path of the working directory is too long";
    return {};
}

std::string unresolvable_argument(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments) {
        if (is_host_path(a) && (a.empty() || a[0] != '/') &&
            !working_directory_problem(a).empty()) {
            return a;
        }
    }
    return {};
}

std::string executable_path(const char* fallback) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    if (fallback != nullptr) {
        char* resolved = realpath(fallback, nullptr);
        if (resolved != nullptr) {
            std::string path = resolved;
            free(resolved);
            return path;
        }
        return fallback;
    }
    return "/nzk";
}

std::size_t read_memory_size(const char* text) {
    if (text == nullptr) return 0;
    const char* s = text;
    std::size_t value = 0;
    constexpr std::size_t most = static_cast<std::size_t>(-1);
    for (; *s >= '0' && *s <= '9'; ++s) {
        std::size_t digit = static_cast<std::size_t>(*s - '0');
        if (value > (most - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    if (s == text) return 0;
    // K, M, G, T: 2 to the 10th, 20th, 30th, 40th.
    constexpr char units[] = "KMGT";
    char unit = static_cast<char>(*s >= 'a' && *s <= 'z' ? *s - 0x20 : *s);
    const char* u = unit != 0 ? std::strchr(units, unit) : nullptr;
    int shift = u != nullptr ? 10 * static_cast<int>(u - units + 1) : 0;
    if (shift != 0) {
        ++s;
        if (*s == 'i' && (s[1] == 'B' || s[1] == 'b')) ++s;
    }
    if (*s == 'B' || *s == 'b') ++s;
    if (*s != 0) return 0;
    if (value > (most >> shift)) return 0;
    return value << shift;
}

std::size_t default_memory_cap() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page);
}

void hold_process_memory(std::size_t cap) {
    if (cap == 0) return;
    // The data mapped so far (the libraries', a sanitizer's shadow) is not the program's to
    // count: the room is on top of it. statm's sixth field is data and stack, in pages.
    unsigned long long fields[6] = {};
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        int n = std::fscanf(f, "%llu %llu %llu %llu %llu %llu", &fields[0], &fields[1], &fields[2],
                            &fields[3], &fields[4], &fields[5]);
        std::fclose(f);
        if (n != 6) return;
    } else {
        return;
    }
    constexpr unsigned long long most = RLIM_INFINITY / 2;
    auto page = static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    unsigned long long in_use = fields[5] < most / page ? fields[5] * page : most;
    unsigned long long room = cap < most / 4 ? 2ULL * cap + (256ULL << 20) : most;
    unsigned long long limit = in_use < most - room ? in_use + room : most;
    rlimit now{};
    if (getrlimit(RLIMIT_DATA, &now) != 0) return;
    if (now.rlim_cur != RLIM_INFINITY && now.rlim_cur <= limit) return;
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < limit) limit = now.rlim_max;
    now.rlim_cur = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_DATA, &now);
}

}  // namespace nzk::platform::terminal
