// The run record of the real binary on a table of systems: each record is checked against
// docs/run-record.schema.json and against what the run left, MORVANE.RPT, the files of the
// BadMessage directory and the Hudson base, stderr and the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/testing/peer_command.h"
#include "driver/testing/program_run.h"
#include "platform/screen/cp437.h"
#include "platform/testing/temp_dir.h"
#include "testing/bad_message.h"
#include "testing/gecho_system.h"
#include "testing/hudson_base.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::testing::TempDir;
using testing::Launch;
using testing::Outcome;

// The validator's complaints about the record `record`, one per line; empty for a valid one.
// False in `ran` where the machine has no JSON Schema validator for Python.
std::string SchemaFaults(const std::string& record, bool& ran) {
  static const bool validator = std::system("python3 -c 'import jsonschema' 2>/dev/null") == 0;
  ran = validator;
  if (!validator) return "";
  const std::string command =
      "python3 -c 'import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "record = json.load(open(sys.argv[2], encoding=\"utf-8\"))\n"
      "for e in jsonschema.Draft202012Validator(schema).iter_errors(record):\n"
      "    print(e.json_path, e.message)' " MORVANE_RECORD_SCHEMA " " +
      record + " 2>&1";
  std::string faults;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) faults += buffer;
    if (pclose(pipe) != 0 && faults.empty()) faults = "the validator failed";
  }
  return faults;
}

// Text of the report file (code page 437) in UTF-8, as the record writes its texts.
std::string Utf8(const std::string& cp437) {
  static const platform::GlyphTable glyphs = platform::Cp437ToUtf8();
  std::string text;
  for (const char c : cp437) {
    text.append(glyphs[static_cast<unsigned char>(c)].bytes,
                glyphs[static_cast<unsigned char>(c)].size);
  }
  return text;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The lines of MORVANE.RPT after the rule line, without their CR LF.
std::vector<std::string> ReportLines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  int number = 0;
  for (std::string line; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number >= 2) lines.push_back(line);
  }
  return lines;
}

// Waits until the program's own thread sleeps (nanosleep(2), clock_nanosleep(2)), as it does
// between its tries of a lock another program holds (and nowhere else on a warm cache), for at most
// ten seconds.
void AwaitSleep(pid_t pid) {
  const std::string calls = "/proc/" + std::to_string(pid) + "/syscall";
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream in(calls);
    long number = -1;
    if (in >> number && (number == SYS_nanosleep || number == SYS_clock_nanosleep)) return;
    usleep(10 * 1000);
  }
}

// The names in `folder`, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A GEcho system on drive C: (c/) in a directory of its own, the current directory work/, the
// record in records/.
class RecordedSystem {
 public:
  RecordedSystem() : badDir_(fixtures::WriteGEchoSystem(dir_.path() / "c")) {
    dir_.Write("work/.keep", "");
    dir_.Write("records/.keep", "");
    fs::remove(dir_.path() / "records/.keep");
  }

  Launch LaunchFor(std::vector<std::string> options) const {
    Launch launch;
    launch.arguments = std::move(options);
    launch.directory = dir_ / "work";
    launch.errorsPath = dir_ / "stderr.txt";
    launch.environment = {"GE=C:\\GECHO",
                          "MORVANE_DRIVE_C=" + (dir_ / "c"),
                          "LANG=C.UTF-8",
                          "TERM=dumb",
                          "MORVANE_JSON=" + (dir_ / "records/run.json"),
                          "MORVANE_SCREEN_DUMP=" + (dir_ / "screen.txt")};
    return launch;
  }

  void WriteBad(const std::string& name, const std::string& bytes) const {
    dir_.Write("c/GECHO/BAD/" + name, bytes);
  }

