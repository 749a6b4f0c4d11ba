// Text recovery: every reading walks the bytes once, cuts them into lines at
// bytes that cannot belong to its encoding or at line ends, weighs every
// character by how much likelier it is in text than in binary data, and keeps
// the stretches of a line that weigh enough. Binary data read as Shift_JIS
// gives half-width katakana, level-2 kanji, ASCII and unassigned codes in
// about equal measure, and changes between one-byte and two-byte characters
// all the time; text is mostly kana and level-1 kanji.
#include "recovery.h"

#include "family.h"
#include "platform/encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>

namespace xdoc::recovery {
namespace {

namespace enc = zen::platform;

enum Class : unsigned char {
  kInvalid,  // cannot stand in text: ends the line
  kLineEnd,  // CR or LF
  kOther,    // a character, but not one Japanese or ASCII text is made of
  kAlnum,    // ASCII letter or digit
  kSpace,    // ASCII or ideographic space
  kPunct,    // other printable ASCII
  kTab,
  kHalfKana,   // half-width katakana
  kKana,       // hiragana, katakana
  kJpPunct,    // JIS row 1: Japanese punctuation and common signs
  kFullAlnum,  // full-width digits and letters
  kKanji1,     // JIS level 1 kanji
  kKanji2,     // JIS level 2 kanji
  kSymbol,     // Greek, Cyrillic, box drawing, circled numbers, other signs
  kRare,       // extension and user-defined characters
  kClassCount
};

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The class of a JIS row and cell as CP932 places them (rows above 94 are the
// Shift_JIS-only extension and user-defined areas).
Class classifyJis(int row, int cell) {
  if (cell < 1 || cell > 94) return kInvalid;
  switch (row) {
    case 1: return cell == 1 ? kSpace : kJpPunct;
    case 2:
      return in(cell, 1, 14) || in(cell, 26, 33) || in(cell, 42, 48) || in(cell, 60, 74) || in(cell, 82, 89) ||
                     cell == 94
                 ? kSymbol
                 : kInvalid;
    case 3: return in(cell, 16, 25) || in(cell, 33, 58) || in(cell, 65, 90) ? kFullAlnum : kInvalid;
    case 4: return cell <= 83 ? kKana : kInvalid;
    case 5: return cell <= 86 ? kKana : kInvalid;
    case 6: return in(cell, 1, 24) || in(cell, 33, 56) ? kSymbol : kInvalid;
    case 7: return in(cell, 1, 33) || in(cell, 49, 81) ? kSymbol : kInvalid;
    case 8: return cell <= 32 ? kSymbol : kInvalid;
    case 13: return in(cell, 1, 30) || in(cell, 32, 54) || in(cell, 63, 92) ? kSymbol : kInvalid;
    default: break;
  }
  if (in(row, 16, 46) || (row == 47 && cell <= 51)) return kKanji1;
  if (in(row, 48, 83) || (row == 84 && cell <= 6)) return kKanji2;
  if (in(row, 89, 92) || in(row, 95, 118) || (row == 119 && cell <= 12)) return kRare;
  return kInvalid;
}

void appendSjis(std::string& out, int row, int cell) {
  const int lead = ((row - 1) >> 1) + (row <= 62 ? 0x81 : 0xC1);
  int trail;
  if (row & 1)
    trail = cell + 0x3F + (cell >= 64 ? 1 : 0);
  else
    trail = cell + 0x9E;
  out += static_cast<char>(lead);
  out += static_cast<char>(trail);
}

Class asciiClass(unsigned c) {
  if (c == '\t') return kTab;
  if (c == '\r' || c == '\n') return kLineEnd;
  if (c < 0x20 || c >= 0x7F) return kInvalid;
  if (c == ' ') return kSpace;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return kAlnum;
  return kPunct;
}

// The class of every UTF-16 code unit, built once from the CP932 table so that
// a UTF-16 reading is judged exactly like the Shift_JIS one.
using UnicodeTable = std::array<unsigned char, 0x10000>;

const UnicodeTable& unicodeClasses() {
  static const std::unique_ptr<UnicodeTable> table = [] {
    auto t = std::make_unique<UnicodeTable>();
    t->fill(kInvalid);
    for (unsigned u = 0; u < 0x80; ++u) (*t)[u] = asciiClass(u);
    // Characters of Japanese and Western text that CP932 may lack: they stay
    // in the line (as "?") but do not count as text.
    const std::pair<unsigned, unsigned> textRanges[] = {
        {0x00A0, 0x00FF}, {0x2000, 0x2BFF}, {0x3000, 0x9FFF}, {0xF900, 0xFAFF}, {0xFF00, 0xFFEF}};
    for (auto [lo, hi] : textRanges)
      for (unsigned u = lo; u <= hi; ++u) (*t)[u] = kOther;
    // One conversion for the whole table, a line feed after each character
    // so that one the converter lacks cannot shift the rest.
    std::string sjis;
    std::vector<Class> classes;
    for (int row = 1; row <= 119; ++row) {
      if (in(row, 95, 114)) continue;  // user-defined: private use in Unicode
      for (int cell = 1; cell <= 94; ++cell) {
        const Class c = classifyJis(row, cell);
        if (c == kInvalid) continue;
        appendSjis(sjis, row, cell);
        sjis += '\n';
        classes.push_back(c);
      }
    }
    const std::u16string utf16 = enc::cp932ToUtf16(sjis);
    size_t k = 0, start = 0;
    for (size_t i = 0; i < utf16.size() && k < classes.size(); ++i) {
      if (utf16[i] != u'\n') continue;
      if (i == start + 1) {
        const unsigned u = utf16[start];
        if ((*t)[u] == kInvalid || (*t)[u] == kOther) (*t)[u] = classes[k];
      }
      ++k;
      start = i + 1;
    }
    for (unsigned u = 0xFF61; u <= 0xFF9F; ++u) (*t)[u] = kHalfKana;
    return t;
  }();
  return *table;
}

// How much likelier a character is in text than in binary data read the same
// way, as a natural logarithm: kana are about two hundred times likelier in
// text, half-width katakana sixty times likelier in noise. ASCII letters and
// spaces count as in ASCII text, the rest as in Japanese text with some ASCII.
// Measured against random bytes and phrases embedded in them.
constexpr std::array<double, kClassCount> kWeight = {
    0,      // kInvalid (never counted)
    0,      // kLineEnd (never counted)
    -4.0,   // kOther
    1.2,    // kAlnum
    2.7,    // kSpace
    -1.0,   // kPunct
    1.0,    // kTab
    -4.3,   // kHalfKana
    4.8,    // kKana
    3.7,    // kJpPunct
    2.6,    // kFullAlnum
    1.9,    // kKanji1
    -0.95,  // kKanji2
    -1.0,   // kSymbol
    -3.8,   // kRare
};

// Strings in binary files are terminated or stand between control bytes far
// more often than chance would have it, so the bytes around a stretch count.
constexpr double kTerminatedEdge = 3.0;  // NUL, CR, LF, the end of the data
constexpr double kControlEdge = 0.5;     // another control byte
constexpr double kOpenEdge = -0.5;       // a character that did not make the cut
// Text changes between single-byte and double-byte characters now and then;
// noise read as Shift_JIS does so every other character.
constexpr double kScriptChange = -1.5;
// A stretch is kept when it is e^11 (about 60,000) times likelier text than
// noise: about a dozen stray lines in a megabyte of random bytes, while text
// of a few kana or four kanji and more comes through. Two-kanji words alone
// between binary bytes ("目次") do not.
constexpr double kThreshold = 11.0;

double edge(unsigned c) {
  if (c == 0 || c == '\r' || c == '\n') return kTerminatedEdge;
  if (c < 0x20 && c != '\t') return kControlEdge;
  return kOpenEdge;
}

struct Segment {
  size_t begin = 0;  // byte range in the input
  size_t end = 0;
  double evidence = 0;
  std::string text;  // CP932
};

bool earlier(const Segment& a, const Segment& b) { return a.begin < b.begin; }

// One line of a reading, cut at its end into the stretches that read best as
// text: all maximal scoring subsequences of the character weights (Ruzzo and
// Tompa's algorithm, linear time), so stray bytes next to a string do not
// drown it and two strings joined by noise come out as two.
template <class Text>
class Line {
 public:
  // `unitBytes`: input bytes per unit of Text (1 for CP932, 2 for UTF-16).
  explicit Line(size_t unitBytes) : unitBytes_(unitBytes) {}

  // Starts a line at input offset `at`; `before` is the edge weight of the
  // byte in front of it.
  void start(size_t at, double before) {
    begin_ = at;
    before_ = before;
  }
  bool empty() const { return text_.empty(); }
  // A line is judged in pieces of at most this many characters, so that the
  // memory it takes stays small whatever the input.
  bool full() const { return chars_.size() >= kMaxLineChars; }
  Text& text() { return text_; }
  // Records one character whose units were just appended to text().
  void add(Class c, size_t units) {
    const bool blank = c == kSpace || c == kTab;
    double weight = kWeight[c];
    if (!blank) {
      const Script script = c == kAlnum || c == kPunct || c == kHalfKana ? kNarrow : kWide;
      if (script_ != kNone && script != script_) weight += kScriptChange;
      script_ = script;
    }
    chars_.push_back(Char{static_cast<std::uint32_t>(text_.size() - units), static_cast<float>(weight), blank});
  }

  // Ends the line; `after` is the edge weight of the byte that ends it.
  template <class Convert>
  void finish(double after, std::vector<Segment>& out, Convert convert) {
    for (const Stretch& s : maximalStretches()) {
      size_t visible = 0;
      for (size_t k = s.first; k <= s.last; ++k) visible += chars_[k].blank ? 0 : 1;
      const double evidence =
          s.score + (s.first == 0 ? before_ : kOpenEdge) + (s.last + 1 == chars_.size() ? after : kOpenEdge);
      if (visible < 2 || evidence < kThreshold) continue;
      const size_t from = chars_[s.first].pos;
      const size_t to = s.last + 1 < chars_.size() ? chars_[s.last + 1].pos : text_.size();
      Text part = text_.substr(from, to - from);
      out.push_back(Segment{begin_ + from * unitBytes_, begin_ + to * unitBytes_, evidence, convert(part)});
    }
    text_.clear();
    chars_.clear();
    script_ = kNone;
  }

 private:
  // Twelve bytes a character: a line may be as long as the input.
  struct Char {
    std::uint32_t pos;  // in text_ (inputs are far below 4 GB)
    float weight;
    bool blank;
  };
  struct Stretch {
    size_t first, last;  // characters
    double low, high;    // running sums before the first and after the last
    size_t lower;        // the nearest earlier stretch whose `low` is smaller, or npos
    double score = 0;
  };
  static constexpr size_t npos = static_cast<size_t>(-1);

  std::vector<Stretch> maximalStretches() const {
    std::vector<Stretch> list;
    double sum = 0;
    for (size_t i = 0; i < chars_.size(); ++i) {
      const double w = chars_[i].weight;
      if (w > 0) {
        Stretch k{i, i, sum, sum + w, npos};
        for (;;) {
          size_t j = list.empty() ? npos : list.size() - 1;
          while (j != npos && list[j].low >= k.low) j = list[j].lower;
          if (j == npos || list[j].high >= k.high) {
            k.lower = j;
            list.push_back(k);
            break;
          }
          // The earlier stretch and everything after it join the new one.
          k.first = list[j].first;
          k.low = list[j].low;
          list.resize(j);
        }
      }
      sum += w;
    }
    for (Stretch& s : list) s.score = s.high - s.low;
    return list;
  }

  enum Script { kNone, kNarrow, kWide };

  static constexpr size_t kMaxLineChars = size_t{1} << 16;

  size_t unitBytes_;
  size_t begin_ = 0;
  double before_ = kTerminatedEdge;
  Script script_ = kNone;
  Text text_;
  std::vector<Char> chars_;
};

std::string same(std::string& s) { return std::move(s); }

void readSjis(const unsigned char* b, size_t n, std::vector<Segment>& out) {
  Line<std::string> line(1);
  line.start(0, kTerminatedEdge);
  size_t i = 0;
  while (i < n) {
    const unsigned c = b[i];
    Class cls;
    size_t len = 1;
    if (c < 0x80) {
      cls = asciiClass(c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      cls = kHalfKana;
    } else if (enc::isSjisLead(static_cast<unsigned char>(c)) && i + 1 < n) {
      const unsigned t = b[i + 1];
      cls = kInvalid;
      if (t >= 0x40 && t <= 0xFC && t != 0x7F) {
        int row = c <= 0x9F ? (c - 0x81) * 2 + 1 : (c - 0xC1) * 2 + 1;
        int cell;
        if (t >= 0x9F) {
          ++row;
          cell = static_cast<int>(t) - 0x9E;
        } else {
          cell = static_cast<int>(t) - 0x3F - (t >= 0x80 ? 1 : 0);
        }
        cls = classifyJis(row, cell);
        len = 2;
      }
    } else {
      cls = kInvalid;
    }
    if (cls == kInvalid || cls == kLineEnd) {
      line.finish(edge(c), out, same);
      ++i;
      line.start(i, edge(c));
      continue;
    }
    line.text().append(reinterpret_cast<const char*>(b + i), len);
    line.add(cls, len);
    i += len;
    if (line.full()) {
      line.finish(kOpenEdge, out, same);
      line.start(i, kOpenEdge);
    }
  }
  line.finish(kTerminatedEdge, out, same);
}

void readJis(const unsigned char* b, size_t n, size_t phase, std::vector<Segment>& out) {
  // An escape sequence is as clean an edge as a NUL.
  auto edgeAt = [&](size_t at) { return at >= n || b[at] == 0x1B ? kTerminatedEdge : edge(b[at]); };
  Line<std::string> line(1);
  line.start(phase, phase == 0 ? kTerminatedEdge : edgeAt(0));
  size_t i = phase;
  for (; i + 1 < n; i += 2) {
    const unsigned hi = b[i], lo = b[i + 1];
    Class cls = kInvalid;
    const int row = static_cast<int>(hi) - 0x20, cell = static_cast<int>(lo) - 0x20;
    if (hi >= 0x21 && hi <= 0x7E && lo >= 0x21 && lo <= 0x7E && row <= 84) cls = classifyJis(row, cell);
    // The "$B" or "$@" of an ISO-2022-JP escape is no character.
    if (cls != kInvalid && line.empty() && hi == '$' && (lo == 'B' || lo == '@') && i > 0 && b[i - 1] == 0x1B) {
      line.start(i + 2, kTerminatedEdge);
      continue;
    }
    if (cls == kInvalid) {
      line.finish(edgeAt(i), out, same);
      line.start(i + 2, edgeAt(i + 1));
      continue;
    }
    appendSjis(line.text(), row, cell);
    line.add(cls, 2);
    if (line.full()) {
      line.finish(kOpenEdge, out, same);
      line.start(i + 2, kOpenEdge);
    }
  }
  line.finish(edgeAt(i), out, same);
}

std::string toCp932(std::u16string& s) { return enc::utf16ToCp932(s); }

void readUtf16(const unsigned char* b, size_t n, bool bigEndian, size_t phase, std::vector<Segment>& out) {
  const UnicodeTable& classes = unicodeClasses();
  auto unit = [&](size_t at) -> unsigned { return bigEndian ? (b[at] << 8 | b[at + 1]) : (b[at] | b[at + 1] << 8); };
  auto edgeOf = [](unsigned u) { return u < 0x20 ? edge(u) : kOpenEdge; };
  Line<std::u16string> line(2);
  line.start(phase, kTerminatedEdge);
  size_t i = phase;
  for (; i + 1 < n; i += 2) {
    const unsigned u = unit(i);
    const Class cls = static_cast<Class>(classes[u]);
    if (cls == kInvalid || cls == kLineEnd) {
      line.finish(edgeOf(u), out, toCp932);
      line.start(i + 2, edgeOf(u));
      continue;
    }
    line.text() += static_cast<char16_t>(u);
    line.add(cls, 1);
    if (line.full()) {
      line.finish(kOpenEdge, out, toCp932);
      line.start(i + 2, kOpenEdge);
    }
  }
  line.finish(kTerminatedEdge, out, toCp932);
}

}  // namespace

std::string readFile(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path.string() + " を開けません");
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::string data(ec ? limit : static_cast<size_t>(std::min<std::uintmax_t>(size, limit)), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

std::vector<std::string> recoverLines(std::string_view bytes, unsigned scripts) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // Each reading yields its lines in file order; merging keeps that order.
  std::vector<Segment> all;
  auto add = [&all](std::vector<Segment>&& more) {
    std::vector<Segment> merged;
    merged.reserve(all.size() + more.size());
    std::merge(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()),
               std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()), std::back_inserter(merged),
               earlier);
    all = std::move(merged);
  };
  if (scripts & kSjis) {
    std::vector<Segment> s;
    readSjis(b, n, s);
    add(std::move(s));
  }
  for (size_t phase = 0; phase < 2; ++phase) {
    if (scripts & kJis) {
      std::vector<Segment> s;
      readJis(b, n, phase, s);
      add(std::move(s));
    }
    if (scripts & kUtf16) {
      for (bool bigEndian : {false, true}) {
        std::vector<Segment> s;
        readUtf16(b, n, bigEndian, phase, s);
        add(std::move(s));
      }
    }
  }
  // Where readings overlap, the one that reads as more text keeps the bytes.
  std::vector<Segment> kept;
  for (Segment& s : all) {
    if (kept.empty() || s.begin >= kept.back().end)
      kept.push_back(std::move(s));
    else if (s.evidence > kept.back().evidence)
      kept.back() = std::move(s);
  }
  std::vector<std::string> lines;
  lines.reserve(kept.size());
  for (Segment& s : kept) lines.push_back(std::move(s.text));
  return lines;
}

std::u16string joinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += "\r\n";
  }
  std::u16string text = enc::cp932ToUtf16(joined);
  // The first NUL would end the text for the caller.
  std::replace(text.begin(), text.end(), u'\0', u' ');
  return text;
}

std::u16string recoverText(std::string_view bytes, unsigned scripts) { return joinLines(recoverLines(bytes, scripts)); }

}  // namespace xdoc::recovery
