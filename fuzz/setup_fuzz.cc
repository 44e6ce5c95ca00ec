// GEcho's setup as the program meets it: the variable GE and the file SETUP.GE. The input is
// GE as a length-prefixed part (empty: GE is not set), then the bytes of the file, which is
// put where the usual values of GE lead: C:\GECHO\SETUP.GE and SETUP.GE in the current
// directory. An accepted record has its fields read as the run reads them, and every path the
// run builds from GE and the record is placed on the drives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "config/gecho_setup.h"
#include "input_parts.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/testing/fake_host.h"
#include "scratch_drive.h"
#include "support/text.h"

using namespace morvane;

namespace {

// Places a path as the DOS layer does before it opens, finds or deletes anything: wherever it
// lands, it never leads off the mapped drives and the current directory, here both the
// scratch drive.
void UsePath(const fuzz::ScratchDrive& drive, std::string_view directory, std::string_view name) {
  platform::DosPath path;
  if (platform::ParseDosPath(drive.drives(), std::string(directory) + std::string(name), path) != 0)
    return;
  FUZZ_CHECK(drive.Holds(platform::HostJoin(platform::SpelledFolder(path), path.name)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDrive drive;
  fuzz::InputParts input(data, size);
  std::string_view ge = input.Next();
  ge = ge.substr(0, ge.find('\0'));  // an environment value ends at its first NUL
  const std::string_view file = input.Rest();
  drive.Write("GECHO/SETUP.GE", file);
  drive.Write("SETUP.GE", file);

  platform::testing::FakeHost dos(drive.dos());
  dos.SetEnv("GE", ge.empty() ? std::nullopt : std::optional<std::string>(ge));
  config::GEchoSetup setup(dos);
  setup.ReadSetup();

  const std::string_view systemPath = setup.SystemPath();
  // A directory of a full text's length has no room left for the backslash.
  FUZZ_CHECK(ge.empty() ? systemPath.empty()
                        : systemPath.ends_with('\\') || systemPath.size() == Text<>::kCapacity);
  FUZZ_CHECK(systemPath.find(' ') == std::string_view::npos);
  UsePath(drive, systemPath, "SETUP.GE");
  if (setup.ErrorCode() != 0) {
    FUZZ_CHECK(setup.ErrorCode() == config::GEchoSetup::kSetupError);
    FUZZ_CHECK(!setup.ErrorMessage().empty());
    return 0;
  }
  FUZZ_CHECK(file.size() >= config::GEchoSetup::kRecordSize);
  FUZZ_CHECK(setup.Revision() == config::GEchoSetup::kRevision);
  for (int k = 1; k <= 11; ++k) setup.Address(k);
  setup.BadBoard(1);
  setup.BadBoard(2);
  FUZZ_CHECK(setup.BadMsgPath().size() <= 53 && setup.NetmailPath().size() <= 53 &&
             setup.HudsonPath().size() <= 53 && setup.LogFileName().size() <= 65);
  UsePath(drive, setup.BadMsgPath(), "*.MSG");
  UsePath(drive, setup.NetmailPath(), "1.msg");
  UsePath(drive, setup.HudsonPath(), "MSGINFO.BBS");
  UsePath(drive, setup.LogFileName(), "");
  return 0;
}
