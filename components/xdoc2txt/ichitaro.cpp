// Ichitaro documents.
//
// Version 8 and later: the "DocumentText" stream is an "SsmgV.01" container.
// Its header gives the number of segments, the block size and the number of
// blocks (big-endian 32-bit words after the 8-byte magic); the blocks follow,
// then a directory with, per segment, its id, a reserved word, its length in
// bytes, two block counts and the numbers of its blocks. The body is a
// "TextV.01" segment (a unit count, then that many big-endian UTF-16 units
// and the character formatting), or a "QLSTV.01" list of (unit count,
// segment id) pieces kept in segments of their own. Among the units, 0x0A
// ends a paragraph and 0x0E a table row; 0x1C opens a record
// "1C kind length ... 1F" whose third unit is its length in units (kind 0x30
// starts a table cell), and a record whose header ends in 0x1D carries text of
// its own (a ruby reading, a note's label) up to 0x1E and a tail
// "1E length ... 1F". This is the layout as it has been described in public
// by those who took the files apart; where a stream does not follow it, its
// text is recovered as UTF-16 runs instead.
//
// Versions 5 to 7: no published layout; Shift_JIS text recovery.
#include "ichitaro.h"

#include "family.h"
#include "recovery.h"

#include "cfb/bytes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace xdoc {
namespace {

constexpr std::string_view kContainerMagic{"SsmgV.01"};
constexpr std::string_view kTextMagic{"TextV.01"};
constexpr std::string_view kListMagic{"QLSTV.01"};

// What one stream may expand to when its segments are put together, at most.
constexpr std::uint64_t kMaxAssembled = std::uint64_t{64} << 20;
constexpr std::uint32_t kMaxBlockSize = 1u << 20;
// The text of an inline record is short; a record without its end is not
// followed further than this.
constexpr std::size_t kMaxInlineUnits = 4096;
// Containers looked for in the raw bytes of a damaged file.
constexpr int kMaxRawContainers = 64;
constexpr std::uint64_t kMaxStream = std::uint64_t{64} << 20;

// Big-endian reads through the one bounded reader: outside the bytes they
// give zero, and has() says whether a range is inside.
struct BigEndian {
  cfb::Bytes bytes;
  std::uint32_t u16(std::uint64_t pos) const {
    return bytes.has(pos, 2) ? (std::uint32_t{bytes.u8(pos)} << 8 | bytes.u8(pos + 1)) : 0;
  }
  std::uint32_t u32(std::uint64_t pos) const { return bytes.has(pos, 4) ? (u16(pos) << 16 | u16(pos + 2)) : 0; }
};

struct Segment {
  std::uint32_t id = 0;
  std::string data;
};

// The segments of a container, in directory order; nothing when `s` is no
// container. A directory that breaks off gives the segments before the break.
std::optional<std::vector<Segment>> segments(std::string_view s, std::uint64_t& budget) {
  const BigEndian r{cfb::Bytes(s)};
  if (s.substr(0, kContainerMagic.size()) != kContainerMagic || !r.bytes.has(0, 20)) return std::nullopt;
  const std::uint32_t count = r.u32(8), blockSize = r.u32(12), blocks = r.u32(16);
  if (blockSize == 0 || blockSize > kMaxBlockSize) return std::nullopt;
  const std::uint64_t blockBytes = std::uint64_t{blocks} * blockSize;
  if (!r.bytes.has(20, blockBytes)) return std::nullopt;
  // Sound containers use each block once; lengths beyond the blocks lie.
  std::uint64_t room = std::min(budget, blockBytes);
  std::vector<Segment> out;
  std::uint64_t pos = 20 + blockBytes;
  for (std::uint32_t k = 0; k < count && r.bytes.has(pos, 20); ++k) {
    const std::uint32_t id = r.u32(pos), n = r.u32(pos + 16);
    if (!r.bytes.has(pos + 20, std::uint64_t{n} * 4)) break;
    const std::uint64_t length = std::min<std::uint64_t>(r.u32(pos + 8), std::uint64_t{n} * blockSize);
    if (length > room) break;
    room -= length;
    budget -= length;
    Segment seg{id, {}};
    seg.data.reserve(static_cast<std::size_t>(length));
    for (std::uint32_t i = 0; i < n && seg.data.size() < length; ++i) {
      const std::uint32_t block = r.u32(pos + 20 + 4 * std::uint64_t{i});
      if (block >= blocks) break;
      seg.data.append(r.bytes.sub(20 + std::uint64_t{block} * blockSize,
                                  std::min<std::uint64_t>(blockSize, length - seg.data.size())));
    }
    out.push_back(std::move(seg));
    pos += 20 + std::uint64_t{n} * 4;
  }
  return out;
}

void appendUnits(std::u16string& out, std::string_view bytes, std::uint64_t count) {
  const std::uint64_t n = std::min<std::uint64_t>(count, bytes.size() / 2);
  out.reserve(out.size() + static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i)
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) << 8 |
                                 static_cast<unsigned char>(bytes[2 * i + 1]));
}

