// Japanese code conversion: recognises the input encoding by its bytes and
// converts with glibc iconv (the program's per-thread converters), writing never more than the caller's buffer holds.
#include "nkf32.h"

#include "platform/converters.h"
#include "platform/encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum class Encoding { Auto, Ascii, Sjis, Euc, Euc2004, Jis, Utf8, Utf16LE, Utf16BE };

struct Options {
  Encoding input = Encoding::Auto;
  Encoding output = Encoding::Sjis;
};

// Options are per thread so that two threads converting at once do not
// overwrite each other's settings between SetNkfOption and NkfConvert.
thread_local Options gOptions;

using Bytes = std::string_view;

inline unsigned char at(Bytes s, size_t i) { return static_cast<unsigned char>(s[i]); }

// --- recognising the input ----------------------------------------------

// Length of the valid UTF-8 sequence at i, or 0 when it is invalid
// (overlong forms, surrogates and values above U+10FFFF included).
size_t utf8Length(Bytes s, size_t i) {
  unsigned char c = at(s, i);
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  unsigned char c1 = at(s, i + 1);
  if (c1 < lo || c1 > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if ((at(s, i + k) & 0xC0) != 0x80) return 0;
  return len;
}

bool isUtf8(Bytes s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

using zen::platform::isSjisLead;
bool isSjisTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool isEucByte(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

// Length of the Shift_JIS character at i, or 0 when the bytes are no character.
size_t sjisLength(Bytes s, size_t i) {
  unsigned char c = at(s, i);
  if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) return 1;
  if (isSjisLead(c) && i + 1 < s.size() && isSjisTrail(at(s, i + 1))) return 2;
  return 0;
}

// Length of the EUC-JP character at i, or 0 when the bytes are no character.
size_t eucLength(Bytes s, size_t i) {
  unsigned char c = at(s, i);
  if (c < 0x80) return 1;
  if (c == 0x8E) return i + 1 < s.size() && at(s, i + 1) >= 0xA1 && at(s, i + 1) <= 0xDF ? 2 : 0;
  if (c == 0x8F) return i + 2 < s.size() && isEucByte(at(s, i + 1)) && isEucByte(at(s, i + 2)) ? 3 : 0;
  if (isEucByte(c)) return i + 1 < s.size() && isEucByte(at(s, i + 1)) ? 2 : 0;
  return 0;
}

// How well the bytes read as Shift_JIS or EUC-JP: fewer invalid bytes first,
// then more of the characters Japanese prose is made of (kana, punctuation,
// common kanji).
struct Fit {
  size_t errors = 0;
  size_t score = 0;
};

Fit sjisFit(Bytes s) {
  Fit f;
  for (size_t i = 0; i < s.size();) {
    size_t n = sjisLength(s, i);
    if (n == 0) {
      ++f.errors;
      ++i;
      continue;
    }
    if (n == 2) {
      unsigned char c = at(s, i), d = at(s, i + 1);
      if ((c == 0x82 && d >= 0x9F && d <= 0xF1) || (c == 0x83 && d >= 0x40 && d <= 0x96))
        f.score += 4;
      else if (c == 0x81 || (c >= 0x88 && c <= 0x9F))
        f.score += 2;
    } else if (at(s, i) >= 0xA6 && at(s, i) <= 0xDF) {
      // Half-width katakana letters: two of them weigh what the EUC-JP kanji
      // they also read as weighs, so runs of them tie and stay Shift_JIS,
      // while EUC-JP text with kana (0xA4 or 0xA5 first, half-width
      // punctuation here) still wins.
      f.score += 1;
    }
    i += n;
  }
  return f;
}

Fit eucFit(Bytes s) {
  Fit f;
  for (size_t i = 0; i < s.size();) {
    size_t n = eucLength(s, i);
    if (n == 0) {
      ++f.errors;
      ++i;
      continue;
    }
    if (n == 2 && at(s, i) != 0x8E) {
      unsigned char c = at(s, i);
      // Kana pairs weigh most: as Shift_JIS the same bytes would be
      // half-width punctuation (0xA4 "､", 0xA5 "･") before every character.
      if (c == 0xA4 || c == 0xA5)
        f.score += 6;
      else if (c == 0xA1 || (c >= 0xB0 && c <= 0xCF))
        f.score += 2;
    }
    i += n;
  }
  return f;
}

bool hasJisEscape(Bytes s) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (at(s, i) == 0x1B && (s[i + 1] == '$' || s[i + 1] == '(')) return true;
  return false;
}

// The input encoding and the number of byte-order-mark bytes to skip.
Encoding recognise(Bytes s, size_t& skip) {
  skip = 0;
  if (s.size() >= 2 && at(s, 0) == 0xFF && at(s, 1) == 0xFE) {
    skip = 2;
    return Encoding::Utf16LE;
  }
  if (s.size() >= 2 && at(s, 0) == 0xFE && at(s, 1) == 0xFF) {
    skip = 2;
    return Encoding::Utf16BE;
  }
  if (s.size() >= 3 && at(s, 0) == 0xEF && at(s, 1) == 0xBB && at(s, 2) == 0xBF) {
    skip = 3;
    return Encoding::Utf8;
  }
  bool eightBit = false;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) {
      eightBit = true;
      break;
    }
  if (!eightBit) return hasJisEscape(s) ? Encoding::Jis : Encoding::Ascii;
  if (isUtf8(s)) return Encoding::Utf8;
  Fit sj = sjisFit(s), euc = eucFit(s);
  if (sj.errors != euc.errors) return sj.errors < euc.errors ? Encoding::Sjis : Encoding::Euc;
  // On a tie Shift_JIS, the platform's own encoding, wins.
  return euc.score > sj.score ? Encoding::Euc : Encoding::Sjis;
}

