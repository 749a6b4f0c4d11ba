/*
 * Wraps the text-extraction library: the constructor looks up its two functions, and extract()
 * calls one, hands its buffer to the other for freeing, and turns a nonzero result into
 * zen::Error.
 */
#include "extract/documentcontrol.h"

#include "platform/errors.h"
#include "platform/paths.h"

#include <memory>

namespace zen::extract {

namespace {
constexpr const char* kNotLoaded = "文書テキスト抽出コンポーネント (xdoc2txt) を読み込めません。";
constexpr const char* kFailed = "文書からテキストを取り出せませんでした: ";
}  // namespace

DocumentControl::DocumentControl() : library_(platform::componentFile("xdoc2txt")) {
  if (library_.isLoaded()) {
    extract_ = library_.function<Xdoc2TxtExtractFn>("Xdoc2TxtExtract");
    free_ = library_.function<Xdoc2TxtFreeFn>("Xdoc2TxtFree");
  }
}

std::u16string DocumentControl::extract(const std::filesystem::path& path) const {
  if (!isLoaded()) {
    std::string text = kNotLoaded;
    if (!library_.error().empty()) text += " (" + library_.error() + ")";
    throw Error(text);
  }
  uint16_t* raw = nullptr;
  size_t length = 0;
  char error[1024] = {};
  const int rc = extract_(path.c_str(), &raw, &length, error, sizeof error);
  // Owned right after the call, so the buffer is freed even when rc is nonzero and the throw below
  // leaves.
  std::unique_ptr<uint16_t, Xdoc2TxtFreeFn> text(raw, free_);
  if (rc != 0) {
    // Ends the message even if the library filled all 1024 bytes without a NUL.
    error[sizeof error - 1] = '\0';
    throw Error(error[0] ? std::string(error) : kFailed + path.string());
  }
  if (!text) return {};
  // `length` is taken as a count of 16-bit units, not bytes.
  return std::u16string(reinterpret_cast<const char16_t*>(text.get()), length);
}

}  // namespace zen::extract
