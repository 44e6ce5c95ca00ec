/*
 * Turns a host errno into a DOS error number through one switch, grouping the many host reasons
 * for a refusal under the few DOS has.
 */
#include "platform/dos/errno_map.h"

#include <cerrno>

namespace morvane::platform {

DosError DosErrorFromErrno(int error, Transfer transfer) {
  switch (error) {
    case 0:
      return dos_error::kNone;
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
    case EISDIR:
      return dos_error::kAccessDenied;
    case EBADF:
      return dos_error::kInvalidHandle;
    case ENOMEM:
      return dos_error::kNotEnoughMemory;
    case EXDEV:
      return dos_error::kNotSameDevice;
    // The one case that depends on `transfer`.
    case EIO:
      return transfer == Transfer::kRead ? dos_error::kDiskReadError : dos_error::kDiskWriteError;
    // A full disk or an exceeded size limit is a write fault whatever `transfer` says.
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return dos_error::kDiskWriteError;
    // Unlisted values land here, so a failure is not mistaken for success.
    default:
      return dos_error::kGeneralFailure;
  }
}

}  // namespace morvane::platform
