// A directory of *.MSG files read through MsgDirArea. The input is three files, the first two
// as length-prefixed parts: messages 2, 5 and 9 of C:\NET\ (2.MSG, 5.msg, 9.MSG), beside a
// file NOTE.MSG that is no message and C:\1.MSG outside the directory. The finds must walk
// 2, 5, 9 by number; every message is loaded, its header read and its text read character by
// character and as lines of several lengths, each checked against the file's bytes; then 5 is
// deleted, and only 5.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "check.h"
#include "input_parts.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"
#include "scratch_drive.h"
#include "support/record_fields.h"
#include "support/strings.h"
#include "text_reading.h"

using namespace morvane;
using msgarea::MsgDirArea;

namespace {

constexpr std::string_view kOutside = "1.MSG";
constexpr std::string_view kNotAMessage = "NET/NOTE.MSG";
constexpr std::int32_t kNumbers[] = {2, 5, 9};
constexpr std::string_view kNames[] = {"NET/2.MSG", "NET/5.msg", "NET/9.MSG"};

// The text of a message file: from byte 190 to the first NUL or the end.
std::string_view TextOf(std::string_view file) {
  if (file.size() <= msgarea::kMsgHeaderSize) return {};
  const std::string_view text = file.substr(msgarea::kMsgHeaderSize);
  return text.substr(0, text.find('\0'));
}

bool Holds(std::string_view text, std::string_view word) {
  return support::UpperText(text).find(word) != std::string::npos;
}

void CheckMessage(MsgDirArea& area, std::string_view file) {
  area.ReadHeader();
  FUZZ_CHECK(area.BeginStatus() == MsgDirArea::kReady);
  std::string header(file.substr(0, msgarea::kMsgHeaderSize));
  header.resize(msgarea::kMsgHeaderSize, '\0');
  const record::ConstBytes h = record::BytesOf(header);
  namespace at = msgarea::msg_header_offset;

  FUZZ_CHECK(area.GetFromName() == record::GetZText(h, at::kFromName, 35));
  FUZZ_CHECK(area.GetToName() == record::GetZText(h, at::kToName, 35));
  FUZZ_CHECK(area.GetSubject() == record::GetZText(h, at::kSubject, 71));
  FUZZ_CHECK(area.GetReplyTo() == record::GetU16(h, at::kReplyTo));
  FUZZ_CHECK(area.TestPrivate() == ((record::GetU16(h, at::kAttributes) & 1) != 0));
  FUZZ_CHECK(area.GetDateText().size() == 8 && area.GetTimeText().size() == 5);

  // Nets and nodes come from the header; zones and points are the defaults unless a kludge
  // line could have named them.
  const std::string_view text = TextOf(file);
  const std::string lines = fuzz::Without(text, "\x0A\x8D");
  NodeAddress orig;
  NodeAddress dest;
  area.GetOrigAddress(orig);
  area.GetDestAddress(dest);
  FUZZ_CHECK(orig.net == record::GetU16(h, at::kOrigNet) &&
             orig.node == record::GetU16(h, at::kOrigNode));
  FUZZ_CHECK(dest.net == record::GetU16(h, at::kDestNet) &&
             dest.node == record::GetU16(h, at::kDestNode));
  if (!Holds(lines, "INTL")) FUZZ_CHECK(orig.zone == 1 && dest.zone == 1);
  if (!Holds(lines, "FMPT")) FUZZ_CHECK(orig.point == 0);
  if (!Holds(lines, "TOPT")) FUZZ_CHECK(dest.point == 0);

  fuzz::CheckChars(area, text);
  for (const std::uint16_t maxLength : {1, 2, 9, 79, 128, 255, 300}) {
    fuzz::CheckLines(area, text, maxLength);
  }
}

void CheckFinds(MsgDirArea& area) {
  area.FindFrom(1);
  for (const std::int32_t number : kNumbers) {
    FUZZ_CHECK(area.WasFound() && area.GetNumber() == number);
    area.FindNext();
  }
  FUZZ_CHECK(!area.WasFound());
  area.FindFrom(6);
  FUZZ_CHECK(area.GetNumber() == 9);
  area.FindPrevious();
  FUZZ_CHECK(area.GetNumber() == 5);
  area.FindPrevious();
  FUZZ_CHECK(area.GetNumber() == 2);
  area.FindPrevious();
  FUZZ_CHECK(!area.WasFound());
  area.FindFrom(std::numeric_limits<std::int32_t>::min());
  FUZZ_CHECK(area.GetNumber() == 2);
  area.FindFrom(std::numeric_limits<std::int32_t>::max());
  FUZZ_CHECK(!area.WasFound());
  FUZZ_CHECK(area.CountMessages() == 3 && area.GetHighestNumber() == 9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputParts input(data, size);
  const std::string_view files[] = {input.Next(), input.Next(), input.Rest()};

  const fuzz::ScratchDrive drive;
  if (!drive.Exists(kOutside)) drive.Write(kOutside, std::string(200, 'x'));
  drive.Empty("NET");
  drive.Write(kNotAMessage, files[0]);
  for (int i = 0; i < 3; ++i) drive.Write(kNames[i], files[i]);

  MsgDirArea area(drive.dos());
  area.SetLocation("C:\\NET");
  CheckFinds(area);
  for (int i = 0; i < 3; ++i) {
    area.SetPosition(kNumbers[i]);
    CheckMessage(area, files[i]);
  }
  // A number without a file loads nothing.
  area.SetPosition(3);
  area.ReadHeader();
  FUZZ_CHECK(area.BeginStatus() == MsgDirArea::kMessageNotFound && area.GetFromName().empty());

  area.FindFrom(5);
  area.ReadHeader();
  area.DeleteMessage();
  FUZZ_CHECK(area.TestDeleted() && area.CountMessages() == 2);
  area.FindNext();
  FUZZ_CHECK(area.GetNumber() == 9);
  FUZZ_CHECK(!drive.Exists(kNames[1]) && drive.Exists(kNames[0]) && drive.Exists(kNames[2]));
  FUZZ_CHECK(drive.Exists(kNotAMessage) && drive.Exists(kOutside));
  return 0;
}