// The units of the body: the first text segment or piece list; nothing when
// the container has neither.
std::optional<std::u16string> bodyUnits(const std::vector<Segment>& segs, std::uint64_t& budget) {
  for (const Segment& seg : segs) {
    const BigEndian r{cfb::Bytes(seg.data)};
    const std::string_view magic = std::string_view(seg.data).substr(0, 8);
    if (magic == kTextMagic) {
      std::u16string units;
      appendUnits(units, r.bytes.sub(12, seg.data.size()), r.u32(8));
      return units;
    }
    if (magic == kListMagic) {
      std::unordered_map<std::uint32_t, const Segment*> byId;
      std::uint64_t pieces = 0;
      for (const Segment& s : segs) {
        byId.emplace(s.id, &s);
        if (&s != &seg) pieces += s.data.size();
      }
      // Each piece is used once in a sound list: no more units than the
      // pieces hold between them.
      std::uint64_t room = std::min(budget, pieces);
      std::u16string units;
      const std::uint32_t count = r.u32(8);
      for (std::uint64_t k = 0, pos = 12; k < count && r.bytes.has(pos, 8); ++k, pos += 8) {
        const auto piece = byId.find(r.u32(pos + 4));
        if (piece == byId.end()) continue;
        const std::uint64_t take = std::min<std::uint64_t>(r.u32(pos), piece->second->data.size() / 2);
        if (2 * take > room) break;
        room -= 2 * take;
        budget -= 2 * take;
        appendUnits(units, piece->second->data, take);
      }
      return units;
    }
  }
  return std::nullopt;
}

// Units to lines: paragraphs and table rows end lines, cells are separated
// by TAB, records and their own text are left out.
class TextWriter {
 public:
  explicit TextWriter(std::u16string_view units) : u_(units) {}

  std::u16string run() {
    size_t i = 0;
    while (i < u_.size()) {
      const char16_t c = u_[i];
      if (c == 0x0A || c == 0x0D) {
        // A paragraph inside a table cell stays in the row's line.
        if (cells_ > 0)
          spaceDue_ = true;
        else
          endLine();
        ++i;
      } else if (c == 0x0E) {
        endLine();
        ++i;
      } else if (c == 0x09) {
        put(u'\t');
        ++i;
      } else if (c == 0x1C) {
        i = record(i);
      } else if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) {
        ++i;
      } else if (c >= 0xD800 && c <= 0xDBFF) {
        if (i + 1 < u_.size() && u_[i + 1] >= 0xDC00 && u_[i + 1] <= 0xDFFF) {
          put(c);
          line_ += u_[i + 1];
          ++i;
        }
        ++i;
      } else if (c >= 0xDC00 && c <= 0xDFFF) {
        ++i;
      } else {
        put(c);
        ++i;
      }
    }
    if (!line_.empty()) endLine();
    return std::move(out_);
  }

 private:
  void put(char16_t c) {
    if (spaceDue_ && !line_.empty() && line_.back() != u'\t') line_ += u' ';
    spaceDue_ = false;
    line_ += c;
  }
  void endLine() {
    out_ += line_;
    out_ += u"\r\n";
    line_.clear();
    cells_ = 0;
    spaceDue_ = false;
  }

  // Skips the record at `i`; returns where the text goes on.
  size_t record(size_t i) {
    const size_t n = u_.size();
    if (i + 3 > n) return i + 1;
    const char16_t kind = u_[i + 1];
    const size_t length = u_[i + 2];
    if (length < 4 || length > n - i) return i + 1;
    const char16_t last = u_[i + length - 1];
    if (last == 0x1F) {
      if (kind == 0x30) {
        spaceDue_ = false;
        if (cells_ > 0) line_ += u'\t';
        ++cells_;
      }
      return i + length;
    }
    if (last != 0x1D) return i + 1;
    // A record with text of its own: left out up to its tail.
    const size_t stop = std::min(n, i + length + kMaxInlineUnits);
    size_t j = i + length;
    while (j < stop && u_[j] != 0x1E) ++j;
    if (j == stop) return i + length;
    const size_t tail = j + 1 < n ? u_[j + 1] : 0;
    if (tail >= 2 && tail <= n - j && u_[j + tail - 1] == 0x1F) return j + tail;
    return j + 1;
  }

  std::u16string_view u_;
  std::u16string out_;
  std::u16string line_;
  int cells_ = 0;  // cells begun in the current row
  bool spaceDue_ = false;
};

