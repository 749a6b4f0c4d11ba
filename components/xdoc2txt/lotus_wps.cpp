// Lotus 1-2-3 and Write through libwps, which lives in the back end
// xdoc2txt-wps.so (see backend.h) and is loaded at the first such file.
#include "lotus_wps.h"

#include "backend.h"

namespace xdoc::wps {
namespace {

constexpr const char* kLibrary = "xdoc2txt-wps.so";
using RecognisesFn = bool (*)(const char*, std::size_t, int);
using TextFn = bool (*)(const char*, std::size_t, int, std::u16string*);

}  // namespace

bool recognises(std::string_view bytes, Format format) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return false;
  // Without the back end the file is still chosen by its extension, and its
  // reading says what is missing.
  if (!backend::available(kLibrary)) return false;
  auto fn = reinterpret_cast<RecognisesFn>(backend::symbol(kLibrary, "XdocWpsRecognises"));
  return fn(bytes.data(), bytes.size(), static_cast<int>(format));
}

std::optional<std::u16string> text(std::string_view bytes, Format format) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
  auto fn = reinterpret_cast<TextFn>(backend::symbol(kLibrary, "XdocWpsText"));
  std::u16string out;
  if (!fn(bytes.data(), bytes.size(), static_cast<int>(format), &out)) return std::nullopt;
  return out;
}

}  // namespace xdoc::wps
