// The summary information property set ("\005SummaryInformation") of a
// compound file: title, author, dates and counts as Word and Excel keep them.
#pragma once

#include "cfb/cfb.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace cfb {

// Property types as stored (VT_*).
enum : std::uint16_t {
  kVtEmpty = 0,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtBool = 11,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
  kVtLpstr = 30,
  kVtLpwstr = 31,
  kVtFiletime = 64,
};

struct Property {
  bool present = false;
  std::uint16_t type = kVtEmpty;
  // String types (VT_LPSTR, VT_LPWSTR): the text as Shift_JIS (CP932), trailing
  // NULs removed, converted from the set's code page ("?" for what CP932 lacks).
  std::string text;
  // Numeric types and file times: the value's bytes as a 64-bit number (the
  // low 32 bits of a 4-byte value, sign-extended for VT_I2 and VT_I4).
  std::uint64_t value = 0;
};

struct SummaryInformation {
  static constexpr std::uint32_t kMaxId = 19;
  int codePage = 1252;
  std::array<Property, kMaxId + 1> byId{};  // ids 0..19; others are not kept

  // The same, by name. Strings are Shift_JIS.
  std::string title, subject, author, keywords, comments, templateName, lastAuthor, revNumber, appName;
  std::uint64_t editTime = 0;     // a duration in 100-nanosecond units
  std::uint64_t lastPrinted = 0;  // file times, UTC; 0 when not set
  std::uint64_t created = 0;
  std::uint64_t lastSaved = 0;
  std::int32_t pageCount = 0, wordCount = 0, charCount = 0, security = 0;
};

// The format id {F29F85E0-4FF9-1068-AB91-08002B27B3D9} as stored.
inline constexpr std::string_view kSummaryFormatId{"\xE0\x85\x9F\xF2\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9",
                                                   16};
inline constexpr std::string_view kSummaryStreamName{"\005SummaryInformation"};

// Parses the bytes of a summary information stream. Throws cfb::Error when it
// is no property set or holds no summary section. Properties whose values lie
// outside their section are left out.
SummaryInformation parseSummaryInformation(std::string_view stream);

enum class SummaryStatus {
  Ok,
  FileNotFound,     // no such file
  NotCompoundFile,  // a file, but no (sound) compound file
  Unreadable,       // could not be opened (rights, a folder, ...)
  NoPropertySet,    // a compound file without a readable summary set
};

// Reads the summary information of the document at `file` into `out` (left
// untouched unless Ok).
SummaryStatus readSummaryInformation(const std::filesystem::path& file, SummaryInformation& out);

}  // namespace cfb
