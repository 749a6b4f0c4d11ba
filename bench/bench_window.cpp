// The main window during a search, offscreen: the time from "新規検索" to the
// end message, the longest time the window went without a turn of its event
// loop, and rows per second. Prints "key value" lines for bench/run.
//
//   bench_window FOLDER KEYWORD   searches FOLDER with subfolders for KEYWORD (UTF-8)
//   bench_window --hits N         searches generated text files with N hits
//   bench_window --big N          searches N generated Shift_JIS text files of
//                                 about 10 MB, each line holding the keyword 予算
//   ... --stop-after MS           presses stop MS milliseconds into the search and
//                                 prints the time from the press to the end message
//
// Offscreen unless QT_QPA_PLATFORM says otherwise: under a display (xvfb-run,
// QT_QPA_PLATFORM=xcb) with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and an
// accessibility bus, the window also feeds a screen reader's bridge.
//
// The program folder is a scratch folder holding links to the components of
// this build, with the document text control registered, so the settings and
// the cache texts of the run land there.
#include "app/twgmain.h"
#include "extract/nkf.h"
#include "extract/rtfconv_binding.h"
#include "platform/filetime.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"
#include "search/pipeline.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// 100,000 hits in 20 Shift_JIS text files of 5,000 lines each.
void writeHits(const fs::path& dir, long hits) {
  const long files = 20;
  for (long f = 0; f < files; ++f) {
    std::string text;
    for (long i = f; i < hits; i += files) text += zen::test::sjis("全文検索の行 ") + std::to_string(i) + "\r\n";
    zen::test::writeFile(dir / ("hits" + std::to_string(f) + ".txt"), text);
  }
}

// `files` Shift_JIS files of about 10 MB, every line of about 110 bytes holding
// the keyword once: some 90,000 hits per file.
void writeBig(const fs::path& dir, long files) {
  const std::string line =
      zen::test::sjis("令和六年度の予算について、各部局の要求額と査定の経過を記す。") + std::string(46, '.') + "\r\n";
  std::string text;
  while (text.size() < 10'000'000) text += line;
  for (long f = 0; f < files; ++f) zen::test::writeFile(dir / ("big" + std::to_string(f) + ".txt"), text);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zen::platform::settleTimeZone();
  // The components of this build lie one folder up from bench/.
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path().parent_path();
  QApplication app(argc, argv);

  std::string folder, keyword;
  std::unique_ptr<zen::test::TempDir> generated;
  long stopAfterMs = -1;
  if (argc == 5 && std::string(argv[3]) == "--stop-after") {
    stopAfterMs = std::stol(argv[4]);
    argc = 3;
  }
  if (argc == 3 && std::string(argv[1]) == "--hits") {
    generated = std::make_unique<zen::test::TempDir>();
    writeHits(generated->path(), std::stol(argv[2]));
    folder = generated->path().string();
    keyword = "全文検索";
  } else if (argc == 3 && std::string(argv[1]) == "--big") {
    generated = std::make_unique<zen::test::TempDir>();
    writeBig(generated->path(), std::stol(argv[2]));
    folder = generated->path().string();
    keyword = "予算";
  } else if (argc == 3) {
    folder = argv[1];
    keyword = argv[2];
  } else {
    std::fprintf(stderr, "usage: bench_window FOLDER KEYWORD | --hits N | --big N [--stop-after MS]\n");
    return 2;
  }

  zen::test::ScratchProgram program;
  for (const char* c : {"xdoc2txt", "pdftool", "rtfconv", "nkf32", "bregexp"})
    fs::create_symlink(bin / (std::string(c) + ".so"), program.dir() / (std::string(c) + ".so"));
  program.registerProgId("XDOC2TXT.xdoc2txtCtrl.1");
  zen::extract::nkf::Binding nkf;
  zen::extract::rtfconv::Binding rtf;

  zen::platform::FakeUiServices ui;
  zen::platform::FakeShell shell;
  zen::app::Twgmain window(zen::app::Services{&ui, &shell, /*listenForHandoff=*/false});
  window.show();
  app.processEvents();
  // The accessibility bridge connects to its bus in the background: the
  // search starts once it is on (or after 5 s without it).
  if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!QAccessible::isActive() && Clock::now() < until) app.processEvents(QEventLoop::AllEvents, 50);
  }

  // A timer that is due at every turn of the event loop: the gaps between its
  // calls are the times the window could not repaint or take a click.
  Clock::time_point last;
  Clock::duration longest{};
  long turns = 0;
  long longGaps = 0;  // over 50 ms
  int rowsAtLongest = 0;
  QTimer tick;
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    if (now - last > std::chrono::milliseconds(50)) ++longGaps;
    if (now - last > longest) {
      longest = now - last;
      rowsAtLongest = window.activeList() ? window.activeList()->count() : 0;
    }
    last = now;
    ++turns;
  });

  window.sbox->setEditText(QString::fromStdString(keyword));
  window.fbox->setEditText(QString::fromStdString(folder));
  if (!window.subfolyes->isChecked()) window.subfolyes->click();

  // Stop pressed during the search, from the event loop as a click would be.
  Clock::time_point stoppedAt{};
  int rowsAtStop = 0;
  QTimer stopper;
  stopper.setSingleShot(true);
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    stoppedAt = Clock::now();
    rowsAtStop = window.activeList() ? window.activeList()->count() : 0;
    window.ToolButton5->click();
  });

  tick.start();
  const auto start = Clock::now();
  last = start;
  if (stopAfterMs >= 0) stopper.start(static_cast<int>(stopAfterMs));
  window.plButton3->click();  // the search runs inside the click, pumping as it goes
  const auto end = Clock::now();
  if (end - last > longest) {
    longest = end - last;
    rowsAtLongest = -1;  // from the last turn to the end of the search
  }
  tick.stop();

  const auto* list = window.activeList();
  const int rows = list ? list->count() : 0;
  const auto stats = window.pipeline().prefetchStats();
  std::printf("status %s\n", window.statusText().toStdString().c_str());
  std::printf("rows %d\n", rows);
  std::printf("seconds %.3f\n", ms(end - start) / 1000);
  std::printf("rows_per_second %.0f\n", rows / (ms(end - start) / 1000));
  std::printf("longest_gap_ms %.1f\n", ms(longest));
  std::printf("longest_gap_at_rows %d\n", rowsAtLongest);
  std::printf("platform %s accessibility %s\n", QGuiApplication::platformName().toStdString().c_str(),
              QAccessible::isActive() ? "active" : "off");
  std::printf("gaps_over_50ms %ld\n", longGaps);
  std::printf("loop_turns %ld\n", turns);
  std::printf("prefetched_files %zu\n", stats.taken);
  std::printf("caption %s\n", window.windowTitle().toStdString().c_str());
  if (stopAfterMs >= 0) {
    if (stoppedAt == Clock::time_point{}) {
      std::printf("stop_to_end_ms none (the search ended first)\n");
    } else {
      std::printf("rows_at_stop %d\n", rowsAtStop);
      std::printf("stop_to_end_ms %.1f\n", ms(end - stoppedAt));
    }
  }
  for (const QString& m : ui.messages) std::printf("message %s\n", m.toStdString().c_str());
  return 0;
}
