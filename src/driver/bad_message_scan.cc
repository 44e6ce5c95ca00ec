#include "driver/bad_message_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "driver/bad_message_order.h"
#include "driver/bad_message_readers.h"
#include "driver/failure_text.h"
#include "driver/run_warnings.h"
#include "msgarea/text_bytes.h"
#include "platform/dos/dos.h"
#include "support/node_address.h"
#include "support/run_stop.h"
#include "support/strings.h"

namespace morvane::driver {

namespace {

using msgarea::kCarriageReturn;
using msgarea::kEndOfFile;
using msgarea::kLineFeed;

constexpr std::size_t kLineCapacity = 255;
constexpr int kFilesPerTimeSlice = 8;

// The kinds of deletion, as the queue counts them.
enum KillKind { kKillDuplicate, kKillSecurity, kKillUnknown };

// The run-wide rule for unchecked failures, for the entry `name` of `directory`.
void StopOnEntryError(platform::DosError error, FileOperation operation,
                      const BadMessageDir& directory, std::string_view name) {
  if (error != platform::dos_error::kNone) {
    StopOnIoError(error, operation, std::string(directory.path).append(name));
  }
}

// Whether the BadMessage directory's open answered that it is not there for
// this run: missing, on a drive without a folder, or not to be read by this user.
bool IsAbsent(platform::DosError error) {
  return error == platform::dos_error::kFileNotFound ||
         error == platform::dos_error::kPathNotFound ||
         error == platform::dos_error::kAccessDenied || error == platform::dos_error::kInvalidDrive;
}

// What one text line of a refused message tells; true once the "AREA:" line is read.
bool TakeLine(std::string_view line, CurrentMessage& current) {
  if (const std::size_t from = line.find("FROM:"); from != std::string_view::npos) {
    current.curOrigin = ParseAddress(KeywordValue(line, from));
  } else if (const std::size_t type = line.find("TYPE:"); type != std::string_view::npos) {
    current.curType = KeywordValue(line, type);
  } else if (line.starts_with("AREA:")) {
    current.curArea = line.substr(5);
    return true;
  }
  return false;
}

// Splits the text into lines, block by block, and hands each to TakeLine: a
// line ends at CR (a LF right after it is skipped), keeps its first 255
// characters, and the text ends at an end-of-file mark.
class TextLines {
 public:
  explicit TextLines(CurrentMessage& current) : current_(current) {}

  // True once no further text is wanted (the "AREA:" line or the mark was met).
  bool Take(const char* text, const char* end) {
    if (skipLineFeed_ && text < end) {
      skipLineFeed_ = false;
      if (*text == kLineFeed) ++text;
    }
    while (text < end) {
      const auto* cr = static_cast<const char*>(std::memchr(text, kCarriageReturn, end - text));
      const char* lineEnd = cr != nullptr ? cr : end;
      // The mark is looked for line by line: a block holds much more text than is read.
      if (const void* mark = std::memchr(text, kEndOfFile, lineEnd - text)) {
        TakeLine(Line(text, static_cast<const char*>(mark)), current_);
        return true;
      }
      if (cr == nullptr) {
        Keep(text, end);
        return false;
      }
      if (TakeLine(Line(text, cr), current_)) return true;
      kept_ = 0;
      text = cr + 1;
      if (text == end) {
        skipLineFeed_ = true;
      } else if (*text == kLineFeed) {
        ++text;
      }
    }
    return false;
  }

  // The end of the file: what is left is the last line.
  void End() { TakeLine({keptLine_.data(), kept_}, current_); }

 private:
  // The line that ends at `end`: the part kept from the block before, if any, and this one.
  std::string_view Line(const char* text, const char* end) {
    if (kept_ == 0) return {text, std::min<std::size_t>(end - text, kLineCapacity)};
    Keep(text, end);
    return {keptLine_.data(), kept_};
  }
  void Keep(const char* text, const char* end) {
    const std::size_t room = kLineCapacity - kept_;
    const std::size_t taken = std::min<std::size_t>(end - text, room);
    std::memcpy(keptLine_.data() + kept_, text, taken);
    kept_ += taken;
  }

