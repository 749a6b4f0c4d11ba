// PDF extraction through the document text control, in process: throughput
// over the PDFs of $ZEN_BENCH_PDF (a folder), or over PDFs generated here when
// it is unset. The whole-process comparison with pdftotext, one process per
// run, is bench_xdoc_pdf.sh (with the small host xdoc_host.c).
#include "xdoc_bench.h"

#include "fixtures/pdf/makepdf.h"
#include "support/testutil.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 200 pages of 40 lines, Japanese through a CID font and Latin through
// Helvetica, when no folder of real PDFs is given.
fs::path generated() {
  static zen::test::TempDir dir;
  const std::string line = "全文検索のためのテキスト抽出、日本語と English の混在した行です。１２３";
  for (bool cid : {true, false}) {
    zen::test::pdf::Spec spec;
    spec.cidFont = cid;
    spec.pages.assign(200, std::vector<std::string>(40, cid ? line : "Plain Latin text in a generated page, 0123"));
    zen::test::writeFile(dir / (cid ? "japanese200.pdf" : "latin200.pdf"), zen::test::pdf::make(spec));
  }
  return dir.path();
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("ZEN_BENCH_PDF");
  zen::bench::registerExtractions(env ? fs::path(env) : generated(), {".pdf"});
  return zen::bench::runBenchmarks(argc, argv);
}
