// StopLine (declared in run.h): the one stderr line of a run that ended on a failed file
// operation or out of memory.
#include <string>
#include <string_view>

#include "driver/failure_text.h"
#include "driver/run.h"

namespace morvane::driver {
namespace {

std::string_view Verb(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen:
      return "open";
    case FileOperation::kCreate:
      return "create";
    case FileOperation::kRead:
      return "read";
    case FileOperation::kWrite:
      return "write";
    case FileOperation::kSeek:
      return "seek in";
    case FileOperation::kSize:
      return "get the size of";
    case FileOperation::kTruncate:
      return "truncate";
    case FileOperation::kClose:
      return "close";
    case FileOperation::kDelete:
      return "delete";
  }
  return "use";
}

}  // namespace

std::string StopLine(const RunResult& result) {
  if (result.outOfMemory) return "morvane: out of memory";
  if (!result.stop || result.stop->error == platform::dos_error::kNone) return "";
  const RunStop& stop = *result.stop;
  std::string line = "morvane: cannot ";
  line.append(Verb(stop.operation)).append(" ").append(stop.path).append(": ");
  return line.append(DosErrorWords(stop.error));
}

}  // namespace morvane::driver
