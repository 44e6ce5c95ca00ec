// The composition root: the host's DOS services and screen are chosen, started
// and finished here, around one Run.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/run.h"
#include "platform/dos/posix_dos.h"
#include "platform/screen/screen_host.h"

int main(int argc, char** argv) {
  namespace platform = morvane::platform;
  // A file size limit makes the write fail (a disk write error the run handles)
  // instead of killing the process half way through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string_view> parameters(argv + 1, argv + argc);
  if (morvane::driver::AsksForVersion(parameters)) {
    // Before the screen and the DOS layer: the version line touches no file.
    std::printf("%s\n", morvane::driver::VersionLine().c_str());
    return 0;
  }
  platform::HostDos dos(platform::DriveMap::FromEnvironment());
  platform::Screen& screen = platform::StartScreen(platform::HostScreenOutputs());
  morvane::driver::RunResult result;
  try {
    result = morvane::driver::Run({dos, screen}, parameters);
  } catch (...) {
    platform::FinishScreen();  // a fault of the program itself: the terminal is put right first
    throw;
  }
  platform::FinishScreen();
  for (const char letter : dos.UnmappedDrives()) {
    std::fprintf(stderr, "%s\n", platform::UnmappedDriveLine(letter).c_str());
  }
  for (const std::string& warning : result.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  const std::string line = morvane::driver::StopLine(result);
  if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  return result.exitCode;
}
