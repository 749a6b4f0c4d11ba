// The per-file pipeline over real files in a scratch program folder: rows and
// their columns, the first-hit-only option, the listing without a keyword,
// the routes with and without the document text control, unreadable files.
#include "search/pipeline.h"

#include "extract/cache.h"
#include "extract/documentcontrol.h"
#include "extract/rtfconv_binding.h"
#include "platform/filetime.h"
#include "support/testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QProcess>
#include <csignal>
#include <set>
#include <thread>

using namespace zen::search;
using zen::results::ResultRow;
using zen::test::ScratchProgram;
using zen::test::sjis;
using zen::test::TempDir;
using zen::test::writeFile;

namespace {

struct Recorded {
  ResultRow row;
  std::string fullPath;
  bool hit;
};

struct Harness {
  ScratchProgram program;
  TempDir docs;
  FileSettings settings;
  std::vector<Recorded> rows;
  const zen::extract::DocumentControl* control = nullptr;
  std::function<void()> pump;
  std::function<bool()> stop;
  std::function<void()> onRow;  // after a row was recorded
  std::unique_ptr<SearchPipeline> pipeline;

  Harness() {
    zen::extract::createCacheDir();
    settings.keyword = sjis("検索");
  }

  SearchPipeline& make() {
    SearchPipeline::Hooks hooks;
    hooks.settings = [this] { return settings; };
    hooks.addRow = [this](ResultRow row, const std::string& path, bool hit) {
      rows.push_back({std::move(row), path, hit});
      if (onRow) onRow();
    };
    hooks.control = control;
    hooks.pump = pump;
    hooks.stopRequested = stop;
    pipeline = std::make_unique<SearchPipeline>(std::move(hooks));
    pipeline->startRun();
    return *pipeline;
  }

  std::string folder() const { return docs.path().string() + "/"; }

