#include "driver/bad_message_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "driver/parse_address.h"
#include "driver/screen_output.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "support/run_stop.h"

namespace morvane::driver {

namespace {

constexpr std::size_t kLineCapacity = 255;
constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr char kEndOfFile = 0x1A;
constexpr int kFilesPerTimeSlice = 8;

// The run-wide rule for unchecked failures, for the entry `name` of `directory`.
void StopOnEntryError(platform::DosError error, FileOperation operation,
                      const BadMessageDir& directory, std::string_view name) {
  if (error != platform::dos_error::kNone) {
    StopOnIoError(error, operation, std::string(directory.path).append(name));
  }
}

// What one text line of a refused message tells; true once the "AREA:" line is read.
bool TakeLine(std::string_view line, CurrentMessage& current) {
  constexpr std::size_t kAfterKeyword = 6;  // the keyword and the blank after it
  auto after = [&](std::size_t at) {
    return at + kAfterKeyword <= line.size() ? line.substr(at + kAfterKeyword) : std::string_view{};
  };
  if (const std::size_t from = line.find("FROM:"); from != std::string_view::npos) {
    current.curOrigin = ParseAddress(after(from));
  } else if (const std::size_t type = line.find("TYPE:"); type != std::string_view::npos) {
    current.curType = after(type);
  } else if (line.starts_with("AREA:")) {
    current.curArea = line.substr(5);
    return true;
  }
  return false;
}

// Reads the text after the header line by line, until the "AREA:" line, the end
// of the file or an end-of-file mark. A line ends at CR (a LF right after it is
// skipped); a line longer than 255 characters keeps its first 255.
void ReadText(platform::DosFile& file, const BadMessageDir& directory, std::string_view name,
              CurrentMessage& current) {
  std::array<char, 4096> chunk;
  std::array<char, kLineCapacity> line;
  std::size_t lineLength = 0;
  std::size_t toSkip = msgarea::kMsgHeaderSize;  // the text begins after the header
  bool skipLineFeed = false;
  for (;;) {
    std::size_t got = 0;
    StopOnEntryError(file.Read(chunk.data(), chunk.size(), got), FileOperation::kRead, directory,
                     name);
    const std::size_t skipped = std::min(toSkip, got);
    toSkip -= skipped;
    for (std::size_t i = skipped; i < got; ++i) {
      const char c = chunk[i];
      if (skipLineFeed) {
        skipLineFeed = false;
        if (c == kLineFeed) continue;
      }
      if (c == kEndOfFile) {
        TakeLine({line.data(), lineLength}, current);
        return;
      }
      if (c == kCarriageReturn) {
        if (TakeLine({line.data(), lineLength}, current)) return;
        lineLength = 0;
        skipLineFeed = true;
      } else if (lineLength < line.size()) {
        line[lineLength++] = c;
      }
    }
    if (got < chunk.size()) break;
  }
  TakeLine({line.data(), lineLength}, current);
}

}  // namespace

bool ParseBadMessage(const BadMessageDir& directory, std::string_view name,
                     std::uint8_t (&header)[msgarea::kMsgHeaderSize], CurrentMessage& current) {
  std::unique_ptr<platform::DosFile> file;
  const platform::DosError opened =
      directory.handle.Open(name, platform::open_mode::kReadDenyNone, file);
  // A search a moment later would not have found it: it is passed over.
  if (opened == platform::dos_error::kFileNotFound) return false;
  StopOnEntryError(opened, FileOperation::kOpen, directory, name);
  std::memset(header, 0, sizeof header);
  std::size_t got = 0;
  StopOnEntryError(file->Read(header, sizeof header, got), FileOperation::kRead, directory, name);
  StopOnEntryError(file->Close(), FileOperation::kClose, directory, name);

  // The text is read through a second opening; when that fails the values stay empty.
  if (directory.handle.Open(name, platform::open_mode::kReadDenyNone, file) != 0) return true;
  ReadText(*file, directory, name, current);
  static_cast<void>(file->Close());  // only read: a failed close loses nothing
  return true;
}

void KillByType(const BadMessageDir& directory, std::string_view name,
                const CurrentMessage& current, RunState& state) {
  const RunOptions& options = state.options;
  const std::string_view type = current.curType;
  std::int32_t* counter = nullptr;
  if (options.killDuplicates && type.find("Duplicate") != std::string_view::npos) {
    counter = &state.counters.duplicatesKilled;
  } else if (options.killSecurity && type.find("Security") != std::string_view::npos) {
    counter = &state.counters.securityKilled;
  } else if (options.killUnknown && type.find("Unknown") != std::string_view::npos) {
    counter = &state.counters.unknownKilled;
  }
  if (counter == nullptr) return;
  const platform::DosError error = directory.handle.Delete(name);
  if (error == platform::dos_error::kFileNotFound) return;
  StopOnEntryError(error, FileOperation::kDelete, directory, name);
  ++*counter;
}

void ScanBadMessageDir(RunState& state, TallyTable& tally) {
  // BadMsgPath is used as it stands: the search is for it followed by "*.MSG",
  // in the directory that its last separator (or its drive) ends.
  const std::string pattern = state.paths.badMsgPath.str() + "*.MSG";
  std::size_t split = pattern.find_last_of("\\/");
  if (split == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') split = 1;
  split = split == std::string::npos ? 0 : split + 1;
  const std::string directoryPath = pattern.substr(0, split);
  std::unique_ptr<platform::DosDirectory> directory;
  std::unique_ptr<platform::DosFind> find;
  const bool searching = platform::TheDos().OpenDirectory(directoryPath, directory) == 0 &&
                         directory->Find(pattern.substr(split), 0, find) == 0;
  platform::TheScreen().GotoXY(1, 6);
  if (!searching) return;
  const BadMessageDir badMessages{*directory, directoryPath};

  platform::FoundFile entry;
  std::string status;
  std::uint8_t header[msgarea::kMsgHeaderSize];
  CurrentMessage current;
  int sinceTimeSlice = 0;
  while (find->Next(entry)) {
    state.messageRow = 5;
    status.assign("Scanning : ").append(entry.name).append(7, ' ');
    WriteAt(1, 5, status, 3, 0);
    if (sinceTimeSlice < kFilesPerTimeSlice - 1) {
      ++sinceTimeSlice;
    } else {
      platform::TheDos().ReleaseTimeSlice();
      sinceTimeSlice = 0;
    }

    current.curArea = std::string_view{};
    current.curType = std::string_view{};
    current.curOrigin = {};
    if (!ParseBadMessage(badMessages, entry.name, header, current)) continue;
    if (msgarea::IsGEchoToGEcho(header)) continue;
    tally.Add(current);
    KillByType(badMessages, entry.name, current, state);
  }
}

}  // namespace morvane::driver
