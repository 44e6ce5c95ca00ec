// The screen in place: the run's or a test's, else one in memory that shows nothing.
#include "platform/screen/screen.h"

#include "platform/screen/text_screen.h"

namespace morvane::platform {
namespace {

Screen* current = nullptr;

}  // namespace

Screen& TheScreen() {
  if (current != nullptr) return *current;
  static TextScreen* const unshown = new TextScreen;  // never destroyed: late callers find it
  return *unshown;
}

ScopedScreen::ScopedScreen(Screen& screen) : previous_(current) { current = &screen; }
ScopedScreen::~ScopedScreen() { current = previous_; }

}  // namespace morvane::platform
