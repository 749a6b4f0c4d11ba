#include "extract/filetypes.h"

#include "platform/library.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <system_error>

namespace zen::extract {

// Entries 22, 24, 26 and 28 carry a blank after their extension, in the label
// and in the stored extension alike; the settings keys ext0..ext41 follow the
// index, so the order is fixed.
const std::array<FileType, kFileTypeCount> kFileTypes = {{
    {"MS　Word形式 (.doc)", "doc"},
    {"PDF1.2-1.4(.pdf)", "pdf"},
    {"Windowsﾃｷｽﾄ形式 (.txt)", "txt"},
    {"Html形式 (.htm)", "htm"},
    {"ﾘｯﾁﾃｷｽﾄ形式(rtf)", "rtf"},
    {"OpenOfficeorg Writer(sxw)", "sxw"},
    {"OpenOfficeorg Calc(sxc)", "sxc"},
    {"OpenOfficeorg Impress(sxi)", "sxi"},
    {"OpenOfficeorg Draw(sxd)", "sxd"},
    {"Open Document [text documemts](odt)", "odt"},
    {"Open Document [spreadsheet documemts](ods)", "ods"},
    {"Open Document [presentation documemts](odp)", "odp"},
    {"Open Document [drawing documemts](odg)", "odg"},
    {"WORD 2007[文書](docx)", "docx"},
    {"WORD 2007[マクロ](docm)", "docm"},
    {"Excel 2007[データ](xlsx)", "xlsx"},
    {"Excel 2007[マクロ](xlsm)", "xlsm"},
    {"PowerPoint 2007[データ](pptx)", "pptx"},
    {"PowerPoint 2007[マクロ](pptm)", "pptm"},
    {"Excel ver50/95/97/2000/Xp/2003(xls)", "xls"},
    {"PowerPoint 97/2000/Xp/2003(ppt)", "ppt"},
    {"一太郎 ver5[文書](jaw)", "jaw"},
    {"一太郎 ver5[定型](jtw )", "jtw "},
    {"一太郎 ver6[文書](jbw)", "jbw"},
    {"一太郎 ver6[定型](juw )", "juw "},
    {"一太郎 ver7[文書](jfw)", "jfw"},
    {"一太郎 ver7[定型](jvw )", "jvw "},
    {"一太郎 ver8/9/10/11/12[定型](jtd)", "jtd"},
    {"一太郎 ver8/9/10/11/12[文書](jtt )", "jtt "},
    {"Fujitsu OASYS 文書(oas)", "oas"},
    {"Fujitsu OASYS2 結合文書(oa2)", "oa2"},
    {"Fujitsu OASYS3 結合文書(oa3)", "oa3"},
    {"新松/松5/松6(bun)", "bun"},
    {"Lotus 123 (wj2)", "wj2"},
    {"Lotus 123 (wj3)", "wj3"},
    {"Lotus 123 (wk3)", "wk3"},
    {"Lotus 123 (wk4)", "wk4"},
    {"Lotus 123 (123)", "123"},
    {"Windows3.1 Write (wri)", "wri"},
    {"WEBページアーカイブファイル(mht)", "mht"},
    {"HTML(html)", "html"},
    {"OutlookExpressMailエクスポート形式(eml)", "eml"},
}};

namespace {

bool controlRegistered() { return platform::IsProgIdRegistered(platform::kXdocProgId); }

// Whether a component library lies in the program's private folder.
bool componentPresent(const char* name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::componentFile(name), ec);
}

}  // namespace

std::vector<std::string> buildMasks(const std::array<bool, kFileTypeCount>& switches, bool noexty) {
  std::vector<std::string> masks;
  for (std::size_t n = 0; n < kFileTypeCount; ++n) {
    if (!switches[n]) continue;
    if (n >= kFirstControlOnlyType && !controlRegistered()) continue;
    // The mask uses the extension without the stored trailing blank: a file
    // name cannot end in that blank, so the mask would never match and the
    // switch would do nothing.
    std::string ext = kFileTypes[n].extension;
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    masks.push_back("*." + ext);
  }
  if (noexty) masks.push_back("*");
  return masks;
}

std::string_view extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

Route chooseRoute(const std::filesystem::path& /*fullPath*/, const std::string& name) {
  const std::string_view ext = extensionOf(name);
  if (ext == ".doc" && !controlRegistered()) return Route::WordReader;
  if (ext == ".pdf" && componentPresent("pdftool") && !controlRegistered()) return Route::PdfLibrary;
  if (ext == ".rtf" && componentPresent("rtfconv") && !controlRegistered()) return Route::RtfLibrary;
  if (ext == ".txt" || ext == ".htm") return Route::PlainText;
  return Route::DocumentControl;
}

}  // namespace zen::extract
