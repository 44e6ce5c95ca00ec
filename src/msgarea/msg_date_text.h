// The date and time text of a *.MSG header (20 bytes at offset 144) as the
// program writes it, "21 Dec 93  14:05:33", and the forms other programs write
// that it reads; and the header's two date stamps.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/dos_date_time.h"

namespace morvane::msgarea {

// What a message whose date and time text is in no known form is given.
inline constexpr std::string_view kUnknownDate = "09-06-89";
inline constexpr std::string_view kUnknownTime = "19:76";

// "Jan" to "Dec" for months 1 to 12, "???" for any other number.
std::string_view MonthName(int month);

// Characters 1 to 11 of the written text from a date text MM-DD-YY: "DD Mon YY  ".
std::string WrittenDatePart(std::string_view date);
// Characters 12 to 19 from a time text HH:MM or HH:MM:SS: the seconds "00" when not given.
std::string WrittenTimePart(std::string_view time);

struct MessageDateTime {
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM
};

// The date and time a header's text holds (the bytes before its first NUL, at most 20), in
// one of four forms: "21 Dec 93  14:05:33" (the written one), "21 Dec 93 14:05",
// "Tue 21 Dec 93 14:05" and "21-12-1993 14:05". Month names match in any letter case and an
// unknown one gives month 00; blanks in the result read as "0". Nothing for any other text,
// also for one that ends before the time it should hold.
std::optional<MessageDateTime> ReadDateTimeText(std::string_view text);

// The stamp of a date text MM-DD-YY and a time text HH:MM, seconds 0: years up to 79 are
// 20YY, from 80 on 19YY; a part that is not a number counts as 0.
support::DosDateTime WrittenStamp(std::string_view date, std::string_view time);

}  // namespace morvane::msgarea
