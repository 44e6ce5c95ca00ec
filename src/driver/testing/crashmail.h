// Driving crashmail, the peer tosser, from tests: the common lines of its prefs
// file, and type-2 packets (FTS-0001) to toss or to read what it exported.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/node_address.h"
#include "support/record_fields.h"

namespace morvane::driver::testing {

// The prefs lines every crashmail of the tests has: sysop `sysop`, address `aka`, its log,
// statistics and dupe files named after `root`, and its directories root/in, root/out,
// root/tmp and root/pkt (which must exist).
inline std::string CrashmailPrefs(const std::string& root, const std::string& sysop,
                                  const std::string& aka) {
  return "SYSOP \"" + sysop + "\"\nLOGFILE \"" + root + ".log\"\nLOGLEVEL 4\nINBOUND \"" + root +
         "/in\"\nOUTBOUND \"" + root + "/out\"\nTEMPDIR \"" + root + "/tmp\"\nCREATEPKTDIR \"" +
         root + "/tmp\"\nPACKETDIR \"" + root + "/pkt\"\nSTATSFILE \"" + root +
         ".stats\"\nDUPEFILE \"" + root + ".dupes\" 200\nDEFAULTZONE 2\nAKA " + aka + "\n";
}

// One message of a type-2 packet (FTS-0001): its packed header and its text.
struct PackedMessage {
  std::uint16_t origNode = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t attributes = 0;
  std::string dateTime;
  std::string to;
  std::string from;
  std::string subject;
  std::string text;
};

inline constexpr std::size_t kPacketHeaderSize = 58;

// The messages of a type-2 packet; fails the test on a packet that is not one.
inline std::vector<PackedMessage> ReadPacket(const std::string& bytes) {
  std::vector<PackedMessage> messages;
  const record::ConstBytes r = record::BytesOf(bytes);
  EXPECT_GE(bytes.size(), kPacketHeaderSize + 2);
  if (bytes.size() < kPacketHeaderSize + 2) return messages;
  EXPECT_EQ(record::GetU16(r, 18), 2) << "packet version";
  std::size_t at = kPacketHeaderSize;
  auto text = [&](std::size_t limit) {
    const std::size_t end = bytes.find('\0', at);
    EXPECT_NE(end, std::string::npos);
    std::string field = bytes.substr(at, end - at);
    EXPECT_LE(field.size(), limit);
    at = end + 1;
    return field;
  };
  while (record::GetU16(r, at) == 2) {
    PackedMessage m;
    m.origNode = record::GetU16(r, at + 2);
    m.destNode = record::GetU16(r, at + 4);
    m.origNet = record::GetU16(r, at + 6);
    m.destNet = record::GetU16(r, at + 8);
    m.attributes = record::GetU16(r, at + 10);
    m.dateTime = std::string(record::GetZText(r, at + 14, 20));
    at += 34;
    m.to = text(35);
    m.from = text(35);
    m.subject = text(71);
    m.text = text(bytes.size());
    messages.push_back(m);
  }
  EXPECT_EQ(record::GetU16(r, at), 0) << "packet end";
  return messages;
}

// A type-2 packet from `orig` to `dest` that holds `messages`.
inline std::string WritePacket(const NodeAddress& orig, const NodeAddress& dest,
                               const std::vector<PackedMessage>& messages) {
  std::string bytes(kPacketHeaderSize, '\0');
  const record::Bytes r = record::BytesOf(bytes);
  record::PutU16(r, 0, orig.node);
  record::PutU16(r, 2, dest.node);
  record::PutU16(r, 4, 1993);
  record::PutU16(r, 6, 11);  // December: months count from 0
  record::PutU16(r, 8, 21);
  record::PutU16(r, 18, 2);
  record::PutU16(r, 20, orig.net);
  record::PutU16(r, 22, dest.net);
  record::PutU16(r, 34, orig.zone);
  record::PutU16(r, 36, dest.zone);
  for (const PackedMessage& m : messages) {
    std::string head(34, '\0');
    const record::Bytes h = record::BytesOf(head);
    record::PutU16(h, 0, 2);
    record::PutU16(h, 2, m.origNode);
    record::PutU16(h, 4, m.destNode);
    record::PutU16(h, 6, m.origNet);
    record::PutU16(h, 8, m.destNet);
    record::PutU16(h, 10, m.attributes);
    record::PutZText(h, 14, 20, m.dateTime);
    bytes += head + m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
  }
  return bytes + std::string(2, '\0');
}

}  // namespace morvane::driver::testing
