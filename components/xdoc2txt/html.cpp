// HTML documents (.html, and .htm files the program hands to the control).
// The tokenizer is one forward pass over the decoded text with no
// backtracking, so a file of any shape (a "<" never closed, a comment never
// ended) costs time in proportion to its size.
#include "html.h"

#include "family.h"
#include "html_entities.h"
#include "mime_charset.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace xdoc::html {
namespace {

using text::lower;

constexpr std::size_t kNpos = std::u16string_view::npos;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// --- The charset declared in the document -----------------------------------

struct Attribute {
  std::string name;
  std::string value;
};

// The next attribute of a tag whose name has been read; false at the tag's
// end (or the end of `s`), with `pos` after the ">".
bool nextAttribute(std::string_view s, std::size_t& pos, Attribute& attr) {
  while (pos < s.size() && (isSpaceByte(s[pos]) || s[pos] == '/')) ++pos;
  if (pos >= s.size() || s[pos] == '>') {
    ++pos;
    return false;
  }
  const std::size_t nameStart = pos;
  while (pos < s.size() && s[pos] != '=' && s[pos] != '>' && s[pos] != '/' && !isSpaceByte(s[pos])) ++pos;
  attr.name = lower(s.substr(nameStart, pos - nameStart));
  attr.value.clear();
  while (pos < s.size() && isSpaceByte(s[pos])) ++pos;
  if (pos >= s.size() || s[pos] != '=') return true;
  ++pos;
  while (pos < s.size() && isSpaceByte(s[pos])) ++pos;
  if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
    const char quote = s[pos++];
    const std::size_t end = std::min(s.find(quote, pos), s.size());
    attr.value = s.substr(pos, end - pos);
    pos = end + 1;
  } else {
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] != '>' && !isSpaceByte(s[pos])) ++pos;
    attr.value = s.substr(start, pos - start);
  }
  return true;
}

// "text/html; charset=Shift_JIS" -> "Shift_JIS".
std::string charsetInContent(std::string_view content) {
  const std::string low = lower(content);
  for (std::size_t at = low.find("charset"); at != std::string::npos; at = low.find("charset", at + 1)) {
    std::size_t p = at + 7;
    while (p < low.size() && isSpaceByte(low[p])) ++p;
    if (p >= low.size() || low[p] != '=') continue;
    ++p;
    while (p < low.size() && isSpaceByte(low[p])) ++p;
    if (p < low.size() && (low[p] == '"' || low[p] == '\'')) {
      const char quote = low[p++];
      const std::size_t end = content.find(quote, p);
      if (end == std::string::npos) return {};
      return std::string(content.substr(p, end - p));
    }
    const std::size_t start = p;
    while (p < content.size() && content[p] != ';' && !isSpaceByte(content[p])) ++p;
    return std::string(content.substr(start, p - start));
  }
  return {};
}

// <meta charset="..."> or <meta http-equiv="Content-Type" content="...;
// charset=...">, looked for in the first 1024 bytes as browsers do.
std::string metaCharset(std::string_view bytes) {
  const std::string_view s = bytes.substr(0, 1024);
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = s.substr(i);
    if (startsWith(rest, "<!--")) {
      const std::size_t end = s.find("-->", i + 4);
      if (end == std::string_view::npos) return {};
      i = end + 3;
    } else if (startsWithNoCase(rest, "<meta") && rest.size() > 5 && (isSpaceByte(rest[5]) || rest[5] == '/')) {
      std::size_t pos = i + 5;
      Attribute attr;
      std::string charset, content;
      bool pragma = false;
      while (nextAttribute(s, pos, attr)) {
        if (attr.name == "charset" && charset.empty()) charset = attr.value;
        if (attr.name == "http-equiv") pragma = lower(attr.value) == "content-type";
        if (attr.name == "content" && content.empty()) content = attr.value;
      }
      if (charset.empty() && pragma) charset = charsetInContent(content);
      if (!charset.empty()) return charset;
      i = pos;
    } else if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '/' || rest[1] == '?' ||
                                   std::isalpha(static_cast<unsigned char>(rest[1])))) {
      // Any other tag: skip its attributes, whose values may hold a ">".
      std::size_t pos = i + 1;
      while (pos < s.size() && s[pos] != '>' && !isSpaceByte(s[pos])) ++pos;
      Attribute attr;
      while (nextAttribute(s, pos, attr)) {
      }
      i = pos;
    } else {
      ++i;
    }
  }
  return {};
}

