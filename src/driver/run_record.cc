/*
 * Writes the record of a run as one JSON document, in pieces that go to the file while the run is
 * still going. The calls follow the order of the document: the constructor writes the heading,
 * OptionsTaken opens the message list, MessageMet adds to it, TallySorted writes the tally and
 * breakdown, and Finish writes the result and the closing brace. A stage that was passed over is
 * filled in by the next call that needs it. The member stage_ holds how far the text has come, so
 * that EndBySignal can add the rest from a signal handler. A bad message's deletion is written as
 * false and patched in place once DeletionsCarried reports it.
 */
#include "driver/run_record.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/failure_text.h"
#include "driver/report.h"
#include "platform/screen/screen_host.h"
#include "support/node_address.h"

namespace morvane::driver {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::string_view_literals;

// "1.02" of "Morvane v1.02".
constexpr std::string_view kVersion = kProgramTitle.substr(kProgramTitle.rfind('v') + 1);

// The record that a signal ends, or null. EndOnSignals stores a bare pointer here, so the record
// must stay at its address until its destructor takes the pointer back.
RunRecord* signalRecord = nullptr;

void EndRecordBySignal(int number) noexcept {
  if (signalRecord != nullptr) signalRecord->EndBySignal(number);
}

// Text that the JSON library writes: invalid UTF-8 (a host name, say) becomes U+FFFD.
std::string Dump(const Json& value) {
  // Indent -1 keeps the value on one line, and false leaves UTF-8 characters unescaped. The
  // replace handler matters because the library's default one throws on invalid UTF-8.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The JSON text of `text` (UTF-8) at the end of `out`. Most texts of a record
// (file names, tags, types, addresses) need no escape and no check of their
// bytes beyond this one: they stand as they are between the quotes. The others
// go through the JSON library.
bool IsPrintableAscii(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
}

// The bytes a JSON string holds as they are.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  // The quote and the backslash need an escape, as do the control bytes below 0x20. Bytes from
  // 0x7F up stay false too, so that text holding them goes through Dump and has its UTF-8 checked.
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

void AppendString(std::string& out, std::string_view text) {
  // The cast to unsigned char keeps the index within 0 to 255. Where char is signed, a byte such
  // as 0xE9 would otherwise index before the table.
  const bool plain = std::all_of(text.begin(), text.end(),
                                 [](char c) { return kPlainBytes[static_cast<unsigned char>(c)]; });
  if (plain) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
  } else {
    out.append(Dump(Json(text)));
  }
}

template <typename Number>
void AppendNumber(std::string& out, Number value) {
  // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
  // room and its error code is not looked at. It writes no NUL, hence the append up to the end
  // pointer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// A JSON array with one element a line.
std::string Lines(const Json& array) {
  // An empty array returns early because the step below turns the last comma into a newline, and
  // here there would be none: "[" itself would be lost. With elements 1 and 2 the text grows to
  // "[\n1,\n2," and ends as "[\n1,\n2\n]".
  if (array.empty()) return "[]";
  std::string text = "[";
  for (const Json& element : array) text += "\n" + Dump(element) + ",";
  text.back() = '\n';
  return text + "]";
}

// Characters put together without taking memory, for the signal handler.
class Chars {
 public:
  void Put(std::string_view text) noexcept {
    // Text beyond the 1024 bytes of data_ is cut off without notice, so whatever is composed here
    // has to fit.
    const std::size_t taken = std::min(text.size(), sizeof data_ - size_);
    std::memcpy(data_ + size_, text.data(), taken);
    size_ += taken;
  }
  // Pads with zeros up to `digits`, which must not exceed the 24 places of `reversed`: 5 with two
  // digits gives "05". The digits come out lowest first and are then put in reverse.
  void Number(std::int64_t value, int digits = 1) noexcept {
    char reversed[24];
    int count = 0;
    const bool negative = value < 0;
    // Negating as unsigned also works for the lowest 64-bit value, whose positive counterpart does
    // not fit in a signed one.
    std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(value) : value;
    do {
      reversed[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0 || count < digits);
    if (negative) Put("-");
    while (count > 0) Put({&reversed[--count], 1});
  }
  std::string_view View() const noexcept { return {data_, size_}; }

 private:
  char data_[1024];
  std::size_t size_ = 0;
};

// ISO 8601 with the offset from UTC: "2027-01-03T04:10:00+01:00". Async-signal-safe.
void PutTime(Chars& out, std::int64_t seconds, std::int64_t offset) noexcept {
  using namespace std::chrono;
  // The offset is added first and the sum is then split as if it were UTC, which needs no call to
  // localtime. At 23:30 UTC with an offset of 3600 seconds this gives 00:30 on the next day.
  const sys_seconds local{sys_seconds::duration{seconds + offset}};
  const sys_days day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss clock{local - day};
  out.Number(static_cast<int>(date.year()), 4);
  out.Put("-");
  out.Number(static_cast<unsigned>(date.month()), 2);
  out.Put("-");
  out.Number(static_cast<unsigned>(date.day()), 2);
  out.Put("T");
  out.Number(clock.hours().count(), 2);
  out.Put(":");
  out.Number(clock.minutes().count(), 2);
  out.Put(":");
  out.Number(clock.seconds().count(), 2);
  out.Put(offset < 0 ? "-" : "+");
  // The sign is already written, so only the size of the offset counts here: -12600 seconds is 210
  // minutes, written as "-03:30".
  const std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  out.Number(minutes / 60, 2);
  out.Put(":");
  out.Number(minutes % 60, 2);
}

std::string TimeText(std::chrono::system_clock::time_point when, std::int64_t offset) {
  Chars out;
  PutTime(out, std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count(),
          offset);
  return std::string(out.View());
}

// The constructor calls this once and keeps the answer, since localtime_r may not be called in a
// signal handler. Start and end times therefore carry the same offset, even if the local one
// changes during the run. If the conversion fails, times are given in UTC.
std::int64_t UtcOffset(std::chrono::system_clock::time_point when) {
  const time_t seconds = std::chrono::system_clock::to_time_t(when);
  struct tm local {};
  return localtime_r(&seconds, &local) != nullptr ? local.tm_gmtoff : 0;
}

std::string_view SignalName(int number) noexcept {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
  }
  return "signal";
}

std::string_view OperationName(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen:
      return "open";
    case FileOperation::kCreate:
      return "create";
    case FileOperation::kRead:
      return "read";
    case FileOperation::kWrite:
      return "write";
    case FileOperation::kSeek:
      return "seek";
    case FileOperation::kSize:
      return "size";
    case FileOperation::kTruncate:
      return "truncate";
    case FileOperation::kClose:
      return "close";
    case FileOperation::kDelete:
      return "delete";
  }
  return "use";
}

// The words come in the order of the table, whatever order the options were given in.
Json OptionWords(const RunOptions& options) {
  Json words = Json::array();
  const std::pair<bool, const char*> table[] = {
      {options.biosOutput, "BIOS"},          {options.disconnect, "DISCONNECT"},
      {options.killDuplicates, "DUPLICATE"}, {options.notify, "NOTIFY"},
      {options.killSecurity, "SECURITY"},    {options.killUnknown, "UNKNOWN"},
      {options.notifySenders, "N-SYSOP"}};
  for (const auto& [set, word] : table) {
    if (set) words.push_back(word);
  }
  return words;
}

Json Optional(std::string text) { return text.empty() ? Json(nullptr) : Json(std::move(text)); }

// The texts of a breakdown key, each ended by a NUL.
std::string_view TakeText(std::string_view& key) {
  // Cuts the first text off the key and moves the key past its NUL. "FIDO.TEST\0Duplicate\0"
  // followed by a sender gives "FIDO.TEST", then "Duplicate", and leaves the sender. The caller
  // must know that a NUL is still ahead.
  const std::size_t end = key.find('\0');
  const std::string_view text = key.substr(0, end);
  key.remove_prefix(std::min(end + 1, key.size()));
  return text;
}

// How a signal ends the document at each stage: the text before the fields it
// fills itself and the text after them.
constexpr std::string_view kSignalBefore[] = {
    "\"options\":[],\n\"messages\":[\n],\n\"tally\":null,\n\"breakdown\":null,\n",
    "\n],\n\"tally\":null,\n\"breakdown\":null,\n", "\n],\n", ""};
// Before the scans have ended nothing is written but the messages' deletions;
// after, which outputs a signal cut off is not known. Such a run writes no
// line on stderr.
constexpr std::string_view kSignalAfter[] = {
    "\"outputs\":[],\n\"warnings\":[]\n}\n", "\"outputs\":[],\n\"warnings\":[]\n}\n",
    "\"outputs\":null,\n\"warnings\":[]\n}\n", "\"outputs\":null,\n\"warnings\":[]\n}\n"};

}  // namespace

