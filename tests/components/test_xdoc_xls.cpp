// Excel workbooks (BIFF8 and BIFF5) in the document text control: the
// LibreOffice files line by line, then workbook streams built record by
// record here, sound and damaged.
#include "cfb/cfb.h"
#include "fixtures/msoffice/cfbwriter.h"
#include "fixtures/msoffice/xdocrun.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

namespace fs = std::filesystem;
namespace w = zen::test::cfbw;
namespace x = zen::test::xdoc;
using Lines = std::vector<std::string>;
using zen::test::sjis;

std::string rec(std::uint16_t type, const std::string& data) {
  return w::le16(type) + w::le16(static_cast<std::uint32_t>(data.size())) + data;
}
std::string bof(std::uint16_t version, std::uint16_t kind) {
  return rec(0x0809, w::le16(version) + w::le16(kind) + std::string(12, '\0'));
}
const std::string kEof = rec(0x000A, "");
std::string cellHead(std::uint16_t row, std::uint16_t col) { return w::le16(row) + w::le16(col) + w::le16(15); }
std::string utf16(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += w::le16(c);
  return out;
}
// A BIFF8 string: count, option byte, characters.
std::string str8(std::u16string_view s) {
  const bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
  std::string chars;
  for (char16_t c : s) chars += wide ? w::le16(c) : std::string(1, static_cast<char>(c));
  return w::le16(static_cast<std::uint32_t>(s.size())) + (wide ? '\x01' : '\x00') + chars;
}
std::string label8(std::uint16_t row, std::uint16_t col, std::u16string_view s) {
  return rec(0x0204, cellHead(row, col) + str8(s));
}
std::string labelSst(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
  return rec(0x00FD, cellHead(row, col) + w::le32(index));
}
std::string f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return w::le32(static_cast<std::uint32_t>(bits)) + w::le32(static_cast<std::uint32_t>(bits >> 32));
}
std::string number(std::uint16_t row, std::uint16_t col, double v) { return rec(0x0203, cellHead(row, col) + f64(v)); }
std::string rkInt(std::int32_t v, bool x100 = false) {
  return w::le32((static_cast<std::uint32_t>(v) << 2) | 2u | (x100 ? 1u : 0u));
}
// A formula whose value is given by the 8 value bytes.
std::string formula(std::uint16_t row, std::uint16_t col, const std::string& value) {
  return rec(0x0006, cellHead(row, col) + value + w::le16(0) + w::le32(0) + w::le16(3) + "\x1E\x01\x00");
}
std::string special(std::uint8_t type, std::uint8_t v) {
  return std::string(1, static_cast<char>(type)) + '\0' + std::string(1, static_cast<char>(v)) + std::string(3, '\0') +
         "\xFF\xFF";
}

std::string workbook(const std::string& stream, const char* name = "Workbook") {
  return w::build({{name, stream}}).bytes;
}

class ExcelWorkbooks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x::control().library.isLoaded()) << x::control().library.error(); }
  x::Result extract(const std::string& bytes) {
    const fs::path file = dir_ / "t.xls";
    zen::test::writeFile(file, bytes);
    return x::run(file);
  }
  Lines linesOf(const std::string& bytes) {
    const x::Result r = extract(bytes);
    EXPECT_EQ(r.code, 0) << r.error;
    return x::lines(r.text);
  }
  zen::test::TempDir dir_;
};

TEST_F(ExcelWorkbooks, LibreOfficeFilesGiveOneLinePerRow) {
  for (const char* name : {"xls_ja", "xls_en"}) {
    const x::Result r = x::run(x::fixtureDir() / (std::string(name) + ".xls"));
    ASSERT_EQ(r.code, 0) << r.error;
    EXPECT_EQ(x::lines(r.text), x::expectedLines(std::string(name) + ".txt")) << name;
  }
}

