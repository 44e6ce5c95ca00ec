/*
 * Builds randomly broken refused mail on disk: loose message files in a bad-message directory, and
 * the five files of a Hudson base. A loose file can be a sound message, a fragment, or a header
 * and a text that are broken separately. The base is filled in memory from HudsonMail, damaged
 * there, written out, and only then are its files on disk made read-only or removed. All choices
 * come from the one SeededRandom the caller passes in, so a draw that is added or moved changes
 * the ones after it.
 */
#include "testing/corrupt_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "support/record_fields.h"
#include "testing/bad_message.h"
#include "testing/hudson_base.h"
#include "testing/write_file.h"

namespace morvane::fixtures {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// In the entry with 300 D's in front, the real word begins beyond character 255, where a reader
// that cuts its lines there never sees it. The five-letter entries are bare prefixes of the three
// real types.
const std::vector<std::string> kTypes = {"Duplicate",
                                         "Security violation",
                                         "Unknown area",
                                         "",
                                         "Duplicate Security Unknown",
                                         "duplicate",
                                         "Dupli",
                                         "Secur",
                                         "Unkno",
                                         std::string(300, 'D') + "Duplicate",
                                         "Unknown\x01\xFF area"};

const std::vector<std::string> kAreas = {
    "FIDO.TEST", "", "NET280.SYSOP", std::string(300, 'A'), "AREA:AREA:", "TAB\tAREA\x7F\xE9",
    " LEADING",  "X"};

// 65535 is the largest 16-bit value, and 2147483648 is one more than a signed 32-bit integer
// holds. Other entries lack a part, have one too many or carry spaces.
const std::vector<std::string> kAddressTexts = {"65535:65535/65535.65535",
                                                "-1:-1/-1.-1",
                                                "$FFFF:$10000/1",
                                                "99999999999:1/1.1",
                                                ":/.",
                                                "2:280",
                                                "/",
                                                "2:280/1 x",
                                                "",
                                                "  1:2/3",
                                                "2:280/1.5.6",
                                                "2147483648:1/1",
                                                "-2147483648:1/1",
                                                "$",
                                                "1:$/$.$"};

// No entry contains a forward slash, so on a POSIX file system each names one file directly in the
// directory; the backslashes and dots of the first are plain characters there. An entry with a
// slash would let the fixture write elsewhere.
const std::vector<std::string> kNames = {"x\\..\\..\\NET\\5.MSG",
                                         "..MSG",
                                         "a b.MSG",
                                         "\x01\x02.MSG",
                                         "\xE9\xFF.MSG",
                                         "*.MSG",
                                         "?.MSG",
                                         "CON.MSG",
                                         "1.MSG.MSG",
                                         "1.MsG",
                                         "-1.MSG",
                                         "99999999999.MSG",
                                         "%s%n.MSG",
                                         std::string(200, 'L') + ".MSG",
                                         "NETMAIL.MSG",
                                         " .MSG",
                                         "trail.MSG ",
                                         "dos:colon.MSG"};

std::string Line(const std::string& key, const std::string& value) { return key + value + "\r"; }

// Plausible in layout only: the type and area may be odd or empty ones from the lists above.
// `written` keeps its default date.
BadMessage Plausible(SeededRandom& random) {
  BadMessage message;
  message.fromName = random.OneIn(8) ? "GEcho" : "Joe User";
  message.toName = random.OneIn(8) ? "GEcho" : "All";
  message.subject = "Subject";
  message.sender = random.Pick(CorruptSenders());
  message.receiver = {2, 280, 5, 0};
  message.type = random.Pick(kTypes);
  message.area = random.Pick(kAreas);
  message.after = "Hello\r--- tosser\r";
  return message;
}

std::string Header(SeededRandom& random) {
  std::string bytes = BadMessageBytes(Plausible(random)).substr(0, 190);
  // The steps build on each other in this order: flipped bytes are lost if the random header
  // replaces them, while the GEcho names go on top of either. The length stays 190 throughout.
  if (random.OneIn(3)) random.Flip(bytes, 1 + random.Below(40));
  if (random.OneIn(6)) bytes = random.Bytes(190);
  // The explicit count of 10 is needed because the literal holds NULs. They end the from name
  // after "GEcho"; the to name at byte 36 gets no NUL, so whatever stands at byte 41 still follows
  // it.
  if (random.OneIn(6)) bytes.replace(0, 10, "GEcho\0\0\0\0\0", 10).replace(36, 5, "GEcho");
  return bytes;
}

// The text after the header, in one of many shapes.
std::string Text(SeededRandom& random) {
  switch (random.Below(9)) {
    case 0:  // no AREA: line
      return Line("FROM: ", "2:280/1") + Line("TYPE: ", random.Pick(kTypes)) + "Hello\r";
    case 1: {  // a huge line, then the lines GEcho writes
      // The line has 60000 to 79999 characters, so some go beyond what a 16-bit length can count.
      std::string text(60000 + random.Below(20000), 'x');
      // This FROM: ends the huge line instead of starting one of its own.
      if (random.OneIn(2)) text += "FROM: 2:280/1";
      return text + "\r" + Line("TYPE: ", "Duplicate") + Line("AREA:", "BIG");
    }
    case 2: {  // NULs, end-of-file marks, LF-only and CR LF line ends
      // The s suffix keeps the embedded NUL; as a plain literal the text would end at "TYPE: Dup".
      std::string text = "TYPE: Dup\0licate\n"s;
      // The literal is split after \x1A because the A of AREA is a hex digit and would be read as
      // part of the escape.
      text += std::string("FROM: 2:280/1\r\n\x1A") + "AREA:AFTER_EOF\r";
      if (random.OneIn(2)) text = "\x1A" + text;
      return text;
    }
    case 3: {  // wild addresses and values
      std::string text = Line("FROM: ", random.Pick(kAddressTexts));
      text += Line("xxTYPE:", random.Pick(kTypes));
      // Gives an empty FROM: line, then a line such as "FROM:AREA:X", where the area key is not at
      // the line's start.
      return text + Line("FROM:", "") + "FROM:" + Line("AREA:", random.Pick(kAreas));
    }
    case 4: {  // many short lines before the area
      std::string text;
      for (int i = 0; i < 3000; ++i) text += (i % 7 == 0 ? "FROM: 1:2/3\r" : "l\r");
      return text + Line("AREA:", "MANY");
    }
    case 5: {  // lines at and around the 255-character limit
      std::string text;
      for (std::size_t n : {254u, 255u, 256u, 257u, 510u}) {
        // "Unknown" begins after 6 + n characters, 260 for the smallest n, so it lies past the
        // limit in each of these lines.
        text += Line("TYPE: ", std::string(n, 'U') + "Unknown");
        // Half of the lines lose their first letter and begin with "REA:", which also makes them
        // one character shorter.
        text += Line("AREA:", std::string(n, 'T')).substr(random.OneIn(2) ? 0 : 1);
      }
      return text;
    }
    case 6:  // random bytes
      return random.Bytes(random.Below(5000));
    case 7:  // no line end at all
      return "AREA:" + std::string(random.Below(600), 'Z');
    default: {  // a plausible text with a few bytes changed
      // Everything after the 190 header bytes, with the closing NUL. Zero flips are possible and
      // leave the text intact.
      std::string text = BadMessageBytes(Plausible(random)).substr(190);
      random.Flip(text, random.Below(6));
      return text;
    }
  }
}

// Of eight equal chances, one gives an empty file, one a fragment of 1 to 189 bytes, one a bare
// header, two an unbroken layout, and three a header and text from the generators above.
std::string MessageBytes(SeededRandom& random) {
  switch (random.Below(8)) {
    case 0:
      return "";
    case 1:  // shorter than a header
      return random.Bytes(1 + random.Below(189));
    case 2:  // a header and nothing else
      return Header(random);
    case 3:
    case 4:
      return BadMessageBytes(Plausible(random));
    default:
      return Header(random) + Text(random);
  }
}

std::string Name(SeededRandom& random, int serial) {
  // The same entry can be picked for several serials, so the directory may end up with fewer files
  // than the caller counted.
  if (random.OneIn(5)) return random.Pick(kNames);
  const std::string number = std::to_string(serial);
  return number + (random.OneIn(3) ? ".msg" : ".MSG");
}

// Entries that are no plain file where the search looks: a directory, a FIFO, a link that
// leads out of the drive.
std::string OtherEntries(SeededRandom& random, const fs::path& badDir, const fs::path& outside) {
  // The names used below are neither in kNames nor numeric, so they cannot meet a message file
  // already written; create_symlink would throw on an existing name.
  std::string named;
  if (random.OneIn(8)) {
    fs::create_directories(badDir / "DIR.MSG");
    named += " dir";
  }
  // The link is made only when the FIFO was. Its target is relative and so resolves inside
  // `badDir`.
  if (random.OneIn(10) && mkfifo((badDir / "FIFO.MSG").c_str(), 0644) == 0) {
    fs::create_symlink("FIFO.MSG", badDir / "TOFIFO.MSG");
    named += " fifo";
  }
  if (random.OneIn(10)) {  // a device that never ends
    fs::create_symlink("/dev/zero", badDir / "ZERO.MSG");
    named += " device";
  }
  if (random.OneIn(8)) {
    // A relative `outside` would be resolved from `badDir`, not from the current directory, so the
    // caller should pass an absolute path.
    fs::create_symlink(outside / "1.MSG", badDir / "LINK.MSG");
    named += " link";
  }
  if (random.OneIn(10)) {  // a bad message that the run may read but never write
    WriteFile(badDir / "RO.MSG", BadMessageBytes(Plausible(random)));
    chmod((badDir / "RO.MSG").c_str(), 0444);
    named += " read-only";
  }
  return named;
}

// A message for the base; a `wild` one has numbers and block counts the base cannot hold.
HudsonMessage HudsonMail(SeededRandom& random, const std::vector<std::uint8_t>& boards, bool wild) {
  HudsonMessage message;
  // Three in five go to one of `boards`, one to a random board from 0 to 255, and one to board 1,
  // which also takes the first three when `boards` is empty.
  const std::uint32_t boardChoice = random.Below(5);
  message.board = boardChoice < 3 && !boards.empty() ? random.Pick(boards)
                  : boardChoice == 3                 ? random.Byte()
                                                     : static_cast<std::uint8_t>(1);
  if (wild && random.OneIn(6)) message.number = random.Word();
  switch (random.Below(5)) {
    case 0:
      message.text = random.Bytes(random.Below(3000));
      break;
    case 1:  // more blocks than the area reads at once
      // 70 * 255 is 17850 characters, so with 255 to a block the AREA: line begins in the 71st.
      message.text = std::string(70 * 255, 'b') + "AREA:LATE\r";
      break;
    case 2:
      message.text = "xx AREA:MID TYPE: Secur FROM: " + random.Pick(kAddressTexts) + "\r";
      break;
    default: {
      // Type and address are drawn in statements of their own because C++ leaves the order of
      // argument evaluation open; this fixes the order as type, address, area.
      const std::string& type = random.Pick(kTypes);
      const std::string& from = random.Pick(kAddressTexts);
      message.text = RefusedText(type, from, random.Pick(kAreas));
    }
  }
  // Not tied to `wild`: a consistent base can hold deleted messages too.
  message.deleted = random.OneIn(6);
  if (wild && random.OneIn(5)) message.blocks = random.Word();
  if (wild && random.OneIn(5)) message.firstBlock = random.Word();
  message.from = random.OneIn(4) ? random.NonNulBytes(40) : "Sender";
  return message;
}

}  // namespace

