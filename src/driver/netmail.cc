#include "driver/netmail.h"

#include <string_view>

#include "driver/log.h"
#include "msgarea/kludge_text.h"
#include "msgarea/msg_dir_area.h"
#include "platform/screen/screen.h"
#include "support/strings.h"

namespace morvane::driver {

namespace {

// The AreaId of the netmail area names its directory after the letter, in up to 128 characters.
std::string_view NetmailDirectory(const RunState& state) {
  return std::string_view(state.areaIdText).substr(1, 128);
}

bool ReportUnwritten(const RunState& state, std::uint16_t error) {
  const std::string line = "Unable to write netmail in " + std::string(NetmailDirectory(state)) +
                           " (error " + std::to_string(error) + ")";
  platform::TheScreen().WriteLine(line);
  LogLine(state.paths.logFileName, line);
  return false;
}

}  // namespace

bool WriteNetmail(const Netmail& mail, const config::GEchoSetup& setup, const RunState& state) {
  msgarea::MsgDirArea area;
  area.SetLocation(NetmailDirectory(state));
  if (const msgarea::Status status = area.OpenArea(); status != 0) {
    return ReportUnwritten(state, status);
  }
  area.SetAreaKind(msgarea::AreaKind::kNetmail);
  area.BeginMessage();
  if (area.BeginStatus() != msgarea::MsgDirArea::kReady) {
    return ReportUnwritten(state, area.BeginError() != 0 ? area.BeginError() : area.BeginStatus());
  }

  area.SetFromName(setup.SysopName());
  area.SetToName(mail.toName);
  area.SetSubject(mail.subject);
  area.MarkPrivate(true);
  area.SetDateText(support::DateText(msgarea::CurrentDosDateTime()));
  area.SetTimeText(support::TimeText(msgarea::CurrentDosDateTime()));
  area.MarkLocal(true);
  area.SetExportPending(false);
  area.SetReplyTo(0);
  // In this order the area writes FMPT, TOPT and INTL as each applies.
  area.SetOrigAddress(mail.orig);
  area.SetDestAddress(mail.dest);

  area.WriteLine("\x01PID: " + std::string(kProgramTitle));
  area.WriteLine(msgarea::MsgIdKludge(mail.orig, ""));
  for (const std::string& line : mail.body) area.WriteLine(line);
  area.WriteLine("\r\n--- " + std::string(kProgramTitle));
  const msgarea::Status saved = area.SaveMessage();
  (void)area.CloseArea();
  return saved == 0 || ReportUnwritten(state, saved);
}

}  // namespace morvane::driver