// --- conversion into the bounded output ----------------------------------

const char* iconvName(Encoding e) {
  switch (e) {
    case Encoding::Sjis: return "CP932";
    case Encoding::Euc: return "EUC-JP-MS";
    case Encoding::Euc2004: return "EUC-JISX0213";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16LE: return "UTF-16LE";
    case Encoding::Utf16BE: return "UTF-16BE";
    default: return "ASCII";
  }
}

// Input bytes to skip after an invalid or unmappable character, so that one
// bad character gives one "?".
size_t badLength(Encoding from, Bytes s, size_t i) {
  size_t n = 0;
  switch (from) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: n = 2; break;
    case Encoding::Sjis: n = sjisLength(s, i); break;
    case Encoding::Euc:
    case Encoding::Euc2004: n = eucLength(s, i); break;
    case Encoding::Utf8: {
      // A lead byte and the continuation bytes that follow it.
      n = 1;
      while (n < 4 && i + n < s.size() && (at(s, i + n) & 0xC0) == 0x80) ++n;
      break;
    }
    default: n = 1;
  }
  if (n == 0) n = 1;
  return std::min(n, s.size() - i);
}

// Copies at most `cap` bytes, never ending inside a double-byte character.
size_t copyBounded(Bytes in, Encoding enc, char* out, size_t cap) {
  size_t n = std::min(in.size(), cap);
  if (n < in.size() && (enc == Encoding::Sjis || enc == Encoding::Euc || enc == Encoding::Utf8)) {
    size_t i = 0;
    while (i < in.size()) {
      size_t len = enc == Encoding::Sjis  ? sjisLength(in, i)
                   : enc == Encoding::Euc ? eucLength(in, i)
                                          : utf8Length(in, i);
      if (len == 0) len = 1;
      if (i + len > cap) break;
      i += len;
    }
    n = i;
  }
  std::memcpy(out, in.data(), n);
  return n;
}

