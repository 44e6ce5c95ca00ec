/*
 * Builds the image of a setup record in memory, writing each field at its fixed offset into a
 * zero-filled string.
 */
#include "testing/setup_record.h"

#include <algorithm>

#include "support/record_fields.h"

namespace morvane::fixtures {

std::string SetupBytes(const SetupFields& fields) {
  using namespace record;
  // At least a full record long, so the last field, at 3863, fits even when fields.size is small;
  // the final resize cuts it.
  std::string bytes(std::max(fields.size, kSetupRecordSize), '\0');
  const Bytes r = BytesOf(bytes);
  PutU16(r, 0, fields.revision);
  PutU8(r, 10, fields.firstBoard);
  PutU8(r, 11, fields.secondBoard);
  PutU16(r, 32, fields.address.zone);
  PutU16(r, 34, fields.address.net);
  PutU16(r, 36, fields.address.node);
  PutU16(r, 38, fields.address.point);
  PutZText(r, 252, 36, fields.sysop);
  PutZText(r, 612, 53, fields.hudsonPath);
  PutZText(r, 665, 53, fields.netmailPath);
  PutZText(r, 1007, 65, fields.logFileName);
  PutZText(r, 3863, 53, fields.badMsgPath);
  bytes.resize(fields.size);
  return bytes;
}

}  // namespace morvane::fixtures
