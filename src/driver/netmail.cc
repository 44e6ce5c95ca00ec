#include "driver/netmail.h"

#include "driver/failure_text.h"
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

// The header and text of `netmail` into the area's new message, dated `now`.
void Compose(msgarea::MsgDirArea& area, const Netmail& netmail, const platform::DosDate& now,
             std::string_view msgId) {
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
  const support::DosDateTime stamp = support::DosDateTime::Pack(now);
  area.SetDateText(support::DateText(stamp));
  area.SetTimeText(support::TimeText(stamp));
  area.MarkLocal(true);
  area.SetExportPending(false);
  area.SetReplyTo(0);

  area.WriteLine("\x01PID: " + std::string(kProgramTitle));
  area.WriteLine(msgId);
  for (const std::string& line : netmail.body) area.WriteLine(line);
  area.WriteLine("\r\n--- " + std::string(kProgramTitle));
}

RunOutput OutputOf(const Netmail& netmail) {
  RunOutput output;
  output.kind = netmail.kind;
  output.to = netmail.dest;
  if (netmail.kind != OutputKind::kAreaFixRequest) output.subject = netmail.subject;
  return output;
}

}  // namespace

RunOutput SaveNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail,
                      std::optional<NetmailStamp>& stamp) {
  platform::Dos& dos = console.dos();
  RunOutput output = OutputOf(netmail);
  msgarea::MsgDirArea area(dos);
  area.SetLocation(std::string_view(directory.path).substr(0, kLocationCapacity));
  area.ShareNumbering(directory.numbering);
  output.dosPath = area.Directory();
  output.hostPath = dos.HostPath(output.dosPath);
  if (const msgarea::Status opened = area.OpenArea(); opened != 0) {
    output.error = opened;
    output.reason = DosErrorWords(opened);
    return output;
  }
  area.SetAreaKind(msgarea::AreaKind::kNetmail);
  area.BeginMessage();
  if (area.BeginStatus() != msgarea::MsgDirArea::kReady) {
    output.error = area.BeginError() != 0 ? area.BeginError() : area.BeginStatus();
    ReportUnwritten(console, area, output.error);
    output.reason = FailureReason(dos, area.Directory(), Wanted::kDirectory, output.error);
    (void)area.CloseArea();  // a *.MSG area has nothing to close
    return output;
  }
  if (!stamp) {
    // One reading of the clock: two could fall on either side of midnight.
    const platform::DosDate now = dos.Now();
    stamp =
        NetmailStamp{now, msgarea::MsgIdKludge(netmail.orig, "", directory.msgIdSerials.Next(now))};
  }
  Compose(area, netmail, stamp->written, stamp->msgId);
  if (const msgarea::Status saved = area.SaveMessage(); saved != 0) {
    ReportUnwritten(console, area, saved);
    output.error = saved;
    output.reason = DosErrorWords(saved);
  } else {
    output.written = true;
    output.number = area.GetNumber();
    output.dosPath = area.Directory() + std::to_string(output.number) + ".MSG";
    output.hostPath = dos.HostPath(output.dosPath);
  }
  (void)area.CloseArea();  // as above
  return output;
}

std::size_t RecordNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail) {
  std::optional<NetmailStamp> stamp;
  RunOutput output = SaveNetmail(console, directory, netmail, stamp);
  const bool written = output.written;
  const std::size_t index = console.outputs().Add(std::move(output));
  if (written) directory.saved.push_back({netmail, *stamp, index});
  return index;
}

bool WriteNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail) {
  const std::size_t index = console.TellOutput(RecordNetmail(console, directory, netmail));
  return console.outputs().at(index).written;
}

}  // namespace morvane::driver
