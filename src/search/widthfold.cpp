#include "search/widthfold.h"

#include "platform/encoding.h"

#include <bitset>

namespace zen::search {
namespace {

constexpr bool isLead(unsigned char c) { return platform::isSjisLead(c); }

// The standard JIS X 0208 to Shift_JIS transformation, as a big-endian pair.
constexpr std::uint16_t jisToSjis(unsigned row, unsigned col) {
  unsigned s1 = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  unsigned s2 = col + ((row & 1) ? (col >= 0x60 ? 0x20 : 0x1F) : 0x7E);
  return static_cast<std::uint16_t>((s1 << 8) | s2);
}

// Half-width katakana 0xA6-0xDD (0xB0 is the long-vowel mark, a symbol) and
// their column in the katakana row (row 5) of JIS X 0208.
constexpr unsigned char kKanaCol[] = {
    0x72,                          // ｦ ヲ
    0x21, 0x23, 0x25, 0x27, 0x29,  // ｧｨｩｪｫ ァィゥェォ
    0x63, 0x65, 0x67, 0x43,        // ｬｭｮｯ ャュョッ
    0,                             // ｰ (symbol table)
    0x22, 0x24, 0x26, 0x28, 0x2A,  // ｱ-ｵ
    0x2B, 0x2D, 0x2F, 0x31, 0x33,  // ｶ-ｺ
    0x35, 0x37, 0x39, 0x3B, 0x3D,  // ｻ-ｿ
    0x3F, 0x41, 0x44, 0x46, 0x48,  // ﾀ-ﾄ
    0x4A, 0x4B, 0x4C, 0x4D, 0x4E,  // ﾅ-ﾉ
    0x4F, 0x52, 0x55, 0x58, 0x5B,  // ﾊ-ﾎ
    0x5E, 0x5F, 0x60, 0x61, 0x62,  // ﾏ-ﾓ
    0x64, 0x66, 0x68,              // ﾔﾕﾖ
    0x69, 0x6A, 0x6B, 0x6C, 0x6D,  // ﾗ-ﾛ
    0x6F, 0x73,                    // ﾜﾝ
};
constexpr unsigned char kKanaFirst = 0xA6;
constexpr unsigned char kKanaLast = 0xDD;
static_assert(sizeof kKanaCol == kKanaLast - kKanaFirst + 1);

// The katakana that take a voicing mark: ｶ-ﾄ and ﾊ-ﾎ.
constexpr bool takesMark(unsigned char b) { return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE); }

constexpr unsigned char kDakuten = 0xDE;     // ﾞ
constexpr unsigned char kHandakuten = 0xDF;  // ﾟ
constexpr bool isMark(unsigned char b) { return b == kDakuten || b == kHandakuten; }
constexpr std::uint16_t kWideDakuten = jisToSjis(0x21, 0x2B);     // ゛
constexpr std::uint16_t kWideHandakuten = jisToSjis(0x21, 0x2C);  // ゜

struct Symbol {
  unsigned char half;
  unsigned char col;  // row 1 of JIS X 0208
};
constexpr Symbol kSymbols[] = {
    {' ', 0x21},  {'!', 0x2A}, {'"', 0x49}, {'#', 0x74}, {'$', 0x70},  {'%', 0x73}, {'&', 0x75},  {'\'', 0x47},
    {'(', 0x4A},  {')', 0x4B}, {'=', 0x61}, {'`', 0x46}, {'|', 0x43},  {'-', 0x5D}, {'^', 0x30},  {'\\', 0x6F},
    {'~', 0x31},  {'{', 0x50}, {'@', 0x77}, {'[', 0x56}, {'+', 0x5C},  {'*', 0x76}, {'}', 0x51},  {';', 0x28},
    {':', 0x27},  {']', 0x57}, {'<', 0x63}, {'>', 0x64}, {'?', 0x29},  {'_', 0x32}, {0xA4, 0x22}, {0xA1, 0x23},
    {0xA5, 0x26}, {',', 0x24}, {'.', 0x25}, {'/', 0x3F}, {0xB0, 0x3C},
};
static_assert(sizeof kSymbols / sizeof kSymbols[0] == 37);

// The full-width character of a single byte, 0 when it has none.
constexpr std::uint16_t wideOf(unsigned char b) {
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return jisToSjis(0x23, b);
  if (b >= kKanaFirst && b <= kKanaLast && kKanaCol[b - kKanaFirst] != 0)
    return jisToSjis(0x25, kKanaCol[b - kKanaFirst]);
  for (const Symbol& s : kSymbols)
    if (s.half == b) return jisToSjis(0x21, s.col);
  return 0;
}

// The voiced (ﾞ) or semi-voiced (ﾟ) form: one or two places on in the row.
constexpr std::uint16_t voiced(unsigned char kana, unsigned char mark) {
  return jisToSjis(0x25, kKanaCol[kana - kKanaFirst] + (mark == kDakuten ? 1 : 2));
}

// Every two-byte character that width folding can produce.
const std::bitset<65536>& foldResults() {
  static const std::bitset<65536> results = [] {
    std::bitset<65536> r;
    for (unsigned b = 0; b < 256; ++b) {
      auto c = static_cast<unsigned char>(b);
      if (std::uint16_t w = wideOf(c)) r.set(w);
      if (c >= kKanaFirst && c <= kKanaLast && takesMark(c)) {
        r.set(voiced(c, kDakuten));
        r.set(voiced(c, kHandakuten));
      }
    }
    r.set(kWideDakuten);
    r.set(kWideHandakuten);
    return r;
  }();
  return results;
}

enum Kind : std::uint8_t { kCopy, kLead, kWide, kKanaMarked, kKanaPlain };

}  // namespace

