// Writing search results out of the program: the result list as a text file,
// one document's extracted text, and (through Toutfolder) the extracted texts
// of every listed document. Texts come from the cache; nothing is extracted
// here.
#pragma once

#include "actions/context.h"

#include <filesystem>
#include <string>

namespace zen::actions {

// The saved list: per row the excerpt's bytes, a TAB, the document's full path
// in Shift_JIS, CR LF. An excerpt is written as it is, TABs and all.
std::string resultListText(const results::ResultList& list);

// "ﾘｽﾄ保存": asks for a file ("filelist.txt" proposed; the dialog asks before
// replacing one) and writes the list there whole. An empty list is answered
// with "保存する検索結果がありません". A file that cannot be written raises
// zen::Error and leaves any old file as it was.
void saveResultList(const ActionContext& ctx);

// "選択文書保存": copies the selected row's cache text to a file the user names
// (the document's own name proposed, on the desktop), never over an existing
// file. A missing cache text or an existing file writes nothing, silently.
void saveSelectedText(const ActionContext& ctx);

// "一括変換(&C)": false after telling "検索結果がないと変換できません" when the
// list is empty; true when the output-folder dialog Toutfolder is to be shown.
bool checkBatchConversion(const ActionContext& ctx);

// One row of the batch conversion: copies the row's cache text into `folder`
// under its cache file name, never over an existing file. True when that text
// stands in the folder afterwards — copied now, or there already from an
// earlier run or an earlier row of the same document; false when the row has
// no cache text or the copy could not be made.
bool convertRow(const results::ResultRow& row, const std::filesystem::path& folder);

// The desktop folder save dialogs start in (the home folder where there is none).
QString desktopFolder();

}  // namespace zen::actions
