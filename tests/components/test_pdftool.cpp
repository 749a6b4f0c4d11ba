// The PDF component through its C entry points, on PDFs built in code.
#include "fifo.h"
#include "fixtures/pdf/bomb.h"
#include "fixtures/pdf/makepdf.h"
#include "pdftool.h"
#include "pdftool/pdftext.h"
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

// Two pages, the first with two lines, built by pdf::make. Several tests below use it as the
// ordinary readable document, and ReadsTheHeader expects its header to report 14.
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
  // GetPDFVersion returns major times ten plus minor, so "%PDF-1.7" gives 17 and "%PDF-2.0" gives
  // 20. Any failure gives 0. The header is still found after 300 junk bytes but not after 1100, so
  // the search window ends somewhere between the two.
  for (const Case& c : cases) {
    writeFile(dir / c.name, c.bytes);
    EXPECT_EQ(GetPDFVersion((dir / c.name).c_str()), c.version) << c.name;
  }
  // A missing file, a folder and a null path all give 0 rather than an error of another kind.
  EXPECT_EQ(GetPDFVersion((dir / "missing.pdf").c_str()), 0);
  EXPECT_EQ(GetPDFVersion(dir.path().c_str()), 0);  // a folder
  EXPECT_EQ(GetPDFVersion(nullptr), 0);
}

TEST(PdfToolFiles, FifosAndDevicesAreRefusedAtOnce) {
  TempDir dir;
  const fs::path pipe = dir / "pipe.pdf";
  // Opening a fifo for reading waits for a writer. Each entry point is expected to refuse the pipe
  // rather than block on it.
  makeFifo(pipe);
  EXPECT_EQ(returnsWithin(pipe, [&] { return GetPDFVersion(pipe.c_str()); }), 0);
  EXPECT_EQ(returnsWithin(pipe, [&] { return LoadPDF(pipe.c_str()); }), 0);
  EXPECT_NE(returnsWithin(pipe, [&] { return GetPDFText(pipe.c_str(), (dir / "out.txt").c_str()); }), 0);
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  // /dev/zero is a character device whose reads never end, so it has to be refused before anything
  // is read.
  EXPECT_EQ(GetPDFVersion("/dev/zero"), 0);
  EXPECT_EQ(LoadPDF("/dev/zero"), 0);
}

TEST(PdfToolText, WritesLinesInReadingOrderWithCrLf) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  const fs::path out = dir / "a.txt";
  ASSERT_EQ(GetPDFText((dir / "a.pdf").c_str(), out.c_str()), 0);
  // Every line ends in CRLF, the last one included, and pages follow each other with no blank line
  // between them.
  EXPECT_EQ(readFile(out), "Hello World\r\nSecond line\r\nPage two\r\n");
  // Only the text file itself is left behind, with the rights of any new file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  // A new empty file shows the rights the current umask gives. The output must have the same
  // rights, whatever that umask is.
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
  // Half-width katakana and the circled digit must also come out in Shift_JIS.
  EXPECT_EQ(readFile(dir / "jp.txt"), sjis("日本語のテキスト\r\nｶﾀｶﾅと①\r\n二頁目\r\n"));
}

TEST(PdfToolText, ReplacesAnOlderFileWhole) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  writeFile(dir / "a.txt", std::string(10000, 'z'));
  ASSERT_EQ(GetPDFText((dir / "a.pdf").c_str(), (dir / "a.txt").c_str()), 0);
  // The old file was 10,000 bytes of 'z'. Getting exactly the short text back shows the file was
  // replaced or truncated, not written over in place.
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
  // For each unreadable document, three things must hold: GetPDFText returns nonzero, no text file
  // appears, and LoadPDF returns 0, which means no handle.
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
  // The refused conversion names an existing file, and that file must keep its old content.
  EXPECT_NE(GetPDFText((dir / "locked.pdf").c_str(), (dir / "keep.txt").c_str()), 0);
  EXPECT_EQ(readFile(dir / "keep.txt"), "old");
}

