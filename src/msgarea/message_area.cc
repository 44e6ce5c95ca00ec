#include "msgarea/message_area.h"

#include "msgarea/msg_dir_area.h"

namespace morvane::msgarea {

std::unique_ptr<MessageArea> CreateMessageArea(std::string_view areaId) {
  constexpr std::size_t kLocationCapacity = 128;
  std::unique_ptr<MessageArea> area;
  if (areaId.starts_with('F')) area = std::make_unique<MsgDirArea>();
  if (area) area->SetLocation(areaId.substr(1, kLocationCapacity));
  return area;
}

}  // namespace morvane::msgarea