// Workbooks saved by Japanese Excel 95: a "Book" stream whose worksheet BOFs
// say 0x0600, with CP932 strings.
TEST_F(ExcelWorkbooks, WorkbooksOfJapaneseExcel95) {
  for (const char* name : {"Test95J", "AuthorK95"}) {
    const x::Result r = x::run(x::fixtureDir() / "real" / (std::string(name) + ".xls"));
    ASSERT_EQ(r.code, 0) << r.error;
    EXPECT_EQ(x::lines(r.text), x::expectedLines("real/" + std::string(name) + ".txt")) << name;
  }
}

TEST_F(ExcelWorkbooks, Biff8CellsOfEveryKindInRowOrder) {
  // The shared strings run over two CONTINUE records: the second string
  // changes from 8-bit to 16-bit characters at the first boundary, the
  // phonetic data of the last one crosses the second boundary.
  const std::string sst = w::le32(4) + w::le32(4) + str8(u"Hello") + w::le16(5) + '\x00' + "ABC";
  const std::string cont1 = std::string("\x01", 1) + utf16(u"漢字") + w::le16(4) + '\x08' + w::le16(1) + "rich" +
                            w::le32(0) +                                            // rich text, one run
                            w::le16(3) + '\x04' + w::le32(6) + "ext" + "\x01\x02";  // phonetic data, 6 bytes
  const std::string cont2 = "\x03\x04\x05\x06";
  const std::string globals = bof(0x0600, 0x0005) + rec(0x0042, w::le16(1200)) + rec(0x00FC, sst) + rec(0x003C, cont1) +
                              rec(0x003C, cont2) + kEof;
  const std::string chart = bof(0x0600, 0x0020) + label8(0, 0, u"inside a chart") + kEof;
  const std::string txo =
      rec(0x01B6, w::le16(0x0212) + w::le16(0) + std::string(6, '\0') + w::le16(8) + w::le16(16) + w::le32(0)) +
      rec(0x003C, std::string("\x01", 1) + utf16(u"テキストボックス")) + rec(0x003C, std::string(16, '\0'));
  const std::string sheet1 =
      bof(0x0600, 0x0010) + labelSst(0, 0, 0) + labelSst(0, 2, 1) + rec(0x027E, cellHead(1, 0) + rkInt(42)) +
      number(1, 1, 3.5) + rec(0x027E, cellHead(1, 2) + rkInt(1234, true)) +
      rec(0x00BD, w::le16(2) + w::le16(0) + w::le16(15) + rkInt(1) + w::le16(15) + rkInt(2) + w::le16(15) + rkInt(-3) +
                      w::le16(2)) +
      formula(3, 0, special(0, 0)) + rec(0x0207, str8(u"式の結果")) + formula(3, 1, special(1, 1)) +
      formula(3, 2, special(2, 0x07)) + formula(3, 3, f64(0.1)) + rec(0x0205, cellHead(4, 0) + std::string(2, '\0')) +
      rec(0x0205, cellHead(4, 1) + "\x2A\x01") + label8(4, 2, u"ラベル") + label8(5, 0, u"old") + label8(5, 0, u"new") +
      label8(5, 1, u"two\nlines") + labelSst(6, 0, 2) + labelSst(6, 1, 3) + labelSst(6, 2, 99) /* no such string */ +
      number(7, 0, 1e20) + number(7, 1, 123456789012345678.0) + number(7, 2, -0.000001) +
      label8(8, 300, u"past the last column") + chart + txo + number(0, 1, 7.25) /* out of order */ + kEof;
  const std::string sheet2 = bof(0x0600, 0x0010) + label8(0, 0, u"Sheet two") + kEof;
  EXPECT_EQ(linesOf(workbook(globals + sheet1 + sheet2)), (Lines{
                                                              "Hello\t7.25\tABC漢字",
                                                              "42\t3.5\t12.34",
                                                              "1\t2\t-3",
                                                              "式の結果\tTRUE\t#DIV/0!\t0.1",
                                                              "FALSE\t#N/A\tラベル",
                                                              "new\ttwo lines",
                                                              "rich\text",
                                                              "1E+20\t1.23456789012346E+17\t-1E-06",
                                                              "テキストボックス",
                                                              "Sheet two",
                                                          }));
}