const std::vector<NodeAddress>& CorruptSenders() {
  // Built on the first call and kept until the program ends, so the reference stays valid and
  // other files can call this without depending on initialization order.
  static const std::vector<NodeAddress> senders = {{2, 280, 1, 0},   {1, 105, 42, 0},
                                                   {3, 633, 260, 0}, {2, 2802, 110, 3},
                                                   {0, 0, 0, 0},     {65535, 65535, 65535, 65535}};
  return senders;
}

std::string WriteCorruptBadMessages(SeededRandom& random, const fs::path& badDir,
                                    const fs::path& outside) {
  // A quarter of the runs are forced to have none; the rest have 0 to 24.
  const int count = static_cast<int>(random.Below(4) == 0 ? 0 : random.Below(25));
  for (int serial = 1; serial <= count; ++serial) {
    const std::string name = Name(random, serial);
    WriteFile(badDir / name, MessageBytes(random));
  }
  if (random.OneIn(15)) {  // more areas than the tally has rows for
    // Four-digit serials cannot collide with the names made from 1 to 24 above.
    for (int serial = 1000; serial < 1350; ++serial) {
      BadMessage message = Plausible(random);
      message.area = "AREA" + std::to_string(serial);
      // As many senders: a netmail for each with N-SYSOP and DISCONNECT.
      message.sender = {static_cast<std::uint16_t>(1 + random.Below(6)), random.Word(),
                        random.Word(),
                        static_cast<std::uint16_t>(random.OneIn(4) ? random.Word() : 0)};
      WriteFile(badDir / (std::to_string(serial) + ".MSG"), BadMessageBytes(message));
    }
    return "bad messages: " + std::to_string(count) + " and 350 areas" +
           OtherEntries(random, badDir, outside);
  }
  return "bad messages: " + std::to_string(count) + OtherEntries(random, badDir, outside);
}

