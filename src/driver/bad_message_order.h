// The order in which the scan takes the BadMessage files, the same on every
// host whatever order its directory lists them in: by the number before the
// first "." (read by the rule for numbers in text: 3.MSG before 0012.MSG),
// equal numbers by name, and after them the names that are no number, in byte
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/message_number_set.h"

namespace morvane::driver {

class BadMessageOrder {
 public:
  // Takes one name of the listing; every name is added before the first Next.
  void Add(std::string_view name);
  // The next name in order into `name`; false after the last.
  bool Next(std::string& name);
  std::size_t size() const { return plain_.size() + others_.size(); }

 private:
  // A name that is not the plain spelling of its number, or no number at all.
  struct Named {
    bool numbered;
    std::int32_t number;
    std::string name;
  };
  static bool Before(const Named& a, const Named& b);

  // The names spelled as GEcho writes them, the number in decimal and ".MSG",
  // are kept as numbers only: a large directory costs a few bits a name.
  MessageNumberSet plain_;
  std::vector<Named> others_;
  bool started_ = false;
  bool plainLeft_ = false;  // plainNext_ is the next plain number
  std::uint32_t plainNext_ = 0;
  std::size_t otherAt_ = 0;
};

}  // namespace morvane::driver
