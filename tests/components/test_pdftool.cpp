// The PDF component through its C entry points, on PDFs built in code.
#include "fifo.h"
#include "fixtures/pdf/makepdf.h"
#include "pdftool.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;

std::string latinTwoPages() {
  pdf::Spec spec;
  spec.pages = {{"Hello World", "Second line"}, {"Page two"}};
  return pdf::make(spec);
}

TEST(PdfToolVersion, ReadsTheHeader) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    int version;
  } cases[] = {
      {"v14.pdf", latinTwoPages(), 14},
      {"v12.pdf", "%PDF-1.2\n%%EOF\n", 12},
      {"v17.pdf", "%PDF-1.7\n%%EOF\n", 17},
      {"v20.pdf", "%PDF-2.0\n%%EOF\n", 20},
      {"junk-first.pdf", std::string(300, 'x') + "%PDF-1.3\n", 13},
      {"too-late.pdf", std::string(1100, 'x') + "%PDF-1.3\n", 0},
      {"text.pdf", "just some text\n", 0},
      {"bad-digits.pdf", "%PDF-x.y\n", 0},
      {"cut.pdf", "%PDF-1", 0},
      {"empty.pdf", "", 0},
  };
  for (const Case& c : cases) {
    writeFile(dir / c.name, c.bytes);
    EXPECT_EQ(GetPDFVersion((dir / c.name).c_str()), c.version) << c.name;
  }
  EXPECT_EQ(GetPDFVersion((dir / "missing.pdf").c_str()), 0);
  EXPECT_EQ(GetPDFVersion(dir.path().c_str()), 0);  // a folder
  EXPECT_EQ(GetPDFVersion(nullptr), 0);
}

TEST(PdfToolFiles, FifosAndDevicesAreRefusedAtOnce) {
  TempDir dir;
  const fs::path pipe = dir / "pipe.pdf";
  makeFifo(pipe);
  EXPECT_EQ(returnsWithin(pipe, [&] { return GetPDFVersion(pipe.c_str()); }), 0);
  EXPECT_EQ(returnsWithin(pipe, [&] { return LoadPDF(pipe.c_str()); }), 0);
  EXPECT_NE(returnsWithin(pipe, [&] { return GetPDFText(pipe.c_str(), (dir / "out.txt").c_str()); }), 0);
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  EXPECT_EQ(GetPDFVersion("/dev/zero"), 0);
  EXPECT_EQ(LoadPDF("/dev/zero"), 0);
}

TEST(PdfToolText, WritesLinesInReadingOrderWithCrLf) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  const fs::path out = dir / "a.txt";
  ASSERT_EQ(GetPDFText((dir / "a.pdf").c_str(), out.c_str()), 0);
  EXPECT_EQ(readFile(out), "Hello World\r\nSecond line\r\nPage two\r\n");
  // Only the text file itself is left behind, with the rights of any new file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  writeFile(dir / "plain", "");
  EXPECT_EQ(fs::status(out).permissions(), fs::status(dir / "plain").permissions());
}

TEST(PdfToolText, JapaneseTextFromACidFontBecomesShiftJis) {
  TempDir dir;
  pdf::Spec spec;
  spec.cidFont = true;
  spec.pages = {{"日本語のテキスト", "ｶﾀｶﾅと①"}, {"二頁目"}};
  writeFile(dir / "jp.pdf", pdf::make(spec));
  ASSERT_EQ(GetPDFText((dir / "jp.pdf").c_str(), (dir / "jp.txt").c_str()), 0);
  EXPECT_EQ(readFile(dir / "jp.txt"), sjis("日本語のテキスト\r\nｶﾀｶﾅと①\r\n二頁目\r\n"));
}

TEST(PdfToolText, ReplacesAnOlderFileWhole) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  writeFile(dir / "a.txt", std::string(10000, 'z'));
  ASSERT_EQ(GetPDFText((dir / "a.pdf").c_str(), (dir / "a.txt").c_str()), 0);
  EXPECT_EQ(readFile(dir / "a.txt"), "Hello World\r\nSecond line\r\nPage two\r\n");
}

TEST(PdfToolText, UnreadableDocumentsGiveNoFileAndAnErrorCode) {
  TempDir dir;
  const std::string good = latinTwoPages();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"locked.pdf", pdf::locked()},
      {"truncated.pdf", good.substr(0, 40)},
      {"garbage.pdf", "%PDF-1.4\n" + std::string(500, '\x7f')},
      {"text.pdf", "no pdf at all"},
  };
  for (const Case& c : cases) {
    writeFile(dir / c.name, c.bytes);
    const fs::path out = dir / (std::string(c.name) + ".txt");
    EXPECT_NE(GetPDFText((dir / c.name).c_str(), out.c_str()), 0) << c.name;
    EXPECT_FALSE(fs::exists(out)) << c.name;
    EXPECT_EQ(LoadPDF((dir / c.name).c_str()), 0) << c.name;
  }
  EXPECT_NE(GetPDFText((dir / "missing.pdf").c_str(), (dir / "m.txt").c_str()), 0);
  EXPECT_NE(GetPDFText(nullptr, (dir / "m.txt").c_str()), 0);
  EXPECT_NE(GetPDFText((dir / "locked.pdf").c_str(), nullptr), 0);

  // A failure leaves an existing file as it was.
  writeFile(dir / "keep.txt", "old");
  EXPECT_NE(GetPDFText((dir / "locked.pdf").c_str(), (dir / "keep.txt").c_str()), 0);
  EXPECT_EQ(readFile(dir / "keep.txt"), "old");
}

