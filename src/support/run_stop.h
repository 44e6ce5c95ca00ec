// Ending the run from deep inside it. A file operation whose failure the
// program does not handle ends the run with the DOS error number as exit code,
// and the stop names what failed: the operation and the DOS path. The fatal
// stops the program reports itself (setup errors) carry only their code. Both
// unwind to the driver's Run, which hands them to main as its result.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/dos/dos.h"

namespace morvane {

inline constexpr int kExitOutOfMemory = 203;

// What the program was doing to a file when the DOS said no.
enum class FileOperation {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kSize,
  kTruncate,
  kClose,
  kDelete
};

struct RunStop {
  int exitCode = 0;
  // For a failed file operation; error 0 for the stops the screen already explains.
  platform::DosError error = platform::dos_error::kNone;
  FileOperation operation = FileOperation::kOpen;
  std::string path;  // the DOS path, as the program named the file
  // For a stop the program has reported itself: the words it showed, and the
  // DOS path of what it could not use in `path`, when there is one.
  std::string reason;
};

// Ends the run with `code` as exit code (a stop the program has reported itself).
[[noreturn]] inline void StopRun(int code, std::string reason = {}, std::string path = {}) {
  throw RunStop{code, platform::dos_error::kNone, FileOperation::kOpen, std::move(path),
                std::move(reason)};
}

// The run-wide rule for file failures that nothing checks: a non-zero DOS error
// ends the run with that number, naming `operation` and `path`.
inline void StopOnIoError(platform::DosError error, FileOperation operation,
                          std::string_view path) {
  if (error != platform::dos_error::kNone) {
    throw RunStop{error, error, operation, std::string(path), {}};
  }
}

}  // namespace morvane
