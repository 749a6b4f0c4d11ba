#include "rtfreader.h"

#include "codepage.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace rtfconv {
namespace {

// Where the text of a group goes.
enum class Dest : std::uint8_t { Text, FontTable, Skip };

// \loch, \hich, \dbch: the kind of characters that follow.
enum class CharClass : std::uint8_t { Low, High, Double };

struct Group {
  Dest dest = Dest::Text;
  CharClass cls = CharClass::Low;
  int uc = 1;         // \ucN: fallback characters after each \uN
  int font = -1;      // \fN; -1 stands for the default font (\deffN)
  int dbchFont = -1;  // the font named for double-byte text (\dbch\afN)
};

enum class Kw : std::uint8_t {
  Bin,
  SkipDest,
  FontTable,
  Font,
  Charset,
  FontCodePage,
  AssocFont,
  Loch,
  Hich,
  Dbch,
  Plain,
  DefaultFont,
  Ansi,
  Mac,
  Pc,
  Pca,
  AnsiCodePage,
  Uc,
  U,
  Par,
  Tab,
  Cell,
  Row,
  Char,
};

struct Keyword {
  Kw kind;
  char16_t ch = 0;
};

const std::unordered_map<std::string_view, Keyword>& keywords() {
  static const std::unordered_map<std::string_view, Keyword> table = [] {
    std::unordered_map<std::string_view, Keyword> t = {
        {"bin", {Kw::Bin}},
        {"fonttbl", {Kw::FontTable}},
        {"f", {Kw::Font}},
        {"fcharset", {Kw::Charset}},
        {"cpg", {Kw::FontCodePage}},
        {"af", {Kw::AssocFont}},
        {"loch", {Kw::Loch}},
        {"hich", {Kw::Hich}},
        {"dbch", {Kw::Dbch}},
        {"plain", {Kw::Plain}},
        {"deff", {Kw::DefaultFont}},
        {"ansi", {Kw::Ansi}},
        {"mac", {Kw::Mac}},
        {"pc", {Kw::Pc}},
        {"pca", {Kw::Pca}},
        {"ansicpg", {Kw::AnsiCodePage}},
        {"uc", {Kw::Uc}},
        {"u", {Kw::U}},
        {"par", {Kw::Par}},
        {"line", {Kw::Par}},
        {"sect", {Kw::Par}},
        {"page", {Kw::Par}},
        {"tab", {Kw::Tab}},
        {"cell", {Kw::Cell}},
        {"nestcell", {Kw::Cell}},
        {"row", {Kw::Row}},
        {"nestrow", {Kw::Row}},
        {"emdash", {Kw::Char, u'\u2014'}},
        {"endash", {Kw::Char, u'\u2013'}},
        {"bullet", {Kw::Char, u'\u2022'}},
        {"lquote", {Kw::Char, u'\u2018'}},
        {"rquote", {Kw::Char, u'\u2019'}},
        {"ldblquote", {Kw::Char, u'\u201C'}},
        {"rdblquote", {Kw::Char, u'\u201D'}},
        {"emspace", {Kw::Char, u' '}},
        {"enspace", {Kw::Char, u' '}},
        {"qmspace", {Kw::Char, u' '}},
    };
    // Destinations without document text. "{\*\...}" groups are skipped as
    // well, whatever their name.
    for (std::string_view name : {"colortbl",    "stylesheet",
                                  "info",        "pict",
                                  "object",      "filetbl",
                                  "listtable",   "listoverridetable",
                                  "revtbl",      "rsidtbl",
                                  "fldinst",     "xmlnstbl",
                                  "themedata",   "colorschememapping",
                                  "datastore",   "latentstyles",
                                  "generator",   "pn",
                                  "pgdsctbl",    "xe",
                                  "tc",          "tcn",
                                  "bkmkstart",   "bkmkend",
                                  "template",    "docvar",
                                  "listpicture", "nonshppict",
                                  "sp",          "mmathPr",
                                  "userprops",   "passwordhash",
                                  "fchars",      "lchars",
                                  "protusertbl", "pgptbl",
                                  "ftnsep",      "ftnsepc",
                                  "ftncn",       "aftnsep",
                                  "aftnsepc",    "aftncn",
                                  "objdata",     "blipuid",
                                  "atnid",       "atnauthor",
                                  "falt",        "panose"})
      t.emplace(name, Keyword{Kw::SkipDest});
    return t;
  }();
  return table;
}

struct FontDef {
  int charset = -1;  // \fcharsetN; -1 when not given
  int codePage = 0;  // \cpgN; 0 when not given
};

// How the bytes of a text run are read: single bytes in `main`, and, where
// `dbcs` names a double-byte code page, lead and trail byte pairs in `dbcs`.
struct Run {
  int main = 1252;
  int dbcs = 0;
  bool operator==(const Run&) const = default;
};

// The text being built. Bytes wait in a run until something else comes, so
// that \'hh pairs (and a lead byte followed by a raw trail byte) form one
// double-byte character.
class Output {
 public:
  explicit Output(Decoder& decoder) : decoder_(decoder) {}

