/*
 * Checks the two-step lookup of a node: LoadNodeIndex reads NODEFILE.GEX into memory and returns
 * its entry count, then FindNodeRecord scans that many entries and reads the record a match points
 * to from NODEFILE.GE. The tests write both files, or damaged variants of them, beside a valid
 * SETUP.GE in a temporary directory. They cover the limit of 5000 entries, the choice among
 * several matches, bad offsets and the errors of each step. A missing file or too little memory
 * must give an error code, a failed index read must stop the run.
 */
#include "config/node_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/gecho_setup.h"
#include "platform/dos/posix_dos.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "support/run_stop.h"
#include "testing/node_files.h"
#include "testing/setup_record.h"

namespace morvane::config {
namespace {

using fixtures::NodeFileEntry;
using fixtures::NodeIndexBytes;
using fixtures::NodeIndexEntry;
using fixtures::NodeRecordBytes;
using fixtures::WriteNodeFiles;
using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

// The first two differ only in the point number, so a comparison that left it out would mix them
// up.
const NodeAddress kUplink{2, 280, 1, 0};
const NodeAddress kPoint{2, 280, 1, 7};
const NodeAddress kOther{1, 100, 3, 0};

class NodeFileTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the temporary directory exists before GE
  // names it. The default setup record is one that ReadSetup accepts.
  NodeFileTest() {
    fake_.SetEnv("GE", dir_.path().string());
    dir_.Write("SETUP.GE", fixtures::SetupBytes({}));
  }

  // A setup read from the test directory, which is GEcho's system directory.
  GEchoSetup ReadTestSetup() {
    GEchoSetup setup(dos_);
    setup.ReadSetup();
    // EXPECT is needed here because the ASSERT macros return without a value, which a function
    // with a result does not allow.
    EXPECT_EQ(setup.ErrorCode(), 0);
    return setup;
  }