  // The record of the run, checked against the schema (`validated` tells whether it could
  // be) and against everything the run left.
  Json CheckedRecord(const Outcome& run, bool& validated) const {
    const std::string path = dir_ / "records/run.json";
    EXPECT_TRUE(fs::exists(path)) << run.errors;
    // Only the record, whole under its name, is left in its folder.
    EXPECT_EQ(Names(dir_.path() / "records"), std::vector<std::string>{"run.json"});
    EXPECT_EQ(SchemaFaults(path, validated), "");
    const Json record = Json::parse(dir_.Read("records/run.json"));

    EXPECT_EQ(record["exit_code"], run.exitCode);
    // The stderr lines, each one line of the record's warnings.
    std::string warnings;
    for (const Json& line : record["warnings"]) warnings += line.get<std::string>() + "\n";
    EXPECT_EQ(warnings, run.errors);

    // Every BadMessage file is gone exactly when the record says it was deleted.
    int counted = 0;
    std::map<std::tuple<std::string, std::string, std::string>, int> perTriple;
    for (const Json& message : record["messages"]) {
      if (message["source"] == "bad") {
        EXPECT_EQ(fs::exists(badDir_ / message["name"].get<std::string>()),
                  !message["deleted"].get<bool>())
            << message;
      }
      if (message["counted"].get<bool>()) {
        ++counted;
        ++perTriple[{message["area"], message["type"], message["sender"]}];
      }
    }
    // The breakdown counts the messages counted, no more and no fewer, in the order of its texts.
    if (!record["breakdown"].is_null()) {
      std::map<std::tuple<std::string, std::string, std::string>, int> breakdown;
      std::vector<std::tuple<std::string, std::string, std::string>> order;
      for (const Json& row : record["breakdown"]) {
        breakdown[{row["area"], row["type"], row["sender"]}] = row["count"];
        order.emplace_back(row["area"], row["type"], row["sender"]);
      }
      EXPECT_EQ(breakdown, perTriple);
      EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }

    // The tally is the report's table, row by row, and the counters its summary lines.
    const std::string reportPath = dir_ / "work/MORVANE.RPT";
    if (fs::exists(reportPath) && record["stop"].is_null()) {
      const std::vector<std::string> lines = ReportLines(dir_.Read("work/MORVANE.RPT"));
      const Json& tally = record["tally"];
      EXPECT_GE(lines.size(), tally.size());
      int tallied = 0;
      for (std::size_t row = 0; row < tally.size() && row < lines.size(); ++row) {
        const Json& r = tally[row];
        const std::string& line = lines[row];
        const std::string sender = r["sender"].get<std::string>().starts_with("0:")
                                       ? "HMB BOARD?"
                                       : r["sender"].get<std::string>();
        EXPECT_EQ(std::stoi(line.substr(0, 4)), r["count"].get<int>()) << line;
        // The columns are those of code page 437, one byte a character.
        EXPECT_TRUE(r["area"].get<std::string>().starts_with(Utf8(Trimmed(line.substr(6, 45)))));
        EXPECT_TRUE(r["type"].get<std::string>().starts_with(Utf8(Trimmed(line.substr(53, 9)))));
        EXPECT_EQ(line.substr(63), sender);
        tallied += r["count"].get<int>();
      }
      EXPECT_EQ(tallied, counted);
      const std::pair<const char*, const char*> summary[] = {
          {"duplicates_deleted", "  Duplicate message have been deleted."},
          {"security_deleted", "  Messages with security violations have been deleted."},
          {"unknown_deleted", "  Messages from unknown areas have been deleted."},
          {"notifications_written", "  Duplicate Notifications have been written."},
          {"disconnects_written", "  Disconnect messages have been written."}};
      for (std::size_t line = tally.size(); line < lines.size(); ++line) {
        for (const auto& [counter, text] : summary) {
          if (lines[line].ends_with(text)) {
            EXPECT_EQ(std::stoi(lines[line].substr(0, 4)), record["counters"][counter].get<int>())
                << lines[line];
          }
        }
      }
    }
    return record;
  }

