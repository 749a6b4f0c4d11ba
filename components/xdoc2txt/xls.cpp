#include "xls.h"

#include "cfb/bytes.h"
#include "family.h"
#include "numfmt.h"
#include "platform/encoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace xdoc::xls {
namespace {

using cfb::Bytes;

enum : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kNote = 0x001C,
  kFilePass = 0x002F,
  kDateMode = 0x0022,
  kFormat5 = 0x001E,
  kXf = 0x00E0,
  kFormat = 0x041E,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kTxo = 0x01B6,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kBof = 0x0809,
};

constexpr std::uint16_t kSheetWorksheet = 0x0010;
constexpr std::uint16_t kSheetGlobals = 0x0005;
// BIFF5 and BIFF8 sheets have 256 columns; more is damage.
constexpr std::uint16_t kMaxColumn = 255;

struct Record {
  std::uint16_t type = 0;
  std::string_view data;
};

// The records of a workbook stream, each checked to lie inside it.
class Records {
 public:
  explicit Records(std::string_view stream) : s_(stream) {}
  bool next(Record& r) {
    if (!s_.has(pos_, 4)) return false;
    const std::uint16_t len = s_.u16(pos_ + 2);
    if (!s_.has(pos_ + 4, len)) return false;  // a truncated record ends the stream
    r.type = s_.u16(pos_);
    r.data = s_.sub(pos_ + 4, len);
    pos_ += 4 + std::uint64_t{len};
    return true;
  }
  std::uint16_t peekType() const { return s_.has(pos_, 4) ? s_.u16(pos_) : 0; }

 private:
  Bytes s_;
  std::uint64_t pos_ = 0;
};

// Text that runs over CONTINUE records: each record is a segment, and a
// string's characters that cross into the next segment start there with a
// fresh option byte (8-bit or 16-bit characters).
class Segments {
 public:
  void add(std::string_view data) { segs_.push_back(data); }
  bool atEnd() {
    settle();
    return seg_ >= segs_.size();
  }
  bool byte(std::uint8_t& b) {
    settle();
    if (seg_ >= segs_.size()) return false;
    b = static_cast<std::uint8_t>(segs_[seg_][off_++]);
    return true;
  }
  bool u16(std::uint16_t& v) {
    std::uint8_t a = 0, b = 0;
    if (!byte(a) || !byte(b)) return false;
    v = static_cast<std::uint16_t>(a | (b << 8));
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::uint16_t a = 0, b = 0;
    if (!u16(a) || !u16(b)) return false;
    v = a | (std::uint32_t{b} << 16);
    return true;
  }
  void skip(std::uint64_t n) {
    while (n > 0) {
      settle();
      if (seg_ >= segs_.size()) return;
      const std::uint64_t take = std::min<std::uint64_t>(n, segs_[seg_].size() - off_);
      off_ += static_cast<std::size_t>(take);
      n -= take;
    }
  }
  // `count` characters, 16-bit when `wide`; false when the data ends first.
  bool chars(std::uint32_t count, bool wide, std::u16string& out) {
    while (count > 0) {
      if (seg_ >= segs_.size()) return false;
      if (off_ >= segs_[seg_].size()) {
        ++seg_;
        off_ = 0;
        if (seg_ >= segs_.size() || segs_[seg_].empty()) return false;
        wide = (segs_[seg_][off_++] & 1) != 0;
        continue;
      }
      const std::string_view s = segs_[seg_];
      if (wide) {
        if (off_ + 1 >= s.size()) return false;
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(s[off_]) |
                                            (static_cast<unsigned char>(s[off_ + 1]) << 8)));
        off_ += 2;
      } else {
        out.push_back(static_cast<unsigned char>(s[off_]));
        off_ += 1;
      }
      --count;
    }
    return true;
  }

 private:
  void settle() {
    while (seg_ < segs_.size() && off_ >= segs_[seg_].size()) {
      ++seg_;
      off_ = 0;
    }
  }
  std::vector<std::string_view> segs_;
  std::size_t seg_ = 0;
  std::size_t off_ = 0;
};

