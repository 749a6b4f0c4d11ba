// Excel workbooks: every sheet in the workbook's order, its name on a line of
// its own, then one line per row that holds anything (cells separated by TAB,
// in their columns), then the sheet's comments. Phonetic readings are left out.
#include "ooxml.h"

#include "numfmt.h"

#include <charconv>
#include <unordered_map>

namespace xdoc::ooxml {

namespace {

using zipxml::Attrs;
using zipxml::Ns;
using zipxml::TextOut;

// Each string counts at least this much against the text bound, so a table of
// millions of empty strings cannot eat memory either.
constexpr std::size_t kStringOverhead = 16;

// The shared-string table, held as one buffer and its offsets.
class SharedStrings : public zipxml::XmlHandler {
 public:
  bool start(Ns ns, std::string_view local, const Attrs&) override {
    if (ns != Ns::S) return true;
    if (local == "si") {
      current_.clear();
      inItem_ = true;
    } else if (local == "t") {
      capture_ = inItem_;
    } else if (local == "rPh") {
      return false;  // phonetic reading
    }
    return true;
  }

  void end(Ns ns, std::string_view local) override {
    if (ns != Ns::S) return;
    if (local == "t") {
      capture_ = false;
    } else if (local == "si" && inItem_) {
      inItem_ = false;
      const std::string decoded = decodeEscapes(current_);
      starts_.push_back(buffer_.size());
      buffer_ += decoded;
      size_ += decoded.size() + kStringOverhead;
    }
  }

  void text(std::string_view s) override {
    if (capture_) current_ += s;
  }

  bool done() const override { return size_ + current_.size() > zipxml::kMaxTextBytes; }

  std::string_view operator[](std::size_t i) const {
    if (i >= starts_.size()) return {};
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : buffer_.size();
    return std::string_view(buffer_).substr(starts_[i], end - starts_[i]);
  }

 private:
  std::string buffer_;
  std::vector<std::size_t> starts_;
  std::string current_;
  std::size_t size_ = 0;
  bool inItem_ = false;
  bool capture_ = false;
};

// The number format of each cell style.
class Styles : public zipxml::XmlHandler {
 public:
  bool start(Ns ns, std::string_view local, const Attrs& a) override {
    if (ns != Ns::S) return true;
    if (local == "numFmt") {
      if (custom_.size() < 10000) custom_[number(a.get(Ns::None, "numFmtId"))] = a.get(Ns::None, "formatCode");
      return false;
    }
    if (local == "cellXfs") inCellXfs_ = true;
    if (local == "xf" && inCellXfs_ && formats_.size() < 100000)
      formats_.push_back(number(a.get(Ns::None, "numFmtId")));
    return local != "fonts" && local != "fills" && local != "borders" && local != "dxfs" && local != "extLst";
  }
  void end(Ns ns, std::string_view local) override {
    if (ns == Ns::S && local == "cellXfs") inCellXfs_ = false;
  }
  void text(std::string_view) override {}

  // The format code of style `index`; "" for General.
  std::string_view code(std::size_t index) const {
    if (index >= formats_.size()) return {};
    const int id = formats_[index];
    if (const auto it = custom_.find(id); it != custom_.end()) return it->second;
    return numfmt::builtinCode(id);
  }

  static int number(std::string_view s) {
    int n = -1;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
  }

 private:
  std::unordered_map<int, std::string> custom_;
  std::vector<int> formats_;
  bool inCellXfs_ = false;
};

// "AB12" -> 27 (0-based column); -1 when the reference names no column.
long columnOf(std::string_view ref) {
  long column = 0;
  std::size_t i = 0;
  for (; i < ref.size() && i < 4; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
  }
  if (i == 0 || column > static_cast<long>(zipxml::kMaxColumns)) return -1;
  return column - 1;
}

class SheetPart : public zipxml::XmlHandler {
 public:
  SheetPart(TextOut& out, const SharedStrings& strings, const Styles& styles, bool date1904)
      : out_(out), strings_(strings), styles_(styles), date1904_(date1904) {}

  bool start(Ns ns, std::string_view local, const Attrs& a) override {
    if (ns != Ns::S) return true;
    if (local == "row") {
      out_.beginRow();
    } else if (local == "c") {
      inCell_ = true;
      type_ = a.get(Ns::None, "t");
      style_ = static_cast<std::size_t>(std::max(0, Styles::number(a.get(Ns::None, "s"))));
      column_ = columnOf(a.get(Ns::None, "r"));
      value_.clear();
      inline_.clear();
    } else if (local == "v") {
      capture_ = inCell_ ? &value_ : nullptr;
    } else if (local == "t") {
      capture_ = inCell_ ? &inline_ : nullptr;
    } else if (local == "rPh" || local == "f" || local == "extLst") {
      return false;  // phonetic readings, formulas
    } else if (local == "sheetPr" || local == "cols" || local == "headerFooter" || local == "conditionalFormatting") {
      return false;
    }
    return true;
  }

