/*
 * Writes a small GEcho installation under a host folder and fills it with refused mail, as
 * numbered *.MSG files or as a Hudson base. WriteGEchoSystem lays the ground: directories, setup
 * record, log and node files. The sample writers then add mail to its directories, taking names,
 * areas and subjects from the constant tables. Dates, message ids and bodies follow from a
 * message's place in the list, not from a clock or random source, so each run gets the same mail.
 * SETUP.GE is built whole every time it is written, with just the two board numbers varying.
 */
#include "testing/gecho_system.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testing/hudson_base.h"
#include "testing/node_files.h"
#include "testing/setup_record.h"
#include "testing/write_file.h"

namespace morvane::fixtures {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSysopName = "Jan de Vries";

// Boards 0: the system keeps its refused mail in the BadMessage directory only.
std::string SetupRecord(std::uint8_t badBoard = 0, std::uint8_t dupeBoard = 0) {
  // Paths and names are fixed here, so naming the boards later writes the same paths again.
  SetupFields fields;
  fields.firstBoard = badBoard;
  fields.secondBoard = dupeBoard;
  fields.address = kThisNode;
  fields.sysop = kSysopName;
  fields.hudsonPath = "C:\\GECHO\\MSGBASE\\";
  fields.netmailPath = "C:\\GECHO\\NETMAIL\\";
  fields.logFileName = "C:\\GECHO\\GECHO.LOG";
  fields.badMsgPath = "C:\\GECHO\\BAD\\";
  return SetupBytes(fields);
}

constexpr std::string_view kLog =
    "\r\n----------  Thu 01 Jan 26, GEcho 1.20/Pro\r\n"
    "+ 11:58:02  Tossing mail from C:\\GECHO\\INBOUND\\\r\n"
    ": 11:58:09  Tossed 1208 messages, 36 bad\r\n"
    "+ 11:58:10  Done\r\n";

// `sysop` becomes the sender's name in a message and `system` its origin line. kSample refers to
// these records by index, so a new sender belongs at the end of the table.
struct Sender {
  NodeAddress address;
  std::string_view sysop;
  std::string_view system;
  std::string_view areafixPassword;  // empty: not in the node file
};

// Zones 1, 2 and 3 and a point. 3:712/848 has no node record, so it gets no AreaFix request.
const std::array<Sender, 7> kSenders = {{
    {{1, 105, 42, 0}, "Mike Kowalski", "Portland Pipeline", "ROSEBUD"},
    {{1, 3603, 140, 0}, "Sue Ellen Parker", "Gulf Coast BBS", "PELICAN"},
    {{2, 280, 1, 0}, "Hans Bakker", "Net 280 Hub", "KAAS280"},
    {{2, 2433, 450, 0}, "Claudia Werner", "Ruhrpott Mailbox", "ZECHE"},
    {{2, 2802, 110, 3}, "Pieter Jansen", "De Zolder", "ZOLDER"},
    {{3, 633, 260, 0}, "Bruce McKenzie", "Southern Cross", "WOMBAT"},
    {{3, 712, 848, 0}, "Sheila Nguyen", "Harbour Lights", ""},
}};

constexpr std::string_view kDuplicate = "Duplicate";
constexpr std::string_view kSecurity = "Security violation";
constexpr std::string_view kUnknown = "Unknown area";

// `sender` is an index into kSenders, used without a range check: 2 in the first row means Hans
// Bakker at 2:280/1.
struct SampleEntry {
  std::size_t sender;
  std::string_view type;
  std::string_view area;
  std::string_view subject;
};

// Areas repeat across senders and types, in the mixed order a tosser meets them.
const std::array<SampleEntry, 34> kSample = {{
    {2, kDuplicate, "FIDONEWS", "FidoNews 43:01"},
    {2, kDuplicate, "NET280.SYSOP", "Nodelist segment"},
    {4, kSecurity, "HOLLAND.ALG", "Goedemorgen"},
    {0, kDuplicate, "LINUX", "Kernel 6.18 on a 486?"},
    {2, kUnknown, "TREK.DUTCH", "Nieuwe serie"},
    {5, kDuplicate, "ASIAN_LINK", "Link status"},
    {1, kSecurity, "MODERATOR", "Echo rules"},
    {3, kDuplicate, "HOLLAND.ALG", "Re: Goedemorgen"},
    {6, kUnknown, "AUST_TECH", "Modem init strings"},
    {2, kDuplicate, "FIDONEWS", "FidoNews 43:02"},
    {0, kUnknown, "OS2PROG", "REXX question"},
    {3, kSecurity, "NET280.SYSOP", "Routing"},
    {0, kDuplicate, "LINUX", "Re: Kernel 6.18 on a 486?"},
    {4, kDuplicate, "NET280.SYSOP", "Re: Nodelist segment"},
    {5, kUnknown, "OS2PROG", "Re: REXX question"},
    {6, kSecurity, "AUST_SYSOP", "Zone 3 meeting"},
    {2, kDuplicate, "FIDONEWS", "FidoNews 43:03"},
    {1, kUnknown, "BBS_ADS", "Call Gulf Coast BBS"},
    {3, kDuplicate, "FIDONEWS", "Re: FidoNews 43:01"},
    {4, kSecurity, "HOLLAND.ALG", "Re: Re: Goedemorgen"},
    {0, kDuplicate, "FIDONEWS", "Re: FidoNews 43:02"},
    {6, kUnknown, "AUST_TECH", "Re: Modem init strings"},
    {1, kSecurity, "MODERATOR", "Re: Echo rules"},
    {2, kDuplicate, "NET280.SYSOP", "Re: Routing"},
    {5, kDuplicate, "ASIAN_LINK", "Re: Link status"},
    {0, kUnknown, "WIN95.BETA", "Build 950"},
    {3, kDuplicate, "HOLLAND.ALG", "Weekend"},
    {5, kSecurity, "MODERATOR", "Moderator change"},
    {1, kDuplicate, "LINUX", "Slackware floppies"},
    {4, kUnknown, "TREK.DUTCH", "Re: Nieuwe serie"},
    {2, kUnknown, "TREK.DUTCH", "Re: Re: Nieuwe serie"},
    {0, kDuplicate, "LINUX", "Re: Slackware floppies"},
    {5, kUnknown, "OS2PROG", "Warp 4 fixpack"},
    {1, kUnknown, "BBS_ADS", "Re: Call Gulf Coast BBS"},
}};

// Lines end in a bare CR, as in the rest of the message text. TextAfterArea picks a body by serial
// modulo the table's size, so serial 5 gets the second one.
constexpr std::array<std::string_view, 4> kBodies = {
    "Hello All,\r\rDoes anyone still run this on real hardware? Mine is a\r"
    "486DX2 with 8 MB and it tosses a day of mail in a few seconds.\r",
    "Hi,\r\rThe new segment went out on the file echo this morning. Please\r"
    "check your entry and send corrections to the net coordinator.\r",
    "Greetings,\r\rJust a reminder that this echo is moderated. Keep it on\r"
    "topic, no quoting of whole messages, and no binaries.\r\rThanks.\r",
    "Quoting the previous message:\r\r > It works fine here.\r\r"
    "Not here. After the upgrade every second packet comes in twice.\r",
};

// Builds all that follows the area line: message id, body, tear line, origin, SEEN-BY and PATH.
// The serial sets both the id and the body: for serial 5 the id is 0x5f3a1000 + 185 = 5f3a10b9.
std::string TextAfterArea(const Sender& sender, std::size_t serial) {
  char msgid[64];
  // A hex escape takes in every hex digit after it. `\x01` can stand directly before MSGID and
  // PATH because M and P are not hex digits; a line starting with A to F would need the literal
  // split.
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: %s %08zx\r",
                MailAddressText(sender.address).c_str(), 0x5f3a1000 + serial * 37);
  std::string text = msgid;
  text += kBodies[serial % kBodies.size()];
  text += "\r--- Morvane sample\r * Origin: ";
  text += sender.system;
  text += " (" + MailAddressText(sender.address) + ")\r";
  // PATH takes net and node without zone or point, so the point 2:2802/110.3 appears as 2802/110.
  text += "SEEN-BY: 280/1 5\r\x01PATH: " + std::to_string(sender.address.net) + "/" +
          std::to_string(sender.address.node) + "\r";
  return text;
}

