// GEcho's main configuration, SETUP.GE, found through the environment variable GE.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/node_file.h"
#include "platform/dos/dos.h"
#include "support/node_address.h"
#include "support/text.h"

namespace morvane::support {
struct BoundFile;
}

namespace morvane::config {

class GEchoSetup {
 public:
  static constexpr std::size_t kRecordSize = 5067;
  static constexpr std::uint16_t kRevision = 2;
  static constexpr std::int16_t kSetupError = 255;

  // GE, SETUP.GE and the node files are read through `dos`, which outlives the setup.
  explicit GEchoSetup(platform::Dos& dos);

  // Reads GE and SETUP.GE; afterwards ErrorCode() above 0 means the record must not be used.
  void ReadSetup();

  std::int16_t ErrorCode() const { return errorCode_; }
  const Text<>& ErrorMessage() const { return errorMessage_; }
  void SetError(std::int16_t code, std::string_view message);

  // The file behind the last error, for the line that tells a user which file it
  // was and why: its DOS path as formed from GE, the DOS error of its open (0 when
  // it opened) and, for SETUP.GE, the bytes that one read gave.
  struct FailedFile {
    std::string path;
    platform::DosError openError = platform::dos_error::kNone;
    std::size_t bytesRead = 0;
  };
  const FailedFile& Failure() const { return failure_; }

  // GEcho's system directory from GE with a backslash appended; empty when GE is not set.
  const Text<>& SystemPath() const { return systemPath_; }
  // The number written after the directory in GE; 3 when there is none, 0 when it is not a number.
  std::int16_t ConsoleColour() const { return consoleColour_; }

  const std::array<std::uint8_t, kRecordSize>& Record() const { return record_; }
  std::uint16_t Revision() const;
  // Hudson boards to scan for refused messages, `which` 1 or 2; 0 = none.
  std::uint8_t BadBoard(int which) const;
  // The node's address number `k`, 1 to 11; its signed 16-bit numbers are taken bit for bit.
  NodeAddress Address(int k) const;
  // The sysop's name: the 36 bytes at 252 up to their first NUL.
  std::string_view SysopName() const { return TextField(252, 36); }
  // Entry `i`, 1 to 20, of the address-match table: nodes of this zone and net are written
  // from address number `k`.
  struct AddressMatch {
    std::uint16_t zone = 0;
    std::uint16_t net = 0;
    std::uint8_t k = 0;
  };
  static constexpr int kAddressMatchEntries = 20;
  AddressMatch AddressMatchEntry(int i) const;
  std::string_view HudsonPath() const { return TextField(612, 53); }
  std::string_view NetmailPath() const { return TextField(665, 53); }
  std::string_view LogFileName() const { return TextField(1007, 65); }
  std::string_view BadMsgPath() const { return TextField(3863, 53); }

  // The characters of a text field before its first NUL, at most `width`.
  std::string_view TextField(std::size_t offset, std::size_t width) const;

  // Reads NODEFILE.GEX from SystemPath() and returns its number of whole entries (at most
  // 5,000). Without 60,000 bytes of free memory ErrorCode() becomes 250, when the file
  // cannot be opened 255; the count is then 0 and no index is held.
  [[nodiscard]] std::uint16_t LoadNodeIndex();
  // The NODEFILE.GE record of the last of the first `count` index entries that carry all
  // four numbers of `address`; a record not wholly inside the file counts as not found.
  // When NODEFILE.GE cannot be opened the search stops with ErrorCode() 250.
  [[nodiscard]] NodeRecord FindNodeRecord(const NodeAddress& address, std::uint16_t count);
  void FreeNodeIndex();

 private:
  // Opens NODEFILE.GEX or NODEFILE.GE in the system directory; on failure it is the failed file.
  bool OpenNodeFile(std::string_view name, support::BoundFile& file);

  platform::Dos& dos_;
  std::array<std::uint8_t, kRecordSize> record_{};
  std::int16_t errorCode_ = 0;
  Text<> errorMessage_;
  FailedFile failure_;
  Text<> systemPath_;
  std::int16_t consoleColour_ = 3;
  std::unique_ptr<std::array<std::uint8_t, kNodeIndexSize>> nodeIndex_;
};

}  // namespace morvane::config