  // The run of `launch` while another program holds the Hudson base's lock, ended by `signal`
  // once it waits for the lock.
  Outcome SignalledWhileItWaits(const Launch& launch, int signal) const {
    const pid_t holder = fixtures::HoldBaseLock(dir_.path() / "c/GECHO/MSGBASE/MSGINFO.BBS", 20);
    EXPECT_GT(holder, 0);
    if (holder <= 0) return {};
    int output = -1;
    const pid_t pid = testing::StartProgram(launch, output);
    AwaitSleep(pid);
    kill(pid, signal);
    Outcome run = testing::FinishProgram(launch, pid, output);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    return run;
  }

  TempDir dir_;
  fs::path badDir_;
};

// What a run of a system must leave in its record, besides what CheckedRecord compares.
struct RecordCase {
  std::string name;
  std::vector<std::string> options;
  std::function<void(RecordedSystem&)> write;
  int exitCode;
  std::function<void(const Json& record, const TempDir& dir)> expect;
  // A signal that ends the run while it waits for the Hudson base's lock another program holds.
  int signal = 0;
  // A full disk for the netmail directory: a tmpfs of this many bytes, all taken.
  std::size_t fullNetmailDisk = 0;
  // NAME=value in place of the launch's own setting of NAME.
  std::vector<std::string> environment = {};
};

std::string BadText(const std::string& from, const std::string& type, const std::string& area) {
  return fixtures::BadMessageBytes("FROM: " + from + "\rTYPE: " + type + "\rAREA:" + area + "\r");
}

