// PDF documents of every version, through poppler with the same text layout
// as the PDF component: reading order, one line per text line. poppler lives
// in the back end xdoc2txt-pdf.so (see backend.h).
#include "backend.h"
#include "family.h"
#include "platform/encoding.h"

namespace xdoc {
namespace {

bool detectPdf(const FileHead& file) { return file.head.rfind("%PDF-", 0) == 0; }

std::u16string extractPdf(const FileHead& file) {
  using TextFn = int (*)(const char*, std::u16string*);
  auto fn = reinterpret_cast<TextFn>(backend::symbol("xdoc2txt-pdf.so", "XdocPdfText"));
  std::u16string text;
  switch (fn(file.openPath().c_str(), &text)) {
    case 0: return text;
    case 1: return {};  // a document locked by a password we do not have shows no text
    case 3:
      throw Error(file.path.string() + " は大きすぎる PDF 文書のため読み込みを中止しました (" +
                  zen::platform::utf16ToUtf8(text) + ")");
    default: throw Error(file.path.string() + " は PDF 文書として読めません");
  }
}

const Registration kRegistration{Family{"pdf", detectPdf, {".pdf"}, extractPdf, 10}};

}  // namespace
}  // namespace xdoc
