// Questions answered by name, without the area's open files: the quick message count and the
// users' last-read numbers in LASTREAD.BBS.
#include <limits>

#include "msgarea/hudson/hudson_area.h"
#include "support/file_utils.h"
#include "support/record_fields.h"
#include "support/strings.h"

namespace morvane::msgarea::hudson {

using record::GetU16;
using record::PutU16;

namespace {

// The end of user `user`'s record, or 0 when no record of the file can belong to that user.
std::int64_t RecordEnd(std::int32_t user) {
  const std::int64_t end = (std::int64_t{user} + 1) * std::int64_t{kLastReadSize};
  return user < 0 || end > std::numeric_limits<std::int32_t>::max() ? 0 : end;
}

std::size_t BoardField(std::uint16_t board) { return 2 * std::size_t{board - 1u}; }

}  // namespace

std::int32_t HudsonArea::CountMessages() {
  InfoRecord record{};
  if (support::ReadFileBlock(dos_, FileName("MsgInfo.Bbs"), record.data(), kInfoSize) != 0)
    return 0;
  return GetU16(record, info::kActive);
}

std::string HudsonArea::LastReadFile() const {
  const std::string directory = settings_.lastReadDirectory.empty()
                                    ? directory_.str()
                                    : support::WithBackslash(settings_.lastReadDirectory);
  return directory + "LastRead.Bbs";
}

void HudsonArea::ReadLastReadRecord(std::int32_t user, LastReadRecord& record) {
  record.fill(0);
  const std::int64_t end = RecordEnd(user);
  const std::string file = LastReadFile();
  if (end == 0 || support::FileSizeByName(dos_, file) < end) return;
  LastReadRecord read{};
  const auto offset = static_cast<std::uint32_t>(end - kLastReadSize);
  if (support::ReadFileAt(dos_, file, read.data(), kLastReadSize, offset) == 0) record = read;
}

std::int32_t HudsonArea::GetLastReadNumber(std::int32_t user) {
  if (!IsCountedBoard(board_)) return 0;
  LastReadRecord record;
  ReadLastReadRecord(user, record);
  return GetU16(record, BoardField(board_));
}

// A board without a place in the record (outside 1 to 200) changes nothing.
void HudsonArea::SetLastReadNumber(std::int32_t user, std::int32_t number) {
  const std::int64_t end = RecordEnd(user);
  if (!IsCountedBoard(board_) || end == 0) return;
  const std::string file = LastReadFile();
  if (support::FileSizeByName(dos_, file) < end &&
      support::ExtendFile(dos_, file, static_cast<std::int32_t>(end)) != 0) {
    return;
  }
  LastReadRecord record{};
  const auto offset = static_cast<std::uint32_t>(end - kLastReadSize);
  if (support::ReadFileAt(dos_, file, record.data(), kLastReadSize, offset) != 0) return;
  PutU16(record, BoardField(board_), static_cast<std::uint16_t>(number));
  (void)support::WriteFileAt(dos_, file, record.data(), kLastReadSize, offset);  // reports nothing
}

}  // namespace morvane::msgarea::hudson
