/*
 * Parses numbers out of byte texts and builds new texts: formatted numbers and DOS stamps, padded
 * or trimmed copies, single words. TextToNumber holds the whole number grammar, and TextToLong
 * only folds its failure into 0. The padding and backslash functions keep to kTextCapacity, while
 * the others return no more characters than they were given or a short formatted value. Characters
 * are tested by explicit ranges, so no result depends on the locale, and nothing is shared between
 * calls.
 */
#include "support/strings.h"

#include <algorithm>
#include <limits>

#include "support/text.h"

namespace morvane::support {

namespace {

// A character that is no digit keeps `base` as its value and so fails the last test: 'f' gives 15
// in base 16, but stays at 10 in base 10 and gives -1.
int DigitValue(char c, int base) {
  int value = base;  // no digit
  if (c >= '0' && c <= '9') value = c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// Two digits with a leading zero; the last two digits of a longer number.
std::string TwoDigits(int value) {
  // Needs a value of 0 or more, since a negative remainder would give characters below '0'. 2001
  // leaves 1 and becomes "01".
  const int lastTwo = value % 100;
  return {static_cast<char>('0' + lastTwo / 10), static_cast<char>('0' + lastTwo % 10)};
}

bool IsWordDelimiter(char c) { return c == ' ' || c == '\t' || c == ';'; }

}  // namespace

void AddBackslash(std::string& path) {
  // The empty test must come first, as back() on an empty string is undefined.
  if (!path.empty() && path.back() != '\\' && path.size() < kTextCapacity) path += '\\';
}

std::string WithBackslash(std::string_view path) {
  // Clipped before the backslash is added, so a path of 255 characters or more comes back without
  // a new one.
  std::string copy(Clip(path, kTextCapacity));
  AddBackslash(copy);
  return copy;
}

std::optional<std::int32_t> TextToNumber(std::string_view text) {
  // Most texts are plain decimal digits (the parts of an address, message
  // numbers): read at once, without the general rule's passes.
  if (!text.empty() && text.size() <= 9) {
    // Nine digits reach at most 999999999, so this loop needs no overflow check.
    std::int32_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      value = value * 10 + (text[i] - '0');
    // A sign, blank or "$" stops the loop early; the partial value is dropped and the text is read
    // again from its start.
    if (i == text.size()) return value;
  }
  // Blanks around the number are passed over (TrimBoth, without a copy).
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view number = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::size_t i = 0;
  const bool negative = i < number.size() && number[i] == '-';
  // Only one sign is passed over; a second one reaches DigitValue and is refused there.
  if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
  int base = 10;
  if (i < number.size() && number[i] == '$') {
    base = 16;
    ++i;
  }
  // Without this, a lone sign or "$" would read as a written 0.
  if (i == number.size()) return std::nullopt;
  // The magnitude may reach 2^31 for the lowest negative value.
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; i < number.size(); ++i) {
    const int digit = DigitValue(number[i], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Checked after every digit, so the next multiplication starts from at most 2^31 and cannot
    // overflow 64 bits.
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t TextToLong(std::string_view text) { return TextToNumber(text).value_or(0); }

std::string LongToText(std::int32_t value) { return std::to_string(value); }

std::string DateText(DosDateTime stamp) {
  const platform::DosDate fields = stamp.Unpack();
  return TwoDigits(fields.month) + "-" + TwoDigits(fields.day) + "-" + TwoDigits(fields.year);
}

std::string TimeText(DosDateTime stamp) {
  const platform::DosDate fields = stamp.Unpack();
  return TwoDigits(fields.hour) + ":" + TwoDigits(fields.minute) + ":" + TwoDigits(fields.second);
}

// Counting starts at 1, so an `n` of 0 or less matches no word and gives an empty text.
std::string WordOf(std::string_view text, int n) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWordDelimiter(text[i])) ++i;
    // Delimiters at the end of the text do not count as one more, empty word.
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !IsWordDelimiter(text[i])) ++i;
    if (++count == n) {
      // Only the character right before the word matters: in "a; b" that is the blank, so the
      // second word is "b". `start > 0` keeps the index inside the text.
      std::string word = start > 0 && text[start - 1] == ';' ? ";" : "";
      return word.append(text.substr(start, i - start));
    }
  }
  return {};
}

std::string PadLeft(std::string_view text, char fill, int width) {
  // A negative width becomes 0 before the cast, which would otherwise turn it into a huge size.
  const std::size_t wanted = static_cast<std::size_t>(std::max(width, 0));
  const std::string padded = text.size() >= wanted
                                 ? std::string(text.substr(0, wanted))
                                 : std::string(wanted - text.size(), fill).append(text);
  // Clipping comes after the filling, so a width above 255 can push the text itself out: "x" at
  // width 300 gives 255 fill characters. PadRight limits the width first and keeps the "x".
  return std::string(Clip(padded, kTextCapacity));
}

std::string PadRight(std::string_view text, char fill, int width) {
  const std::size_t wanted = std::min(static_cast<std::size_t>(std::max(width, 0)), kTextCapacity);
  std::string padded(text.substr(0, std::min(text.size(), wanted)));
  padded.resize(wanted, fill);
  return padded;
}

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Bytes above 127 fall outside this range whether char is signed or not.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string TrimLeading(std::string_view text, char ch) {
  const std::size_t first = text.find_first_not_of(ch);
  // npos means the text is empty or holds nothing but `ch`; substr from npos would throw.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimTrailing(std::string_view text, char ch) {
  const std::size_t last = text.find_last_not_of(ch);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string TrimBoth(std::string_view text, char ch) {
  // The temporary from TrimLeading lives until the whole expression is done, so the view passed on
  // stays valid.
  return TrimTrailing(TrimLeading(text, ch), ch);
}

}  // namespace morvane::support
