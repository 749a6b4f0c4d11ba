// The window-free rules of a search run.
#include "search/searchrun.h"

#include <gtest/gtest.h>

using namespace zen::search;

TEST(SearchRun, SplitsFoldersKeepingEmptyPieces) {
  struct Case {
    QString text;
    QStringList pieces;
  } cases[] = {
      {"/a;/b", {"/a", "/b"}},
      {"/a;", {"/a", ""}},
      {"/a;;/b", {"/a", "", "/b"}},
      {"/a", {"/a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitFolders(c.text), c.pieces) << c.text.toStdString();
    // The byte form splits the same way.
    std::vector<std::string> bytes;
    for (const QString& piece : c.pieces) bytes.push_back(piece.toStdString());
    EXPECT_EQ(splitFolders(std::string_view(c.text.toStdString())), bytes) << c.text.toStdString();
  }
  // Folder names in Shift_JIS keep their bytes; "表" ends in the byte of "\\".
  EXPECT_EQ(splitFolders(std::string_view("/\x95\x5C;/\x8E\x91\x97\xBF;")),
            (std::vector<std::string>{"/\x95\x5C", "/\x8E\x91\x97\xBF", ""}));
}

TEST(SearchRun, TabCaptionCountsCharactersNotBytes) {
  EXPECT_EQ(tabCaption("1234567890"), "12345678");
  EXPECT_EQ(tabCaption("検索"), "検索");
  EXPECT_EQ(tabCaption("日本語の全文検索ツール"), "日本語の全文検索");
  EXPECT_EQ(tabCaption("𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷"), "𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷");
}

TEST(SearchRun, EndMessageAndHistoryInsertion) {
  EXPECT_EQ(endMessage(57, 0), "57ファイル検索終了0");
  QStringList history{"Alpha", "beta"};
  EXPECT_FALSE(insertIntoHistory(history, "ALPHA"));
  EXPECT_TRUE(insertIntoHistory(history, "gamma"));
  EXPECT_EQ(history, QStringList({"gamma", "Alpha", "beta"}));
}
