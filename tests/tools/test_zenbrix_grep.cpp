// zenbrix-grep run as a process: the rows it prints, its options and exit codes.
#include "fixtures/pdf/makepdf.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <thread>

using zen::test::sjis;
using zen::test::TempDir;
using zen::test::writeFile;

namespace {

struct GrepRun {
  int code;
  QString out;
  QString err;
};

GrepRun grep(const QStringList& args) {
  QProcess p;
  p.start(QString::fromUtf8(std::getenv("ZEN_BIN_DIR")) + "/zenbrix-grep", args);
  p.waitForFinished(60000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The same with arguments as raw bytes (not UTF-8 ones too) and standard
// output sent to `outPath` (a file, /dev/full) instead of a pipe when given.
struct RawRun {
  int code;
  std::string out;
  std::string err;
};

// Run with standard output closed.
const std::string kClosed = "<closed>";

RawRun grepBytes(const std::vector<std::string>& args, const std::string& outPath = {}) {
  TempDir scratch;
  const std::string outFile = outPath.empty() || outPath == kClosed ? (scratch / "out").string() : outPath;
  const std::string errFile = (scratch / "err").string();
  const std::string program = std::string(std::getenv("ZEN_BIN_DIR")) + "/zenbrix-grep";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (outPath == kClosed) ::close(1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RawRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, zen::test::readFile(errFile)};
  if (outPath.empty()) r.out = zen::test::readFile(outFile);
  return r;
}

}  // namespace

TEST(ZenbrixGrep, PrintsOneLinePerRowWithTheSevenColumns) {
  TempDir docs, cache;
  writeFile(docs / "a.txt", sjis("前置き\r\n検索と検索\r\n"));
  writeFile(docs / "sub" / "b.txt", "Kensaku\n");
  writeFile(docs / "c.rtf", "{\\rtf1 kensaku}");  // not walked: the rtf type is switched off below
  const QString folder = QString::fromStdString(docs.path().string());
  const QStringList common{"--cache", QString::fromStdString(cache.path().string())};

  GrepRun r = grep(common + QStringList{"検索", folder});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  const QStringList cols = lines[0].split('\t');
  ASSERT_EQ(cols.size(), 7);
  EXPECT_EQ(cols[0], "検索と検索");
  EXPECT_EQ(cols[1], "a.txt");
  EXPECT_EQ(cols[2], "0 KB");
  EXPECT_EQ(cols[4], "1");
  EXPECT_EQ(cols[5], "1");
  EXPECT_EQ(cols[6], folder + "/");
  EXPECT_EQ(lines[1].split('\t')[4], "2");
  EXPECT_TRUE(r.err.contains("ファイル検索終了")) << r.err.toStdString();

  // Subfolders, case folding, and only the text type.
  r = grep(common + QStringList{"-r", "-i", "--types", "2", "kensaku", folder});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.count('\n'), 1);
  EXPECT_TRUE(r.out.startsWith("Kensaku\tb.txt"));

  r = grep(common + QStringList{"nothing-here", folder});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.isEmpty());

  r = grep(common + QStringList{"-P", "(unbalanced", folder});
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(r.err.isEmpty());

  r = grep(common + QStringList{"--types", "99", "x", folder});
  EXPECT_EQ(r.code, 2);
  r = grep(QStringList{"only-a-keyword"});
  EXPECT_EQ(r.code, 2);
}

TEST(ZenbrixGrep, RefusesAKeywordWithACharacterShiftJisLacks) {
  TempDir docs, cache;
  // Each of these became "?" on the way to Shift_JIS, which this text holds.
  writeFile(docs / "q.txt", "what? ア?\r\n");
  const std::string folder = docs.path().string();
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"😀"}, "U+1F600"},
      {{"€"}, "U+20AC"},
      {{"丂"}, "U+4E02"},
      {{"-e", "ア😀?"}, "U+1F600"},
      {{"ab\xE3\x81"}, "0xE3 0x81"},  // UTF-8 cut short
      {{"\x83"}, "0x83"},             // a lone Shift_JIS lead byte
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--cache", cache.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(folder);
    const RawRun r = grepBytes(args);
    SCOPED_TRACE(c.named);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Shift_JIS"), std::string::npos) << r.err;
  }
  // A "?" typed as such is searched for.
  const RawRun r = grepBytes({"--cache", cache.path().string(), "ア?", folder});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\t')), "what? ア?");
}

