// The Hudson message base of a fuzz input, put into C:\HMB\ of the scratch drive (emptied
// first). The five files are MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS as
// length-prefixed parts and MSGTXT.BBS the rest; flag bits 0 to 4 leave out one file each, in
// that order. With flag bit 6 the files are instead made as a sound base of the messages the
// rest describes, each a board, message flags (bit 0: deleted), network flags and a
// length-prefixed text: mutations then mostly change what the messages are, not whether the
// base holds together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "input_parts.h"
#include "msgarea/hudson/hudson_records.h"
#include "scratch_drive.h"
#include "support/record_fields.h"
#include "testing/hudson_base.h"

namespace morvane::fuzz {

class HudsonInput {
 public:
  static constexpr int kFiles = 5;
  static constexpr std::string_view kNames[kFiles] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS",
                                                      "MSGHDR.BBS", "MSGTXT.BBS"};
  static constexpr std::uint8_t kMadeBase = 0x40;

  HudsonInput(const ScratchDrive& drive, InputParts& input, std::uint8_t flags) {
    if ((flags & kMadeBase) != 0) {
      const fixtures::HudsonBase base = MadeBase(input);
      files_[0] = base.info;
      files_[1] = base.index;
      files_[2] = base.toIndex;
      files_[3] = base.headers;
      files_[4] = base.text;
    } else {
      for (int i = 0; i < kFiles - 1; ++i) files_[i] = input.Next();
      files_[kFiles - 1] = input.Rest();
    }
    drive.Empty(".");
    for (int i = 0; i < kFiles; ++i) {
      if ((flags & (1 << i)) != 0) continue;
      drive.Write(Path(kNames[i]), files_[i]);
      written_.insert(Path(kNames[i]));
    }
    std::filesystem::create_directories(kDirectory);
    sound_ = written_.size() == kFiles && fixtures::BaseFaults(kDirectory).empty();
  }

  // The host path of a file of the base, from the drive's root.
  static std::string Path(std::string_view name) {
    return std::string(kDirectory) + "/" + std::string(name);
  }
  static std::string Read(std::string_view name) { return fixtures::ReadBytes(Path(name)); }
  // The file as the input gave it.
  const std::string& Given(std::string_view name) const { return files_[IndexOf(name)]; }

  // Whether all five files were given and hold together (fixtures::BaseFaults finds nothing).
  bool Sound() const { return sound_; }
  // Whether none of the five files was given: opening the base makes it.
  bool AllMissing() const { return written_.empty(); }
  // The drive holds the given files and nothing else, byte for byte.
  bool Unchanged() const {
    std::set<std::string> expected = written_;
    expected.insert(std::string(kDirectory));
    if (DriveEntries() != expected) return false;
    for (const std::string& path : written_) {
      if (fixtures::ReadBytes(path) != files_[IndexOf(path.substr(kDirectory.size() + 1))]) {
        return false;
      }
    }
    return true;
  }
  // The live entries of `board` in the bytes of MSGIDX.BBS.
  static std::size_t LiveOnBoard(std::string_view index, std::uint8_t board) {
    namespace hudson = msgarea::hudson;
    std::size_t live = 0;
    for (std::size_t at = 0; at + hudson::kIndexEntrySize <= index.size();
         at += hudson::kIndexEntrySize) {
      const record::ConstBytes entry = record::BytesOf(index.substr(at, hudson::kIndexEntrySize));
      live += record::GetU8(entry, hudson::index_entry::kBoard) == board &&
              record::GetU16(entry, hudson::index_entry::kNumber) != hudson::kDeletedNumber;
    }
    return live;
  }
  // The drive holds the five files of the base and nothing else.
  static bool OnlyTheBase() {
    std::set<std::string> expected = {std::string(kDirectory)};
    for (const std::string_view name : kNames) expected.insert(Path(name));
    return DriveEntries() == expected;
  }

 private:
  static constexpr std::string_view kDirectory = "HMB";
  static constexpr std::size_t kMostMessages = 400;  // enough for two chunks of the index

  static fixtures::HudsonBase MadeBase(InputParts& input) {
    fixtures::HudsonBase base;
    for (std::size_t i = 0; i < kMostMessages; ++i) {
      const std::string_view fields = input.Take(3);
      if (fields.size() < 3) break;
      fixtures::HudsonMessage message;
      message.board = static_cast<std::uint8_t>(fields[0]);
      message.msgFlags = static_cast<std::uint8_t>(fields[1]);
      message.deleted = (message.msgFlags & msgarea::hudson::msg_flag::kDeleted) != 0;
      message.netFlags = static_cast<std::uint8_t>(fields[2]);
      message.text = input.Next();
      base.Add(message);
    }
    return base;
  }

  static int IndexOf(std::string_view name) {
    int i = 0;
    while (i < kFiles - 1 && kNames[i] != name) ++i;
    return i;
  }

  // Every file and folder in the drive, as paths from its root.
  static std::set<std::string> DriveEntries() {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
      entries.insert(entry.path().lexically_relative(".").string());
    }
    return entries;
  }

  std::string files_[kFiles];
  std::set<std::string> written_;
  bool sound_ = false;
};

}  // namespace morvane::fuzz
