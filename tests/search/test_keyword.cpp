// The keyword's strict conversion to Shift_JIS: what converts, and the first
// character reported when something does not.
#include "search/keyword.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

using zen::search::keywordToSjis;
using zen::test::sjis;

TEST(Keyword, ConvertsWhatShiftJisHolds) {
  // Half-width katakana, the NEC and IBM extensions, "?" itself, and the
  // characters whose Unicode forms differ between platforms (～ and 〜 both
  // stand for the wave dash of code page 932).
  for (const char* text : {"検索", "ア?", "ｹﾝｻｸ①Ⅹⅰ髙", "a.b*c", "～〜−‖"}) {
    const auto r = keywordToSjis(std::string_view(text));
    ASSERT_TRUE(r.ok()) << text << ": " << r.problem->describe();
    EXPECT_EQ(r.sjis, sjis(text)) << text;
  }
  EXPECT_EQ(keywordToSjis(std::string_view("～〜")).sjis, "\x81\x60\x81\x60");
}

TEST(Keyword, ReportsTheFirstCharacterWithoutAShiftJisForm) {
  struct Case {
    const char* text;
    size_t offset;
    std::string described;
  };
  const Case cases[] = {
      {"ア😀", 3, "U+1F600 😀"},
      {"€100", 0, "U+20AC €"},
      {"丂と€", 0, "U+4E02 丂"},                                    // the first one is named
      {"ab\xE3\x81", 2, "the bytes 0xE3 0x81 (not UTF-8)"},         // cut short
      {"\x83", 0, "the bytes 0x83 (not UTF-8)"},                    // a lone Shift_JIS lead byte
      {"x\x83\x41", 1, "the bytes 0x83 (not UTF-8)"},               // Shift_JIS ア
      {"\xC0\xAF", 0, "the bytes 0xC0 (not UTF-8)"},                // overlong "/"
      {"\xED\xA0\x80", 0, "the bytes 0xED 0xA0 0x80 (not UTF-8)"},  // a surrogate
  };
  for (const Case& c : cases) {
    const auto r = keywordToSjis(std::string_view(c.text));
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_TRUE(r.sjis.empty());
    EXPECT_EQ(r.problem->offset, c.offset) << c.text;
    EXPECT_EQ(r.problem->describe(), c.described);
  }
}

TEST(Keyword, WindowTextWithALoneSurrogateOrAnEmojiIsRefused) {
  QString lone = QStringLiteral("ab");
  lone.insert(1, QChar(0xD83D));
  auto r = keywordToSjis(lone);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.problem->offset, 1u);
  EXPECT_EQ(r.problem->describe(), "a lone surrogate U+D83D");

  r = keywordToSjis(QStringLiteral("検索😀"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.problem->offset, 2u);
  const QString message = zen::search::keywordRefusal(*r.problem);
  EXPECT_TRUE(message.contains(QStringLiteral("😀"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("U+1F600"))) << message.toStdString();

  r = keywordToSjis(QStringLiteral("検索"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.sjis, sjis("検索"));
}