// <?xml version="1.0" encoding="..."?> at the very start.
std::string xmlDeclarationCharset(std::string_view bytes) {
  if (!startsWith(bytes, "<?xml")) return {};
  const std::string_view decl = bytes.substr(0, std::min(bytes.find("?>"), std::size_t{512}));
  std::size_t pos = decl.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos += 8;
  while (pos < decl.size() && (isSpaceByte(decl[pos]) || decl[pos] == '=')) ++pos;
  if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  const char quote = decl[pos++];
  const std::size_t end = decl.find(quote, pos);
  return end == std::string_view::npos ? std::string() : std::string(decl.substr(pos, end - pos));
}

// --- Rendering ------------------------------------------------------------------

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool isAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Characters between which a line break in the source is dropped rather than
// shown as a space (CSS segment break rules): Japanese and Chinese text is
// written without spaces, and its lines are broken anywhere.
bool isWide(char16_t c) {
  return (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) || (c >= 0xD800 && c <= 0xDFFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF9F) ||
         (c >= 0xFFE0 && c <= 0xFFEE);
}

template <std::size_t N>
bool among(std::u16string_view name, const char16_t* const (&list)[N]) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Elements that start and end a line of their own.
const char16_t* const kBlocks[] = {
    u"address", u"article",  u"aside",  u"blockquote", u"body",      u"caption",  u"center",     u"dd",      u"details",
    u"dialog",  u"dir",      u"div",    u"dl",         u"dt",        u"fieldset", u"figcaption", u"figure",  u"footer",
    u"form",    u"frameset", u"h1",     u"h2",         u"h3",        u"h4",       u"h5",         u"h6",      u"head",
    u"header",  u"hgroup",   u"hr",     u"html",       u"legend",    u"li",       u"listing",    u"main",    u"menu",
    u"nav",     u"ol",       u"option", u"p",          u"plaintext", u"pre",      u"section",    u"summary", u"table",
    u"tbody",   u"textarea", u"tfoot",  u"thead",      u"title",     u"tr",       u"ul",         u"xmp",
};
// Elements whose content is no text for the reader.
const char16_t* const kDropped[] = {u"script", u"style", u"template", u"iframe", u"noembed", u"noframes"};
// Elements whose white space is kept as written.
const char16_t* const kPreformatted[] = {u"pre", u"listing", u"textarea", u"xmp", u"plaintext"};

// Numeric references to C1 controls mean the Windows-1252 characters.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

const NamedReference* findReference(const std::string& name) {
  const auto end = std::end(kNamedReferences);
  const auto it = std::lower_bound(
      std::begin(kNamedReferences), end, name,
      [](const NamedReference& r, const std::string& n) { return std::strcmp(r.name, n.c_str()) < 0; });
  return it != end && name == it->name ? it : nullptr;
}

