// Adding search hits to a visible result list, the way the search does it:
// the row goes to the active tab's list with its file-type icon, the window
// caption shows the new count, and events are pumped as the search pumps them.
// Run from a Release build; the offscreen platform stands in for a display.
#include "results/resulttabs.h"
#include "support/testutil.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QVBoxLayout>

#include <malloc.h>

namespace {

using zen::results::ResultList;
using zen::results::ResultRow;
using zen::results::ResultTabs;

const int kRows = qEnvironmentVariableIntValue("ZEN_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("ZEN_BENCH_ROWS")
                                                                     : 100'000;

// Five hits per file, files spread over a few types and folders.
std::vector<ResultRow> makeRows() {
  static const char* extensions[] = {".doc", ".pdf", ".txt", ".htm", ".DOC", ".xlsx", ".rtf"};
  const std::string excerpt = zen::test::sjis("会議の議事録：第①回の決定事項について、担当は髙橋と");
  std::vector<ResultRow> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    const int file = i / 5;
    ResultRow row;
    row.excerpt = excerpt + std::to_string(i);
    row.fileName = "文書" + std::to_string(file) + extensions[file % 7];
    row.size = std::to_string(file % 900) + " KB";
    row.date = "24/03/05 09:07";
    row.hitNumber = std::to_string(i % 5 + 1);
    row.lineNumber = std::to_string(i * 7 % 1000);
    row.folder = "/home/user/共有/フォルダ" + std::to_string(file / 100) + "/";
    rows.push_back(std::move(row));
  }
  return rows;
}

// Heap bytes in use; the rows' own strings are moved into the list, so the
// growth while adding is what the list itself keeps per row.
size_t heapInUse() { return mallinfo2().uordblks; }

void BM_AddRows(benchmark::State& state) {
  const int pumpEvery = static_cast<int>(state.range(0));
  double bytesPerRow = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ResultRow> rows = makeRows();
    auto window = std::make_unique<QWidget>();
    auto* tabs = new ResultTabs(window.get());
    (new QVBoxLayout(window.get()))->addWidget(tabs);
    window->resize(640, 555);
    window->show();
    QCoreApplication::processEvents();
    const size_t before = heapInUse();
    state.ResumeTiming();

    for (int i = 0; i < kRows; ++i) {
      ResultRow& row = rows[static_cast<size_t>(i)];
      row.icon = tabs->ImageList2().Addicon(zen::results::fullPath(row));
      ResultList* list = tabs->activeList();
      list->addRow(std::move(row));
      window->setWindowTitle(QStringLiteral("Zenbrix (ファイル検索結果%1件)").arg(list->count()));
      if (i % pumpEvery == pumpEvery - 1) QCoreApplication::processEvents();
    }
    // The search is over: the last batch shows and the list repaints.
    tabs->activeList()->resultModel()->flush();
    QCoreApplication::processEvents();

    state.PauseTiming();
    if (tabs->activeList()->model()->rowCount() != kRows) state.SkipWithError("rows missing");
    bytesPerRow = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / kRows;
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["heap_bytes_per_row"] = bytesPerRow;
}
BENCHMARK(BM_AddRows)
    ->ArgName("pump_every")
    ->Arg(100)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
