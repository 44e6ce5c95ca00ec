/*
 * Matches command-line parameters against one table of options and draws the help screen. Parsing
 * and the listing of unknown parameters share the same lookup, so they cannot disagree on what
 * counts as an option. Each match runs its table entry's setter on the caller's RunOptions; the
 * help words and "--version" are not in the table and have their own checks.
 */
#include "driver/command_line.h"

#include <array>
#include <string>

#include "support/strings.h"

namespace morvane::driver {

namespace {

// `word` and `letter` must be upper case, since parameters are upper-cased before the comparison.
// `apply` is a plain function pointer, so its lambda cannot capture.
struct Option {
  std::string_view word;
  char letter;
  void (*apply)(RunOptions&);
};

constexpr std::array<Option, 7> kOptions{{
    {"BIOS", 'B', [](RunOptions& o) { o.biosOutput = true; }},
    {"DISCONNECT", 'C', [](RunOptions& o) { o.disconnect = true; }},
    {"DUPLICATE", 'D', [](RunOptions& o) { o.killDuplicates = true; }},
    {"NOTIFY", 'N', [](RunOptions& o) { o.notify = true; }},
    {"SECURITY", 'S', [](RunOptions& o) { o.killSecurity = true; }},
    {"UNKNOWN", 'U', [](RunOptions& o) { o.killUnknown = true; }},
    {"N-SYSOP", 'Z',
     [](RunOptions& o) {
       // Sets two flags, so Z also does what D does; the `notify` flag of N is left alone.
       o.notifySenders = true;
       o.killDuplicates = true;
     }},
}};

const Option* FindOption(std::string_view parameter) {
  for (const Option& option : kOptions) {
    // A single character is compared with the letters only, anything else with the whole word: "D"
    // and "DUPLICATE" match, "DUP" and an empty parameter do not.
    if (parameter.size() == 1 ? parameter[0] == option.letter : parameter == option.word) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

bool ParseCommandLine(std::span<const std::string_view> parameters, RunOptions& options) {
  for (const std::string_view parameter : parameters) {
    const Option* option = FindOption(support::UpperText(parameter));
    // Options before the rejected one stay applied: DUPLICATE XYZ returns false with
    // killDuplicates already set.
    if (option == nullptr) return false;
    option->apply(options);
  }
  return true;
}

std::vector<std::string_view> UnknownParameters(std::span<const std::string_view> parameters) {
  std::vector<std::string_view> unknown;
  for (const std::string_view parameter : parameters) {
    // Keeps the caller's spelling, not the upper-cased copy; the views point into the caller's
    // text, which must outlive the result.
    if (FindOption(support::UpperText(parameter)) == nullptr) unknown.push_back(parameter);
  }
  return unknown;
}

bool IsHelpWord(std::string_view parameter) {
  const std::string word = support::UpperText(parameter);
  // Spelled in upper case to match `word`; "-h" arrives here as "-H".
  for (const std::string_view help : {"HELP", "?", "/?", "-?", "-H", "--HELP"}) {
    if (word == help) return true;
  }
  return false;
}

void ShowHelp(Console& console) {
  constexpr int kColour = 3;
  constexpr std::size_t kPaddedWidth = 77;
  struct Row {
    int row;
    std::string_view text;
  };
  constexpr std::array<Row, 12> kRows{{
      {6, "Usage: Morvane < options >"},
      {8, "Command line options ( optional ):"},
      {9, "------------------------------------"},
      {10, "Bios       Use BIOS video writes, use when you get snow on your screen"},
      {11, "Duplicate  Kill duplicates messages."},
      {12, "Disconnect Disconnect unknown message areas from uplink"},
      {13, "Help       Show this help screen"},
      {14, "Security   Kill messages with security violation."},
      {15, "Unknown    Kill messages with unknown message areas."},
      {16, "Notify     Send netmail notify to sysop instead of creating MORVANE.RPT."},
      {17, "N-Sysop    Send Notify to sysop who sends duplicate messages,"},
      {18, "           kills automatically duplicates"},
  }};
  for (const Row& r : kRows) {
    const std::string text =
        r.row >= 12 ? support::PadRight(r.text, ' ', kPaddedWidth) : std::string(r.text);
    console.PutAt(1, r.row, text, kColour, 0);
  }
}

bool AsksForVersion(std::span<const std::string_view> parameters) {
  // Compared as typed, so "--VERSION" does not match, nor does "--version" beside another
  // parameter.
  return parameters.size() == 1 && parameters[0] == "--version";
}

std::string VersionLine() {
  return std::string(kProgramTitle) + " (build " + MORVANE_BUILD_VERSION + ")";
}

}  // namespace morvane::driver
