// The real binary (MORVANE_BIN) as a child process of a test: its own directory,
// environment, standard error file, file size limit, directories mounted read-only for it
// alone, or a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/child_process.h"

namespace morvane::driver::testing {

struct Outcome {
  int exitCode = -1;   // 128 + the signal when a signal ended it
  std::string output;  // standard output (and, in a terminal, everything the terminal got)
  std::string errors;  // standard error
};

struct Launch {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // NAME=value, the whole environment
  std::string directory;
  std::string errorsPath;  // the file that receives standard error, if any
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // Host directories that the program sees on a read-only bind mount of its own.
  std::vector<std::string> readOnly;
  bool terminal = false;
  winsize terminalSize{30, 100, 0, 0};  // rows, columns of the pseudo-terminal
  // In the terminal, as a job that a shell started (JobShell): Ctrl-Z stops it.
  bool job = false;
  // A program that runs the binary, with its arguments before the binary's path (strace).
  std::vector<std::string> wrapper;
  // Limits of the child's own (RLIMIT_NOFILE, RLIMIT_NPROC, RLIMIT_AS and their values).
  std::vector<std::pair<int, rlim_t>> limits;
  // Run by user and group 65534 (nobody) where the test runs as root, for limits root is
  // exempt from (RLIMIT_NPROC); the files it needs must be open to it.
  bool unprivileged = false;
};

// Exit code of a child that could not mount what its launch asked for.
inline constexpr int kCannotMount = 125;
// Exit code of a child that could not set its limits or become nobody.
inline constexpr int kCannotLimit = 124;

// In a mount namespace of the calling process alone, so nothing is left mounted when it
// ends, whatever way it ends.
inline bool MountReadOnly(const std::vector<std::string>& directories) {
  if (directories.empty()) return true;
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const std::string& d : directories) {
    if (mount(d.c_str(), d.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return false;
    }
  }
  return true;
}

// Whether this process may give a child read-only bind mounts (root with CAP_SYS_ADMIN).
inline bool CanMountReadOnly() {
  const pid_t pid = platform::testing::Spawn([] { _exit(MountReadOnly({"/tmp"}) ? 0 : 1); });
  int status = 0;
  return platform::testing::WaitFor(pid, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A full disk: a tmpfs of `bytes` mounted over `directory` for this process and the programs
// it starts, in a mount namespace of this process's own, so that nothing stays mounted
// outside it whatever way it ends. Mounted() tells whether this system allowed it.
class ScopedSmallDisk {
 public:
  ScopedSmallDisk(const std::string& directory, std::size_t bytes) : directory_(directory) {
    static const bool ownNamespace =
        unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ownNamespace && mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                     options.c_str()) == 0;
  }
  ~ScopedSmallDisk() {
    if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  }
  ScopedSmallDisk(const ScopedSmallDisk&) = delete;
  ScopedSmallDisk& operator=(const ScopedSmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string directory_;
  bool mounted_ = false;
};

[[noreturn]] inline void ExecProgram(const Launch& launch) {
  if (!MountReadOnly(launch.readOnly)) _exit(kCannotMount);
  if (chdir(launch.directory.c_str()) != 0) _exit(126);
  if (!launch.errorsPath.empty()) {
    const int errors = open(launch.errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) _exit(126);
    close(errors);
  }
  // The program itself must keep a file size limit from killing it.
  signal(SIGXFSZ, SIG_DFL);
  if (launch.fileSizeLimit != RLIM_INFINITY) {
    const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  for (const auto& [resource, value] : launch.limits) {
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) _exit(kCannotLimit);
  }
  if (launch.unprivileged && geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(kCannotLimit);
    }
  }
  alarm(30);  // a run that hangs ends with SIGALRM instead of holding up the suite
  const char* program = std::getenv("MORVANE_BIN");
  std::vector<std::string> argv = launch.wrapper;
  argv.emplace_back(program != nullptr ? program : "");
  argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
  platform::testing::Exec(argv, &launch.environment);
}

// What the job-control shell writes to the terminal when its job has stopped, before it
// continues the job (as `fg` does) 200 ms later.
inline constexpr char kJobStopped[] = "\r\n[stopped]\r\n";

// The session leader of a pseudo-terminal as an interactive shell is: the program runs in a
// process group of its own in the foreground, so that it is not orphaned and the terminal's
// Ctrl-Z stops it; each time it stops the shell takes the terminal, says so, and gives it
// back with SIGCONT. Ends with the program's exit code (128 + the signal that ended it).
[[noreturn]] inline void JobShell(const Launch& launch) {
  signal(SIGTTOU, SIG_IGN);  // a shell that sets the foreground group from the background
  const pid_t job = platform::testing::Spawn([&] {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    ExecProgram(launch);
  });
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
    tcsetpgrp(STDIN_FILENO, getpgrp());
    if (write(STDOUT_FILENO, kJobStopped, sizeof kJobStopped - 1) < 0) _exit(126);
    usleep(200'000);
    tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}

// Starts the program; its standard output goes to the pipe or terminal whose reading end
// `fd` receives.
inline pid_t StartProgram(const Launch& launch, int& fd) {
  return platform::testing::SpawnWithOutput(
      [&] {
        if (launch.terminal && launch.job) JobShell(launch);
        ExecProgram(launch);
      },
      fd, launch.terminal ? &launch.terminalSize : nullptr);
}

// Waits for the program started by StartProgram, reading its output to the end.
inline Outcome FinishProgram(const Launch& launch, pid_t pid, int fd) {
  Outcome outcome;
  outcome.output = platform::testing::ReadToEnd(fd);
  close(fd);
  int status = 0;
  platform::testing::WaitFor(pid, status);
  outcome.exitCode = platform::testing::ExitCode(status);
  if (!launch.errorsPath.empty()) {
    std::ifstream errors(launch.errorsPath, std::ios::binary);
    outcome.errors.assign(std::istreambuf_iterator<char>(errors), {});
  }
  return outcome;
}

inline Outcome RunProgram(const Launch& launch) {
  int fd = -1;
  const pid_t pid = StartProgram(launch, fd);
  if (pid < 0) return {};
  return FinishProgram(launch, pid, fd);
}

}  // namespace morvane::driver::testing
