// Word, Excel and PowerPoint 97-2003 extraction through the document text
// control, in process: throughput over the files of $ZEN_BENCH_MSOFFICE (a
// folder; default: the test fixtures). The whole-process comparison with
// antiword, catdoc, xls2csv and catppt is bench_xdoc_msoffice.sh (with the
// small host xdoc_host.c).
#include "xdoc_bench.h"

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const char* env = std::getenv("ZEN_BENCH_MSOFFICE");
  const fs::path dir =
      env ? fs::path(env)
          : fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path().parent_path() / "tests" /
                "fixtures" / "msoffice";
  zen::bench::registerExtractions(dir, {".doc", ".xls", ".ppt"});
  return zen::bench::runBenchmarks(argc, argv);
}
