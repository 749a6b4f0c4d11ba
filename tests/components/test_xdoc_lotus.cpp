// Lotus 1-2-3 worksheets and Windows Write documents in the document text
// control: files built here from the published record layouts, read through
// libwps with Shift_JIS text, compared line by line; files libwps does not
// take fall back to text recovery; damaged files end in text or an error.
#include "fixtures/msoffice/xdocrun.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace x = zen::test::xdoc;
using zen::test::sjis;
using Lines = std::vector<std::string>;

std::string le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
void put16(std::string& b, std::size_t at, std::uint32_t v) { b.replace(at, 2, le16(v)); }
void put32(std::string& b, std::size_t at, std::uint32_t v) { b.replace(at, 4, le32(v)); }

// One worksheet record: opcode, length, data (little-endian).
std::string record(std::uint16_t op, const std::string& data) { return le16(op) + le16(data.size()) + data; }

// Lotus 1-2-3 for DOS (WK1): BOF with version 0x0406, cells addressed by a
// format byte, column and row, EOF.
struct Wk1 {
  std::uint16_t version = 0x0406;
  std::string cells;

  Wk1& label(int col, int row, const std::string& text, char prefix = '\'') {
    cells += record(0x0F, std::string(1, '\xFF') + le16(col) + le16(row) + prefix + text + '\0');
    return *this;
  }
  Wk1& integer(int col, int row, std::int16_t v) {
    cells += record(0x0D, std::string(1, '\xFF') + le16(col) + le16(row) + le16(static_cast<std::uint16_t>(v)));
    return *this;
  }
  Wk1& number(int col, int row, double v) {
    std::string bits(8, '\0');
    std::memcpy(bits.data(), &v, 8);  // IEEE double, little-endian on this machine as in the file
    cells += record(0x0E, std::string(1, '\x02') + le16(col) + le16(row) + bits);
    return *this;
  }
  std::string bytes() const { return record(0x00, le16(version)) + cells + record(0x01, ""); }
};

// Lotus 1-2-3 for Windows (WK3): a 26-byte BOF with version 0x1000, labels
// addressed by row, sheet and column, numbers as 80-bit extended reals.
struct Wk3 {
  std::string cells;

  Wk3& label(int col, int row, const std::string& text) {
    cells += record(0x16, le16(row) + '\0' + static_cast<char>(col) + '\'' + text + '\0');
    return *this;
  }
  // 1.75 * 2^1 and friends: mantissa with its explicit leading bit, then the
  // biased exponent.
  Wk3& number(int col, int row, std::uint64_t mantissa, std::uint16_t exponent) {
    std::string m;
    for (int i = 0; i < 8; ++i) m += static_cast<char>((mantissa >> (8 * i)) & 0xFF);
    cells += record(0x17, le16(row) + '\0' + static_cast<char>(col) + m + le16(exponent));
    return *this;
  }
  std::string bytes() const { return record(0x00, le16(0x1000) + std::string(24, '\0')) + cells + record(0x01, ""); }
};

// A 128-byte page of formatting runs: the first character it covers, runs
// (limit, property offset; 0xFFFF for the default) and their count last.
std::string formatPage(std::uint32_t first, const std::vector<std::uint32_t>& limits) {
  std::string page(128, '\0');
  put32(page, 0, first);
  for (std::size_t i = 0; i < limits.size(); ++i) {
    put32(page, 4 + 6 * i, limits[i]);
    put16(page, 8 + 6 * i, 0xFFFF);
  }
  page[127] = static_cast<char>(limits.size());
  return page;
}

// A Windows Write file: header, the text from byte 128 (paragraphs end in
// CR LF), one page of character runs, one of paragraph runs, the font table.
std::string writeDocument(const std::string& text, const std::vector<std::uint32_t>& paragraphEnds = {}) {
  const std::uint32_t fcMac = 128 + static_cast<std::uint32_t>(text.size());
  std::string body = text;
  body.resize((body.size() + 127) / 128 * 128, '\0');
  const std::uint16_t pnChar = static_cast<std::uint16_t>((fcMac + 127) / 128);
  const std::uint16_t pnPara = pnChar + 1, pnFfntb = pnPara + 1;
  std::vector<std::uint32_t> paras;
  for (std::uint32_t end : paragraphEnds) paras.push_back(128 + end);
  if (paras.empty() || paras.back() != fcMac) paras.push_back(fcMac);
  std::string fonts(128, '\0');
  const std::string name = "MS Mincho";
  put16(fonts, 0, 1);
  put16(fonts, 2, name.size() + 2);
  fonts[4] = 0x11;
  fonts.replace(5, name.size(), name);
  put16(fonts, 5 + name.size() + 1, 0xFFFF);
  std::string header(128, '\0');
  put16(header, 0, 0xBE31);
  put16(header, 4, 0xAB00);
  put32(header, 14, fcMac);
  for (int k = 0; k < 6; ++k) put16(header, 18 + 2 * k, k == 0 ? pnPara : pnFfntb);
  put16(header, 96, pnFfntb + 1);
  return header + body + formatPage(128, {fcMac}) + formatPage(128, paras) + fonts;
}

