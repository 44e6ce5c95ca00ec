// A second process for a test: forked, set up by the caller inside the child, then made
// into another program; its standard output on a pipe or a pseudo-terminal that the test
// reads to the end before it waits for the child.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace morvane::platform::testing {

// Runs `child` in a forked process, which ends with 127 should `child` return. The child's
// pid, or -1 when there is none.
template <typename Child>
pid_t Spawn(Child&& child) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::forward<Child>(child)();
    _exit(127);
  }
  return pid;
}

// As Spawn, with the child's standard output on a pipe, or with `terminal` on a
// pseudo-terminal of that size (which is also its standard input and error); `fd` gets the
// reading end.
template <typename Child>
pid_t SpawnWithOutput(Child&& child, int& fd, const winsize* terminal = nullptr) {
  fd = -1;
  if (terminal != nullptr) {
    const pid_t pid = forkpty(&fd, nullptr, nullptr, terminal);
    if (pid == 0) {
      std::forward<Child>(child)();
      _exit(127);
    }
    return pid;
  }
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t pid = Spawn([&] {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    std::forward<Child>(child)();
  });
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return -1;
  }
  fd = ends[0];
  return pid;
}

// Replaces this process by `argv[0]`, found through PATH when it has no slash; with
// `environment` (NAME=value) as the whole environment where given, else this process's.
[[noreturn]] inline void Exec(const std::vector<std::string>& argv,
                              const std::vector<std::string>* environment = nullptr) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (environment == nullptr) {
    execvp(args[0], args.data());
    _exit(127);
  }
  std::vector<char*> envp;
  for (const std::string& e : *environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

// Reads `fd` to its end: end of file, or EIO from a terminal whose program has gone.
inline std::string ReadToEnd(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return data;
    }
  }
}

// Waits for `pid` to end and puts its wait status in `status` (0 where it cannot be waited
// for); whether it could.
inline bool WaitFor(pid_t pid, int& status) {
  status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) return true;
  status = 0;
  return false;
}

// The exit code of a wait status, 128 + the signal when a signal ended it.
inline int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace morvane::platform::testing
