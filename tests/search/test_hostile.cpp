// Damaged and crafted documents through the whole search, the way a user
// meets them: the headless command over a folder, with extraction on several
// threads. Each run must end, and each document must come out either searched
// or named as unreadable.
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zen::test::readFile;
using zen::test::TempDir;
using zen::test::writeFile;

namespace {

using GrepRun = zen::test::ProgramRun;

GrepRun grep(const QStringList& args) {
  std::vector<std::string> list;
  for (const QString& arg : args) list.push_back(arg.toStdString());
  return zen::test::runProgram(fs::path(std::getenv("ZEN_BIN_DIR")) / "zenbrix-grep", list, 120000);
}

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// The count the run gives in its closing line: "<N>ファイル検索終了".
int searchedCount(const std::string& err) {
  const std::string mark = "ファイル検索終了";
  const std::size_t at = err.rfind(mark);
  if (at == std::string::npos) return -1;
  std::size_t begin = at;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(err[begin - 1]))) --begin;
  return begin == at ? -1 : std::stoi(err.substr(begin, at - begin));
}

}  // namespace

// The inputs that once made a reader crash, read its input after freeing it,
// throw or take minutes, each under the extension of every family that might
// be chosen for it. With -c every file searched is listed with its count, and
// every file that could not be read is named in a warning: never both, never
// lost, whichever components are installed.
TEST(HostileInput, FuzzRegressionsUnderEveryExtensionEndAsSearchedOrUnreadable) {
  const fs::path regressions = fs::path(std::getenv("ZEN_SOURCE_DIR")) / "fuzz/regressions";
  // Targets whose inputs start with a byte of choices before the document.
  const std::set<std::string> choiceByte = {"fuzz_matcher", "fuzz_mime", "fuzz_recovery"};
  // Types the default file-type table searches (a .wk1 worksheet, say, is not
  // among them, so it would be neither searched nor named).
  const char* const extensions[] = {".doc", ".xls", ".ppt",  ".pdf", ".rtf", ".docx", ".xlsx", ".odt",
                                    ".jtd", ".wri", ".pptx", ".eml", ".mht", ".htm",  ".txt"};
  TempDir docs;
  std::set<std::string> files;
  for (const auto& target : fs::directory_iterator(regressions)) {
    for (const auto& input : fs::directory_iterator(target.path())) {
      std::string bytes = readFile(input.path());
      if (choiceByte.count(target.path().filename().string()) && !bytes.empty()) bytes.erase(0, 1);
      for (const char* ext : extensions) {
        const fs::path file = docs / (input.path().filename().string() + ext);
        writeFile(file, bytes);
        files.insert(file.string());
      }
    }
  }
  ASSERT_GE(files.size(), 5u * std::size(extensions));

  for (const bool control : {true, false}) {
    SCOPED_TRACE(control ? "with the control" : "without the control");
    TempDir cache;
    QStringList args = {"-c", "-j", "4", "--cache", q(cache.path()), "e", q(docs.path())};
    if (!control) args.prepend("--no-control");
    const GrepRun run = grep(args);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << run.err;

    std::map<std::string, int> seen;  // file: times listed or named
    for (const std::string& line : lines(run.out)) {
      const std::string path = line.substr(0, line.find('\t'));
      ASSERT_TRUE(files.count(path)) << line;
      ++seen[path];
    }
    int warnings = 0;
    for (const std::string& line : lines(run.err)) {
      if (line.rfind("zenbrix-grep: warning: ", 0) != 0) continue;
      ++warnings;
      const std::string rest = line.substr(std::string("zenbrix-grep: warning: ").size());
      const std::string path = rest.substr(0, rest.find(": "));
      ASSERT_TRUE(files.count(path)) << line;
      ++seen[path];
    }
    for (const auto& [path, times] : seen) EXPECT_EQ(times, 1) << path;
    const int searched = searchedCount(run.err);
    EXPECT_EQ(static_cast<int>(seen.size()), searched) << run.err;
    // The control reads every one of these types; without it some are not
    // searched at all, but the program's own readers still take several.
    if (control)
      EXPECT_EQ(seen.size(), files.size());
    else
      EXPECT_GT(warnings, 0);
  }
}

// Many PDFs opened at the same moment by a process that has not laid out a
// page yet: the first pages on several threads at once once freed a colour
// profile poppler shares between them twice ("double free or corruption").
// Each run is a fresh process, through the control's PDF back end and through
// the PDF component.
TEST(HostileInput, ManyPdfsOpenedAtOnceByAFreshProcessAreAllRead) {
  TempDir docs;
  const fs::path pdf = fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/office/report.pdf";
  constexpr int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) fs::copy_file(pdf, docs / ("r" + std::to_string(i) + ".pdf"));

  for (const bool control : {true, false}) {
    SCOPED_TRACE(control ? "with the control" : "without the control");
    int rowsOfOne = -1;
    {
      TempDir one, cache;
      fs::copy_file(pdf, one / "r.pdf");
      QStringList args = {"-j", "1", "--cache", q(cache.path()), "Zenbrix", q(one.path())};
      if (!control) args.prepend("--no-control");
      const GrepRun run = grep(args);
      ASSERT_TRUE(run.ended);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      rowsOfOne = static_cast<int>(lines(run.out).size());
      ASSERT_GT(rowsOfOne, 0);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      TempDir cache;
      QStringList args = {"-j", "8", "--cache", q(cache.path()), "Zenbrix", q(docs.path())};
      if (!control) args.prepend("--no-control");
      const GrepRun run = grep(args);
      ASSERT_TRUE(run.ended) << "attempt " << attempt << ": " << run.err;
      ASSERT_EQ(run.exitCode, 0) << "attempt " << attempt << ": " << run.err;
      EXPECT_EQ(static_cast<int>(lines(run.out).size()), kFiles * rowsOfOne) << "attempt " << attempt;
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
  }
}
