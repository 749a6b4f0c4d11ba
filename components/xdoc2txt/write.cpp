// Windows Write documents (.wri) through libwps; a file libwps does not take
// has its Shift_JIS text recovered instead.
#include "family.h"
#include "lotus_wps.h"
#include "recovery.h"

namespace xdoc {
namespace {

// The header of a Write file: the magic 0xBE31 (0xBE32 with OLE objects),
// a zero word and the tool word 0xAB00, all little-endian.
bool writeHead(std::string_view head) {
  return head.size() >= 6 && (head[0] == '\x31' || head[0] == '\x32') && head[1] == '\xBE' && head[2] == 0 &&
         head[3] == 0 && head[4] == 0 && head[5] == '\xAB';
}

bool detect(const FileHead& file) {
  if (!writeHead(file.head)) return false;
  const std::string data = recovery::readFile(file.openPath(), wps::kMaxBytes);
  return wps::recognises(data, wps::Format::Write);
}

std::u16string extract(const FileHead& file) {
  const std::string data = recovery::readFile(file.openPath(), wps::kMaxBytes);
  if (auto text = wps::text(data, wps::Format::Write)) return std::move(*text);
  return recovery::recoverText(std::string_view(data).substr(0, recovery::kMaxBytes), recovery::kSjis);
}

const Registration reg{Family{"Windows Write", detect, {".wri"}, extract, 10}};

}  // namespace
}  // namespace xdoc
