// Stand-ins: where a file system refuses unnamed files (O_TMPFILE; FUSE file systems such as
// bindfs), a new file stands in its directory under a temporary name until it gets its own.
// The name is ".morvane-" and eight characters of [0-9a-z], then ".tmp": hidden, no message
// name of any FidoNet program (*.MSG, *.PKT, the bundles and flow files), not found by a DOS
// search for "*.*". While it is written the stand-in is held with an OFD write lock on the
// whole file, so a later run can tell one whose writer is gone (killed) from one being written,
// and removes only those.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <string_view>

namespace morvane::platform {

// Whether `name` is one that MakeStandIn draws.
[[nodiscard]] bool IsStandInName(std::string_view name);
// ".morvane-" + `eight` + ".tmp"; `eight` being eight characters of [0-9a-z].
[[nodiscard]] std::string StandInName(std::string_view eight);
// Eight characters of [0-9a-z] drawn with `random`.
[[nodiscard]] std::string DrawnCharacters(std::mt19937_64& random);

// Creates a stand-in in the directory `directory` under a name `draw` gives (drawn again while
// taken, up to 1000 times) and locks it; the file's fd, its name in `name`, or -1 with errno
// set. A stand-in that a sweep took from under it before it was locked is passed over for the
// next name. Where the file system has no locks the stand-in is left unlocked (and no sweep
// removes it).
[[nodiscard]] int MakeStandIn(int directory, const std::function<std::string()>& draw,
                              std::string& name);

// Lets go of the lock of a stand-in that has its own name now, so that no program that locks
// the files it reads (a mailer, a tosser) waits for it.
void ReleaseStandIn(int fd);

// Removes the stand-ins in `directory` that no writer holds: those that a killed program left.
// Best effort; what cannot be looked at or removed stays. The number removed.
int RemoveAbandonedStandIns(int directory);

}  // namespace morvane::platform
