// The text of a PDF document as the program lays it out: reading order, one
// line per text line, every page starting on a new line. Shared by the PDF
// component and the document text control so both give the same lines.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

class PDFDoc;

namespace poppler {
class document;
}

namespace pdftext {

struct Loaded {
  Loaded();
  Loaded(Loaded&&) noexcept;
  Loaded& operator=(Loaded&&) noexcept;
  ~Loaded();

  std::unique_ptr<poppler::document> document;  // null when it could not be read
  bool locked = false;                          // the document needs a password we do not have
  // The same file as poppler's own document model, which the text is laid out
  // from under the limits below. Set together with `document` and released
  // before it.
  std::unique_ptr<PDFDoc> pdf;
};

// Loads the PDF at `path` (a native path); `forText`: also the model the text
// is laid out from. poppler's reports about broken files are silenced for the
// whole process on first use.
Loaded load(const std::string& path, bool forText = true);

// What one document may cost. A few compressed kilobytes can inflate to
// gigabytes of page content, and the layout keeps every character of a page
// (several hundred bytes each) until the page ends; an ordinary page holds a
// few thousand characters and a few hundred kilobytes of content.
struct Limits {
  // The decoded content of one page: its content streams, the forms it draws
  // and the appearances of its annotations, checked before the page is laid out.
  std::size_t pageContentBytes = std::size_t{32} << 20;
  // Characters handed to the layout for one page.
  std::size_t pageChars = 200'000;
  // Characters of the whole text.
  std::size_t documentChars = std::size_t{32} << 20;
};
// The limits in force (tests lower them).
Limits& limits();

// A document past one of the limits: its text is not produced at all, rather
// than cut short. The message (UTF-8) says which limit.
class TooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole text, each line ended with CR LF. The blank lines poppler leaves
// between paragraphs stay; those at a page's end and its form feed go. NUL
// characters are dropped, since a NUL ends the text for every reader of it.
// Throws TooLarge past the limits; a loaded document that is not whole gives
// what its pages give.
std::u16string text(const Loaded& loaded);

}  // namespace pdftext
