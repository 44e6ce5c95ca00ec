/*
 * Converts between the program's short texts, MM-DD-YY and HH:MM, and the date and time text of a
 * message header, and packs the short texts into a stamp. All cutting goes by fixed character
 * positions counted from 1, through one helper that tolerates short text. Reading first picks the
 * form by its separators, then cuts out the parts, and judges the result by its length alone. No
 * state is kept between calls.
 */
#include "msgarea/msg_date_text.h"

#include <algorithm>
#include <array>

#include "support/strings.h"

namespace morvane::msgarea {
namespace {

constexpr std::size_t kTextWidth = 20;
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Characters `first` to `last` (from 1) of the text, fewer where it ends before `last`.
std::string_view Positions(std::string_view text, std::size_t first, std::size_t last) {
  // substr throws when its start lies beyond the end, so a part the text does not reach comes back
  // empty instead. `first` must be at least 1, since 0 would wrap in `first - 1`.
  if (first > text.size()) return {};
  return text.substr(first - 1, last - first + 1);
}

std::string MonthNumberOf(std::string_view name) {
  const std::string upper = support::UpperText(name);
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (support::UpperText(kMonthNames[i]) == upper) {
      const std::size_t month = i + 1;
      return month < 10 ? "0" + std::to_string(month) : std::to_string(month);
    }
  }
  // Two digits here as well, so a date with an unknown month still passes the length check in
  // ReadDateTimeText.
  return "00";
}

std::string BlanksAsZeros(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '0');
  return text;
}

}  // namespace

std::string_view MonthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "???";
}

std::string WrittenDatePart(std::string_view date) {
  // "12-21-93" gives month 12 and the part "21 Dec 93  ", 11 characters, so the time part follows
  // at character 12.
  const int month = support::TextToLong(Positions(date, 1, 2));
  std::string part(Positions(date, 4, 5));
  part += ' ';
  part += MonthName(month);
  part += ' ';
  part += Positions(date, 7, 8);
  part += "  ";
  return part;
}

std::string WrittenTimePart(std::string_view time) {
  // Appending first and cutting after serves both lengths: "14:05" becomes "14:05:00", while
  // "14:05:33:00" is cut back to "14:05:33".
  return (std::string(time) + ":00").substr(0, 8);
}

std::optional<MessageDateTime> ReadDateTimeText(std::string_view text) {
  // Without a NUL, find gives npos and the minimum is the full width.
  text = text.substr(0, std::min(text.find('\0'), kTextWidth));
  // The form is told by three positions of the text padded with blanks to 20 characters;
  // the parts are taken from the text itself, so a part the text does not reach is short.
  auto at = [&text](std::size_t position) {
    return position <= text.size() ? text[position - 1] : ' ';
  };
  std::string date;
  std::string_view time;
  if (at(3) == ' ') {
    // Two blanks after the year put the time at 12, a single one at 11. An empty text also enters
    // this branch, as the padding reads as blanks, and fails the length check below.
    time = at(11) == ' ' ? Positions(text, 12, 16) : Positions(text, 11, 15);
    date = MonthNumberOf(Positions(text, 4, 6)) + "-" + std::string(Positions(text, 1, 2)) + "-" +
           std::string(Positions(text, 8, 9));
  } else if (at(4) == ' ') {
    time = Positions(text, 15, 19);
    date = MonthNumberOf(Positions(text, 8, 10)) + "-" + std::string(Positions(text, 5, 6)) + "-" +
           std::string(Positions(text, 12, 13));
  } else if (at(3) == '-') {
    time = Positions(text, 12, 16);
    // The day and month are cut with the separator behind them: "21-" and "12-" become "12-21-"
    // before the "93" at 9 and 10.
    date = std::string(Positions(text, 4, 6)) + std::string(Positions(text, 1, 3)) +
           std::string(Positions(text, 9, 10));
  } else {
    return std::nullopt;
  }
  // A part cut short shows only here: "21 Dec 93  14" leaves the time "14", two characters instead
  // of five.
  if (date.size() != 8 || time.size() != 5) return std::nullopt;
  return MessageDateTime{BlanksAsZeros(date), BlanksAsZeros(std::string(time))};
}

support::DosDateTime WrittenStamp(std::string_view date, std::string_view time) {
  auto number = [](std::string_view text, std::size_t first) {
    return static_cast<int>(support::TextToLong(Positions(text, first, first + 1)));
  };
  const int year = number(date, 7);
  platform::DosDate fields;
  fields.year = year + (year <= 79 ? 2000 : 1900);
  fields.month = number(date, 1);
  fields.day = number(date, 4);
  fields.hour = number(time, 1);
  fields.minute = number(time, 4);
  fields.second = 0;
  return support::DosDateTime::Pack(fields);
}

}  // namespace morvane::msgarea
