// Plain text in the document text control: files the program sends there
// because their extension is not ".txt" byte for byte (name.TXT, name.Txt) or
// because they have none, and upper-case ".HTM" pages.
#include "fifo.h"
#include "fixtures/msoffice/xdocrun.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zen::test {
namespace {

using Lines = std::vector<std::string>;

std::string utf16le(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : platform::utf8ToUtf16(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST(XdocText, TextFilesInEveryJapaneseEncodingGiveTheirLines) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"memo.TXT", sjis("検索する文書\r\n二行目①\r\n"), {"検索する文書", "二行目①"}},
      {"memo.Txt",
       platform::convert("日本語のメモ\nEUC-JP の行\n", "UTF-8", "EUC-JP-MS"),
       {"日本語のメモ", "EUC-JP の行"}},
      {"README", "UTF-8 の説明書\nsecond line", {"UTF-8 の説明書", "second line"}},
      {"notes", utf16le("UTF-16 のノート\r\n"), {"UTF-16 のノート"}},
      {"mail", platform::convert("JIS の手紙\n", "UTF-8", "ISO-2022-JP"), {"JIS の手紙"}},
      // Half-width katakana alone read as EUC-JP would be kanji.
      {"kana.TXT", sjis("ｹﾝｻｸ ﾃｽﾄ\r\n"), {"ｹﾝｻｸ ﾃｽﾄ"}},
      // Markup in a text file is text.
      {"tags.TXT", "<b>bold</b>\n", {"<b>bold</b>"}},
      {"empty", "", {}},
      // Binary files (a picture, a program) give no text.
      {"picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + sjis("文字"), {}},
      {"program",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                   16) +
           "GCC: (Debian) 12.2.0",
       {}},
      {"noise.TXT", std::string("text\xFF\xFE\xFD then more"), {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    writeFile(dir / c.name, c.bytes);
    const xdoc::Result r = xdoc::run(dir / c.name);
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.error;
    EXPECT_EQ(xdoc::lines(r.text), c.lines) << c.name;
  }
}

TEST(XdocText, UpperCaseHtmIsReadAsHtml) {
  TempDir dir;
  // No document type, no <html>: only the extension tells.
  for (const char* name : {"page.HTM", "page.Htm", "page.HTML"}) {
    writeFile(dir / name, sjis("<p>こんにちは</p><p>世界 &amp; 地球</p>"));
    const xdoc::Result r = xdoc::run(dir / name);
    EXPECT_EQ(r.code, 0) << name << ": " << r.error;
    EXPECT_EQ(xdoc::lines(r.text), (Lines{"こんにちは", "世界 & 地球"})) << name;
  }
}

// The program hands the control whatever path the walk found; a FIFO or a
// device put there must give an error at once, never a wait for a writer or
// an endless read.
TEST(XdocText, FifosAndDevicesAreRefusedAtOnce) {
  TempDir dir;
  for (const char* name : {"pipe.txt", "pipe", "pipe.pdf", "pipe.docx", "pipe.doc", "pipe.html"}) {
    makeFifo(dir / name);
    const xdoc::Result r = returnsWithin(dir / name, [&] { return xdoc::run(dir / name); });
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_NE(r.error.find(name), std::string::npos) << r.error;
    EXPECT_TRUE(r.text.empty()) << name;
  }
  const xdoc::Result zero = xdoc::run("/dev/zero");
  EXPECT_EQ(zero.code, 1);
  EXPECT_NE(zero.error.find("/dev/zero"), std::string::npos) << zero.error;
  // A regular file's messages name it by its path, not by its descriptor.
  writeFile(dir / "broken.docx", std::string("PK\x03\x04", 4) + "not really a zip");
  const xdoc::Result broken = xdoc::run(dir / "broken.docx");
  EXPECT_EQ(broken.error.find("/proc/"), std::string::npos) << broken.error;
}

}  // namespace
}  // namespace zen::test