  void byte(char b, const Run& run) {
    if (!pending_.empty() && !(run == pendingRun_)) flush();
    pendingRun_ = run;
    pending_ += b;
  }
  void unit(char16_t u) {
    flush();
    text_ += u;
  }
  void lineBreak() {
    flush();
    text_ += u"\r\n";
  }
  // A row's last cell leaves a TAB that the line break replaces.
  void rowEnd() {
    flush();
    if (!text_.empty() && text_.back() == u'\t') text_.pop_back();
    text_ += u"\r\n";
  }
  std::u16string finish() {
    flush();
    if (!text_.empty() && text_.back() != u'\n') text_ += u"\r\n";
    return std::move(text_);
  }

 private:
  void flush() {
    if (pending_.empty()) return;
    const Run& run = pendingRun_;
    if (run.dbcs == 0 || run.dbcs == run.main) {
      decoder_.decode(pending_, run.main, text_);
    } else {
      // Pairs that start with a lead byte are double-byte characters; the
      // other bytes belong to the single-byte code page.
      std::size_t start = 0;
      bool startWide = false;
      for (std::size_t i = 0; i < pending_.size();) {
        const bool wide = isLeadByte(run.dbcs, static_cast<unsigned char>(pending_[i])) && i + 1 < pending_.size();
        if (wide != startWide && i > start) {
          decoder_.decode(std::string_view(pending_).substr(start, i - start), startWide ? run.dbcs : run.main, text_);
          start = i;
        }
        if (i == start) startWide = wide;
        i += wide ? 2 : 1;
      }
      decoder_.decode(std::string_view(pending_).substr(start), startWide ? run.dbcs : run.main, text_);
    }
    pending_.clear();
  }

  Decoder& decoder_;
  std::u16string text_;
  std::string pending_;
  Run pendingRun_;
};

class Reader {
 public:
  Reader(std::string_view in, const ReadOptions& options) : in_(in), options_(options), out_(decoder_) {}

  std::u16string read() {
    pos_ = in_.find_first_not_of(" \t\r\n");
    if (pos_ == std::string_view::npos || in_.substr(pos_, 5) != "{\\rtf") throw NotRtf();
    stack_.reserve(64);
    while (pos_ < in_.size()) {
      if ((++steps_ & 0xFFFF) == 0 && options_.cancelled && options_.cancelled()) throw Aborted();
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        openGroup();
      } else if (c == '}') {
        ++pos_;
        closeGroup();
        if (stack_.empty() && excess_ == 0) break;  // the document's group has ended
      } else if (c == '\\') {
        ++pos_;
        control();
      } else {
        ++pos_;
        // Line breaks in the file are no text and no character.
        if (c == '\r' || c == '\n') continue;
        text(c);
      }
    }
    return out_.finish();
  }

