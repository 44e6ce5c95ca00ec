// The netmails to other nodes as the run must write them at the fixed clock of
// the in-process runs (2 Jan 2026, 12:00:05), from "Sysop Name": the header laid
// out by hand with the stamps of that moment, then the text. And the setup of a
// system with two own addresses, for the choice of the address written from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/node_address.h"
#include "support/record_fields.h"
#include "testing/netmail_bytes.h"
#include "testing/setup_record.h"

namespace morvane::driver::testing {

inline constexpr const char* kFixedDateTime =
    "02 Jan 26  12:00:04";                                       // DOS stamps keep even seconds
inline constexpr std::uint32_t kFixedWrittenStamp = 0x5c226000;  // 12:00:00, the date texts
inline constexpr std::uint32_t kFixedArrivedStamp = 0x5c226002;  // 12:00:04
inline constexpr std::uint32_t kFixedSerial = 0x6957b345;        // seconds since 1970

// The MSGID number of netmail `n` (0 the first) of a run at the fixed clock: every serial of a
// run is one above the one before while the clock stays in its second.
inline std::string FixedMsgIdNumber(int n) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", kFixedSerial + static_cast<std::uint32_t>(n));
  return text;
}

inline const std::string kNoticeHead =
    "We received some duplicates from your system, below you find a summary\r"
    "of the areas and number of duplicates, please check your setup.\r\n\r"
    "Msgs  Area\r" +
    std::string(64, '\xCD') + "\r";
inline const std::string kTearLines = "\r\n--- Morvane v1.02\r";

// SETUP.GE of `fields` with `second` as the system's address number 2.
inline std::string SetupBytesWithSecondAddress(const fixtures::SetupFields& fields,
                                               const NodeAddress& second) {
  std::string setup = fixtures::SetupBytes(fields);
  const record::Bytes bytes = record::BytesOf(setup);
  record::PutU16(bytes, 40, second.zone);
  record::PutU16(bytes, 42, second.net);
  record::PutU16(bytes, 44, second.node);
  record::PutU16(bytes, 46, second.point);
  return setup;
}

inline std::string NodeNetmailBytes(std::string to, std::string subject, NodeAddress orig,
                                    NodeAddress dest, std::string text) {
  fixtures::NetmailFields f;
  f.from = "Sysop Name";
  f.to = std::move(to);
  f.subject = std::move(subject);
  f.dateTime = kFixedDateTime;
  f.orig = orig;
  f.dest = dest;
  f.writtenStamp = kFixedWrittenStamp;
  f.arrivedStamp = kFixedArrivedStamp;
  f.text = std::move(text);
  return fixtures::NetmailBytes(f);
}

}  // namespace morvane::driver::testing
