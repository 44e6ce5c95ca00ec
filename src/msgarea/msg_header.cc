#include "msgarea/msg_header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace morvane::msgarea {
namespace {

namespace offset = msg_header_offset;

class HeaderReader {
 public:
  explicit HeaderReader(const std::uint8_t (&bytes)[kMsgHeaderSize]) : bytes_(bytes) {}

  // The bytes before the first NUL, at most `capacity` of them.
  std::string_view TextAt(std::size_t at, std::size_t capacity) const {
    const char* start = reinterpret_cast<const char*>(bytes_ + at);
    return std::string_view(start, std::find(start, start + capacity, '\0') - start);
  }
  std::uint16_t Word(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  std::uint32_t Long(std::size_t at) const {
    return Word(at) | static_cast<std::uint32_t>(Word(at + 2)) << 16;
  }

 private:
  const std::uint8_t* bytes_;
};

class HeaderWriter {
 public:
  // The bytes start zeroed, so a text is followed by its NUL and zeros to the field's end.
  void TextAt(std::size_t at, std::string_view text) {
    std::memcpy(bytes_.data() + at, text.data(), text.size());
  }
  void Word(std::size_t at, std::uint16_t value) {
    bytes_[at] = static_cast<std::uint8_t>(value);
    bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  void Long(std::size_t at, std::uint32_t value) {
    Word(at, static_cast<std::uint16_t>(value));
    Word(at + 2, static_cast<std::uint16_t>(value >> 16));
  }
  const MsgHeaderBytes& bytes() const { return bytes_; }

 private:
  MsgHeaderBytes bytes_{};
};

}  // namespace

MsgFileHeader ParseMsgFileHeader(const std::uint8_t (&bytes)[kMsgHeaderSize]) {
  HeaderReader in(bytes);
  MsgFileHeader header;
  header.fromName = in.TextAt(offset::kFromName, decltype(header.fromName)::kCapacity);
  header.toName = in.TextAt(offset::kToName, decltype(header.toName)::kCapacity);
  header.subject = in.TextAt(offset::kSubject, decltype(header.subject)::kCapacity);
  header.dateTimeText = in.TextAt(offset::kDateTimeText, decltype(header.dateTimeText)::kCapacity);
  header.timesRead = in.Word(offset::kTimesRead);
  header.destNode = in.Word(offset::kDestNode);
  header.origNode = in.Word(offset::kOrigNode);
  header.cost = in.Word(offset::kCost);
  header.origNet = in.Word(offset::kOrigNet);
  header.destNet = in.Word(offset::kDestNet);
  header.writtenStamp.packed = in.Long(offset::kWrittenStamp);
  header.arrivedStamp.packed = in.Long(offset::kArrivedStamp);
  header.replyTo = in.Word(offset::kReplyTo);
  header.attributes = in.Word(offset::kAttributes);
  header.nextReply = in.Word(offset::kNextReply);
  return header;
}

MsgHeaderBytes SerializeMsgFileHeader(const MsgFileHeader& header) {
  HeaderWriter out;
  out.TextAt(offset::kFromName, header.fromName);
  out.TextAt(offset::kToName, header.toName);
  out.TextAt(offset::kSubject, header.subject);
  out.TextAt(offset::kDateTimeText, header.dateTimeText);
  out.Word(offset::kTimesRead, header.timesRead);
  out.Word(offset::kDestNode, header.destNode);
  out.Word(offset::kOrigNode, header.origNode);
  out.Word(offset::kCost, header.cost);
  out.Word(offset::kOrigNet, header.origNet);
  out.Word(offset::kDestNet, header.destNet);
  out.Long(offset::kWrittenStamp, header.writtenStamp.packed);
  out.Long(offset::kArrivedStamp, header.arrivedStamp.packed);
  out.Word(offset::kReplyTo, header.replyTo);
  out.Word(offset::kAttributes, header.attributes);
  out.Word(offset::kNextReply, header.nextReply);
  return out.bytes();
}

bool IsGEchoToGEcho(const std::uint8_t (&header)[kMsgHeaderSize]) {
  constexpr std::string_view kGEcho = "GEcho";
  return std::memcmp(header + offset::kFromName, kGEcho.data(), kGEcho.size()) == 0 &&
         std::memcmp(header + offset::kToName, kGEcho.data(), kGEcho.size()) == 0;
}

}  // namespace morvane::msgarea