  // Each layer takes the previous one in its initializer, so the declaration order matters.
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_{host_};
  FaultDos dos_{fake_};
  TempDir dir_;
};

TEST_F(NodeFileTest, IndexCountsWholeEntriesOfTheFirst60000Bytes) {
  struct Case {
    const char* name;
    std::size_t bytes;
    std::uint16_t count;
  };
  // The count is the bytes read divided by 12, rounded down: 100 bytes hold 8 entries and 4 spare
  // bytes. The longest file has 60000 + 84 + 5 = 60089 bytes, but the read stops at 60000, which
  // gives 5000.
  const Case cases[] = {
      {"empty", 0, 0},     {"one entry", 12, 1},          {"100 bytes", 100, 8},
      {"11 bytes", 11, 0}, {"exactly 5000", 60000, 5000}, {"longer", 60000 + 12 * 7 + 5, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the length matters to the count; the entries themselves are not looked at while
    // loading.
    dir_.Write("NODEFILE.GEX", std::string(c.bytes, '\x01'));
    GEchoSetup setup = ReadTestSetup();
    EXPECT_EQ(setup.LoadNodeIndex(), c.count);
    // A partial last entry or an empty index is not an error.
    EXPECT_EQ(setup.ErrorCode(), 0);
    EXPECT_EQ(setup.ErrorMessage().str(), "");
    setup.FreeNodeIndex();
  }
}

TEST_F(NodeFileTest, EntriesPastTheFirst5000AreNeverFound) {
  // After these three steps kPoint is entry 5000, the last one loaded, and kUplink is entry 5001,
  // just past the limit.
  std::vector<NodeIndexEntry> entries(5000, {kOther, 0});
  entries.back() = {kPoint, 0};
  entries.push_back({kUplink, 0});
  dir_.Write("NODEFILE.GEX", NodeIndexBytes(entries));
  // One record serves both lookups. kPoint is found although the record was made for kUplink,
  // because the address is compared with the index entry and not with the record.
  dir_.Write("NODEFILE.GE", NodeRecordBytes({kUplink, "UPLINK"}));
  GEchoSetup setup = ReadTestSetup();
  const std::uint16_t count = setup.LoadNodeIndex();
  ASSERT_EQ(count, 5000);
  EXPECT_TRUE(setup.FindNodeRecord(kPoint, count).Found());
  EXPECT_FALSE(setup.FindNodeRecord(kUplink, count).Found());
}

TEST_F(NodeFileTest, LoadFailuresSetTheSetupError) {
  // This part has to come before WriteNodeFiles below, while there is no index to open.
  GEchoSetup missing = ReadTestSetup();
  EXPECT_EQ(missing.LoadNodeIndex(), 0);
  EXPECT_EQ(missing.ErrorCode(), 255);
  EXPECT_EQ(missing.ErrorMessage().str(), "Unable to open NODEFILE.GEX");

  WriteNodeFiles(dir_.path(), {{kUplink, "SECRET"}});
  struct Case {
    std::uint64_t freeMemory;
    std::int16_t code;
    std::uint16_t count;
  };
  // The limit is the full 60,000-byte block, even though this index holds a single entry of 12
  // bytes. One byte less fails before the file is opened.
  for (const Case& c : {Case{59999, 250, 0}, Case{60000, 0, 1}}) {
    SCOPED_TRACE(c.freeMemory);
    fake_.SetFreeMemory(c.freeMemory);
    GEchoSetup setup = ReadTestSetup();
    EXPECT_EQ(setup.LoadNodeIndex(), c.count);
    EXPECT_EQ(setup.ErrorCode(), c.code);
    EXPECT_EQ(setup.ErrorMessage().str(), c.code == 0 ? "" : "Insuffecient memory.");
    // After a failed load no index is held: nothing can be found.
    EXPECT_EQ(setup.FindNodeRecord(kUplink, 1).Found(), c.code == 0);
  }
}

TEST_F(NodeFileTest, LookupMatchesAllFourNumbers) {
  WriteNodeFiles(dir_.path(), {{kUplink, "UPLINK"}, {kPoint, "POINT"}, {kOther, "OTHER"}});
  GEchoSetup setup = ReadTestSetup();
  const std::uint16_t count = setup.LoadNodeIndex();
  ASSERT_EQ(count, 3);
  struct Case {
    NodeAddress address;
    bool found;
    const char* password;
  };
  // The first four misses each change one number of kUplink: point, node, zone, then net. 0:0/0.0
  // must miss as well and not match as a wildcard.
  const Case cases[] = {
      {kUplink, true, "UPLINK"},   {kPoint, true, "POINT"},     {kOther, true, "OTHER"},
      {{2, 280, 1, 1}, false, ""}, {{2, 280, 2, 0}, false, ""}, {{3, 280, 1, 0}, false, ""},
      {{2, 281, 1, 0}, false, ""}, {{0, 0, 0, 0}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.address.zone) + ":" + std::to_string(c.address.net) + "/" +
                 std::to_string(c.address.node) + "." + std::to_string(c.address.point));
    const NodeRecord record = setup.FindNodeRecord(c.address, count);
    EXPECT_EQ(record.Found(), c.found);
    EXPECT_EQ(record.AreaFixPassword(), c.password);
  }
  // An entry beyond the count the caller passes is not looked at.
  EXPECT_FALSE(setup.FindNodeRecord(kOther, 2).Found());
}

TEST_F(NodeFileTest, RecordsAsTheIndexPointsToThem) {
  const std::size_t stride = fixtures::kNodeRecordStride;
  // Five records lie one after the other at 0, s, 2s, 3s and 4s. The third has a zero first word,
  // the fourth a password that fills all 17 bytes, and the last is cut to 91 bytes, exactly what a
  // lookup reads.
  std::string records = NodeRecordBytes({kUplink, "FIRST"}) + NodeRecordBytes({kUplink, "SECOND"}) +
                        NodeRecordBytes({kUplink, "EMPTY", 0}) +
                        NodeRecordBytes({kUplink, std::string(17, 'P')}) +
                        NodeRecordBytes({kUplink, "LAST"}, 91);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> offsets;  // of the entries for kUplink, in index order
    bool found;
    std::string password;
  };
  const std::uint32_t s = static_cast<std::uint32_t>(stride);
  const std::uint32_t end = static_cast<std::uint32_t>(records.size());
  // Each match replaces the result of the one before, even when it yields nothing: with {0, end}
  // the good record at 0 is dropped for an empty one. The "EMPTY" case is not found but still
  // shows its password, since Found looks only at the first word. An offset of end - 50 leaves 50
  // of the 91 bytes, so that record counts as absent.
  const Case cases[] = {
      {"one entry", {0}, true, "FIRST"},
      {"the last matching entry wins", {0, s}, true, "SECOND"},
      {"a last entry with a zero first word", {s, 2 * s}, false, "EMPTY"},
      {"17 bytes without NUL", {3 * s}, true, std::string(17, 'P')},
      {"a record that ends the file", {4 * s}, true, "LAST"},
      {"past the end", {end + 100}, false, ""},
      {"a record cut by the end", {end - 50}, false, ""},
      {"a last entry past the end", {0, end}, false, ""},
  };
  dir_.Write("NODEFILE.GE", records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An entry for another node comes first, so the scan has to pass over a mismatch before it
    // reaches a match.
    std::vector<NodeIndexEntry> entries{{kOther, 0}};
    for (std::uint32_t offset : c.offsets) entries.push_back({kUplink, offset});
    dir_.Write("NODEFILE.GEX", NodeIndexBytes(entries));
    GEchoSetup setup = ReadTestSetup();
    // The argument is evaluated before the body of FindNodeRecord runs, so the index is loaded by
    // the time it is searched.
    const NodeRecord record = setup.FindNodeRecord(kUplink, setup.LoadNodeIndex());
    EXPECT_EQ(record.Found(), c.found);
    EXPECT_EQ(record.AreaFixPassword(), c.password);
    // An offset that leads nowhere is a plain miss and sets no error.
    EXPECT_EQ(setup.ErrorCode(), 0);
  }
}

