#include "platform/terminal/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_files.hpp"

namespace nzk::platform::terminal {
namespace {

struct ArgumentCase {
    const char* argument;
    bool host_path;  // becomes a DOS full path; otherwise stays as typed
};

const ArgumentCase argument_cases[] = {
    {"-L5", false},  // options
    {"-x-1", false},
    {"-", false},
    {"/L5", false},  // a DOS option: nothing of that name, no other "/"
    {"/o3", false},
    {"/tmp", true},               // an existing host directory
    {"/", false},                 // ignored by the viewer, as "-" is, though the host root exists
    {"/no/such/file.txt", true},  // holds another "/": a host path even if missing
    {"notes.txt", true},          // relative names and patterns
    {"*.TXT", true},
    {"../up.txt", true},
};

TEST(DosArguments, HostPathsBecomeDosPathsAndOptionsStay) {
    reset_file_system();
    std::vector<std::string> host;
    for (const ArgumentCase& c : argument_cases) host.push_back(c.argument);
    std::vector<std::string> dos = dos_arguments("/usr/local/bin/nzk", host);
    ASSERT_EQ(dos.size(), host.size() + 1);
    EXPECT_EQ(dos[0], dos_path_of("/usr/local/bin/nzk"));
    EXPECT_EQ(dos[0].rfind("A:\\", 0), 0u);
    for (std::size_t i = 0; i < host.size(); ++i) {
        const ArgumentCase& c = argument_cases[i];
        EXPECT_EQ(dos[i + 1], c.host_path ? dos_path_of(c.argument) : c.argument) << c.argument;
        if (c.host_path) {
            EXPECT_EQ(dos[i + 1].rfind("A:\\", 0), 0u) << c.argument;
        }
    }
}

TEST(DosArguments, ExecutableIsTheRunningBinary) {
    std::string path = executable_path("ignored");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(path.find("test_platform"), std::string::npos) << path;
}

}  // namespace
}  // namespace nzk::platform::terminal