RunRecord::RunRecord(std::string path, std::chrono::system_clock::time_point started)
    : file_(std::move(path)),
      utcOffset_(UtcOffset(started)),
      text_(platform::Cp437ToUtf8()),
      breakdown_(file_.Folder()) {
  // Control bytes come from remote nodes, as in the report: "?".
  for (int code = 0; code < 0x20; ++code) text_[code] = platform::Glyph{{'?'}, 1};
  // With these codes mapped to "?", NUL among them, no converted area or type can hold the NUL
  // that separates the texts of a breakdown key.
  text_[0x7F] = platform::Glyph{{'?'}, 1};
  Put("{\"program\":\"Morvane\",\n\"version\":" + Dump(Json(kVersion)) +
      ",\n\"started\":" + Dump(Json(TimeText(started, utcOffset_))) + ",\n");
}

RunRecord::~RunRecord() {
  // Another record may have taken over the signals since, and its registration must stay.
  if (signalRecord == this) {
    platform::SetSignalEnding(nullptr);
    signalRecord = nullptr;
  }
}

void RunRecord::EndOnSignals() {
  // The pointer is set before the handler is registered, so the handler finds a record from its
  // first call.
  signalRecord = this;
  platform::SetSignalEnding(EndRecordBySignal);
}

// The result points either into `cp437` or into `room`, so it holds only while both are left
// unchanged. Texts needed at the same time must each have a room of their own.
std::string_view RunRecord::AsUtf8(std::string_view cp437, std::string& room) const {
  // Printable ASCII, nearly every text, is the same in both.
  if (std::all_of(cp437.begin(), cp437.end(), IsPrintableAscii)) return cp437;
  room.clear();
  for (const char c : cp437) {
    const platform::Glyph& glyph = text_[static_cast<unsigned char>(c)];
    room.append(glyph.bytes, glyph.size);
  }
  return room;
}

