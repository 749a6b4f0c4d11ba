// The PDF text route and the document information, through the adapter.
#include "extract/pdflib.h"
#include "fixtures/pdf/bomb.h"
#include "fixtures/pdf/makepdf.h"
#include "platform/errors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Two pages, so the expected text is each page's line followed by CR LF.
std::string pdfOfVersion(const std::string& version) {
  test::pdf::Spec spec;
  spec.version = version;
  spec.pages = {{"Alpha beta"}, {"Gamma"}};
  return test::pdf::make(spec);
}

TEST(PdfLib, VersionsOneTwoToOneFourAreRead) {
  TempDir dir;
  for (const char* version : {"1.2", "1.3", "1.4"}) {
    const fs::path pdf = dir / (std::string("v") + version + ".pdf");
    const fs::path cache = dir / (std::string("v") + version + ".txt");
    writeFile(pdf, pdfOfVersion(version));
    int pumped = 0;
    // One pump per successful extraction.
    EXPECT_TRUE(extractPdfText(pdf, cache, [&] { ++pumped; })) << version;
    EXPECT_EQ(readFile(cache), "Alpha beta\r\nGamma\r\n") << version;
    EXPECT_EQ(pumped, 1) << version;
  }
}

// For an unread version, extractPdfText returns false before any pump, and an existing cache file
// keeps its bytes.
TEST(PdfLib, OtherVersionsWriteNothing) {
  TempDir dir;
  for (const char* version : {"1.1", "1.5", "1.7", "2.0"}) {
    const fs::path pdf = dir / "doc.pdf";
    writeFile(pdf, pdfOfVersion(version));
    writeFile(dir / "doc.txt", "earlier text");
    int pumped = 0;
    // The version is major times 10 plus minor: "1.5" gives 15 and "2.0" gives 20.
    EXPECT_EQ(pdfVersion(pdf), (version[0] - '0') * 10 + (version[2] - '0'));
    EXPECT_FALSE(extractPdfText(pdf, dir / "doc.txt", [&] { ++pumped; })) << version;
    EXPECT_EQ(pumped, 0) << version;
    EXPECT_EQ(readFile(dir / "doc.txt"), "earlier text") << version;  // the route leaves it alone
  }
  writeFile(dir / "plain.pdf", "not a pdf");
  // Called without a pump. A file that is not a PDF gives false and creates no cache file.
  EXPECT_FALSE(extractPdfText(dir / "plain.pdf", dir / "plain.txt"));
  EXPECT_FALSE(fs::exists(dir / "plain.txt"));
}

// A locked document and a document cut to its first third both fail. Each removes the cache file
// even when an earlier run had written it, and each still pumps once.
TEST(PdfLib, AFailedExtractionLeavesNoCacheFileNotEvenAnOldOne) {
  TempDir dir;
  const std::string good = pdfOfVersion("1.4");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"locked.pdf", test::pdf::locked()}, {"broken.pdf", good.substr(0, good.size() / 3)}};
  for (const Case& c : cases) {
    writeFile(dir / c.name, c.bytes);
    const fs::path cache = dir / (std::string(c.name) + ".txt");
    writeFile(cache, "text of an earlier, readable version");
    int pumped = 0;
    EXPECT_FALSE(extractPdfText(dir / c.name, cache, [&] { ++pumped; })) << c.name;
    EXPECT_FALSE(fs::exists(cache)) << c.name;
    EXPECT_EQ(pumped, 1) << c.name;  // the document was still released after its step
  }
}

// A document the component stops for its size is an error naming it (the
// search lists it among the files it could not read), not a file without text.
TEST(PdfLib, ADocumentTooLargeIsAnErrorNamingIt) {
  TempDir dir;
  const fs::path pdf = dir / "bomb.pdf";
  // Blanks one byte past 32 << 20, so the size limit is just crossed.
  writeFile(pdf, test::pdf::bomb(test::pdf::Bomb::Blanks, (std::size_t{32} << 20) + 1));
  writeFile(dir / "bomb.txt", "text of an earlier version");
  int pumped = 0;
  try {
    extractPdfText(pdf, dir / "bomb.txt", [&] { ++pumped; });
    ADD_FAILURE() << "no error";
  } catch (const zen::Error& e) {
    // The message is the document's path followed by a fixed sentence, compared exactly.
    EXPECT_EQ(std::string(e.what()), pdf.string() + " は大きすぎる PDF 文書のため読み込みを中止しました");
  }
  // As with other failures, the old cache file is removed and the pump still runs once.
  EXPECT_FALSE(fs::exists(dir / "bomb.txt"));
  EXPECT_EQ(pumped, 1);
}

// Text strings come back as UTF-8, and absent entries as empty strings.
TEST(PdfLib, InformationComesBackAsUtf8) {
  TempDir dir;
  test::pdf::Spec spec;
  spec.pages = {{"x"}};
  spec.info = "/Title " + test::pdf::textString("会議録①") + " /Author (Sato) /Producer " +
              test::pdf::textString("ﾃｽﾄ変換") + " /CreationDate (D:20230405060708)";
  writeFile(dir / "info.pdf", test::pdf::make(spec));
  const std::optional<PdfInfo> info = pdfInfo(dir / "info.pdf");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "会議録①");
  EXPECT_EQ(info->author, "Sato");
  EXPECT_EQ(info->producer, "ﾃｽﾄ変換");
  EXPECT_EQ(info->subject, "");
  EXPECT_EQ(info->creator, "");
  EXPECT_EQ(info->keywords, "");
  EXPECT_EQ(info->created.size(), 19u);  // "YYYY/MM/DD hh:mm:ss" in local time
  // Only the year and month are checked, since converting to local time can shift the day and hour
  // but not the month.
  EXPECT_EQ(info->created.substr(0, 8), "2023/04/");
  EXPECT_EQ(info->modified, "");

  writeFile(dir / "no.pdf", "plain words");
  // A non-PDF, a missing file and a locked document all give no information rather than an error.
  EXPECT_FALSE(pdfInfo(dir / "no.pdf"));
  EXPECT_FALSE(pdfInfo(dir / "missing.pdf"));
  writeFile(dir / "locked.pdf", test::pdf::locked());
  EXPECT_FALSE(pdfInfo(dir / "locked.pdf"));
}

}  // namespace
}  // namespace zen::extract
