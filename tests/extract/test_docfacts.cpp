// The document facts: character classes of Shift_JIS text.
#include "extract/docfacts.h"

#include "platform/errors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <random>

namespace zen::extract {
namespace {

using test::sjis;
using test::TempDir;
using test::writeFile;

// ---- Character classes ------------------------------------------------------

struct CountCase {
  // Label handed to SCOPED_TRACE, so a failing expectation names its case.
  const char* name;
  std::string bytes;
  // Compared whole with Tcharcount's operator==. Fields left out of a designated initializer stay
  // zero, so each case also asserts that every class it does not list counts nothing.
  Tcharcount expected;
};

// The cases pin the edge rules. Bytes 13 and below count nowhere, but ESC and DEL count in hanall.
// A lead byte at the end pairs with 0. A lead byte takes the next byte as its second half, even a
// line break. Inside a run of lead-range bytes, pairing follows the run's parity.
TEST(CountCharKinds, ClassifiesEveryCharacterByTheFixedTable) {
  const CountCase cases[] = {
      {"mixed widths, line break not counted",
       sjis("Ａa１1ｱ　 \r\n"),
       {.zenall = 3,
        .zennum = 1,
        .zenupper = 1,
        .zensym = 1,
        .hanall = 4,
        .hannum = 1,
        .hanlower = 1,
        .hansym = 1,
        .hankana = 1}},
      {"long vowel marks", sjis("ーｰ"), {.zenall = 1, .zensym = 1, .hanall = 1, .hankana = 1}},
      {"katakana ends", sjis("ァヴヵヶ"), {.zenall = 4, .zenkana = 4}},
      {"hiragana and kanji are other", sjis("あ漢Ω"), {.zenall = 3}},
      {"letters and digits",
       sjis("ＡＺａｚ０９AZaz09"),
       {.zenall = 6,
        .zennum = 2,
        .zenupper = 2,
        .zenlower = 2,
        .hanall = 6,
        .hannum = 2,
        .hanupper = 2,
        .hanlower = 2}},
      {"one-byte symbols", " /:@[`{~", {.hanall = 8, .hansym = 8}},
      {"tab, NUL, form feed, CR, LF skipped; escape and DEL other",
       std::string("\t\0\f\r\n\x1B\x7F", 7),
       {.hanall = 2}},
      {"half-width punctuation is kana", "\xA1\xA5\xDF", {.hanall = 3, .hankana = 3}},
      {"0x80, 0xA0 and 0xFD to 0xFF are other", "\x80\xA0\xFD\xFE\xFF", {.hanall = 5}},
      {"0x81 0x81 is one symbol", "\x81\x81", {.zenall = 1, .zensym = 1}},
      {"a trail byte in the lead range is no lead",
       "\x81\x81\x81\x81"
       "A",
       {.zenall = 2, .zensym = 2, .hanall = 1, .hanupper = 1}},
      {"a lead byte at the end pairs with 0", "a\x83", {.zenall = 1, .hanall = 1, .hanlower = 1}},
      {"a lead byte before a line break swallows it",
       "\x82\x0D"
       "1",
       {.zenall = 1, .hanall = 1, .hannum = 1}},
      {"empty", "", {}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Tcharcount got = CountCharKinds(c.bytes);
    EXPECT_EQ(got, c.expected);
  }
  // The first case puts each of its characters into a named class, so both remainders are 0. The
  // three characters of "あ漢Ω" fall in no class, so all three are left over as zenother.
  const Tcharcount first = CountCharKinds(cases[0].bytes);
  EXPECT_EQ(first.zenother(), 0);
  EXPECT_EQ(first.hanother(), 0);
  EXPECT_EQ(CountCharKinds(sjis("あ漢Ω")).zenother(), 3);
}

// The rule as written: a position is a trail byte when an odd number of
// lead-range bytes stand directly before it.
Tcharcount countByRunParity(const std::string& s) {
  // The two byte ranges that may start a two-byte character.
  auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
  Tcharcount c;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Tested before the parity check, so a byte of 13 or below is dropped whether or not it
    // completes a pair. In "\x82\x0D1" the 0x0D is skipped as the second half of 0x820D, and "1"
    // then starts cleanly.
    if (b <= 13) continue;
    std::size_t run = 0;
    // Counts the lead-range bytes standing directly before i, walking back to the first other byte
    // or the start. In "\x81\x81\x81\x81A" the runs are 0,1,2,3,4 at i=0..4. So i=0 and i=2 start
    // pairs, i=1 and i=3 are skipped, and "A" counts as hanupper, matching the earlier case.
    for (std::size_t k = i; k > 0 && lead(static_cast<unsigned char>(s[k - 1])); --k) ++run;
    // An odd run means the byte before this one started a pair, and this byte was already counted
    // as that pair's second half.
    if (run % 2 == 1) continue;
    if (lead(b)) {
      // Past the end the second byte is taken as 0. For "a\x83" the code is 0x8300, which lies in
      // no range, so only zenall rises.
      const unsigned code = b << 8 | (i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0u);
      ++c.zenall;
      // Independent ifs, not else-if. The ranges do not overlap, so a character lands in at most
      // one class.
      if (code >= 0x8140 && code <= 0x81FC) ++c.zensym;
      if (code >= 0x824F && code <= 0x8258) ++c.zennum;
      if (code >= 0x8260 && code <= 0x8279) ++c.zenupper;
      if (code >= 0x8281 && code <= 0x829A) ++c.zenlower;
      if (code >= 0x8340 && code <= 0x8396) ++c.zenkana;
    } else {
      ++c.hanall;
      if (b >= 0x30 && b <= 0x39) ++c.hannum;
      if (b >= 0x41 && b <= 0x5A) ++c.hanupper;
      if (b >= 0x61 && b <= 0x7A) ++c.hanlower;
      if ((b >= 0x20 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E))
        ++c.hansym;
      // Bytes outside every range, such as 0x80, 0xA0 and 0xFD to 0xFF, raise hanall alone.
      if (b >= 0xA1 && b <= 0xDF) ++c.hankana;
    }
  }
  return c;
}

TEST(CountCharKinds, AgreesWithTheRunParityRuleOnRandomBytes) {
  // A fixed seed makes every round repeatable, and the failing round number is printed.
  std::mt19937 random(20240501);
  // Bytes drawn mostly from the lead range, so long runs and odd pairings occur.
  const std::string alphabet =
      std::string("\x81\x82\x83\x9F\xE0\xFC\x40\x4F\x5B\x60\x7F\x80\xA0\xB0\xFD\x0D\x0A\x00 aZ9", 23);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 39, so the empty string is among the inputs.
    std::string s(random() % 40, '\0');
    for (char& ch : s) ch = alphabet[random() % alphabet.size()];
    ASSERT_EQ(CountCharKinds(s), countByRunParity(s)) << "round " << round;
  }
}

TEST(CountCharKinds, ReadsAWholeFileAndRefusesAMissingOne) {
  TempDir dir;
  writeFile(dir / "t.txt", sjis("第1章\r\nＡＢ\r\n"));
  Tcharcount counts;
  // The preset value does not survive: the expected hanall is 1, so the file overload replaces the
  // counts instead of adding to them.
  counts.hanall = 99;
  CountCharKinds(dir / "t.txt", counts);
  // "第" and "章" count only in zenall, "1" is a hannum, "ＡＢ" are two zenupper, and each CR LF
  // counts nowhere: 4 full-width and 1 half-width characters.
  EXPECT_EQ(counts, (Tcharcount{.zenall = 4, .zenupper = 2, .hanall = 1, .hannum = 1}));
  EXPECT_THROW(CountCharKinds(dir / "gone.txt", counts), zen::Error);
  // A directory is refused with the same error type as a missing file.
  EXPECT_THROW(CountCharKinds(dir.path(), counts), zen::Error);
}

}  // namespace
}  // namespace zen::extract
