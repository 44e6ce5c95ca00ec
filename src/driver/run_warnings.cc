#include "driver/run_warnings.h"

#include <memory>

#include "driver/failure_text.h"
#include "msgarea/hudson/hudson_area.h"

namespace morvane::driver {
namespace {

std::string_view LastComponent(std::string_view path) {
  return path.substr(path.find_last_of("\\/:") + 1);
}

// "morvane: cannot open NODEFILE.GEX as C:\GECHO\NODEFILE.GEX (...): no such file".
std::string CannotOpenLine(platform::Dos& dos, std::string_view path, platform::DosError error) {
  return "morvane: cannot open " + std::string(LastComponent(path)) + " as " +
         PlaceText(dos, path) + ": " + FailureReason(dos, path, Wanted::kFileToRead, error);
}

// Why a Hudson base failed to open, from the check that refused it.
std::string HudsonOpenReason(platform::Dos& dos, const msgarea::hudson::HudsonArea& area,
                             std::string_view directory, msgarea::Status status) {
  using Check = msgarea::hudson::OpenFailure::Check;
  const msgarea::hudson::OpenFailure& failure = area.LastOpenFailure();
  const std::string file(LastComponent(failure.file));
  if (status == msgarea::hudson::kCountersUnreadable) return "MSGINFO.BBS cannot be read";
  switch (failure.check) {
    case Check::kPartMissing:
      return "MSGINFO.BBS is there but " + file + " is missing";
    case Check::kPartWithoutInfo:
      return file + " is there but MSGINFO.BBS is missing";
    case Check::kInfoWrongSize: {
      std::uint8_t attributes = 0;
      std::int64_t size = 0;
      static_cast<void>(dos.Stat(failure.file, attributes, size));
      return "MSGINFO.BBS holds " + std::to_string(size) + " bytes, not " +
             std::to_string(msgarea::hudson::kInfoSize);
    }
    case Check::kCountsDisagree:
      return "MSGHDR.BBS, MSGIDX.BBS and MSGTOIDX.BBS hold different numbers of messages";
    case Check::kCreate: {
      if (!IsDirectory(dos, directory))
        return FailureReason(dos, directory, Wanted::kDirectory, status);
      return "there is none, and none can be made there: " + DosErrorWords(status);
    }
    case Check::kOpen:
      return "cannot open " + file + ": " +
             FailureReason(dos, failure.file, Wanted::kFileToWrite, status);
    case Check::kNone:
      break;
  }
  return DosErrorWords(status);
}

}  // namespace

std::string UnknownOptionLine(std::string_view parameter) {
  return "morvane: unknown option '" + std::string(parameter) + "'";
}

std::string SetupFailureLine(platform::Dos& dos, const config::GEchoSetup& setup) {
  using config::GEchoSetup;
  const GEchoSetup::FailedFile& failure = setup.Failure();
  if (failure.openError != platform::dos_error::kNone) {
    std::string line = CannotOpenLine(dos, failure.path, failure.openError);
    if (setup.SystemPath().empty()) line += "; GE is not set";
    return line;
  }
  std::string line = "morvane: cannot use SETUP.GE at " + PlaceText(dos, failure.path) + ": ";
  if (failure.bytesRead < GEchoSetup::kRecordSize) {
    return line + "too short (found " + std::to_string(failure.bytesRead) + " bytes, expected " +
           std::to_string(GEchoSetup::kRecordSize) + ")";
  }
  return line + "wrong revision (found " + std::to_string(setup.Revision()) + ", expected " +
         std::to_string(GEchoSetup::kRevision) + ")";
}

std::string NodeFileFailureLine(platform::Dos& dos, const config::GEchoSetup& setup) {
  return CannotOpenLine(dos, setup.Failure().path, setup.Failure().openError);
}

std::string LogFailureLine(platform::Dos& dos, std::string_view logFileName,
                           platform::DosError error) {
  return "morvane: cannot append to the log " + PlaceText(dos, logFileName) + ": " +
         FailureReason(dos, logFileName, Wanted::kFileToWrite, error);
}

std::string HudsonOpenFailureLine(platform::Dos& dos, const msgarea::MessageArea* area,
                                  std::string_view areaId, msgarea::Status status) {
  // "H", the board as three digits, the directory of the base.
  const std::string_view directory = areaId.substr(std::min<std::size_t>(4, areaId.size()));
  const auto* hudson = dynamic_cast<const msgarea::hudson::HudsonArea*>(area);
  std::string line = "morvane: cannot open the Hudson message base in " + PlaceText(dos, directory);
  if (hudson == nullptr) return line;
  return line + ": " + HudsonOpenReason(dos, *hudson, directory, status);
}

std::string BadMessageDirectoryLine(platform::Dos& dos, std::string_view badMsgPath) {
  // The scan searches the directory that the last separator of the path (or its
  // drive) ends; what follows is the start of the names it looks for.
  std::size_t end = badMsgPath.find_last_of("\\/");
  if (end == std::string_view::npos && badMsgPath.size() >= 2 && badMsgPath[1] == ':') end = 1;
  if (end == std::string_view::npos) return "";
  const std::string_view directory = badMsgPath.substr(0, end + 1);
  std::unique_ptr<platform::DosDirectory> opened;
  const platform::DosError error = dos.OpenDirectory(directory, opened);
  if (error == platform::dos_error::kNone) return "";
  return "morvane: cannot scan the BadMessage directory " + PlaceText(dos, directory) + ": " +
         FailureReason(dos, directory, Wanted::kDirectory, error);
}

}  // namespace morvane::driver
