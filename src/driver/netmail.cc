/*
 * Writes one netmail through a MsgDirArea: open the directory, begin a message, set its header
 * fields, write its lines, save. The caller's NetmailDirectory supplies the numbering and the
 * MSGID serials, which carry over from one netmail to the next.
 */
#include "driver/netmail.h"

#include "msgarea/kludge_text.h"
#include "msgarea/msg_dir_area.h"
#include "support/dos_date_time.h"
#include "support/strings.h"

namespace morvane::driver {
namespace {

constexpr std::size_t kLocationCapacity = 128;

void ReportUnwritten(Console& console, const msgarea::MsgDirArea& area, unsigned error) {
  console.WriteLineAndLog("Unable to write netmail in " + area.Directory() + " (error " +
                          std::to_string(error) + ")");
}

}  // namespace

bool WriteNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail) {
  msgarea::MsgDirArea area(console.dos());
  area.SetLocation(std::string_view(directory.path).substr(0, kLocationCapacity));
  // Shared by reference to the directory's state, so it is handed over before the area is opened.
  area.ShareNumbering(directory.numbering);
  if (area.OpenArea() != 0) return false;
  area.SetAreaKind(msgarea::AreaKind::kNetmail);
  area.BeginMessage();
  if (area.BeginStatus() != msgarea::MsgDirArea::kReady) {
    // The begin error is reported when there is one; when it is 0, the begin status stands in for
    // it.
    ReportUnwritten(console, area, area.BeginError() != 0 ? area.BeginError() : area.BeginStatus());
    (void)area.CloseArea();  // a *.MSG area has nothing to close
    return false;
  }

  if (netmail.destinationFirst) {
    area.SetDestAddress(netmail.dest);
    area.SetOrigAddress(netmail.orig);
  } else {
    area.SetOrigAddress(netmail.orig);
    area.SetDestAddress(netmail.dest);
  }
  area.SetFromName(netmail.fromName);
  area.SetToName(netmail.toName);
  area.SetSubject(netmail.subject);
  area.MarkPrivate(true);
  // One reading of the clock: two could fall on either side of midnight.
  const platform::DosDate now = console.dos().Now();
  const support::DosDateTime stamp = support::DosDateTime::Pack(now);
  area.SetDateText(support::DateText(stamp));
  area.SetTimeText(support::TimeText(stamp));
  area.MarkLocal(true);
  area.SetExportPending(false);
  area.SetReplyTo(0);

  area.WriteLine("\x01PID: " + std::string(kProgramTitle));
  // The serial is taken only once the message has begun, so a netmail refused earlier uses none.
  // It comes from the same clock reading as the date and time.
  area.WriteLine(msgarea::MsgIdKludge(netmail.orig, "", directory.msgIdSerials.Next(now)));
  for (const std::string& line : netmail.body) area.WriteLine(line);
  // The leading CR LF makes the empty line before the tear line.
  area.WriteLine("\r\n--- " + std::string(kProgramTitle));

  const msgarea::Status saved = area.SaveMessage();
  if (saved != 0) ReportUnwritten(console, area, saved);
  (void)area.CloseArea();  // as above
  // The answer rests on the save alone; what closing returns is ignored.
  return saved == 0;
}

}  // namespace morvane::driver
