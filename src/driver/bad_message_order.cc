/*
 * Merges two sources into one order: Add puts each name into a set of bare numbers or a list of
 * full names, and Next hands out the smaller head. The first Next sorts the list and fetches the
 * first plain number. While plainLeft_ is true, plainNext_ holds a number fetched but not yet
 * handed out.
 */
#include "driver/bad_message_order.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>

#include "support/strings.h"

namespace morvane::driver {
namespace {

constexpr std::string_view kPlainExtension = ".MSG";

// The number of `name` when it is spelled the plain way: decimal digits
// without a leading zero (or "0" alone) and ".MSG".
std::optional<std::uint32_t> PlainNumber(std::string_view name) {
  if (!name.ends_with(kPlainExtension)) return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - kPlainExtension.size());
  // Ten digits cannot overflow the 64-bit sum. "007.MSG" is refused because its zeros would be
  // lost when the name is spelled from the number.
  if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  // Keeps the cast to int32_t in Next from going negative.
  if (value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void SpellPlain(std::uint32_t number, std::string& name) {
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, number).ptr;
  end = std::copy(kPlainExtension.begin(), kPlainExtension.end(), end);
  name.assign(text, end);
}

}  // namespace

void BadMessageOrder::Add(std::string_view name) {
  if (const std::optional<std::uint32_t> number = PlainNumber(name)) {
    plain_.Add(*number);
    return;
  }
  const std::optional<std::int32_t> number = support::TextToNumber(name.substr(0, name.find('.')));
  others_.push_back({number.has_value(), number.value_or(0), std::string(name)});
}

// `numbered` is negated because false sorts before true.
bool BadMessageOrder::Before(const Named& a, const Named& b) {
  // Numbers first, by number; names by their bytes (std::string compares as memcmp does).
  return std::forward_as_tuple(!a.numbered, a.number, a.name) <
         std::forward_as_tuple(!b.numbered, b.number, b.name);
}

bool BadMessageOrder::Next(std::string& name) {
  if (!started_) {
    started_ = true;
    std::sort(others_.begin(), others_.end(), Before);
    plainLeft_ = plain_.Next(plainNext_);
  }
  if (plainLeft_) {
    const auto number = static_cast<std::int32_t>(plainNext_);
    // Spelled before the choice because equal numbers are compared by name: with 12.MSG and
    // 0012.MSG the latter goes first, and 12 stays in plainNext_ for the next call.
    SpellPlain(plainNext_, name);
    const Named* other = otherAt_ < others_.size() ? &others_[otherAt_] : nullptr;
    const bool otherFirst =
        other != nullptr && other->numbered &&
        (other->number < number || (other->number == number && other->name < name));
    if (!otherFirst) {
      plainLeft_ = plain_.Next(plainNext_);
      return true;
    }
  }
  if (otherAt_ == others_.size()) return false;
  name = others_[otherAt_++].name;
  return true;
}

}  // namespace morvane::driver
