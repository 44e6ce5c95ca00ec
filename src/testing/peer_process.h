// Running a peer program (crashmail, the program's own binary) from a test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvane::fixtures {

// True when PATH holds an executable of this name.
bool OnPath(const std::string& program);

// Runs `argv` (the program looked up in PATH) in `directory`, with `environment`
// (NAME=value) added to this process's; standard output and error are appended to
// `output`. The exit status, or -1 when the program did not exit normally.
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::filesystem::path& directory, const std::filesystem::path& output);

}  // namespace morvane::fixtures
