// Rich Text Format, read by the same reader as the RTF component.
#include "family.h"
#include "mime_charset.h"
#include "rtfconv/rtfreader.h"

namespace xdoc {
namespace {

bool detectRtf(const FileHead& file) {
  const std::size_t start = file.head.find_first_not_of(" \t\r\n");
  return start != std::string::npos && file.head.compare(start, 5, "{\\rtf") == 0;
}

std::u16string extractRtf(const FileHead& file) {
  try {
    std::u16string out = rtfconv::readRtf(text::readWhole(file.openPath()));
    text::dropNul(out);
    return out;
  } catch (const rtfconv::NotRtf&) {
    throw Error(file.path.string() + " は RTF 文書ではありません");
  }
}

const Registration kRegistration{Family{"rtf", detectRtf, {".rtf"}, extractRtf, 10}};

}  // namespace
}  // namespace xdoc
