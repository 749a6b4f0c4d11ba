// The code-conversion component through its C entry points, loaded by name
// the way the program loads it.
#include "nkf32.h"
#include "platform/encoding.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;

fs::path componentPath() {
  const char* bin = std::getenv("ZEN_BIN_DIR");
  fs::path dir = bin ? fs::path(bin) : platform::programDir().parent_path();
  return dir / "nkf32.so";
}

class Nkf32 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib_ = new platform::Library(componentPath());
    ASSERT_TRUE(lib_->isLoaded()) << lib_->error();
  }
  static void TearDownTestSuite() {
    delete lib_;
    lib_ = nullptr;
  }

  void SetUp() override {
    version = lib_->function<decltype(&::GetNkfVersion)>("GetNkfVersion");
    option = lib_->function<decltype(&::SetNkfOption)>("SetNkfOption");
    convert = lib_->function<decltype(&::NkfConvert)>("NkfConvert");
    ASSERT_TRUE(version && option && convert);
    ASSERT_EQ(option("-s"), 0);
  }

  // Converts the way the program does: a buffer of six times the input and a
  // NUL. Guard bytes after the buffer must stay untouched.
  std::string run(const std::string& in) {
    const size_t size = 6 * std::strlen(in.c_str()) + 1;
    std::vector<char> buf(size + 64, '\xCC');
    convert(buf.data(), in.c_str());
    for (size_t i = size; i < buf.size(); ++i)
      if (buf[i] != '\xCC') {
        ADD_FAILURE() << "wrote past the buffer at " << i;
        break;
      }
    size_t len = strnlen(buf.data(), size);
    EXPECT_LT(len, size) << "no NUL inside the buffer";
    return std::string(buf.data(), len);
  }

  static platform::Library* lib_;
  decltype(&::GetNkfVersion) version = nullptr;
  decltype(&::SetNkfOption) option = nullptr;
  decltype(&::NkfConvert) convert = nullptr;
};

platform::Library* Nkf32::lib_ = nullptr;

const std::string kText = "日本語のテキスト、カタカナ。\r\nASCII 123\r\n漢字①\r\n";

std::string bomUtf16(const std::string& utf8, bool bigEndian) {
  std::u16string u = platform::utf8ToUtf16(utf8);
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : u) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST_F(Nkf32, RecognisesEveryInputEncodingAndGivesShiftJis) {
  const std::string sjisText = sjis(kText);
  // Only Japanese characters: a UTF-16 text passes the NUL-terminated entry
  // only while none of its code units holds a 0x00 byte.
  const std::string kana = "日本語のテキスト、カタカナ。漢字①と髙";
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"Shift_JIS", sjisText, sjisText},
      {"EUC-JP", platform::convert(kText, "UTF-8", "EUC-JP-MS"), sjisText},
      {"ISO-2022-JP", platform::convert(kText, "UTF-8", "ISO-2022-JP-3"), sjisText},
      {"UTF-8", kText, sjisText},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + kText, sjisText},
      {"UTF-16LE with BOM", bomUtf16(kana, false), sjis(kana)},
      {"UTF-16BE with BOM", bomUtf16(kana, true), sjis(kana)},
      {"ASCII", "plain text\r\n", "plain text\r\n"},
      {"half-width katakana in JIS", "\x1b(I12\x1b(B", "\xB1\xB2"},
      {"JIS X 0208-1978 escape", "\x1b$@$\"\x1b(B", sjis("あ")},
      {"IBM extension in EUC-JP", "\x8F\xF4\xFB", sjis("髙")},
      {"half-width katakana in EUC-JP", "\x8E\xB1\x8E\xB2\xA4\xA2", "\xB1\xB2\x82\xA0"},
      // Runs of an even number of half-width katakana read as EUC-JP kanji
      // too (ｹﾝｻｸ as 鋼燦): Shift_JIS, the platform's own encoding, wins.
      {"half-width katakana in Shift_JIS", sjis("ｹﾝｻｸ ｶﾀｶﾅ\r\nﾃﾞｰﾀ\r\n"), sjis("ｹﾝｻｸ ｶﾀｶﾅ\r\nﾃﾞｰﾀ\r\n")},
      {"EUC-JP kana with half-width-looking bytes", platform::convert("アイウ、あいう", "UTF-8", "EUC-JP-MS"),
       sjis("アイウ、あいう")},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.in), c.want) << c.name;
}

