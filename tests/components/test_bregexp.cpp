// The Perl-style component: BMatch / BRegfree over Shift_JIS text.
#include "bregexp.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using zen::test::sjis;

namespace {

// One prepared pattern across calls, as the program's wrapper holds it.
class Component : public ::testing::Test {
 protected:
  ~Component() override { BRegfree(rx); }

  // Returns BMatch's result; fills msg, and start/end as offsets into subject.
  int match(const std::string& pattern, const std::string& subject) {
    std::memset(buffer, 0x55, sizeof buffer);
    int r = BMatch(pattern.c_str(), subject.data(), subject.data() + subject.size(), &rx, buffer);
    msg = buffer;
    if (r == 1) {
      start = rx->startp[0] - subject.data();
      end = rx->endp[0] - subject.data();
    }
    return r;
  }

  BREGEXP* rx = nullptr;
  char buffer[BREGEXP_MAX_ERROR_MESSAGE_LEN + 16];
  std::string msg;
  long start = -1;
  long end = -1;
};

}  // namespace

TEST_F(Component, FindsTheLeftmostMatchInTheSubjectItGets) {
  struct Case {
    std::string pattern, subject;
    long start, end;
  } cases[] = {
      {"m/b/", "abcb", 1, 2},
      {"m/c.*/", "abcb", 2, 4},
      {"m/^b/", "bcb", 0, 1},  // the subject is a text of its own: "^" is its start
      {"m/ABC/i", "xxabc", 2, 5},
      {"m/2004/03/", "on 2004/03/09", 3, 10},  // the body runs to the last delimiter
      {"m#a/b#", "xa/b", 1, 4},
      {"/b+/", "abbbc", 1, 4},  // the "m" may be left out
      {"m/" + sjis("検索") + "/", sjis("全文検索ツール"), 4, 8},
      {"m/" + sjis("[ア-オ]+") + "/", sjis("xイウエy"), 1, 7},
      {"m/\\d+/",
       std::string("a\0"
                   "12b",
                   5),
       2, 4},  // NUL bytes are text too
  };
  for (const auto& c : cases) {
    ASSERT_EQ(match(c.pattern, c.subject), 1) << c.pattern << " " << msg;
    EXPECT_EQ(start, c.start) << c.pattern;
    EXPECT_EQ(end, c.end) << c.pattern;
    EXPECT_EQ(msg, "");
  }
  EXPECT_EQ(match("m/ABC/", "abc"), 0);  // no letters: case counts
  EXPECT_EQ(match("m/x*/", ""), 1);      // an empty match in an empty subject
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
}

TEST_F(Component, PreparesAPatternOncePerPatternText) {
  ASSERT_EQ(match("m/b/", "abc"), 1);
  BREGEXP* first = rx;
  ASSERT_EQ(match("m/b/", "xxb"), 1);
  EXPECT_EQ(rx, first);
  EXPECT_EQ(std::string(rx->parap, rx->paraendp), "m/b/");
  EXPECT_EQ(start, 2);
  ASSERT_EQ(match("m/c/", "abc"), 1);  // another pattern text: prepared anew
  EXPECT_EQ(std::string(rx->parap, rx->paraendp), "m/c/");
  EXPECT_EQ(start, 2);
}

TEST_F(Component, RejectedPatternsReportAMessageThatFitsTheBuffer) {
  struct Case {
    std::string pattern, message;
  } cases[] = {
      {"m/a(/", "end pattern with unmatched parenthesis"},
      {"m/a{3,2}/", "upper is smaller than lower in repeat range"},
      {"m/abc", "missing closing delimiter"},
      {"m/abc/q", "unknown option 'q'"},
      {"s/a/b/", "pattern must have the form m/.../"},
      {"", "pattern must have the form m/.../"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match(c.pattern, "abc"), -1) << c.pattern;
    EXPECT_EQ(msg, c.message) << c.pattern;
    EXPECT_EQ(rx, nullptr);
  }
  // A long message quoting the pattern stays within the 80 bytes.
  EXPECT_EQ(match("m/\\p{" + std::string(200, 'x') + "}/", "abc"), -1);
  EXPECT_LT(msg.size(), std::size_t{BREGEXP_MAX_ERROR_MESSAGE_LEN});
  EXPECT_EQ(msg.rfind("invalid character property name", 0), 0u) << msg;
  for (std::size_t i = BREGEXP_MAX_ERROR_MESSAGE_LEN; i < sizeof buffer; ++i)
    ASSERT_EQ(buffer[i], 0x55) << "byte " << i << " written past the buffer";
}

TEST_F(Component, HostileTextAndPatternsEndWithAResultOrAMessage) {
  // A lead byte at the end has no second byte: it is no character.
  EXPECT_EQ(match("m/.$/", "ab\x82"), 1);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 2);
  EXPECT_EQ(match("m/[^a]/", "\x82"), 0);
  // Catastrophic backtracking ends with the engine's limit, not a hang.
  EXPECT_EQ(match("m/(a|aa)+c/", std::string(1000, 'a') + "b"), -1);
  EXPECT_EQ(msg, "retry-limit-in-match over");
  // Backtracking points are bounded, so memory is too.
  EXPECT_EQ(match("m/(a|b)*c/", std::string(6'000'000, 'a') + "c"), -1);
  EXPECT_EQ(msg, "match-stack limit over");
  // Bad arguments.
  char msgBuffer[BREGEXP_MAX_ERROR_MESSAGE_LEN];
  const char* text = "abc";
  EXPECT_EQ(BMatch("m/a/", text + 2, text, &rx, msgBuffer), -1);
  EXPECT_STREQ(msgBuffer, "invalid target");
  EXPECT_EQ(BMatch("m/a/", nullptr, nullptr, &rx, msgBuffer), -1);
  EXPECT_EQ(BMatch(nullptr, text, text + 3, &rx, msgBuffer), -1);
  BRegfree(nullptr);
}