Folder::Folder(bool lowerAscii, bool width) : lower_(lowerAscii), width_(width) {
  for (unsigned b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    kind_[b] = kCopy;
    wide_[b] = 0;
    single_[b] = c;
    if (isLead(c)) {
      kind_[b] = kLead;
      continue;
    }
    unsigned char folded = (lower_ && c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
    single_[b] = folded;
    if (!width_) continue;
    if (std::uint16_t w = wideOf(folded)) {
      wide_[b] = w;
      bool kana = folded >= kKanaFirst && folded <= kKanaLast && folded != 0xB0;
      kind_[b] = !kana ? kWide : takesMark(folded) ? kKanaMarked : kKanaPlain;
    }
  }
  for (unsigned b = 0; b < 256; ++b) {
    Step& s = step_[b];
    switch (kind_[b]) {
      case kLead: s = Step{2, 2, static_cast<std::uint8_t>(b), 0, 1}; break;
      case kWide:
        s = Step{1, 2, static_cast<std::uint8_t>(wide_[b] >> 8), static_cast<std::uint8_t>(wide_[b] & 0xFF), 0};
        break;
      default:  // copies; the katakana never take this path
        s = Step{1, 1, single_[b], 0, 0};
        break;
    }
  }
}

std::size_t Folder::foldInto(std::string_view text, std::size_t from, std::size_t until, char* out,
                             std::size_t& written) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (until > n) until = n;
  char* o = out;
  auto put2 = [&o](std::uint16_t w) {
    *o++ = static_cast<char>(w >> 8);
    *o++ = static_cast<char>(w & 0xFF);
  };
  std::size_t i = from;
  // While the byte after i exists, characters need no bounds checks, and
  // the common kinds go without branches on the kind.
  const std::size_t fast = n > 0 && until > n - 1 ? n - 1 : until;
  while (i < fast) {
    unsigned char b = p[i];
    if (kind_[b] >= kKanaMarked) {
      unsigned char next = p[i + 1];
      if (isMark(next)) {
        if (kind_[b] == kKanaMarked) {
          put2(voiced(single_[b], next));
        } else {
          put2(wide_[b]);
          put2(next == kDakuten ? kWideDakuten : kWideHandakuten);
        }
        i += 2;
      } else {
        put2(wide_[b]);
        i += 1;
      }
      continue;
    }
    const Step& s = step_[b];
    o[0] = static_cast<char>(s.out0);
    o[1] = static_cast<char>(s.second ? p[i + 1] : s.out1);
    o += s.out;
    i += s.in;
  }
  while (i < until) {
    unsigned char b = p[i];
    switch (kind_[b]) {
      case kCopy:
        *o++ = static_cast<char>(single_[b]);
        ++i;
        break;
      case kLead:
        *o++ = static_cast<char>(b);
        if (i + 1 < n) {
          *o++ = static_cast<char>(p[i + 1]);
          i += 2;
        } else {
          ++i;
        }
        break;
      case kWide:
        put2(wide_[b]);
        ++i;
        break;
      case kKanaMarked:
        if (i + 1 < n && isMark(p[i + 1])) {
          put2(voiced(single_[b], p[i + 1]));
          i += 2;
        } else {
          put2(wide_[b]);
          ++i;
        }
        break;
      case kKanaPlain:
        put2(wide_[b]);
        ++i;
        if (i < n && isMark(p[i])) {
          put2(p[i] == kDakuten ? kWideDakuten : kWideHandakuten);
          ++i;
        }
        break;
    }
  }
  written = static_cast<std::size_t>(o - out);
  return i;
}

