// The screen of a real program, on a pseudo-terminal and on a pipe: however the
// program ends, the terminal gets its cursor back, the transcript is complete and
// the dump is written.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/child_process.h"

namespace {

namespace fs = std::filesystem;
namespace child = morvane::platform::testing;

struct ProbeRun {
  std::string output;  // everything the terminal received
  int status = 0;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

[[noreturn]] void ExecProbe(const char* mode, const fs::path& dump, const char* term = "xterm") {
  const rlimit noCore{0, 0};  // SIGQUIT would leave a core file behind
  setrlimit(RLIMIT_CORE, &noCore);
  setenv("MORVANE_SCREEN_DUMP", dump.c_str(), 1);
  setenv("TERM", term, 1);
  setenv("LC_ALL", "C", 1);  // the transcript is UTF-8 all the same
  unsetenv("NO_COLOR");
  child::Exec({SCREEN_PROBE_PATH, mode});
}

// On a pipe, or on a terminal of `*terminal`; a size of 0 x 0 is one the terminal does not
// tell.
ProbeRun RunProbe(const char* mode, const fs::path& dump, const winsize* terminal,
                  const char* term = "xterm") {
  int fd = -1;
  const pid_t pid = child::SpawnWithOutput([&] { ExecProbe(mode, dump, term); }, fd, terminal);
  if (pid < 0) return {};
  ProbeRun run;
  run.output = child::ReadToEnd(fd);
  child::WaitFor(pid, run.status);
  close(fd);
  return run;
}

ProbeRun RunProbeOnPty(const char* mode, const fs::path& dump, winsize size = {},
                       const char* term = "xterm") {
  return RunProbe(mode, dump, &size, term);
}

ProbeRun RunProbeOnPipe(const char* mode, const fs::path& dump) {
  return RunProbe(mode, dump, nullptr);
}

class ScreenEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        fs::temp_directory_path() / ("screen_end_to_end_test." + std::to_string(getpid()) + "." +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  static void ExpectEnd(const char* mode, int status) {
    if (std::string(mode) == "finish") {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), std::string(mode) == "quit" ? SIGQUIT : SIGTERM);
    }
  }
  static void ExpectDump(const fs::path& dump) {
    const std::string text = Read(dump);
    EXPECT_EQ(text.rfind("Probe · screen ══\n\n\n\n\nConsole line\n", 0), 0u) << text;
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 25);
  }

  fs::path directory_;
};

TEST_F(ScreenEndToEnd, OnATerminalEveryEndShowsTheCursorAgainAndWritesTheDump) {
  for (const char* mode : {"finish", "signal", "quit"}) {
    SCOPED_TRACE(mode);
    const fs::path dump = directory_ / (std::string(mode) + ".txt");
    const ProbeRun run = RunProbeOnPty(mode, dump);
    ExpectEnd(mode, run.status);
    EXPECT_EQ(run.output.rfind("\x1b[?25l", 0), 0u);
    EXPECT_TRUE(EndsWith(run.output, "\x1b[?25h")) << run.output;
    EXPECT_GT(run.output.rfind("\x1b[?7h"), run.output.rfind("\x1b[?7l")) << "autowrap on again";
    ExpectDump(dump);
  }
}

TEST_F(ScreenEndToEnd, OnAPipeEveryEndGivesTheWholeTranscript) {
  for (const char* mode : {"finish", "signal"}) {
    SCOPED_TRACE(mode);
    const fs::path dump = directory_ / (std::string(mode) + ".txt");
    const ProbeRun run = RunProbeOnPipe(mode, dump);
    ExpectEnd(mode, run.status);
    EXPECT_EQ(run.output, "Probe · screen ══\nConsole line\n");
    ExpectDump(dump);
  }
}

// A terminal that cannot show the whole page, or a dumb one, gets the transcript
// (with the terminal's CR LF line ends); the dump is the same page either way.
TEST_F(ScreenEndToEnd, OnlyATerminalThatTakesTheWholePageGetsItLive) {
  struct Case {
    unsigned short rows;
    unsigned short columns;
    const char* term;
    bool live;
  };
  const Case cases[] = {
      {25, 80, "xterm", true},  {40, 120, "xterm", true}, {0, 0, "xterm", true},
      {15, 60, "xterm", false}, {24, 80, "xterm", false}, {25, 79, "xterm", false},
      {25, 80, "dumb", false},  {40, 120, "dumb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " TERM=" + c.term);
    const fs::path dump = directory_ / "dump.txt";
    const ProbeRun run = RunProbeOnPty("finish", dump, winsize{c.rows, c.columns, 0, 0}, c.term);
    ExpectEnd("finish", run.status);
    if (c.live) {
      EXPECT_EQ(run.output.rfind("\x1b[?25l", 0), 0u) << run.output;
    } else {
      EXPECT_EQ(run.output, "Probe · screen ══\r\nConsole line\r\n");
    }
    ExpectDump(dump);
  }
}

}  // namespace