  void handle(const std::string& name) {
    zen::platform::DirEntry entry;
    ASSERT_TRUE(zen::platform::readDirEntry(docs.path() / name, entry)) << name;
    entry.name = name;
    pipeline->handleFile(name, folder(), entry);
  }
};

// Files larger than `bytes` cannot be written while it lives: writes stop part
// way with an error, as they do on a full disk. (SIGXFSZ is ignored, so the
// write returns the error instead of ending the process.)
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace

TEST(Pipeline, TheRowsOfOneLineShareItsText) {
  // A minified data file: one line of 300 KB with a hit every 100 bytes. The
  // rows show the same excerpts as ever (a cut of 64 KiB around each hit),
  // but they hold the line's bytes once, not once per hit.
  std::string line;
  while (line.size() < 300000) line += "{\"key\":\"kensaku\",\"v\":\"" + std::string(70, 'x') + "\"},";
  const std::string shortLine = "kensaku kensaku kensaku";
  for (const MatchMode mode : {MatchMode::Plain, MatchMode::Perl}) {
    Harness h;
    h.settings.keyword = "kensaku";
    h.settings.mode = mode;
    writeFile(h.docs / "a.txt", line + "\r\n" + shortLine + "\r\n");
    h.make();
    h.handle("a.txt");
    ASSERT_GT(h.rows.size(), 2500u);
    std::set<const std::string*> texts;
    std::size_t heldBytes = 0, shortRows = 0, from = 0, shortFrom = 0;
    for (const Recorded& r : h.rows) {
      // Each row shows the cut of its line around its own hit (plain mode: a
      // short line whole).
      const bool longLine = r.row.lineNumber == "0";
      const std::string& text = longLine ? line : shortLine;
      std::size_t& next = longLine ? from : shortFrom;
      const std::size_t found = text.find("kensaku", next);
      next = found + 7;
      const bool whole = mode == MatchMode::Plain && !longLine;
      EXPECT_EQ(r.row.excerpt, whole ? text : hitExcerpt(text, found + 1)) << r.row.hitNumber;
      if (mode == MatchMode::Plain) EXPECT_EQ(r.row.excerpt.substr(r.row.hitOffset, 7), "kensaku");
      if (!longLine) ++shortRows;
      if (texts.insert(r.row.excerpt.sharedText()).second) heldBytes += r.row.excerpt.sharedText()->size();
    }
    EXPECT_EQ(shortRows, 3u);
    // The long line once, the short one once, and the first long-line hit's own cut.
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_LE(heldBytes, line.size() + shortLine.size() + 65536 + 2);
  }
}

TEST(Pipeline, OneRowPerHitNumberedWithinTheFile) {
  Harness h;
  writeFile(h.docs / "a.txt", sjis("前の行\r\n検索と検索\r\n何もない\r\n最後に検索\r\n"));
  h.make();
  h.handle("a.txt");
  ASSERT_EQ(h.rows.size(), 3u);
  const std::string lines[] = {"1", "1", "3"};
  for (size_t i = 0; i < 3; ++i) {
    const ResultRow& r = h.rows[i].row;
    EXPECT_TRUE(h.rows[i].hit);
    EXPECT_EQ(r.hitNumber, std::to_string(i + 1));
    EXPECT_EQ(r.lineNumber, lines[i]);
    EXPECT_EQ(r.fileName, "a.txt");
    EXPECT_EQ(r.folder, h.folder());
    EXPECT_EQ(r.size, "0 KB");
  }
  // Plain mode shows the whole line for every hit of it.
  EXPECT_EQ(h.rows[0].row.excerpt, sjis("検索と検索"));
  EXPECT_EQ(h.rows[1].row.excerpt, sjis("検索と検索"));
  // The cache holds the text as lines ending in CR LF.
  EXPECT_EQ(zen::test::readFile(zen::extract::cacheFilePath(h.folder(), "a.txt")),
            sjis("前の行\r\n検索と検索\r\n何もない\r\n最後に検索\r\n"));

  // First hit only: one row per file, numbered 1.
  h.rows.clear();
  h.settings.Histfirstonly = true;
  h.make();
  h.handle("a.txt");
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(h.rows[0].row.hitNumber, "1");
}

TEST(Pipeline, SizeAndDateColumns) {
  Harness h;
  std::string text(2'047'999, 'x');
  text.replace(0, 4, sjis("検索"));
  writeFile(h.docs / "big.txt", text);
  // 2001-02-03 04:05 local time as the last write time.
  struct tm tm {};
  tm.tm_year = 101, tm.tm_mon = 1, tm.tm_mday = 3, tm.tm_hour = 4, tm.tm_min = 5, tm.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (h.docs / "big.txt").c_str(), times, 0), 0);

  struct Case {
    MatchMode mode;
    std::string keyword;
    std::string size;
  } cases[] = {
      {MatchMode::Plain, sjis("検索"), "1999 KB"},
      {MatchMode::Awk, sjis("検索"), "2047 KB"},
      {MatchMode::Perl, sjis("検索"), "2047 KB"},
      {MatchMode::Plain, "", "2047KB"},  // listed without a keyword
  };
  for (const Case& c : cases) {
    h.rows.clear();
    h.settings.mode = c.mode;
    h.settings.keyword = c.keyword;
    h.make();
    h.handle("big.txt");
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_EQ(h.rows[0].row.size, c.size);
    EXPECT_EQ(h.rows[0].row.date, "01/02/03 04:05");
  }
  EXPECT_EQ(sizeColumn(std::uint64_t{4} << 30, 1024, " KB"), "4194304 KB");
}

TEST(Pipeline, ListingWithoutKeywordShowsTheTextsHeadOrTail) {
  Harness h;
  writeFile(h.docs / "n.txt", "line one\r\nline two\r\n");
  h.settings.keyword.clear();
  h.make();
  h.handle("n.txt");
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_FALSE(h.rows[0].hit);
  EXPECT_EQ(h.rows[0].row.excerpt, "line oneline two");
  EXPECT_EQ(h.rows[0].row.hitNumber, "");
  EXPECT_EQ(h.rows[0].row.lineNumber, "");
  EXPECT_EQ(h.rows[0].row.icon, -1);
  // An empty text gives no row, but its (empty) cache file is written.
  writeFile(h.docs / "empty.txt", "");
  h.rows.clear();
  h.handle("empty.txt");
  EXPECT_TRUE(h.rows.empty());
  EXPECT_TRUE(std::filesystem::exists(zen::extract::cacheFilePath(h.folder(), "empty.txt")));
}

