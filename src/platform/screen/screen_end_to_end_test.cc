// The screen of a real program, on a pseudo-terminal and on a pipe: however the
// program ends, the terminal gets its cursor back, the transcript is complete and
// the dump is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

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
  execl(SCREEN_PROBE_PATH, SCREEN_PROBE_PATH, mode, static_cast<char*>(nullptr));
  _exit(127);
}

// Reads `fd` to its end, then waits for `pid`.
ProbeRun Collect(pid_t pid, int fd) {
  ProbeRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      run.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  waitpid(pid, &run.status, 0);
  close(fd);
  return run;
}

// On a terminal of `size`; a size of 0 x 0 is one the terminal does not tell.
ProbeRun RunProbeOnPty(const char* mode, const fs::path& dump, winsize size = {},
                       const char* term = "xterm") {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) ExecProbe(mode, dump, term);
  return pid < 0 ? ProbeRun{} : Collect(pid, master);
}

ProbeRun RunProbeOnPipe(const char* mode, const fs::path& dump) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    ExecProbe(mode, dump);
  }
  close(ends[1]);
  return pid < 0 ? ProbeRun{} : Collect(pid, ends[0]);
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
