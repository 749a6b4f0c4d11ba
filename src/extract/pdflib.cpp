#include "extract/pdflib.h"

#include "pdftool.h"
#include "platform/encoding.h"
#include "platform/errors.h"

#include <array>
#include <cstring>
#include <system_error>

namespace zen::extract {

namespace {

// Releases a loaded document however the call that used it ends.
class LoadedPdf {
 public:
  explicit LoadedPdf(const std::filesystem::path& path) : handle_(LoadPDF(path.c_str())) {}
  ~LoadedPdf() { FreePDF(handle_); }
  LoadedPdf(const LoadedPdf&) = delete;
  LoadedPdf& operator=(const LoadedPdf&) = delete;
  int handle() const { return handle_; }

 private:
  int handle_;
};

// One NUL-terminated field of the information record, cut at its end at the
// latest.
std::string field(const char* record, std::size_t offset, std::size_t size) {
  const char* start = record + offset;
  return platform::cp932ToUtf8(std::string_view(start, strnlen(start, size)));
}

}  // namespace

int pdfVersion(const std::filesystem::path& pdfPath) { return GetPDFVersion(pdfPath.c_str()); }

bool pdfVersionSupported(int version) { return version >= 12 && version <= 14; }

bool extractPdfText(const std::filesystem::path& pdfPath, const std::filesystem::path& cachePath,
                    const std::function<void()>& afterText) {
  if (!pdfVersionSupported(pdfVersion(pdfPath))) return false;

  // The cache file of an earlier run must not pass for this run's text when the
  // document can no longer be read.
  std::error_code ec;
  std::filesystem::remove(cachePath, ec);

  int result = 0;
  {
    LoadedPdf pdf(pdfPath);
    GetPDFPageCount(pdf.handle());
    // A failure is not reported: it leaves no cache file, which is what counts.
    result = GetPDFText(pdfPath.c_str(), cachePath.c_str());
    if (afterText) afterText();
  }
  // Except a document stopped for its size, which would otherwise pass for one
  // without text.
  if (result == PDFTOOL_TOO_LARGE) throw Error(pdfPath.string() + " は大きすぎる PDF 文書のため読み込みを中止しました");
  return std::filesystem::exists(cachePath, ec);
}

std::optional<PdfInfo> pdfInfo(const std::filesystem::path& pdfPath) {
  std::array<char, PDFTOOL_INFO_SIZE> record{};
  LoadedPdf pdf(pdfPath);
  if (pdf.handle() == 0 || GetPDFInfo(pdf.handle(), record.data()) != 0) return std::nullopt;
  const char* r = record.data();
  PdfInfo info;
  info.title = field(r, 0, 513);
  info.subject = field(r, 513, 513);
  info.author = field(r, 1026, 513);
  info.keywords = field(r, 1539, 513);
  info.creator = field(r, 2052, 513);
  info.producer = field(r, 2565, 513);
  info.created = field(r, 3078, 21);
  info.modified = field(r, 3099, 21);
  return info;
}

}  // namespace zen::extract
