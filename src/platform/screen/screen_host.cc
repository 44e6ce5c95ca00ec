// The host side of the screen: one TextScreen in memory, shown on standard
// output by the renderer its outputs call for, and put right on every way out
// of the process.
#include "platform/screen/screen_host.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/screen/byte_sink.h"
#include "platform/screen/cp437.h"
#include "platform/screen/screen_dump.h"
#include "platform/screen/terminal_renderer.h"
#include "platform/screen/text_screen.h"
#include "platform/screen/transcript_renderer.h"

namespace morvane::platform {
namespace {

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Never destroyed, so that a signal or an atexit handler late in the exit still finds them.
TextScreen& HostScreen() {
  static TextScreen* const screen = new TextScreen;
  return *screen;
}

struct Host {
  GlyphTable utf8 = Cp437ToUtf8();
  GlyphTable shown;  // code page 437 in the charset of the output
  FdSink out{STDOUT_FILENO};
  std::unique_ptr<PageObserver> renderer;
  std::unique_ptr<ScreenDumpFile> dump;
};

Host* host = nullptr;
volatile std::sig_atomic_t finished = 0;
SignalEnding signalEnding = nullptr;

// The charset of the user's locale, read without changing the program's own
// locale (character classes elsewhere stay those of the C locale).
std::string LocaleCharset() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
  std::string charset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return charset;
}

TerminalSize HostTerminalSize() {
  winsize size{};
  TerminalSize terminal;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal.rows = size.ws_row;
    terminal.columns = size.ws_col;
  }
  return terminal;
}

// Whether the terminal can take the live page: a dumb one cannot place the cursor,
// and one smaller than the page would lose rows and columns (a size the terminal
// does not tell counts as the page's).
bool TakesLivePage(const char* term, TerminalSize size) {
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return size.rows >= Screen::kRows && size.columns >= Screen::kColumns;
}

bool IsAscii(const std::string& charset) {
  return charset == "ANSI_X3.4-1968" || charset == "ASCII" || charset == "US-ASCII";
}

// Those and the job-control signals, whose handlers draw too: each handler holds back the others.
sigset_t HandledSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kRestoringSignals) sigaddset(&set, number);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = HandledSignalSet();
  sigaction(number, &action, nullptr);
}

// Signal `number` with its default action, from its own handler: unblocked, so that it acts
// before this returns.
void RaiseAsIfUncaught(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(number);
}

void RestoreOnSignal(int number) {
  if (finished == 0) {
    finished = 1;
    host->renderer->FinishFromSignal();
    // No report is possible from here; the dump is best effort.
    if (host->dump != nullptr) static_cast<void>(host->dump->Write(HostScreen()));
  }
  if (signalEnding != nullptr) signalEnding(number);
  // End with the signal's own status, as if it had never been caught.
  RaiseAsIfUncaught(number);
}

// A stop (Ctrl-Z) gives the shell the terminal as it was before the program, and stops as the
// default action would. SIGCONT, held back in here, redraws the page once this returns; where
// the stop did not happen (an orphaned process group is not stopped) nothing will send one, so
// the page is drawn here.
void StopOnSignal(int) {
  const int savedErrno = errno;
  if (finished == 0) host->renderer->StopFromSignal();
  RaiseAsIfUncaught(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  Handle(SIGTSTP, StopOnSignal);
  sigset_t pending;
  sigpending(&pending);
  if (finished == 0 && sigismember(&pending, SIGCONT) == 0) host->renderer->ContinueFromSignal();
  errno = savedErrno;
}

void ContinueOnSignal(int) {
  const int savedErrno = errno;
  if (finished == 0) host->renderer->ContinueFromSignal();
  errno = savedErrno;
}

void InstallSignalHandlers() {
  struct Handled {
    int number;
    void (*handler)(int);
  };
  const Handled handled[] = {{SIGINT, RestoreOnSignal}, {SIGTERM, RestoreOnSignal},
                             {SIGHUP, RestoreOnSignal}, {SIGQUIT, RestoreOnSignal},
                             {SIGTSTP, StopOnSignal},   {SIGCONT, ContinueOnSignal}};
  for (const Handled& h : handled) {
    struct sigaction previous {};
    sigaction(h.number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // ignored by whoever started us (nohup)
    Handle(h.number, h.handler);
  }
}

}  // namespace

ScreenOutputs HostScreenOutputs() {
  ScreenOutputs outputs;
  outputs.terminal =
      isatty(STDOUT_FILENO) != 0 && TakesLivePage(std::getenv("TERM"), HostTerminalSize());
  outputs.charset = LocaleCharset();
  const char* noColour = std::getenv("NO_COLOR");
  outputs.colour = noColour == nullptr || *noColour == '\0';
  if (const char* dumpPath = std::getenv("MORVANE_SCREEN_DUMP")) outputs.dumpPath = dumpPath;
  return outputs;
}

Screen& StartScreen(const ScreenOutputs& outputs) {
  if (host != nullptr) return HostScreen();
  auto started = std::make_unique<Host>();
  const char* charset = outputs.charset.c_str();
  TextScreen& screen = HostScreen();
  TerminalRenderer* terminal = nullptr;
  if (outputs.terminal) {
    started->shown = Cp437ToCharset(charset);
    auto renderer =
        std::make_unique<TerminalRenderer>(screen, started->out, started->shown, outputs.colour,
                                           TerminalRenderer::kFrameInterval, HostTerminalSize());
    terminal = renderer.get();
    started->renderer = std::move(renderer);
  } else {
    // A transcript is read as UTF-8 by people and tools, also from the C locale.
    started->shown = IsAscii(outputs.charset) ? started->utf8 : Cp437ToCharset(charset);
    started->renderer = std::make_unique<TranscriptRenderer>(screen, started->out, started->shown);
  }
  if (!outputs.dumpPath.empty()) {
    started->dump = std::make_unique<ScreenDumpFile>(outputs.dumpPath, started->utf8);
  }
  host = started.release();
  InstallSignalHandlers();
  // A reader that goes away (morvane | head) loses the transcript, not the run.
  signal(SIGPIPE, SIG_IGN);
  std::atexit([] { FinishScreen(); });  // a safety net; main finishes the screen on every path
  screen.SetObserver(host->renderer.get());
  if (terminal != nullptr) terminal->Start();
  return screen;
}

void SetSignalEnding(SignalEnding ending) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  signalEnding = ending;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void FinishScreen(std::string* dumpFailure) {
  if (host == nullptr || finished != 0) return;
  const sigset_t handled = HandledSignalSet();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  HostScreen().SetObserver(nullptr);
  host->renderer->Finish();
  if (host->dump != nullptr) {
    const int error = host->dump->Write(HostScreen());
    if (error != 0) {
      std::string line = "morvane: cannot write the screen dump " + host->dump->Path() + ": " +
                         std::strerror(error);
      if (dumpFailure != nullptr) {
        *dumpFailure = std::move(line);
      } else {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
  }
  finished = 1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace morvane::platform
