// The PDF component (pdftool.so, bound at load time): version, text into a
// cache file, and the document information.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zen::extract {

// PDF version times ten (12 for PDF 1.2); 0 for a file that is no PDF.
int pdfVersion(const std::filesystem::path& pdfPath);

// Whether the PDF text route reads this version (1.2 to 1.4).
bool pdfVersionSupported(int version);

// Writes the text of a PDF 1.2-1.4 file into `cachePath` as Shift_JIS lines.
// True when the cache file exists afterwards. Another version writes nothing;
// a failure of the component while writing is swallowed (no cache file then),
// except a document the component stopped for its size, which throws.
// `afterText` runs once the text is written, before the document is released
// (the search pumps its message queue there).
bool extractPdfText(const std::filesystem::path& pdfPath, const std::filesystem::path& cachePath,
                    const std::function<void()>& afterText = {});

// The document information record, converted to UTF-8.
struct PdfInfo {
  std::string title;
  std::string subject;
  std::string author;
  std::string keywords;
  std::string creator;   // application that created the source document
  std::string producer;  // application that converted it to PDF
  std::string created;   // "YYYY/MM/DD hh:mm:ss" or empty
  std::string modified;
};

// Empty when the file cannot be loaded as a PDF.
std::optional<PdfInfo> pdfInfo(const std::filesystem::path& pdfPath);

}  // namespace zen::extract
