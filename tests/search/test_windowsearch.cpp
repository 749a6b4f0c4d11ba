// The search loop of the main window over files of very many hits and over a
// cache that cannot be written: stop inside a file, the caption and status
// texts at the end, and a run that ends with an error.
#include "app/twgmain.h"
#include "platform/errors.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"
#include "results/resultmodel.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <sys/resource.h>
#include <csignal>
#include <filesystem>

using zen::app::Services;
using zen::app::Twgmain;
using zen::test::ScratchProgram;
using zen::test::TempDir;
using zen::test::writeFile;
namespace fs = std::filesystem;

namespace {

struct Fixture {
  Fixture() {
    // The text reader needs the code-conversion component for plain ASCII.
    fs::create_symlink(fs::path(std::getenv("ZEN_BIN_DIR")) / "nkf32.so", program.dir() / "nkf32.so");
    zen::platform::setErrorDisplay([this](const std::string& text) { errors.push_back(text); });
  }
  ~Fixture() { zen::platform::setErrorDisplay(nullptr); }

  std::unique_ptr<Twgmain> open() {
    auto w = std::make_unique<Twgmain>(Services{&ui, &shell, /*listenForHandoff=*/false});
    w->sbox->setEditText("hit");
    w->fbox->setEditText(QString::fromStdString(docs.path().string()));
    return w;
  }

  ScratchProgram program;
  TempDir docs;
  zen::platform::FakeUiServices ui;
  zen::platform::FakeShell shell;
  std::vector<std::string> errors;
};

std::string manyHits(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "a hit on line " + std::to_string(i) + "\r\n";
  return text;
}

QString caption(int rows) { return QStringLiteral("Zenbrix (ファイル検索結果%1件)").arg(rows); }

}  // namespace

TEST(WindowSearch, StopInsideAFileOfManyHitsEndsItsScanAndTheRun) {
  Fixture f;
  constexpr int kHits = 200000;
  writeFile(f.docs / "many.txt", manyHits(kHits));
  auto w = f.open();
  // Stop is pressed as soon as the list shows the first rows of the file.
  QObject::connect(w->activeList()->model(), &QAbstractItemModel::rowsInserted, w.get(),
                   [&] { w->ToolButton5->click(); });
  w->newSearch();
  const int rows = w->activeList()->count();
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, kHits);
  // The run ended as a stopped run does, with the texts of its end.
  EXPECT_EQ(w->statusText(), "1ファイル検索終了0");
  EXPECT_EQ(w->windowTitle(), caption(rows));
  EXPECT_TRUE(f.errors.empty());
}

TEST(WindowSearch, TheCaptionAndStatusShowTheLastTextsAtTheEnd) {
  Fixture f;
  for (int i = 0; i < 6; ++i) writeFile(f.docs / ("f" + std::to_string(i) + ".txt"), manyHits(5000 + i));
  auto w = f.open();
  w->newSearch();
  EXPECT_EQ(w->activeList()->count(), 6 * 5000 + 15);
  EXPECT_EQ(w->windowTitle(), caption(6 * 5000 + 15));
  EXPECT_EQ(w->statusText(), "6ファイル検索終了0");
}

TEST(WindowSearch, ACacheThatCannotBeWrittenEndsTheRunWithItsMessage) {
  Fixture f;
  writeFile(f.docs / "big.txt", manyHits(20000));
  auto w = f.open();
  // The disk fills up: no file may grow past 64 KB while the search runs
  // (SIGXFSZ ignored, so the write fails with an error instead).
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  w->newSearch();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(f.errors.size(), 1u);
  EXPECT_NE(f.errors[0].find("に書き込めません"), std::string::npos) << f.errors[0];
  // No end message: the status text still names the file in hand.
  EXPECT_EQ(w->statusText(), QString::fromStdString((f.docs / "big.txt").string()) + "を検索中");
  EXPECT_EQ(w->activeList()->count(), 0);
  EXPECT_TRUE(f.ui.messages.isEmpty());  // not reported as an unreadable file
}
