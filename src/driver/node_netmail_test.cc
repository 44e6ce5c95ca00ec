/*
 * Checks AddressForZone against a setup file built by hand: own addresses and match-table entries
 * are put into the record's bytes, the record is read back through GEchoSetup, and each case then
 * asks for one zone and net. All cases share that one setup, so changing an address or an entry
 * can change several answers.
 */
#include "driver/node_netmail.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "support/record_fields.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

struct MatchEntry {
  int i;
  std::uint16_t zone, net;
  std::uint8_t k;
};

TEST(AddressForZoneTest, MatchTableThenZoneThenFirstAddress) {
  std::string record = fixtures::SetupBytes({});
  const record::Bytes bytes = record::BytesOf(record);
  // Zone 1 occurs twice, as numbers 2 and 3, so 1:100 shows that the first address wins while
  // 1:200 can reach number 3 through the table alone.
  const NodeAddress own[] = {
      {2, 280, 5, 0}, {1, 100, 5, 0}, {1, 200, 7, 1}, {21, 1, 100, 0}, {3, 3, 3, 0}};
  for (std::size_t k = 0; k < std::size(own); ++k) {
    record::PutU16(bytes, 32 + 8 * k, own[k].zone);
    record::PutU16(bytes, 34 + 8 * k, own[k].net);
    record::PutU16(bytes, 36 + 8 * k, own[k].node);
    record::PutU16(bytes, 38 + 8 * k, own[k].point);
  }
  const MatchEntry table[] = {{1, 1, 200, 3}, {2, 2, 999, 4}, {3, 3, 3, 12},
                              {4, 4, 4, 0},   {6, 1, 200, 2}, {20, 7, 7, 2}};
  for (const MatchEntry& e : table) {
    // Entries are five bytes each, zone, net and k, and count from 1: entry 20 starts at 3919 + 5
    // * 19 = 4014.
    const std::size_t at = 3919 + 5 * static_cast<std::size_t>(e.i - 1);
    record::PutU16(bytes, at, e.zone);
    record::PutU16(bytes, at + 2, e.net);
    record::PutU8(bytes, at + 4, e.k);
  }
  platform::testing::TempDir dir;
  dir.Write("SETUP.GE", record);
  platform::HostDos host{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost dos(host);
  // GE must be set before ReadSetup, which finds SETUP.GE through it.
  dos.SetEnv("GE", dir.path().string());
  config::GEchoSetup setup(dos);
  setup.ReadSetup();
  ASSERT_EQ(setup.ErrorCode(), 0);

  struct Case {
    std::uint16_t zone, net;
    int k;
    const char* why;
  };
  const Case cases[] = {
      {1, 100, 2, "no table entry: the first address in zone 1 is number 2"},
      {1, 200, 3, "the first table entry for the zone and net wins"},
      {2, 999, 4, "a table entry wins over the zone"},
      {2, 280, 1, "the zone of address 1"},
      {21, 5, 4, "the zone of address 4, whatever its net"},
      {5, 1, 1, "no address in the zone"},
      {3, 3, 1, "a table entry naming address 12 means address 1, not the zone's address 5"},
      {4, 4, 1, "a table entry naming address 0 means address 1"},
      {7, 7, 2, "the twentieth table entry counts"},
      {0, 0, 1, "an unused table entry (all zero) names no address"},
      {0, 5, 6, "zone 0: the first address left empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(AddressForZone(setup, c.zone, c.net), c.k);
  }
}

}  // namespace
}  // namespace morvane::driver