// The lines being built: collapsed white space, blocks, cells.
class Lines {
 public:
  void put(char32_t cp) {
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      put16(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put16(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put16(static_cast<char16_t>(cp));
    }
  }

  void put16(char16_t c) {
    if (c == 0 || c == 0xFEFF || c == 0x00AD) return;  // nothing to show
    if (preformatted_ > 0) {
      putPreformatted(c);
      return;
    }
    if (isSpace(c)) {
      space_ = true;
      if (c == u'\n' || c == u'\r') lineBreak_ = true;
      return;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return;
    if (space_ && !line_.empty() && line_.back() != u'\t' && !(lineBreak_ && isWide(line_.back()) && isWide(c)))
      line_ += u' ';
    space_ = lineBreak_ = false;
    line_ += c == 0xA0 ? u' ' : c;
  }

  // A block starts or ends: the line so far ends, unless it is empty.
  void block() {
    if (line_.find_first_not_of(u" \t") == std::u16string::npos)
      line_.clear();
    else
      endLine();
    space_ = lineBreak_ = false;
  }

  // <br>: the line ends, also an empty one.
  void lineBreak() { endLine(); }

  // A table cell: a TAB before every cell of a row but the first, unless a
  // block inside the row has already ended the line the row started on.
  void cell() {
    if (tables_.empty()) tables_.push_back(Row{0, lines_});
    Row& row = tables_.back();
    if (row.cells++ > 0 && !(line_.empty() && lines_ != row.firstLine)) {
      space_ = lineBreak_ = false;
      line_ += u'\t';
    }
  }
  void row() {
    block();
    if (!tables_.empty()) tables_.back() = Row{0, lines_};
  }
  void table(bool start) {
    block();
    // Nesting beyond any real page shares the innermost counter.
    if (start && tables_.size() < 256)
      tables_.push_back(Row{0, lines_});
    else if (!start && !tables_.empty())
      tables_.pop_back();
  }

  void preformatted(bool start) {
    if (start) {
      ++preformatted_;
      skipNewline_ = true;
    } else if (preformatted_ > 0) {
      --preformatted_;
    }
  }

  std::u16string finish() {
    block();
    return std::move(out_);
  }

 private:
  void putPreformatted(char16_t c) {
    const bool afterCr = afterCr_;
    afterCr_ = c == u'\r';
    if (skipNewline_) {
      // The line break right after <pre> is not part of the content.
      skipNewline_ = false;
      if (c == u'\r' || c == u'\n') return;
    }
    if (c == u'\n' && afterCr) return;
    if (c == u'\r' || c == u'\n') {
      endLine();
      return;
    }
    if (c == u'\f' || c == 0xA0) c = u' ';
    if (c < 0x20 && c != u'\t') return;
    line_ += c;
  }

  void endLine() {
    ++lines_;
    out_ += line_;
    out_ += u"\r\n";
    line_.clear();
    space_ = lineBreak_ = false;
  }

  std::u16string out_;
  std::u16string line_;
  bool space_ = false;      // white space seen since the last character
  bool lineBreak_ = false;  // ... and it held a line break
  int preformatted_ = 0;
  bool skipNewline_ = false;
  bool afterCr_ = false;
  std::size_t lines_ = 0;  // lines ended so far
  struct Row {
    int cells;              // cells so far in the current row
    std::size_t firstLine;  // lines_ when the row started
  };
  std::vector<Row> tables_;  // one per open table
};

class Renderer {
 public:
  explicit Renderer(std::u16string_view in) : in_(in), n_(in.size()) {}

  std::u16string run() {
    std::size_t i = 0;
    while (i < n_) {
      const char16_t c = in_[i];
      if (c == u'<')
        i = markup(i);
      else if (c == u'&')
        i = reference(i, n_);
      else {
        lines_.put16(c);
        ++i;
      }
    }
    return lines_.finish();
  }

 private:
  // At a "<": a tag, a comment, or a plain "<" of the text.
  std::size_t markup(std::size_t i) {
    const char16_t c1 = i + 1 < n_ ? in_[i + 1] : 0;
    if (isAlpha(c1)) return startTag(i + 1);
    if (c1 == u'/') {
      if (i + 2 < n_ && isAlpha(in_[i + 2])) return endTag(i + 2);
      if (i + 2 < n_ && in_[i + 2] == u'>') return i + 3;  // "</>" is nothing
      if (i + 2 < n_) return toTagEnd(i + 2);              // "</3..." is a comment
    }
    if (c1 == u'!') {
      if (in_.substr(i + 2, 2) == u"--") return comment(i + 4);
      return toTagEnd(i + 2);  // <!DOCTYPE ...>, <![CDATA[...]]>
    }
    if (c1 == u'?') return toTagEnd(i + 2);
    lines_.put16(u'<');
    return i + 1;
  }

  std::size_t toTagEnd(std::size_t i) const {
    const std::size_t end = in_.find(u'>', i);
    return end == kNpos ? n_ : end + 1;
  }

  std::size_t comment(std::size_t i) const {
    if (i < n_ && in_[i] == u'>') return i + 1;   // <!-->
    if (in_.substr(i, 2) == u"->") return i + 2;  // <!--->
    for (std::size_t k = in_.find(u"--", i); k != kNpos; k = in_.find(u"--", k + 1)) {
      if (k + 2 < n_ && in_[k + 2] == u'>') return k + 3;
      if (in_.substr(k + 2, 2) == u"!>") return k + 4;
    }
    return n_;
  }

  // The tag name from `i`, ASCII lower case (long names are cut: no element
  // of interest has one).
  std::u16string tagName(std::size_t& i) const {
    std::u16string name;
    while (i < n_ && !isSpace(in_[i]) && in_[i] != u'/' && in_[i] != u'>') {
      char16_t c = in_[i++];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (name.size() < 16) name += c;
    }
    return name;
  }

  // Past the attributes to after the ">"; kNpos when the text ends first.
  std::size_t skipAttributes(std::size_t i) const {
    while (i < n_) {
      const char16_t c = in_[i];
      if (c == u'>') return i + 1;
      ++i;
      if (c != u'=') continue;
      while (i < n_ && isSpace(in_[i])) ++i;
      if (i < n_ && (in_[i] == u'"' || in_[i] == u'\'')) {
        const std::size_t end = in_.find(in_[i], i + 1);
        if (end == kNpos) return kNpos;
        i = end + 1;
      }
    }
    return kNpos;
  }

  std::size_t startTag(std::size_t i) {
    const std::u16string name = tagName(i);
    const std::size_t after = skipAttributes(i);
    if (after == kNpos) return n_;  // a tag cut by the end of the file shows nothing
    if (name == u"br")
      lines_.lineBreak();
    else if (name == u"td" || name == u"th")
      lines_.cell();
    else if (name == u"tr")
      lines_.row();
    else if (name == u"table")
      lines_.table(true);
    else if (among(name, kBlocks))
      lines_.block();
    if (among(name, kDropped)) return rawContent(after, name).second;
    if (among(name, kPreformatted)) lines_.preformatted(true);
    if (name == u"plaintext") {
      for (std::size_t k = after; k < n_; ++k) lines_.put16(in_[k]);
      return n_;
    }
    if (name == u"xmp" || name == u"title" || name == u"textarea") {
      // Their content is text up to the end tag: no tags in it, and
      // references only in the last two.
      const auto [end, next] = rawContent(after, name);
      for (std::size_t k = after; k < end;) {
        if (in_[k] == u'&' && name != u"xmp") {
          k = reference(k, end);
        } else {
          lines_.put16(in_[k]);
          ++k;
        }
      }
      endOf(name);
      return next;
    }
    return after;
  }

  std::size_t endTag(std::size_t i) {
    const std::u16string name = tagName(i);
    const std::size_t after = skipAttributes(i);
    if (after == kNpos) return n_;
    endOf(name);
    return after;
  }

  void endOf(const std::u16string& name) {
    if (name == u"br")
      lines_.lineBreak();  // browsers read </br> as <br>
    else if (name == u"tr")
      lines_.row();
    else if (name == u"table")
      lines_.table(false);
    else if (among(name, kBlocks))
      lines_.block();
    if (among(name, kPreformatted)) lines_.preformatted(false);
  }

  // Where the content of a raw-text element ends ("</name" followed by white
  // space, "/" or ">") and where reading goes on after its end tag.
  std::pair<std::size_t, std::size_t> rawContent(std::size_t i, const std::u16string& name) const {
    for (std::size_t k = in_.find(u"</", i); k != kNpos; k = in_.find(u"</", k + 2)) {
      std::size_t p = k + 2;
      const std::u16string found = tagName(p);
      if (found != name) continue;
      const std::size_t after = skipAttributes(p);
      return {k, after == kNpos ? n_ : after};
    }
    return {n_, n_};
  }

  // At a "&" (with the text ending at `limit`): a character reference, or
  // the "&" itself.
  std::size_t reference(std::size_t i, std::size_t limit) {
    std::size_t j = i + 1;
    if (j < limit && in_[j] == u'#') {
      ++j;
      const bool hex = j < limit && (in_[j] == u'x' || in_[j] == u'X');
      if (hex) ++j;
      const std::size_t digits = j;
      char32_t value = 0;
      while (j < limit && (hex ? isHexDigit(in_[j]) : isDigit(in_[j]))) {
        const char16_t d = in_[j++];
        const unsigned v = isDigit(d) ? d - u'0' : (d | 0x20) - u'a' + 10;
        value = std::min<char32_t>(value * (hex ? 16 : 10) + v, 0x110000);
      }
      if (j == digits) {
        lines_.put16(u'&');
        return i + 1;
      }
      if (j < limit && in_[j] == u';') ++j;
      if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
      else if (value >= 0x80 && value <= 0x9F)
        value = kWindows1252[value - 0x80];
      lines_.put(value);
      return j;
    }
    std::string name;
    while (j < limit && name.size() < static_cast<std::size_t>(kLongestReferenceName) && in_[j] < 0x80 &&
           (isAlpha(in_[j]) || isDigit(in_[j])))
      name += static_cast<char>(in_[j++]);
    const NamedReference* found = nullptr;
    std::size_t next = j;
    if (!name.empty() && j < limit && in_[j] == u';') {
      found = findReference(name + ";");
      next = j + 1;
    }
    // A few old names are known without their ";" too ("&copy 2024").
    for (std::size_t len = name.size(); !found && len >= 2; --len) {
      found = findReference(name.substr(0, len));
      next = i + 1 + len;
    }
    if (!found) {
      lines_.put16(u'&');
      return i + 1;
    }
    lines_.put(found->first);
    if (found->second) lines_.put(found->second);
    return next;
  }

  std::u16string_view in_;
  std::size_t n_;
  Lines lines_;
};

bool detectHtml(const FileHead& file) {
  std::string_view s = file.head;
  if (startsWith(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
  // An XML declaration and comments may come before the document type.
  for (int guard = 0; guard < 16; ++guard) {
    while (!s.empty() && isSpaceByte(s.front())) s.remove_prefix(1);
    std::size_t end = std::string_view::npos;
    if (startsWith(s, "<?xml"))
      end = s.find("?>");
    else if (startsWith(s, "<!--"))
      end = s.find("-->");
    else
      break;
    if (end == std::string_view::npos) return false;
    s.remove_prefix(end + (s[1] == '?' ? 2 : 3));
  }
  return startsWithNoCase(s, "<!doctype html") || startsWithNoCase(s, "<html");
}

std::u16string extractHtml(const FileHead& file) {
  std::u16string out = toText(text::readWhole(file.openPath()));
  text::dropNul(out);
  return out;
}

const Registration kRegistration{Family{"html", detectHtml, {".html", ".htm"}, extractHtml, 0}};

}  // namespace

std::string documentCharset(std::string_view bytes, std::string_view transportCharset) {
  if (startsWith(bytes, "\xEF\xBB\xBF")) return "UTF-8";
  if (startsWith(bytes, "\xFF\xFE")) return "UTF-16LE";
  if (startsWith(bytes, "\xFE\xFF")) return "UTF-16BE";
  if (std::string charset = text::charsetFor(transportCharset); !charset.empty()) return charset;
  for (const std::string& label : {metaCharset(bytes), xmlDeclarationCharset(bytes)}) {
    std::string charset = text::charsetFor(label);
    // A declaration read as ASCII cannot be true when it says UTF-16.
    if (startsWith(charset, "UTF-16")) charset = "UTF-8";
    if (!charset.empty()) return charset;
  }
  return text::detect(bytes);
}

std::u16string render(std::u16string_view html) { return Renderer(html).run(); }

std::u16string toText(std::string_view bytes, std::string_view transportCharset) {
  const std::u16string decoded = text::decode(bytes, documentCharset(bytes, transportCharset));
  return render(decoded);
}

}  // namespace xdoc::html
