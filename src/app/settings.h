// The options in memory and their storage: the settings file (INI) and the
// keyword and folder history files beside the executable. No widgets here;
// the main window reads the files at start-up and writes them at close.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace zen::platform {
class IniFile;
}

namespace zen::app {

// A font as the settings file keeps it. size in points; face UTF-8; color the
// platform colour value (0x00BBGGRR, or a system colour with the high bit set);
// style the sum of 1 bold, 2 italic, 4 underline, 8 strike-through.
struct FontSpec {
  int size;
  std::string face;
  int color;
  int style;
  bool operator==(const FontSpec&) const = default;
};

enum FontStyle : int { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

// The font conversions are dialogs::fontFromSpec and dialogs::specFromFont.

inline constexpr int kFileTypeCount = 42;

namespace detail {
constexpr std::array<bool, kFileTypeCount> allOn() {
  std::array<bool, kFileTypeCount> a{};
  for (bool& b : a) b = true;
  return a;
}
}  // namespace detail

// Every field is named by its settings key.
struct Options {
  bool Recurse = false, Casesense = true, Zenhansense = true, Regtype = false, Histfirstonly = false, noexty = false,
       Sentakukey = true, Buninfo = true, Preview = true;
  std::array<bool, kFileTypeCount> ext = detail::allOn();  // ext0 ... ext41
  int previewsize = 10000;                                 // KB
  // A document unchanged since its cache file was written is not extracted
  // again (extract/reuse.h). Off unless the user turns it on; settings files
  // without the key read as off.
  bool Reusetext = false;
  std::string Shokifol;  // default: the Documents folder
  FontSpec Memofont{9, "ＭＳ Ｐゴシック", 0, 0};
  FontSpec sboxfont{10, "ＭＳ Ｐゴシック", 0, 0};
  FontSpec Memokeyfont{9, "ＭＳ Ｐゴシック", 255, 0};  // has no style key
  bool operator==(const Options&) const = default;
};

// Reads every option; a missing file, section or key gives the default, and
// documentsDir is the default start folder.
Options loadOptions(const platform::IniFile& ini, const std::string& documentsDir);

// Writes every key (and View/Splitpos). A key that cannot be written does not
// stop the others; returns the first error text ("<path> に書き込めません"), or
// nullopt when all were written.
std::optional<std::string> saveOptions(platform::IniFile& ini, const Options& o, int splitpos);

// The history files hold one entry per line, newest first. A missing file gives
// an empty list; a file that exists but cannot be read throws zen::Error.
std::vector<std::string> loadKeywordHistory(const std::filesystem::path& file);
// Each byte 0x08 becomes CR LF (a line break inside an entry), then bytes
// <= 0x20 are trimmed from both ends.
std::vector<std::string> loadFolderHistory(const std::filesystem::path& file);

inline constexpr std::size_t kHistoryLimit = 200;

// Keep the first 200 entries and write them, each line ended by CR LF; an empty
// list gives an empty file. The folder history turns a line break inside an
// entry into 0x08. The file is replaced in one step, so a failed write keeps the
// old history; the failure throws zen::Error("<path> に書き込めません").
void saveKeywordHistory(const std::filesystem::path& file, std::vector<std::string> entries);
void saveFolderHistory(const std::filesystem::path& file, std::vector<std::string> entries);

// Only the marker's existence counts; it is never read, made or removed.
bool restoreMarkerExists(const std::filesystem::path& file);

// The settings file carries the version of its layout ([Zenbrix]
// SettingsVersion), so that this program leaves alone a file that a newer one
// wrote: it reads the keys it knows and does not write the file at close.
inline constexpr int kSettingsVersion = 1;
int settingsVersion(const platform::IniFile& ini);  // 0 when the file has none
void stampSettingsVersion(platform::IniFile& ini);  // throws zen::Error like every write

// Where the user's files are for this run, found at start-up: the settings
// folder and the cache folder are made (mode 0700 when they are the user's XDG
// folders), and each problem is one sentence to tell the user once.
struct UserFiles {
  platform::UserFolder folder;  // where the four files below lie
  std::filesystem::path ini, keywordHistory, folderHistory, restoreMarker;
  bool settingsWritable = true;  // false: the settings file is left as it is at close
  std::vector<std::string> problems;
};
UserFiles openUserFiles();
// Makes the settings folder if it is missing; the sentence to tell the user
// when it cannot be made (nothing can then be saved), or nullopt.
std::optional<std::string> makeSettingsFolder(const UserFiles& files);

}  // namespace zen::app
