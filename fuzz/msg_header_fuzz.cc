// The 190-byte header of a *.MSG file; the input is the start of the file (zeros where it
// ends early). The parsed header, written again and parsed again, must come back the same,
// and every number must be the one stored at its offset.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "check.h"
#include "msgarea/msg_header.h"
#include "support/record_fields.h"
#include "support/strings.h"

using namespace morvane;
using namespace morvane::msgarea;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[kMsgHeaderSize] = {};
  std::memcpy(bytes, data, std::min(size, kMsgHeaderSize));

  const MsgFileHeader header = ParseMsgFileHeader(bytes);
  const MsgHeaderBytes written = SerializeMsgFileHeader(header);
  std::uint8_t again[kMsgHeaderSize];
  std::copy(written.begin(), written.end(), again);
  FUZZ_CHECK(SerializeMsgFileHeader(ParseMsgFileHeader(again)) == written);

  namespace at = msg_header_offset;
  const record::ConstBytes stored(bytes, kMsgHeaderSize);
  FUZZ_CHECK(header.fromName == record::GetZText(stored, at::kFromName, 35));
  FUZZ_CHECK(header.subject == record::GetZText(stored, at::kSubject, 71));
  FUZZ_CHECK(header.origNet == record::GetU16(stored, at::kOrigNet));
  FUZZ_CHECK(header.attributes == record::GetU16(stored, at::kAttributes));
  FUZZ_CHECK(header.writtenStamp.packed == record::GetU32(stored, at::kWrittenStamp));
  FUZZ_CHECK(header.nextReply == record::GetU16(stored, at::kNextReply));

  IsGEchoToGEcho(bytes);
  FUZZ_CHECK(support::DateText(header.writtenStamp).size() == 8);
  FUZZ_CHECK(support::TimeText(header.arrivedStamp).size() == 8);
  return 0;
}
