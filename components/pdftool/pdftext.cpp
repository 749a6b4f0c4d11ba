#include "pdftext.h"

#include "include/regular_file.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <mutex>

namespace pdftext {
namespace {

void quiet(const std::string&, void*) {}

// poppler reports every oddity of a broken file on stderr; a search over many
// files has no use for that.
void silence() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(quiet, nullptr); });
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

}  // namespace

Loaded load(const std::string& path) {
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
  return result;
}

std::u16string text(const poppler::document& document) {
  std::u16string out;
  const int pages = document.pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(document.create_page(i));
    if (!page) continue;
    appendPage(out, page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
  }
  return out;
}

}  // namespace pdftext
