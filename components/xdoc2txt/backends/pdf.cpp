// The poppler back end of the document text control (xdoc2txt-pdf.so), with
// the same text layout as the PDF component. Loaded by the control the first
// time it meets a PDF.
#include "pdftool/pdftext.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <new>
#include <string>

// 0: the text is in *out; 1: the document is locked by a password we do not
// have; 2: the file cannot be read as a PDF; 3: the document is past what one
// document may cost (its page content inflates too far, or it holds too many
// characters), and *out says which limit (or that memory ran out).
extern "C" __attribute__((visibility("default"))) int XdocPdfText(const char* path, std::u16string* out) {
  try {
    pdftext::Loaded loaded = pdftext::load(path);
    if (loaded.locked) return 1;
    if (!loaded.document) return 2;
    *out = pdftext::text(loaded);
    return 0;
  } catch (const pdftext::TooLarge& e) {
    const poppler::ustring reason = poppler::ustring::from_utf8(e.what());
    out->assign(reason.begin(), reason.end());
    return 3;
  } catch (const std::bad_alloc&) {
    *out = u"メモリが足りません";
    return 3;
  } catch (const std::exception&) {
    return 2;
  }
}