std::string RunRecord::Utf8(std::string_view cp437) const {
  std::string room;
  return std::string(AsUtf8(cp437, room));
}

void RunRecord::Put(std::string_view part) {
  file_.Append(part);
  file_.Commit();
}

void RunRecord::Enter(Stage stage) {
  // The fences keep the compiler from moving the stage change across the file writes around it.
  // EndBySignal chooses its text by stage_, and it can interrupt the code at any point.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  stage_ = stage;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Leaves the message array open; CloseScans or EndBySignal closes it. MessageMet and CloseScans
// call this with default options if the run never got to it.
void RunRecord::OptionsTaken(const RunOptions& options) {
  Put("\"options\":" + Dump(OptionWords(options)) + ",\n\"messages\":[");
  Enter(kMessages);
}

// Each of the three low bits is a reason for deletion: duplicate, security, unknown, in the order
// Finish reads them. A value of 5 adds one to the first and the third. The counts are atomic
// because the signal handler reads them.
void RunRecord::Count(std::uint8_t killedAs) {
  for (int kind = 0; kind < 3; ++kind) {
    if ((killedAs & (1 << kind)) != 0) killed_[kind].fetch_add(1, std::memory_order_relaxed);
  }
}

void RunRecord::MessageMet(const MetMessage& message) {
  if (stage_ == kStarted) OptionsTaken({});
  const CurrentMessage& current = *message.current;
  const bool bad = message.source == MetMessage::Source::kBadMessage;
  // The comma goes before every element but the first, so the array can be closed after any
  // message without a trailing comma.
  part_.assign(firstMessage_ ? "\n"sv : ",\n"sv);
  firstMessage_ = false;
  if (bad) {
    part_.append("{\"source\":\"bad\",\"name\":"sv);
    AppendString(part_, AsUtf8(message.name, key_));
  } else {
    part_.append("{\"source\":\"hudson\",\"board\":"sv);
    AppendNumber(part_, message.board);
    part_.append(",\"number\":"sv);
    AppendNumber(part_, message.number);
  }
  // Both views are used again for the breakdown key further down, so each has its own room. The
  // room key_, used for the name above, is free again by then.
  const std::string_view area = AsUtf8(current.curArea, area_);
  const std::string_view type = AsUtf8(current.curType, type_);
  const std::string sender = AddressText(current.curOrigin);
  part_.append(",\"area\":"sv);
  AppendString(part_, area);
  part_.append(",\"type\":"sv);
  AppendString(part_, type);
  part_.append(",\"sender\":"sv);
  AppendString(part_, sender);
  part_.append(message.counted ? ",\"counted\":true"sv : ",\"counted\":false"sv);
  // A BadMessage file's deletion is carried out behind the scan: "false" until
  // it is, and then "true " in its place.
  part_.append(!bad && message.killedAs != 0 ? ",\"deleted\":true}"sv : ",\"deleted\":false}"sv);
  // Taken before the write, this is where the part begins. For a part of 200 bytes at 1000, the
  // patch goes to 1000 + 200 - 6 = 1194, the "f" of the closing "false}".
  const std::uint64_t at = file_.Offset();
  Put(part_);
  // A bad message is counted as deleted only when its deletion has been carried out; a Hudson
  // message is counted at once.
  if (bad && message.killedAs != 0) {
    pending_.push_back({at + part_.size() - std::string_view("false}").size(), message.killedAs});
  } else {
    Count(message.killedAs);
  }
  if (message.counted) {
    key_.assign(area).push_back('\0');
    key_.append(type).push_back('\0');
    key_.append(sender);
    breakdown_.Add(key_);
  }
}

void RunRecord::DeletionsCarried(std::size_t count) {
  // `count` is the total carried out so far, not the number since the last call: with carried_ at
  // 2 and a count of 5, up to three more are patched. The oldest entry goes first, so deletions
  // must be carried out in the order the messages were met.
  for (; carried_ < count && !pending_.empty(); ++carried_) {
    file_.Patch(pending_.front().offset, "true ");
    Count(pending_.front().killedAs);
    pending_.pop_front();
  }
}

void RunRecord::CloseScans(const TallyTable* tally) {
  if (stage_ == kStarted) OptionsTaken({});
  part_ = "\n],\n\"tally\":";
  if (tally == nullptr) {
    part_ += "null";
  } else {
    Json rows = Json::array();
    for (const TallyRow& row : tally->Rows()) {
      rows.push_back({{"count", row.count},
                      {"area", Utf8(row.areaTag)},
                      {"type", Utf8(row.typeText)},
                      {"sender", AddressText(row.origin)}});
    }
    part_ += Lines(rows);
  }
  part_ += ",\n\"breakdown\":[";
  Put(part_);
  // The breakdown array is open from here on, so a signal between two rows has only that array to
  // close before its own fields.
  Enter(kBreakdown);
  // Row by row into the file, as the counts come out of the counter.
  bool first = true;
  const int error = breakdown_.ForEach([this, &first](std::string_view key, std::uint64_t count) {
    part_.assign(first ? "\n{\"count\":"sv : ",\n{\"count\":"sv);
    first = false;
    AppendNumber(part_, count);
    part_.append(",\"area\":"sv);
    AppendString(part_, TakeText(key));
    part_.append(",\"type\":"sv);
    AppendString(part_, TakeText(key));
    part_.append(",\"sender\":"sv);
    // The two calls above have taken area and type off the key, so what is left is the sender.
    AppendString(part_, key);
    part_.push_back('}');
    Put(part_);
  });
  // A breakdown that could not be counted whole is no record.
  if (error != 0) file_.Abandon(error);
  Put("\n],\n");
  Enter(kScanned);
}

void RunRecord::TallySorted(const TallyTable& tally) { CloseScans(&tally); }

void RunRecord::Finish(const RunResult& result, std::span<const std::string> warnings,
                       platform::Dos& dos, std::chrono::system_clock::time_point ended) {
  // A run that stopped before its tally was sorted still gets every member of the document, with
  // null for the tally.
  if (stage_ != kScanned) CloseScans(nullptr);
  Json stop = nullptr;
  // Running out of memory goes before any stop the result also holds. A run that has neither
  // leaves null.
  if (result.outOfMemory) {
    stop = {{"operation", nullptr},
            {"dos_path", nullptr},
            {"host_path", nullptr},
            {"reason", "out of memory"},
            {"dos_error", nullptr}};
  } else if (result.stop) {
    const RunStop& cause = *result.stop;
    // Without a DOS error the stop was not caused by a file operation: operation and dos_error
    // become null, and the reason is the stop's own text.
    const bool file = cause.error != platform::dos_error::kNone;
    stop = {{"operation", file ? Json(OperationName(cause.operation)) : Json(nullptr)},
            {"dos_path", Optional(Utf8(cause.path))},
            {"host_path", cause.path.empty() ? Json(nullptr) : Optional(dos.HostPath(cause.path))},
            {"reason", file ? Json(DosErrorWords(cause.error)) : Optional(Utf8(cause.reason))},
            {"dos_error", file ? Json(cause.error) : Json(nullptr)}};
  }
  const RunCounters& counters = result.counters;
  // The deletions come from the record's own counters, the same ones EndBySignal reports; the two
  // netmail counts come from the result.
  const Json counted = {{"duplicates_deleted", killed_[0].load()},
                        {"security_deleted", killed_[1].load()},
                        {"unknown_deleted", killed_[2].load()},
                        {"notifications_written", counters.notificationsWritten},
                        {"disconnects_written", counters.disconnectsWritten}};
  std::string ending = "\"ended\":" + Dump(Json(TimeText(ended, utcOffset_)));
  ending += ",\n\"exit_code\":" + std::to_string(result.exitCode);
  ending += ",\n\"stop\":" + Dump(stop);
  ending += ",\n\"counters\":" + Dump(counted);
  Json outputs = Json::array();
  for (const RunOutput& output : result.outputs) {
    // A Hudson message's deletion is in its message.
    if (output.kind == OutputKind::kHudsonDeletion) continue;
    outputs.push_back(
        {{"kind", OutputKindName(output.kind)},
         {"to", output.to ? Json(AddressText(*output.to)) : Json(nullptr)},
         // An AreaFix request's subject, the node's password, is empty here and stays out.
         {"subject", Optional(Utf8(output.subject))},
         {"dos_path", Optional(Utf8(output.dosPath))},
         {"host_path", Optional(output.hostPath)},
         {"number", output.number != 0 ? Json(output.number) : Json(nullptr)},
         {"written", output.written},
         {"reason", Optional(output.reason)}});
    // A sysop report no netmail holds is in MORVANE.RPT: that file is an output of its own.
    if (!output.deliveredIn.empty()) {
      outputs.push_back({{"kind", OutputKindName(OutputKind::kReport)},
                         {"to", nullptr},
                         {"subject", nullptr},
                         {"dos_path", kReportFileName},
                         {"host_path", Optional(dos.HostPath(kReportFileName))},
                         {"number", nullptr},
                         {"written", true},
                         {"reason", nullptr}});
    }
  }
  ending += ",\n\"outputs\":" + Lines(outputs);
  ending +=
      ",\n\"warnings\":" + Dump(Json(std::vector<std::string>(warnings.begin(), warnings.end())));
  ending += "\n}\n";
  // The result can be dropped because FailureLine reads the error from the file afterwards.
  static_cast<void>(file_.Finish(ending));
}

std::string RunRecord::FailureLine() const {
  // An empty line means there is nothing to report.
  if (file_.Error() == 0) return "";
  return "morvane: cannot write the run record " + file_.Path() + ": " +
         std::strerror(file_.Error());
}

// Runs inside a signal handler, so it takes no memory and uses neither the JSON library nor the
// local time functions, only Chars, clock_gettime and the atomic counters. The members must keep
// the names and order that Finish gives them.
void RunRecord::EndBySignal(int number) noexcept {
  // Read once, so that the text before the fields, the written counts and the text after them all
  // belong to the same stage.
  const Stage stage = stage_;
  Chars fields;
  fields.Put("\"ended\":\"");
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  PutTime(fields, now.tv_sec, utcOffset_);
  fields.Put("\",\n\"exit_code\":");
  // The shell's convention for a program ended by a signal: SIGINT, number 2, gives 130 and
  // SIGTERM, number 15, gives 143.
  fields.Number(128 + number);
  fields.Put(",\n\"stop\":{\"operation\":\"signal\",\"dos_path\":null,\"host_path\":null,");
  fields.Put("\"reason\":\"");
  fields.Put(SignalName(number));
  fields.Put("\",\"dos_error\":null},\n\"counters\":{\"duplicates_deleted\":");
  fields.Number(killed_[0].load(std::memory_order_relaxed));
  fields.Put(",\"security_deleted\":");
  fields.Number(killed_[1].load(std::memory_order_relaxed));
  fields.Put(",\"unknown_deleted\":");
  fields.Number(killed_[2].load(std::memory_order_relaxed));
  // Before the scans end no netmail is written; after, the signal may have come in the middle.
  const std::string_view written = stage == kScanned ? "null" : "0";
  fields.Put(",\"notifications_written\":");
  fields.Put(written);
  fields.Put(",\"disconnects_written\":");
  fields.Put(written);
  fields.Put("},\n");
  // The stage is the index into both tables, so their entries must stay in the order of the
  // stages. During the messages, for example, the first piece closes the array and adds null for
  // tally and breakdown.
  const std::string_view pieces[] = {kSignalBefore[stage], fields.View(), kSignalAfter[stage]};
  file_.FinishFromSignal(pieces);
}

}  // namespace morvane::driver
