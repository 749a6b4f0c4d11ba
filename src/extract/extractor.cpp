#include "extract/extractor.h"

#include "extract/cache.h"
#include "extract/documentcontrol.h"
#include "extract/pdflib.h"
#include "extract/rtfconv_binding.h"
#include "extract/textreader.h"
#include "extract/nkf.h"
#include "extract/wordreader.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/filetime.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;

void pumpOnce(const ExtractContext& context) {
  if (context.pump) context.pump();
}

// A document another program holds is read from a copy in the cache folder.
fs::path readableCopy(const fs::path& fullPath, const std::string& name, const ExtractContext& context) {
  if (!platform::FileInUse(fullPath)) return fullPath;
  const fs::path copy = cacheDir() / name;
  std::error_code ec;
  fs::copy_file(fullPath, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) throw Error(fullPath.string() + " を読み込めません (" + ec.message() + ")");
  pumpOnce(context);
  return copy;
}

// The components write no text for a document they cannot read; that is
// reported, so it does not pass for a document without the keyword.
[[noreturn]] void componentGaveNoText(Route route, const fs::path& fullPath) {
  throw Error(fullPath.string() + (route == Route::PdfLibrary ? " は PDF 文書として読めません"
                                                              : " は RTF 文書として読めません"));
}

// The PDF component reads versions 1.2 to 1.4 only.
void checkPdfVersion(const fs::path& fullPath) {
  const int version = pdfVersion(fullPath);
  if (pdfVersionSupported(version)) return;
  if (version <= 0) componentGaveNoText(Route::PdfLibrary, fullPath);
  throw Error(fullPath.string() + " は PDF " + std::to_string(version / 10) + "." + std::to_string(version % 10) +
              " の文書で、文書テキスト コントロールなしでは読めません");
}

