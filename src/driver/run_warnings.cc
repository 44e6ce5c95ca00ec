/*
 * Puts a failure of the run into words: what could not be done, where, and why. The functions
 * return text or a filled record and print nothing, so showing it is left to the caller. They take
 * the cause from what the setup or the message area holds at the time of the call, and therefore
 * have to be called before that object is used for something else. The helpers in the unnamed
 * namespace split paths and area ids and find the reason; the functions after them build the
 * sentences around it.
 */
#include "driver/run_warnings.h"

#include <memory>

#include "driver/failure_text.h"
#include "msgarea/hudson/hudson_area.h"
#include "support/strings.h"

namespace morvane::driver {
namespace {

std::string_view LastComponent(std::string_view path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes
  // back whole. "C:SETUP.GE" gives "SETUP.GE"; a path that ends in a separator gives an empty
  // view.
  return path.substr(path.find_last_of("\\/:") + 1);
}

// The directory of the base in a Hudson area id: "H", the board as three digits, the directory.
std::string_view HudsonDirectory(std::string_view areaId) {
  // "H003C:\GECHO\MSGBASE\" gives "C:\GECHO\MSGBASE\". The min keeps substr from throwing on an id
  // shorter than four characters, which gives an empty directory. The view points into the
  // caller's id and lives no longer than it.
  return areaId.substr(std::min<std::size_t>(4, areaId.size()));
}

// "morvane: cannot open NODEFILE.GEX as C:\GECHO\NODEFILE.GEX (...): no such file".
std::string CannotOpenLine(platform::Dos& dos, std::string_view path, platform::DosError error) {
  return "morvane: cannot open " + std::string(LastComponent(path)) + " as " +
         PlaceText(dos, path) + ": " + FailureReason(dos, path, Wanted::kFileToRead, error);
}

// Why a Hudson base failed to open, from the check that refused it.
std::string HudsonOpenReason(platform::Dos& dos, const msgarea::hudson::HudsonArea& area,
                             std::string_view directory, msgarea::Status status) {
  using Check = msgarea::hudson::OpenFailure::Check;
  const msgarea::hudson::OpenFailure& failure = area.LastOpenFailure();
  const std::string file(LastComponent(failure.file));
  // Told by the status alone, so it is tested before the switch on the recorded check.
  if (status == msgarea::hudson::kCountersUnreadable) return "MSGINFO.BBS cannot be read";
  switch (failure.check) {
    case Check::kPartMissing:
      return "MSGINFO.BBS is there but " + file + " is missing";
    case Check::kPartWithoutInfo:
      return file + " is there but MSGINFO.BBS is missing";
    case Check::kInfoWrongSize: {
      // The size is asked for again here, so the line shows what the file holds now. Both values
      // start at zero because Stat's own status is dropped.
      std::uint8_t attributes = 0;
      std::int64_t size = 0;
      static_cast<void>(dos.Stat(failure.file, attributes, size));
      return "MSGINFO.BBS holds " + std::to_string(size) + " bytes, not " +
             std::to_string(msgarea::hudson::kInfoSize);
    }
    case Check::kCountsDisagree:
      return "MSGHDR.BBS, MSGIDX.BBS and MSGTOIDX.BBS hold different numbers of messages";
    case Check::kCreate: {
      // A directory that is missing explains the failed creation better than the error of the
      // creation itself, so it is ruled out first.
      if (!IsDirectory(dos, directory))
        return FailureReason(dos, directory, Wanted::kDirectory, status);
      return "there is none, and none can be made there: " + DosErrorWords(status);
    }
    case Check::kOpen:
      return "cannot open " + file + ": " +
             FailureReason(dos, failure.file, Wanted::kFileToWrite, status);
    case Check::kLookUp:
      return "reading the directory to find " + file + " failed: " + DosErrorWords(status);
    // Leaves the switch for the plain error words below. There is no default label, so a compiler
    // that warns about switches can point out a new Check value without a case.
    case Check::kNone:
      break;
  }
  return DosErrorWords(status);
}

}  // namespace

std::string UnknownOptionLine(std::string_view parameter) {
  return "morvane: unknown option '" + std::string(parameter) + "'";
}

std::vector<std::string> HelpEnvironmentLines(platform::Dos& dos) {
  const std::optional<std::string> ge = dos.GetEnv("GE");
  std::string drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("MORVANE_DRIVE_") + letter;
    if (const std::optional<std::string> folder = dos.GetEnv(name)) {
      // The separator goes before each entry but the first: "MORVANE_DRIVE_C=/a,
      // MORVANE_DRIVE_D=/b".
      drives += (drives.empty() ? "" : ", ") + name + "=" + *folder;
    }
  }
  return {"morvane: environment: GE, GEcho's directory as a DOS path (now " +
              (ge ? *ge : std::string("not set")) +
              "); MORVANE_DRIVE_<L>, the host folder of DOS drive L:, one per drive (now " +
              (drives.empty() ? std::string("none") : drives) + ")",
          "morvane: options, files and exit codes: man morvane"};
}

