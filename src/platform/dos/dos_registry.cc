/*
 * Holds the DOS services in one global pointer; ScopedDos objects must end in reverse order to
 * restore it.
 */
#include <stdexcept>

#include "platform/dos/dos.h"

namespace morvane::platform {

namespace {
Dos* current = nullptr;
}

Dos& TheDos() {
  if (current == nullptr) throw std::logic_error("no DOS services in place (ScopedDos)");
  return *current;
}

ScopedDos::ScopedDos(Dos& dos) : previous_(current) { current = &dos; }
ScopedDos::~ScopedDos() { current = previous_; }

}  // namespace morvane::platform
