#include "pdftext.h"

#include "include/regular_file.h"

#include <poppler-document.h>
#include <poppler-global.h>

// poppler's own document model, for the layout under limits.
#include <Annot.h>
#include <Dict.h>
#include <GfxState.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <mutex>
#include <set>
#include <utility>

namespace pdftext {

Loaded::Loaded() = default;
Loaded::Loaded(Loaded&&) noexcept = default;
Loaded& Loaded::operator=(Loaded&& other) noexcept {
  pdf = std::move(other.pdf);  // released before the document it belongs with
  document = std::move(other.document);
  locked = other.locked;
  return *this;
}
Loaded::~Loaded() { pdf.reset(); }

Limits& limits() {
  static Limits current;
  return current;
}

namespace {

void quiet(const std::string&, void*) {}

// poppler reports every oddity of a broken file on stderr; a search over many
// files has no use for that.
void silence() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(quiet, nullptr); });
}

// The first graphics state poppler builds creates its process-wide sRGB colour
// profile, a static shared pointer it tests and assigns without a lock: pages
// laid out on several threads at once for the first time each assign it, and
// the profile one of them is still using is freed twice ("double free or
// corruption"). One graphics state built here, while the library is being
// loaded, creates it before any page is laid out. Loading libraries is
// serialised by the dynamic loader, so this PDF component and the control's
// PDF back end (each with its own copy of this code, in one process) cannot
// build it at the same time either.
struct ColourProfileFirst {
  ColourProfileFirst() {
    const PDFRectangle box(0, 0, 1, 1);
    const GfxState state(72, 72, &box, 0, false);
  }
};
const ColourProfileFirst gColourProfileFirst;

// A document with an output intent (PDF/A and most print-ready files) has
// poppler open its colour profile and build a colour transform for every page
// it lays out, which costs far more than the page's text; text needs no
// colour. The layout reads the catalog through the cross-reference table, so
// the table is given a copy of the catalog without the intents.
void dropOutputIntents(PDFDoc& doc) {
  XRef* xref = doc.getXRef();
  const Object catalog = xref->getCatalog();
  if (!catalog.isDict() || catalog.dictLookupNF("OutputIntents").isNull()) return;
  Dict* copy = catalog.getDict()->copy(xref);
  copy->remove("OutputIntents");
  const Object replaced(copy);
  xref->setModifiedObject(&replaced, Ref{xref->getRootNum(), xref->getRootGen()});
}

// Appends one page's text line by line, each line ended with CR LF. CR, LF
// and CR LF all end a line. Blank lines after the page's last text line (and
// its form feed) are cut off again, so the next page starts right after it.
void appendPage(std::u16string& out, const poppler::ustring& page) {
  std::size_t keep = out.size();  // the end of the last line that has text
  bool text = false;              // the current line has text
  for (std::size_t i = 0; i < page.size(); ++i) {
    const char16_t c = static_cast<char16_t>(page[i]);
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < page.size() && page[i + 1] == u'\n') ++i;
      out += u"\r\n";
      if (text) keep = out.size();
      text = false;
    } else if (c != u'\f' && c != u'\0') {
      out += c;
      text = true;
    }
  }
  if (text) {
    out += u"\r\n";
    keep = out.size();
  }
  out.resize(keep);
}

// Decodes the content a page draws, without keeping it, and tells whether it
// stays within `left` bytes (which it uses up). Forms drawn by the page and
// the appearances of its annotations count too, each stream once.
class ContentCheck {
 public:
  explicit ContentCheck(XRef* xref, std::size_t budget) : xref_(xref), left_(budget) {}

  bool page(Page& page) {
    Object contents = page.getContents();
    if (!content(contents)) return false;
    if (!resources(page.getResourceDictObject(), 0)) return false;
    Object annots = page.getAnnotsObject(xref_);
    if (annots.isArray()) {
      for (int i = 0; i < annots.arrayGetLength(); ++i) {
        Object annot = annots.arrayGet(i);
        if (!annot.isDict()) continue;
        Object ap = annot.dictLookup("AP");
        if (!ap.isDict()) continue;
        const Object& normalRef = ap.dictLookupNF("N");
        Object normal = ap.dictLookup("N");
        if (normal.isStream()) {
          if (!form(normalRef, normal, 0)) return false;
        } else if (normal.isDict()) {
          for (int j = 0; j < normal.dictGetLength(); ++j) {
            Object state = normal.dictGetVal(j);
            if (state.isStream() && !form(normal.dictGetValNF(j), state, 0)) return false;
          }
        }
      }
    }
    return true;
  }

 private:
  static constexpr int kMaxDepth = 16;

  bool firstTime(const Object& maybeRef) {
    return !maybeRef.isRef() || seen_.insert({maybeRef.getRefNum(), maybeRef.getRefGen()}).second;
  }

