// Text recovery in the document text control (OASYS, Matsu, Ichitaro 5-7):
// text in JIS pairs, Shift_JIS and UTF-16 among binary records comes out as
// lines in file order; stray bytes next to text do not drown it; random bytes
// give next to nothing.
#include "fixtures/msoffice/xdocrun.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace x = zen::test::xdoc;
namespace enc = zen::platform;
using zen::test::sjis;
using Lines = std::vector<std::string>;

std::string utf16(const std::string& utf8, bool bigEndian) {
  std::string out;
  for (char16_t c : enc::utf8ToUtf16(utf8)) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// ISO-2022-JP as it is sent, and the bare JIS pairs some word processors keep.
std::string iso2022(const std::string& utf8) { return enc::convert(utf8, "UTF-8", "ISO-2022-JP"); }
std::string jisPairs(const std::string& utf8) {
  std::string s = iso2022(utf8);
  for (const char* esc : {"\x1b$B", "\x1b(B"})
    for (auto at = s.find(esc); at != std::string::npos; at = s.find(esc)) s.erase(at, 3);
  return s;
}

// A binary record around a piece of text: type, length, the bytes, a NUL.
std::string textRecord(const std::string& bytes) {
  const std::size_t n = bytes.size() + 2;
  return std::string("\x21\x00", 2) + static_cast<char>(n & 0xFF) + static_cast<char>(n >> 8) + bytes +
         std::string(2, '\0');
}
// Layout records between the texts: small numbers, flags, 0xFF fill.
std::string layoutRecord(int seed) {
  std::string r("\x05\x00\x10\x00", 4);
  for (int i = 0; i < 16; ++i) r += static_cast<char>(i % 3 == 0 ? (seed * 7 + i) % 40 : i % 3 == 1 ? 0 : 0xFF);
  return r;
}

const Lines kTexts{"日本語の文書です。",
                   "第二段落はシフトＪＩＳで書かれています。",
                   "三番目はＵＴＦ－１６の文字列です",
                   "四番目はビッグエンディアンです",
                   "エスケープ付きのＪＩＳで書いた段落",
                   "Plain ASCII words survive here"};

std::string mixedDocument() {
  std::string doc = "\x7FHEADER" + std::string(24, '\0') + layoutRecord(1);
  doc += textRecord(jisPairs(kTexts[0])) + layoutRecord(2);
  doc += textRecord(sjis(kTexts[1])) + layoutRecord(3);
  doc += textRecord(utf16(kTexts[2], false)) + layoutRecord(4);
  doc += textRecord(utf16(kTexts[3], true)) + layoutRecord(5);
  doc += textRecord(iso2022(kTexts[4])) + layoutRecord(6);
  doc += textRecord(kTexts[5]) + layoutRecord(7);
  return doc;
}

class Recovery : public ::testing::Test {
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
    EXPECT_EQ(r.text.find(u'\0'), std::u16string::npos);
    return x::lines(r.text);
  }

  zen::test::TempDir dir_;
  int files_ = 0;
};

TEST_F(Recovery, OasysAndMatsuTextInEveryEncodingInFileOrder) {
  for (const char* name : {"a.oas", "a.oa2", "a.oa3", "a.bun"})
    EXPECT_EQ(linesOf(mixedDocument(), name), kTexts) << name;
}

TEST_F(Recovery, IchitaroFiveToSevenAreReadAsShiftJis) {
  const std::string doc = layoutRecord(1) + textRecord(sjis("一太郎５の文書、見出しの行")) + layoutRecord(2) +
                          textRecord(sjis("本文は、シフトＪＩＳの文字列として残っています。")) + layoutRecord(3) +
                          textRecord(utf16("ここはＵＴＦ－１６なので読まない", false));
  for (const char* name : {"a.jaw", "a.jbw", "a.jfw", "a.jtw", "a.juw", "a.jvw"})
    EXPECT_EQ(linesOf(doc, name),
              (Lines{"一太郎５の文書、見出しの行", "本文は、シフトＪＩＳの文字列として残っています。"}))
        << name;
}

TEST_F(Recovery, StrayBytesNextToTextDoNotDrownIt) {
  std::mt19937 random(5);
  auto noise = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(0xA1 + random() % 0x3F);  // half-width katakana bytes
    return s;
  };
  const std::string phrase = "雑音に挟まれた文章も見つかります";
  const Lines lines = linesOf(noise(3) + sjis(phrase) + noise(2) + "ab" + noise(4), "stray.oas");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], phrase);
  // Two texts joined by noise come out as two lines.
  const Lines two = linesOf(sjis("ひとつめの文です") + noise(8) + sjis("ふたつめの文です"), "two.bun");
  EXPECT_EQ(two, (Lines{"ひとつめの文です", "ふたつめの文です"}));
}

TEST_F(Recovery, RandomBytesGiveNextToNothing) {
  std::mt19937 random(2024);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const Lines lines = linesOf(bytes, "noise.oas");
  EXPECT_LT(lines.size(), 40u);  // about a dozen stray lines in a megabyte
  EXPECT_TRUE(linesOf("", "empty.bun").empty());
}

TEST_F(Recovery, LongAndHostileInputsStayBounded) {
  // Half a megabyte of text without a line break comes out whole, cut into
  // lines of at most 65,536 characters.
  std::string text;
  while (text.size() < (1u << 19)) text += sjis("改行のない長い文章が続きます。");
  const Lines pieces = linesOf(text, "long.oas");
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(enc::utf8ToUtf16(piece).size(), 65536u);
    joined += enc::utf8ToCp932(piece);
  }
  EXPECT_EQ(joined, text);
  // As much of text and noise characters in turn gives nothing.
  std::string alternating;
  while (alternating.size() < (1u << 19)) alternating += sjis("あｱ");
  EXPECT_TRUE(linesOf(alternating, "alt.oas").empty());
}

TEST_F(Recovery, SeveralFilesAtOnceOnSeveralThreads) {
  const std::string doc = mixedDocument();
  std::vector<std::thread> threads;
  std::vector<Lines> results(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      const fs::path file = dir_ / ("t" + std::to_string(i) + ".oas");
      zen::test::writeFile(file, doc);
      results[i] = x::lines(x::run(file).text);
    });
  }
  for (auto& t : threads) t.join();
  for (const Lines& r : results) EXPECT_EQ(r, kTexts);
}

}  // namespace
