/*
 * Builds a Hudson message base in memory, writes it out as five files, checks such files against
 * each other, and plays another program that locks the base or saves into it. Record i of the
 * headers, the index and the to-index belongs to one message, by position alone; the header finds
 * its text by block number. Add and SaveLikeATosser make their records with the same helpers,
 * while BaseFaults reads the fields back at their offsets, so a change of layout has to be made in
 * both places.
 */
#include "testing/hudson_base.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "support/record_fields.h"
#include "testing/write_file.h"

namespace morvane::fixtures {

namespace rf = morvane::record;

namespace {

void Bump(std::string& info, std::size_t at) {
  rf::PutU16(rf::BytesOf(info), at,
             static_cast<std::uint16_t>(rf::GetU16(rf::BytesOf(info), at) + 1));
}

}  // namespace

std::string RefusedText(const std::string& type, const std::string& from, const std::string& area) {
  return "TYPE: " + type + "\rFROM: " + from + "\rAREA:" + area + "\rHello\r--- tosser\r";
}

// The 406 bytes are 16-bit words: the highest number at 2, the live messages at 4, then a count
// for each of boards 1 to 200, the last at 404. The highest starts at 0, so the first message
// without a number of its own gets 1.
HudsonBase::HudsonBase() : info(406, '\0') { rf::PutU16(rf::BytesOf(info), 0, 1); }

namespace {

// The message's text in blocks of 255 characters; an empty text still has one block, of no
// characters.
std::string TextBlocks(const std::string& text) {
  // 600 characters give three blocks, of 255, 255 and 90, 768 bytes in all; 255 give just one, as
  // the loop ends once count * 255 reaches the size.
  std::string blocks;
  std::size_t count = 0;
  do {
    std::string block(256, '\0');
    rf::PutPText(rf::BytesOf(block), 0, 255, text.substr(count * 255, 255));
    blocks += block;
    ++count;
  } while (count * 255 < text.size());
  return blocks;
}

// `firstBlock` counts blocks from the start of the text file, from 0. A message that sets its own
// firstBlock or blocks overrides the computed values, so a header can be made to point anywhere.
// Offset 6 is not written and stays 0.
std::string HeaderBytes(const HudsonMessage& message, std::uint16_t number, std::size_t firstBlock,
                        std::size_t blocks) {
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
  return header;
}

std::string ToEntryBytes(const HudsonMessage& message) {
  std::string to(36, '\0');
  rf::PutPText(rf::BytesOf(to), 0, 35, message.deleted ? "* Deleted *" : message.to);
  return to;
}

// A deleted message keeps its entry, since dropping it would shift later entries away from their
// headers; only its number becomes 0xFFFF, while the header keeps the real one.
std::string IndexEntryBytes(const HudsonMessage& message, std::uint16_t number) {
  std::string entry(3, '\0');
  rf::PutU16(rf::BytesOf(entry), 0, message.deleted ? 0xFFFF : number);
  rf::PutU8(rf::BytesOf(entry), 2, message.board);
  return entry;
}

// Counts a live message in the counters.
void CountLive(std::string& info, const HudsonMessage& message) {
  if (message.deleted) return;
  Bump(info, 4);
  // Board 198 is counted at 4 + 396 = 400. A board outside 1 to 200 has no word of its own and
  // counts in the total only.
  if (message.board >= 1 && message.board <= 200) Bump(info, 4 + 2 * message.board);
}

}  // namespace

// Returns the record's position, from 0. A number given by the message is used as it is and raises
// the highest only when it is larger; a deleted message takes a number too, but is not counted as
// live.
int HudsonBase::Add(const HudsonMessage& message) {
  const int record = static_cast<int>(headers.size() / 187);
  const std::uint16_t number =
      message.number != 0 ? message.number : static_cast<std::uint16_t>(InfoHighest(info) + 1);
  if (number > InfoHighest(info)) rf::PutU16(rf::BytesOf(info), 2, number);
  const std::string blocks = TextBlocks(message.text);
  // The size of `text` before the new blocks are appended is where they will start: after a first
  // message of three blocks, the next one gets first block 3.
  headers += HeaderBytes(message, number, text.size() / 256, blocks.size() / 256);
  text += blocks;
  toIndex += ToEntryBytes(message);
  index += IndexEntryBytes(message, number);
  CountLive(info, message);
  return record;
}

void HudsonBase::Write(const std::filesystem::path& directory) const {
  std::filesystem::create_directories(directory);
  WriteFile(directory / "MSGINFO.BBS", info);
  WriteFile(directory / "MSGIDX.BBS", index);
  WriteFile(directory / "MSGTOIDX.BBS", toIndex);
  WriteFile(directory / "MSGHDR.BBS", headers);
  WriteFile(directory / "MSGTXT.BBS", text);
}

std::uint16_t InfoHighest(const std::string& info) { return rf::GetU16(rf::BytesOf(info), 2); }
std::uint16_t InfoActive(const std::string& info) { return rf::GetU16(rf::BytesOf(info), 4); }
std::uint16_t InfoBoard(const std::string& info, int board) {
  return rf::GetU16(rf::BytesOf(info), 4 + 2 * static_cast<std::size_t>(board));
}

std::vector<std::string> BaseFaults(const std::filesystem::path& directory) {
  std::vector<std::string> faults;
  const std::string info = ReadBytes(directory / "MSGINFO.BBS");
  const std::string index = ReadBytes(directory / "MSGIDX.BBS");
  const std::string to = ReadBytes(directory / "MSGTOIDX.BBS");
  const std::string headers = ReadBytes(directory / "MSGHDR.BBS");
  const std::string text = ReadBytes(directory / "MSGTXT.BBS");
  // The counters are read up to offset 405 below, so a file of another size, also a missing one
  // read as empty, ends the check here.
  if (info.size() != 406) return {"MSGINFO.BBS is " + std::to_string(info.size()) + " bytes"};
  const std::size_t n = headers.size() / 187;
  if (index.size() / 3 != n || to.size() / 36 != n) {
    return {"record counts " + std::to_string(n) + " " + std::to_string(index.size() / 3) + " " +
            std::to_string(to.size() / 36)};
  }
  std::uint16_t active = 0;
  std::uint16_t boards[201] = {};
  std::uint16_t lastNumber = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto h = rf::BytesOf(std::string_view(headers).substr(i * 187, 187));
    const auto e = rf::BytesOf(std::string_view(index).substr(i * 3, 3));
    const std::string_view toName =
        rf::GetPText(rf::BytesOf(std::string_view(to).substr(i * 36, 36)), 0, 35);
    const std::string at = "record " + std::to_string(i) + ": ";
    const bool deleted = (rf::GetU8(h, 24) & 1) != 0;
    if ((rf::GetU16(e, 0) == 0xFFFF) != deleted) faults.push_back(at + "index and header disagree");
    if (rf::GetU8(e, 2) != rf::GetU8(h, 26)) faults.push_back(at + "board differs");
    if (deleted && toName != "* Deleted *") faults.push_back(at + "to-entry of a deleted message");
    // The sum may equal the number of blocks in the file: with 3 blocks, first 2 and count 1 ends
    // exactly at the end.
    if (rf::GetU16(h, 8) + std::size_t{rf::GetU16(h, 10)} > text.size() / 256) {
      faults.push_back(at + "text beyond MSGTXT.BBS");
    }
    // The checks above hold for deleted records too; those below are for live ones, whose numbers
    // must rise from record to record, starting above 0.
    if (deleted) continue;
    if (rf::GetU16(e, 0) != rf::GetU16(h, 0)) faults.push_back(at + "number differs");
    if (rf::GetU16(h, 0) <= lastNumber) faults.push_back(at + "number does not rise");
    lastNumber = rf::GetU16(h, 0);
    // The to-entry of a live message may read "* Received *" in place of the name in its header.
    if (toName != rf::GetPText(h, 42, 35) && toName != "* Received *") {
      faults.push_back(at + "to-entry differs");
    }
    ++active;
    const std::uint8_t board = rf::GetU8(h, 26);
    if (board >= 1 && board <= 200) ++boards[board];
  }
  if (InfoActive(info) != active) {
    faults.push_back("active total " + std::to_string(InfoActive(info)) + ", live " +
                     std::to_string(active));
  }
  for (int b = 1; b <= 200; ++b) {
    if (InfoBoard(info, b) != boards[b]) faults.push_back("count of board " + std::to_string(b));
  }
  // Numbers rise, so lastNumber is the largest live one. The stored highest may lie above it, as
  // when the last message was deleted.
  if (InfoHighest(info) < lastNumber) faults.push_back("highest number below a live one");
  return faults;
}