TEST(Pipeline, RoutesWithoutTheControl) {
  Harness h;
  writeFile(h.docs / "REPORT.DOC", "検索");         // walked, but no reader without the control
  writeFile(h.docs / "renamed.doc", sjis("検索"));  // no compound-file signature
  writeFile(h.docs / "~$report.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
  writeFile(h.docs / "page.htm", sjis("<p>検索</p><b>x"));
  h.make();
  for (const char* n : {"REPORT.DOC", "renamed.doc", "~$report.doc", "page.htm"}) h.handle(n);
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(h.rows[0].row.fileName, "page.htm");
  EXPECT_EQ(h.rows[0].row.excerpt, sjis("検索x"));
  EXPECT_FALSE(std::filesystem::exists(zen::extract::cacheFilePath(h.folder(), "~$report.doc")));
  EXPECT_TRUE(h.pipeline->failures().empty());
}

TEST(Pipeline, UnreadableDocumentIsNotedAndTheNextIsStillSearched) {
  Harness h;
  writeFile(h.docs / "gone.txt", sjis("検索"));
  writeFile(h.docs / "ok.txt", sjis("検索"));
  h.make();
  zen::platform::DirEntry entry;
  zen::platform::readDirEntry(h.docs / "gone.txt", entry);
  std::filesystem::remove(h.docs / "gone.txt");  // vanished between the walk and the read
  h.pipeline->handleFile("gone.txt", h.folder(), entry);
  h.handle("ok.txt");
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(h.rows[0].row.fileName, "ok.txt");
  ASSERT_EQ(h.pipeline->failures().size(), 1u);
  EXPECT_EQ(h.pipeline->failures()[0].path, h.folder() + "gone.txt");
  const std::string report = failureReport(h.pipeline->failures());
  EXPECT_NE(report.find("1 個のファイルを読み込めませんでした。"), std::string::npos);
  EXPECT_NE(report.find("gone.txt"), std::string::npos);
}

TEST(Pipeline, ABadExpressionEndsTheScanWithItsMessage) {
  Harness h;
  writeFile(h.docs / "a.txt", "abc\r\n");
  h.settings.mode = MatchMode::Perl;
  h.settings.keyword = "(ab";
  h.make();
  EXPECT_ANY_THROW(h.handle("a.txt"));
  h.settings.mode = MatchMode::Awk;
  EXPECT_ANY_THROW(h.handle("a.txt"));
}

TEST(Pipeline, ALineTooCostlyForTheEngineEndsThatFileOnly) {
  for (const MatchMode mode : {MatchMode::Awk, MatchMode::Perl}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Harness h;
    writeFile(h.docs / "costly.txt", "aac first\r\n" + std::string(1000, 'a') + "b\r\naac never seen\r\n");
    writeFile(h.docs / "next.txt", "one aac\r\n");
    h.settings.mode = mode;
    h.settings.keyword = "(a|aa)+c";
    h.make();
    h.handle("costly.txt");
    h.handle("next.txt");
    // The rows before the costly line stay; the next file is searched.
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(h.rows[0].row.fileName, "costly.txt");
    EXPECT_EQ(h.rows[1].row.fileName, "next.txt");
    ASSERT_EQ(h.pipeline->failures().size(), 1u);
    EXPECT_EQ(h.pipeline->failures()[0].path, h.folder() + "costly.txt");
    EXPECT_NE(h.pipeline->failures()[0].reason.find("retry-limit-in-match over"), std::string::npos);
    // A pattern the engine rejects still ends the run.
    h.settings.keyword = "(a";
    EXPECT_THROW(h.handle("next.txt"), zen::Error);
  }
}

TEST(Pipeline, TheControlReadsWhatTheProgramDoesNot) {
  Harness h;
  const char* bin = std::getenv("ZEN_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  std::filesystem::create_symlink(std::filesystem::path(bin) / "xdoc2txt.so", h.program.dir() / "xdoc2txt.so");
  h.program.registerProgId("XDOC2TXT.xdoc2txtCtrl.1");
  zen::extract::DocumentControl control;
  h.control = &control;
  writeFile(h.docs / "a.TXT", sjis("検索\r\n"));  // not the program's own ".txt"
  h.make();
  h.handle("a.TXT");
  // Whatever the control makes of it, the cache file is written and the route
  // never fails; a text the control reads gives its row.
  EXPECT_TRUE(h.pipeline->failures().empty());
  EXPECT_TRUE(std::filesystem::exists(zen::extract::cacheFilePath(h.folder(), "a.TXT")));
}

namespace {

// Puts a component library of the build beside the scratch program.
void installComponent(const ScratchProgram& program, const char* file) {
  const char* bin = std::getenv("ZEN_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  std::filesystem::create_symlink(std::filesystem::path(bin) / file, program.dir() / file);
}

void copyOfficeFixtures(const TempDir& docs) {
  const std::filesystem::path src = std::filesystem::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/office";
  for (const char* n : {"report.doc", "report.rtf", "report.pdf"}) std::filesystem::copy_file(src / n, docs / n);
}

}  // namespace

TEST(Pipeline, FindsTheKeywordInDocumentsWrittenByAnOfficeProgram) {
  Harness h;
  installComponent(h.program, "pdftool.so");
  installComponent(h.program, "rtfconv.so");
  zen::extract::rtfconv::Binding rtf;
  copyOfficeFixtures(h.docs);
  h.settings.keyword = sjis("全文検索");
  h.make();
  for (const char* n : {"report.doc", "report.rtf", "report.pdf"}) h.handle(n);
  EXPECT_TRUE(h.pipeline->failures().empty());
  // The program's own Word reader finds the WordDocument stream through the
  // directory, also where LibreOffice has put another stream after the header.
  ASSERT_EQ(h.rows.size(), 3u);
  EXPECT_EQ(h.rows[0].row.fileName, "report.doc");
  EXPECT_EQ(h.rows[1].row.fileName, "report.rtf");
  EXPECT_EQ(h.rows[2].row.fileName, "report.pdf");
  for (const auto& r : h.rows) {
    EXPECT_NE(r.row.excerpt.find(sjis("全文検索ツール")), std::string::npos) << r.row.fileName;
    EXPECT_EQ(r.row.hitNumber, "1");
  }
}

TEST(Pipeline, TheControlReadsTheSameDocuments) {
  Harness h;
  installComponent(h.program, "xdoc2txt.so");
  h.program.registerProgId("XDOC2TXT.xdoc2txtCtrl.1");
  zen::extract::DocumentControl control;
  h.control = &control;
  copyOfficeFixtures(h.docs);
  h.settings.keyword = sjis("全文検索");
  h.make();
  for (const char* n : {"report.doc", "report.rtf", "report.pdf"}) h.handle(n);
  EXPECT_TRUE(h.pipeline->failures().empty());
  ASSERT_EQ(h.rows.size(), 3u);
  for (const auto& r : h.rows) EXPECT_EQ(r.row.lineNumber, "1") << r.row.fileName;
}

TEST(Pipeline, ACacheFileThatCannotBeWrittenEndsTheRunWithItsMessage) {
  // Unlike an unreadable document, a cache write failure is no file's own
  // fault: the run ends there with the message, the rows found so far stay.
  enum class Fault { FolderRemoved, FileInItsPlace, NoWritePermission, DiskFull };
  for (const Fault fault : {Fault::FolderRemoved, Fault::FileInItsPlace, Fault::NoWritePermission, Fault::DiskFull}) {
    SCOPED_TRACE(static_cast<int>(fault));
    if (fault == Fault::NoWritePermission && ::geteuid() == 0) continue;  // root writes anyway
    Harness h;
    writeFile(h.docs / "first.txt", sjis("検索"));
    std::string big;
    for (int i = 0; i < 20000; ++i) big += sjis("検索の行\r\n");
    writeFile(h.docs / "big.txt", big);
    writeFile(h.docs / "last.txt", sjis("検索"));
    h.make();
    h.handle("first.txt");
    ASSERT_EQ(h.rows.size(), 1u);

    const std::filesystem::path cache = zen::extract::cacheDir();
    std::optional<FileSizeLimit> limit;
    switch (fault) {
      case Fault::FolderRemoved: std::filesystem::remove_all(cache); break;
      case Fault::FileInItsPlace:
        std::filesystem::remove_all(cache);
        writeFile(cache, "");
        break;
      case Fault::NoWritePermission:
        std::filesystem::permissions(cache, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        break;
      case Fault::DiskFull:
        limit.emplace(64 * 1024);  // first.txt fits, big.txt does not
        break;
    }
    std::string message;
    try {
      h.handle("big.txt");
    } catch (const zen::extract::CacheWriteError& e) {
      message = e.what();
    }
    limit.reset();
    EXPECT_NE(message.find(zen::extract::cacheFilePath(h.folder(), "big.txt").string()), std::string::npos) << message;
    EXPECT_NE(message.find("に書き込めません"), std::string::npos) << message;
    // Not one of the unreadable documents; no row of the file, no part of its text left.
    EXPECT_TRUE(h.pipeline->failures().empty());
    EXPECT_EQ(h.rows.size(), 1u);
    if (fault == Fault::DiskFull) {
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache), {}), 1);  // first.txt's text
    }
    if (fault == Fault::NoWritePermission) std::filesystem::permissions(cache, std::filesystem::perms::owner_all);
  }
}

TEST(Pipeline, TheHeadlessCommandEndsWithExitCode2WhenTheCacheCannotBeWritten) {
  TempDir cache;
  ScratchProgram program;
  std::filesystem::create_symlink(std::filesystem::path(std::getenv("ZEN_BIN_DIR")) / "nkf32.so",
                                  program.dir() / "nkf32.so");
  TempDir docs;
  writeFile(docs / "small.txt", "hit\r\n");
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "hit line\r\n";
  writeFile(docs / "big.txt", big);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    QProcess p;
    // A file size limit in the child stands in for a full disk.
    p.setChildProcessModifier([] {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limited{};
      ::getrlimit(RLIMIT_FSIZE, &limited);
      limited.rlim_cur = 64 * 1024;
      ::setrlimit(RLIMIT_FSIZE, &limited);
    });
    p.start(QString::fromUtf8(std::getenv("ZEN_BIN_DIR")) + "/zenbrix-grep",
            {"-j", jobs, "--cache", QString::fromStdString(cache.path().string()), "hit",
             QString::fromStdString(docs.path().string())});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(
        err.contains(QString::fromStdString(zen::extract::CacheFileName(docs.path().string() + "/", "big.txt"))) &&
        err.contains(QStringLiteral("に書き込めません")))
        << err.toStdString();
  }
}

