// Width folding: both tables, voicing marks, what stays, idempotence.
#include "search/widthfold.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <random>

using zen::search::Folder;
using zen::search::HenkanJ;
using zen::test::sjis;

namespace {

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

struct Pair {
  const char* half;  // UTF-8
  const char* full;
};

void expectFolds(const Pair* pairs, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string in = sjis(pairs[i].half);
    EXPECT_EQ(hex(HenkanJ(in)), hex(sjis(pairs[i].full))) << pairs[i].half;
  }
}

}  // namespace

TEST(WidthFold, KatakanaTableFollowsTheStandardCorrespondence) {
  expectFolds(
      (const Pair[]){
          {"ｦｧｨｩｪｫｬｭｮｯ", "ヲァィゥェォャュョッ"},
          {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ", "アイウエオカキクケコサシスセソタチツテト"},
          {"ﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ", "ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン"},
      },
      3);
}

TEST(WidthFold, VoicingMarksJoinTheTwentyMarkedKatakana) {
  expectFolds(
      (const Pair[]){
          {"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ", "ガギグゲゴザジズゼゾダヂヅデドバビブベボ"},
          // ﾟ goes two places on in the katakana row, also in the ｶ, ｻ and ﾀ rows.
          {"ｶﾟｷﾟｸﾟｹﾟｺﾟｻﾟｼﾟｽﾟｾﾟｿﾟﾀﾟﾁﾟﾂﾟﾃﾟﾄﾟ", "キクケコサシスセソタチッテトナ"},
          {"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", "パピプペポ"},
          {"ｶﾞｲﾄﾞ", "ガイド"},
          {"ﾊﾟｿｺﾝ", "パソコン"},
          // Unmarked katakana keep the mark as a full-width character of its own.
          {"ｳﾞｧ", "ウ゛ァ"},
          {"ｱﾟﾏﾞﾝﾞ", "ア゜マ゛ン゛"},
          // A mark nobody absorbs stays half-width.
          {"ﾞｱ", "ﾞア"},
          {"ｶﾞﾞ", "ガﾞ"},
          {"ﾟﾟ", "ﾟﾟ"},
      },
      10);
}

TEST(WidthFold, SymbolTableHasAllThirtySevenEntries) {
  expectFolds(
      (const Pair[]){
          {" ", "　"}, {"!", "！"}, {"\"", "”"}, {"#", "＃"}, {"$", "＄"}, {"%", "％"}, {"&", "＆"}, {"'", "’"},
          {"(", "（"}, {")", "）"}, {"=", "＝"}, {"`", "‘"},  {"|", "｜"}, {"-", "－"}, {"^", "＾"}, {"\\", "￥"},
          {"~", "￣"}, {"{", "｛"}, {"@", "＠"}, {"[", "「"}, {"+", "＋"}, {"*", "＊"}, {"}", "｝"}, {";", "；"},
          {":", "："}, {"]", "」"}, {"<", "＜"}, {">", "＞"}, {"?", "？"}, {"_", "＿"}, {"､", "、"}, {"｡", "。"},
          {"･", "・"}, {",", "，"}, {".", "．"}, {"/", "／"}, {"ｰ", "ー"},
      },
      37);
}

TEST(WidthFold, LettersAndDigitsKeepTheirCase) {
  expectFolds(
      (const Pair[]){
          {"ABC123", "ＡＢＣ１２３"},
          {"abc", "ａｂｃ"},
          {"0123456789", "０１２３４５６７８９"},
          {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"},
          {"abcdefghijklmnopqrstuvwxyz", "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"},
      },
      5);
}

TEST(WidthFold, EverythingElseStaysByteForByte) {
  const std::string unchanged[] = {
      sjis("全角のテキスト、ＡＢＣ１２３とガイド。"),
      std::string("\x00\x01\x09\x0A\x0D\x1F\x7F", 7),
      "\x80\xA0\xFD\xFE\xFF",
      "\xA2\xA3",  // ｢ ｣ are not in the table
      "\x83\x41",  // ア: its second byte is the letter A and must stay
      "\x82",      // a lead byte at the end is kept
      sjis("漢字") + "\xE0",
  };
  for (const auto& text : unchanged) EXPECT_EQ(hex(HenkanJ(text)), hex(text));
  EXPECT_EQ(hex(HenkanJ("A\x82")), hex(sjis("Ａ") + "\x82"));
}

TEST(WidthFold, FoldingTwiceEqualsFoldingOnce) {
  std::mt19937 random(20040309);
  std::uniform_int_distribution<int> byte(0, 255);
  // Bytes near the interesting ranges come up more often than pure chance gives.
  const unsigned char favourites[] = {0xB3, 0xB6, 0xCA, 0xDE, 0xDF, 0x83, 0x81, 'A', ' ', 0xA4};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int length = byte(random) % 24;
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(byte(random) < 100 ? favourites[byte(random) % 10] : byte(random));
    std::string once = HenkanJ(text);
    ASSERT_EQ(hex(HenkanJ(once)), hex(once)) << hex(text);
    ASSERT_GE(once.size(), text.size());
  }
}

TEST(WidthFold, CaseFoldingTouchesSingleByteLettersOnly) {
  Folder lower(true, false);
  std::string out;
  lower.fold(sjis("ABCアイZ") + "\x83\x5A", 0, std::string::npos, out);
  EXPECT_EQ(hex(out), hex(sjis("abcアイz") + "\x83\x5A"));

  Folder both(true, true);
  out.clear();
  both.fold("Ab", 0, 2, out);
  EXPECT_EQ(hex(out), hex(sjis("ａｂ")));  // lower-cased first, then widened
}

TEST(WidthFold, OriginalOffsetsOfFoldedCharacters) {
  Folder width(false, true);
  const std::string text = sjis("aｶﾞ漢ｳﾞ");  // units: a | ｶﾞ | 漢 | ｳ | ﾞ
  std::string folded;
  width.fold(text, 0, text.size(), folded);
  ASSERT_EQ(hex(folded), hex(sjis("ａガ漢ウ゛")));
  struct {
    std::size_t folded, original;
  } cases[] = {{0, 0}, {2, 1}, {4, 3}, {6, 5}, {8, 6}, {10, 7}};
  for (const auto& c : cases) EXPECT_EQ(width.originalOffset(text, 0, c.folded), c.original) << c.folded;
  EXPECT_EQ(width.originalOffset(text, 0, 8, true), 5u);  // never between ｳ and its mark
}
