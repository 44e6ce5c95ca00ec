#include "driver/hudson_board_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/run_warnings.h"
#include "msgarea/message_area.h"
#include "platform/screen/screen.h"
#include "support/node_address.h"
#include "support/run_stop.h"
#include "support/strings.h"

namespace morvane::driver {

namespace {

constexpr int kExitBaseNotOpened = 2;
constexpr std::uint16_t kLineLength = 78;

// Reads the text of the current message until its "AREA:" line or its end. Unlike the
// directory scan, "AREA:" counts anywhere in a line, and one line may set both the type and
// the origin.
void ClassifyText(msgarea::MessageArea& area, CurrentMessage& current) {
  area.LoadText();
  for (std::string line = area.ReadLine(kLineLength); !area.AtTextEnd();
       line = area.ReadLine(kLineLength)) {
    if (line.find("AREA:") != std::string::npos) {
      current.curArea = std::string_view(line).substr(std::min<std::size_t>(5, line.size()));
      return;
    }
    if (const std::size_t type = line.find("TYPE:"); type != std::string::npos) {
      current.curType = KeywordValue(line, type);
    }
    if (const std::size_t from = line.find("FROM:"); from != std::string::npos) {
      current.curOrigin = ParseAddress(KeywordValue(line, from));
    }
  }
}

// An option that deletes the messages whose type holds its word, and the counter of them.
struct KillRule {
  bool option;
  std::string_view word;
  std::int32_t& counter;
  KilledAs killedAs;

  bool Applies(std::string_view type) const {
    return option && type.find(word) != std::string_view::npos;
  }
};

// The delete tests, each on its own: one message may be deleted (and counted) twice.
std::array<KillRule, 3> KillRules(const RunOptions& options, RunCounters& counters) {
  return {KillRule{options.killDuplicates, "Dupli", counters.duplicatesKilled, kKilledAsDuplicate},
          KillRule{options.killSecurity, "Secur", counters.securityKilled, kKilledAsSecurity},
          KillRule{options.killUnknown, "Unkno", counters.unknownKilled, kKilledAsUnknown}};
}

// The messages of a board that an option asked to delete and that stay live, each a lost
// output of the run: the first is told on stderr with the reason, the others are counted, so
// that a full disk makes one line.
struct Undeleted {
  std::string first;
  int more = 0;

