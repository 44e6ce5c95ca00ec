// The text operations every reader leans on, on any text: a 16-bit number (a word number or
// a width), a fill character, then the text. Each result is checked against what the
// operation promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "support/dos_date_time.h"
#include "support/record_fields.h"
#include "support/strings.h"
#include "support/text.h"

using namespace morvane;
using namespace morvane::support;

namespace {

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == ';'; }

void CheckWords(std::string_view text, int n) {
  const std::string nth = WordOf(text, n);
  FUZZ_CHECK(n >= 1 || nth.empty());
  // The first words, up to the first empty one: none holds a delimiter but a leading ";",
  // and each one comes from the text.
  constexpr int kWordsChecked = 32;
  for (int i = 1; i <= kWordsChecked; ++i) {
    const std::string word = WordOf(text, i);
    if (i == n) FUZZ_CHECK(word == nth);
    if (word.empty()) {
      FUZZ_CHECK(WordOf(text, i + 1).empty());
      break;
    }
    const std::string_view bare = std::string_view(word).substr(word[0] == ';' ? 1 : 0);
    FUZZ_CHECK(!bare.empty());
    FUZZ_CHECK(std::none_of(bare.begin(), bare.end(), IsDelimiter));
    FUZZ_CHECK(text.find(word) != std::string_view::npos);
  }
}

// Both bring the text to the width, and the result is cut to the text capacity.
void CheckPadding(std::string_view text, char fill, int width) {
  const std::size_t wanted = static_cast<std::size_t>(std::max(width, 0));
  const std::string left = PadLeft(text, fill, width);
  const std::string right = PadRight(text, fill, width);
  FUZZ_CHECK(left.size() == std::min(wanted, kTextCapacity) && right.size() == left.size());
  if (text.size() >= wanted) {
    FUZZ_CHECK(left == Clip(text, std::min(wanted, kTextCapacity)) && right == left);
  } else {
    FUZZ_CHECK(Clip(left, wanted - text.size()).find_first_not_of(fill) == std::string::npos);
    FUZZ_CHECK(std::string_view(right).starts_with(Clip(text, kTextCapacity)));
  }
}

void CheckTrims(std::string_view text, char ch) {
  const std::string leading = TrimLeading(text, ch);
  const std::string trailing = TrimTrailing(text, ch);
  const std::string both = TrimBoth(text, ch);
  FUZZ_CHECK(leading.empty() || (leading.front() != ch && text.ends_with(leading)));
  FUZZ_CHECK(trailing.empty() || (trailing.back() != ch && text.starts_with(trailing)));
  FUZZ_CHECK(both.empty() || (both.front() != ch && both.back() != ch));
  FUZZ_CHECK(text.find(both) != std::string_view::npos);
}

void CheckNumber(std::string_view text) {
  const std::int32_t value = TextToLong(text);
  FUZZ_CHECK(TextToLong(LongToText(value)) == value);
  FUZZ_CHECK(TextToLong(" " + std::string(text) + " ") == value);
}

void CheckPath(std::string_view text) {
  const std::string path = WithBackslash(text);
  FUZZ_CHECK(path.size() <= kTextCapacity);
  FUZZ_CHECK(path.empty() || path.ends_with('\\') || path.size() == kTextCapacity);
  std::string twice = path;
  AddBackslash(twice);
  FUZZ_CHECK(twice == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const int number = static_cast<std::int16_t>(record::GetU16(record::BytesOf(input), 0));
  const char fill = input[2];
  const std::string_view text = input.substr(3);

  CheckNumber(text);
  CheckWords(text, number);
  CheckPadding(text, fill, number);
  CheckTrims(text, fill);
  CheckPath(text);

  const std::string upper = UpperText(text);
  FUZZ_CHECK(upper.size() == text.size());
  FUZZ_CHECK(std::none_of(upper.begin(), upper.end(), [](char c) { return c >= 'a' && c <= 'z'; }));

  if (text.size() >= 4) {
    const DosDateTime stamp{record::GetU32(record::BytesOf(text), 0)};
    FUZZ_CHECK(DateText(stamp).size() == 8 && TimeText(stamp).size() == 8);
  }
  return 0;
}
