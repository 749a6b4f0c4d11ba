#include "platform/encoding.h"

#include "platform/converters.h"

#include <bit>
#include <cerrno>

namespace zen::platform {
namespace {

// One iconv conversion; invalid/unmappable input becomes `replacement` in the
// output encoding and the converter resynchronises one unit further on.
std::string run(std::string_view in, const char* from, const char* to, std::string_view replacement, size_t unit) {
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

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A JIS X 0208 code (both bytes 0x21..0x7E) as its Shift_JIS bytes.
void appendJisAsSjis(unsigned char j1, unsigned char j2, std::string& out) {
  unsigned s1 = ((j1 - 0x21u) >> 1) + 0x81u;
  if (s1 > 0x9F) s1 += 0x40;
  unsigned s2;
  if (j1 & 1) {
    s2 = j2 + 0x1Fu;
    if (s2 >= 0x7F) ++s2;
  } else {
    s2 = j2 + 0x7Eu;
  }
  out += static_cast<char>(s1);
  out += static_cast<char>(s2);
}

}  // namespace

std::string convert(std::string_view bytes, const char* from, const char* to) {
  // The "?" standing for what cannot be converted is written in the target
  // encoding (without a byte-order mark), so a UTF-16 or UTF-32 result stays
  // aligned; an invalid input unit is skipped whole.
  const std::string one = run("?", "ASCII", to, "", 1);
  const std::string two = run("??", "ASCII", to, "", 1);
  const std::string replacement = two.size() > one.size() ? two.substr(one.size()) : std::string("?");
  const std::string_view source(from);
  const size_t unit = source.find("32") != std::string_view::npos   ? 4
                      : source.find("16") != std::string_view::npos ? 2
                                                                    : 1;
  return run(bytes, from, to, replacement, unit);
}

std::string utf8ToCp932(std::string_view utf8) { return run(utf8, "UTF-8", "CP932", "?", 1); }
std::string cp932ToUtf8(std::string_view sjis) { return run(sjis, "CP932", "UTF-8", "?", 1); }

std::u16string cp932ToUtf16(std::string_view sjis) { return toU16(run(sjis, "CP932", "UTF-16LE", kQuestionU16, 1)); }

std::string utf16ToCp932(std::u16string_view utf16) { return run(fromU16(utf16), "UTF-16LE", "CP932", "?", 2); }

std::string utf16ToUtf8(std::u16string_view utf16) { return run(fromU16(utf16), "UTF-16LE", "UTF-8", "?", 2); }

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

bool decodeToUtf16(std::string_view in, const char* from, std::u16string& out, char16_t replacement) {
  const iconv_t cd = threadConverter(std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE", from);
  if (cd == kNoConverter) return false;
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  std::size_t used = out.size();
  // Room for one unit per byte, which every encoding read here keeps to.
  out.resize(used + in.size() + 16);
  auto convert = [&](char** from, std::size_t* fromLeft) {
    while (true) {
      char* dst = reinterpret_cast<char*>(out.data() + used);
      std::size_t room = (out.size() - used) * sizeof(char16_t);
      const std::size_t r = iconv(cd, from, fromLeft, &dst, &room);
      const int error = errno;
      used = static_cast<std::size_t>(reinterpret_cast<char16_t*>(dst) - out.data());
      if (r == static_cast<std::size_t>(-1) && error == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      return r != static_cast<std::size_t>(-1);
    }
  };
  while (left > 0) {
    if (convert(&src, &left)) continue;
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = replacement;
    ++src;
    --left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a clean state after the bad byte
  }
  convert(nullptr, nullptr);  // the end of a stateful input
  out.resize(used);
  return true;
}

std::u16string decodeIso2022Jp(std::string_view in, char16_t replacement) {
  enum class Set { Ascii, Kana, Jis0208, Jis0212, Jis0213Plane1, Jis0213Plane2 };
  Set set = Set::Ascii;
  bool shiftOut = false;
  std::u16string out;
  std::string sjis;  // pending text as CP932 bytes, decoded in one go
  auto flush = [&] {
    out += cp932ToUtf16(sjis);
    sjis.clear();
  };
  auto isGraphic = [](unsigned char b) { return b >= 0x21 && b <= 0x7E; };

  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == 0x1B) {
      const std::string_view rest = in.substr(i + 1, 3);
      struct Escape {
        std::string_view seq;
        Set set;
      };
      static const Escape kEscapes[] = {
          {"(B", Set::Ascii},    {"(J", Set::Ascii},          {"(H", Set::Ascii},          {"(I", Set::Kana},
          {"$@", Set::Jis0208},  {"$B", Set::Jis0208},        {"$(B", Set::Jis0208},       {"$(@", Set::Jis0208},
          {"$(D", Set::Jis0212}, {"$(O", Set::Jis0213Plane1}, {"$(Q", Set::Jis0213Plane1}, {"$(P", Set::Jis0213Plane2},
      };
      bool known = false;
      for (const Escape& e : kEscapes) {
        if (startsWith(rest, e.seq)) {
          set = e.set;
          shiftOut = false;
          i += e.seq.size();
          known = true;
          break;
        }
      }
      // "ESC & @" announces a revised JIS X 0208 and changes nothing; other
      // escapes are dropped with their introducer.
      if (!known && startsWith(rest, "&@")) i += 2;
      continue;
    }
    if (c == 0x0E) {
      shiftOut = true;
      continue;
    }
    if (c == 0x0F) {
      shiftOut = false;
      continue;
    }
    if (c >= 0x80) {
      // Raw 8-bit bytes in a JIS text are Shift_JIS written by a careless mailer.
      sjis += static_cast<char>(c);
      if (isSjisLead(c) && i + 1 < in.size()) sjis += in[++i];
      continue;
    }
    if ((shiftOut || set == Set::Kana) && c >= 0x21 && c <= 0x5F) {
      sjis += static_cast<char>(c + 0x80);
      continue;
    }
    const bool doubleByte =
        set == Set::Jis0208 || set == Set::Jis0212 || set == Set::Jis0213Plane1 || set == Set::Jis0213Plane2;
    if (doubleByte && !shiftOut && isGraphic(c) && i + 1 < in.size() &&
        isGraphic(static_cast<unsigned char>(in[i + 1]))) {
      const auto c2 = static_cast<unsigned char>(in[++i]);
      if (set == Set::Jis0208) {
        appendJisAsSjis(c, c2, sjis);
        continue;
      }
      flush();
      std::string euc;
      if (set != Set::Jis0213Plane1) euc += '\x8F';
      euc += static_cast<char>(c | 0x80);
      euc += static_cast<char>(c2 | 0x80);
      // One code is one character: a code the converter rejects is one
      // replacement, not a replacement and then its last two bytes read anew.
      constexpr char16_t kRejected = 0xFFFF;  // a noncharacter: no decoder gives it
      std::u16string one;
      const bool known = decodeToUtf16(euc, set == Set::Jis0212 ? "EUC-JP-MS" : "EUC-JISX0213", one, kRejected);
      out +=
          known && !one.empty() && one.find(kRejected) == std::u16string::npos ? one : std::u16string(1, replacement);
      continue;
    }
    sjis += static_cast<char>(c);
  }
  flush();
  return out;
}

}  // namespace zen::platform