TEST_F(NodeFileTest, RecordsAreReadOnlyForMatches) {
  WriteNodeFiles(dir_.path(), {{kUplink, "UPLINK"}, {kOther, "OTHER"}});
  GEchoSetup setup = ReadTestSetup();
  const std::uint16_t count = setup.LoadNodeIndex();
  // Taken after the load, because SETUP.GE and the index have been opened by then and would count
  // too.
  const int opens = dos_.Calls(Operation::kOpen);
  EXPECT_FALSE(setup.FindNodeRecord(kPoint, count).Found());
  EXPECT_EQ(dos_.Calls(Operation::kOpen), opens);
  EXPECT_TRUE(setup.FindNodeRecord(kOther, count).Found());
  // The record file is opened once per matching entry, and kOther has one.
  EXPECT_EQ(dos_.Calls(Operation::kOpen), opens + 1);
}

TEST_F(NodeFileTest, MissingRecordFileFindsNothing) {
  WriteNodeFiles(dir_.path(), {{kUplink, "UPLINK"}});
  // The index stays, so the address is matched and only the open of its record fails.
  std::filesystem::remove(dir_.path() / "NODEFILE.GE");
  GEchoSetup setup = ReadTestSetup();
  const std::uint16_t count = setup.LoadNodeIndex();
  // Loading the index does not touch NODEFILE.GE, so its absence goes unnoticed until a match
  // needs it.
  ASSERT_EQ(setup.ErrorCode(), 0);
  EXPECT_FALSE(setup.FindNodeRecord(kUplink, count).Found());
  EXPECT_EQ(setup.ErrorCode(), 250);
  EXPECT_EQ(setup.ErrorMessage().str(), "Unable to open NODEFILE.GE");
}

TEST_F(NodeFileTest, ReadOnlyNodeFilesAreRead) {
  WriteNodeFiles(dir_.path(), {{kUplink, "UPLINK"}});
  // Both files are made read-only, since each is opened by its own call.
  ASSERT_EQ(chmod((dir_ / "NODEFILE.GEX").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir_ / "NODEFILE.GE").c_str(), 0444), 0);
  GEchoSetup setup = ReadTestSetup();
  const std::uint16_t count = setup.LoadNodeIndex();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(setup.FindNodeRecord(kUplink, count).AreaFixPassword(), "UPLINK");
  EXPECT_EQ(setup.ErrorCode(), 0);
}

TEST_F(NodeFileTest, IndexReadFailureEndsTheRun) {
  WriteNodeFiles(dir_.path(), {{kUplink, "UPLINK"}});
  GEchoSetup setup = ReadTestSetup();
  // Set only after the setup has been read; earlier, the read of SETUP.GE would stop the run
  // first.
  dos_.Fail(Operation::kRead, platform::dos_error::kDiskReadError);
  try {
    (void)setup.LoadNodeIndex();  // stops the run before it returns
    FAIL() << "expected the run to stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exitCode, 100);
    EXPECT_EQ(stop.operation, FileOperation::kRead);
    // The path is GE with the added backslash and the file name, so the stop names the index and
    // not SETUP.GE.
    EXPECT_EQ(stop.path, dir_.path().string() + "\\NODEFILE.GEX");
  }
}

}  // namespace
}  // namespace morvane::config