TEST(PdfToolText, TargetFolderMissingGivesAnErrorCode) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  EXPECT_NE(GetPDFText((dir / "a.pdf").c_str(), (dir / "no" / "a.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(PdfToolHandles, LoadCountFreeAndStaleHandles) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  const int first = LoadPDF((dir / "a.pdf").c_str());
  const int second = LoadPDF((dir / "a.pdf").c_str());
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(GetPDFPageCount(first), 2);
  FreePDF(first);
  EXPECT_EQ(GetPDFPageCount(first), 0);
  EXPECT_EQ(GetPDFPageCount(second), 2);
  FreePDF(second);

  std::array<char, PDFTOOL_INFO_SIZE> record{};
  EXPECT_NE(GetPDFInfo(first, record.data()), 0);
  EXPECT_NE(GetPDFInfo(0, record.data()), 0);
  EXPECT_EQ(GetPDFPageCount(-5), 0);
  FreePDF(first);  // twice, and unknown handles: nothing happens
  FreePDF(0);
  EXPECT_EQ(LoadPDF(nullptr), 0);
}

TEST(PdfToolHandles, SeveralThreadsAtOnce) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  const std::string path = (dir / "a.pdf").string();
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const int handle = LoadPDF(path.c_str());
        if (handle <= 0 || GetPDFPageCount(handle) != 2) ++failures[t];
        FreePDF(handle);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

std::string localTime(time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return text;
}

std::string fieldAt(const std::array<char, PDFTOOL_INFO_SIZE>& record, size_t offset, size_t size) {
  return std::string(record.data() + offset, strnlen(record.data() + offset, size));
}

TEST(PdfToolInfo, FillsTheEightFieldsAsShiftJis) {
  TempDir dir;
  pdf::Spec spec;
  spec.pages = {{"x"}};
  spec.info = "/Title " + pdf::textString("報告書 第1版") + " /Subject (Quarterly) /Author " +
              pdf::textString("山田太郎") +
              " /Keywords (a, b) /Creator (Writer) /Producer (Converter 2.0)"
              " /CreationDate (D:20240102030405Z) /ModDate (D:20240203040506+09'00')";
  writeFile(dir / "info.pdf", pdf::make(spec));
  const int handle = LoadPDF((dir / "info.pdf").c_str());
  ASSERT_GT(handle, 0);
  std::array<char, PDFTOOL_INFO_SIZE> record;
  record.fill('\x55');  // every byte is written, also where the caller did not zero
  ASSERT_EQ(GetPDFInfo(handle, record.data()), 0);
  FreePDF(handle);

  EXPECT_EQ(fieldAt(record, 0, 513), sjis("報告書 第1版"));
  EXPECT_EQ(fieldAt(record, 513, 513), "Quarterly");
  EXPECT_EQ(fieldAt(record, 1026, 513), sjis("山田太郎"));
  EXPECT_EQ(fieldAt(record, 1539, 513), "a, b");
  EXPECT_EQ(fieldAt(record, 2052, 513), "Writer");
  EXPECT_EQ(fieldAt(record, 2565, 513), "Converter 2.0");
  EXPECT_EQ(fieldAt(record, 3078, 21), localTime(1704164645));  // 2024-01-02 03:04:05 UTC
  EXPECT_EQ(fieldAt(record, 3099, 21), localTime(1706900706));  // 2024-02-03 04:05:06 +09:00
  EXPECT_EQ(record[3078 + 19], '\0');
  EXPECT_EQ(record[PDFTOOL_INFO_SIZE - 1], '\0');
}

TEST(PdfToolInfo, LongTextIsCutAtAWholeCharacterAndMissingEntriesStayEmpty) {
  TempDir dir;
  std::string title = "a";
  for (int i = 0; i < 300; ++i) title += "あ";
  pdf::Spec spec;
  spec.pages = {{"x"}};
  spec.info = "/Title " + pdf::textString(title) + " /Author (" + std::string(600, 'b') + ")";
  writeFile(dir / "long.pdf", pdf::make(spec));
  const int handle = LoadPDF((dir / "long.pdf").c_str());
  ASSERT_GT(handle, 0);
  std::array<char, PDFTOOL_INFO_SIZE> record{};
  ASSERT_EQ(GetPDFInfo(handle, record.data()), 0);
  FreePDF(handle);

  std::string expectedTitle = "a";
  for (int i = 0; i < 255; ++i) expectedTitle += sjis("あ");  // 511 bytes: one more would split a character
  EXPECT_EQ(fieldAt(record, 0, 513), expectedTitle);
  EXPECT_EQ(fieldAt(record, 1026, 513), std::string(512, 'b'));
  EXPECT_EQ(fieldAt(record, 513, 513), "");
  EXPECT_EQ(fieldAt(record, 3078, 21), "");
  EXPECT_EQ(fieldAt(record, 3099, 21), "");
}

}  // namespace
}  // namespace zen::test
