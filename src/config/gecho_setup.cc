/*
 * Derives the system directory from GE, reads one 5067-byte record from SETUP.GE there and decodes
 * its fields on demand. ReadSetup has to run before the accessors, which all work on the raw bytes
 * in record_. A failed open, a short record or a wrong revision sets the error code and returns,
 * while failed reads and closes go to StopOnIoError.
 */
#include "config/gecho_setup.h"

#include <memory>

#include "platform/dos/dos.h"
#include "support/record_fields.h"
#include "support/run_stop.h"
#include "support/strings.h"

namespace morvane::config {

void GEchoSetup::SetError(std::int16_t code, std::string_view message) {
  errorCode_ = code;
  errorMessage_ = message;
}

GEchoSetup::GEchoSetup(platform::Dos& dos) : dos_(dos) {}

void GEchoSetup::ReadSetup() {
  consoleColour_ = 3;
  systemPath_ = dos_.GetEnv("GE").value_or("");
  if (!systemPath_.empty()) {
    const std::string value = systemPath_.str();
    if (const std::size_t blank = value.find(' '); blank != std::string::npos) {
      consoleColour_ = static_cast<std::int16_t>(support::TextToLong(value.substr(blank)));
      systemPath_ = std::string_view(value).substr(0, blank);
    }
    systemPath_ += "\\";
  }

  // SETUP.GE belongs to GEcho and is only read here, so a read-only file is fine.
  std::unique_ptr<platform::DosFile> file;
  std::string name = systemPath_.str() + "SETUP.GE";
  if (const platform::DosError error = dos_.Open(name, platform::open_mode::kReadCompat, file)) {
    failure_ = {name, error, 0};
    SetError(kSetupError, "Unable to open SETUP.GE");
    return;
  }
  std::size_t got = 0;
  StopOnIoError(file->Read(record_.data(), record_.size(), got), FileOperation::kRead, name);
  StopOnIoError(file->Close(), FileOperation::kClose, name);
  // Filled in on success too, so that a short record or a wrong revision can be reported with its
  // path and byte count.
  failure_ = {name, platform::dos_error::kNone, got};
  if (got < kRecordSize) {
    SetError(kSetupError, "Error reading SETUP.GE");
    return;
  }
  if (Revision() != kRevision) SetError(kSetupError, "System file revision level mismatch");
}

std::uint16_t GEchoSetup::Revision() const { return record::GetU16(record_, 0); }

std::uint8_t GEchoSetup::BadBoard(int which) const {
  return record::GetU8(record_, which == 1 ? 10 : 11);
}

NodeAddress GEchoSetup::Address(int k) const {
  // Addresses take 8 bytes and k counts from 1: k = 1 starts at 32, k = 11 at 112.
  const std::size_t at = 32 + 8 * static_cast<std::size_t>(k - 1);
  return {record::GetU16(record_, at), record::GetU16(record_, at + 2),
          record::GetU16(record_, at + 4), record::GetU16(record_, at + 6)};
}

GEchoSetup::AddressMatch GEchoSetup::AddressMatchEntry(int i) const {
  // Entries are 5 packed bytes: i = 20 starts at 3919 + 95 = 4014.
  const std::size_t at = 3919 + 5 * static_cast<std::size_t>(i - 1);
  return {record::GetU16(record_, at), record::GetU16(record_, at + 2),
          record::GetU8(record_, at + 4)};
}

std::string_view GEchoSetup::TextField(std::size_t offset, std::size_t width) const {
  return record::GetZText(record_, offset, width);
}

}  // namespace morvane::config
