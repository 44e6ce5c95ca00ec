/*
 * Builds tables of 256 glyphs, one for each code of code page 437. The UTF-8 table comes first:
 * codes up to 0x7F are encoded by hand, the rest go through iconv. A table for another charset is
 * made from it by converting the UTF-8 bytes of each glyph, and a glyph that does not convert
 * becomes a question mark.
 */
#include "platform/screen/cp437.h"

#include <iconv.h>
#include <strings.h>

#include <cstring>

namespace morvane::platform {
namespace {

// The PC's pictures for the control codes 0x01-0x1F; iconv's CP437 maps them to controls.
constexpr char32_t kControlPictures[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kHouse = U'\u2302';  // 0x7F

Glyph Question() {
  Glyph glyph;
  glyph.bytes[0] = '?';
  glyph.size = 1;
  return glyph;
}

// Encodes code points up to 0xFFFF in one to three bytes, enough for the pictures above: U+2302
// gives E2 8C 82.
Glyph Utf8Glyph(char32_t code) {
  Glyph glyph;
  auto put = [&glyph](unsigned value) { glyph.bytes[glyph.size++] = static_cast<char>(value); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
  return glyph;
}

// Converts `in` with `cd`; "?" when the target charset cannot hold it.
Glyph Convert(iconv_t cd, const char* in, std::size_t inSize) {
  // Back to the initial state, since the conversion before this one may have failed halfway with
  // the same `cd`.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  Glyph glyph;
  char* inPtr = const_cast<char*>(in);
  char* outPtr = glyph.bytes;
  std::size_t outLeft = Glyph::kMaxBytes;
  // The second call adds the bytes a stateful charset needs to return to its initial state, so
  // that each glyph stands alone. No output at all counts as a failure, which keeps every glyph at
  // one byte or more.
  if (iconv(cd, &inPtr, &inSize, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      outPtr == glyph.bytes) {
    return Question();
  }
  glyph.size = static_cast<std::uint8_t>(outPtr - glyph.bytes);
  return glyph;
}

bool IsUtf8(const char* charset) {
  return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

}  // namespace

GlyphTable Cp437ToUtf8() {
  GlyphTable table;
  for (int code = 0; code < 0x20; ++code) table[code] = Utf8Glyph(kControlPictures[code]);
  for (int code = 0x20; code < 0x7F; ++code) table[code] = Utf8Glyph(static_cast<char32_t>(code));
  table[0x7F] = Utf8Glyph(kHouse);
  iconv_t cd = iconv_open("UTF-8", "CP437");
  for (int code = 0x80; code < 0x100; ++code) {
    const char byte = static_cast<char>(code);
    // Without a converter the upper half is all question marks; the lower half needs none.
    table[code] = cd == reinterpret_cast<iconv_t>(-1) ? Question() : Convert(cd, &byte, 1);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

GlyphTable Cp437ToCharset(const char* charset) {
  GlyphTable table = Cp437ToUtf8();
  if (IsUtf8(charset)) return table;
  iconv_t cd = iconv_open(charset, "UTF-8");
  for (Glyph& glyph : table) {
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      // Safe to assign in place: Convert builds its result in a glyph of its own and reads the old
      // bytes before they are replaced.
      glyph = Convert(cd, glyph.bytes, glyph.size);
    } else if (glyph.size != 1) {
      glyph = Question();  // an unknown charset: keep plain ASCII only
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

}  // namespace morvane::platform
