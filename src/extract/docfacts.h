// Facts about a document that need no window: the summary properties of a
// Word 97-2003 document and how many characters of each class a Shift_JIS text
// holds. The information pane shows them; the extended search filters by them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zen::extract {

namespace factstext {
inline constexpr const char* kFileNotFound = "ファイルが見つかりません";
inline constexpr const char* kNotStorage = "IStorage未対応ファイルです";
inline constexpr const char* kOpenFailed = "Error PropSetStg.Open";
inline constexpr const char* kReadFailed = "Error PropStg.ReadMultiple";
}  // namespace factstext

// ---- The summary properties of a Word document ----------------------------

// Strings are Shift_JIS; times are file times (100-nanosecond units; edittime
// a duration, the others UTC); all start empty or zero.
struct Twordproperty {
  std::string title, subject, author, keywords, comments, template_, lastauthor, revnumber;
  std::uint64_t edittime = 0, lastprinted = 0, createtime = 0, lastsavetime = 0;
  std::int32_t pagecount = 0, wordcount = 0, charcount = 0, security = 0;
  bool operator==(const Twordproperty&) const = default;
};

// What reading the summary set came to, with the platform's failure code
// where the storage services would give one.
struct WordPropertyRead {
  enum class Outcome {
    Ok,            // properties read (the record holds them)
    NoneExist,     // a sound set without any of the ids 2 to 19
    FileNotFound,  // STG_E_FILENOTFOUND on opening the file
    NotStorage,    // no compound file (STG_E_FILEALREADYEXISTS), or one too damaged to open
    Locked,        // a folder, no read right, or held by another program
    OpenFailed,    // the summary set cannot be opened (missing stream, bad header)
    ReadFailed,    // the set's section claims more than its stream holds
  };
  Outcome outcome = Outcome::Ok;
  std::uint32_t hresult = 0;
  Twordproperty record;
};

inline constexpr std::uint32_t kStgFileNotFound = 0x80030002;
inline constexpr std::uint32_t kStgReadFault = 0x8003001E;
inline constexpr std::uint32_t kStgShareViolation = 0x80030020;
inline constexpr std::uint32_t kStgFileAlreadyExists = 0x80030050;
inline constexpr std::uint32_t kStgInvalidHeader = 0x800300FB;
inline constexpr std::uint32_t kStgDocfileCorrupt = 0x80030109;

// Reads the summary information set of the document; never throws for a bad
// file. Types are kept as stored: a string counts only as VT_LPSTR.
WordPropertyRead readWordProperty(const std::filesystem::path& document);

// The message a failed read shows (UTF-8), or empty for none: a missing file,
// no compound file, or the two property-set failures with "HResult = $%.8X".
std::string wordPropertyMessage(const WordPropertyRead& read);

// ---- Character classes ----------------------------------------------------

struct Tcharcount {
  std::int32_t zenall = 0, zennum = 0, zenupper = 0, zenlower = 0, zensym = 0, zenkana = 0;
  std::int32_t hanall = 0, hannum = 0, hanupper = 0, hanlower = 0, hansym = 0, hankana = 0;
  std::int32_t zenother() const { return zenall - zenkana - zenupper - zenlower - zennum - zensym; }
  std::int32_t hanother() const { return hanall - hankana - hanupper - hanlower - hannum - hansym; }
  bool operator==(const Tcharcount&) const = default;
};

// Counts the characters of Shift_JIS text by class. Bytes 0x00 to 0x0D (line
// breaks, tabs, NUL) are not counted at all; a lead byte at the very end is
// paired with 0.
Tcharcount CountCharKinds(std::string_view sjis);
// The same for a whole text file; throws zen::Error naming the file when it
// cannot be read.
void CountCharKinds(const std::filesystem::path& file, Tcharcount& counts);

}  // namespace zen::extract