TEST_F(Nkf32, ShiftJisPassesByteForByteEvenWhenInvalid) {
  // A lone lead byte at the end and an unassigned pair stay as they are.
  const std::string in = sjis("あいう") + "\x85\x40" + "abc\x82";
  EXPECT_EQ(run(in), in);
}

TEST_F(Nkf32, OptionsChooseOutputAndInput) {
  const std::string euc = platform::convert("かな漢字", "UTF-8", "EUC-JP");
  ASSERT_EQ(option("-w"), 0);
  EXPECT_EQ(run(euc), "かな漢字");
  ASSERT_EQ(option("-e"), 0);
  EXPECT_EQ(run(sjis("かな漢字")), euc);
  // Forced input: these bytes read as EUC-JP although Shift_JIS would fit too.
  ASSERT_EQ(option("-s -E"), 0);
  EXPECT_EQ(run("\xB0\xA1"), sjis("亜"));
  ASSERT_EQ(option("-sS"), 0);
  EXPECT_EQ(run("\xB0\xA1"), "\xB0\xA1");
  // An unknown flag is refused and leaves the options as they were.
  EXPECT_EQ(option("-s -x"), -1);
  EXPECT_EQ(option("s"), -1);
  EXPECT_EQ(run("\xB0\xA1"), "\xB0\xA1");
  EXPECT_EQ(option(nullptr), -1);
}

TEST_F(Nkf32, InvalidInputBecomesQuestionMarks) {
  ASSERT_EQ(option("-s -E"), 0);
  EXPECT_EQ(run("a\xA4\xA2\xA4"), "a" + sjis("あ") + "?");
  ASSERT_EQ(option("-s -W"), 0);
  EXPECT_EQ(run("x\xE3\x81y"), "x?y");
  // A character Shift_JIS lacks.
  EXPECT_EQ(run("a\xF0\x9F\x98\x80"
                "b"),
            "a?b");
}

TEST_F(Nkf32, EmptyAndNullInputs) {
  EXPECT_EQ(run(""), "");
  char out[4] = {'x', 'x', 'x', 'x'};
  convert(out, nullptr);
  EXPECT_EQ(out[0], '\0');
  convert(nullptr, "abc");  // must not crash
  char v[NKF_VERSION_SIZE + 8];
  std::memset(v, '\xCC', sizeof v);
  version(v);
  size_t len = strnlen(v, NKF_VERSION_SIZE);
  EXPECT_GT(len, 0u);
  EXPECT_LT(len, size_t{NKF_VERSION_SIZE});
  for (size_t i = NKF_VERSION_SIZE; i < sizeof v; ++i) EXPECT_EQ(v[i], '\xCC');
}

TEST_F(Nkf32, RandomBytesStayInsideTheBuffer) {
  // Every option and random (mostly invalid) input: the output always ends
  // with a NUL inside the caller's buffer (checked by run()).
  std::mt19937 rng(12345);
  const char* options[] = {"-s", "-e", "-w", "-s -J", "-w -E", "-e -S", "-w -W"};
  for (const char* opt : options) {
    ASSERT_EQ(option(opt), 0);
    for (int n = 0; n < 200; ++n) {
      std::string in(rng() % 64, '\0');
      for (char& c : in) c = static_cast<char>(1 + rng() % 255);
      if (n % 3 == 0) in = "\xFF\xFE" + in;  // UTF-16 path
      if (n % 5 == 0) in += "\x1b$B";        // a JIS escape at the end
      run(in);
    }
  }
}

TEST_F(Nkf32, OptionsBelongToTheCallingThread) {
  ASSERT_EQ(option("-w"), 0);
  std::string other;
  std::thread t([&] { other = run(sjis("あ")); });  // default options there: -s
  t.join();
  EXPECT_EQ(other, sjis("あ"));
  EXPECT_EQ(run(sjis("あ")), "あ");
}

}  // namespace
}  // namespace zen::test
