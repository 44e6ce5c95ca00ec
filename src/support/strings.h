// Small text operations shared by the message areas and the run driver. Texts
// are byte strings; a result that could grow past the program's text capacity
// of 255 characters keeps its first 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/dos_date_time.h"

namespace morvane::support {

inline constexpr std::size_t kTextCapacity = 255;

// Appends "\" unless the path is empty or already ends with one (a full 255-character path
// has no room and stays as it is).
void AddBackslash(std::string& path);
std::string WithBackslash(std::string_view path);

// The number written in `text`: blanks around it are ignored; then an optional "+" or "-" and
// decimal digits, or "$" and hexadecimal digits, and nothing else. An empty or invalid text, or a
// value outside the signed 32-bit range, gives 0.
std::int32_t TextToLong(std::string_view text);
// The same number, or nothing for a text that is not one (where TextToLong gives 0).
std::optional<std::int32_t> TextToNumber(std::string_view text);
std::string LongToText(std::int32_t value);

// The low and the high 16 bits of a 32-bit value; a 16-bit field read from text takes the low
// 16 bits of the number.
constexpr std::uint16_t LowWord(std::uint32_t value) { return static_cast<std::uint16_t>(value); }
constexpr std::uint16_t HighWord(std::uint32_t value) {
  return static_cast<std::uint16_t>(value >> 16);
}

// "MM-DD-YY" and "HH:MM:SS" of a stamp, every part two digits with a leading zero.
std::string DateText(DosDateTime stamp);
std::string TimeText(DosDateTime stamp);

// The n-th word (from 1) of `text`; words are separated by runs of blanks, tabs and ";". A word
// that directly follows a ";" comes back with that ";" in front. Empty when there is no n-th word.
std::string WordOf(std::string_view text, int n);

// `text` brought to `width` characters: PadLeft puts fill characters in front of a shorter
// text, PadRight appends them; both keep the first `width` characters of a longer one.
std::string PadLeft(std::string_view text, char fill, int width);
std::string PadRight(std::string_view text, char fill, int width);

// "a" to "z" become capitals; every other byte stays.
std::string UpperText(std::string_view text);

std::string TrimLeading(std::string_view text, char ch);
std::string TrimTrailing(std::string_view text, char ch);
std::string TrimBoth(std::string_view text, char ch);

}  // namespace morvane::support