  CurrentMessage& current_;
  std::array<char, kLineCapacity> keptLine_;
  std::size_t kept_ = 0;
  bool skipLineFeed_ = false;
};

// Whether the room for open files holds `files` more at once, with room for
// the run's own.
bool RoomForFiles(const platform::HostLimits& limits, std::size_t files) {
  constexpr std::size_t kRunFilesRoom = 64;
  return limits.openFiles >= files + kRunFilesRoom;
}

// Up to `threads` threads, as many as the room for open files has a file
// and a ring for each, with the directory, the deletions' ring and the run's
// own beside them; one thread reads one file at a time.
int ThreadsWithin(const platform::HostLimits& limits, int threads) {
  constexpr std::size_t kPerThread = 2;
  constexpr std::size_t kRunFiles = 6;
  const std::size_t room = limits.openFiles > kRunFiles ? limits.openFiles - kRunFiles : 0;
  const std::size_t fit = std::min(room / kPerThread, static_cast<std::size_t>(threads));
  return fit >= 2 ? static_cast<int>(fit) : 1;
}

// Stops the run with the error of the deletion that failed, if one has, and
// shows its file on the status row, as when the run stops at that file. With
// `wait`, once every deletion is done, which the observer learns.
void StopOnFailedDeletion(Console& console, DeletionQueue& deletions,
                          const BadMessageDir& directory, bool wait) {
  std::string name;
  const platform::DosError error = wait ? deletions.Finish(name) : deletions.Failure(name);
  if (wait) console.observer().DeletionsCarried(deletions.Carried());
  if (error == platform::dos_error::kNone) return;
  console.PutAt(1, 5, "Scanning : " + name + std::string(7, ' '), 3, 0);
  StopOnEntryError(error, FileOperation::kDelete, directory, name);
}

}  // namespace

bool ParseBadMessage(const BadMessageDir& directory, platform::FirstRead& read,
                     std::uint8_t (&header)[msgarea::kMsgHeaderSize], CurrentMessage& current,
                     bool keepOpen, platform::FileIdentity* identity) {
  const std::string_view name = read.name;
  // A search a moment later would not have found it: it is passed over.
  if (read.error == platform::dos_error::kFileNotFound && read.file == nullptr) return false;
  StopOnEntryError(read.error, read.file == nullptr ? FileOperation::kOpen : FileOperation::kRead,
                   directory, name);
  char* const block = static_cast<char*>(read.destination);
  std::size_t got = read.got;
  const std::size_t inHeader = std::min(got, sizeof header);
  std::memcpy(header, block, inHeader);
  std::memset(header + inHeader, 0, sizeof header - inHeader);

  // The text begins after the header; the file is read on only while the
  // "AREA:" line is still to come.
  TextLines lines(current);
  bool done = got <= sizeof header;
  if (!done) done = lines.Take(block + sizeof header, block + got);
  while (!done && got == read.count) {
    StopOnEntryError(read.file->Read(block, read.count, got), FileOperation::kRead, directory,
                     name);
    done = lines.Take(block, block + got);
  }
  if (!done) lines.End();
  if (!keepOpen) {
    // Without it the deletion could not tell this file from one put in its place.
    if (identity != nullptr && read.file->Identity(*identity) != platform::dos_error::kNone) {
      *identity = {};
    }
    StopOnEntryError(read.file->Close(), FileOperation::kClose, directory, name);
    read.file.reset();
  }
  return true;
}

std::uint8_t KillByType(DeletionQueue& deletions, std::string_view name,
                        std::unique_ptr<platform::DosFile>& file,
                        const platform::FileIdentity& identity, const CurrentMessage& current,
                        const RunOptions& options) {
  const std::string_view type = current.curType;
  if (options.killDuplicates && type.find("Duplicate") != std::string_view::npos) {
    deletions.Delete(name, kKillDuplicate, std::move(file), identity);
    return kKilledAsDuplicate;
  }
  if (options.killSecurity && type.find("Security") != std::string_view::npos) {
    deletions.Delete(name, kKillSecurity, std::move(file), identity);
    return kKilledAsSecurity;
  }
  if (options.killUnknown && type.find("Unknown") != std::string_view::npos) {
    deletions.Delete(name, kKillUnknown, std::move(file), identity);
    return kKilledAsUnknown;
  }
  return 0;
}

void CountKilled(const DeletionQueue& deletions, RunCounters& counters) {
  counters.duplicatesKilled += deletions.Deleted(kKillDuplicate);
  counters.securityKilled += deletions.Deleted(kKillSecurity);
  counters.unknownKilled += deletions.Deleted(kKillUnknown);
}

int ScanThreads(const std::optional<std::string>& setting, const platform::HostLimits& limits) {
  if (setting.has_value()) {
    const std::optional<std::int32_t> threads = support::TextToNumber(*setting);
    if (threads.has_value() && *threads >= 1 && *threads <= kMaxScanThreads) return *threads;
  }
  return std::clamp(limits.cores, 1, kDefaultScanThreads);
}

void ScanBadMessageDir(Console& console, const RunOptions& options, RunCounters& counters,
                       std::string_view badMsgPath, int threads, const platform::HostLimits& limits,
                       TallyTable& tally) {
  // BadMsgPath is used as it stands: the search is for it followed by "*.MSG",
  // in the directory that its last separator (or its drive) ends.
  const std::string pattern = std::string(badMsgPath) + "*.MSG";
  std::size_t split = pattern.find_last_of("\\/");
  if (split == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') split = 1;
  split = split == std::string::npos ? 0 : split + 1;
  const std::string directoryPath = pattern.substr(0, split);
  // A folder named without its backslash is searched as it stands, and the user is told.
  if (!badMsgPath.empty() && badMsgPath.find_last_of("\\/:") != badMsgPath.size() - 1 &&
      IsDirectory(console.dos(), badMsgPath)) {
    console.Warn(BadMessagePathLine(console.dos(), badMsgPath, pattern));
  }
  std::unique_ptr<platform::DosDirectory> directory;
  std::unique_ptr<platform::DosFind> find;
  // A directory that is not there is scanned as an empty one; the user learns
  // of it on stderr (the current directory, named by no path, is left unsaid).
  // One that is there but cannot be read through ends the run before any of
  // its files is counted or deleted.
  const platform::DosError opened = console.dos().OpenDirectory(directoryPath, directory);
  if (IsAbsent(opened) && !directoryPath.empty()) {
    console.Warn(BadMessageDirectoryLine(console.dos(), directoryPath, opened));
  }
  console.screen().GotoXY(1, 6);
  if (IsAbsent(opened)) return;
  const std::string_view named = directoryPath.empty() ? std::string_view(".") : directoryPath;
  StopOnIoError(opened, FileOperation::kOpen, named);
  StopOnIoError(directory->Find(pattern.substr(split), 0, find), FileOperation::kRead, named);
  const BadMessageDir badMessages{*directory, directoryPath};

  // The whole listing first: the files are taken in the order of their
  // numbers, not in the order the host's directory happens to list them.
  BadMessageOrder order;
  for (platform::FoundFile entry; find->Next(entry);) order.Add(entry.name);
  StopOnIoError(find->Failure(), FileOperation::kRead, named);
  find.reset();

  // Files are deleted while the scan reads on; the counters rise once every
  // deletion is done. A file to delete stays open until its name is gone:
  // that way the delete only takes the name, and the queue frees its space
  // later, on threads of its own.
  threads = ThreadsWithin(limits, threads);
  const bool deleting = options.killDuplicates || options.killSecurity || options.killUnknown;
  std::optional<DeletionQueue> deletions;
  if (deleting) deletions.emplace(*directory);
  // Files the reading and the deletions hold open at once stay within the
  // limit of open files. Under a tighter limit each file is closed after its
  // reading (its delete frees its space itself), and the threads read their
  // files one at a time rather than a batch together.
  const bool holdFiles =
      deleting && RoomForFiles(limits, BadMessageReaders::HeldAtMost(threads) +
                                           DeletionQueue::kSlots + FileClosers::kBacklog);
  const bool readTogether =
      holdFiles || RoomForFiles(limits, BadMessageReaders::OpenTogether(threads));
  // Closed after its reading, a file to delete is known by its identity.
  BadMessageReaders readers(badMessages, order, threads, holdFiles, readTogether,
                            deleting && !holdFiles, limits.blocksRead);

  std::string status;
  int sinceTimeSlice = 0;
  try {
    while (ReadMessage* message = readers.Next()) {
      console.SetMessageRow(5);
      status.assign("Scanning : ").append(message->name).append(7, ' ');
      console.PutAt(1, 5, status, 3, 0);
      if (sinceTimeSlice < kFilesPerTimeSlice - 1) {
        ++sinceTimeSlice;
      } else {
        console.dos().ReleaseTimeSlice();
        sinceTimeSlice = 0;
      }

      if (message->failure) std::rethrow_exception(message->failure);
      if (!message->found) continue;
      MetMessage met;
      met.name = message->name;
      met.current = &message->current;
      if (!msgarea::IsGEchoToGEcho(message->header)) {
        met.counted = true;
        tally.Add(message->current);
        if (deletions) {
          met.killedAs = KillByType(*deletions, message->name, message->file, message->identity,
                                    message->current, options);
        }
      }
      console.observer().MessageMet(met);
      if (deletions) console.observer().DeletionsCarried(deletions->Carried());
      if (message->file != nullptr) {
        StopOnEntryError(message->file->Close(), FileOperation::kClose, badMessages, message->name);
        message->file.reset();
      }
      if (deletions) StopOnFailedDeletion(console, *deletions, badMessages, false);
    }
  } catch (const RunStop&) {
    // The deletions queued before the file that stopped the run are carried
    // out first, as if each had been done at once; one of them that fails is
    // the stop.
    if (deletions) StopOnFailedDeletion(console, *deletions, badMessages, true);
    throw;
  }
  if (!deletions) return;
  StopOnFailedDeletion(console, *deletions, badMessages, true);
  CountKilled(*deletions, counters);
}

}  // namespace morvane::driver
