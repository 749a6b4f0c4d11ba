#include "msdoc.h"

#include "cfb/bytes.h"
#include "family.h"

#include <algorithm>
#include <vector>

namespace xdoc::msdoc {
namespace {

using cfb::Bytes;

constexpr std::uint16_t kFlagEncrypted = 0x0100;
constexpr std::uint16_t kFlagWhichTable = 0x0200;
constexpr std::uint16_t kFlagObfuscated = 0x8000;

// Where a run of characters lies in the stream that holds it.
struct Piece {
  std::uint64_t offset = 0;  // byte offset in the stream
  std::uint64_t chars = 0;
  bool eightBit = false;
};

// Turns Word's characters into plain lines. Field codes (between the begin
// mark 0x13 and the separator 0x14) are dropped, results (up to the end mark
// 0x15) kept; fields nest.
class TextSink {
 public:
  explicit TextSink(std::u16string& out) : out_(out) {}

  // Past the main text (headers, footnotes, comments...) empty paragraphs
  // are only the stories' guards and separators: they make no lines.
  // A field left open in the main text (damage) hides nothing after it, and
  // the other parts start on a line of their own.
  void leaveMainText() {
    fields_.clear();
    inCode_ = 0;
    dropEmptyLines_ = true;
    lineBreak();
  }

  void put(char16_t c) {
    switch (c) {
      case 0x13:
        fields_.push_back(true);
        ++inCode_;
        return;
      case 0x14:
        if (!fields_.empty() && fields_.back()) {
          fields_.back() = false;
          --inCode_;
        }
        return;
      case 0x15:
        if (!fields_.empty()) {
          if (fields_.back()) --inCode_;
          fields_.pop_back();
        }
        return;
      default: break;
    }
    if (inCode_ > 0) return;
    switch (c) {
      case 0x07:  // end of a cell or of a table row: a row end right after
                  // the last cell's mark (or an empty cell) adds no empty line
        if (!afterCell_) lineBreak();
        afterCell_ = true;
        return;
      case 0x0D:  // paragraph
      case 0x0B:  // line break
      case 0x0C:  // page or section break
      case 0x0E:  // column break
        lineBreak();
        break;
      case 0x09: out_.push_back(c); break;
      case 0x1E:  // non-breaking hyphen
        out_.push_back(u'-');
        break;
      case 0xA0:  // non-breaking space
        out_.push_back(u' ');
        break;
      default:
        // Other control characters stand for pictures, drawn objects,
        // footnote and comment references, separators: no text of their own.
        if (c < 0x20) return;
        out_.push_back(c);
        break;
    }
    afterCell_ = false;
  }

 private:
  void lineBreak() {
    if (dropEmptyLines_ && (out_.empty() || out_.back() == u'\n')) return;
    out_.push_back(u'\r');
    out_.push_back(u'\n');
  }

