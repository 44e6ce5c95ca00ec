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
void ReadText(platform::DosFile& file, std::string_view path, CurrentMessage& current) {
  std::array<char, 4096> chunk;
  std::array<char, kLineCapacity> line;
  std::size_t lineLength = 0;
  std::size_t toSkip = msgarea::kMsgHeaderSize;  // the text begins after the header
  bool skipLineFeed = false;
  for (;;) {
    std::size_t got = 0;
    StopOnIoError(file.Read(chunk.data(), chunk.size(), got), FileOperation::kRead, path);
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

void ParseBadMessage(std::string_view path, std::uint8_t (&header)[msgarea::kMsgHeaderSize],
                     CurrentMessage& current) {
  platform::Dos& dos = platform::TheDos();
  std::unique_ptr<platform::DosFile> file;
  StopOnIoError(dos.Open(path, platform::open_mode::kReadDenyNone, file), FileOperation::kOpen,
                path);
  std::memset(header, 0, sizeof header);
  std::size_t got = 0;
  StopOnIoError(file->Read(header, sizeof header, got), FileOperation::kRead, path);
  StopOnIoError(file->Close(), FileOperation::kClose, path);

  // The text is read through a second opening; when that fails the values stay empty.
  if (dos.Open(path, platform::open_mode::kReadDenyNone, file) != 0) return;
  ReadText(*file, path, current);
  static_cast<void>(file->Close());  // only read: a failed close loses nothing
}

void KillByType(std::string_view path, const CurrentMessage& current, RunState& state) {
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
  StopOnIoError(platform::TheDos().Delete(path), FileOperation::kDelete, path);
  ++*counter;
}

void ScanBadMessageDir(RunState& state, TallyTable& tally) {
  const std::string directory = state.paths.badMsgPath.str();
  std::unique_ptr<platform::DosFind> find;
  const bool searching = platform::TheDos().FindFirst(directory + "*.MSG", 0, find) == 0;
  platform::TheScreen().GotoXY(1, 6);
  if (!searching) return;

  platform::FoundFile entry;
  std::string status;
  std::string path;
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
    path.assign(directory).append(entry.name);
    ParseBadMessage(path, header, current);
    if (msgarea::IsGEchoToGEcho(header)) continue;
    tally.Add(current);
    KillByType(path, current, state);
  }
}

}  // namespace morvane::driver
