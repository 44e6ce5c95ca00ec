// Texts of the program: byte strings (PC character set) with a fixed capacity.
// Storing a longer text keeps its first characters, as every field of the
// program does; `Text<N>` is the one way to say "a text of at most N".
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// The first `capacity` characters of `text`.
inline std::string_view Clip(std::string_view text, std::size_t capacity) {
  return text.substr(0, std::min(text.size(), capacity));
}

template <std::size_t Capacity = 255>
class Text {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  Text() = default;
  Text(std::string_view text) : value_(Clip(text, Capacity)) {}    // NOLINT: texts convert freely
  Text(const char* text) : Text(std::string_view(text)) {}         // NOLINT
  Text(const std::string& text) : Text(std::string_view(text)) {}  // NOLINT

  Text& operator=(std::string_view text) {
    value_.assign(Clip(text, Capacity));
    return *this;
  }
  Text& operator=(const std::string& text) { return *this = std::string_view(text); }
  Text& operator=(const char* text) { return *this = std::string_view(text); }
  Text& operator+=(std::string_view text) {
    value_.append(Clip(text, Capacity - value_.size()));
    return *this;
  }

  void clear() { value_.clear(); }

  const std::string& str() const { return value_; }
  operator std::string_view() const { return value_; }  // NOLINT
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  char operator[](std::size_t i) const { return value_[i]; }

  // Compares with any text: another Text, a std::string, a literal.
  template <typename Other>
  requires std::convertible_to<const Other&, std::string_view>
  friend bool operator==(const Text& a, const Other& b) {
    return std::string_view(a.value_) == std::string_view(b);
  }

 private:
  std::string value_;
};

}  // namespace morvane
