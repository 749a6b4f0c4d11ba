// Conversions between Shift_JIS, UTF-16 and UTF-8.
#include "platform/converters.h"
#include "platform/encoding.h"

#include <gtest/gtest.h>
#include <QString>

#include <string>
#include <thread>
#include <vector>

using namespace zen::platform;

TEST(Encoding, RoundTripsJapaneseAndKeepsBackslash) {
  // CP932, not plain Shift_JIS: 0x5C stays a backslash and NEC/IBM extensions map.
  std::string utf8 = "C:\\表示 ①ｱｲ髙";
  std::string sjis = utf8ToCp932(utf8);
  EXPECT_EQ(sjis.find('?'), std::string::npos);
  EXPECT_EQ(cp932ToUtf8(sjis), utf8);
  EXPECT_EQ(utf16ToCp932(cp932ToUtf16(sjis)), sjis);
  EXPECT_EQ(toSjis(fromSjis(sjis)), sjis);
  EXPECT_EQ(std::string("\x95\x5C", 2), utf8ToCp932("表"));
}

TEST(Encoding, UnmappableAndInvalidBecomeQuestionMarks) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"Caf\xC3\xA9 x", "Caf? x"},          // é has no CP932 form
      {"\xF0\xA0\xAE\xB7野", "?\x96\xEC"},  // 𠮷 (outside the BMP)
      {"a\xFF"
       "b",
       "a?b"},                  // invalid UTF-8 byte
      {"abc\xE3\x81", "abc?"},  // truncated sequence at the end
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToCp932(c.in), c.want) << c.in;
  // A lone Shift_JIS lead byte at the end, and a lead byte with a bad trail.
  EXPECT_EQ(cp932ToUtf8("ab\x82"), "ab?");
  EXPECT_EQ(cp932ToUtf8("\x82\x20z"), "? z");
  EXPECT_EQ(cp932ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Encoding, GenericConversionKeepsWideTargetsAligned) {
  // An invalid UTF-8 byte becomes one "?" in the target encoding.
  EXPECT_EQ(convert("a\xFF"
                    "b",
                    "UTF-8", "UTF-16LE"),
            std::string("a\0?\0b\0", 6));
  EXPECT_EQ(convert(std::string("\xA4\xA2", 2), "EUC-JP", "UTF-8"), "あ");
}

TEST(Encoding, Utf8ToUtf16GivesWhatTheSystemConverterGives) {
  // The system converter is the reference: valid text, each kind of bad
  // sequence (stray continuation, overlong forms, surrogates, past U+10FFFF,
  // bytes that never start a character, sequences cut short in the middle and
  // at the end), and random bytes weighted towards the interesting ones.
  auto reference = [](const std::string& in) {
    const std::string bytes = convert(in, "UTF-8", "UTF-16LE");
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
  };
  std::vector<std::string> cases = {
      "",
      "plain ASCII\r\n",
      "全文検索 ①ｱ髙 \xF0\xA0\xAE\xB7 end",
      "\xEF\xBB\xBF"
      "bom",
      "a\x80"
      "b\xBF",
      "\xC0\xAF \xC1\xBF \xE0\x80\xAF \xF0\x80\x80\xAF",
      "\xED\xA0\x80 \xED\xBF\xBF",
      "\xF4\x90\x80\x80 \xF5\x80\x80\x80 \xF8\x88\x80\x80\x80 \xFE\xFF",
      "\xE3\x81"
      "A\xE3"
      "\xF0\x9F\x98",
      std::string("nul\0inside", 10),
  };
  std::uint32_t state = 12345;
  const unsigned char pool[] = {'a',  0x80, 0x9F, 0xBF, 0xC2, 0xC0, 0xDF, 0xE0,
                                0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF};
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    for (int k = 0; k < 12; ++k) {
      state = state * 1103515245u + 12345u;
      s += static_cast<char>(pool[(state >> 16) % sizeof pool]);
    }
    cases.push_back(s);
  }
  for (const std::string& c : cases) ASSERT_EQ(utf8ToUtf16(c), reference(c)) << testing::PrintToString(c);
}

// The converters are kept per thread and reused: a conversion that stops in
// the middle of a shift state leaves nothing behind for the next one, and
// threads converting at once each get their own converter.
TEST(Converters, AKeptConverterStartsEveryConversionFresh) {
  // Ends in the kanji set without switching back.
  EXPECT_EQ(convert("\x1b$B$\"", "ISO-2022-JP", "UTF-8"), "\xE3\x81\x82");
  EXPECT_EQ(convert("AB", "ISO-2022-JP", "UTF-8"), "AB");
  EXPECT_EQ(threadConverter("UTF-8", "NO-SUCH-ENCODING"), kNoConverter);
  EXPECT_EQ(threadConverter("UTF-8", "CP932"), threadConverter("UTF-8", "CP932"));
}

TEST(Converters, ThreadsConvertAtOnceWithoutDisturbingEachOther) {
  const std::string sjis = utf8ToCp932("全文検索のテスト");
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&, t] {
      std::string last;
      for (int i = 0; i < 2000; ++i) last = cp932ToUtf8(sjis) + utf16ToCp932(u"ア");
      results[t] = last;
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, "全文検索のテスト" + utf8ToCp932("ア"));
}

// The one ISO-2022-JP decoder, shared by the code-conversion component and the
// document text control.
TEST(Iso2022Jp, DecodesEveryCharacterSetAndMarksWhatItCannot) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"JIS X 0208", "a\x1b$B$\"4A\x1b(Bb", u"aあ漢b"},
      {"JIS X 0208-1978 escape", "\x1b$@$\"", u"あ"},
      {"NEC row 13 as Windows writes it", "\x1b$B-!\x1b(B", u"①"},
      {"half-width katakana by escape and by SO/SI",
       "\x1b(I12\x1b(B\x0e"
       "3\x0f",
       u"ｱｲｳ"},
      {"stray Shift_JIS", "\x82\xa0", u"あ"},
      {"unknown escape: its introducer dropped", "\x1b$Zx", u"$Zx"},
      {"JIS X 0213 plane 2 code without a character: one mark", "\x1b$(P\x7e\x7e", u"?"},
      {"JIS X 0212", "\x1b$(D\x30\x21", u"丂"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeIso2022Jp(c.bytes, u'?'), c.expected) << c.name;
  EXPECT_EQ(decodeIso2022Jp("\x1b$(P\x7e\x7e"), u"\uFFFD");
}
