// The settings file reader and writer.
#include "platform/errors.h"
#include "platform/ini.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

using namespace zen::platform;
using zen::test::readFile;
using zen::test::TempDir;
using zen::test::writeFile;

namespace {

const char* kSample =
    "; written by hand\r\n"
    "[Search]\r\n"
    "  casesense = 0  \r\n"
    "CASESENSE=1\r\n"
    "Hex1=0x1F\r\n"
    "Hex2=$ff\r\n"
    "Hex3=0XFFFFFFFF\r\n"
    "Neg=-12\r\n"
    "Two=2\r\n"
    "Yes=yes\r\n"
    "Empty=\r\n"
    "Trail=12abc\r\n"
    "Huge=99999999999\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Half=\"open\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "Face=  ＭＳ Ｐゴシック  \r\n"
    "Eq=a=b\r\n"
    "\r\n"
    "[search]\r\n"
    "Later=1\r\n"
    "Casesense=7\r\n";

TEST(IniFile, ReadsWithProfileSemantics) {
  TempDir dir;
  writeFile(dir / "z.ini", kSample);
  IniFile ini(dir / "z.ini");

  struct IntCase {
    const char* section;
    const char* key;
    int def;
    int want;
  } ints[] = {
      {"Search", "Casesense", 5, 0},  // names ignore case; the first key wins
      {"SEARCH", "casesense", 5, 0}, {"Search", "Hex1", 0, 31},
      {"Search", "Hex2", 0, 255},    {"Search", "Hex3", 0, -1},
      {"Search", "Neg", 0, -12},     {"Search", "Yes", 42, 42},  // no number: the default
      {"Search", "Empty", 42, 42},   {"Search", "Trail", 42, 42},
      {"Search", "Huge", 42, 42},    {"Search", "Later", 42, 42},  // only the first [Search] section counts
      {"Search", "Missing", 9, 9},   {"Nowhere", "Casesense", 9, 9},
  };
  for (const auto& c : ints) EXPECT_EQ(ini.readInteger(c.section, c.key, c.def), c.want) << c.key;

  EXPECT_TRUE(ini.readBool("Search", "Two", false));
  EXPECT_TRUE(ini.readBool("Search", "Yes", true));
  EXPECT_FALSE(ini.readBool("Search", "Yes", false));
  EXPECT_FALSE(ini.readBool("Search", "casesense", true));

  struct StringCase {
    const char* key;
    const char* want;
  } strings[] = {
      {"Quoted", "  spaced  "},    {"Half", "\"open"}, {"Single", "x"}, {"Mixed", "\"x'"},
      {"Face", "ＭＳ Ｐゴシック"}, {"Eq", "a=b"},      {"Empty", ""},   {"Missing", "def"},
  };
  for (const auto& c : strings) EXPECT_EQ(ini.readString("Search", c.key, "def"), c.want) << c.key;
}

TEST(ParseProfileInteger, AcceptsDecimalAndHexOnly) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"+7", true, 7},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"0x7fffffff", true, INT32_MAX},
      {"$80000000", true, INT32_MIN},
      {"0x100000000", false, 0},
      {"-$10", true, -16},
      {"0x", false, 0},
      {"$", false, 0},
      {"1.5", false, 0},
      {"1e3", false, 0},
      {"ff", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"0b1", false, 0},
  };
  for (const auto& c : cases) {
    int v = 12345;
    EXPECT_EQ(parseProfileInteger(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(IniFile, LongValuesAreCutAtACharacterBoundary) {
  TempDir dir;
  std::string ascii(3000, 'a');
  // 682 three-byte characters make 2,046 bytes; the 683rd would end at 2,049.
  std::string kana;
  for (int i = 0; i < 700; ++i) kana += "あ";
  writeFile(dir / "z.ini", "[S]\nA=" + ascii + "\nK=" + kana + "\nN=ab" + std::string(1, '\0') + "cd\n");
  IniFile ini(dir / "z.ini");
  EXPECT_EQ(ini.readString("S", "A", ""), std::string(2047, 'a'));
  std::string cut = ini.readString("S", "K", "");
  EXPECT_EQ(cut.size(), 2046u);
  EXPECT_EQ(cut, kana.substr(0, 2046));
  EXPECT_EQ(ini.readString("S", "N", ""), "ab");
}

TEST(IniFile, GarbageAndMissingFilesReadAsEmpty) {
  TempDir dir;
  std::string garbage;
  for (int i = 0; i < 200000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  garbage += "\n[" + std::string(100000, 'x') + "\n" + std::string(100000, '=') + "\n[S]\nK=3\n";
  writeFile(dir / "g.ini", garbage);
  IniFile ini(dir / "g.ini");
  EXPECT_EQ(ini.readInteger("S", "K", 0), 3);
  EXPECT_EQ(ini.readString("x", "y", "d"), "d");
  ini.writeInteger("S", "K", 4);
  EXPECT_EQ(ini.readInteger("S", "K", 0), 4);

  IniFile missing(dir / "none.ini");
  EXPECT_EQ(missing.readString("S", "K", "d"), "d");
  IniFile folder(dir.path());  // a folder is no readable file
  EXPECT_EQ(folder.readInteger("S", "K", 6), 6);
}

TEST(IniFile, WritesKeepEveryOtherLine) {
  TempDir dir;
  auto file = dir / "z.ini";
  writeFile(file,
            "\xEF\xBB\xBF; comment\r\n"
            "[Search]\r\n"
            "  CaseSense = 0 ; old\r\n"
            "odd line\r\n"
            "\r\n"
            "[View]\r\n"
            "Preview=1");  // no line break at the end
  IniFile ini(file);
  ini.writeBool("search", "casesense", true);             // replaced in place, spelling kept
  ini.writeInteger("SEARCH", "Regtype", 1);               // appended to its section
  ini.writeString("View", "Splitpos", "150");             // appended at the end of the file
  ini.writeString("Action", "Shokifol", "/home/u/文書");  // a new section
  EXPECT_EQ(readFile(file),
            "\xEF\xBB\xBF; comment\r\n"
            "[Search]\r\n"
            "  CaseSense=1\r\n"
            "odd line\r\n"
            "Regtype=1\r\n"
            "\r\n"
            "[View]\r\n"
            "Preview=1\r\n"
            "Splitpos=150\r\n"
            "\r\n"
            "[Action]\r\n"
            "Shokifol=/home/u/文書\r\n");
  EXPECT_EQ(ini.readString("action", "shokifol", ""), "/home/u/文書");
  EXPECT_EQ(ini.readInteger("Search", "Regtype", 0), 1);

  // A line break in a value cannot plant a key of its own.
  ini.writeString("Action", "Shokifol", "/tmp/a\n[Search]\nRegtype=0");
  EXPECT_EQ(ini.readInteger("Search", "Regtype", 5), 1);
  EXPECT_EQ(ini.readString("Action", "Shokifol", ""), "/tmp/a [Search] Regtype=0");
}

TEST(IniFile, NewFileGetsPlainLines) {
  TempDir dir;
  IniFile ini(dir / "new.ini");
  ini.writeInteger("Preview", "previewsize", 10000);
  ini.writeInteger("Memofont", "color", -16777201);
  EXPECT_EQ(readFile(dir / "new.ini"), "[Preview]\npreviewsize=10000\n\n[Memofont]\ncolor=-16777201\n");
  EXPECT_EQ(ini.readInteger("memofont", "COLOR", 0), -16777201);
  // Nothing but the settings file is left in the folder.
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(IniFile, UnwritableFileThrowsTheMessage) {
  TempDir dir;
  auto file = dir / "no-such-folder" / "zenbrix.ini";
  IniFile ini(file);
  try {
    ini.writeString("S", "K", "v");
    FAIL() << "no error";
  } catch (const zen::Error& e) {
    EXPECT_EQ(std::string(e.what()), file.string() + " に書き込めません");
  }
  // A folder standing where the file should be is no file either.
  std::filesystem::create_directories(dir / "d.ini");
  EXPECT_THROW(IniFile(dir / "d.ini").writeBool("S", "K", true), zen::Error);
}

}  // namespace