TEST(ZenbrixGrep, AFailingStandardOutputEndsTheRunWithExit2) {
  TempDir docs, cache;
  writeFile(docs / "a.txt", "kensaku\n");
  const RawRun r = grepBytes({"--cache", cache.path().string(), "kensaku", docs.path().string()}, "/dev/full");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ファイル検索終了"), std::string::npos) << r.err;  // no end message after it

  // Closed: the run must not write its rows into a file it opened later.
  const RawRun closed = grepBytes({"--cache", cache.path().string(), "kensaku", docs.path().string()}, kClosed);
  EXPECT_EQ(closed.code, 2);
  EXPECT_NE(closed.err.find("standard output"), std::string::npos) << closed.err;
  for (const auto& f : std::filesystem::directory_iterator(cache.path()))
    EXPECT_EQ(zen::test::readFile(f.path()).find('\t'), std::string::npos) << f.path();
}

TEST(ZenbrixGrep, RowsReachAPipeAsTheyAreFound) {
  // The run is killed midway: its file size limit lets it keep the extracted
  // text of the first folder's document but not that of the second folder's,
  // whose cache file ends it with SIGXFSZ. The row of the first folder must
  // have reached the pipe by then.
  TempDir docs, cache;
  writeFile(docs / "a" / "a.txt", "kensaku\n");
  writeFile(docs / "b" / "big.txt", std::string(256 * 1024, 'x') + "\n");
  const std::string program = std::string(std::getenv("ZEN_BIN_DIR")) + "/zenbrix-grep";
  const std::string folders = (docs / "a").string() + ";" + (docs / "b").string();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execl(program.c_str(), program.c_str(), "-j", "1", "--cache", cache.path().c_str(), "kensaku", folders.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the run was to be killed midway";
  EXPECT_EQ(got.substr(0, got.find('\t')), "kensaku") << got;
}

TEST(ZenbrixGrep, EveryFolderOfAListIsWalkedAndAMissingOneIsAnError) {
  TempDir docs, cache;
  const std::string sjisName = sjis("資料");  // a folder named in Shift_JIS, as copied from Windows
  writeFile(docs / "a" / "a.txt", "kensaku a\n");
  writeFile(docs.path() / sjisName / "b.txt", "kensaku b\n");
  const std::string a = (docs / "a").string(), b = (docs.path() / sjisName).string();
  const std::string missing = (docs / "typo").string();
  const std::vector<std::string> common{"--cache", cache.path().string(), "-j", "1", "kensaku"};
  auto excerpts = [](const std::string& out) {
    std::vector<std::string> got;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      got.push_back(out.substr(at, out.find('\t', at) - at));
    return got;
  };

  RawRun r = grepBytes({common[0], common[1], common[2], common[3], common[4], a + ";" + b});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(excerpts(r.out), (std::vector<std::string>{"kensaku a", "kensaku b"}));
  EXPECT_NE(r.out.find("\t" + b + "/\n"), std::string::npos) << "the folder column keeps the name's bytes";

  // A folder that is not there is named, the others are still searched, and
  // the exit code says something went wrong, even with rows printed.
  for (const std::string& list : {a + ";" + missing, missing, missing + ";" + a + ";"}) {
    r = grepBytes({common[0], common[1], common[2], common[3], common[4], list});
    SCOPED_TRACE(list);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_EQ(excerpts(r.out).size(), list == missing ? 0u : 1u);
  }
  // A file is not a folder.
  r = grepBytes({common[0], common[1], common[2], common[3], common[4], (docs / "a" / "a.txt").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("a.txt"), std::string::npos) << r.err;
}

TEST(ZenbrixGrep, DocumentsTheComponentsCannotReadAreWarnedAbout) {
  TempDir docs, cache;
  writeFile(docs / "new.pdf", "%PDF-1.7\nkensaku\n");        // a version the PDF component does not read
  writeFile(docs / "broken.pdf", "%PDF-1.4\nnot really\n");  // no text comes of it
  writeFile(docs / "plain.pdf", "kensaku");                  // not a PDF at all
  writeFile(docs / "broken.rtf", "not rtf at all");
  writeFile(docs / "ok.rtf", "{\\rtf1 kensaku}");
  for (const char* jobs : {"1", "4"}) {
    const RawRun r =
        grepBytes({"--no-control", "-j", jobs, "--cache", cache.path().string(), "kensaku", docs.path().string()});
    SCOPED_TRACE(jobs);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\t')), "kensaku");
    for (const char* name : {"new.pdf", "broken.pdf", "plain.pdf", "broken.rtf"})
      EXPECT_NE(r.err.find("warning: " + (docs / name).string() + ": "), std::string::npos) << name << "\n" << r.err;
    EXPECT_EQ(r.err.find("ok.rtf"), std::string::npos) << r.err;
  }
}

TEST(ZenbrixGrep, RowsOfLongLinesShowABoundedExcerptAroundTheHit) {
  TempDir docs, cache;
  // One line of 60 KB with a hit every 38 bytes, as in a minified data file.
  const std::string item = "{\"key\": \"kensaku\", \"n\": 123456789},";
  std::string line;
  while (line.size() < 60000) line += item;
  writeFile(docs / "data.txt", line + "\n");
  // Double-byte characters on both sides of the hit, which lies at an odd byte.
  std::string kana;
  for (int i = 0; i < 1000; ++i) kana += "あ";
  writeFile(docs / "kana.txt", sjis("x" + kana + "検索" + kana + "\n"));
  const std::vector<std::string> common{"--cache", cache.path().string(), "--types", "2"};
  auto rowsOf = [](const std::string& out) {
    std::vector<std::string> rows;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      rows.push_back(out.substr(at, end - at));
    return rows;
  };
  auto excerptOf = [](const std::string& row) { return row.substr(0, row.find('\t')); };

  for (const char* mode : {"-i", "-e"}) {  // plain and expression excerpts
    SCOPED_TRACE(mode);
    RawRun r = grepBytes({common[0], common[1], common[2], common[3], mode, "kensaku", docs.path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> rows = rowsOf(r.out);
    EXPECT_EQ(rows.size(), line.size() / item.size());
    EXPECT_LT(r.out.size(), rows.size() * 1200);
    for (const std::string& row : {rows.front(), rows[rows.size() / 2], rows.back()}) {
      const std::string excerpt = excerptOf(row);
      EXPECT_NE(excerpt.find("kensaku"), std::string::npos) << excerpt;
      EXPECT_LE(excerpt.size(), 1000u + 2 * std::string("[…]").size());
    }
    EXPECT_GE(excerptOf(rows[rows.size() / 2]).size(), 1000u);
    EXPECT_TRUE(excerptOf(rows.front()).starts_with("{\"key\"")) << "nothing cut before the first hit";
    EXPECT_TRUE(excerptOf(rows.front()).ends_with("[…]"));
    // The expression modes' own excerpt starts 10 bytes before the hit already.
    EXPECT_EQ(excerptOf(rows[rows.size() / 2]).starts_with("[…]"), std::string(mode) == "-i");
  }

  // Cut at whole characters, Shift_JIS output counted in the document's bytes.
  RawRun r = grepBytes({common[0], common[1], common[2], common[3], "--sjis", "検索", docs.path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string excerpt = excerptOf(r.out);
  const std::string marker = sjis("[…]");
  ASSERT_TRUE(excerpt.starts_with(marker) && excerpt.ends_with(marker)) << r.out;
  excerpt = excerpt.substr(marker.size(), excerpt.size() - 2 * marker.size());
  EXPECT_LE(excerpt.size(), 1000u);
  EXPECT_GE(excerpt.size(), 990u);
  EXPECT_EQ(zen::platform::cp932ToUtf8(zen::platform::utf8ToCp932(zen::platform::cp932ToUtf8(excerpt))),
            zen::platform::cp932ToUtf8(excerpt));
  EXPECT_EQ(excerpt.size() % 2, 0u) << "only whole two-byte characters";
  EXPECT_NE(excerpt.find(sjis("あ検索あ")), std::string::npos);

  // --full-lines: the excerpt the window shows, here the whole line.
  r = grepBytes({common[0], common[1], common[2], common[3], "--full-lines", "検索", docs.path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(excerptOf(r.out), "x" + kana + "検索" + kana);
  r = grepBytes(
      {common[0], common[1], common[2], common[3], "--full-lines", "--first", "kensaku", docs.path().string()});
  EXPECT_EQ(excerptOf(r.out), line);
}

TEST(ZenbrixGrep, EveryRowHasSevenColumnsWhateverTheyHold) {
  // Worksheet cells come joined by TAB; names may hold TAB, CR and LF too.
  TempDir docs, cache;
  writeFile(docs / "cells.txt", "a\tkensaku\tb\n");
  writeFile(docs / "odd\tname\r.txt", "kensaku\n");
  writeFile(docs / "new\nline" / "c.txt", "kensaku\n");
  const RawRun r = grepBytes({"-r", "--cache", cache.path().string(), "kensaku", docs.path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::vector<std::string>> rows;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::vector<std::string> cols;
    const std::string row = r.out.substr(at, end - at);
    for (size_t c = 0, tab;; c = tab + 1) {
      tab = row.find('\t', c);
      cols.push_back(row.substr(c, tab - c));
      if (tab == std::string::npos) break;
    }
    rows.push_back(cols);
  }
  ASSERT_EQ(rows.size(), 3u) << r.out;
  std::set<std::string> excerpts, names;
  for (const auto& cols : rows) {
    ASSERT_EQ(cols.size(), 7u);
    EXPECT_EQ(cols[6].find('\r'), std::string::npos);
    excerpts.insert(cols[0]);
    names.insert(cols[1]);
  }
  EXPECT_TRUE(excerpts.count("a kensaku b"));
  EXPECT_TRUE(names.count("odd name .txt"));
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& c) { return c[6].ends_with("/new line/"); }));
}

TEST(ZenbrixGrep, FollowsTheConventionsOfGrep) {
  TempDir docs, cache;
  writeFile(docs / "a" / "two.txt", "kensaku\nand kensaku again\n");
  writeFile(docs / "a" / "none.txt", "nothing\n");
  writeFile(docs / "b" / "one.txt", "KENSAKU\n");
  writeFile(docs / "c" / "one.txt", "kensaku\n");
  const std::string a = (docs / "a").string(), b = (docs / "b").string(), c = (docs / "c").string();
  const std::vector<std::string> common{"--cache", cache.path().string(), "-j1"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), common.begin(), common.end());
    return grepBytes(args);
  };
  auto sortedLines = [](const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(out.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    return lines;
  };

  // Folders as separate arguments, each of which may still be a ';' list;
  // single-letter options together.
  RawRun r = run({"-ri", "kensaku", a, b + ";" + c});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sortedLines(r.out).size(), 4u);

  r = run({"-l", "kensaku", a, b, c});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sortedLines(r.out), (std::vector<std::string>{a + "/two.txt", c + "/one.txt"}));

  r = run({"-c", "kensaku", a + ";" + c});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sortedLines(r.out), (std::vector<std::string>{a + "/none.txt\t0", a + "/two.txt\t2", c + "/one.txt\t1"}));
  r = run({"-c", "kensaku", b});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, b + "/one.txt\t0\n");

  for (const char* help : {"--help", "-h"}) {
    r = grepBytes({help});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.starts_with("usage: zenbrix-grep")) << r.out;
    for (const char* option : {"-l", "-c", "-j N", "--full-lines", "--version", "--types"})
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_TRUE(r.err.empty());
  }
  r = grepBytes({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.starts_with("zenbrix-grep 0.")) << r.out;
  r = grepBytes({"--help"}, "/dev/full");
  EXPECT_EQ(r.code, 2);

  // Errors: on standard error, nothing on standard output, exit 2.
  const std::vector<std::vector<std::string>> bad{
      {"kensaku"},
      {"-x", "kensaku", a},
      {"--bogus", "kensaku", a},
      {"-j", "0", "kensaku", a},
      {"kensaku", a, "--cache"},
      {"", a},
      {"kensaku", ""},
      {"--types", "1,99", "kensaku", a},
  };
  for (const auto& args : bad) {
    r = grepBytes(args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(r.err.starts_with("zenbrix-grep: ")) << r.err;
  }
  // "--" ends the options, so a keyword may begin with "-".
  writeFile(docs / "d" / "dash.txt", "a -x b\n");
  r = run({"--", "-x", (docs / "d").string()});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(ZenbrixGrep, TheManualPageAndTheReadmeDescribeEveryOption) {
  const RawRun help = grepBytes({"--help"});
  ASSERT_EQ(help.code, 0);
  const std::filesystem::path source(std::getenv("ZEN_SOURCE_DIR"));
  const std::string man = zen::test::readFile(source / "packaging/man/zenbrix-grep.1");
  const std::string readme = zen::test::readFile(source / "README.md");
  std::vector<std::string> options;
  for (size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = help.out.substr(at, end - at);
    // "  -r   ...", "  -j N   ...", "  -h, --help   ...": the options a line of the usage names.
    if (!line.starts_with("  -")) continue;
    std::string head = line.substr(2, line.find("  ", 2) - 2);
    for (size_t p = 0; p != std::string::npos;) {
      const size_t comma = head.find(", ", p);
      const std::string item = head.substr(p, comma == std::string::npos ? comma : comma - p);
      options.push_back(item.substr(0, item.find(' ')));
      p = comma == std::string::npos ? comma : comma + 2;
    }
  }
  ASSERT_EQ(options.size(), 19u) << help.out;
  for (const std::string& option : options) {
    std::string roff;
    for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    // As a word of a macro line: ".B \-r", ".BI \-\-types " N"", ".BR \-h ", " \-\-help".
    bool named = false;
    for (size_t at = man.find(" " + roff); at != std::string::npos && !named; at = man.find(" " + roff, at + 1)) {
      const size_t after = at + 1 + roff.size();
      named = after < man.size() && std::string_view(" \n\",").find(man[after]) != std::string_view::npos;
    }
    EXPECT_TRUE(named) << option << " in the manual page";
    EXPECT_NE(readme.find("`" + option), std::string::npos) << option << " in the README";
  }
}

// With --reuse, a search over unchanged documents gives the rows it gives
// without, in the same order, at one thread and with workers, and leaves the
// cache texts as they were; a document changed since gives its new rows.
TEST(ZenbrixGrep, ReuseGivesTheSameRowsAndReadsUnchangedDocumentsFromTheCache) {
  TempDir docs, cache;
  const std::filesystem::path source(std::getenv("ZEN_SOURCE_DIR"));
  for (int i = 0; i < 30; ++i)
    writeFile(docs / ("t" + std::to_string(i) + ".txt"),
              sjis("前置き " + std::to_string(i) + "\r\n全文検索ツール\r\nabc 全文検索ツール xyz\r\n"));
  writeFile(docs / "page.html", sjis("<html><body><p>全文検索ツール</p></body></html>"));
  for (const char* name : {"report.doc", "report.pdf", "report.rtf"})
    std::filesystem::copy_file(source / "tests/fixtures/office" / name, docs / name);
  std::filesystem::copy_file(source / "tests/fixtures/ooxml/sample.docx", docs / "sample.docx");
  zen::test::pdf::Spec spec;
  spec.cidFont = true;
  spec.pages = {{"一頁目", "全文検索ツール の PDF"}, {"二頁目 全文検索ツール"}};
  writeFile(docs / "made.pdf", zen::test::pdf::make(spec));
  // Documents written a moment ago are not noted (they could still be changing).
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));

  const std::string folder = docs.path().string();
  const std::vector<std::string> common{"--cache", cache.path().string(), "-c"};
  auto run = [&](std::vector<std::string> extra, const std::string& keyword) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(keyword);
    args.push_back(folder);
    return grepBytes(args);
  };
  auto cacheTimes = [&] {
    std::map<std::string, std::int64_t> times;
    for (const auto& e : std::filesystem::directory_iterator(cache.path())) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      times[e.path().filename().string()] = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    }
    return times;
  };
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::filesystem::remove_all(cache.path());
    std::filesystem::create_directory(cache.path());
    const RawRun plain = run({"-j", jobs}, "全文検索ツール");
    ASSERT_EQ(plain.code, 0) << plain.err;
    // Every document type was read: each has a count.
    for (const char* name :
         {"t7.txt", "page.html", "report.doc", "report.pdf", "report.rtf", "sample.docx", "made.pdf"})
      EXPECT_NE(plain.out.find(std::string("/") + name + "\t"), std::string::npos) << name;
    const RawRun first = run({"-j", jobs, "--reuse"}, "全文検索ツール");
    EXPECT_EQ(first.out, plain.out);
    EXPECT_TRUE(std::filesystem::exists(cache / ".zenbrix-reuse"));
    const auto written = cacheTimes();

    const RawRun reused = run({"-j", jobs, "--reuse"}, "全文検索ツール");
    EXPECT_EQ(reused.out, plain.out);
    EXPECT_EQ(reused.err, first.err);
    EXPECT_EQ(cacheTimes(), written) << "no cache text was written again";
    // Rows with their columns, not only counts.
    std::vector<std::string> rowArgs{"--cache", cache.path().string(), "-j", jobs, "-e", "[一二]頁目|ASCII", folder};
    const RawRun rowsPlain = grepBytes(rowArgs);
    rowArgs.insert(rowArgs.begin(), "--reuse");
    EXPECT_EQ(grepBytes(rowArgs).out, rowsPlain.out);
  }

  // A document replaced since gives its new rows, and only its cache text is written.
  const auto before = cacheTimes();
  writeFile(docs / "t3.txt", sjis("全文検索ツール\r\n全文検索ツール\r\n全文検索ツール\r\n"));
  const RawRun changed = run({"--reuse"}, "全文検索ツール");
  EXPECT_NE(changed.out.find(folder + "/t3.txt\t3\n"), std::string::npos) << changed.out;
  const auto after = cacheTimes();
  for (const auto& [name, time] : before) {
    if (name == ".zenbrix-reuse") continue;
    EXPECT_EQ(after.at(name) != time, name.find("t3.txt") != std::string::npos) << name;
  }
}
