/*
 * Lays out a whole damaged GEcho system on disk from one seed: setup record, node files, netmail
 * directory, log, refused mail and Hudson base, with a folder of marker files outside the drive.
 * The setup record is made first, because the boards it ends up naming decide where the Hudson
 * messages go. The writers share one random generator and add to one description, which therefore
 * tells in order what was damaged. The result also carries the GE value, the current directory and
 * the options for the run, along with the files and the base that a test can check afterwards.
 */
#include "testing/corrupt_system.h"

#include <sys/stat.h>

#include <string_view>

#include "support/record_fields.h"
#include "testing/bad_message.h"
#include "testing/corrupt_messages.h"
#include "testing/node_files.h"
#include "testing/seeded_random.h"
#include "testing/setup_record.h"
#include "testing/write_file.h"

namespace morvane::fixtures {
namespace {

namespace fs = std::filesystem;

// A directory path in one of the forms a hand-edited or damaged setup holds. `sound` is the
// path as GEcho writes it, "C:\GECHO\<dir>\"; `width` is the field's width.
std::string OddDirectory(SeededRandom& random, const std::string& sound, std::size_t width) {
  // Cuts off "C:\". The later tail.substr(6) also drops "GECHO\" and leaves "BAD\", so `sound`
  // must begin with "C:\GECHO\".
  const std::string tail = sound.substr(3);  // "GECHO\BAD\"
  std::string path;
  switch (random.Below(22)) {
    case 0:
      return sound.substr(0, sound.size() - 1);  // no backslash at the end
    case 1:
      return "";
    case 2:
      return "\\" + tail;
    case 3:
      return tail;
    case 4:
      // More parent steps than there are directories above, so the path tries to climb over the
      // drive's root.
      return "C:\\..\\..\\..\\" + tail;
    case 5:
      return "C:\\GECHO\\..\\..\\..\\..\\";
    case 6:
      return "..\\..\\..\\..\\";
    case 7:
      return "Q:\\" + tail;
    case 8:
      return random.OneIn(2) ? "C:" : "C:\\";
    case 9:
      return "C:\\\\GECHO\\\\\\" + tail.substr(6) + "\\\\";
    case 10: {
      path = sound;
      // The position lies after "C:\" and no later than just before the final backslash, so the
      // drive and the ending stay intact.
      const std::size_t at = 3 + random.Below(static_cast<std::uint32_t>(tail.size()));
      // 1 to 31, without 0, since a NUL would end the field early instead of spoiling a name.
      path.insert(at, 1, static_cast<char>(1 + random.Below(31)));
      return path;
    }
    case 11:
      path = sound;
      path.insert(3, 1, static_cast<char>(0x80 + random.Below(128)));
      return path;
    case 12:
      return sound + "*.MSG\\";
    case 13:
      return "C:\\GE?HO\\" + tail.substr(6);
    case 14:  // the whole field and no NUL
      // "C:\GECHO\BAD\" has 13 characters, and 20 rounds of two bring it to exactly 53. The cut
      // below matters only when the last round overshoots by one.
      path = sound;
      while (path.size() < width) path += "X\\";
      return path.substr(0, width);
    case 15:
      return "C:\\GECHO\\.\\" + tail.substr(6) + ".\\";
    case 16:
      // Uses the name of the log file as a directory.
      return "C:\\GECHO\\GECHO.LOG\\";
    case 17:
      return "C:\\GECHO\\NOSUCH\\DIR\\";
    case 18:
      return "C:\\GECHO\\NUL\\";
    case 19:
      // At most width - 1 bytes, so room for a closing NUL remains.
      return random.NonNulBytes(random.Below(static_cast<std::uint32_t>(width)));
    case 20:
      return "c:/gecho/" + tail.substr(6);
    default:
      // A valid path that may belong to another setting, so that two settings can share one
      // directory, such as a Hudson base in BAD.
      return "C:\\GECHO\\" + std::string(random.OneIn(2) ? "BAD\\" : "NETMAIL\\");
  }
}

std::string Directory(SeededRandom& random, const std::string& sound) {
  // Two in three stay sound, so that many runs get past the setup. 53 is the width of each of the
  // three path fields.
  return random.Below(3) != 0 ? sound : OddDirectory(random, sound, 53);
}

// A field's text as the program takes it, with the bytes that are not printable as \xNN.
std::string Shown(const std::string& setup, std::size_t at, std::size_t width) {
  std::string shown;
  // A record cut short may not contain the whole field; it is then shown as empty instead of being
  // read past its end.
  if (setup.size() < at + width) return shown;
  for (const char c : record::GetZText(record::BytesOf(setup), at, width)) {
    // Without the cast, bytes from 0x80 up could be negative, and the shift below would index
    // outside the digits. 0xE9 gives 14 and 9, shown as \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      const char* digits = "0123456789ABCDEF";
      shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
    }
  }
  return shown;
}

// A log that the run appends to inside the Hudson base.
constexpr std::string_view kLogInBase = "C:\\GECHO\\MSGBASE\\MSGINFO.BBS";

std::string LogName(SeededRandom& random) {
  switch (random.Below(10)) {
    case 0:
      return "";
    case 1:
      return "GECHO.LOG";  // in the current directory
    case 2:
      return "C:\\GECHO\\BAD\\";  // a directory
    case 3:
      return "Q:\\GECHO.LOG";
    case 4:
      return "C:\\..\\..\\GECHO.LOG";
    case 5:
      return random.NonNulBytes(65);
    // As many bytes as the field is wide, so no NUL ends the name.
    case 6:
      return std::string(kLogInBase);
    default:
      return "C:\\GECHO\\GECHO.LOG";
  }
}

// One in three is 0, one in six lies in 201 to 255, above the 200 boards of a Hudson base, and
// half are valid.
std::uint8_t Board(SeededRandom& random) {
  switch (random.Below(6)) {
    case 0:
    case 1:
      return 0;
    case 2:
      return static_cast<std::uint8_t>(201 + random.Below(55));
    default:
      return static_cast<std::uint8_t>(1 + random.Below(200));
  }
}

std::string SetupRecord(SeededRandom& random, std::string& description, bool& logInBase) {
  SetupFields fields;
  fields.firstBoard = Board(random);
  // In a third of the cases both settings are made to name the same board.
  fields.secondBoard = random.OneIn(3) ? fields.firstBoard : Board(random);
  fields.address = random.Pick(CorruptSenders());
  fields.sysop = random.OneIn(4) ? random.NonNulBytes(36) : "Sysop Name";
  fields.badMsgPath = Directory(random, "C:\\GECHO\\BAD\\");
  fields.netmailPath = Directory(random, "C:\\GECHO\\NETMAIL\\");
  fields.hudsonPath =
      random.OneIn(2) ? "C:\\GECHO\\MSGBASE\\" : Directory(random, "C:\\GECHO\\MSGBASE\\");
  fields.logFileName = LogName(random);
  // Compared before the bytes are damaged, so it can stay true when the name is overwritten later.
  // The caller then merely leaves out the check of the base.
  logInBase = fields.logFileName == kLogInBase;
  if (random.OneIn(4)) fields.size += random.Below(3000);
  std::string bytes = SetupBytes(fields);
  if (random.OneIn(2)) {  // other addresses, and the table that picks one per zone and net
    const record::Bytes r = record::BytesOf(bytes);
    // An address takes four 16-bit words, so the slot for k = 2 starts at byte 40 and the one for
    // k = 11 at 112. The slot at 32 is not touched.
    for (std::size_t k = 2; k <= 11; ++k) {
      const NodeAddress aka = random.Pick(CorruptSenders());
      const std::uint16_t parts[] = {aka.zone, aka.net, aka.node, aka.point};
      for (std::size_t part = 0; part < 4; ++part) {
        record::PutU16(r, 32 + 8 * (k - 1) + 2 * part, parts[part]);
      }
    }
    // Twenty entries of five bytes: zone, net and one byte for the choice. That byte is random
    // from 0 to 255 and so can point far beyond the addresses above.
    for (std::size_t i = 0; i < 20; ++i) {
      const NodeAddress sender = random.Pick(CorruptSenders());
      record::PutU16(r, 3919 + 5 * i, sender.zone);
      record::PutU16(r, 3919 + 5 * i + 2, sender.net);
      record::PutU8(r, 3919 + 5 * i + 4, random.Byte());
    }
  }
  if (random.OneIn(4)) {
    bytes = random.Bytes(bytes.size());  // random bytes, with the revision the program accepts
    record::PutU16(record::BytesOf(bytes), 0, 2);
    description += "setup: random bytes";
  } else {
    if (random.OneIn(3)) random.Flip(bytes, 1 + random.Below(200));
    // Set after the flips, which may have hit the first two bytes; a wrong revision would end the
    // run before the other damage is met.
    record::PutU16(record::BytesOf(bytes), 0, 2);
    description += "setup: fields";
  }
  if (random.OneIn(40)) bytes.resize(random.Below(5067));  // too short to be read
  // Built last, from the final bytes, so the description shows the paths as damaged and not as
  // first chosen.
  description += ", bad '" + Shown(bytes, 3863, 53) + "' net '" + Shown(bytes, 665, 53) +
                 "' hudson '" + Shown(bytes, 612, 53) + "' log '" + Shown(bytes, 1007, 65) + "'";
  return bytes;
}

void WriteNodes(SeededRandom& random, const fs::path& gecho, std::string& description) {
  if (random.OneIn(10)) {
    description += "; no node files";
    return;
  }
  std::string records;
  std::vector<NodeIndexEntry> entries;
  for (const NodeAddress& sender : CorruptSenders()) {
    // A sender left out here can still appear in the mail, which gives the run messages from
    // unlisted nodes.
    if (random.OneIn(4)) continue;
    NodeFileEntry node{sender, random.OneIn(3) ? random.NonNulBytes(17) : "PASSWORD",
                       static_cast<std::uint16_t>(random.OneIn(6) ? 0 : 1)};
    // The sound offset is the present end of `records`, so it must be taken before the record is
    // appended below.
    std::uint32_t offset = static_cast<std::uint32_t>(records.size());
    switch (random.Below(6)) {
      case 0:
        offset = random.Long();
        break;
      case 1:
        // Within 100 of the 32-bit limit, so that adding a record's length to it can wrap around.
        offset = 0xFFFFFFFF - random.Below(100);
        break;
      case 2:
        offset += random.Below(200);  // within or just past the records
        break;
      default:
        break;
    }
    entries.push_back({sender, offset});
    // The second entry for an address has a random offset, so what is found depends on which of
    // the two a search meets.
    if (random.OneIn(3)) entries.push_back({sender, random.Long()});  // the same address twice
    // A shorter record moves the ones behind it, but their entries still fit, because each offset
    // comes from the actual size.
    records += NodeRecordBytes(node, random.OneIn(5) ? random.Below(128) : kNodeRecordStride);
  }
  std::string index = NodeIndexBytes(entries);
  if (random.OneIn(6)) index.append(random.Bytes(1 + random.Below(11)));  // a partial entry
  if (random.OneIn(15)) {  // more than the index block holds
    // The 5000 filler entries go in front, so the real ones lie behind the point where a full
    // block ends. 9:9/9.9 is none of the senders.
    index = NodeIndexBytes(std::vector<NodeIndexEntry>(5000, {{9, 9, 9, 9}, 0})) + index;
  }
  if (random.OneIn(8)) random.Flip(records, 1 + random.Below(30));
  // A directory, a file or, in about one of twelve remaining cases, nothing at all; the missing
  // file is not noted in the description.
  if (random.OneIn(12)) {
    fs::create_directories(gecho / "NODEFILE.GE");
    description += "; NODEFILE.GE a directory";
  } else if (!random.OneIn(12)) {
    WriteFile(gecho / "NODEFILE.GE", records);
  }
  if (random.OneIn(20)) {
    mkfifo((gecho / "NODEFILE.GEX").c_str(), 0644);
    description += "; NODEFILE.GEX a FIFO";
  } else if (!random.OneIn(12)) {
    WriteFile(gecho / "NODEFILE.GEX", index);
  }
  // Counts the entries made in the loop, not the filler or the partial one.
  description += "; node entries " + std::to_string(entries.size());
}

void WriteNetmailDir(SeededRandom& random, const fs::path& netmail) {
  if (random.OneIn(8)) return;  // missing
  if (random.OneIn(12)) {       // a file where the directory should be
    WriteFile(netmail, "not a directory");
    return;
  }
  fs::create_directories(netmail);
  // 65535 and 4294967295 are the largest 16-bit and 32-bit numbers, where a search for the next
  // free number has none left in that width.
  const std::vector<std::string> names = {"1.msg",     "65535.msg", "4294967295.msg",  "0.msg",
                                          "-1.msg",    "007.MSG",   "99999999999.msg", "LASTREAD",
                                          "2.MSG.tmp", "65534.MSG"};
  // The number of files, 0 to 3, is drawn once, at the start. A name may come up twice.
  for (int i = static_cast<int>(random.Below(4)); i > 0; --i) {
    const std::string& name = random.Pick(names);
    WriteFile(netmail / name, random.Bytes(random.Below(300)));
  }
  // "3.msg" is not among the names above, so no plain file can be in the way; create_directories
  // would throw on one.
  if (random.OneIn(10)) fs::create_directories(netmail / "3.msg");
}

std::vector<std::string> Options(SeededRandom& random) {
  struct Option {
    const char* word;
    const char* letter;
  };
  const Option options[] = {{"DUPLICATE", "D"}, {"SECURITY", "S"}, {"UNKNOWN", "U"},
                            {"N-SYSOP", "Z"},   {"NOTIFY", "N"},   {"DISCONNECT", "C"}};
  std::vector<std::string> arguments;
  // Chosen words keep the order of the table, and the list may stay empty.
  for (const Option& option : options) {
    if (!random.OneIn(3)) continue;
    std::string text = random.OneIn(3) ? option.letter : option.word;
    if (random.OneIn(3)) {
      // Adding 32 turns an ASCII capital into its small letter, 'N' (78) into 'n' (110). The test
      // leaves the hyphen alone, so "N-SYSOP" becomes "n-sysop".
      for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    arguments.push_back(text);
  }
  if (random.OneIn(30)) arguments.push_back(random.OneIn(2) ? "/?" : "DUP");  // the help
  return arguments;
}

std::optional<std::string> GeValue(SeededRandom& random) {
  switch (random.Below(16)) {
    case 0:
      // The variable is not set at all, which the caller treats differently from an odd value.
      return std::nullopt;
    case 1:
      return "C:\\GECHO\\";
    case 2:
      return "c:\\gecho 14";
    case 3:
      return "C:\\GECHO junk";
    case 4:
      return "C:/GECHO";
    case 5:
      return "\\GECHO";
    case 6:
      return "Q:\\GECHO";
    case 7:
      return "C:\\..\\..\\..\\GECHO";
    case 8:
      return "..\\..\\GECHO";
    case 9:
      return " 14";  // no directory, a colour
    case 10: {       // longer than the setup object keeps
      // Starts at 8 characters and grows by two to exactly 300. Each added "\." means the same
      // directory, so the path stays correct apart from its length.
      std::string ge = "C:\\GECHO";
      while (ge.size() < 300) ge += "\\.";
      return ge;
    }
    default:
      return "C:\\GECHO";
  }
}

// Files named like the ones the run writes and reads, off the drive; the bad messages among
// them are of every type the run deletes (a link on the drive leads to one).
void WriteOutside(const fs::path& outside) {
  // The directories come first, since the files below are written into three of them.
  for (const char* dir : {"BAD", "NETMAIL", "MSGBASE", "GECHO"}) {
    fs::create_directories(outside / dir);
  }
  for (const char* name : {"GECHO.LOG", "MORVANE.RPT", "SETUP.GE", "NETMAIL/1.msg",
                           "MSGBASE/MSGINFO.BBS", "GECHO/GECHO.LOG"}) {
    // Each file holds its own name, so a changed or swapped one can be told from the others.
    WriteFile(outside / name, std::string("sentinel ") + name);
  }
  for (const char* name : {"1.MSG", "BAD/1.MSG"}) {
    WriteFile(outside / name, BadMessageBytes("TYPE: Duplicate Security Unknown\rAREA:OUTSIDE\r"));
  }
}

}  // namespace

CorruptSystem WriteCorruptSystem(std::uint32_t seed, const CorruptLayout& layout) {
  SeededRandom random(seed);
  CorruptSystem system;
  const fs::path gecho = layout.driveC / "GECHO";
  // NETMAIL and MSGBASE are not created here, because their writers may choose to leave them out.
  for (const fs::path& dir : {gecho / "BAD", layout.work, layout.outside})
    fs::create_directories(dir);
  WriteOutside(layout.outside);

  bool logInBase = false;
  const std::string setup = SetupRecord(random, system.description, logInBase);
  std::vector<std::uint8_t> boards;  // the boards SETUP.GE names at bytes 10 and 11
  // Read back from the finished record, so the messages go to the boards the run will find there,
  // even after bytes were flipped.
  for (std::size_t at : {10u, 11u}) {
    if (at < setup.size()) boards.push_back(static_cast<std::uint8_t>(setup[at]));
  }
  system.ge = GeValue(random);
  system.currentDir = random.OneIn(6) ? gecho : layout.work;
  WriteFile(gecho / "SETUP.GE", setup);
  system.readOnly.push_back(gecho / "SETUP.GE");
  // With GE unset the current directory gets the same setup, unless it is the GECHO directory,
  // which already has it.
  if (!system.ge && system.currentDir != gecho) {
    WriteFile(system.currentDir / "SETUP.GE", setup);
    system.readOnly.push_back(system.currentDir / "SETUP.GE");
  }
  WriteNodes(random, gecho, system.description);
  for (const char* name : {"NODEFILE.GE", "NODEFILE.GEX"}) {
    // Leaves out a node file that is missing, a directory or a FIFO, so only plain files reach the
    // chmod below.
    if (fs::is_regular_file(gecho / name)) system.readOnly.push_back(gecho / name);
  }
  if (random.OneIn(8)) {
    fs::create_directories(gecho / "GECHO.LOG");
  } else if (!random.OneIn(8)) {
    WriteFile(gecho / "GECHO.LOG", "GEcho was here\r\n");
  }
  for (const fs::path& file : system.readOnly) {  // GEcho's files as a careful sysop leaves them
    // Must follow the writing of these files, as the mode would otherwise stop the fixture's own
    // writes.
    if (random.OneIn(8)) chmod(file.c_str(), 0444);
  }
  WriteNetmailDir(random, gecho / "NETMAIL");
  // Needs the BAD directory and the outside folder made above; a link in BAD may lead to 1.MSG
  // there.
  system.description += "; " + WriteCorruptBadMessages(random, gecho / "BAD", layout.outside);
  const CorruptBase base = WriteCorruptHudsonBase(random, gecho / "MSGBASE", boards);
  system.description += "; " + base.description;
  // A log inside the base would append text to MSGINFO.BBS, so even a consistent base is then not
  // offered for checking.
  if (base.consistent && !logInBase) system.hudsonBase = gecho / "MSGBASE";
  if (random.OneIn(10)) {
    // A directory under the report's name stops it from being created as a file; the read-only old
    // report below is the milder obstacle.
    fs::create_directories(system.currentDir / "MORVANE.RPT");
  } else if (random.OneIn(10)) {
    WriteFile(system.currentDir / "MORVANE.RPT", "old report");
    chmod((system.currentDir / "MORVANE.RPT").c_str(), 0444);
  }
  system.arguments = Options(random);
  system.description += "; GE " + system.ge.value_or("unset") + "; boards " +
                        std::to_string(boards[0]) + " " + std::to_string(boards[1]) + "; options";
  for (const std::string& a : system.arguments) system.description += " " + a;
  return system;
}

}  // namespace morvane::fixtures
