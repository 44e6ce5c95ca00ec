// The harness of the BadMessage scan's tests: a scan on real files through the
// fault layer over a fake host, and, for the tests of its threads, random
// directories of every kind of file, scanned on one thread and on several.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "driver/bad_message_scan.h"
#include "driver/testing/run_values.h"
#include "platform/dos/dos_wrapper.h"
#include "platform/dos/posix_dos.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/screen_rows.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/unix_socket.h"
#include "support/run_stop.h"
#include "testing/bad_message.h"

namespace morvane::driver::testing {

using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

using fixtures::BadMessageBytes;

class BadMessageScanTest : public ::testing::Test {
 protected:
  CurrentMessage Parse(std::string_view bytes) {
    dir_.Write("1.MSG", bytes);
    CurrentMessage current;
    EXPECT_TRUE(ParseFile("1.MSG", current));
    return current;
  }
  // The entry `name` read as the scan reads a file.
  bool ParseFile(std::string_view name, CurrentMessage& current) {
    char block[kFirstReadSize];
    platform::FirstRead read;
    read.name = name;
    read.destination = block;
    read.count = sizeof block;
    read.error = Directory().handle.OpenRead(name, block, sizeof block, read.got, read.file);
    return ParseBadMessage(Directory(), read, header_, current);
  }
  BadMessageDir Directory() {
    if (directory_ == nullptr) {
      EXPECT_EQ(dos_.OpenDirectory(dir_.path().string(), directory_), 0);
    }
    return {*directory_, path_};
  }
  // KillByType on a queue of its own, carried out to the end.
  void Kill(std::string_view name, const CurrentMessage& current, RunValues& state) {
    DeletionQueue deletions(Directory().handle);
    std::unique_ptr<platform::DosFile> file;
    KillByType(deletions, name, file, {}, current, state.options);
    std::string failed;
    EXPECT_EQ(deletions.Finish(failed), 0);
    CountKilled(deletions, state.counters);
  }
  void Scan() {
    state_.paths.badMsgPath = dir_.path().string() + "/";
    Scan(state_, tally_);
  }
  void Scan(RunValues& state, TallyTable& tally, int threads = 1) {
    ScanBadMessageDir(console_, state.options, state.counters, state.paths.badMsgPath, threads,
                      console_.dos().Limits(), tally);
  }
  std::string RowText(int row) const { return platform::testing::RowText(screen_, row); }
  static int StopCode(const std::function<void()>& f) {
    try {
      f();
    } catch (const RunStop& stop) {
      return stop.exitCode;
    }
    return 0;
  }

  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_{host_};
  FaultDos dos_{fake_};
  platform::TextScreen screen_;
  Console console_{dos_, screen_};
  TempDir dir_;
  const std::string path_ = dir_.path().string() + "/";
  std::unique_ptr<platform::DosDirectory> directory_;
  std::uint8_t header_[190];
  RunValues state_;
  TallyTable tally_;
};

// Everything a scan leaves that anyone can see.
struct ScanOutcome {
  int exitCode = 0;
  FileOperation operation = FileOperation::kOpen;
  std::string stopPath;
  std::string statusRow;
  std::string rows;
  RunCounters counters;
  std::set<std::string> left;
  int timeSlices = 0;

  bool operator==(const ScanOutcome& other) const {
    return std::tie(exitCode, operation, stopPath, statusRow, rows, left, timeSlices) ==
               std::tie(other.exitCode, other.operation, other.stopPath, other.statusRow,
                        other.rows, other.left, other.timeSlices) &&
           counters.duplicatesKilled == other.counters.duplicatesKilled &&
           counters.securityKilled == other.counters.securityKilled &&
           counters.unknownKilled == other.counters.unknownKilled;
  }
};

inline void PrintTo(const ScanOutcome& o, std::ostream* out) {
  *out << "code " << o.exitCode << " at " << o.stopPath << ", row 5 '" << o.statusRow << "', "
       << o.left.size() << " left, killed " << o.counters.duplicatesKilled << "/"
       << o.counters.securityKilled << "/" << o.counters.unknownKilled << ", " << o.timeSlices
       << " time slices, rows\n"
       << o.rows;
}

// A BadMessage directory of every kind of file, from `seed`.
struct RandomDirectory {
  struct File {
    std::string name;
    std::string bytes;
    bool readOnly = false;
  };
  std::vector<File> files;
  RunOptions options;

  explicit RandomDirectory(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    const char* types[] = {"Duplicate", "Security violation", "Unknown area", "Dupe", ""};
    const int count = 1 + pick(400);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
      std::string name = std::to_string(1 + pick(2000));
      switch (pick(12)) {
        case 0:
          name = "0" + name;
          break;
        case 1:
          name += ".msg";
          break;
        case 2:
          name = "N" + name;
          break;
        default:
          break;
      }
      if (name.find('.') == std::string::npos) name += ".MSG";
      if (!names.insert(name).second) continue;
      std::string text;
      if (pick(3) > 0) {
        text += "FROM: " + std::to_string(pick(4)) + ":" + std::to_string(pick(30)) + "/" +
                std::to_string(pick(9)) + "\r";
      }
      text += std::string("TYPE: ") + types[pick(5)] + "\r";
      if (pick(10) == 0) text += std::string(4000 + pick(6000), 'w') + "\r";
      if (pick(8) > 0) text += "AREA:A" + std::to_string(pick(40)) + "\r";
      const bool gecho = pick(20) == 0;
      std::string bytes = BadMessageBytes(text, gecho ? "GEcho" : "Joe", gecho ? "GEcho" : "All");
      if (pick(30) == 0) bytes.resize(pick(200));
      files.push_back({name, bytes, pick(150) == 0});
    }
    options.killDuplicates = pick(2) == 0;
    options.killSecurity = pick(3) == 0;
    options.killUnknown = pick(3) == 0;
  }
};