std::size_t Folder::fold(std::string_view text, std::size_t from, std::size_t until, std::string& out) const {
  if (until > text.size()) until = text.size();
  if (from >= until) return from;
  std::size_t base = out.size();
  out.resize(base + maxFolded(until - from));
  std::size_t written = 0;
  std::size_t next = foldInto(text, from, until, out.data() + base, written);
  out.resize(base + written);
  return next;
}

void Folder::advance(std::string_view text, Cursor& c, std::size_t folded) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (!width_) {  // lower-casing keeps every byte in place
    if (folded > c.folded) {
      c.original += folded - c.folded;
      c.folded = folded;
    }
    return;
  }
  while (c.folded < folded && c.original < n) {
    if (c.inUnit) {  // the mark of ｳﾞ, folded to ゛
      c.folded += 2;
      c.original += 1;
      c.inUnit = false;
      continue;
    }
    unsigned char b = p[c.original];
    switch (kind_[b]) {
      case kCopy:
        c.folded += 1;
        c.original += 1;
        break;
      case kLead: {
        std::size_t len = c.original + 1 < n ? 2 : 1;
        c.folded += len;
        c.original += len;
        break;
      }
      case kWide:
        c.folded += 2;
        c.original += 1;
        break;
      case kKanaMarked:
        c.folded += 2;
        c.original += (c.original + 1 < n && isMark(p[c.original + 1])) ? 2 : 1;
        break;
      case kKanaPlain:
        c.folded += 2;
        c.original += 1;
        c.inUnit = c.original < n && isMark(p[c.original]);
        break;
    }
  }
}

std::size_t Folder::originalOffset(std::string_view text, std::size_t from, std::size_t folded, bool wholeUnits) const {
  Cursor c = cursorAt(from);
  advance(text, c, folded);
  return (wholeUnits && c.inUnit) ? c.original - 1 : c.original;
}

bool Folder::absorbsMark(unsigned char b) const { return kind_[b] == kKanaMarked || kind_[b] == kKanaPlain; }

bool Folder::affects(std::string_view foldedKeyword) const {
  const auto* p = reinterpret_cast<const unsigned char*>(foldedKeyword.data());
  const std::size_t n = foldedKeyword.size();
  const auto& results = foldResults();
  for (std::size_t i = 0; i < n;) {
    unsigned char b = p[i];
    if (isLead(b) && i + 1 < n) {
      if (width_ && results.test(static_cast<std::size_t>(b << 8 | p[i + 1]))) return true;
      i += 2;
      continue;
    }
    if (width_ && isMark(b)) return true;  // the text's katakana may absorb it
    if (lower_ && b >= 'a' && b <= 'z') return true;
    ++i;
  }
  return false;
}

std::string HenkanJ(std::string_view text) {
  static const Folder folder(false, true);
  std::string out;
  folder.fold(text, 0, text.size(), out);
  return out;
}

}  // namespace zen::search