  std::u16string& out_;
  std::vector<bool> fields_;  // per open field: still in its code part
  std::size_t inCode_ = 0;
  bool afterCell_ = false;
  bool dropEmptyLines_ = false;
};

// The piece table (the CLX's Pcdt) in `clx`; `word97` tells whether pieces
// carry the 8-bit flag in their file offset (Word 97 and later) or are all
// 8-bit (Word 6/95).
std::vector<Piece> readPieces(const Bytes& clx, bool word97) {
  std::uint64_t pos = 0;
  // Property modifier groups (Prc) come first; each says its own size.
  while (clx.has(pos, 1) && clx.u8(pos) == 0x01) {
    if (!clx.has(pos, 3)) return {};
    pos += 3 + std::uint64_t{clx.u16(pos + 1)};
  }
  if (!clx.has(pos, 5) || clx.u8(pos) != 0x02) throw Error("文書のピーステーブルが見つかりません");
  const std::uint64_t lcb = std::min<std::uint64_t>(clx.u32(pos + 1), clx.size() - pos - 5);
  const Bytes plc(clx.sub(pos + 5, lcb));
  if (plc.size() < 4 + 12) return {};
  const std::uint64_t n = (plc.size() - 4) / 12;
  std::vector<Piece> pieces;
  pieces.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint32_t cpStart = plc.u32(4 * i);
    const std::uint32_t cpEnd = plc.u32(4 * (i + 1));
    if (cpEnd <= cpStart) continue;  // a damaged or empty piece
    const std::uint32_t fc = plc.u32(4 * (n + 1) + 8 * i + 2);
    Piece p;
    p.chars = cpEnd - cpStart;
    if (!word97) {
      p.offset = fc;
      p.eightBit = true;
    } else if (fc & 0x40000000u) {
      p.offset = (fc & 0x3FFFFFFFu) / 2;
      p.eightBit = true;
    } else {
      p.offset = fc;
    }
    pieces.push_back(p);
  }
  return pieces;
}

void appendPieces(const Bytes& stream, const std::vector<Piece>& pieces, std::uint64_t mainChars,
                  std::uint64_t limitChars, int codePage, std::u16string& out) {
  // Every character of a sound document is stored once, so there are never
  // more characters than stream bytes: pieces that all point at the same
  // bytes cannot blow the text up.
  limitChars = std::min<std::uint64_t>(limitChars, stream.size());
  // Room for the whole text at once: growing a text of megabytes step by
  // step costs more than reading it.
  std::uint64_t expected = 0;
  for (const Piece& p : pieces) {
    const std::uint64_t bytes = stream.sub(p.offset, p.eightBit ? p.chars : p.chars * 2).size();
    expected += p.eightBit ? bytes : bytes / 2;
    if (expected >= limitChars) break;
  }
  out.reserve(static_cast<std::size_t>(std::min(expected, limitChars)) + 64);
  TextSink sink(out);
  std::uint64_t done = 0;  // character positions before this piece
  bool inMain = true;
  auto put = [&](std::uint64_t position, char16_t c) {
    if (inMain && position >= mainChars) {
      inMain = false;
      sink.leaveMainText();
    }
    sink.put(c);
  };
  for (const Piece& p : pieces) {
    if (done >= limitChars) break;
    const std::uint64_t chars = std::min(p.chars, limitChars - done);
    // A piece that runs past the stream gives what there is of it.
    if (p.eightBit) {
      // Positions count bytes, so a double-byte character takes two.
      std::uint64_t position = done;
      const std::string_view bytes = stream.sub(p.offset, chars);
      for (char16_t c : cfb::decodeCodePage(bytes, codePage)) {
        put(position, c);
        position += (c >= 0x80 && codePage == 932 && !(c >= 0xFF61 && c <= 0xFF9F)) ? 2 : 1;
      }
    } else {
      const std::string_view bytes = stream.sub(p.offset, chars * 2);
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        put(done + i / 2, static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    done += chars;
  }
}

}  // namespace

int codePageForLanguage(unsigned lid) {
  switch (lid & 0x3FF) {  // the primary language
    case 0x11: return 932;
    case 0x04: return (lid == 0x0404 || lid == 0x0C04 || lid == 0x1404) ? 950 : 936;
    case 0x12: return 949;
    case 0x1E: return 874;
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x02:
    case 0x2F: return 1251;
    case 0x08: return 1253;
    case 0x1F: return 1254;
    case 0x0D: return 1255;
    case 0x01: return 1256;
    case 0x25:
    case 0x26:
    case 0x27: return 1257;
    case 0x2A: return 1258;
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1B:
    case 0x1C:
    case 0x24: return 1250;
    default: return 1252;
  }
}

std::u16string text(const cfb::CompoundFile& doc) {
  const std::size_t wordIndex = doc.find("WordDocument");
  if (wordIndex == cfb::CompoundFile::kNone) throw Error("Word 文書の本文がありません");
  const std::string wordStream = doc.read(wordIndex);
  const Bytes word(wordStream);
  if (!word.has(0, 32)) throw Error("Word 文書の情報ブロックが壊れています");
  const std::uint16_t ident = word.u16(0);
  if (ident != 0xA5EC && ident != 0xA5DC) throw Error("Word 文書の情報ブロックが壊れています");
  const std::uint16_t nFib = word.u16(2);
  const std::uint16_t flags = word.u16(10);
  if (flags & (kFlagEncrypted | kFlagObfuscated)) return {};  // no text without the password
  const int codePage = codePageForLanguage(word.u16(6));

  // Word 97 and later: counted blocks of 16-bit values, 32-bit values and
  // (offset, size) pairs; Word 6/95: fixed offsets, and no table stream.
  const std::uint16_t csw = word.u16(32);
  const bool word97 = nFib >= 0x00C0 || (nFib > 0x0069 && csw == 14);
  std::u16string out;
  if (word97) {
    const std::uint64_t rgLw = 34 + std::uint64_t{csw} * 2 + 2;
    const std::uint16_t cslw = word.u16(rgLw - 2);
    const std::uint64_t blob = rgLw + std::uint64_t{cslw} * 4 + 2;
    const std::uint16_t cbRgFcLcb = word.u16(blob - 2);
    if (cslw < 11 || cbRgFcLcb <= 33 || !word.has(blob, 34 * 8)) throw Error("Word 文書の情報ブロックが壊れています");
    std::uint64_t total = 0;
    for (int i = 0; i < 8; ++i) total += word.u32(rgLw + 12 + 4 * i);  // text, footnotes, headers, ...
    const std::uint32_t fcClx = word.u32(blob + 33 * 8);
    const std::uint32_t lcbClx = word.u32(blob + 33 * 8 + 4);
    const std::size_t tableIndex = doc.find((flags & kFlagWhichTable) ? "1Table" : "0Table");
    if (tableIndex == cfb::CompoundFile::kNone) throw Error("Word 文書の表ストリームがありません");
    const std::string tableStream = doc.read(tableIndex);
    const Bytes table(tableStream);
    if (lcbClx == 0 || !table.has(fcClx, lcbClx)) throw Error("Word 文書のピーステーブルが壊れています");
    // Word 97 and later keep 8-bit pieces only for text that Windows Latin
    // holds, except in the double-byte languages, whose own code page it is.
    const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    // The piece table also covers the closing paragraph mark after the
    // last part, so one character more than the parts add up to.
    appendPieces(word, readPieces(Bytes(table.sub(fcClx, lcbClx)), true), word.u32(rgLw + 12), total + 1,
                 doubleByte ? codePage : 1252, out);
    return out;
  }

  std::uint64_t total = 0;
  for (int i = 0; i < 8; ++i) total += word.u32(0x34 + 4 * i);
  const std::uint32_t fcClx = word.u32(0x160);
  const std::uint32_t lcbClx = word.u32(0x164);
  if ((flags & 0x0004) && lcbClx > 0 && word.has(fcClx, lcbClx)) {  // fast-saved: a piece table
    appendPieces(word, readPieces(Bytes(word.sub(fcClx, lcbClx)), false), word.u32(0x34), total + 1, codePage, out);
    return out;
  }
  const std::uint32_t fcMin = word.u32(0x18);
  const std::uint32_t fcMac = word.u32(0x1C);
  Piece whole;
  whole.offset = fcMin;
  whole.chars = fcMac > fcMin ? std::min<std::uint64_t>(fcMac - fcMin, total + 1) : total;
  whole.eightBit = true;
  appendPieces(word, {whole}, word.u32(0x34), total + 1, codePage, out);
  return out;
}

}  // namespace xdoc::msdoc
