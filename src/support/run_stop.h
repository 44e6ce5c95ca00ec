// Ending the run from deep inside it. A file operation whose failure the
// program does not handle ends the run with the DOS error number as exit code;
// running out of memory ends it with 203. Both unwind to main, which finishes
// the screen and exits with the code.
#pragma once

#include <cstdint>

namespace morvane {

inline constexpr int kExitOutOfMemory = 203;

struct RunStop {
  int exitCode;
};

// Ends the run with `code` as exit code.
[[noreturn]] inline void StopRun(int code) { throw RunStop{code}; }

// The run-wide rule for file failures that nothing checks: a non-zero DOS error ends the run.
inline void StopOnIoError(std::uint16_t code) {
  if (code != 0) StopRun(code);
}

}  // namespace morvane