TEST(Pipeline, TheScanOfAFileOfManyHitsLetsTheWindowBreatheAndStops) {
  Harness h;
  constexpr size_t kHits = 100000;
  std::string text;
  for (size_t i = 0; i < kHits; ++i) text += sjis("検索の行\r\n");
  writeFile(h.docs / "many.txt", text);
  writeFile(h.docs / "next.txt", sjis("検索"));
  // The 100th row keeps the window busy for a while: the scan turns the event
  // loop within a few hundred lines and hits after it. The user presses stop
  // in the first turn after the 1,000th row.
  size_t pumpedAt = 0;
  bool stopPressed = false;
  h.onRow = [&] {
    if (h.rows.size() == 100) std::this_thread::sleep_for(std::chrono::milliseconds(40));
  };
  h.pump = [&] {
    if (!pumpedAt && h.rows.size() >= 100) pumpedAt = h.rows.size();
    if (h.rows.size() >= 1000) stopPressed = true;
  };
  h.stop = [&] { return stopPressed; };
  h.make();
  h.handle("many.txt");
  EXPECT_GE(pumpedAt, 100u);
  EXPECT_LE(pumpedAt, 100 + 2 * kBreatheEvery);
  // The scan ended inside the file; its rows so far stay, numbered as ever.
  EXPECT_TRUE(h.pipeline->stoppedInFile());
  EXPECT_GE(h.rows.size(), 1000u);
  EXPECT_LT(h.rows.size(), kHits);
  EXPECT_EQ(h.rows.back().row.hitNumber, std::to_string(h.rows.size()));
  // Without a stop the next file is whole again.
  stopPressed = false;
  const size_t before = h.rows.size();
  h.handle("next.txt");
  EXPECT_FALSE(h.pipeline->stoppedInFile());
  EXPECT_EQ(h.rows.size(), before + 1);
}
