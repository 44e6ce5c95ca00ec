/*
 * Lays out one netmail as bytes: a header filled at fixed offsets, then the text as given, with no
 * NUL added.
 */
#include "testing/netmail_bytes.h"

#include "support/record_fields.h"

namespace morvane::fixtures {

std::string NetmailBytes(const NetmailFields& f) {
  // Bytes that no line below sets, such as 164 and 165, stay zero.
  std::string header(190, '\0');
  const record::Bytes h = record::BytesOf(header);
  record::PutZText(h, 0, 36, f.from);
  record::PutZText(h, 36, 36, f.to);
  record::PutZText(h, 72, 72, f.subject);
  record::PutZText(h, 144, 20, f.dateTime);
  record::PutU16(h, 166, f.dest.node);
  record::PutU16(h, 168, f.orig.node);
  record::PutU16(h, 172, f.orig.net);
  record::PutU16(h, 174, f.dest.net);
  record::PutU32(h, 176, f.writtenStamp);
  record::PutU32(h, 180, f.arrivedStamp);
  record::PutU16(h, 186, f.attributes);
  return header + f.text;
}

}  // namespace morvane::fixtures
