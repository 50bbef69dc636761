/*
 * Builds an ordered list of candidate paths from the environment and the binary's path, then opens
 * them in turn until one is a regular file; the caller owns the returned descriptor.
 */
#include "platform/terminal/settings_location.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace nzk::platform::terminal {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::vector<std::string> settings_places(const std::string& executable) {
    std::vector<std::string> places;
    if (std::string own = variable("NZK_CONFIG"); !own.empty()) places.push_back(own);
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
    std::string config = variable("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = variable("HOME");
        config = home.empty() ? "" : home + "/.config";
    }
    if (!config.empty()) places.push_back(config + "/nzk/NZK.CFG");
    std::string::size_type slash = executable.rfind('/');
    // /opt/nzk/nzk gives /opt/nzk/NZK.CFG; a bare name without a slash adds no place.
    if (slash != std::string::npos) places.push_back(executable.substr(0, slash + 1) + "NZK.CFG");
    places.push_back("/etc/nzk/NZK.CFG");
    return places;
}

SettingsFile open_settings_file(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        // Without O_NONBLOCK a FIFO nobody writes to would hold the start for ever.
        int fd = open(place.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // Tested on the descriptor, so the file examined is the one returned; a directory opens
        // read-only without error and is refused here.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        // The flag was needed only for the open; readers get ordinary blocking reads.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return {place, fd};
    }
    return {};
}

}  // namespace nzk::platform::terminal
