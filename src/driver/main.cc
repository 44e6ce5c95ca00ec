#include <csignal>
#include <new>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "platform/screen/screen.h"
#include "support/run_stop.h"

int main(int argc, char** argv) {
  // A file size limit makes the write fail (a disk write error the run handles)
  // instead of killing the process half way through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  int code = 0;
  try {
    const std::vector<std::string_view> parameters(argv + 1, argv + argc);
    code = morvane::driver::Run(parameters);
  } catch (const morvane::RunStop& stop) {
    code = stop.exitCode;
  } catch (const std::bad_alloc&) {
    code = morvane::kExitOutOfMemory;
  }
  morvane::platform::FinishScreen();
  return code;
}