std::string extensionOfName(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

std::optional<std::vector<std::string>> extractDocument(Route route, const fs::path& fullPath,
                                                        const std::string& name, const fs::path& cacheFile,
                                                        const ExtractContext& context) {
  switch (route) {
    case Route::WordReader: {
      if (!hasCompoundSignature(fullPath) || name.starts_with('~')) return std::nullopt;
      const fs::path source = readableCopy(fullPath, name, context);
      std::vector<std::string> lines = splitLines(readWordText(source));
      pumpOnce(context);
      writeCacheFile(cacheFile, lines);
      return lines;
    }
    case Route::PdfLibrary: {
      checkPdfVersion(fullPath);
      if (!extractPdfText(fullPath, cacheFile, context.pump)) componentGaveNoText(route, fullPath);
      std::vector<std::string> lines = readCacheFile(cacheFile);
      pumpOnce(context);
      return lines;
    }
    case Route::RtfLibrary: {
      // The conversion removes an older cache file first, so a file that cannot
      // be converted this time never shows the text of an earlier run.
      if (!rtfconv::convertRtf(fullPath, cacheFile)) componentGaveNoText(route, fullPath);
      std::vector<std::string> lines = readCacheFile(cacheFile);
      pumpOnce(context);
      return lines;
    }
    case Route::PlainText: {
      std::vector<std::string> lines = readTextDocument(fullPath, extensionOfName(name));
      writeCacheFile(cacheFile, lines);
      return lines;
    }
    case Route::DocumentControl: {
      if (!context.control) return std::vector<std::string>{};
      const fs::path source = readableCopy(fullPath, name, context);
      std::vector<std::string> lines = splitLines(platform::utf16ToCp932(context.control->extract(source)));
      pumpOnce(context);
      writeCacheFile(cacheFile, lines);
      return lines;
    }
  }
  return std::vector<std::string>{};
}

namespace {

using Kind = PreparedDocument::Kind;

void removeQuietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// A name no other worker of this process uses in the scratch folder.
fs::path scratchName(const fs::path& scratchDir) {
  static std::atomic<unsigned long> counter{0};
  return scratchDir / ("t" + std::to_string(counter++) + ".txt");
}

PreparedDocument prepareRoute(Route route, const fs::path& fullPath, const std::string& name,
                              const DocumentControl* control, const fs::path& scratchDir) {
  PreparedDocument out(route, Kind::AtItsMoment);
  switch (route) {
    case Route::WordReader:
      if (!hasCompoundSignature(fullPath) || name.starts_with('~')) return PreparedDocument(route, Kind::Skipped);
      // A document in use is read from a copy in the cache folder.
      if (platform::FileInUse(fullPath)) return out;
      out.kind = Kind::Lines;
      out.lines = splitLines(readWordText(fullPath));
      return out;
    case Route::PdfLibrary:
      checkPdfVersion(fullPath);
      if (scratchDir.empty()) return out;
      out.kind = Kind::ComponentText;
      out.componentText = scratchName(scratchDir);
      extractPdfText(fullPath, out.componentText);
      return out;
    case Route::RtfLibrary:
      // Without the component the route gives no row and leaves an older cache file alone.
      if (!rtfconv::isLoaded()) return PreparedDocument(route, Kind::Skipped);
      if (scratchDir.empty()) return out;
      out.kind = Kind::ComponentText;
      out.componentText = scratchName(scratchDir);
      rtfconv::convertRtf(fullPath, out.componentText);
      return out;
    case Route::PlainText:
      // Without the code-conversion component its stand-in reports to the
      // user, which only the user-interface thread may do.
      if (!nkf::converterBound()) return out;
      out.kind = Kind::Lines;
      out.lines = readTextDocument(fullPath, extensionOfName(name));
      return out;
    case Route::DocumentControl:
      if (!control) return PreparedDocument(route, Kind::NoText);
      if (platform::FileInUse(fullPath)) return out;
      out.kind = Kind::Lines;
      out.lines = splitLines(platform::utf16ToCp932(control->extract(fullPath)));
      return out;
  }
  return PreparedDocument(route, Kind::NoText);
}

}  // namespace

PreparedDocument::PreparedDocument(PreparedDocument&& other) noexcept
    : route(other.route),
      kind(other.kind),
      lines(std::move(other.lines)),
      componentText(std::exchange(other.componentText, {})),
      error(std::exchange(other.error, nullptr)) {}

PreparedDocument& PreparedDocument::operator=(PreparedDocument&& other) noexcept {
  if (this != &other) {
    if (!componentText.empty()) removeQuietly(componentText);
    route = other.route;
    kind = other.kind;
    lines = std::move(other.lines);
    componentText = std::exchange(other.componentText, {});
    error = std::exchange(other.error, nullptr);
  }
  return *this;
}

PreparedDocument::~PreparedDocument() {
  if (!componentText.empty()) removeQuietly(componentText);
}

std::size_t PreparedDocument::bytes() const {
  std::size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 2;
  if (!componentText.empty()) {
    std::error_code ec;
    const auto size = fs::file_size(componentText, ec);
    if (!ec) total += static_cast<std::size_t>(size);
  }
  return total;
}

PreparedDocument prepareDocument(Route route, const fs::path& fullPath, const std::string& name,
                                 const DocumentControl* control, const fs::path& scratchDir) {
  try {
    return prepareRoute(route, fullPath, name, control, scratchDir);
  } catch (...) {
    PreparedDocument failed(route, Kind::Lines);
    failed.error = std::current_exception();
    return failed;
  }
}

std::optional<std::vector<std::string>> finishDocument(PreparedDocument prepared, const fs::path& fullPath,
                                                       const std::string& name, const fs::path& cacheFile,
                                                       const ExtractContext& context) {
  if (prepared.error) std::rethrow_exception(prepared.error);
  const Route route = prepared.route;
  switch (prepared.kind) {
    case Kind::Skipped:
      return std::nullopt;
    case Kind::NoText:
      return std::vector<std::string>{};
    case Kind::AtItsMoment:
      return extractDocument(route, fullPath, name, cacheFile, context);
    case Kind::Lines:
      // The Word reader and the control pump after their text; the text reader does not.
      if (route != Route::PlainText) pumpOnce(context);
      writeCacheFile(cacheFile, prepared.lines);
      return std::move(prepared.lines);
    case Kind::ComponentText: {
      // The component's text takes the place of the cache file, as if the
      // component had written it there: an older cache file never survives.
      std::error_code ec;
      fs::remove(cacheFile, ec);
      if (fs::exists(prepared.componentText, ec)) {
        fs::rename(prepared.componentText, cacheFile, ec);
        if (ec) {
          // Another file system: copy, and leave no partial text behind.
          fs::copy_file(prepared.componentText, cacheFile, fs::copy_options::overwrite_existing, ec);
          if (ec) fs::remove(cacheFile, ec);
        }
      }
      if (route == Route::PdfLibrary) pumpOnce(context);
      if (!fs::exists(cacheFile, ec)) componentGaveNoText(route, fullPath);
      std::vector<std::string> lines = readCacheFile(cacheFile);
      pumpOnce(context);
      return lines;
    }
  }
  return std::vector<std::string>{};
}

}  // namespace zen::extract
