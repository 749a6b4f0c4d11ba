#include "extract/jcode.h"

#include "extract/nkf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zen::extract {

JCode detectJcode(std::string_view text) {
  const size_t L = text.size();
  // Bytes are numbered from 1; reading past the end gives 0 (no rule fires on it).
  auto b = [&](size_t k) -> unsigned { return k >= 1 && k <= L ? static_cast<unsigned char>(text[k - 1]) : 0u; };
  auto in = [](unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };

  // Control bytes near the start mark binary data at once.
  const size_t pre = std::min<size_t>(512, L == 0 ? 0 : L - 1);
  for (size_t k = 1; k <= pre; ++k) {
    unsigned c = b(k);
    if (c < 0x08 || c == 0xFF) return kJcodeBinary;
  }

  int code = kJcodeAscii;
  size_t i = 1;
  while ((code == kJcodeAscii || code == kJcodeEucOrSjis) && i < L) {
    unsigned c = b(i);
    if (c == 0x1B) {
      if (b(++i) == '$') {
        unsigned d = b(++i);
        if (d == 'B')
          code = kJcodeJis;
        else if (d == 0x40)
          code = kJcodeJisOld;
      }
    } else if (c < 0x08 || c == 0xFF) {
      code = kJcodeBinary;
    } else if (c <= 0x7F) {
      // ASCII
    } else if (in(c, 0x81, 0x8D) || in(c, 0x8F, 0x9F)) {
      code = kJcodeSjis;
    } else if (c == 0x8E) {
      unsigned d = b(++i);
      if (in(d, 0x40, 0x7E) || in(d, 0x80, 0xA0) || in(d, 0xE0, 0xFC))
        code = kJcodeSjis;
      else if (in(d, 0xA1, 0xDF))
        code = kJcodeEucOrSjis;
    } else if (in(c, 0xA1, 0xDF)) {
      unsigned d = b(++i);
      if (in(d, 0xF0, 0xFE)) {
        code = kJcodeEuc;
      } else if (in(d, 0xA1, 0xDF)) {
        code = kJcodeEucOrSjis;
      } else if (in(d, 0xE0, 0xEF)) {
        code = kJcodeEucOrSjis;
        // Read on while the bytes may still be either encoding.
        ++i;
        while (i <= L && b(i) >= 0x40 && code == kJcodeEucOrSjis) {
          unsigned x = b(i);
          if (in(x, 0x81, 0x8D) || in(x, 0x8F, 0x9C))
            code = kJcodeSjis;
          else if (x == 0xFD || x == 0xFE)
            code = kJcodeEuc;
          ++i;
        }
      } else if (d <= 0x9F) {
        code = kJcodeSjis;
      }
    } else if (in(c, 0xE0, 0xEF)) {
      unsigned d = b(++i);
      if (in(d, 0x40, 0x7E) || in(d, 0x80, 0xA0))
        code = kJcodeSjis;
      else if (d == 0xFD || d == 0xFE)
        code = kJcodeEuc;
      else if (in(d, 0xA1, 0xFC))
        code = kJcodeEucOrSjis;
    } else if (in(c, 0xF0, 0xFE)) {
      code = kJcodeEuc;
    }
    // 0x80 and 0xA0 decide nothing.
    ++i;
  }
  return static_cast<JCode>(code);
}

std::string nkfConvert(const std::string& text, const char* options) {
  if (text.empty()) return {};
  nkf::SetNkfOption(options);
  if (!nkf::converterBound()) {
    // The fallback reports and writes nothing; the reader goes on with the
    // text as it was.
    char none[1] = {0};
    nkf::NkfConvert(none, text.c_str());
    return text;
  }
  const size_t len = std::strlen(text.c_str());
  if (len > (SIZE_MAX - 1) / 6) throw std::bad_alloc();
  // The component may write six times the input and a NUL. The buffer is left
  // uninitialised so that only the pages it really writes are touched.
  const size_t size = 6 * len + 1;
  auto out = std::make_unique_for_overwrite<char[]>(size);
  out[0] = '\0';
  out[size - 1] = '\0';
  nkf::NkfConvert(out.get(), text.c_str());
  return std::string(out.get(), strnlen(out.get(), size));
}

}  // namespace zen::extract
