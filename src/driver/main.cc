// The composition root: the host's DOS services and screen are chosen, started
// and finished here, around one Run.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/run.h"
#include "driver/run_record.h"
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
  std::optional<morvane::driver::RunRecord> record;
  if (const char* path = std::getenv("MORVANE_JSON"); path != nullptr && *path != '\0') {
    record.emplace(path, std::chrono::system_clock::now());
  }
  platform::Screen& screen = platform::StartScreen(platform::HostScreenOutputs());
  if (record) record->EndOnSignals();
  morvane::driver::RunResult result;
  try {
    result = morvane::driver::Run({dos, screen,
                                   record ? static_cast<morvane::driver::RunObserver&>(*record)
                                          : morvane::driver::NoRunObserver()},
                                  parameters);
  } catch (...) {
    platform::FinishScreen();  // a fault of the program itself: the terminal is put right first
    throw;
  }
  std::string dumpFailure;
  platform::FinishScreen(&dumpFailure);
  // Every "morvane: " line of the run goes out here, and into the record.
  std::vector<std::string> said;
  const auto say = [&said](std::string line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    said.push_back(std::move(line));
  };
  if (!dumpFailure.empty()) say(std::move(dumpFailure));
  for (const char letter : dos.UnmappedDrives()) say(platform::UnmappedDriveLine(letter));
  for (const std::string& warning : result.warnings) say(warning);
  if (std::string line = morvane::driver::StopLine(result); !line.empty()) say(std::move(line));
  if (record) {
    record->Finish(result, said, dos, std::chrono::system_clock::now());
    // The run's exit code stays that of the run.
    if (const std::string line = record->FailureLine(); !line.empty()) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  return result.exitCode;
}
