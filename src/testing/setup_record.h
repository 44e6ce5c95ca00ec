// SETUP.GE records for tests and the sample system, laid out field by field at
// GEcho's offsets (not by the program's own setup reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/node_address.h"

namespace morvane::fixtures {

inline constexpr std::size_t kSetupRecordSize = 5067;

struct SetupFields {
  std::uint16_t revision = 2;
  std::uint8_t firstBoard = 0;  // Hudson boards that hold refused mail; 0 = none
  std::uint8_t secondBoard = 0;
  NodeAddress address{2, 280, 5, 0};  // address number 1, this system
  std::string sysop = "Sysop Name";
  std::string hudsonPath;
  std::string netmailPath;
  std::string logFileName;
  std::string badMsgPath;
  // The file's length: shorter cuts the record, longer pads it with zeros.
  std::size_t size = kSetupRecordSize;
};

// The bytes of SETUP.GE; every byte no field names is zero.
std::string SetupBytes(const SetupFields& fields);

}  // namespace morvane::fixtures