// The moduli keep each part in range: days 1 to 28, hours 8 to 19. Serial 30 gives 3 January,
// 14:30:30. Dates do not rise with the serial throughout: serial 28 falls on the 1st again.
MsgDate SampleDate(std::size_t serial) {
  return MsgDate{2026,
                 1,
                 1 + static_cast<int>(serial % 28),
                 8 + static_cast<int>(serial % 12),
                 static_cast<int>(serial * 7 % 60),
                 static_cast<int>(serial * 13 % 60)};
}

// GEcho's messages to GEcho on another system: the scan must leave these alone, whatever
// their type says.
BadMessage GEchoToGEcho(std::size_t serial, std::string_view type, std::string_view area) {
  // Picked by its place in the table: the hub at 2:280/1.
  const Sender& hub = kSenders[2];
  BadMessage message;
  message.fromName = "GEcho";
  message.toName = "GEcho";
  message.subject = "Rescan request";
  message.written = SampleDate(serial);
  message.sender = hub.address;
  message.receiver = kThisNode;
  message.type = type;
  message.area = area;
  message.after = TextAfterArea(hub, serial);
  return message;
}

}  // namespace

// Writes SETUP.GE with both boards 0, so it must come before NameRefusedBoards or
// WriteSampleHudsonBoards, whose board numbers it would undo.
fs::path WriteGEchoSystem(const fs::path& driveC) {
  const fs::path gecho = driveC / "GECHO";
  // Creating the subdirectories creates GECHO as their parent, so the folder is there for the
  // files written next.
  for (const char* dir : {"BAD", "NETMAIL", "MSGBASE"}) {
    fs::create_directories(gecho / dir);
  }
  WriteFile(gecho / "SETUP.GE", SetupRecord());
  WriteFile(gecho / "GECHO.LOG", kLog);

  std::vector<NodeFileEntry> nodes;
  for (const Sender& sender : kSenders) {
    // An empty password here means no node record at all, not a record with an empty password.
    if (!sender.areafixPassword.empty()) {
      nodes.push_back({sender.address, std::string(sender.areafixPassword)});
    }
  }
  WriteNodeFiles(gecho, nodes);
  return gecho / "BAD";
}