  void end(Ns ns, std::string_view local) override {
    if (ns != Ns::S) return;
    if (local == "v" || local == "t") {
      capture_ = nullptr;
    } else if (local == "c" && inCell_) {
      inCell_ = false;
      if (column_ >= 0) out_.moveToColumn(static_cast<std::uint32_t>(column_));
      out_.beginCell();
      out_.text(cellText());
      out_.endCell();
    } else if (local == "row") {
      out_.endRow();
    }
  }

  void text(std::string_view s) override {
    if (capture_) capture_->append(s);
  }

  bool done() const override { return out_.full() || value_.size() + inline_.size() > zipxml::kMaxTextBytes; }

 private:
  std::string cellText() const {
    if (type_ == "s") {
      std::size_t index = 0;
      const auto [p, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
      return ec == std::errc() ? std::string(strings_[index]) : std::string();
    }
    if (type_ == "inlineStr" || (value_.empty() && !inline_.empty())) return decodeEscapes(inline_);
    if (type_ == "str") return decodeEscapes(value_);
    if (type_ == "b") return value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_;
    if (type_ == "e" || type_ == "d" || value_.empty()) return value_;
    return numfmt::formatStored(value_, styles_.code(style_), date1904_);
  }

  TextOut& out_;
  const SharedStrings& strings_;
  const Styles& styles_;
  bool date1904_;
  bool inCell_ = false;
  std::string type_;
  std::size_t style_ = 0;
  long column_ = -1;
  std::string value_;
  std::string inline_;
  std::string* capture_ = nullptr;
};

// The legacy comments of a sheet, one paragraph each.
class CommentsPart : public zipxml::XmlHandler {
 public:
  explicit CommentsPart(TextOut& out) : out_(out) {}
  bool start(Ns ns, std::string_view local, const Attrs&) override {
    if (ns != Ns::S) return true;
    if (local == "comment") current_.clear();
    if (local == "t") capture_ = true;
    return local != "rPh" && local != "authors";
  }
  void end(Ns ns, std::string_view local) override {
    if (ns != Ns::S) return;
    if (local == "t") capture_ = false;
    if (local == "comment") {
      out_.beginParagraph();
      out_.text(decodeEscapes(current_));
      out_.endParagraph();
    }
  }
  void text(std::string_view s) override {
    if (capture_) current_ += s;
  }
  bool done() const override { return out_.full() || current_.size() > zipxml::kMaxTextBytes; }

 private:
  TextOut& out_;
  std::string current_;
  bool capture_ = false;
};

struct Sheet {
  std::string name;
  std::string id;
};

class WorkbookPart : public zipxml::XmlHandler {
 public:
  bool start(Ns ns, std::string_view local, const Attrs& a) override {
    if (ns != Ns::S) return true;
    if (local == "sheet") {
      if (sheets.size() < 100000)
        sheets.push_back({std::string(a.get(Ns::None, "name")), std::string(a.get(Ns::R, "id"))});
      return false;
    }
    if (local == "workbookPr") {
      const std::string_view v = a.get(Ns::None, "date1904");
      date1904 = v == "1" || v == "true";
      return false;
    }
    return local == "workbook" || local == "sheets";
  }
  void end(Ns, std::string_view) override {}
  void text(std::string_view) override {}

  std::vector<Sheet> sheets;
  bool date1904 = false;
};

}  // namespace

void readWorkbook(zipxml::Zip& zip, const std::string& main, TextOut& out) {
  WorkbookPart workbook;
  zipxml::parsePart(zip, main, workbook);
  const Relationships rels = readRelationships(zip, main);

  SharedStrings strings;
  if (const Relationship* r = findType(rels, "sharedStrings")) zipxml::parsePart(zip, r->target, strings);
  Styles styles;
  if (const Relationship* r = findType(rels, "styles")) zipxml::parsePart(zip, r->target, styles);

  out.setSkipEmptyRows(true);
  for (const Sheet& sheet : workbook.sheets) {
    if (out.full()) break;
    const Relationship* r = findId(rels, sheet.id);
    if (!r) continue;
    out.line(sheet.name);
    SheetPart part(out, strings, styles, workbook.date1904);
    zipxml::parsePart(zip, r->target, part);
    out.closeAll();
    const Relationships sheetRels = readRelationships(zip, r->target);
    if (const Relationship* c = findType(sheetRels, "comments")) {
      CommentsPart comments(out);
      zipxml::parsePart(zip, c->target, comments);
      out.closeAll();
    }
  }
}

std::string decodeEscapes(std::string_view s) {
  if (s.find("_x") == std::string_view::npos) return std::string(s);
  auto hex4 = [&](std::size_t at) -> long {
    if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return -1;
    long v = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
      const char c = s[i];
      const int h = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    long cp = hex4(i);
    if (cp < 0) {
      out += s[i++];
      continue;
    }
    i += 7;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const long low = hex4(i);
      if (low < 0xDC00 || low > 0xDFFF) continue;  // a lone half of a pair
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 7;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      continue;
    }
    if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') continue;  // never a NUL in the text
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace xdoc::ooxml
