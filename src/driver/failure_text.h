// The words of the stderr lines that tell a user on the host which file or
// directory failed and why: the DOS path as the program formed it from SETUP.GE
// or GE, the host path it leads to on `dos`, and the reason as the host sees it.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace morvane::driver {

// What the program wanted of a path.
enum class Wanted { kFileToRead, kFileToWrite, kDirectory };

// "C:\GECHO\SETUP.GE (/srv/fido/c/GECHO/SETUP.GE)"; the DOS path alone where it
// leads to no host path (a drive without a folder).
std::string PlaceText(platform::Dos& dos, std::string_view dosPath);

// Why `dosPath` could not be had as `wanted` once the DOS answered `error`:
// "no such file", "no such directory", "no such directory C:\GECHO\", "drive C:
// is not mapped", "drive C: is mapped to /srv/fido/c, which does not exist" (or
// "which is not a folder"), "not a plain file", "not a directory", "read-only", "no permission",
// else the DOS error in words and its number.
std::string FailureReason(platform::Dos& dos, std::string_view dosPath, Wanted wanted,
                          platform::DosError error);

// Whether `dosPath` names a directory that is there.
bool IsDirectory(platform::Dos& dos, std::string_view dosPath);

// "access denied (DOS error 5)".
std::string DosErrorWords(platform::DosError error);

}  // namespace morvane::driver
