// Plain text files: name.TXT in any letter case and files without an
// extension. The encoding is told as for unlabelled pages (byte-order mark,
// UTF-16 by its zero bytes, ISO-2022-JP, UTF-8, else Shift_JIS or EUC-JP);
// files that hold binary data give no text.
#include "family.h"
#include "mime_charset.h"

#include <string_view>

namespace xdoc {
namespace {

// As far as the first bytes tell: control bytes that no text file holds
// (NUL to BEL), or 0xFF, which no Japanese byte encoding uses.
bool looksBinary(std::string_view bytes) {
  for (const char ch : bytes.substr(0, kHeadBytes)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x08 || c == 0xFF) return true;
  }
  return false;
}

// UTF-16 text holds no control characters below BEL either.
bool looksBinary(std::u16string_view text) {
  for (const char16_t c : text.substr(0, kHeadBytes))
    if (c < 0x08) return true;
  return false;
}

std::u16string extractPlainText(const FileHead& file) {
  const std::string bytes = text::readWhole(file.openPath());
  const std::string charset = text::detect(bytes);
  const bool wide = charset.starts_with("UTF-16");
  if (!wide && looksBinary(bytes)) return {};
  std::u16string out = text::decode(bytes, charset);
  if (wide && looksBinary(out)) return {};
  return out;
}

const Registration kRegistration{Family{"plain text", nullptr, {".txt", ""}, extractPlainText, 0}};

}  // namespace
}  // namespace xdoc