// Call it only after the setup has failed: the causes are tried in the order open, size, revision,
// and the last is assumed without a test. A file of 5,066 bytes is too short; one of 5,067 with
// revision 3 has the wrong revision.
std::string SetupFailureLine(platform::Dos& dos, const config::GEchoSetup& setup) {
  using config::GEchoSetup;
  const GEchoSetup::FailedFile& failure = setup.Failure();
  if (failure.openError != platform::dos_error::kNone) {
    std::string line = CannotOpenLine(dos, failure.path, failure.openError);
    if (setup.SystemPath().empty()) line += "; GE is not set";
    return line;
  }
  std::string line = "morvane: cannot use SETUP.GE at " + PlaceText(dos, failure.path) + ": ";
  if (failure.bytesRead < GEchoSetup::kRecordSize) {
    return line + "too short (found " + std::to_string(failure.bytesRead) + " bytes, expected " +
           std::to_string(GEchoSetup::kRecordSize) + ")";
  }
  return line + "wrong revision (found " + std::to_string(setup.Revision()) + ", expected " +
         std::to_string(GEchoSetup::kRevision) + ")";
}

// Uses the same failure record as SetupFailureLine, so that record must by now be about the node
// file.
std::string NodeFileFailureLine(platform::Dos& dos, const config::GEchoSetup& setup) {
  return CannotOpenLine(dos, setup.Failure().path, setup.Failure().openError);
}

// Both amounts have the same type, so swapped arguments would compile: free comes first, then
// needed.
std::string NoMemoryLine(std::string_view what, std::uint64_t free, std::uint64_t needed) {
  return "morvane: not enough memory for " + std::string(what) + ": " + std::to_string(free) +
         " bytes free, " + std::to_string(needed) + " needed";
}

std::string LogFailureLine(platform::Dos& dos, std::string_view logFileName,
                           platform::DosError error) {
  return "morvane: cannot append to the log " + PlaceText(dos, logFileName) + ": " +
         FailureReason(dos, logFileName, Wanted::kFileToWrite, error);
}

std::string HudsonOpenFailureLine(platform::Dos& dos, const msgarea::MessageArea* area,
                                  std::string_view areaId, msgarea::Status status) {
  const std::string_view directory = HudsonDirectory(areaId);
  // The cast gives null for a null area as well as for one of another kind; the line then ends
  // after the place, without a reason.
  const auto* hudson = dynamic_cast<const msgarea::hudson::HudsonArea*>(area);
  std::string line = "morvane: cannot open the Hudson message base in " + PlaceText(dos, directory);
  if (hudson == nullptr) return line;
  return line + ": " + HudsonOpenReason(dos, *hudson, directory, status);
}

// The message number is the area's current one, so call this before the area moves on to another
// message.
RunOutput HudsonDeletionOutput(platform::Dos& dos, msgarea::MessageArea& area,
                               std::string_view areaId) {
  RunOutput output;
  output.kind = OutputKind::kHudsonDeletion;
  output.number = area.GetNumber();
  // The three digits after the "H": "H003C:\GECHO\" gives "003", board 3. The min keeps an empty
  // id from throwing.
  output.board = static_cast<int>(
      support::TextToLong(areaId.substr(std::min<std::size_t>(1, areaId.size()), 3)));
  output.dosPath = HudsonDirectory(areaId);
  output.hostPath = dos.HostPath(output.dosPath);
  const auto* hudson = dynamic_cast<const msgarea::hudson::HudsonArea*>(&area);
  // An area that is not a Hudson one counts as error 0, which leaves the reason unset.
  output.error = hudson == nullptr ? 0 : hudson->LastChangeError();
  switch (output.error) {
    case 0:
      break;
    case msgarea::hudson::kBoardOutOfRange:
      output.reason = "its header names no board from 1 to 200";
      break;
    case platform::dos_error::kLockViolation:
      output.reason = "another program holds the lock of MSGINFO.BBS (DOS error 33)";
      break;
    default:
      output.reason = DosErrorWords(output.error);
  }
  return output;
}

// The count is of messages beyond the one the line already names. With 1 it adds "; 1 more message
// on the board not deleted either", with 3 "3 more messages"; zero or less leaves the line as it
// is.
std::string WithMoreUndeleted(std::string line, int more) {
  if (more <= 0) return line;
  return line + "; " + std::to_string(more) + (more == 1 ? " more message" : " more messages") +
         " on the board not deleted either";
}

std::string BadMessageDirectoryLine(platform::Dos& dos, std::string_view directory,
                                    platform::DosError error) {
  return "morvane: cannot scan the BadMessage directory " + PlaceText(dos, directory) + ": " +
         FailureReason(dos, directory, Wanted::kDirectory, error);
}

// The caller decides that the path is a folder lacking its backslash; nothing here checks it. The
// pattern is shown beside the path so that the sysop sees where the search really went.
std::string BadMessagePathLine(platform::Dos& dos, std::string_view badMsgPath,
                               std::string_view pattern) {
  return "morvane: the BadMessage path " + std::string(badMsgPath) +
         " names a folder but does not end with a backslash: searched " + PlaceText(dos, pattern) +
         "; " + std::string(badMsgPath) + "\\ is likely meant";
}

}  // namespace morvane::driver