  bool stream(Object& obj) {
    Stream* s = obj.getStream();
    s->reset();
    const unsigned int limit = left_ >= 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<unsigned int>(left_);
    const unsigned int got = s->discardChars(limit + 1);
    s->close();
    if (got > left_) return false;
    left_ -= got;
    return true;
  }

  bool content(Object& contents) {
    if (contents.isStream()) return stream(contents);
    if (!contents.isArray()) return true;
    for (int i = 0; i < contents.arrayGetLength(); ++i) {
      if (!firstTime(contents.arrayGetNF(i))) continue;
      Object part = contents.arrayGet(i);
      if (part.isStream() && !stream(part)) return false;
    }
    return true;
  }

  bool form(const Object& ref, Object& obj, int depth) {
    if (!firstTime(ref)) return true;
    if (!stream(obj)) return false;
    Object res = obj.streamGetDict()->lookup("Resources");
    return resources(&res, depth + 1);
  }

  bool resources(Object* res, int depth) {
    if (depth > kMaxDepth || !res || !res->isDict()) return true;
    Object xobjects = res->dictLookup("XObject");
    if (!xobjects.isDict()) return true;
    for (int i = 0; i < xobjects.dictGetLength(); ++i) {
      const Object& ref = xobjects.dictGetValNF(i);
      if (ref.isRef() && seen_.count({ref.getRefNum(), ref.getRefGen()})) continue;
      Object x = xobjects.dictGetVal(i);
      if (!x.isStream() || !x.streamGetDict()->lookup("Subtype").isName("Form")) continue;
      if (!form(ref, x, depth)) return false;
    }
    return true;
  }

  XRef* xref_;
  std::size_t left_;
  std::set<std::pair<int, int>> seen_;
};

// The layout of one page, given at most `limit` characters: past it the page
// is abandoned at the next operator.
class BoundedText : public TextOutputDev {
 public:
  BoundedText(std::string* out, std::size_t limit)
      : TextOutputDev(&BoundedText::append, out, false, 0, false, false), limit_(limit) {}

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY, CharCode c,
                int nBytes, const Unicode* u, int uLen) override {
    if (++chars_ > limit_) return;
    TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
  }
  // A page past the limit is not laid out at all: sorting that many
  // characters into lines could take minutes.
  void endPage() override {
    if (!over()) TextOutputDev::endPage();
  }
  bool over() const { return chars_ > limit_; }
  static bool abortCheck(void* self) { return static_cast<BoundedText*>(self)->over(); }

 private:
  static void append(void* out, const char* text, int len) {
    static_cast<std::string*>(out)->append(text, static_cast<std::size_t>(len));
  }

  std::size_t limit_;
  std::size_t chars_ = 0;
};

}  // namespace

Loaded load(const std::string& path, bool forText) {
  silence();
  Loaded result;
  if (path.empty()) return result;
  // Only a regular file: poppler would wait forever on a FIFO given by path.
  const zen::component::RegularFile file(path.c_str());
  if (!file.ok()) return result;
  result.document.reset(poppler::document::load_from_file(file.name()));
  if (result.document && result.document->is_locked()) {
    result.document.reset();
    result.locked = true;
  }
  if (result.document && forText) {
    auto pdf = std::make_unique<PDFDoc>(std::make_unique<GooString>(file.name()));
    if (pdf->isOk())
      result.pdf = std::move(pdf);
    else
      result.document.reset();
  }
  return result;
}

std::u16string text(const Loaded& loaded) {
  std::u16string out;
  if (!loaded.document || !loaded.pdf) return out;
  PDFDoc& doc = *loaded.pdf;
  const Limits limit = limits();
  dropOutputIntents(doc);
  const int pages = doc.getNumPages();
  std::string page;
  for (int i = 1; i <= pages; ++i) {
    Page* p = doc.getPage(i);
    if (!p) continue;
    if (!ContentCheck(doc.getXRef(), limit.pageContentBytes).page(*p))
      throw TooLarge(std::to_string(i) + " ページ目の内容が展開すると " + std::to_string(limit.pageContentBytes) +
                     " バイトを超えます");
    page.clear();
    {
      BoundedText layout(&page, limit.pageChars);
      doc.displayPage(&layout, i, 72, 72, 0, false, true, false, &BoundedText::abortCheck, &layout);
      if (layout.over())
        throw TooLarge(std::to_string(i) + " ページ目の文字が " + std::to_string(limit.pageChars) + " 字を超えます");
    }
    appendPage(out, poppler::ustring::from_utf8(page.data(), static_cast<int>(page.size())));
    if (out.size() > limit.documentChars)
      throw TooLarge("本文が " + std::to_string(limit.documentChars) + " 字を超えます");
  }
  return out;
}

}  // namespace pdftext
