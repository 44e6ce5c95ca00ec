/*
 * Converts a message header between its stored bytes and a MsgFileHeader, one field at a time.
 * Parsing and serializing visit the same offsets in the same order, and both take a text field's
 * width from the Text member itself, so the two directions agree on where it ends. IsGEchoToGEcho
 * skips the conversion and compares the stored bytes in place. Nothing is kept between calls.
 */
#include "msgarea/msg_header.h"

#include <cstring>
#include <string_view>

#include "support/record_fields.h"

namespace morvane::msgarea {
namespace {

namespace offset = msg_header_offset;

// A text field of the header holds the capacity of its Text and room for the NUL.
template <std::size_t Capacity>
constexpr std::size_t FieldWidth(const Text<Capacity>&) {
  // Only the argument's type counts, for deducing Capacity: Text<35> gives 36, so fromName takes
  // bytes 0 to 35 and toName starts at 36.
  return Capacity + 1;
}

}  // namespace

MsgFileHeader ParseMsgFileHeader(const std::uint8_t (&bytes)[kMsgHeaderSize]) {
  const record::ConstBytes in(bytes);
  using record::GetU16;
  using record::GetU32;
  using record::GetZText;
  MsgFileHeader header;
  header.fromName = GetZText(in, offset::kFromName, FieldWidth(header.fromName));
  header.toName = GetZText(in, offset::kToName, FieldWidth(header.toName));
  header.subject = GetZText(in, offset::kSubject, FieldWidth(header.subject));
  header.dateTimeText = GetZText(in, offset::kDateTimeText, FieldWidth(header.dateTimeText));
  header.timesRead = GetU16(in, offset::kTimesRead);
  header.destNode = GetU16(in, offset::kDestNode);
  header.origNode = GetU16(in, offset::kOrigNode);
  header.cost = GetU16(in, offset::kCost);
  header.origNet = GetU16(in, offset::kOrigNet);
  header.destNet = GetU16(in, offset::kDestNet);
  header.writtenStamp.packed = GetU32(in, offset::kWrittenStamp);
  header.arrivedStamp.packed = GetU32(in, offset::kArrivedStamp);
  header.replyTo = GetU16(in, offset::kReplyTo);
  header.attributes = GetU16(in, offset::kAttributes);
  header.nextReply = GetU16(in, offset::kNextReply);
  return header;
}

MsgHeaderBytes SerializeMsgFileHeader(const MsgFileHeader& header) {
  // The fields leave no gap: text takes 36 + 36 + 72 + 20 = 164 bytes, six words reach 176, two
  // 32-bit stamps 184 and three words 190.
  MsgHeaderBytes bytes{};
  const record::Bytes out(bytes);
  using record::PutU16;
  using record::PutU32;
  using record::PutZText;
  PutZText(out, offset::kFromName, FieldWidth(header.fromName), header.fromName);
  PutZText(out, offset::kToName, FieldWidth(header.toName), header.toName);
  PutZText(out, offset::kSubject, FieldWidth(header.subject), header.subject);
  PutZText(out, offset::kDateTimeText, FieldWidth(header.dateTimeText), header.dateTimeText);
  PutU16(out, offset::kTimesRead, header.timesRead);
  PutU16(out, offset::kDestNode, header.destNode);
  PutU16(out, offset::kOrigNode, header.origNode);
  PutU16(out, offset::kCost, header.cost);
  PutU16(out, offset::kOrigNet, header.origNet);
  PutU16(out, offset::kDestNet, header.destNet);
  PutU32(out, offset::kWrittenStamp, header.writtenStamp.packed);
  PutU32(out, offset::kArrivedStamp, header.arrivedStamp.packed);
  PutU16(out, offset::kReplyTo, header.replyTo);
  PutU16(out, offset::kAttributes, header.attributes);
  PutU16(out, offset::kNextReply, header.nextReply);
  return bytes;
}

bool IsGEchoToGEcho(const std::uint8_t (&header)[kMsgHeaderSize]) {
  constexpr std::string_view kGEcho = "GEcho";
  // size() leaves out the NUL, so a name may go on behind the five bytes; a stored "GEch" fails
  // where its NUL meets the "o".
  return std::memcmp(header + offset::kFromName, kGEcho.data(), kGEcho.size()) == 0 &&
         std::memcmp(header + offset::kToName, kGEcho.data(), kGEcho.size()) == 0;
}

}  // namespace morvane::msgarea