// Counts the reads of many files together that reach the host's directories.
class ReadsTogetherDos : public platform::DosWrapper {
 public:
  using DosWrapper::DosWrapper;
  platform::DosError OpenDirectory(std::string_view path,
                                   std::unique_ptr<platform::DosDirectory>& directory) override {
    const platform::DosError error = DosWrapper::OpenDirectory(path, directory);
    if (directory != nullptr) directory = std::make_unique<Directory>(std::move(directory), *this);
    return error;
  }
  int ReadsTogether() const { return readsTogether_; }
  // Each file read alone takes two milliseconds more, as from a slow disk.
  void SlowReads() { slow_ = true; }

 private:
  class Directory : public platform::DosDirectoryWrapper {
   public:
    Directory(std::unique_ptr<platform::DosDirectory> inner, ReadsTogetherDos& dos)
        : DosDirectoryWrapper(std::move(inner)), dos_(dos) {}
    void OpenReadEach(std::span<platform::FirstRead> reads) override {
      ++dos_.readsTogether_;
      DosDirectoryWrapper::OpenReadEach(reads);
    }
    platform::DosError OpenRead(std::string_view name, void* destination, std::size_t count,
                                std::size_t& got,
                                std::unique_ptr<platform::DosFile>& file) override {
      if (dos_.slow_) usleep(2000);
      return DosDirectoryWrapper::OpenRead(name, destination, count, got, file);
    }

   private:
    ReadsTogetherDos& dos_;
  };
  std::atomic<int> readsTogether_{0};
  bool slow_ = false;
};

class ScanThreadsTest : public BadMessageScanTest {
 protected:
  ScanOutcome ScanWith(const RandomDirectory& directory, int threads) {
    return ScanWith(directory, threads, console_, false);
  }
  // With `cold` the files are read from the disk, not from the page cache.
  ScanOutcome ScanWith(const RandomDirectory& directory, int threads, Console& console, bool cold) {
    TempDir dir;
    for (const RandomDirectory::File& file : directory.files) {
      dir.Write(file.name, file.bytes);
      if (file.readOnly) {
        EXPECT_EQ(chmod((dir / file.name).c_str(), 0444), 0);
      }
    }
    dir.Write("DIR.MSG/inside", "");  // a directory is never a file of the scan
    if (cold) {
      EXPECT_TRUE(dir.DropFromCache()) << "the files stay in memory here";
    }
    screen_.ClearScreen();
    const int slicesBefore = fake_.TimeSlices();
    RunValues state;
    state.options = directory.options;
    state.paths.badMsgPath = dir.path().string() + "/";
    TallyTable tally;
    ScanOutcome outcome;
    try {
      ScanBadMessageDir(console, state.options, state.counters, state.paths.badMsgPath, threads,
                        console.dos().Limits(), tally);
      for (const TallyRow& row : tally.Rows()) {
        outcome.rows += row.areaTag.str() + " " + row.typeText.str() + " " +
                        std::to_string(row.origin.zone) + ":" + std::to_string(row.origin.net) +
                        "/" + std::to_string(row.origin.node) + " " + std::to_string(row.count) +
                        "\n";
      }
      outcome.counters = state.counters;
    } catch (const RunStop& stop) {
      outcome.exitCode = stop.exitCode;
      outcome.operation = stop.operation;
      outcome.stopPath = stop.path.substr(dir.path().string().size());
    }
    outcome.statusRow = RowText(5);
    // How far a stopped scan read on before its deletions told the stop is
    // not defined; the slices it gave away show nowhere.
    if (outcome.exitCode == 0) outcome.timeSlices = fake_.TimeSlices() - slicesBefore;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      outcome.left.insert(entry.path().filename().string());
    }
    return outcome;
  }
  // Whether files written here can be dropped from the page cache, to be read
  // from a disk: not on tmpfs.
  static bool ColdCacheHere() {
    TempDir probe;
    probe.Write("probe", "x");
    return probe.DropFromCache();
  }
  // ScanWith `threads` from a cold page cache; `readsTogether` receives the
  // batches read together.
  // With `cold` false, from the page cache as it is; with `slow`, each file
  // read alone takes a while, as from a slow disk.
  ScanOutcome ColdScan(const RandomDirectory& directory, int threads, int& readsTogether,
                       bool cold = true, bool slow = false) {
    ReadsTogetherDos counting(fake_);
    if (slow) counting.SlowReads();
    Console console(counting, screen_);
    const ScanOutcome outcome = ScanWith(directory, threads, console, cold);
    readsTogether = counting.ReadsTogether();
    return outcome;
  }
};

}  // namespace morvane::driver::testing
