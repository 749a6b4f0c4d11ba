// Fujitsu OASYS (.oas, .oa2, .oa3) and Matsu (.bun) documents. Neither layout
// is published and the files carry no distinctive signature we could check, so
// they are chosen by extension and their text is recovered from the bytes in
// every encoding those programs are known to have used: JIS pairs, Shift_JIS
// and UTF-16.
#include "family.h"
#include "recovery.h"

namespace xdoc {
namespace {

std::u16string recoverAll(const FileHead& file) {
  return recovery::recoverText(recovery::readFile(file.openPath(), recovery::kMaxBytes), recovery::kAll);
}

const Registration oasys{Family{"OASYS", nullptr, {".oas", ".oa2", ".oa3"}, recoverAll, 0}};
const Registration matsu{Family{"Matsu", nullptr, {".bun"}, recoverAll, 0}};

}  // namespace
}  // namespace xdoc