namespace {

// Byte 406 lies just past the counters, where a lock is allowed though the file has no such byte.
// The empty braces also zero l_pid, which the F_OFD commands require.
struct flock LockByteRegion() {
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = 406;
  region.l_len = 1;
  return region;
}

}  // namespace

// Does not wait: false when another open of the file holds the byte. The lock belongs to this open
// file, not to the process, and goes when its last descriptor is closed.
bool LockBaseByte(int fd) {
  struct flock region = LockByteRegion();
  return fcntl(fd, F_OFD_SETLK, &region) == 0;
}

// Returns once a child process holds the lock, which ends when the child exits after `seconds`; -1
// when it could not be had. The child opens the file itself, so the parent has no share in the
// lock.
pid_t HoldBaseLock(const std::filesystem::path& info, int seconds) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(info.c_str(), O_RDWR);
    if (fd < 0 || !LockBaseByte(fd)) _exit(1);
    if (write(ready[1], "L", 1) != 1) _exit(1);
    sleep(static_cast<unsigned>(seconds));
    _exit(0);
  }
  // With the parent's write end closed, a child that exits without the lock gives the read below
  // an end of file instead of blocking it.
  close(ready[1]);
  char held = 0;
  const bool holds = pid > 0 && read(ready[0], &held, 1) == 1;
  close(ready[0]);
  return holds ? pid : -1;
}