TEST(RunRecordTest, ATableOfSystems) {
  const std::vector<RecordCase> cases = {
      {"both scans, deleting and notifying",
       {"DUPLICATE", "N-SYSOP"},
       [](RecordedSystem& t) {
         fixtures::WriteSampleBadMessages(t.badDir_);
         fixtures::WriteSampleHudsonBoards(t.dir_.path() / "c");
       },
       0,
       [](const Json& record, const TempDir& dir) {
         EXPECT_EQ(record["options"], Json({"DUPLICATE", "N-SYSOP"}));
         int bad = 0, hudson = 0, hudsonDeleted = 0;
         for (const Json& message : record["messages"]) {
           (message["source"] == "bad" ? bad : hudson)++;
           if (message["source"] == "hudson" && message["deleted"].get<bool>()) ++hudsonDeleted;
         }
         EXPECT_EQ(bad, 36);
         EXPECT_EQ(hudson, 5);
         // The duplicates board's two messages carry no TYPE: line: they count as duplicates.
         EXPECT_EQ(hudsonDeleted, 2);
         EXPECT_EQ(
             fixtures::InfoActive(fixtures::ReadBytes(dir.path() / "c/GECHO/MSGBASE/MSGINFO.BBS")),
             3);
         EXPECT_GT(record["counters"]["notifications_written"].get<int>(), 0);
         EXPECT_TRUE(record["stop"].is_null());
       }},
      {"messages passed over and counted",
       {"UNKNOWN"},
       [](RecordedSystem& t) {
         t.WriteBad("1.MSG", BadText("2:280/1", "Unknown area", "ONE"));
         t.WriteBad("2.MSG",
                    fixtures::BadMessageBytes("FROM: 2:280/1\rTYPE: Unknown area\rAREA:ONE\r",
                                              "GEcho", "GEcho"));
         t.WriteBad("3.MSG", BadText("2:280/1", "Unknown area", "ONE"));
       },
       0,
       [](const Json& record, const TempDir&) {
         ASSERT_EQ(record["messages"].size(), 3u);
         EXPECT_FALSE(record["messages"][1]["counted"].get<bool>());
         EXPECT_FALSE(record["messages"][1]["deleted"].get<bool>());
         EXPECT_EQ(record["breakdown"],
                   Json::parse(
                       R"([{"count":2,"area":"ONE","type":"Unknown area","sender":"2:280/1.0"}])"));
         EXPECT_EQ(record["counters"]["unknown_deleted"], 2);
       }},
      {"a stop on a file that cannot be deleted",
       {"DUPLICATE"},
       [](RecordedSystem& t) {
         for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) {
           t.WriteBad(name, BadText("2:280/1", "Duplicate", "ONE"));
         }
         // Read-only, as DOS has it: the delete is refused with access denied.
         chmod((t.badDir_ / "2.MSG").c_str(), 0444);
       },
       5,
       [](const Json& record, const TempDir& dir) {
         EXPECT_EQ(record["stop"]["operation"], "delete");
         EXPECT_EQ(record["stop"]["dos_path"], "C:\\GECHO\\BAD\\2.MSG");
         EXPECT_EQ(record["stop"]["host_path"], (dir.path() / "c/GECHO/BAD/2.MSG").string());
         EXPECT_EQ(record["stop"]["dos_error"], 5);
         ASSERT_EQ(record["messages"].size(), 3u);
         EXPECT_TRUE(record["messages"][0]["deleted"].get<bool>());
         EXPECT_FALSE(record["messages"][1]["deleted"].get<bool>());
         EXPECT_FALSE(record["messages"][2]["deleted"].get<bool>());
         EXPECT_TRUE(record["tally"].is_null());
         EXPECT_EQ(record["counters"]["duplicates_deleted"], 1);
         EXPECT_FALSE(dir.Exists("work/MORVANE.RPT"));
       }},
      {"a tag in code page 437 and control bytes",
       {},
       [](RecordedSystem& t) {
         t.WriteBad("1.MSG", BadText("2:2433/450",
                                     "Unknown\x07"
                                     "area",
                                     "M\x9A"
                                     "NCHEN.\x84"));
       },
       0,
       [](const Json& record, const TempDir&) {
         ASSERT_EQ(record["messages"].size(), 1u);
         EXPECT_EQ(record["messages"][0]["area"], "M\u00DCNCHEN.\u00E4");
         EXPECT_EQ(record["messages"][0]["type"], "Unknown?area");
         EXPECT_EQ(record["tally"][0]["type"], "Unknown");
       }},
      {"notices lost on a full disk",
       {"N-SYSOP"},
       [](RecordedSystem& t) { fixtures::WriteSampleBadMessages(t.badDir_); },
       101,
       [](const Json& record, const TempDir& dir) {
         EXPECT_EQ(record["counters"]["notifications_written"], 0);
         // The report, then a notice to each node that sent duplicates, none written.
         const Json& outputs = record["outputs"];
         ASSERT_FALSE(outputs.empty());
         EXPECT_EQ(outputs.back()["kind"], "report");
         EXPECT_TRUE(outputs.back()["written"].get<bool>());
         EXPECT_EQ(outputs.back()["host_path"], (dir.path() / "work/MORVANE.RPT").string());
         std::vector<std::string> lost;
         for (std::size_t i = 0; i + 1 < outputs.size(); ++i) {
           EXPECT_EQ(outputs[i]["kind"], "duplicate-notice");
           EXPECT_FALSE(outputs[i]["written"].get<bool>());
           EXPECT_EQ(outputs[i]["reason"], "disk write error (DOS error 101)");
           lost.push_back(outputs[i]["to"]);
         }
         EXPECT_EQ(lost, (std::vector<std::string>{"1:105/42.0", "2:280/1.0", "3:633/260.0"}));
         EXPECT_GT(record["counters"]["duplicates_deleted"].get<int>(), 0);
         EXPECT_EQ(fs::directory_iterator(dir.path() / "c/GECHO/NETMAIL")->path().filename(),
                   "full");
       },
       0,
       4096},
      {"a sysop report whose netmail cannot be written, kept in MORVANE.RPT",
       {"NOTIFY"},
       [](RecordedSystem& t) {
         t.WriteBad("1.MSG", BadText("2:280/1", "Duplicate", "ONE"));
         fs::remove_all(t.dir_.path() / "c/GECHO/NETMAIL");
       },
       0,
       [](const Json& record, const TempDir& dir) {
         const Json& outputs = record["outputs"];
         ASSERT_EQ(outputs.size(), 2u);
         EXPECT_EQ(outputs[0]["kind"], "sysop-report");
         EXPECT_FALSE(outputs[0]["written"].get<bool>());
         EXPECT_EQ(outputs[0]["reason"], "no such directory");
         EXPECT_EQ(outputs[1]["kind"], "report");
         EXPECT_TRUE(outputs[1]["written"].get<bool>());
         EXPECT_EQ(outputs[1]["host_path"], (dir.path() / "work/MORVANE.RPT").string());
       }},
      {"a signal while a Hudson delete waits for the base's lock",
       {"DUPLICATE"},
       [](RecordedSystem& t) {
         fixtures::WriteSampleBadMessages(t.badDir_);
         fixtures::WriteSampleHudsonBoards(t.dir_.path() / "c");
       },
       128 + SIGTERM,
       [](const Json& record, const TempDir&) {
         EXPECT_EQ(record["stop"]["operation"], "signal");
         EXPECT_EQ(record["stop"]["reason"], "SIGTERM");
         // The BadMessage scan is done; on the bad board the three messages GEcho refused
         // are; the duplicate the run waits to delete is not.
         int bad = 0, hudson = 0;
         for (const Json& message : record["messages"]) {
           (message["source"] == "bad" ? bad : hudson)++;
         }
         EXPECT_EQ(bad, 36);
         EXPECT_EQ(hudson, 3);
         EXPECT_GT(record["counters"]["duplicates_deleted"].get<int>(), 0);
         EXPECT_TRUE(record["tally"].is_null());
         EXPECT_TRUE(record["breakdown"].is_null());
         EXPECT_EQ(record["outputs"], Json::array());
       },
       SIGTERM},
      {"a screen dump that cannot be written",
       {},
       [](RecordedSystem& t) { t.WriteBad("1.MSG", BadText("2:280/1", "Duplicate", "ONE")); },
       0,
       [](const Json& record, const TempDir&) {
         ASSERT_EQ(record["warnings"].size(), 1u);
         EXPECT_TRUE(record["warnings"][0].get<std::string>().starts_with(
             "morvane: cannot write the screen dump "));
         EXPECT_EQ(record["tally"].size(), 1u);
       },
       0,
       0,
       {"MORVANE_SCREEN_DUMP=/nonexistent-folder/screen.txt"}},
      {"the help",
       {"DUPLICATE", "--dup"},
       [](RecordedSystem&) {},
       0,
       [](const Json& record, const TempDir&) {
         EXPECT_EQ(record["options"], Json::array());
         EXPECT_EQ(record["messages"], Json::array());
         EXPECT_TRUE(record["stop"].is_null());
         EXPECT_EQ(record["warnings"], Json({"morvane: unknown option '--dup'"}));
       }},
      {"a setup that is not there",
       {},
       [](RecordedSystem& t) { fs::remove(t.dir_.path() / "c/GECHO/SETUP.GE"); },
       255,
       [](const Json& record, const TempDir&) {
         EXPECT_TRUE(record["stop"]["operation"].is_null());
         EXPECT_FALSE(record["stop"]["reason"].get<std::string>().empty());
         EXPECT_TRUE(record["tally"].is_null());
       }},
  };
  bool validated = true;
  std::string skipped;
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedSystem system;
    c.write(system);
    std::optional<testing::ScopedSmallDisk> disk;
    if (c.fullNetmailDisk != 0) {
      disk.emplace(system.dir_ / "c/GECHO/NETMAIL", c.fullNetmailDisk);
      if (!disk->Mounted()) {
        skipped += "no tmpfs mounts here for \"" + c.name + "\"; ";
        continue;
      }
      system.dir_.Write("c/GECHO/NETMAIL/full", std::string(c.fullNetmailDisk, 'x'));
    }
    Launch launch = system.LaunchFor(c.options);
    for (const std::string& setting : c.environment) {
      const std::string name = setting.substr(0, setting.find('=') + 1);
      std::erase_if(launch.environment,
                    [&name](const std::string& entry) { return entry.starts_with(name); });
      launch.environment.push_back(setting);
    }
    const Outcome run = c.signal == 0 ? testing::RunProgram(launch)
                                      : system.SignalledWhileItWaits(launch, c.signal);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    bool checked = false;
    const Json record = system.CheckedRecord(run, checked);
    validated = validated && checked;
    c.expect(record, system.dir_);
  }
  if (!validated) skipped += "python3-jsonschema is missing: the records were not validated";
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The record is an output of its own: the screen, the transcript, stderr, MORVANE.RPT and what
// the run deletes and writes are those of the same run without it.
TEST(RunRecordTest, TheRunIsTheSameWithoutTheRecord) {
  RecordedSystem with;
  RecordedSystem without;
  for (RecordedSystem* system : {&with, &without}) {
    fixtures::WriteSampleBadMessages(system->badDir_);
    fixtures::WriteSampleHudsonBoards(system->dir_.path() / "c");
  }
  const Outcome recorded = testing::RunProgram(with.LaunchFor({"N-SYSOP", "DISCONNECT"}));
  Launch plain = without.LaunchFor({"N-SYSOP", "DISCONNECT"});
  std::erase_if(plain.environment,
                [](const std::string& entry) { return entry.starts_with("MORVANE_JSON="); });
  const Outcome unrecorded = testing::RunProgram(plain);
  EXPECT_TRUE(with.dir_.Exists("records/run.json"));
  EXPECT_TRUE(fs::is_empty(without.dir_.path() / "records"));
  EXPECT_EQ(recorded.exitCode, unrecorded.exitCode);
  EXPECT_EQ(recorded.output, unrecorded.output);
  EXPECT_EQ(recorded.errors, unrecorded.errors);
  EXPECT_EQ(with.dir_.Read("screen.txt"), without.dir_.Read("screen.txt"));
  EXPECT_EQ(with.dir_.Read("work/MORVANE.RPT"), without.dir_.Read("work/MORVANE.RPT"));
  EXPECT_EQ(Names(with.badDir_), Names(without.badDir_));
  EXPECT_EQ(Names(with.dir_.path() / "c/GECHO/NETMAIL"),
            Names(without.dir_.path() / "c/GECHO/NETMAIL"));
  EXPECT_EQ(fixtures::ReadBytes(with.dir_.path() / "c/GECHO/MSGBASE/MSGIDX.BBS"),
            fixtures::ReadBytes(without.dir_.path() / "c/GECHO/MSGBASE/MSGIDX.BBS"));
}

