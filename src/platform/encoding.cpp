#include "platform/encoding.h"

#include "platform/converters.h"

#include <cerrno>

namespace zen::platform {
namespace {

// One iconv conversion; invalid/unmappable input becomes `replacement` in the
// output encoding and the converter resynchronises one unit further on.
std::string run(std::string_view in, const char* from, const char* to, std::string_view replacement,
                size_t unit) {
  std::string out;
  if (in.empty()) return out;
  iconv_t cd = threadConverter(to, from);
  if (cd == kNoConverter) return std::string(in);
  out.reserve(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[4096];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid or unmappable) or EINVAL (incomplete at the end).
    out.append(replacement);
    size_t skip = std::min(unit, srcLeft);
    // A UTF-8 sequence is skipped whole so that one bad character gives one "?".
    if (unit == 1 && std::string_view(from) == "UTF-8") {
      unsigned char c = static_cast<unsigned char>(*src);
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      size_t i = 1;
      while (i < len && i < srcLeft && (static_cast<unsigned char>(src[i]) & 0xC0) == 0x80) ++i;
      skip = i;
    } else if (unit == 1 && std::string_view(from) == "CP932") {
      unsigned char c = static_cast<unsigned char>(*src);
      // A lead byte followed by a valid trail byte is one unmappable character.
      if (isSjisLead(c) && srcLeft >= 2) {
        unsigned char t = static_cast<unsigned char>(src[1]);
        if (t >= 0x40 && t <= 0xFC && t != 0x7F) skip = 2;
      }
    }
    src += skip;
    srcLeft -= skip;
  }
  // Flush any shift state.
  char* dst = buf;
  size_t dstLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf, static_cast<size_t>(dst - buf));
  return out;
}

std::u16string toU16(const std::string& bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return s;
}

std::string fromU16(std::u16string_view s) {
  std::string bytes(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  return bytes;
}

const std::string kQuestionU16{"?\0", 2};

}  // namespace

std::string convert(std::string_view bytes, const char* from, const char* to) {
  // The "?" standing for what cannot be converted is written in the target
  // encoding (without a byte-order mark), so a UTF-16 or UTF-32 result stays
  // aligned; an invalid input unit is skipped whole.
  const std::string one = run("?", "ASCII", to, "", 1);
  const std::string two = run("??", "ASCII", to, "", 1);
  const std::string replacement =
      two.size() > one.size() ? two.substr(one.size()) : std::string("?");
  const std::string_view source(from);
  const size_t unit = source.find("32") != std::string_view::npos   ? 4
                      : source.find("16") != std::string_view::npos ? 2
                                                                    : 1;
  return run(bytes, from, to, replacement, unit);
}

std::string utf8ToCp932(std::string_view utf8) { return run(utf8, "UTF-8", "CP932", "?", 1); }
std::string cp932ToUtf8(std::string_view sjis) { return run(sjis, "CP932", "UTF-8", "?", 1); }

std::u16string cp932ToUtf16(std::string_view sjis) {
  return toU16(run(sjis, "CP932", "UTF-16LE", kQuestionU16, 1));
}

std::string utf16ToCp932(std::u16string_view utf16) {
  return run(fromU16(utf16), "UTF-16LE", "CP932", "?", 2);
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  return run(fromU16(utf16), "UTF-16LE", "UTF-8", "?", 2);
}

// Decoded here rather than through iconv: the document text control turns
// every office document's XML into UTF-16 this way, and a converter opened per
// call cost it about a sixth of its time. Invalid input gives what the iconv
// path gives: one "?" per bad sequence, skipped as far as its lead byte claims
// and continuation bytes follow.
std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t have = 1;
    while (have < len && i + have < n && (p[i + have] & 0xC0) == 0x80) ++have;
    char32_t cp = 0;
    bool valid = have == len && len > 1 && c < 0xF8;
    if (valid) {
      cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
      const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      valid = cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (!valid) {
      out += u'?';
    } else if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i += have;
  }
  return out;
}

}  // namespace zen::platform
