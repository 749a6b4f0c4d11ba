// The folder walk over a generated tree of 10,000 files in 20 folders, half of
// them matching the masks: listing, classifying, the stat of accepted files and
// the date filter, without a window (the pump is empty).
#include "search/findfile.h"
#include "support/testutil.h"

#include <benchmark/benchmark.h>

namespace {

using zen::search::TFindFile;

const zen::test::TempDir& tree() {
  static zen::test::TempDir dir;
  static bool made = false;
  if (!made) {
    for (int f = 0; f < 20; ++f)
      for (int i = 0; i < 500; ++i)
        zen::test::writeFile(
            dir / ("folder" + std::to_string(f)) / ("file" + std::to_string(i) + (i % 2 ? ".txt" : ".bin")), "x");
    made = true;
  }
  return dir;
}

void BM_WalkTree(benchmark::State& state) {
  TFindFile walk;
  walk.FolderName = tree().path().string();
  walk.IsFindSub = true;
  walk.FileMask = {"*.doc", "*.pdf", "*.txt", "*.htm", "*.rtf"};
  walk.OnPump = [] {};
  std::size_t found = 0;
  walk.OnFind = [&](const std::string&, const std::string&, const zen::platform::DirEntry&, bool&) { ++found; };
  for (auto _ : state) walk.Execute();
  state.counters["files"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * 10020);  // entries, folders included
}
BENCHMARK(BM_WalkTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
