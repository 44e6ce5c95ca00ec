// A small program that drives the screen as the run does, for the end-to-end
// test on a pseudo-terminal and a pipe: "screen_probe finish" ends normally,
// "screen_probe signal" is ended by SIGTERM, "screen_probe quit" by SIGQUIT.
#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/screen/screen_host.h"

int main(int argc, char** argv) {
  namespace platform = morvane::platform;
  using platform::Cell;
  platform::Screen& screen = platform::StartScreen(platform::HostScreenOutputs());
  screen.HideCursor();
  constexpr std::string_view kTitle = "Probe \xFA screen \xCD\xCD";
  for (std::size_t i = 0; i < kTitle.size(); ++i) {
    screen.PutCell(i, Cell{static_cast<std::uint8_t>(kTitle[i]), 0x0E});
  }
  screen.GotoXY(1, 6);
  screen.SetTextColor(3);
  screen.WriteLine("Console line");
  if (argc > 1 && std::strcmp(argv[1], "signal") == 0) std::raise(SIGTERM);
  if (argc > 1 && std::strcmp(argv[1], "quit") == 0) std::raise(SIGQUIT);
  screen.ShowCursor();
  platform::FinishScreen();
  return 0;
}
