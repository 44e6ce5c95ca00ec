#include "testing/hudson_base.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/record_fields.h"

namespace morvane::fixtures {

namespace rf = morvane::record;

namespace {

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

void Bump(std::string& info, std::size_t at) {
  rf::PutU16(rf::BytesOf(info), at,
             static_cast<std::uint16_t>(rf::GetU16(rf::BytesOf(info), at) + 1));
}

}  // namespace

std::string RefusedText(const std::string& type, const std::string& from, const std::string& area) {
  return "TYPE: " + type + "\rFROM: " + from + "\rAREA:" + area + "\rHello\r--- tosser\r";
}

HudsonBase::HudsonBase() : info(406, '\0') { rf::PutU16(rf::BytesOf(info), 0, 1); }

int HudsonBase::Add(const HudsonMessage& message) {
  const int record = static_cast<int>(headers.size() / 187);
  const std::uint16_t number =
      message.number != 0 ? message.number : static_cast<std::uint16_t>(InfoHighest(info) + 1);
  if (number > InfoHighest(info)) rf::PutU16(rf::BytesOf(info), 2, number);

  const std::size_t firstBlock = text.size() / 256;
  std::size_t blocks = 0;
  do {  // an empty text still has one block, of no characters
    std::string block(256, '\0');
    rf::PutPText(rf::BytesOf(block), 0, 255, message.text.substr(blocks * 255, 255));
    text += block;
    ++blocks;
  } while (blocks * 255 < message.text.size());

  std::string header(187, '\0');
  auto h = rf::BytesOf(header);
  rf::PutU16(h, 0, number);
  rf::PutU16(h, 2, message.replyTo);
  rf::PutU16(h, 4, message.nextReply);
  rf::PutU16(h, 8, message.firstBlock.value_or(static_cast<std::uint16_t>(firstBlock)));
  rf::PutU16(h, 10, message.blocks.value_or(static_cast<std::uint16_t>(blocks)));
  rf::PutU16(h, 12, message.destNet);
  rf::PutU16(h, 14, message.destNode);
  rf::PutU16(h, 16, message.origNet);
  rf::PutU16(h, 18, message.origNode);
  rf::PutU8(h, 20, static_cast<std::uint8_t>(message.destZone));
  rf::PutU8(h, 21, static_cast<std::uint8_t>(message.origZone));
  rf::PutU16(h, 22, message.cost);
  rf::PutU8(h, 24, static_cast<std::uint8_t>(message.msgFlags | (message.deleted ? 1 : 0)));
  rf::PutU8(h, 25, message.netFlags);
  rf::PutU8(h, 26, message.board);
  rf::PutPText(h, 27, 5, message.time);
  rf::PutPText(h, 33, 8, message.date);
  rf::PutPText(h, 42, 35, message.to);
  rf::PutPText(h, 78, 35, message.from);
  rf::PutPText(h, 114, 72, message.subject);
  headers += header;

  std::string to(36, '\0');
  rf::PutPText(rf::BytesOf(to), 0, 35, message.deleted ? "* Deleted *" : message.to);
  toIndex += to;

  std::string entry(3, '\0');
  rf::PutU16(rf::BytesOf(entry), 0, message.deleted ? 0xFFFF : number);
  rf::PutU8(rf::BytesOf(entry), 2, message.board);
  index += entry;

  if (!message.deleted) {
    Bump(info, 4);
    if (message.board >= 1 && message.board <= 200) Bump(info, 4 + 2 * message.board);
  }
  return record;
}

void HudsonBase::Write(const std::filesystem::path& directory) const {
  std::filesystem::create_directories(directory);
  WriteBytes(directory / "MSGINFO.BBS", info);
  WriteBytes(directory / "MSGIDX.BBS", index);
  WriteBytes(directory / "MSGTOIDX.BBS", toIndex);
  WriteBytes(directory / "MSGHDR.BBS", headers);
  WriteBytes(directory / "MSGTXT.BBS", text);
}

std::uint16_t InfoHighest(const std::string& info) { return rf::GetU16(rf::BytesOf(info), 2); }
std::uint16_t InfoActive(const std::string& info) { return rf::GetU16(rf::BytesOf(info), 4); }
std::uint16_t InfoBoard(const std::string& info, int board) {
  return rf::GetU16(rf::BytesOf(info), 4 + 2 * static_cast<std::size_t>(board));
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace morvane::fixtures