// A record that cannot be written is a stderr line of its own, after the run's; the run and
// its exit code are as without the record, and what stands at the record's name is left alone.
TEST(RunRecordTest, ARecordThatCannotBeWrittenIsALineOnStderr) {
  const struct {
    std::string path;  // under the system's directory
    std::string reason;
  } cases[] = {{"records", "Is a directory"}, {"nowhere/run.json", "No such file or directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordedSystem system;
    system.WriteBad("1.MSG", BadText("2:280/1", "Duplicate", "ONE"));
    Launch launch = system.LaunchFor({"DUPLICATE"});
    launch.environment.push_back("MORVANE_JSON=" + (system.dir_ / c.path));
    std::erase_if(launch.environment, [&system](const std::string& entry) {
      return entry == "MORVANE_JSON=" + (system.dir_ / "records/run.json");
    });
    const Outcome run = testing::RunProgram(launch);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "morvane: cannot write the run record " + (system.dir_ / c.path) + ": " +
                              c.reason + "\n");
    EXPECT_FALSE(system.dir_.Exists("c/GECHO/BAD/1.MSG"));
    EXPECT_TRUE(system.dir_.Exists("work/MORVANE.RPT"));
    EXPECT_TRUE(fs::is_empty(system.dir_.path() / "records"));
  }
}