// Converts `in` with iconv into out[0..cap); returns the bytes written. Stops
// early, at a whole character, when the output is full.
size_t convertBounded(Bytes in, Encoding from, Encoding to, char* out, size_t cap) {
  iconv_t cd = zen::platform::threadConverter(iconvName(to), iconvName(from));
  if (cd == zen::platform::kNoConverter) return copyBounded(in, from, out, cap);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out;
  size_t dstLeft = cap;
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // the output is full
    // EILSEQ or EINVAL: one "?" for the bad character, then go on.
    if (dstLeft == 0) break;
    *dst++ = '?';
    --dstLeft;
    size_t skip = badLength(from, in, static_cast<size_t>(src - in.data()));
    src += skip;
    srcLeft -= skip;
  }
  return static_cast<size_t>(dst - out);
}

// --- ISO-2022-JP ------------------------------------------------------------

// ISO-2022-JP decoded to UTF-8 by the program's one decoder; what cannot be
// decoded becomes "?".
std::string jisToUtf8(Bytes s) { return zen::platform::utf16ToUtf8(zen::platform::decodeIso2022Jp(s, u'?')); }

size_t convert(Bytes in, char* out, size_t cap) {
  size_t skip = 0;
  Encoding from = gOptions.input;
  Encoding to = gOptions.output;
  if (from == Encoding::Auto) {
    from = recognise(in, skip);
  } else if (from == Encoding::Utf8 && in.substr(0, 3) == "\xEF\xBB\xBF") {
    skip = 3;
  }
  in.remove_prefix(skip);
  if (from == Encoding::Utf16LE || from == Encoding::Utf16BE) {
    // A NUL-terminated text ends early when a code unit holds a 0x00 byte;
    // an odd last byte is half a character.
    if (in.size() % 2 != 0 && cap > 0) {
      size_t n = convertBounded(in.substr(0, in.size() - 1), from, to, out, cap);
      if (n < cap) out[n++] = '?';
      return n;
    }
  }
  if (from == Encoding::Ascii || from == to) return copyBounded(in, from, out, cap);
  if (from == Encoding::Jis) {
    std::string utf8 = jisToUtf8(in);
    if (to == Encoding::Utf8) return copyBounded(utf8, to, out, cap);
    return convertBounded(utf8, Encoding::Utf8, to, out, cap);
  }
  return convertBounded(in, from, to, out, cap);
}

}  // namespace

extern "C" {

void GetNkfVersion(char* version) {
  if (version == nullptr) return;
  static const char kVersion[] = "nkf32 for Zenbrix 1.0";
  static_assert(sizeof kVersion <= NKF_VERSION_SIZE);
  std::memcpy(version, kVersion, sizeof kVersion);
}

int SetNkfOption(const char* options) {
  if (options == nullptr) return -1;
  Options next;
  bool inFlag = false;
  for (const char* p = options; *p != '\0'; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t') {
      inFlag = false;
      continue;
    }
    if (c == '-' && !inFlag) {
      inFlag = true;
      continue;
    }
    if (!inFlag) return -1;
    switch (c) {
      case 's': next.output = Encoding::Sjis; break;
      case 'e': next.output = Encoding::Euc; break;
      case 'w': next.output = Encoding::Utf8; break;
      case 'S': next.input = Encoding::Sjis; break;
      case 'E': next.input = Encoding::Euc; break;
      case 'J': next.input = Encoding::Jis; break;
      case 'W': next.input = Encoding::Utf8; break;
      default: return -1;
    }
  }
  gOptions = next;
  return 0;
}

void NkfConvert(char* out, const char* in) {
  if (out == nullptr) return;
  if (in == nullptr) {
    out[0] = '\0';
    return;
  }
  size_t len = std::strlen(in);
  size_t cap = 6 * len;  // the caller's buffer holds cap + 1 bytes
  try {
    size_t n = convert(Bytes(in, len), out, cap);
    out[n] = '\0';
  } catch (...) {
    out[0] = '\0';
  }
}

}  // extern "C"
