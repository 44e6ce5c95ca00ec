// Locating, creating, opening and closing a Hudson base, and its write lock.
#include "msgarea/hudson/hudson_area.h"

#include <utility>

#include "support/record_fields.h"
#include "support/strings.h"

namespace morvane::msgarea::hudson {

namespace dos_error = platform::dos_error;
using record::GetU16;
using record::PutU16;

namespace {

constexpr std::string_view kIndexName = "MSGIDX.BBS";
constexpr std::string_view kToIndexName = "MSGTOIDX.BBS";
constexpr std::string_view kHeaderName = "MSGHDR.BBS";
constexpr std::string_view kTextName = "MSGTXT.BBS";
constexpr std::string_view kInfoName = "MSGINFO.BBS";

}  // namespace

HudsonArea::HudsonArea(platform::Dos& dos, HudsonSettings settings)
    : dos_(dos), settings_(std::move(settings)) {}

HudsonArea::~HudsonArea() = default;

void HudsonArea::SetLocation(std::string_view location) {
  board_ = support::LowWord(static_cast<std::uint32_t>(
      support::TextToLong(support::TrimBoth(location.substr(0, 3), ' '))));
  std::string directory(location.size() > 3 ? location.substr(3, 60) : std::string_view{});
  directory = Clip(directory, 50);
  support::AddBackslash(directory);
  directory_ = directory;
  // Naming the files anew lets go of any that were open.
  DropReadAhead();
  open_ = false;
  locked_ = false;
  struct Part {
    BaseFile& file;
    std::string_view name;
    std::size_t recordSize;
  };
  for (const Part& part :
       {Part{index_, kIndexName, kIndexEntrySize}, Part{toIndex_, kToIndexName, kToEntrySize},
        Part{header_, kHeaderName, kHeaderSize}, Part{text_, kTextName, kBlockSize},
        Part{info_, kInfoName, kInfoSize}}) {
    part.file.Bind(dos_, FileName(part.name), static_cast<std::uint32_t>(part.recordSize));
  }
}

BaseCheck HudsonArea::CheckBaseFiles() {
  using Check = OpenFailure::Check;
  openFailure_ = {};
  // A file whose lookup failed is neither there nor missing: the verdict waits for all five.
  OpenFailure unknown;
  auto there = [&](const BaseFile& file) {
    bool exists = false;
    if (const Status error = support::LookUpFile(dos_, file.Name(), exists);
        error != 0 && unknown.error == 0) {
      unknown = {Check::kLookUp, file.Name(), error};
    }
    return exists;
  };
  BaseCheck verdict = there(info_) ? BaseCheck::kConsistent : BaseCheck::kNoBase;
  for (const BaseFile* file : {&header_, &text_, &index_, &toIndex_}) {
    const bool exists = there(*file);
    if (!exists && verdict == BaseCheck::kConsistent) {
      verdict = BaseCheck::kInconsistent;
      openFailure_ = {Check::kPartMissing, file->Name()};
    }
    if (exists && verdict == BaseCheck::kNoBase) {
      verdict = BaseCheck::kInconsistent;
      openFailure_ = {Check::kPartWithoutInfo, file->Name()};
    }
  }
  if (unknown.error != 0) {
    openFailure_ = unknown;
    return BaseCheck::kUnknown;
  }
  if (verdict == BaseCheck::kConsistent &&
      support::FileSizeByName(dos_, info_.Name()) != static_cast<std::int32_t>(kInfoSize)) {
    verdict = BaseCheck::kInconsistent;
    openFailure_ = {Check::kInfoWrongSize, info_.Name()};
  }
  if (verdict == BaseCheck::kConsistent) {
    auto records = [this](const BaseFile& file, std::size_t size) {
      return support::FileSizeByName(dos_, file.Name()) / static_cast<std::int32_t>(size);
    };
    const std::int32_t messages = records(header_, kHeaderSize);
    if (records(index_, kIndexEntrySize) != messages ||
        records(toIndex_, kToEntrySize) != messages) {
      verdict = BaseCheck::kCountsDisagree;
      openFailure_ = {Check::kCountsDisagree, header_.Name()};
    }
  }
  return verdict;
}

Status HudsonArea::CreateArea(std::uint16_t, std::uint16_t) {
  Status status = 0;
  for (BaseFile* file : {&index_, &toIndex_, &header_, &text_, &info_}) {
    KeepFirst(status, file->Create());
  }
  counters_.fill(0);
  PutU16(counters_, info::kLowest, 1);
  KeepFirst(status, info_.Write(counters_.data(), 1));
  KeepFirst(status, CloseFiles());
  open_ = false;
  return status;
}

Status HudsonArea::OpenFiles() {
  Status status = 0;
  const std::initializer_list<BaseFile*> files = {&index_, &toIndex_, &text_, &header_, &info_};
  for (BaseFile* file : files) KeepFirst(status, file->Open(!settings_.readOnly));
  // The status is the first failure; the first file left closed is the one it belongs to.
  for (const BaseFile* file : files) {
    if (status == 0 || file->IsOpen()) continue;
    openFailure_ = {OpenFailure::Check::kOpen, file->Name()};
    break;
  }
  return status;
}

Status HudsonArea::CloseFiles() {
  Status status = 0;
  for (BaseFile* file : {&index_, &toIndex_, &text_, &header_, &info_}) {
    if (file->IsOpen()) KeepFirst(status, file->Close());
  }
  locked_ = false;  // the lock belonged to the MSGINFO.BBS handle
  return status;
}

Status HudsonArea::OpenArea() {
  if (open_) return 0;
  Status status = 0;
  BaseCheck verdict = CheckBaseFiles();
  if (verdict == BaseCheck::kUnknown) return openFailure_.error;
  if (verdict == BaseCheck::kNoBase) {
    status = CreateArea(100, 100);
    if (status == 0) {
      verdict = BaseCheck::kConsistent;
    } else {
      // None of the five existed: what was made of them goes again, so that no half-made
      // base is refused as inconsistent from now on.
      for (const BaseFile* file : {&index_, &toIndex_, &header_, &text_, &info_}) {
        // Best effort: a part that will not go is refused as inconsistent at the next open.
        if (support::FileExists(dos_, file->Name())) (void)dos_.Delete(file->Name());
      }
    }
  }
  if (verdict == BaseCheck::kInconsistent) return kBaseInconsistent;
  if (verdict == BaseCheck::kNoBase) {
    openFailure_ = {OpenFailure::Check::kCreate, info_.Name()};
    return status;
  }

  status = OpenFiles();
  if (status == 0 && verdict == BaseCheck::kCountsDisagree) status = AcceptUnderLock();
  if (status == 0) {
    InfoRecord record{};
    std::uint16_t got = 0;
    if (info_.Seek(0) != 0 || info_.Read(record.data(), 1, got) != 0 || got != 1) {
      status = kCountersUnreadable;
    } else {
      counters_ = record;
    }
  }
  open_ = status == 0;
  DropReadAhead();
  indexCounted_ = false;
  deleted_ = false;
  cutShortDeletes_.clear();
  if (!open_) CloseFiles();
  return status;
}

Status HudsonArea::CloseArea() {
  if (!open_) return 0;
  // A run that deleted leaves no delete cut short and counters that agree with the index, also
  // for what it met after its last delete or what a failed write left.
  if (deleted_ && !locked_ && (!indexCounted_ || !cutShortDeletes_.empty()) && LockArea()) {
    (void)UnlockArea();  // what could not be written is settled under the next lock
  }
  open_ = false;
  return CloseFiles();
}

bool HudsonArea::LockArea() {
  if (locked_) return true;
  if ((changeError_ = info_.Lock(kLockOffset)) != 0) return false;
  // The counters as the base holds them at this moment, so changes apply to current values.
  InfoRecord record{};
  if (!ReadRecord(info_, 0, record.data())) {
    changeError_ = ReadFailure();
    (void)info_.Unlock(kLockOffset);  // on the handle we hold: closing it releases it anyway
    return false;
  }
  counters_ = record;
  countersChanged_ = false;
  locked_ = true;
  SettleUnderLock();
  return true;
}

bool HudsonArea::WriteCounters() {
  if (!countersChanged_) return true;
  if (info_.Seek(0) == 0 && info_.Write(counters_.data(), 1) == 0) {
    countersChanged_ = false;
    return true;
  }
  indexCounted_ = false;  // the file's counters are not ours now: the index settles them
  return false;
}

bool HudsonArea::UnlockArea() {
  if (!locked_) return true;
  // Counters that did not reach the file make the unlock fail: the change is not complete.
  const bool written = WriteCounters();
  locked_ = false;
  headerUnderLock_.reset();
  const bool unlocked = info_.Unlock(kLockOffset) == 0;
  return written && unlocked;
}

Status HudsonArea::SeekFilesToEnd() {
  Status status = 0;
  for (BaseFile* file : {&index_, &toIndex_, &text_, &header_}) {
    if (status == 0) status = file->SeekToEnd();
  }
  return status;
}

Status HudsonArea::SeekFilesToRecord(std::uint16_t record) {
  Status status = 0;
  for (BaseFile* file : {&index_, &toIndex_, &header_}) {
    if (status == 0) status = file->Seek(record);
  }
  return status;
}

std::uint16_t HudsonArea::GetIndexSize() {
  if (directory_.empty()) return 0;
  const std::int32_t bytes = support::FileSizeByName(dos_, index_.Name());
  return bytes <= 0 ? 0 : support::LowWord(static_cast<std::uint32_t>(bytes) / kIndexEntrySize);
}

std::uint16_t HudsonArea::GetActiveTotal() { return GetU16(counters_, info::kActive); }
std::int32_t HudsonArea::GetLowestNumber() { return GetU16(counters_, info::kLowest); }
std::int32_t HudsonArea::GetHighestNumber() { return GetU16(counters_, info::kHighest); }

}  // namespace morvane::msgarea::hudson