// A few compressed kilobytes that inflate past what one document may cost
// stop that document with a code of their own and no text file, long before
// the inflated content is held in memory; a smaller one reads whole.
TEST(PdfToolLimits, ABombStopsItsDocumentWithNoText) {
  TempDir dir;
  // The bomb's inflated content is one byte past the default page content limit.
  const std::string bomb = pdf::bomb(pdf::Bomb::Blanks, pdftext::Limits{}.pageContentBytes + 1);
  // The bomb stays small on disk, so the refusal depends on its inflated size and not on the file
  // size.
  ASSERT_LT(bomb.size(), 200'000u);
  writeFile(dir / "bomb.pdf", bomb);
  EXPECT_EQ(GetPDFText((dir / "bomb.pdf").c_str(), (dir / "bomb.txt").c_str()), PDFTOOL_TOO_LARGE);
  EXPECT_FALSE(fs::exists(dir / "bomb.txt"));
  // An older text of the same name does not survive either.
  writeFile(dir / "bomb.txt", "old");
  EXPECT_EQ(GetPDFText((dir / "bomb.pdf").c_str(), (dir / "bomb.txt").c_str()), PDFTOOL_TOO_LARGE);
  EXPECT_EQ(readFile(dir / "bomb.txt"), "old");

  // One MiB of blanks stays under the default limit, so this document reads whole.
  writeFile(dir / "small.pdf", pdf::bomb(pdf::Bomb::Blanks, 1 << 20));
  ASSERT_EQ(GetPDFText((dir / "small.pdf").c_str(), (dir / "small.txt").c_str()), 0);
  EXPECT_EQ(readFile(dir / "small.txt"), "Hello bomb\r\n");
}

// Splits text at each CRLF. A trailing CRLF adds no empty last entry, because the loop stops once
// at reaches the end. For example, "a\r\nb\r\n" gives {"a","b"}, "a\r\nb" gives the same, and ""
// gives an empty vector.
std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The limits leave ordinary large documents alone: a page of 120,000
// characters, and 300 pages that hold more than one page may.
TEST(PdfToolLimits, LargeOrdinaryDocumentsReadWhole) {
  TempDir dir;
  writeFile(dir / "dense.pdf", pdf::densePage(600, 200, 6));
  ASSERT_EQ(GetPDFText((dir / "dense.pdf").c_str(), (dir / "dense.txt").c_str()), 0);
  const std::vector<std::string> dense = crlfLines(readFile(dir / "dense.txt"));
  // 600 lines of 200 characters each make the 120,000 characters of one page.
  ASSERT_EQ(dense.size(), 600u);
  EXPECT_EQ(dense.front().substr(0, 23), "0 abcdefghij abcdefghij");
  EXPECT_EQ(dense.front().size(), 200u);
  EXPECT_EQ(dense.front().back(), 'z');
  EXPECT_EQ(dense.back().substr(0, 15), "599 abcdefghij ");

  pdf::Spec spec;
  const std::string line(80, 'x');
  // 300 pages of 45 lines of 80 characters come to 1,080,000 characters before line ends.
  for (int p = 0; p < 300; ++p) spec.pages.push_back(std::vector<std::string>(45, line));
  spec.pages.back().back() = "the end";
  writeFile(dir / "book.pdf", pdf::make(spec));
  ASSERT_EQ(GetPDFText((dir / "book.pdf").c_str(), (dir / "book.txt").c_str()), 0);
  const std::vector<std::string> book = crlfLines(readFile(dir / "book.txt"));
  ASSERT_EQ(book.size(), 300u * 45);
  EXPECT_EQ(book[0], line);
  EXPECT_EQ(book.back(), "the end");
}

// Each limit of the shared layout, just at it and one past it.
TEST(PdfTextLimits, EachLimitHoldsUpToItsValueAndStopsPastIt) {
  TempDir dir;
  // pdftext::limits() returns a reference to settings shared by every later load. Restore puts
  // them back on any exit from the test, including a failed assertion, so changed limits cannot
  // leak into other tests.
  const pdftext::Limits saved = pdftext::limits();
  struct Restore {
    pdftext::Limits saved;
    ~Restore() { pdftext::limits() = saved; }
  } restore{saved};
  auto textOf = [&](const std::string& bytes) {
    writeFile(dir / "a.pdf", bytes);
    // The layout code is called directly, without the C entry points, so that TooLarge arrives as
    // an exception whose message can be checked.
    const pdftext::Loaded loaded = pdftext::load((dir / "a.pdf").string());
    EXPECT_TRUE(loaded.document && loaded.pdf);
    return pdftext::text(loaded);
  };

  // Content: the page content, the forms in the page's resources (drawn or
  // not) and the appearances of its annotations, all decoded. Each bomb holds
  // 10,000 bytes and a few lines of text: the page content, the form X1.
  const std::size_t content = 42 + 42 + 10'000;
  // Every bomb kind holds 10,000 content bytes plus a few lines of text. A limit of 10,200 lets it
  // through and a limit of exactly 10,000 stops it, whichever place the bytes are hidden in.
  for (const pdf::Bomb kind : {pdf::Bomb::Blanks, pdf::Bomb::String, pdf::Bomb::Form, pdf::Bomb::Annotation}) {
    const std::string bytes = pdf::bomb(kind, 10'000);
    pdftext::limits().pageContentBytes = 10'200;
    EXPECT_NO_THROW(textOf(bytes)) << static_cast<int>(kind);
    pdftext::limits().pageContentBytes = 10'000;
    EXPECT_THROW(textOf(bytes), pdftext::TooLarge) << static_cast<int>(kind);
  }
  const std::string blanks = pdf::bomb(pdf::Bomb::Blanks, 10'000);
  // The limit is inclusive: content bytes equal to it pass, and one fewer in the limit throws.
  pdftext::limits().pageContentBytes = content;
  EXPECT_EQ(textOf(blanks), u"Hello bomb\r\n");
  pdftext::limits().pageContentBytes = content - 1;
  try {
    textOf(blanks);
    ADD_FAILURE() << "no error past the content limit";
  } catch (const pdftext::TooLarge& e) {
    // The message carries the page number and the limit that was passed.
    EXPECT_EQ(e.what(), "1 ページ目の内容が展開すると " + std::to_string(content - 1) + " バイトを超えます");
  }
  // Each section resets the limits, so it starts from the defaults with only its own limit
  // changed.
  pdftext::limits() = saved;

  // Characters heaped at one spot, which the layout would keep and compare
  // with each other (a few hundred bytes each): stopped at the limit.
  pdftext::limits().pageChars = 19 * 1000;
  EXPECT_NO_THROW(textOf(pdf::pileOfText(1000)));
  try {
    textOf(pdf::pileOfText(1001));
    ADD_FAILURE() << "no error past the character limit";
  } catch (const pdftext::TooLarge& e) {
    EXPECT_STREQ(e.what(), "1 ページ目の文字が 19000 字を超えます");
  }
  pdftext::limits() = saved;

  // Characters of one page (blanks between words count: poppler is given them too).
  pdf::Spec spec;
  spec.pages = {{"abcde fghij"}, {"klmno"}};
  const std::string twoPages = pdf::make(spec);
  // "abcde fghij" is 11 characters when the blank is counted, so 11 passes and 10 throws. The
  // second page, with 5 characters, never matters.
  pdftext::limits().pageChars = 11;
  EXPECT_EQ(textOf(twoPages), u"abcde fghij\r\nklmno\r\n");
  pdftext::limits().pageChars = 10;
  EXPECT_THROW(textOf(twoPages), pdftext::TooLarge);
  pdftext::limits() = saved;

  // Characters of the whole text, line ends included.
  pdftext::limits().documentChars = 20;
  EXPECT_EQ(textOf(twoPages), u"abcde fghij\r\nklmno\r\n");
  pdftext::limits().documentChars = 19;
  try {
    textOf(twoPages);
    ADD_FAILURE() << "no error past the text limit";
  } catch (const pdftext::TooLarge& e) {
    EXPECT_STREQ(e.what(), "本文が 19 字を超えます");
  }
}

TEST(PdfToolText, TargetFolderMissingGivesAnErrorCode) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  // A missing target folder is an error, and the folder must not be created.
  EXPECT_NE(GetPDFText((dir / "a.pdf").c_str(), (dir / "no" / "a.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(PdfToolHandles, LoadCountFreeAndStaleHandles) {
  TempDir dir;
  writeFile(dir / "a.pdf", latinTwoPages());
  // Loading the same file twice gives two positive, different handles that are freed one at a
  // time.
  const int first = LoadPDF((dir / "a.pdf").c_str());
  const int second = LoadPDF((dir / "a.pdf").c_str());
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(GetPDFPageCount(first), 2);
  FreePDF(first);
  // A freed handle counts as unknown: the page count is 0, while the other handle is unaffected.
  EXPECT_EQ(GetPDFPageCount(first), 0);
  EXPECT_EQ(GetPDFPageCount(second), 2);
  FreePDF(second);

  std::array<char, PDFTOOL_INFO_SIZE> record{};
  // GetPDFInfo refuses a freed handle and handle 0 with a nonzero code.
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
  // Each thread writes only its own slot in failures, so the counters need no lock.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const int handle = LoadPDF(path.c_str());
        if (handle <= 0 || GetPDFPageCount(handle) != 2) ++failures[t];
        // FreePDF runs even when the load failed, relying on unknown handles being ignored as the
        // previous test shows.
        FreePDF(handle);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Formats a time in the local zone as "YYYY/MM/DD HH:MM:SS", which is 19 characters and fits in
// 32. The record's dates are compared against this format. localtime_r fills the caller's tm
// rather than a shared one.
std::string localTime(time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return text;
}

// Reads at most size bytes at offset and stops at the first NUL, so a field with no NUL yields all
// size bytes.
std::string fieldAt(const std::array<char, PDFTOOL_INFO_SIZE>& record, size_t offset, size_t size) {
  return std::string(record.data() + offset, strnlen(record.data() + offset, size));
}

TEST(PdfToolInfo, FillsTheEightFieldsAsShiftJis) {
  TempDir dir;
  pdf::Spec spec;
  spec.pages = {{"x"}};
  // textString carries the non-ASCII entries. The two dates use different zone forms, Z and
  // +09'00', and both must come out in local time.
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

  // The six text fields take 513 bytes each, at offsets 0 to 2565. The two 21-byte date fields
  // follow at 3078 (6 × 513) and 3099 (3078 + 21).
  EXPECT_EQ(fieldAt(record, 0, 513), sjis("報告書 第1版"));
  EXPECT_EQ(fieldAt(record, 513, 513), "Quarterly");
  EXPECT_EQ(fieldAt(record, 1026, 513), sjis("山田太郎"));
  EXPECT_EQ(fieldAt(record, 1539, 513), "a, b");
  EXPECT_EQ(fieldAt(record, 2052, 513), "Writer");
  EXPECT_EQ(fieldAt(record, 2565, 513), "Converter 2.0");
  EXPECT_EQ(fieldAt(record, 3078, 21), localTime(1704164645));  // 2024-01-02 03:04:05 UTC
  EXPECT_EQ(fieldAt(record, 3099, 21), localTime(1706900706));  // 2024-02-03 04:05:06 +09:00
  // The 19-character date is followed by its NUL inside the 21-byte field.
  EXPECT_EQ(record[3078 + 19], '\0');
  EXPECT_EQ(record[PDFTOOL_INFO_SIZE - 1], '\0');
}

TEST(PdfToolInfo, LongTextIsCutAtAWholeCharacterAndMissingEntriesStayEmpty) {
  TempDir dir;
  std::string title = "a";
  // The title is one ASCII byte followed by 300 two-byte characters, 601 bytes in Shift_JIS, far
  // past the field.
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
  // 600 ASCII bytes are cut to 512, which leaves the field's last byte for the NUL.
  EXPECT_EQ(fieldAt(record, 1026, 513), std::string(512, 'b'));
  // Subject and both dates are absent from the info dictionary, so their fields hold empty
  // strings.
  EXPECT_EQ(fieldAt(record, 513, 513), "");
  EXPECT_EQ(fieldAt(record, 3078, 21), "");
  EXPECT_EQ(fieldAt(record, 3099, 21), "");
}

}  // namespace
}  // namespace zen::test
