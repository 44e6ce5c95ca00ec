/*
 * Turns message file names into numbers and back; MessageNumberOf splits at the first dot and
 * hands both halves to the support text helpers.
 */
#include "msgarea/msg_name.h"

#include "support/strings.h"

namespace morvane::msgarea {

std::optional<std::int32_t> MessageNumberOf(std::string_view fileName) {
  // In "1.2.MSG" the first dot leaves ".2.MSG", which is no match.
  const std::size_t dot = fileName.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  if (support::UpperText(fileName.substr(dot)) != ".MSG") return std::nullopt;
  const std::int32_t number = support::TextToLong(fileName.substr(0, dot));
  if (number <= 0) return std::nullopt;
  return number;
}

std::string MessageFileName(std::uint32_t number) { return std::to_string(number) + ".msg"; }

}  // namespace morvane::msgarea