CorruptBase WriteCorruptHudsonBase(SeededRandom& random, const fs::path& baseDir,
                                   const std::vector<std::uint8_t>& boards) {
  if (random.OneIn(6)) {
    if (random.OneIn(2)) fs::create_directories(baseDir);  // the run makes an empty base
    // `consistent` keeps its default of false, so an absent base is not taken for one that can be
    // checked.
    return {"hudson: none"};
  }
  HudsonBase base;
  // Now and then more messages than one index chunk or one board counter's worth of text.
  const int count = static_cast<int>(random.OneIn(10) ? 250 + random.Below(400) : random.Below(30));
  // Half the bases are consistent: the run must keep them so.
  const bool wild = random.OneIn(2);
  for (int i = 0; i < count; ++i) base.Add(HudsonMail(random, boards, wild));
  std::string faults = wild ? " wild" : "";
  if (wild && random.OneIn(3)) {  // counters that say something else
    // The bound is drawn again before each pass. It is at least 1 and at most 6, so there are one
    // to six writes, with the higher numbers rarer.
    for (int i = 0; i < 1 + static_cast<int>(random.Below(6)); ++i) {
      // An even offset from 0 to 404: the info file is 203 16-bit counters, 406 bytes, and the
      // last write ends exactly at its end.
      const std::size_t at = 2 * random.Below(203);
      record::PutU16(record::BytesOf(base.info), at, random.Word());
    }
    faults += " counters";
  }
  if (wild && random.OneIn(4)) {
    random.Flip(base.index, 1 + random.Below(4));
    random.Flip(base.headers, 1 + random.Below(20));
    random.Flip(base.toIndex, random.Below(4));
    faults += " records";
  }
  if (wild && random.OneIn(5)) {
    random.Flip(base.text, 1 + random.Below(50));
    faults += " text";
  }
  if (wild && random.OneIn(8)) {  // a file cut short: the sizes disagree
    // Pointers, so that the resize reaches the base itself and not a copy.
    std::string* files[] = {&base.info, &base.index, &base.toIndex, &base.headers, &base.text};
    std::string& cut = *files[random.Below(5)];
    // The new length runs from 0 to the full size, which changes nothing. The + 1 also keeps the
    // range from being zero for an empty file.
    cut.resize(random.Below(static_cast<std::uint32_t>(cut.size() + 1)));
    faults += " cut";
  }
  // Changes to the strings of `base` must come before this, and changes to the files on disk after
  // it.
  base.Write(baseDir);
  if (random.OneIn(15)) {  // a base that cannot be written
    chmod((baseDir / (random.OneIn(2) ? "MSGINFO.BBS" : "MSGHDR.BBS")).c_str(), 0444);
    faults += " read-only";
  }
  if (wild && random.OneIn(12)) {
    const char* names[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
    const fs::path file = baseDir / names[random.Below(5)];
    // The old file has to go first, since mkfifo fails on a name that exists.
    fs::remove(file);
    if (random.OneIn(2)) mkfifo(file.c_str(), 0644);  // no file at all, or a FIFO in its place
    faults += " missing";
  }
  // A wild base counts as inconsistent even when no fault was drawn, because its messages may
  // already carry impossible numbers.
  return {"hudson: " + std::to_string(count) + faults, !wild};
}

}  // namespace morvane::fixtures
