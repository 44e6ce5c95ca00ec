#include "driver/run_warnings.h"

#include <memory>

#include "driver/failure_text.h"

namespace morvane::driver {

std::string UnknownOptionLine(std::string_view parameter) {
  return "morvane: unknown option '" + std::string(parameter) + "'";
}

std::string SetupFailureLine(const config::GEchoSetup& setup) {
  using config::GEchoSetup;
  const GEchoSetup::FailedFile& failure = setup.Failure();
  if (failure.openError != platform::dos_error::kNone) {
    std::string line = "morvane: cannot open SETUP.GE as " + PlaceText(failure.path) + ": " +
                       FailureReason(failure.path, Wanted::kFileToRead, failure.openError);
    if (setup.SystemPath().empty()) line += "; GE is not set";
    return line;
  }
  std::string line = "morvane: cannot use SETUP.GE at " + PlaceText(failure.path) + ": ";
  if (failure.bytesRead < GEchoSetup::kRecordSize) {
    return line + "too short (found " + std::to_string(failure.bytesRead) + " bytes, expected " +
           std::to_string(GEchoSetup::kRecordSize) + ")";
  }
  return line + "wrong revision (found " + std::to_string(setup.Revision()) + ", expected " +
         std::to_string(GEchoSetup::kRevision) + ")";
}

std::string NodeFileFailureLine(const config::GEchoSetup& setup) {
  const config::GEchoSetup::FailedFile& failure = setup.Failure();
  const std::string_view path = failure.path;
  const std::string_view name = path.substr(path.find_last_of("\\/:") + 1);
  return "morvane: cannot open " + std::string(name) + " as " + PlaceText(path) + ": " +
         FailureReason(path, Wanted::kFileToRead, failure.openError);
}

std::string LogFailureLine(std::string_view logFileName, platform::DosError error) {
  return "morvane: cannot append to the log " + PlaceText(logFileName) + ": " +
         FailureReason(logFileName, Wanted::kFileToWrite, error);
}

std::string BadMessageDirectoryLine(std::string_view badMsgPath) {
  // The scan searches the directory that the last separator of the path (or its
  // drive) ends; what follows is the start of the names it looks for.
  std::size_t end = badMsgPath.find_last_of("\\/");
  if (end == std::string_view::npos && badMsgPath.size() >= 2 && badMsgPath[1] == ':') end = 1;
  if (end == std::string_view::npos) return "";
  const std::string_view directory = badMsgPath.substr(0, end + 1);
  std::unique_ptr<platform::DosDirectory> opened;
  const platform::DosError error = platform::TheDos().OpenDirectory(directory, opened);
  if (error == platform::dos_error::kNone) return "";
  return "morvane: cannot scan the BadMessage directory " + PlaceText(directory) + ": " +
         FailureReason(directory, Wanted::kDirectory, error);
}

}  // namespace morvane::driver
