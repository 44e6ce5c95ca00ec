/*
 * Explains a failed DOS call by asking the DOS about the path again. FailureReason looks the path
 * up with Stat and picks its words from the answer; when a directory on the way is missing, the
 * path is walked from its root to find the first one that is not there. The caller's error gives
 * the words only where the lookup has no better reason.
 */
#include "driver/failure_text.h"

#include <cstdint>

#include "platform/dos/dos_error_text.h"

namespace morvane::driver {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view dosPath) { return dosPath.size() >= 2 && dosPath[1] == ':'; }

std::string DriveName(std::string_view dosPath) {
  return HasDrive(dosPath) ? "drive " + std::string(dosPath.substr(0, 2)) : "the current drive";
}

// The first directory on the way to `dosPath` that is not there, when the DOS
// answered "path not found".
std::string MissingDirectoryText(platform::Dos& dos, std::string_view dosPath, Wanted wanted) {
  // Length of the root part: 3 for "C:\GECHO\X", 2 for "C:GECHO", 1 for "\GECHO" and 0 for
  // "GECHO", which has no root to check.
  std::size_t rootEnd = HasDrive(dosPath) ? 2 : 0;
  const bool rooted = rootEnd < dosPath.size() && IsSeparator(dosPath[rootEnd]);
  if (rooted) ++rootEnd;
  if (rooted || HasDrive(dosPath)) {
    const std::string_view root = dosPath.substr(0, rootEnd);
    std::uint8_t attributes = 0;
    std::int64_t size = 0;
    const bool exists = dos.Stat(root, attributes, size) == platform::dos_error::kNone;
    if (!exists || (attributes & platform::attribute::kDirectory) == 0) {
      const std::string folder = dos.HostPath(root);
      return DriveName(dosPath) + " is mapped to " + (folder.empty() ? "a folder" : folder) +
             (exists ? ", which is not a folder" : ", which does not exist");
    }
  }
  // Each prefix is tested with its separator, shortest first: for "C:\GECHO\BAD\1.MSG" that is
  // "C:\GECHO\", then "C:\GECHO\BAD\".
  for (std::size_t at = rootEnd; at < dosPath.size(); ++at) {
    if (!IsSeparator(dosPath[at])) continue;
    const std::string_view folder = dosPath.substr(0, at + 1);
    if (IsDirectory(dos, folder)) continue;
    // Here the missing directory is the whole path that was asked for, so its name is left out.
    if (wanted == Wanted::kDirectory && at + 1 == dosPath.size()) return "no such directory";
    return "no such directory " + std::string(folder);
  }
  return "no such directory";
}

}  // namespace

bool IsDirectory(platform::Dos& dos, std::string_view dosPath) {
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  return dos.Stat(dosPath, attributes, size) == 0 &&
         (attributes & platform::attribute::kDirectory) != 0;
}

std::string DosErrorWords(platform::DosError error) {
  return std::string(platform::DosErrorText(error)) + " (DOS error " + std::to_string(error) + ")";
}

std::string PlaceText(platform::Dos& dos, std::string_view dosPath) {
  const std::string host = dos.HostPath(dosPath);
  std::string text(dosPath);
  if (!host.empty()) text.append(" (").append(host).append(")");
  return text;
}

std::string FailureReason(platform::Dos& dos, std::string_view dosPath, Wanted wanted,
                          platform::DosError error) {
  namespace attribute = platform::attribute;
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  // This looks at the path after the failure, so it may find another state than the failed call
  // met.
  switch (dos.Stat(dosPath, attributes, size)) {
    case platform::dos_error::kNone:
      break;
    case platform::dos_error::kFileNotFound:
      return wanted == Wanted::kDirectory ? "no such directory" : "no such file";
    case platform::dos_error::kPathNotFound:
      return MissingDirectoryText(dos, dosPath, wanted);
    case platform::dos_error::kInvalidDrive:
      return DriveName(dosPath) + " is not mapped";
    case platform::dos_error::kAccessDenied:  // a directory on the way may not be searched
      return "no permission";
    // The words come from the caller's error, not from the code this Stat returned.
    default:
      return DosErrorWords(error);
  }
  // It is there: then it is of the wrong kind, or the host refuses it.
  const bool directory = (attributes & attribute::kDirectory) != 0;
  // The kind is tested before the error, so a directory wanted as a file is "not a plain file"
  // even when the error was access denied.
  if (wanted == Wanted::kDirectory) {
    if (!directory) return "not a directory";
  } else if (directory || (attributes & attribute::kSystem) != 0) {
    return "not a plain file";
  } else if (wanted == Wanted::kFileToWrite && (attributes & attribute::kReadOnly) != 0) {
    return "read-only";
  }
  if (error == platform::dos_error::kAccessDenied) return "no permission";
  return DosErrorWords(error);
}

}  // namespace morvane::driver
