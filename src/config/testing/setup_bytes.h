// SETUP.GE records for tests, laid out byte by byte at GEcho's offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::config::testing {

// Defaults give the address 2:280/5.0; bytes that no field covers stay zero in the record.
struct SetupFields {
  std::uint16_t revision = 2;
  std::uint8_t firstBoard = 0;
  std::uint8_t secondBoard = 0;
  std::int16_t zone = 2, net = 280, node = 5, point = 0;
  std::string sysop = "Sysop Name";
  std::string hudsonPath;
  std::string netmailPath;
  std::string logFileName;
  std::string badMsgPath;
  // Below 5067 the record is cut short, above it zeros are appended.
  std::size_t size = 5067;
};

// Low byte first on every host: 280 (0x0118) is stored as 0x18, 0x01.
inline void PutWord(std::string& record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<char>(value & 0xFF);
  record[offset + 1] = static_cast<char>(value >> 8);
}

// Removes as many bytes as it inserts, so later offsets never shift. Shorter text leaves the zeros
// after it; text of `width` or more fills the field with no zero at its end.
inline void PutText(std::string& record, std::size_t offset, std::size_t width,
                    std::string_view text) {
  record.replace(offset, std::min(text.size(), width), text.substr(0, width));
}

inline std::string SetupBytes(const SetupFields& f) {
  // Built at full length even for a small f.size, so that each write below lands inside the
  // record; the resize at the end cuts it.
  std::string record(std::max<std::size_t>(f.size, 5067), '\0');
  PutWord(record, 0, f.revision);
  record[10] = static_cast<char>(f.firstBoard);
  record[11] = static_cast<char>(f.secondBoard);
  PutWord(record, 32, static_cast<std::uint16_t>(f.zone));
  PutWord(record, 34, static_cast<std::uint16_t>(f.net));
  PutWord(record, 36, static_cast<std::uint16_t>(f.node));
  PutWord(record, 38, static_cast<std::uint16_t>(f.point));
  PutText(record, 252, 36, f.sysop);
  PutText(record, 612, 53, f.hudsonPath);
  PutText(record, 665, 53, f.netmailPath);
  PutText(record, 1007, 65, f.logFileName);
  PutText(record, 3863, 53, f.badMsgPath);
  record.resize(f.size);
  return record;
}

}  // namespace morvane::config::testing