  void Note(Console& console, msgarea::MessageArea& area, std::string_view areaId) {
    RunOutput output = HudsonDeletionOutput(console.dos(), area, areaId);
    if (first.empty()) {
      first = LostOutputLine(output);
    } else {
      ++more;
    }
    console.outputs().Add(std::move(output));
  }
};

// The scan reads without the lock, while other programs write. A message is deleted only for
// the type its whole text gives when it is read again under the lock the deletes hold, and only
// while the record holds the message the scan found. A counter rises only for a message the
// base now holds as deleted. Answers the counters that rose (KilledAs).
std::uint8_t KillUnderLock(Console& console, std::string_view areaId, msgarea::MessageArea& area,
                           std::string_view defaultType, const std::array<KillRule, 3>& rules,
                           Undeleted& undeleted) {
  const std::int32_t number = area.GetNumber();
  if (!area.LockArea()) {
    undeleted.Note(console, area, areaId);
    return 0;
  }
  std::uint8_t killedAs = 0;
  area.ReadHeader();
  if (area.GetNumber() == number) {
    CurrentMessage current;
    current.curType = defaultType;
    ClassifyText(area, current);
    bool asked = false;
    for (const KillRule& rule : rules) {
      if (!rule.Applies(current.curType)) continue;
      asked = true;
      area.DeleteMessage();
      if (area.TestDeleted()) {
        ++rule.counter;
        killedAs |= rule.killedAs;
      }
    }
    if (asked && !area.TestDeleted()) undeleted.Note(console, area, areaId);
  }
  // Each delete wrote its records and counters; what failed is settled under a later lock.
  (void)area.UnlockArea();
  return killedAs;
}

// `lockTried`: a scan of this run has taken or tried the lock; each lock taken settles the whole
// base, and one given up is not waited for again only to settle it.
void ScanBoard(Console& console, const RunOptions& options, RunCounters& counters,
               std::string_view areaId, std::string_view defaultType, TallyTable& tally,
               bool& lockTried) {
  // "H", the board in three digits, the base's directory.
  const int board = support::TextToNumber(areaId.substr(1, 3)).value_or(0);
  platform::Screen& screen = console.screen();
  const std::array<KillRule, 3> rules = KillRules(options, counters);
  const bool mayDelete =
      std::any_of(rules.begin(), rules.end(), [](const KillRule& rule) { return rule.option; });
  // A run that deletes nothing only reads the base, so it needs no more than read access.
  std::unique_ptr<msgarea::MessageArea> area = msgarea::CreateMessageArea(
      console.dos(), areaId,
      mayDelete ? msgarea::AreaAccess::kReadWrite : msgarea::AreaAccess::kRead);
  console.PutAt(1, 5,
                "Scanning HUDSON message base for" + std::string(defaultType) + "Messages.      ",
                3, 0);
  const msgarea::Status opened = area == nullptr ? 0 : area->OpenArea();
  if (area == nullptr || opened != 0) {
    console.Warn(HudsonOpenFailureLine(console.dos(), area.get(), areaId, opened));
    constexpr std::string_view kError = "Error opening message base";
    console.PutAt(1, 6, kError, 3, 0);
    console.Log(kError);
    console.StopAt(7, kExitBaseNotOpened, std::string(kError), std::string(areaId.substr(4)));
  }

  Undeleted undeleted;
  CurrentMessage current;
  for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
    area->ReadHeader();
    screen.GotoXY(1, 6);
    screen.WriteLine("Scanning message number: " + std::to_string(area->GetNumber()));
    current.curArea = std::string_view{};
    current.curType = defaultType;
    current.curOrigin = {};
    ClassifyText(*area, current);
    tally.Add(current);
    MetMessage met;
    met.source = MetMessage::Source::kHudson;
    met.board = board;
    met.number = area->GetNumber();
    met.current = &current;
    met.counted = true;
    const auto applies = [&current](const KillRule& rule) { return rule.Applies(current.curType); };
    if (std::any_of(rules.begin(), rules.end(), applies)) {
      met.killedAs = KillUnderLock(console, areaId, *area, defaultType, rules, undeleted);
      lockTried = true;
    }
    console.observer().MessageMet(met);
  }
  // A run that may delete leaves the counters those of the index, also when it found nothing to
  // delete after another run was cut short: taking the lock settles them.
  if (!lockTried && mayDelete) {
    lockTried = true;
    if (area->LockArea()) {
      (void)area->UnlockArea();  // what could not be written is settled under the next lock
    }
  }
  (void)area->CloseArea();  // its status is not looked at: each delete was complete on return
  if (!undeleted.first.empty()) console.Warn(WithMoreUndeleted(undeleted.first, undeleted.more));
}

}  // namespace

void ScanHudsonBoard(Console& console, const RunOptions& options, RunCounters& counters,
                     std::string_view areaId, std::string_view defaultType, TallyTable& tally) {
  bool lockTried = false;
  ScanBoard(console, options, counters, areaId, defaultType, tally, lockTried);
}

void ScanHudsonBoards(Console& console, const RunOptions& options, RunCounters& counters,
                      std::string_view hudsonPath, std::uint8_t first, std::uint8_t second,
                      TallyTable& tally) {
  bool lockTried = false;
  for (const std::uint8_t board : {first, second}) {
    if (board == 0) continue;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(board));
    const Text<255> areaId = "H" + std::string(digits) + std::string(hudsonPath);
    ScanBoard(console, options, counters, areaId, "Duplicate", tally, lockTried);
  }
}

}  // namespace morvane::driver
