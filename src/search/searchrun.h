// The parts of a search run that need no window: splitting the folder text,
// the tab caption, the end message and the history insertion rule.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace zen::search {

// Splits the folder text at every ";", keeping empty pieces ("a;" gives "a"
// and ""; a text without ";" gives one piece).
QStringList splitFolders(const QString& folderText);
// The same on the bytes of a folder text, for folder names that are not
// UTF-8 (a folder named in Shift_JIS keeps its bytes: ";" is never the second
// byte of a Shift_JIS character).
std::vector<std::string> splitFolders(std::string_view folderText);

// The first 8 characters of the keyword (characters, not bytes).
QString tabCaption(const QString& keyword);

// "<count>ファイル検索終了<tab index>".
QString endMessage(int examined, int tabIndex);

// The status text while a file is examined: "<full path>を検索中".
QString searchingMessage(const QString& fullPath);

// Inserts `entry` at the top of `history` unless an entry equal to it,
// ignoring letter case, is already there. Returns true when it inserted.
bool insertIntoHistory(QStringList& history, const QString& entry);

}  // namespace zen::search
