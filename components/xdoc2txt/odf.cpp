// OpenDocument and OpenOffice.org 1 documents (text, spreadsheet,
// presentation, drawing): content.xml in document order, which is reading
// order, slide order and sheet order alike; then, for text documents, the
// headers and footers of styles.xml.
#include "zipxml.h"

#include "platform/encoding.h"

#include <charconv>

namespace xdoc::odf {

namespace {

using zipxml::Attrs;
using zipxml::Ns;
using zipxml::TextOut;
using zipxml::Zip;

// One text:s stands for at most this many spaces.
constexpr std::uint64_t kMaxSpaces = 1024;

std::uint64_t count(std::string_view s, std::uint64_t fallback) {
  std::uint64_t n = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && n > 0 ? n : fallback;
}

class OdfPart : public zipxml::XmlHandler {
 public:
  // With `headersOnly`, only the paragraphs of page headers and footers are
  // read (styles.xml also holds master slides with placeholder texts).
  OdfPart(TextOut& out, bool headersOnly) : out_(out), headersOnly_(headersOnly) {}

  bool start(Ns ns, std::string_view local, const Attrs& a) override {
    switch (ns) {
      case Ns::Text:
        if (local == "p" || local == "h") {
          if (!headersOnly_ || headerDepth_ > 0) {
            out_.beginParagraph();
            atStart_ = true;
            pendingSpace_ = false;
            paragraphs_.push_back(true);
          } else {
            paragraphs_.push_back(false);
          }
        } else if (local == "s") {
          if (out_.inParagraph()) {
            flushSpace();
            out_.spaces(static_cast<std::size_t>(std::min(count(a.get(Ns::Text, "c"), 1), kMaxSpaces)));
          }
          return false;
        } else if (local == "tab" || local == "tab-stop") {
          if (out_.inParagraph()) {
            flushSpace();
            out_.tab();
          }
          return false;
        } else if (local == "line-break") {
          if (out_.inParagraph()) {
            out_.lineBreak();
            atStart_ = true;
            pendingSpace_ = false;
          }
          return false;
        } else if (local == "note-citation" || local == "footnote-citation" || local == "endnote-citation" ||
                   local == "ruby-text" || local == "tracked-changes" || local == "table-of-content-source" ||
                   local == "alphabetical-index-source" || local == "illustration-index-source" ||
                   local == "bibliography-source" || local == "sequence-decls") {
          return false;  // note numbers, phonetic guides, deleted text, index templates
        }
        break;
      case Ns::Table:
        if (local == "table") {
          if (spreadsheet_ && tables_ == 0) out_.line(a.get(Ns::Table, "name"));
          ++tables_;
        } else if (local == "table-row") {
          out_.beginRow();
          rowRepeats_.push_back(count(a.get(Ns::Table, "number-rows-repeated"), 1));
        } else if (local == "table-cell" || local == "covered-table-cell") {
          out_.beginCell();
          cellRepeats_.push_back(count(a.get(Ns::Table, "number-columns-repeated"), 1));
        } else if (local == "named-expressions" || local == "database-ranges" || local == "content-validations") {
          return false;
        }
        break;
      case Ns::Office:
        if (local == "spreadsheet" || (local == "document-content" && a.get(Ns::Office, "class") == "spreadsheet")) {
          spreadsheet_ = true;
          out_.setSkipEmptyRows(true);
        } else if (local == "annotation") {
          const bool read = !headersOnly_ || headerDepth_ > 0;
          if (read) out_.beginNote();
          notes_.push_back(read);
        } else if (local == "forms" || local == "scripts" || local == "event-listeners") {
          return false;
        }
        break;
      case Ns::Style:
        if (local == "header" || local == "footer" || local == "header-left" || local == "footer-left" ||
            local == "header-first" || local == "footer-first")
          ++headerDepth_;
        break;
      case Ns::Svg: return local != "title" && local != "desc";  // descriptions of shapes, not their text
      case Ns::Dc:
      case Ns::Meta: return false;  // the author and date of a comment
      default: break;
    }
    return true;
  }