// A BIFF8 unicode string (count, option byte, optional rich-text and phonetic
// sizes, characters, then the runs and phonetic data, which are skipped).
bool readUnicode(Segments& in, std::uint32_t count, std::u16string& out) {
  std::uint8_t flags = 0;
  if (!in.byte(flags)) return false;
  std::uint16_t runs = 0;
  std::uint32_t ext = 0;
  if ((flags & 0x08) && !in.u16(runs)) return false;
  if ((flags & 0x04) && !in.u32(ext)) return false;
  if (!in.chars(count, flags & 1, out)) return false;
  in.skip(std::uint64_t{runs} * 4 + ext);
  return true;
}

double rkValue(std::uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

double doubleAt(const Bytes& d, std::uint64_t at) {
  const std::uint64_t bits = d.u64(at);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::u16string errorText(std::uint8_t code) {
  switch (code) {
    case 0x00: return u"#NULL!";
    case 0x07: return u"#DIV/0!";
    case 0x0F: return u"#VALUE!";
    case 0x17: return u"#REF!";
    case 0x1D: return u"#NAME?";
    case 0x24: return u"#NUM!";
    case 0x2A: return u"#N/A";
    default: return u"#N/A";
  }
}

// A cell's text lies in the sheet's one text buffer, so a sheet of a
// million cells makes no million small strings.
struct Cell {
  std::uint32_t row;
  std::uint16_t col;
  bool shared;         // the text is shared string number `offset`
  std::size_t offset;  // else it lies at `offset` in the sheet's buffer
  std::size_t length;
};

// The workbook's shared strings, all in one buffer.
struct SharedStrings {
  std::u16string chars;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t size() const { return spans.size(); }
  std::u16string_view at(std::size_t i) const {
    return std::u16string_view(chars).substr(spans[i].first, spans[i].second);
  }
};

// A text shown on one line: NULs would end the document's text, line breaks
// inside a cell would split its row.
void appendFlat(std::u16string& out, std::u16string_view text) {
  if (text.find_first_of(std::u16string_view(u"\0\r\n", 3)) == std::u16string_view::npos) {
    out.append(text);  // the usual cell
    return;
  }
  for (char16_t c : text) {
    if (c == 0) continue;
    out.push_back((c == u'\r' || c == u'\n') ? u' ' : c);
  }
}

void appendLines(std::u16string& out, std::u16string_view text) {
  std::u16string line;
  for (char16_t c : text) {
    if (c == 0) continue;
    if (c == u'\r' || c == u'\n') {
      if (!line.empty()) out += line + u"\r\n";
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) out += line + u"\r\n";
}

class Sheet {
 public:
  // A few shared strings can fill any number of cells; the budget (in
  // characters, the TABs before a cell counted) stops a small hostile stream
  // from making an enormous text.
  Sheet(std::uint64_t budget, const SharedStrings& sst) : sst_(sst), budget_(budget) {}

  void set(std::uint32_t row, std::uint32_t col, std::u16string_view text) {
    if (!spend(col, text.size())) return;
    cells_.push_back({row, static_cast<std::uint16_t>(col), false, texts_.size(), text.size()});
    texts_.append(text);
  }
  void setShared(std::uint32_t row, std::uint32_t col, std::size_t index) {
    if (index >= sst_.size() || !spend(col, sst_.at(index).size())) return;
    cells_.push_back({row, static_cast<std::uint16_t>(col), true, index, 0});
  }
  void addText(std::u16string_view text) {
    if (text.size() > budget_) return;
    budget_ -= text.size();
    boxes_.emplace_back(text);
  }

  void write(std::u16string& out) {
    // Cells come row by row in sound files; the order they were written in
    // breaks ties, so a cell written twice keeps its last value.
    auto before = [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
    if (!std::is_sorted(cells_.begin(), cells_.end(), before)) std::stable_sort(cells_.begin(), cells_.end(), before);
    for (std::size_t i = 0; i < cells_.size();) {
      const std::uint32_t row = cells_[i].row;
      std::uint32_t col = 0;
      while (i < cells_.size() && cells_[i].row == row) {
        std::size_t last = i;
        while (last + 1 < cells_.size() && cells_[last + 1].row == row && cells_[last + 1].col == cells_[i].col) ++last;
        out.append(cells_[last].col - col, u'\t');
        col = cells_[last].col;
        const Cell& cell = cells_[last];
        appendFlat(out,
                   cell.shared ? sst_.at(cell.offset) : std::u16string_view(texts_).substr(cell.offset, cell.length));
        i = last + 1;
      }
      out += u"\r\n";
    }
    for (const auto& t : boxes_) appendLines(out, t);
    cells_.clear();
    texts_.clear();
    boxes_.clear();
  }

 private:
  bool spend(std::uint32_t col, std::size_t chars) {
    if (col > kMaxColumn || chars == 0) return false;
    const std::uint64_t cost = chars + col + 2;
    if (cost > budget_) {
      budget_ = 0;
      return false;
    }
    budget_ -= cost;
    return true;
  }

  const SharedStrings& sst_;
  std::vector<Cell> cells_;
  std::u16string texts_;
  std::vector<std::u16string> boxes_;
  std::uint64_t budget_;
};

}  // namespace

namespace {

// Reads a workbook stream record by record: the globals (code page, styles,
// number formats, shared strings) first, then each worksheet's cells, which
// are written out when the sheet's EOF comes.
class WorkbookReader {
 public:
  WorkbookReader(std::string_view stream, int biff)
      : stream_(stream),
        records_(stream),
        biff_(biff),
        // Sound workbooks stay far below this: the text of a cell costs at
        // least its record, or a four-byte reference to a string stored once.
        sheet_(std::uint64_t{16} * stream.size() + (std::uint64_t{1} << 22), sst_) {}

  std::u16string read() {
    out_.reserve(stream_.size() / 2);  // the text is rarely longer than its records
    Record r;
    while (records_.next(r)) {
      const Bytes d(r.data);
      if (r.type == kBof) {
        beginSubstream(d);
      } else if (r.type == kEof) {
        endSubstream();
      } else if (depth_ != 1) {
        continue;  // charts and other nested substreams
      } else if (kind_ == kSheetGlobals) {
        if (!globalsRecord(r.type, d)) return {};
      } else if (kind_ == kSheetWorksheet) {
        sheetRecord(r.type, d);
      }
    }
    // A damaged stream ends with the sheet read so far.
    if (depth_ >= 1 && kind_ == kSheetWorksheet) sheet_.write(out_);
    return std::move(out_);
  }

 private:
  void beginSubstream(const Bytes& d) {
    if (++depth_ != 1) return;
    kind_ = d.u16(2);
    // The first BOF (the workbook globals) tells the version of the whole
    // workbook: Excel 5.0/95 writes 0x0600 into its worksheets' BOFs too.
    if (!versionKnown_) {
      versionKnown_ = true;
      if (d.u16(0) == 0x0500) biff_ = 5;
      if (d.u16(0) == 0x0600) biff_ = 8;
    }
  }

  void endSubstream() {
    if (depth_ == 1 && kind_ == kSheetGlobals) settleStyles();
    if (depth_ == 1 && kind_ == kSheetWorksheet) sheet_.write(out_);
    if (depth_ > 0) --depth_;
  }

  // False when the workbook is encrypted: no text without the password.
  bool globalsRecord(std::uint16_t type, const Bytes& d) {
    switch (type) {
      case kFilePass: return false;
      case kDateMode: from1904_ = d.u16(0) == 1; break;
      case kXf: xfFormats_.push_back(d.u16(2)); break;
      case kFormat:
      case kFormat5: readFormat(d); break;
      case kCodePage: readCodePage(d); break;
      case kSst: readSharedStrings(d); break;
      default: break;
    }
    return true;
  }

  void sheetRecord(std::uint16_t type, const Bytes& d) {
    const std::uint16_t row = d.u16(0), col = d.u16(2);
    switch (type) {
      case kLabel:
      case kRString:
        if (d.has(0, 8)) sheet_.set(row, col, cellString(d, 6));
        break;
      case kLabelSst:
        if (d.has(0, 10)) sheet_.setShared(row, col, d.u32(6));
        break;
      case kNumber:
        if (d.has(0, 14)) sheet_.set(row, col, numberText(doubleAt(d, 6), d.u16(4)));
        break;
      case kRk:
        if (d.has(0, 10)) sheet_.set(row, col, numberText(rkValue(d.u32(6)), d.u16(4)));
        break;
      case kMulRk:
        for (std::uint64_t i = 0; d.has(4 + 6 * i, 6 + 2); ++i)
          sheet_.set(row, col + static_cast<std::uint32_t>(i),
                     numberText(rkValue(d.u32(4 + 6 * i + 2)), d.u16(4 + 6 * i)));
        break;
      case kBoolErr:
        if (d.has(0, 8)) sheet_.set(row, col, d.u8(7) ? errorText(d.u8(6)) : (d.u8(6) ? u"TRUE" : u"FALSE"));
        break;
      case kFormula: readFormula(d); break;
      case kString: readFormulaString(d); break;
      case kTxo: readTextBox(d); break;
      case kNote:
        // BIFF5 keeps a comment's text in the note itself; BIFF8 in a TXO.
        if (biff_ == 5 && d.has(0, 6)) sheet_.addText(cfb::decodeCodePage(d.sub(6, d.u16(4)), codePage_));
        break;
      default: break;
    }
    // A formula's STRING follows it, with at most these records between.
    if (type != kFormula && type != kString && type != kContinue && type != 0x04BC /* SHRFMLA */ &&
        type != 0x0221 /* ARRAY */ && type != 0x0236 /* TABLE */)
      pendingString_ = false;
  }

  // ---- the globals

  void readFormat(const Bytes& d) {
    std::u16string f;
    if (biff_ == 8) {  // id, then a unicode string
      Segments in;
      in.add(d.sub(4, d.size()));
      readUnicode(in, d.u16(2), f);
    } else {
      f = cfb::decodeCodePage(d.sub(3, d.u8(2)), codePage_);
    }
    customFormats_[d.u16(0)] = zen::platform::utf16ToUtf8(f);
  }

  void readCodePage(const Bytes& d) {
    const int cp = d.u16(0);
    if (cp == 0x8000)
      codePage_ = 10000;
    else if (cp == 0x8001)
      codePage_ = 1252;
    else if (cp != 1200)
      codePage_ = cp;
  }

  void readSharedStrings(const Bytes& d) {
    Segments in;
    in.add(d.sub(8, d.size()));
    addContinues(in);
    const std::uint32_t unique = d.u32(4);
    // Every string takes at least three bytes, so the count cannot make us
    // reserve more than the record holds.
    sst_.spans.reserve(std::min<std::size_t>(unique, stream_.size() / 3));
    sst_.chars.reserve(stream_.size() / 2);
    for (std::uint32_t i = 0; i < unique && !in.atEnd(); ++i) {
      std::uint16_t count = 0;
      const std::size_t start = sst_.chars.size();
      if (!in.u16(count) || !readUnicode(in, count, sst_.chars)) {
        sst_.chars.resize(start);
        break;
      }
      sst_.spans.emplace_back(start, sst_.chars.size() - start);
    }
  }

  // The styles are known once the globals have been read.
  void settleStyles() {
    xfCodes_.clear();
    for (std::uint16_t id : xfFormats_) {
      const auto custom = customFormats_.find(id);
      xfCodes_.push_back(custom != customFormats_.end() ? custom->second : std::string(numfmt::builtinCode(id)));
    }
  }

  // ---- the cells

  // A number as the number format of the cell style `xf` shows it.
  std::u16string numberText(double value, std::uint16_t xf) const {
    const std::string_view code = xf < xfCodes_.size() ? std::string_view(xfCodes_[xf]) : std::string_view();
    const std::string shown = numfmt::format(value, code, from1904_);
    // Most numbers show as ASCII, which needs no conversion.
    if (std::all_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return std::u16string(shown.begin(), shown.end());
    return zen::platform::utf8ToUtf16(shown);
  }

  // A cell's string at `at`: a BIFF8 unicode string, or bytes in the
  // workbook's code page.
  std::u16string cellString(const Bytes& d, std::uint64_t at) const {
    const std::uint16_t count = d.u16(at);
    if (biff_ != 8) return cfb::decodeCodePage(d.sub(at + 2, count), codePage_);
    Segments in;
    in.add(d.sub(at + 2, d.size()));
    std::u16string s;
    readUnicode(in, count, s);  // a short record gives what it holds
    return s;
  }

  void readFormula(const Bytes& d) {
    if (!d.has(0, 14)) return;
    const std::uint16_t row = d.u16(0), col = d.u16(2);
    if (d.u16(12) != 0xFFFF) {
      sheet_.set(row, col, numberText(doubleAt(d, 6), d.u16(4)));
    } else if (d.u8(6) == 0) {  // the text follows in a STRING record
      pendingString_ = true;
      pendingRow_ = row;
      pendingCol_ = col;
    } else if (d.u8(6) == 1) {
      sheet_.set(row, col, d.u8(8) ? u"TRUE" : u"FALSE");
    } else if (d.u8(6) == 2) {
      sheet_.set(row, col, errorText(d.u8(8)));
    }
  }

  void readFormulaString(const Bytes& d) {
    if (!pendingString_) return;
    pendingString_ = false;
    if (biff_ != 8) {
      sheet_.set(pendingRow_, pendingCol_, cfb::decodeCodePage(d.sub(2, d.u16(0)), codePage_));
      return;
    }
    Segments in;
    in.add(d.sub(2, d.size()));
    addContinues(in);
    std::u16string s;
    readUnicode(in, d.u16(0), s);
    sheet_.set(pendingRow_, pendingCol_, s);
  }

  // Text boxes and comments: the text follows in CONTINUE records.
  void readTextBox(const Bytes& d) {
    const std::uint16_t count = d.u16(10);
    Segments in;
    addContinues(in);
    std::u16string s;
    if (biff_ == 8) {
      std::uint8_t flags = 0;
      if (count > 0 && in.byte(flags)) in.chars(count, flags & 1, s);
    } else {
      std::string bytes;
      std::uint8_t b = 0;
      while (bytes.size() < count && in.byte(b)) bytes.push_back(static_cast<char>(b));
      s = cfb::decodeCodePage(bytes, codePage_);
    }
    if (!s.empty()) sheet_.addText(s);
  }

  void addContinues(Segments& in) {
    Record r;
    while (records_.peekType() == kContinue && records_.next(r)) in.add(r.data);
  }

  std::string_view stream_;
  Records records_;
  int biff_;
  bool versionKnown_ = false;
  int codePage_ = 1252;
  SharedStrings sst_;
  std::vector<std::uint16_t> xfFormats_;                // the number format of each cell style
  std::map<std::uint16_t, std::string> customFormats_;  // UTF-8 format codes by number
  std::vector<std::string> xfCodes_;                    // the format code of each cell style
  bool from1904_ = false;
  Sheet sheet_;
  std::u16string out_;
  int depth_ = 0;
  std::uint16_t kind_ = 0;  // the outermost substream's type
  bool pendingString_ = false;
  std::uint32_t pendingRow_ = 0, pendingCol_ = 0;
};

}  // namespace

std::u16string workbookText(std::string_view stream, bool bookStream) {
  return WorkbookReader(stream, bookStream ? 5 : 8).read();
}

std::u16string text(const cfb::CompoundFile& doc) {
  // Excel 97 and later write "Workbook"; Excel 5.0/95 "Book". A file saved
  // for both holds both, and the newer one is read.
  if (const std::size_t at = doc.find("Workbook"); at != cfb::CompoundFile::kNone) return workbookText(doc.read(at));
  if (const std::size_t at = doc.find("Book"); at != cfb::CompoundFile::kNone) return workbookText(doc.read(at), true);
  throw Error("Excel ブックのストリームがありません");
}

}  // namespace xdoc::xls