// The text of a container at the start of `s`; nothing when it is none or has
// no body.
std::optional<std::u16string> containerText(std::string_view s, std::uint64_t& budget) {
  const auto segs = segments(s, budget);
  if (!segs) return std::nullopt;
  const auto units = bodyUnits(*segs, budget);
  if (!units) return std::nullopt;
  return TextWriter(*units).run();
}

// The text of every container found in the raw bytes of a file: for damaged
// compound files and for files that are none, whose streams may still lie in
// one piece.
std::u16string rawContainersText(std::string_view data) {
  std::u16string text;
  std::uint64_t budget = kMaxAssembled;
  size_t at = 0;
  for (int tries = 0; tries < kMaxRawContainers; ++tries) {
    at = data.find(kContainerMagic, at);
    if (at == std::string_view::npos) break;
    if (auto part = containerText(data.substr(at), budget)) text += *part;
    at += kContainerMagic.size();
  }
  return text;
}

std::u16string readIchitaro8(const FileHead& file) {
  if (cfb::isCompoundFile(file.head)) {
    try {
      return ichitaroText(cfb::CompoundFile::open(file.openPath()));
    } catch (const cfb::Error&) {
      // Damaged: the body may still be found in the raw bytes below.
    }
  }
  const std::string data = recovery::readFile(file.openPath(), recovery::kMaxBytes);
  std::u16string text = rawContainersText(data);
  if (text.empty()) text = recovery::recoverText(data, recovery::kUtf16);
  return text;
}

std::u16string readIchitaro5to7(const FileHead& file) {
  return recovery::recoverText(recovery::readFile(file.openPath(), recovery::kMaxBytes), recovery::kSjis);
}

const Registration ichitaro8{Family{"Ichitaro 8+", nullptr, {".jtd", ".jtt"}, readIchitaro8, 0}};
const Registration ichitaro5{
    Family{"Ichitaro 5-7", nullptr, {".jaw", ".jbw", ".jfw", ".jtw", ".juw", ".jvw"}, readIchitaro5to7, 0}};

}  // namespace

std::u16string ichitaroText(std::string_view stream) {
  std::uint64_t budget = kMaxAssembled;
  if (auto text = containerText(stream, budget)) return std::move(*text);
  if (stream.substr(0, kTextMagic.size()) == kTextMagic) {
    std::u16string units;
    appendUnits(units, stream.substr(std::min<std::size_t>(12, stream.size())), BigEndian{cfb::Bytes(stream)}.u32(8));
    return TextWriter(units).run();
  }
  return recovery::recoverText(stream, recovery::kUtf16);
}

std::u16string ichitaroText(const cfb::CompoundFile& doc) {
  auto find = [&doc](std::u16string_view name) {
    const std::size_t top = doc.child(cfb::CompoundFile::kRoot, name);
    return top != cfb::CompoundFile::kNone ? top : doc.findAnywhere(name);
  };
  const std::size_t body = find(u"DocumentText");
  if (body == cfb::CompoundFile::kNone) throw Error("一太郎文書の本文 (DocumentText) がありません");
  std::u16string text = ichitaroText(doc.read(body, kMaxStream));
  const std::size_t boxes = doc.child(cfb::CompoundFile::kRoot, u"LayoutBoxText");
  if (boxes != cfb::CompoundFile::kNone) text += ichitaroText(doc.read(boxes, kMaxStream));
  return text;
}

}  // namespace xdoc
