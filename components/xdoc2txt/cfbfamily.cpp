// Compound files (Word, Excel and PowerPoint 97-2003, Ichitaro 8+): chosen by
// the signature whatever the extension says, then by the streams inside, so a
// workbook named .doc is still read as a workbook.
#include "family.h"
#include "msdoc.h"
#include "ppt.h"
#include "xls.h"

#include "cfb/cfb.h"

#if __has_include("ichitaro.h")
#include "ichitaro.h"
#define ZEN_HAVE_ICHITARO 1
#endif

namespace xdoc {
namespace {

bool detect(const FileHead& file) { return cfb::isCompoundFile(file.head); }

std::u16string extract(const FileHead& file) {
  try {
    const cfb::CompoundFile doc = cfb::CompoundFile::open(file.openPath());
    if (doc.hasStream("WordDocument")) return msdoc::text(doc);
    if (doc.hasStream("Workbook") || doc.hasStream("Book")) return xls::text(doc);
    if (doc.hasStream("PowerPoint Document")) return ppt::text(doc);
#ifdef ZEN_HAVE_ICHITARO
    if (doc.findAnywhere(u"DocumentText") != cfb::CompoundFile::kNone) return ichitaroText(doc);
#endif
    return {};
  } catch (const cfb::Error&) {
    throw Error(file.path.string() + " は壊れているため読めません");
  } catch (const Error& e) {
    // The readers say what is wrong; the user also needs to know where.
    throw Error(file.path.string() + ": " + e.what());
  }
}

const Registration reg{Family{"compound file", detect, {}, extract, 20}};

}  // namespace
}  // namespace xdoc
