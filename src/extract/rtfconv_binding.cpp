#include "extract/rtfconv_binding.h"

#include "platform/errors.h"
#include "platform/library.h"
#include "rtfconv.h"

#include <mutex>
#include <system_error>
#include <utility>

namespace zen::extract::rtfconv {
namespace {

// One slot per entry point, in the order they are bound.
struct EntryPoints {
  decltype(&::RtfconvA) RtfconvA = nullptr;
  decltype(&::RtfconvW) RtfconvW = nullptr;
  decltype(&::RtfconvString) RtfconvString = nullptr;
  decltype(&::RtfconvChar) RtfconvChar = nullptr;
  decltype(&::SetUnicodeFormat) SetUnicodeFormat = nullptr;
  decltype(&::SetFontName) SetFontName = nullptr;
  decltype(&::SetFontNameEx) SetFontNameEx = nullptr;
  decltype(&::SetFontSize) SetFontSize = nullptr;
  decltype(&::SetLangId) SetLangId = nullptr;
  decltype(&::SetDefaultCodePage) SetDefaultCodePage = nullptr;
  decltype(&::SetAdditionalMode) SetAdditionalMode = nullptr;
  decltype(&::IsAvailableCodePage) IsAvailableCodePage = nullptr;
  decltype(&::PrintFileStartA) PrintFileStartA = nullptr;
  decltype(&::PrintFileStartW) PrintFileStartW = nullptr;
  decltype(&::PrintFileEndA) PrintFileEndA = nullptr;
  decltype(&::PrintFileEndW) PrintFileEndW = nullptr;
  decltype(&::GetRtfconvLastError) GetRtfconvLastError = nullptr;
  decltype(&::SetRtfconvWindow) SetRtfconvWindow = nullptr;
  decltype(&::AbortRtfconv) AbortRtfconv = nullptr;
  decltype(&::GetDllVersion) GetDllVersion = nullptr;
};

std::mutex gMutex;
platform::Library gLibrary;
EntryPoints gEntries;

template <class F>
void bind(const platform::Library& library, const std::filesystem::path& file, const char* name, F& slot) {
  slot = library.function<F>(name);
  if (!slot)
    throw Error("Assertion failure (RTFCONV: entry point " + std::string(name) + " missing in " + file.string() + ")");
}

}  // namespace

bool load(const std::filesystem::path& file) {
  std::lock_guard lock(gMutex);
  if (gLibrary.isLoaded()) return true;
  platform::Library library(file);
  if (!library.isLoaded()) return false;
  EntryPoints e;
#define ZEN_BIND(name) bind(library, file, #name, e.name)
  ZEN_BIND(RtfconvA);
  ZEN_BIND(RtfconvW);
  ZEN_BIND(RtfconvString);
  ZEN_BIND(RtfconvChar);
  ZEN_BIND(SetUnicodeFormat);
  ZEN_BIND(SetFontName);
  ZEN_BIND(SetFontNameEx);
  ZEN_BIND(SetFontSize);
  ZEN_BIND(SetLangId);
  ZEN_BIND(SetDefaultCodePage);
  ZEN_BIND(SetAdditionalMode);
  ZEN_BIND(IsAvailableCodePage);
  ZEN_BIND(PrintFileStartA);
  ZEN_BIND(PrintFileStartW);
  ZEN_BIND(PrintFileEndA);
  ZEN_BIND(PrintFileEndW);
  ZEN_BIND(GetRtfconvLastError);
  ZEN_BIND(SetRtfconvWindow);
  ZEN_BIND(AbortRtfconv);
  ZEN_BIND(GetDllVersion);
#undef ZEN_BIND
  gEntries = e;
  gLibrary = std::move(library);
  return true;
}

bool load() { return load(platform::componentFile("rtfconv")); }

void unload() {
  std::lock_guard lock(gMutex);
  gEntries = EntryPoints{};
  gLibrary = platform::Library();
}

bool isLoaded() {
  std::lock_guard lock(gMutex);
  return gLibrary.isLoaded();
}

bool convertRtf(const std::filesystem::path& src, const std::filesystem::path& dst) {
  decltype(&::RtfconvA) convert;
  {
    std::lock_guard lock(gMutex);
    convert = gEntries.RtfconvA;
  }
  if (!convert) return false;
  std::error_code ec;
  std::filesystem::remove(dst, ec);
  // The result code is not needed: the destination file tells.
  (void)convert(src.c_str(), dst.c_str(), 0, 932, 0);
  return std::filesystem::exists(dst, ec);
}

}  // namespace zen::extract::rtfconv
