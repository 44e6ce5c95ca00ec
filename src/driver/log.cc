#include "driver/log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/run_state.h"
#include "platform/dos/dos.h"
#include "support/run_stop.h"

namespace morvane::driver {

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr std::int64_t kTailSearched = 128;

// Opens the log for appending: only an existing file, positioned at its end or
// at the first end-of-file mark among its last 128 bytes, which `end` receives.
// Null, with the error of the open, when it cannot be opened.
std::unique_ptr<platform::DosFile> OpenForAppend(platform::Dos& dos, std::string_view logFileName,
                                                 std::int64_t& end, platform::DosError& error) {
  std::unique_ptr<platform::DosFile> file;
  error = dos.Open(logFileName, platform::open_mode::kReadWriteDenyNone, file);
  if (error != 0) return nullptr;
  std::int64_t size = 0;
  StopOnIoError(file->Size(size), FileOperation::kSize, logFileName);
  const std::int64_t tailStart = std::max<std::int64_t>(0, size - kTailSearched);
  std::array<char, kTailSearched> tail{};
  std::size_t got = 0;
  StopOnIoError(file->Seek(tailStart), FileOperation::kSeek, logFileName);
  StopOnIoError(file->Read(tail.data(), static_cast<std::size_t>(size - tailStart), got),
                FileOperation::kRead, logFileName);
  const auto mark = std::find(tail.begin(), tail.begin() + got, kEndOfFile);
  end = tailStart + (mark - tail.begin());
  StopOnIoError(file->Seek(end), FileOperation::kSeek, logFileName);
  if (mark != tail.begin() + got) {
    StopOnIoError(file->Truncate(), FileOperation::kTruncate, logFileName);
  }
  return file;
}

// Appends `line` in one write. A write that fails part way (a full disk) is cut
// off again, so the log never ends in a torn line. Answers the error of the
// open when the log cannot be opened, 0 otherwise.
platform::DosError Append(platform::Dos& dos, std::string_view logFileName, std::string_view line) {
  if (logFileName.empty()) return platform::dos_error::kNone;
  std::int64_t end = 0;
  platform::DosError opened = platform::dos_error::kNone;
  std::unique_ptr<platform::DosFile> file = OpenForAppend(dos, logFileName, end, opened);
  if (file == nullptr) return opened;
  if (const platform::DosError error = file->Write(line.data(), line.size())) {
    // Best effort: the stop names the write, whatever the cut answers.
    if (file->Seek(end) == 0) static_cast<void>(file->Truncate());
    StopOnIoError(error, FileOperation::kWrite, logFileName);
  }
  StopOnIoError(file->Close(), FileOperation::kClose, logFileName);
  return platform::dos_error::kNone;
}

}  // namespace

platform::DosError AppendLogLine(platform::Dos& dos, std::string_view logFileName,
                                 std::string_view text) {
  if (logFileName.empty()) return platform::dos_error::kNone;
  const platform::DosDate now = dos.Now();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "# %2d:%2d:%2d  ", now.hour, now.minute, now.second);
  std::string line = stamp;
  line.append(text).append("\r\n");
  return Append(dos, logFileName, line);
}

void LogLine(platform::Dos& dos, std::string_view logFileName, std::string_view text) {
  // A log that cannot be opened drops the line; the run's first and last lines tell the user.
  static_cast<void>(AppendLogLine(dos, logFileName, text));
}

platform::DosError LogStartLine(platform::Dos& dos, std::string_view logFileName) {
  std::string line = "\r----------  ";
  line.append(kProgramTitle).append(" Firing up\r\n");
  return Append(dos, logFileName, line);
}

}  // namespace morvane::driver
