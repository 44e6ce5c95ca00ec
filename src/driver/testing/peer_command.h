// Running a peer program from a test (crashmail, found through PATH). The
// program itself is launched through program_run.h, with the whole environment
// it gets spelled out.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"

namespace morvane::driver::testing {

// Whether `program` is an executable in one of the directories of PATH.
inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// Runs `argv` in `directory` with `environment` (NAME=value) added to this process's; its
// standard output and error are appended to `output`. The exit status, or -1 when it did not
// exit.
inline int RunCommand(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& directory, const std::filesystem::path& output) {
  const pid_t pid = platform::testing::Spawn([&] {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0 || chdir(directory.c_str()) != 0) _exit(126);
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    platform::testing::Exec(argv);
  });
  int status = 0;
  if (!platform::testing::WaitFor(pid, status) || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace morvane::driver::testing