  void end(Ns ns, std::string_view local) override {
    if (ns == Ns::Text && (local == "p" || local == "h")) {
      if (!paragraphs_.empty()) {
        if (paragraphs_.back()) out_.endParagraph();
        paragraphs_.pop_back();
      }
      // Back in an outer paragraph (after a note or a text box) text goes on.
      atStart_ = false;
      pendingSpace_ = false;
    } else if (ns == Ns::Office && local == "annotation") {
      if (!notes_.empty()) {
        if (notes_.back()) out_.endParagraph();
        notes_.pop_back();
      }
      atStart_ = false;
      pendingSpace_ = false;
    } else if (ns == Ns::Table) {
      if (local == "table") {
        tables_ -= tables_ > 0;
      } else if (local == "table-row" && !rowRepeats_.empty()) {
        out_.endRow(rowRepeats_.back());
        rowRepeats_.pop_back();
      } else if ((local == "table-cell" || local == "covered-table-cell") && !cellRepeats_.empty()) {
        out_.endCell(cellRepeats_.back());
        cellRepeats_.pop_back();
      }
    } else if (ns == Ns::Style && headerDepth_ > 0 &&
               (local == "header" || local == "footer" || local == "header-left" || local == "footer-left" ||
                local == "header-first" || local == "footer-first")) {
      --headerDepth_;
    }
  }

  // White space in paragraph text collapses to one space and is dropped at the
  // start of a paragraph; text:s and text:tab carry the spaces that count.
  void text(std::string_view s) override {
    if (!out_.inParagraph()) return;
    std::size_t i = 0;
    while (i < s.size()) {
      if (isSpace(s[i])) {
        while (i < s.size() && isSpace(s[i])) ++i;
        if (!atStart_) pendingSpace_ = true;
        continue;
      }
      std::size_t j = i;
      while (j < s.size() && !isSpace(s[j])) ++j;
      flushSpace();
      out_.text(s.substr(i, j - i));
      atStart_ = false;
      i = j;
    }
  }

  bool done() const override { return out_.full(); }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  void flushSpace() {
    if (pendingSpace_) out_.text(" ");
    pendingSpace_ = false;
    atStart_ = false;
  }

  TextOut& out_;
  bool headersOnly_;
  int headerDepth_ = 0;
  bool spreadsheet_ = false;
  int tables_ = 0;
  std::vector<bool> paragraphs_;  // per open text:p/text:h: whether it began a paragraph
  std::vector<bool> notes_;       // the same for office:annotation
  std::vector<std::uint64_t> rowRepeats_;
  std::vector<std::uint64_t> cellRepeats_;
  bool atStart_ = true;
  bool pendingSpace_ = false;
};

bool isOdfMimetype(std::string_view type) {
  return type.rfind("application/vnd.oasis.opendocument.", 0) == 0 || type.rfind("application/vnd.sun.xml.", 0) == 0;
}

bool detect(const FileHead& file) {
  if (!zipxml::looksLikeZip(file.head)) return false;
  try {
    Zip zip(file.openPath());
    if (!zip.has("content.xml")) return false;
    const auto mimetype = zip.readSmall("mimetype", 256);
    return !mimetype || isOdfMimetype(*mimetype) || zip.has("META-INF/manifest.xml");
  } catch (const std::exception&) {
    return false;
  }
}

bool isTextDocument(Zip& zip) {
  const auto mimetype = zip.readSmall("mimetype", 256);
  if (!mimetype) return true;  // styles.xml is read when the type is unknown; a sheet's headers hold little
  return mimetype->find(".text") != std::string::npos || mimetype->find(".writer") != std::string::npos;
}

std::u16string extract(const FileHead& file) {
  Zip zip(file.openPath());
  TextOut out;
  {
    OdfPart content(out, false);
    const zipxml::Parse parsed = zipxml::parsePart(zip, "content.xml", content);
    out.closeAll();
    // An encrypted package keeps content.xml as ciphertext, which never parses.
    if (parsed == zipxml::Parse::Cut && out.size() == 0) {
      const auto manifest = zip.readSmall("META-INF/manifest.xml", 1 << 20);
      if (manifest && manifest->find("encryption-data") != std::string::npos)
        throw Error(file.path.string() + " はパスワードで保護されているため読めません");
    }
  }
  if (isTextDocument(zip) && !out.full()) {
    OdfPart styles(out, true);
    zipxml::parsePart(zip, "styles.xml", styles);
    out.closeAll();
  }
  return zen::platform::utf8ToUtf16(out.finish());
}

const Registration reg{
    Family{"OpenDocument", detect, {".odt", ".ods", ".odp", ".odg", ".sxw", ".sxc", ".sxi", ".sxd"}, extract, 20}};

}  // namespace

}  // namespace xdoc::odf