// Appends one message under the lock, waiting for it if need be, and returns its number, or 0 when
// any step fails. The number is the highest on file plus 1; message.number is not used.
std::uint16_t SaveLikeATosser(const std::filesystem::path& directory, const HudsonMessage& message,
                              std::chrono::microseconds pause) {
  struct Files {
    int info, index, to, headers, text;
  } f{};
  int* fds[] = {&f.info, &f.index, &f.to, &f.headers, &f.text};
  const char* names[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
  bool open = true;
  for (std::size_t i = 0; i < 5; ++i) {
    *fds[i] = ::open((directory / names[i]).c_str(), O_RDWR);
    open = open && *fds[i] >= 0;
  }
  std::uint16_t number = 0;
  struct flock region = LockByteRegion();
  std::string info(406, '\0');
  if (open && fcntl(f.info, F_OFD_SETLKW, &region) == 0) {
    const auto append = [](int fd, const std::string& bytes) {
      const off_t end = lseek(fd, 0, SEEK_END);
      return end >= 0 &&
             pwrite(fd, bytes.data(), bytes.size(), end) == static_cast<ssize_t>(bytes.size());
    };
    // Read only once the lock is held: read earlier, two savers could see the same highest number
    // and both use it.
    if (pread(f.info, info.data(), info.size(), 0) == 406) {
      const std::uint16_t next = static_cast<std::uint16_t>(InfoHighest(info) + 1);
      const std::string blocks = TextBlocks(message.text);
      const off_t textEnd = lseek(f.text, 0, SEEK_END);
      rf::PutU16(rf::BytesOf(info), 2, next);
      CountLive(info, message);
      if (textEnd >= 0 &&
          append(f.headers, HeaderBytes(message, next, static_cast<std::size_t>(textEnd) / 256,
                                        blocks.size() / 256)) &&
          append(f.to, ToEntryBytes(message)) && append(f.index, IndexEntryBytes(message, next))) {
        // During the pause the header already points to blocks that MSGTXT.BBS does not have yet,
        // and the counters are still the old ones; they are written last.
        std::this_thread::sleep_for(pause);
        if (append(f.text, blocks) && pwrite(f.info, info.data(), info.size(), 0) == 406) {
          number = next;
        }
      }
    }
    region.l_type = F_UNLCK;
    fcntl(f.info, F_OFD_SETLK, &region);
  }
  for (int* fd : fds) {
    if (*fd >= 0) close(*fd);
  }
  return number;
}

// Asks without taking the lock: F_OFD_GETLK sets l_type to F_UNLCK when nothing stands in the way.
// A lock this process holds through another open counts as taken; a file that cannot be opened
// gives false.
bool BaseByteFree(const std::filesystem::path& info) {
  const int fd = open(info.c_str(), O_RDWR);
  struct flock region = LockByteRegion();
  const bool free = fd >= 0 && fcntl(fd, F_OFD_GETLK, &region) == 0 && region.l_type == F_UNLCK;
  if (fd >= 0) close(fd);
  return free;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace morvane::fixtures