class LotusAndWrite : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x::control().library.isLoaded()) << x::control().library.error(); }

  x::Result extract(const std::string& bytes, const std::string& name) {
    // A fresh file each time: rewriting one file in place makes the file
    // system flush it, which is slow.
    const fs::path file = dir_ / (std::to_string(files_++) + "-" + name);
    zen::test::writeFile(file, bytes);
    return x::run(file);
  }
  Lines linesOf(const std::string& bytes, const std::string& name) {
    const x::Result r = extract(bytes, name);
    EXPECT_EQ(r.code, 0) << r.error;
    return x::lines(r.text);
  }

  zen::test::TempDir dir_;
  int files_ = 0;
};

Wk1 sampleWk1() {
  Wk1 sheet;
  sheet.label(0, 0, sjis("品名")).label(1, 0, sjis("数量")).label(2, 0, "Memo");
  sheet.label(0, 1, sjis("りんご")).integer(1, 1, 42).label(2, 1, sjis("青森産"), '^');
  sheet.label(0, 2, sjis("ｶﾀｶﾅ表記")).number(1, 2, 3.5);
  return sheet;
}

TEST_F(LotusAndWrite, Wk1RowsBecomeLinesWithTabsBetweenCells) {
  const Lines expected{"品名\t数量\tMemo", "りんご\t42\t青森産", "ｶﾀｶﾅ表記\t3.5"};
  for (const char* name : {"a.wk1", "a.wj2", "a.wj3", "a.123"})
    EXPECT_EQ(linesOf(sampleWk1().bytes(), name), expected) << name;
}

TEST_F(LotusAndWrite, Wk3CellsInRowOrder) {
  Wk3 sheet;
  sheet.label(1, 0, sjis("単価")).label(0, 0, sjis("品名"));
  sheet.label(0, 1, sjis("東京支店")).number(1, 1, 0xE000000000000000ull, 0x4000);
  // An empty row stays an empty line, so rows keep their numbers.
  sheet.label(0, 3, "Total");
  const Lines expected{"品名\t単価", "東京支店\t3.5", "", "Total"};
  for (const char* name : {"b.wk3", "b.wk4"}) EXPECT_EQ(linesOf(sheet.bytes(), name), expected) << name;
}

TEST_F(LotusAndWrite, WriteParagraphsBecomeLines) {
  const std::string text = sjis("一太郎ではなくライトで書いた文書です。") + "\r\n" + "Second paragraph, in ASCII." +
                           "\r\n" + sjis("第三段落：全角ＡＢＣと半角ｶﾅ") + "\r\n";
  const Lines expected{"一太郎ではなくライトで書いた文書です。", "Second paragraph, in ASCII.",
                       "第三段落：全角ＡＢＣと半角ｶﾅ"};
  EXPECT_EQ(linesOf(writeDocument(text), "c.wri"), expected);

  // Text longer than a page, paragraphs in several runs.
  std::string longText;
  std::vector<std::uint32_t> ends;
  Lines longExpected;
  for (int i = 0; i < 40; ++i) {
    const std::string line = "段落" + std::to_string(i) + "：ここまで読めること";
    longText += sjis(line) + "\r\n";
    longExpected.push_back(line);
    if (i % 10 == 9) ends.push_back(static_cast<std::uint32_t>(longText.size()));
  }
  EXPECT_EQ(linesOf(writeDocument(longText, ends), "d.wri"), longExpected);
}

TEST_F(LotusAndWrite, ChosenByContentWhateverTheExtension) {
  EXPECT_EQ(linesOf(sampleWk1().bytes(), "sheet.dat")[0], "品名\t数量\tMemo");
  EXPECT_EQ(linesOf(writeDocument(sjis("内容で選ぶ") + "\r\n"), "letter.doc"), Lines{"内容で選ぶ"});
}