// Collects all messages in memory and numbers the files at the end. The 34 table rows and two
// GEcho messages make 1.MSG to 36.MSG, which agrees with the 36 bad messages in the log.
void WriteSampleBadMessages(const fs::path& badDir) {
  std::vector<BadMessage> messages;
  for (const SampleEntry& entry : kSample) {
    const Sender& sender = kSenders[entry.sender];
    // Counts the messages so far, not the table rows: after the extra message below, row 10 has
    // serial 11.
    const std::size_t serial = messages.size();
    BadMessage message;
    message.fromName = sender.sysop;
    message.toName = serial % 5 == 3 ? "Hans Bakker" : "All";
    message.subject = entry.subject;
    message.written = SampleDate(serial);
    message.sender = sender.address;
    message.receiver = kThisNode;
    message.type = entry.type;
    message.area = entry.area;
    message.after = TextAfterArea(sender, serial);
    messages.push_back(message);
    // True once, after the tenth row. The GEcho message gets serial 10 and becomes 11.MSG, so one
    // lies among the ordinary mail and the other, added after the loop, comes last.
    if (serial == 9) {
      messages.push_back(GEchoToGEcho(messages.size(), kDuplicate, "FIDONEWS"));
    }
  }
  messages.push_back(GEchoToGEcho(messages.size(), kUnknown, "GECHO_HELP"));

  for (std::size_t i = 0; i < messages.size(); ++i) {
    WriteFile(badDir / (std::to_string(i + 1) + ".MSG"), BadMessageBytes(messages[i]));
  }
}

// Replaces the whole record instead of patching two bytes, so other changes a test made to
// SETUP.GE are lost.
void NameRefusedBoards(const fs::path& driveC, std::uint8_t firstBoard, std::uint8_t secondBoard) {
  WriteFile(driveC / "GECHO" / "SETUP.GE", SetupRecord(firstBoard, secondBoard));
}

void WriteSampleHudsonBoards(const fs::path& driveC) {
  const fs::path gecho = driveC / "GECHO";
  NameRefusedBoards(driveC, kSampleBadBoard, kSampleDupeBoard);
  HudsonBase base;
  auto add = [&base](std::uint8_t board, std::string_view from, std::string_view subject,
                     std::string text) {
    // The number stays 0, so Add numbers the five messages 1 to 5. Date, time and addresses keep
    // their defaults, also where the FROM: line names another node.
    HudsonMessage message;
    message.board = board;
    message.from = from;
    message.to = "All";
    message.subject = subject;
    message.text = std::move(text);
    base.Add(message);
  };
  // The bad board: refused messages with GEcho's lines, as in the BadMessage directory.
  add(kSampleBadBoard, "Claudia Werner", "Amiga-Treffen",
      RefusedText("Unknown area", "2:2433/450", "AMIGA.GER"));
  add(kSampleBadBoard, "Claudia Werner", "Re: Amiga-Treffen",
      RefusedText("Unknown area", "2:2433/450", "AMIGA.GER"));
  add(kSampleBadBoard, "Mike Kowalski", "Echo rules?",
      RefusedText("Security violation", "1:105/42", "MODERATOR"));
  // The duplicates board: plain echomail, no TYPE: or FROM: line.
  for (std::string_view subject : {"Zone 2 nodelist", "Re: Zone 2 nodelist"}) {
    add(kSampleDupeBoard, "Hans Bakker", subject,
        "AREA:Z2_ELIST\rThe new segment is on the file echo.\r--- Morvane sample\r");
  }
  // Add changes the strings in memory; nothing of the base is on disk before this call.
  base.Write(gecho / "MSGBASE");
}

}  // namespace morvane::fixtures