// Killed outright in the middle of its run, the program leaves the record of the run before it
// as it was, and nothing beside it: the new one grew in a file without a name.
TEST(RunRecordTest, AKilledRunLeavesTheRecordBeforeItAndNothingElse) {
  RecordedSystem system;
  fixtures::WriteSampleBadMessages(system.badDir_);
  fixtures::WriteSampleHudsonBoards(system.dir_.path() / "c");
  system.dir_.Write("records/run.json", "{\"the run\":\"before\"}\n");
  // By then its messages so far are in its record.
  const Outcome run = system.SignalledWhileItWaits(system.LaunchFor({"DUPLICATE"}), SIGKILL);
  EXPECT_EQ(run.exitCode, 128 + SIGKILL);
  EXPECT_EQ(system.dir_.Read("records/run.json"), "{\"the run\":\"before\"}\n");
  EXPECT_EQ(Names(system.dir_.path() / "records"), std::vector<std::string>{"run.json"});
}

// The record's folder on a FUSE file system that refuses unnamed files (bindfs): the record grows
// in a stand-in beside its name; a run killed outright leaves that stand-in, and the next run
// removes it and leaves its record alone.
TEST(RunRecordTest, OnAFileSystemWithoutUnnamedFilesAKilledRunsStandInGoesWithTheNextRun) {
  if (!testing::OnPath("bindfs")) GTEST_SKIP() << "bindfs is not installed";
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse to mount with";
  RecordedSystem system;
  fixtures::WriteSampleBadMessages(system.badDir_);
  fixtures::WriteSampleHudsonBoards(system.dir_.path() / "c");
  const fs::path records = system.dir_.path() / "records";
  fs::create_directories(system.dir_.path() / "records.real");
  if (testing::RunCommand({"bindfs", system.dir_ / "records.real", records.string()}, {},
                          system.dir_.path(), system.dir_ / "bindfs.out") != 0) {
    GTEST_SKIP() << "bindfs cannot mount here: " << system.dir_.Read("bindfs.out");
  }
  const int probe = open(records.c_str(), O_TMPFILE | O_RDWR, 0600);
  EXPECT_LT(probe, 0) << "bindfs took an unnamed file: nothing stands in here";

  system.SignalledWhileItWaits(system.LaunchFor({"DUPLICATE"}), SIGKILL);
  const std::vector<std::string> left = Names(records);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".morvane-") && left[0].ends_with(".tmp")) << left[0];

  const Outcome again = testing::RunProgram(system.LaunchFor({}));
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(Names(records), std::vector<std::string>{"run.json"});
  EXPECT_EQ(Json::parse(system.dir_.Read("records/run.json"))["exit_code"], 0);
  testing::RunCommand({"fusermount", "-u", records.string()}, {}, system.dir_.path(),
                      system.dir_ / "bindfs.out");
}