// Dates and times are day numbers told apart by the number format of their
// cell style: built-in formats by number, custom ones by their letters.
TEST_F(ExcelWorkbooks, DatesAndTimesByTheirNumberFormat) {
  auto xf = [](std::uint16_t format) { return rec(0x00E0, w::le16(0) + w::le16(format) + std::string(16, '\0')); };
  auto format = [](std::uint16_t id, std::u16string_view f) { return rec(0x041E, w::le16(id) + str8(f)); };
  auto styled = [](std::uint16_t row, std::uint16_t col, std::uint16_t style, double v) {
    return rec(0x0203, w::le16(row) + w::le16(col) + w::le16(style) + f64(v));
  };
  auto globals = [&](bool from1904) {
    return bof(0x0600, 0x0005) + (from1904 ? rec(0x0022, w::le16(1)) : "") + format(164, u"yyyy\"年\"m\"月\"d\"日\"") +
           format(165, u"0.00E+00") + format(166, u"General") + format(167, u"[$-411]ggge\"年\"m\"月\"d\"日\"") +
           format(168, u"mm:ss") + xf(0) + xf(14) + xf(22) + xf(20) + xf(164) + xf(165) + xf(166) + xf(167) + xf(168) +
           kEof;
  };
  const std::string cells =
      bof(0x0600, 0x0010) + styled(0, 0, 1, 45360) + styled(0, 1, 2, 45361.25) + styled(0, 2, 3, 0.5) +
      styled(0, 3, 8, 0.000694444444444444) + styled(1, 0, 4, 1) + styled(1, 1, 4, 60) + styled(1, 2, 4, 61) +
      styled(1, 3, 7, 45360) + styled(2, 0, 5, 12345.5) + styled(2, 1, 6, 0.25) + styled(2, 2, 0, 45360) +
      styled(2, 3, 1, -5) + styled(2, 4, 99, 7) /* no such style */ +
      rec(0x00BD, w::le16(3) + w::le16(0) + w::le16(1) + rkInt(45360) + w::le16(0) + rkInt(45360) + w::le16(1)) + kEof;
  EXPECT_EQ(linesOf(workbook(globals(false) + cells)), (Lines{
                                                           "2024/3/9\t2024/3/10 6:00\t12:00\t01:00",
                                                           "1900年1月1日\t1900年2月29日\t1900年3月1日\t令和6年3月9日",
                                                           "12345.5\t0.25\t45360\t-5\t7",
                                                           "2024/3/9\t45360",
                                                       }));
  // The 1904 date system counts from 1904/1/1.
  const std::string one = bof(0x0600, 0x0010) + styled(0, 0, 1, 43898) + kEof;
  EXPECT_EQ(linesOf(workbook(globals(true) + one)), (Lines{"2024/3/9"}));
}

