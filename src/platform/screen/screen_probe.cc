// A small program that drives the screen as the run does, for the end-to-end
// test on a pseudo-terminal and a pipe: "screen_probe finish" ends normally,
// "screen_probe signal" is ended by SIGTERM, "screen_probe quit" by SIGQUIT.
#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/screen/screen.h"

int main(int argc, char** argv) {
  using morvane::platform::Cell;
  using morvane::platform::TheScreen;
  morvane::platform::StartScreen();
  TheScreen().HideCursor();
  constexpr std::string_view kTitle = "Probe \xFA screen \xCD\xCD";
  for (std::size_t i = 0; i < kTitle.size(); ++i) {
    TheScreen().PutCell(i, Cell{static_cast<std::uint8_t>(kTitle[i]), 0x0E});
  }
  TheScreen().GotoXY(1, 6);
  TheScreen().SetTextColor(3);
  TheScreen().WriteLine("Console line");
  if (argc > 1 && std::strcmp(argv[1], "signal") == 0) std::raise(SIGTERM);
  if (argc > 1 && std::strcmp(argv[1], "quit") == 0) std::raise(SIGQUIT);
  TheScreen().ShowCursor();
  morvane::platform::FinishScreen();
  return 0;
}