// What a command prints on standard output.
std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}

// contrib/'s jq line: the record of a run that lost a netmail as Prometheus metrics, a tag with
// a quote and a backslash in a label of its own.
TEST(RunRecordTest, TheJqLineTurnsARecordIntoMetrics) {
  if (std::system("jq --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  RecordedSystem system;
  system.WriteBad("1.MSG", BadText("2:280/1", "Duplicate", "SAY\"HI\\THERE"));
  system.WriteBad("2.MSG", BadText("2:280/1", "Duplicate", "SAY\"HI\\THERE"));
  system.WriteBad("3.MSG", BadText("1:105/42", "Unknown area", "LINUX"));
  fs::remove_all(system.dir_.path() / "c/GECHO/NETMAIL");  // the notice is lost
  const Outcome run = testing::RunProgram(system.LaunchFor({"N-SYSOP"}));
  ASSERT_EQ(run.exitCode, 3) << run.errors;
  const std::string metrics =
      Output("jq -r -f " MORVANE_RECORD_JQ " " + (system.dir_ / "records/run.json"));
  for (const char* line : {
           "morvane_bad_messages{area=\"LINUX\",type=\"Unknown area\",sender=\"1:105/42.0\"} 1\n",
           "morvane_bad_messages{area=\"SAY\\\"HI\\\\THERE\",type=\"Duplicate\",sender=\"2:280/"
           "1.0\"} 2\n",
           "morvane_deleted{kind=\"duplicate\"} 2\n",
           "morvane_outputs{kind=\"duplicate-notice\",state=\"lost\"} 1\n",
           "morvane_outputs{kind=\"report\",state=\"written\"} 1\n",
           "morvane_exit_code 3\n",
       }) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
  }
}

}  // namespace
}  // namespace morvane::driver
