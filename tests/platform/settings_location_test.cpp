/*
 * Checks how candidate paths for the settings file are built from environment variables and the
 * program's own path, and how the first usable one is opened. The first test runs a table of
 * variable settings through settings_places and compares the whole list, so order counts as well
 * as content. The second hands open_settings_file real files and unusable entries in a temporary
 * directory, and expects a descriptor together with the path it belongs to.
 */
#include "platform/terminal/settings_location.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace nzk::platform::terminal {
namespace {

// Sets or unsets the variables a case names, and puts them back afterwards.
class Environment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // Copies the old value before the change, since setenv or unsetenv may invalidate the
        // pointer from getenv. The flag keeps an unset variable apart from an empty one.
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment() {
        // Newest first, so a name set twice ends with the value it had before the first call.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was_set) {
                setenv(it->name, it->value.c_str(), 1);
            } else {
                unsetenv(it->name);
            }
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive this object; string literals do.
        const char* name;
        bool was_set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(SettingsPlaces, InTheirOrderWithoutTheWorkingDirectory) {
    struct Case {
        const char* config;
        const char* xdg;
        const char* home;
        std::vector<std::string> places;
    } cases[] = {
        {"/a/my.cfg", "/x", "/h",
         {"/a/my.cfg", "/x/nzk/NZK.CFG", "/opt/bin/NZK.CFG", "/etc/nzk/NZK.CFG"}},
        {nullptr, nullptr, "/h", {"/h/.config/nzk/NZK.CFG", "/opt/bin/NZK.CFG", "/etc/nzk/NZK.CFG"}},
        {"", "", "/h", {"/h/.config/nzk/NZK.CFG", "/opt/bin/NZK.CFG", "/etc/nzk/NZK.CFG"}},
        // A relative XDG_CONFIG_HOME would name a folder of the working directory.
        {nullptr, "rel", "/h", {"/h/.config/nzk/NZK.CFG", "/opt/bin/NZK.CFG", "/etc/nzk/NZK.CFG"}},
        {nullptr, nullptr, nullptr, {"/opt/bin/NZK.CFG", "/etc/nzk/NZK.CFG"}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so its destructor restores the variables before the next one.
        Environment env;
        env.set("NZK_CONFIG", c.config);
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(settings_places("/opt/bin/nzk"), c.places)
            << (c.config ? c.config : "-") << " " << (c.xdg ? c.xdg : "-");
    }
}

TEST(SettingsPlaces, TheFirstFileThatCanBeReadIsOpened) {
    testing::TempDir dir;
    dir.make_directory("folder");
    std::string fifo = dir.host("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string socket = dir.make_socket("socket");
    std::string second = dir.write("second", "#C01=2\n");
    std::string third = dir.write("third", "#C01=3\n");
    // Missing, a folder, a FIFO nobody writes to (which must not hold the start), a socket.
    std::vector<std::string> places = {dir.host("missing"), dir.host("folder"), fifo, socket,
                                       second, third};
    SettingsFile found = open_settings_file(places);
    ASSERT_GE(found.fd, 0);
    EXPECT_EQ(found.path, second);
    char buffer[16] = {};
    // "#C01=2\n" is 7 bytes, and so is the third file's text; the path check above tells them
    // apart.
    EXPECT_EQ(read(found.fd, buffer, sizeof buffer - 1), 7) << "it reads as a plain file";
    close(found.fd);

    SettingsFile none = open_settings_file({dir.host("missing"), dir.host("folder")});
    EXPECT_EQ(none.fd, -1);
    EXPECT_EQ(none.path, "");
}

}  // namespace
}  // namespace nzk::platform::terminal
