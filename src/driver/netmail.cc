#include "driver/netmail.h"

#include <chrono>
#include <memory>

#include "driver/failure_text.h"
#include "msgarea/kludge_text.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_name.h"
#include "platform/dos/dos_path.h"
#include "support/dos_date_time.h"
#include "support/strings.h"

namespace morvane::driver {
namespace {

constexpr std::size_t kLocationCapacity = 128;

// "Unable to write netmail in <directory> (error <DOS error>)" for a netmail that stayed unwritten.
void ReportUnwritten(Console& console, const RunOutput& output) {
  console.WriteLineAndLog("Unable to write netmail in " + output.dosPath + " (error " +
                          std::to_string(output.error) + ")");
}

// How often one netmail is written again before the run gives it up.
constexpr int kMostRewrites = 3;

// What a read of a netmail this run saved finds in its file.
enum class ReadBack { kOwn, kGone, kOverwritten };

// A file that holds the netmail's own MSGID line holds the netmail, whatever else a mailer changed
// in it (its attributes, say); a file that is gone was taken by the mailer.
ReadBack ReadBackNetmail(platform::Dos& dos, const RunOutput& output, std::string_view msgId) {
  std::unique_ptr<platform::DosFile> file;
  if (dos.Open(output.dosPath, platform::open_mode::kReadDenyNone, file) != 0) {
    return ReadBack::kGone;
  }
  std::int64_t size = 0;
  if (file->Size(size) != 0) return ReadBack::kOwn;  // nothing known against it
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  if (file->Read(bytes.data(), bytes.size(), got) != 0) return ReadBack::kOwn;
  bytes.resize(got);
  const std::string line = std::string(msgId) + "\r";
  return bytes.find(line) == std::string::npos ? ReadBack::kOverwritten : ReadBack::kOwn;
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

// The pause that lets another program writing into the netmail directory finish a message it
// began, and how many of them the run waits at most (about two seconds in all).
constexpr std::chrono::milliseconds kSettle{150};
constexpr int kMostSettles = 13;

// Whether message `number` in `folder` exists: another program saved one since `number` was free.
bool NumberTaken(platform::Dos& dos, const std::string& folder, std::int32_t number) {
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  return dos.Stat(folder + std::to_string(number) + ".MSG", attributes, size) == 0;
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
    output.error = saved;
    output.reason = DosErrorWords(saved);
  } else {
    output.written = true;
    output.number = area.GetNumber();
    output.dosPath = area.Directory() + std::to_string(output.number) + ".MSG";
    // The file was made under this name in the folder: spelling it out again
    // would read the whole folder for every netmail.
    if (!output.hostPath.empty()) {
      output.hostPath = platform::HostJoin(
          output.hostPath, msgarea::MessageFileName(static_cast<std::uint32_t>(output.number)));
    }
  }
  (void)area.CloseArea();  // as above
  return output;
}

std::size_t RecordNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail) {
  std::optional<NetmailStamp> stamp;
  RunOutput output = SaveNetmail(console, directory, netmail, stamp);
  if (!output.written) ReportUnwritten(console, output);
  const bool written = output.written;
  const std::size_t index = console.outputs().Add(std::move(output));
  if (written) directory.saved.push_back({netmail, *stamp, index});
  return index;
}

bool WriteNetmail(Console& console, NetmailDirectory& directory, const Netmail& netmail) {
  const std::size_t index = console.TellOutput(RecordNetmail(console, directory, netmail));
  return console.outputs().at(index).written;
}

namespace {

// Reads back every netmail saved into `directory` once and saves again each one written over,
// up to kMostRewrites times in all; true when one was written over.
bool RewritePass(Console& console, NetmailDirectory& directory, std::vector<int>& rewrites) {
  bool overwritten = false;
  for (std::size_t i = 0; i < directory.saved.size(); ++i) {
    SavedNetmail& saved = directory.saved[i];
    while (ReadBackNetmail(console.dos(), console.outputs().at(saved.output), saved.stamp.msgId) ==
               ReadBack::kOverwritten &&
           rewrites[i] < kMostRewrites) {
      overwritten = true;
      ++rewrites[i];
      std::optional<NetmailStamp> stamp = saved.stamp;
      RunOutput again = SaveNetmail(console, directory, saved.netmail, stamp);
      RunOutput& output = console.outputs().at(saved.output);
      again.rewrittenFrom = output.dosPath;
      output = std::move(again);
      if (!output.written) {
        console.TellOutput(saved.output);
        break;
      }
      console.Warn(RewrittenLine(output));
    }
  }
  return overwritten;
}

}  // namespace

void RewriteOverwrittenNetmails(Console& console, NetmailDirectory& directory) {
  if (directory.saved.empty()) return;
  std::vector<int> rewrites(directory.saved.size(), 0);
  bool othersWrote =
      RewritePass(console, directory, rewrites) || directory.numbering.EverFoundTaken();
  // Another program writing here may have found a number free before a netmail of ours took it
  // and create its file there only now: while it shows, let it settle and read back again.
  const std::string& first = console.outputs().at(directory.saved.front().output).dosPath;
  const std::string folder = first.substr(0, first.rfind('\\') + 1);
  for (int settle = 0; othersWrote && settle < kMostSettles; ++settle) {
    const std::int32_t next = directory.numbering.Next();
    console.dos().Sleep(kSettle);
    othersWrote =
        RewritePass(console, directory, rewrites) || NumberTaken(console.dos(), folder, next);
  }
}

}  // namespace morvane::driver