// The same number formats as in Office XML workbooks, so a search for 令和6年
// or 1,234 finds both kinds of workbook.
TEST_F(ExcelWorkbooks, NumbersAsTheirFormatShowsThem) {
  struct Case {
    double value;
    const char16_t* format;  // a format code, or null for the built-in number `id`
    std::uint16_t id;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {1234567.891, u"#,##0.00", 0, "1,234,567.89"},
      {1234, nullptr, 3, "1,234"},
      {0.25, nullptr, 9, "25%"},
      {0.256, u"0.0%", 0, "25.6%"},
      {1500, u"\"¥\"#,##0", 0, "¥1,500"},
      {-1234, u"#,##0;[Red]\\-#,##0", 0, "-1,234"},
      {45383, nullptr, 14, "2024/4/1"},
      {45383, u"[$-411]ggge\"年\"m\"月\"d\"日\"", 0, "令和6年4月1日"},
      {32516, nullptr, 28, "平成1年1月8日"},
      {45383, u"yyyy\"年\"m\"月\"d\"日\"(aaa)", 0, "2024年4月1日(月)"},
      {1.5, u"[h]:mm", 0, "36:00"},
      {0.1, nullptr, 0, "0.1"},
  };
  std::string formats, xfs, cells;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto id = static_cast<std::uint16_t>(cases[i].format ? 164 + i : cases[i].id);
    if (cases[i].format) formats += rec(0x041E, w::le16(id) + str8(cases[i].format));
    xfs += rec(0x00E0, w::le16(0) + w::le16(id) + std::string(16, '\0'));
    cells += rec(0x0203, w::le16(static_cast<std::uint16_t>(i)) + w::le16(0) + w::le16(static_cast<std::uint16_t>(i)) +
                             f64(cases[i].value));
  }
  const Lines lines =
      linesOf(workbook(bof(0x0600, 0x0005) + formats + xfs + kEof + bof(0x0600, 0x0010) + cells + kEof));
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].shown) << i;
  // Excel 5.0/95 writes its format codes in the workbook's code page.
  const std::string code = sjis("[$-411]ggge\"年\"m\"月\"d\"日\"");
  const std::string biff5 = bof(0x0500, 0x0005) + rec(0x0042, w::le16(932)) +
                            rec(0x001E, w::le16(164) + std::string(1, static_cast<char>(code.size())) + code) +
                            rec(0x00E0, w::le16(0) + w::le16(164) + std::string(12, '\0')) + kEof +
                            bof(0x0500, 0x0010) + rec(0x0203, cellHead(0, 0).substr(0, 4) + w::le16(0) + f64(45383)) +
                            kEof;
  EXPECT_EQ(linesOf(workbook(biff5, "Book")), (Lines{"令和6年4月1日"}));
}

TEST_F(ExcelWorkbooks, Biff5TextInTheWorkbooksCodePage) {
  auto label5 = [](std::uint16_t row, std::uint16_t col, const std::string& bytes) {
    return rec(0x0204, cellHead(row, col) + w::le16(static_cast<std::uint32_t>(bytes.size())) + bytes);
  };
  const std::string note = sjis("注釈です");
  const std::string result = sjis("結果");
  const std::string stream =
      bof(0x0500, 0x0005) + rec(0x0042, w::le16(932)) + kEof + bof(0x0500, 0x0010) + label5(0, 0, sjis("日本語ｶﾅ")) +
      formula(0, 1, special(0, 0)) + rec(0x0207, w::le16(static_cast<std::uint32_t>(result.size())) + result) +
      rec(0x001C, cellHead(0, 0).substr(0, 4) + w::le16(static_cast<std::uint32_t>(note.size())) + note) + kEof;
  EXPECT_EQ(linesOf(workbook(stream, "Book")), (Lines{"日本語ｶﾅ\t結果", "注釈です"}));
  // Excel 5.0/95 writes "0x0600" into the BOF of each worksheet; the globals
  // BOF and the stream's name tell the version of the whole workbook.
  const std::string mixed = bof(0x0500, 0x0005) + rec(0x0042, w::le16(932)) + kEof + bof(0x0600, 0x0010) +
                            label5(0, 0, "This Data") + label5(0, 1, sjis("検索する文書")) + kEof +
                            bof(0x0600, 0x0010) + label5(0, 0, sjis("二枚目")) + kEof;
  EXPECT_EQ(linesOf(workbook(mixed, "Book")), (Lines{"This Data\t検索する文書", "二枚目"}));
  // A "Book" stream whose globals BOF names no version is still BIFF5.
  const std::string unnamed =
      bof(0x0000, 0x0005) + rec(0x0042, w::le16(932)) + kEof + bof(0x0600, 0x0010) + label5(0, 0, sjis("表")) + kEof;
  EXPECT_EQ(linesOf(workbook(unnamed, "Book")), (Lines{"表"}));
  // Without a code page BIFF5 text is Windows Latin.
  const std::string latin = bof(0x0500, 0x0005) + kEof + bof(0x0500, 0x0010) + label5(0, 0, "na\xEFve") + kEof;
  EXPECT_EQ(linesOf(workbook(latin, "Book")), (Lines{"naïve"}));
}

