#include "search/searchrun.h"

namespace zen::search {

QStringList splitFolders(const QString& folderText) { return folderText.split(QLatin1Char(';'), Qt::KeepEmptyParts); }

std::vector<std::string> splitFolders(std::string_view folderText) {
  std::vector<std::string> pieces;
  for (;;) {
    const size_t semicolon = folderText.find(';');
    pieces.emplace_back(folderText.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return pieces;
    folderText.remove_prefix(semicolon + 1);
  }
}

QString tabCaption(const QString& keyword) {
  // Count whole characters: a surrogate pair is one character.
  int chars = 0;
  qsizetype i = 0;
  while (i < keyword.size() && chars < 8) {
    i += (keyword.at(i).isHighSurrogate() && i + 1 < keyword.size()) ? 2 : 1;
    ++chars;
  }
  return keyword.left(i);
}

QString endMessage(int examined, int tabIndex) {
  return QString::number(examined) + QStringLiteral("ファイル検索終了") + QString::number(tabIndex);
}

QString searchingMessage(const QString& fullPath) { return fullPath + QStringLiteral("を検索中"); }

bool insertIntoHistory(QStringList& history, const QString& entry) {
  for (const QString& h : history)
    if (h.compare(entry, Qt::CaseInsensitive) == 0) return false;
  history.prepend(entry);
  return true;
}

}  // namespace zen::search
