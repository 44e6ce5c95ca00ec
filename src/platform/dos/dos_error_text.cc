/*
 * Turns a DOS error number into a short lower-case phrase through a single switch. The views
 * returned point at string literals, so they stay valid for the whole run and the caller has
 * nothing to free. A number without a case, such as 7, takes the default branch, so every input
 * gets a printable text.
 */
#include "platform/dos/dos_error_text.h"

namespace morvane::platform {

std::string_view DosErrorText(DosError error) {
  switch (error) {
    case dos_error::kNone:
      return "no error";
    case dos_error::kInvalidFunction:
      return "invalid function";
    case dos_error::kFileNotFound:
      return "file not found";
    case dos_error::kPathNotFound:
      return "path not found";
    case dos_error::kTooManyOpenFiles:
      return "too many open files";
    case dos_error::kAccessDenied:
      return "access denied";
    case dos_error::kInvalidHandle:
      return "invalid handle";
    case dos_error::kNotEnoughMemory:
      return "not enough memory";
    // Written as a bare number because the dos_error namespace has no constant for it.
    case 12:  // an open mode with an access code other than read, write or both
      return "invalid access code";
    case dos_error::kInvalidDrive:
      return "invalid drive";
    case dos_error::kNotSameDevice:
      return "not the same device";
    case dos_error::kNoMoreFiles:
      return "no more files";
    case dos_error::kGeneralFailure:
      return "general failure";
    case dos_error::kLockViolation:
      return "lock violation";
    case dos_error::kFileExists:
      return "file exists";
    case dos_error::kDiskReadError:
      return "disk read error";
    case dos_error::kDiskWriteError:
      return "disk write error";
    default:
      return "unknown error";
  }
}

}  // namespace morvane::platform
