// Where the settings come from: exactly one file, the first of these that is a file and can
// be read. Never the working directory: a settings file planted in a folder one visits must
// change nothing.
#pragma once

#include <string>
#include <vector>

namespace nzk::platform::terminal {

// The places in their order: $NZK_CONFIG; $XDG_CONFIG_HOME/nzk/NZK.CFG (~/.config/nzk/NZK.CFG
// when the variable is unset, empty or not absolute); NZK.CFG in the folder of the binary;
// /etc/nzk/NZK.CFG. A place whose variable is missing is left out.
std::vector<std::string> settings_places(const std::string& executable);

struct SettingsFile {
    std::string path;  // empty when none is read
    int fd = -1;       // open for reading
};

// The first place that holds a regular file that can be read, opened; none when no place does.
SettingsFile open_settings_file(const std::vector<std::string>& places);

}  // namespace nzk::platform::terminal
