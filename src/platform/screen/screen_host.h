// The host side of the PC screen. A terminal on standard output gets the page
// drawn live with ANSI sequences (only what changed, at a bounded rate), in the
// charset of the user's locale, when it can show the whole 80x25 page and TERM is
// not "dumb"; anything else gets a plain transcript, one line per text as the
// screen shows it. On every exit the final page can be written
// to a dump file. main chooses the outputs, starts the screen on them and
// finishes it on every way out.
#pragma once

#include <string>

#include "platform/screen/screen.h"

namespace morvane::platform {

struct ScreenOutputs {
  bool terminal = false;  // the live page; otherwise a transcript
  std::string charset;    // of the user's locale ("UTF-8", "ANSI_X3.4-1968", ...)
  bool colour = true;
  std::string dumpPath;  // empty for no dump
};

// The outputs of this process: whether standard output is a terminal that takes
// the live page, the locale's charset, colour unless NO_COLOR is set and not
// empty, the dump file that MORVANE_SCREEN_DUMP names.
ScreenOutputs HostScreenOutputs();

// Starts the host screen on `outputs` and returns it; it stays the same screen
// for the whole process (later calls only return it). SIGINT, SIGTERM, SIGHUP
// and SIGQUIT then restore the terminal and write the dump before the process
// ends by them; SIGTSTP restores the terminal before the process stops, and
// SIGCONT draws the page again; SIGPIPE is ignored.
Screen& StartScreen(const ScreenOutputs& outputs);

// Called by the handler of those signals once the terminal is restored and the
// dump written, before the process ends by signal `number`: the last word of
// the run's other documents. Must be async-signal-safe; null for none.
using SignalEnding = void (*)(int number) noexcept;
void SetSignalEnding(SignalEnding ending);

// Ends the screen for any exit: the last frame, the host cursor shown again, the
// terminal left below the page, the dump written. Safe to call more than once,
// and before any start. A dump that cannot be written is a "morvane: " line,
// put into `dumpFailure` when given, else written to stderr.
void FinishScreen(std::string* dumpFailure = nullptr);

}  // namespace morvane::platform
