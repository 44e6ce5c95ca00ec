#include "platform/dos/dos.h"

namespace morvane::platform {

Dos& PosixDos();  // posix_dos.cc

namespace {
Dos* current = nullptr;
}

Dos& TheDos() { return current != nullptr ? *current : PosixDos(); }

ScopedDos::ScopedDos(Dos& dos) : previous_(current) { current = &dos; }
ScopedDos::~ScopedDos() { current = previous_; }

}  // namespace morvane::platform
