/*
 * Turns an area id into an area object: the first letter picks the store, the rest becomes its
 * location, and the caller owns the result.
 */
#include "msgarea/message_area.h"

#include <utility>

#include "msgarea/hudson/hudson_area.h"
#include "msgarea/msg_dir_area.h"

namespace morvane::msgarea {

std::unique_ptr<MessageArea> CreateMessageArea(platform::Dos& dos, std::string_view areaId,
                                               AreaAccess access) {
  if (areaId.empty()) return nullptr;
  std::unique_ptr<MessageArea> area;
  switch (areaId.front()) {
    case 'H': {
      hudson::HudsonSettings settings;
      settings.readOnly = access == AreaAccess::kRead;
      area = std::make_unique<hudson::HudsonArea>(dos, std::move(settings));
      break;
    }
    case 'F':
      area = std::make_unique<MsgDirArea>(dos);
      break;
    default:
      return nullptr;
  }
  // "H007C:\HMB\" passes on "007C:\HMB\"; a lone "F" passes on an empty location.
  area->SetLocation(areaId.substr(1, 128));
  return area;
}

}  // namespace morvane::msgarea