TEST_F(ExcelWorkbooks, EncryptedWorkbooksGiveAnEmptyText) {
  const std::string stream = bof(0x0600, 0x0005) + rec(0x002F, w::le16(1) + std::string(52, '\0')) + kEof +
                             bof(0x0600, 0x0010) + label8(0, 0, u"scrambled") + kEof;
  const x::Result r = extract(workbook(stream));
  EXPECT_EQ(r.code, 0) << r.error;
  EXPECT_TRUE(r.text.empty());
}

TEST_F(ExcelWorkbooks, DamagedStreamsGiveTheTextSoFar) {
  const std::string globals = bof(0x0600, 0x0005) + kEof;
  const std::string rows = bof(0x0600, 0x0010) + label8(0, 0, u"kept") + label8(1, 0, u"also kept");
  // The last record claims more bytes than the stream has.
  std::string cut = globals + rows + label8(2, 0, u"lost");
  cut.resize(cut.size() - 3);
  EXPECT_EQ(linesOf(workbook(cut)), (Lines{"kept", "also kept"}));
  // A shared-string table that promises far more strings than it holds.
  const std::string liar = bof(0x0600, 0x0005) +
                           rec(0x00FC, w::le32(0xFFFFFFFF) + w::le32(0xFFFFFFFF) + str8(u"only")) + kEof +
                           bof(0x0600, 0x0010) + labelSst(0, 0, 0) + labelSst(0, 1, 5000000) + kEof;
  EXPECT_EQ(linesOf(workbook(liar)), (Lines{"only"}));
  // A string whose count runs past its record.
  const std::string shortString =
      globals + bof(0x0600, 0x0010) + rec(0x0204, cellHead(0, 0) + w::le16(60000) + '\x01' + utf16(u"abc")) + kEof;
  EXPECT_EQ(linesOf(workbook(shortString)), (Lines{"abc"}));
  // Substreams nested deeper than any workbook: nothing, quickly.
  std::string deep = globals;
  for (int i = 0; i < 20000; ++i) deep += bof(0x0600, 0x0010);
  deep += label8(0, 0, u"deep");
  EXPECT_TRUE(linesOf(workbook(deep)).empty());
  // One long shared string named by every cell: the text stays in proportion
  // to the stream.
  std::string many = bof(0x0600, 0x0005) + rec(0x00FC, w::le32(1) + w::le32(1) + str8(std::u16string(5000, u's'))) +
                     kEof + bof(0x0600, 0x0010);
  for (std::uint16_t row = 0; row < 20000; ++row) many += labelSst(row, 0, 0);
  many += kEof;
  const x::Result bomb = extract(workbook(many));
  EXPECT_EQ(bomb.code, 0) << bomb.error;
  EXPECT_GT(bomb.text.size(), 5000u);
  EXPECT_LT(bomb.text.size(), 16 * many.size() + (1u << 22) + 10);
  // No workbook stream at all is no error, and no text.
  const x::Result none = extract(w::build({{"Workbook2", "x"}, {"PowerPoint", "y"}}).bytes);
  EXPECT_EQ(none.code, 0);  // neither Word nor Excel nor PowerPoint: no text
  EXPECT_TRUE(none.text.empty());
}

TEST_F(ExcelWorkbooks, RandomDamageToTheWorkbookNeverCrashes) {
  const std::string stream = cfb::CompoundFile::open(x::fixtureDir() / "xls_ja.xls").read("Workbook");
  std::mt19937 random(99);
  for (int round = 0; round < 200; ++round) {
    std::string s = stream;
    for (int i = 0; i < 5; ++i) s[random() % s.size()] = static_cast<char>(random());
    const x::Result r = extract(workbook(s));
    EXPECT_EQ(r.code, 0) << r.error;  // damage inside the stream ends the text, never the call
    EXPECT_LE(r.text.size(), s.size() * 300);
  }
}

}  // namespace
