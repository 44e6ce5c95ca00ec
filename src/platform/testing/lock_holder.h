// Another program holding a region lock: a second process that takes an OFD write lock on a
// region of a file and holds it until it is released or its time is up.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace morvane::platform::testing {

class LockHolder {
 public:
  LockHolder(const std::string& path, off_t offset, off_t length = 1,
             int holdMilliseconds = 60000) {
    int ready[2];
    int release[2];
    // Close-on-exec: a program the test starts later must not hold the pipes open.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = open(path.c_str(), O_RDWR);
      struct flock region {};
      region.l_type = F_WRLCK;
      region.l_whence = SEEK_SET;
      region.l_start = offset;
      region.l_len = length;
      const char status = fd >= 0 && fcntl(fd, F_OFD_SETLK, &region) == 0 ? 'L' : 'E';
      if (write(ready[1], &status, 1) != 1) _exit(1);
      // Holds until the other end of the pipe is closed or the time is up.
      struct timeval timeout {
        holdMilliseconds / 1000, (holdMilliseconds % 1000) * 1000
      };
      fd_set set;
      FD_ZERO(&set);
      FD_SET(release[0], &set);
      select(release[0] + 1, &set, nullptr, nullptr, &timeout);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char status = 0;
    locked_ = pid_ > 0 && read(ready[0], &status, 1) == 1 && status == 'L';
    close(ready[0]);
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool locked() const { return locked_; }
  // Ends the holder: the lock is gone when this returns. Ended, not only told, because a
  // process forked meanwhile that does not exec (a shell) holds the release pipe open too.
  void Release() {
    if (release_ < 0) return;
    close(release_);
    release_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

}  // namespace morvane::platform::testing