 private:
  Group& top() { return stack_.back(); }

  void openGroup() {
    skip_ = 0;
    if (excess_ > 0 || stack_.size() >= kMaxGroupDepth) {
      ++excess_;
      return;
    }
    stack_.push_back(stack_.empty() ? Group{} : stack_.back());
  }

  void closeGroup() {
    skip_ = 0;
    if (excess_ > 0) {
      --excess_;
      return;
    }
    if (!stack_.empty()) stack_.pop_back();
  }

  bool reading() const { return excess_ == 0 && !stack_.empty(); }

  // One character of document text (a raw byte, \'hh, or an escaped "\", "{"
  // or "}"); a fallback character after \uN is dropped.
  void text(char c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (!reading() || top().dest != Dest::Text) return;
    if (c == '\t') {
      out_.unit(u'\t');
      return;
    }
    // Control bytes (NUL above all, which would end the text) are no text.
    if (static_cast<unsigned char>(c) < 0x20) return;
    out_.byte(c, run());
  }

  // A character given by a control word or symbol.
  void special(char16_t u) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (reading() && top().dest == Dest::Text) out_.unit(u);
  }

  void control() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      controlWord();
      return;
    }
    ++pos_;
    switch (c) {
      case '\'': {
        const int hi = hexDigit(pos_);
        const int lo = hexDigit(pos_ + 1);
        if (hi < 0 || lo < 0) {
          // A broken escape gives nothing, its one hex digit included.
          if (hi >= 0) ++pos_;
          if (skip_ > 0) --skip_;
          return;
        }
        pos_ += 2;
        text(static_cast<char>(hi << 4 | lo));
        return;
      }
      case '\\':
      case '{':
      case '}': text(c); return;
      case '~': special(u' '); return;
      case '_': special(u'-'); return;
      case '\r':
      case '\n':
        if (skip_ > 0) {
          --skip_;
          return;
        }
        if (reading() && top().dest == Dest::Text) out_.lineBreak();
        return;
      case '*':
        if (reading()) top().dest = Dest::Skip;
        return;
      default:
        // \- (optional hyphen), \| , \: and unknown symbols stand for nothing.
        if (skip_ > 0) --skip_;
        return;
    }
  }

  int hexDigit(std::size_t at) const {
    if (at >= in_.size()) return -1;
    const char h = in_[at];
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  }

  void controlWord() {
    const std::size_t nameStart = pos_;
    while (pos_ < in_.size() && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z')))
      ++pos_;
    const std::string_view name = in_.substr(nameStart, pos_ - nameStart);

    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    if (pos_ + 1 < in_.size() && in_[pos_] == '-' && in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      hasParam = true;
      param = std::min<long long>(param * 10 + (in_[pos_] - '0'), std::numeric_limits<int>::max());
      ++pos_;
    }
    if (negative) param = -param;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiting space belongs to the word
    const int n = static_cast<int>(param);

    const auto& table = keywords();
    const auto it = table.find(name);
    if (it != table.end() && it->second.kind == Kw::Bin) {
      // Binary data is skipped whatever the state: its bytes are no RTF.
      const std::size_t length = hasParam && n > 0 ? static_cast<std::size_t>(n) : 0;
      pos_ += std::min(length, in_.size() - pos_);
      if (skip_ > 0) --skip_;
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (!reading() || it == table.end()) return;
    const Keyword kw = it->second;
    Group& g = top();

    if (g.dest == Dest::FontTable) {
      switch (kw.kind) {
        case Kw::Font:
          fontDef_ = n;
          fonts_[n];
          return;
        case Kw::Charset:
          if (fontDef_ >= 0) fonts_[fontDef_].charset = n;
          return;
        case Kw::FontCodePage:
          if (fontDef_ >= 0) fonts_[fontDef_].codePage = n;
          return;
        case Kw::SkipDest: g.dest = Dest::Skip; return;
        default: return;
      }
    }

    switch (kw.kind) {
      case Kw::SkipDest: g.dest = Dest::Skip; return;
      case Kw::FontTable:
        if (g.dest != Dest::Skip) g.dest = Dest::FontTable;
        return;
      case Kw::Font:
        g.font = n;
        if (g.cls == CharClass::Double) g.dbchFont = n;
        return;
      case Kw::AssocFont:
        if (g.cls == CharClass::Double) g.dbchFont = n;
        return;
      case Kw::Loch: g.cls = CharClass::Low; return;
      case Kw::Hich: g.cls = CharClass::High; return;
      case Kw::Dbch: g.cls = CharClass::Double; return;
      case Kw::Plain:
        g.font = -1;
        g.dbchFont = -1;
        return;
      case Kw::DefaultFont: defaultFont_ = n; return;
      case Kw::Ansi: keywordCodePage_ = 1252; return;
      case Kw::Mac: keywordCodePage_ = 10000; return;
      case Kw::Pc: keywordCodePage_ = 437; return;
      case Kw::Pca: keywordCodePage_ = 850; return;
      case Kw::AnsiCodePage:
        if (n > 0) ansiCodePage_ = n;
        return;
      case Kw::Uc:
        if (hasParam) g.uc = std::max(0, n);
        return;
      default: break;
    }
    if (g.dest != Dest::Text) return;
    switch (kw.kind) {
      case Kw::U: {
        // Negative values stand for code units above 0x7FFF.
        const auto u = static_cast<char16_t>(static_cast<std::uint16_t>(n));
        if (hasParam && (u >= 0x20 || u == u'\t')) out_.unit(u);
        skip_ = g.uc;
        return;
      }
      case Kw::Par: out_.lineBreak(); return;
      case Kw::Tab:
      case Kw::Cell: out_.unit(u'\t'); return;
      case Kw::Row: out_.rowEnd(); return;
      case Kw::Char: out_.unit(kw.ch); return;
      default: return;
    }
  }

  int documentCodePage() const {
    if (ansiCodePage_ > 0) return ansiCodePage_;
    if (options_.defaultCodePage > 0) return options_.defaultCodePage;
    return keywordCodePage_;
  }

  int fontCodePage(int font) const {
    if (font < 0) font = defaultFont_;
    const auto it = fonts_.find(font);
    if (it == fonts_.end()) return documentCodePage();
    // A character set wins over a code page, as Word reads them.
    if (it->second.charset >= 0) {
      if (int cp = charsetCodePage(it->second.charset)) return cp;
    }
    if (it->second.codePage > 0) return it->second.codePage;
    return documentCodePage();
  }

  Run run() {
    const Group& g = top();
    Run r;
    r.main = fontCodePage(g.font);
    // \hich text is single-byte by definition.
    if (g.cls == CharClass::High || isDoubleByte(r.main)) return r;
    const int dbcs = g.dbchFont >= 0 ? fontCodePage(g.dbchFont) : 0;
    if (isDoubleByte(dbcs)) {
      r.dbcs = dbcs;
    } else if (isDoubleByte(documentCodePage())) {
      // A Latin font in a Japanese (or other double-byte) document: lead and
      // trail byte pairs are still characters of the document's code page.
      r.dbcs = documentCodePage();
    }
    return r;
  }

  std::string_view in_;
  const ReadOptions& options_;
  Decoder decoder_;
  Output out_;
  std::size_t pos_ = 0;
  std::size_t steps_ = 0;
  std::vector<Group> stack_;
  std::size_t excess_ = 0;  // groups opened past kMaxGroupDepth
  int skip_ = 0;            // fallback characters still to drop after \uN
  std::unordered_map<int, FontDef> fonts_;
  int fontDef_ = -1;
  int defaultFont_ = 0;
  int ansiCodePage_ = 0;
  int keywordCodePage_ = 1252;
};

}  // namespace

std::u16string readRtf(std::string_view rtf, const ReadOptions& options) { return Reader(rtf, options).read(); }

}  // namespace rtfconv
