#include "codepage.h"

#include "platform/converters.h"
#include "platform/encoding.h"

#include <algorithm>
#include <bit>
#include <cerrno>

namespace rtfconv {
namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
using zen::platform::kNoConverter;
using zen::platform::threadConverter;

// Runs `in` through `cd` and appends the result to `out`; returns false at an
// input sequence the converter rejects (`in` then points at it) or at an
// incomplete sequence at the end (`in` is then empty).
template <class Out>
bool pass(iconv_t cd, const char*& in, std::size_t& inLeft, Out& out, bool& incomplete) {
  alignas(char16_t) char buf[4096];
  incomplete = false;
  while (inLeft > 0) {
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    std::size_t r = iconv(cd, const_cast<char**>(&in), &inLeft, &o, &oLeft);
    const std::size_t made = sizeof buf - oLeft;
    out.append(reinterpret_cast<const typename Out::value_type*>(buf), made / sizeof(typename Out::value_type));
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) {
      in += inLeft;
      inLeft = 0;
      incomplete = true;
    }
    return false;
  }
  return true;
}

template <class Out>
void finish(iconv_t cd, Out& out) {
  alignas(char16_t) char buf[64];
  char* o = buf;
  std::size_t oLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(reinterpret_cast<const typename Out::value_type*>(buf),
             (sizeof buf - oLeft) / sizeof(typename Out::value_type));
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string codePageName(int codePage) {
  switch (codePage) {
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 20932:
    case 51932: return "EUC-JP";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 65001: return "UTF-8";
    default: break;
  }
  if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage == 28605) return "ISO-8859-15";
  return "CP" + std::to_string(codePage);
}

bool codePageAvailable(int codePage) {
  if (codePage <= 0) return false;
  const std::string name = codePageName(codePage);
  return threadConverter(kUtf16, name.c_str()) != kNoConverter && threadConverter(name.c_str(), kUtf16) != kNoConverter;
}

bool isDoubleByte(int codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

bool isLeadByte(int codePage, unsigned char b) {
  switch (codePage) {
    case 932: return zen::platform::isSjisLead(b);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default: return false;
  }
}

int charsetCodePage(int charset) {
  switch (charset) {
    case 0: return 1252;    // ANSI
    case 2: return 1252;    // Symbol: its glyphs have no code page of their own
    case 77: return 10000;  // Macintosh
    case 128: return 932;   // Shift_JIS
    case 129: return 949;   // Hangul
    case 130: return 1361;  // Johab
    case 134: return 936;   // GB2312
    case 136: return 950;   // Big5
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 163: return 1258;  // Vietnamese
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 204: return 1251;  // Russian
    case 222: return 874;   // Thai
    case 238: return 1250;  // Eastern European
    case 254: return 437;   // PC 437
    case 255: return 850;   // OEM
    default: return 0;      // 1 (default) and anything unknown
  }
}

void Decoder::decode(std::string_view bytes, int codePage, std::u16string& out) {
  iconv_t cd = codePage > 0 ? threadConverter(kUtf16, codePageName(codePage).c_str()) : kNoConverter;
  if (cd == kNoConverter) {
    for (char c : bytes) out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?';
    return;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const char* in = bytes.data();
  std::size_t inLeft = bytes.size();
  bool incomplete = false;
  while (!pass(cd, in, inLeft, out, incomplete)) {
    out += u'?';
    if (incomplete) break;
    ++in;  // skip the byte the code page rejects and go on after it
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  finish(cd, out);
}

bool encode(std::u16string_view text, int codePage, std::string& out) {
  if (codePage <= 0) return false;
  iconv_t cd = threadConverter(codePageName(codePage).c_str(), kUtf16);
  if (cd == kNoConverter) return false;
  const char* in = reinterpret_cast<const char*>(text.data());
  std::size_t inLeft = text.size() * sizeof(char16_t);
  bool incomplete = false;
  while (!pass(cd, in, inLeft, out, incomplete)) {
    if (!incomplete) {
      // Skip the character the code page lacks (a whole surrogate pair, or a
      // lone surrogate) and put a question mark in its place.
      const char16_t* unit = reinterpret_cast<const char16_t*>(in);
      std::size_t skip = 1;
      if (inLeft >= 4 && isHighSurrogate(unit[0]) && isLowSurrogate(unit[1])) skip = 2;
      skip = std::min(skip * sizeof(char16_t), inLeft);
      in += skip;
      inLeft -= skip;
    }
    static const char16_t question = u'?';
    const char* q = reinterpret_cast<const char*>(&question);
    std::size_t qLeft = sizeof question;
    bool ignored = false;
    pass(cd, q, qLeft, out, ignored);
    if (incomplete) break;
  }
  finish(cd, out);
  return true;
}

}  // namespace rtfconv
