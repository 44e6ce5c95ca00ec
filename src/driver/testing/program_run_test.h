// A test fixture for runs of the real binary on a GEcho system in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/testing/program_run.h"
#include "platform/testing/temp_dir.h"
#include "testing/bad_message.h"
#include "testing/setup_record.h"

namespace morvane::driver::testing {

using fixtures::BadMessageBytes;
using fixtures::SetupBytes;
using fixtures::SetupFields;
using platform::testing::TempDir;

// The count in the four columns in front of `line` (the count field of the report's and the
// summary's lines) in `text`, -1 when there is no such line.
inline int CountBefore(const std::string& text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at == std::string::npos || at < 4) return -1;
  return std::stoi(text.substr(at - 4, 4));
}

// The binary on a GEcho system on drive C:, as the sample maker also lays it out: c/ is the
// drive, work/ the current directory, GE names C:\GECHO.
class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fields_.badMsgPath = "C:\\GECHO\\BAD\\";
    fields_.netmailPath = "C:\\GECHO\\NETMAIL\\";
    fields_.hudsonPath = "C:\\GECHO\\MSGBASE\\";
    fields_.logFileName = "C:\\GECHO\\GECHO.LOG";
    WriteFolders(dir_);
  }
  static void WriteFolders(const TempDir& dir) {
    dir.Write("work/.keep", "");
    dir.Write("c/gecho/gecho.log", "GEcho was here\r\n");
    dir.Write("c/gecho/netmail/.keep", "");
  }
  void WriteSetup(const TempDir& dir) const { dir.Write("c/gecho/setup.ge", SetupBytes(fields_)); }
  void WriteSetup() const { WriteSetup(dir_); }
  static void WriteBad(const TempDir& dir, const std::string& name, std::string_view text) {
    dir.Write("c/gecho/bad/" + name, BadMessageBytes(text));
  }
  void WriteBad(const std::string& name, std::string_view text) const {
    WriteBad(dir_, name, text);
  }
  Outcome Run(std::vector<std::string> arguments, Launch launch = {}) {
    return RunProgram(Prepared(std::move(arguments), std::move(launch)));
  }
  // What Run starts: `launch` with the arguments, the current directory, the stderr file and,
  // unless it has an environment, the system's.
  Launch Prepared(std::vector<std::string> arguments, Launch launch = {}) const {
    launch.arguments = std::move(arguments);
    launch.directory = dir_ / "work";
    launch.errorsPath = dir_ / "stderr.txt";
    if (launch.environment.empty()) {
      launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c"),
                            "MORVANE_SCREEN_DUMP=" + (dir_ / "screen.txt"), "LANG=C.UTF-8",
                            "TERM=xterm"};
    }
    return launch;
  }
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    const std::string dump = dir_.Read("screen.txt");
    std::size_t start = 0;
    for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
      rows.push_back(dump.substr(start, end - start));
    }
    return rows;
  }
  std::string Log() const { return dir_.Read("c/gecho/gecho.log"); }
  std::string ScreenDump() const { return dir_.Read("screen.txt"); }

  TempDir dir_;
  SetupFields fields_;
};

}  // namespace morvane::driver::testing