TEST_F(LotusAndWrite, WorksheetsLibwpsRefusesAreReadRecordByRecord) {
  // A Japanese release's own version number, and a sheet of two cells: libwps
  // takes neither, their cells are still read from the records.
  Wk1 variant = sampleWk1();
  variant.version = 0x7A02;
  EXPECT_EQ(linesOf(variant.bytes(), "old.wj2"), (Lines{"品名\t数量\tMemo", "りんご\t42\t青森産", "ｶﾀｶﾅ表記\t3.5"}));
  EXPECT_EQ(linesOf(Wk1().label(0, 0, "first").label(255, 8191, "last").bytes(), "two.wk1"), (Lines{"first", "last"}));
  Wk3 windows;
  windows.label(0, 1, sjis("二行目")).label(0, 0, sjis("一行目")).number(1, 0, 0xC000000000000000ull, 0xC000);
  EXPECT_EQ(linesOf(windows.bytes(), "two.wj3"), (Lines{"一行目\t-3", "二行目"}));

  // Records that do not add up: the text is recovered from the bytes.
  const std::string broken =
      record(0x00, le16(0x0406)) + "\x0F\x00\xFF\x7F" + sjis("表の見出しは読めるはずです") + '\0';
  const Lines lines = linesOf(broken, "broken.wj2");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "表の見出しは読めるはずです"), lines.end());

  std::string write = writeDocument(sjis("壊れた書式情報でも本文は残る") + "\r\n");
  put16(write, 18, 0x7FFF);  // paragraph runs far past the end of the file
  const Lines recovered = linesOf(write, "e.wri");
  EXPECT_NE(std::find(recovered.begin(), recovered.end(), "壊れた書式情報でも本文は残る"), recovered.end());
}

TEST_F(LotusAndWrite, DamagedFilesGiveTextOrAnErrorNeverACrash) {
  const std::vector<std::pair<std::string, std::string>> files{
      {"f.wk1", sampleWk1().bytes()},
      {"f.wk3", Wk3().label(0, 0, sjis("見出し")).label(1, 2, sjis("値")).bytes()},
      {"f.wri", writeDocument(sjis("本文の段落です。") + "\r\n" + "ASCII line\r\n")},
  };
  std::mt19937 random(1234);
  for (const auto& [name, good] : files) {
    // Truncations: every byte through the first records, then every seventh.
    for (std::size_t cut = 0; cut < good.size(); cut += cut < 64 ? 1 : 7) {
      const x::Result r = extract(good.substr(0, cut), name);
      EXPECT_TRUE(r.code == 0 || r.code == 1) << name << " cut at " << cut;
      EXPECT_EQ(r.text.find(u'\0'), std::u16string::npos);
    }
    // Lying record lengths and random bytes.
    for (int round = 0; round < 100; ++round) {
      std::string bad = good;
      for (int k = 0; k < 4; ++k) bad[random() % bad.size()] = static_cast<char>(random());
      if (round % 4 == 0) put16(bad, 2 + 4 * (random() % 4), 0xFFFF);
      const x::Result r = extract(bad, name);
      EXPECT_TRUE(r.code == 0 || r.code == 1) << name << " round " << round;
    }
  }
}

TEST_F(LotusAndWrite, HugeAddressesStayBounded) {
  // The last cell a DOS worksheet can address: at most an empty line per
  // row and a TAB per column before it.
  Wk1 sheet;
  sheet.label(0, 0, "first").label(1, 0, "second").label(255, 8191, "last");
  const Lines lines = linesOf(sheet.bytes(), "far.wk1");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_LE(lines.size(), 8192u);
  EXPECT_EQ(lines.front(), "first\tsecond");
  EXPECT_EQ(lines.back(), std::string(255, '\t') + "last");
}

TEST_F(LotusAndWrite, SeveralFilesAtOnceOnSeveralThreads) {
  const fs::path sheet = dir_ / "threads.wk1", letter = dir_ / "threads.wri";
  zen::test::writeFile(sheet, sampleWk1().bytes());
  zen::test::writeFile(letter, writeDocument(sjis("同時に読む文書") + "\r\n"));
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        if (x::lines(x::run(sheet).text).size() != 3) ++wrong[i];
        if (x::lines(x::run(letter).text) != Lines{"同時に読む文書"}) ++wrong[i];
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
