// The rows of a result list: texts per column, raw excerpt bytes, batching.
#include "results/iconindex.h"
#include "results/resultmodel.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

namespace zen::results {
namespace {

using test::sjis;

ResultRow makeRow(std::string excerpt, std::string name = "a.doc", std::string hit = "1", std::string line = "0") {
  return ResultRow{std::move(excerpt), std::move(name), "12 KB",       "24/03/05 09:07",
                   std::move(hit),     std::move(line), "/data/報告/", -1};
}

QString shown(const ResultModel& model, int row, int column) { return model.data(model.index(row, column)).toString(); }

TEST(ResultModel, HeaderCaptions) {
  ResultModel model;
  const char* captions[] = {"ﾃｷｽﾄ", "ﾌｧｲﾙ", "ｻｲｽﾞ", "更新", "順序", "行", "ﾌﾙﾊﾟｽ"};
  ASSERT_EQ(model.columnCount(), 7);
  for (int column = 0; column < 7; ++column)
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(captions[column])) << column;
  EXPECT_FALSE(model.headerData(7, Qt::Horizontal).isValid());
}

TEST(ResultModel, RowsShowTheirTextsAndKeepTheExcerptBytes) {
  ResultModel model;
  // NEC special characters (row 13) and an IBM extension kanji, then an
  // excerpt cut after the lead byte of a double-byte character.
  const std::string nec = sjis("①Ⅱ㈱№髙﨑の件");
  const std::string cut = sjis("日本") + "\x93";
  ASSERT_EQ(nec.substr(0, 2), "\x87\x40");  // ① as CP932 has it
  model.add(makeRow(nec, "議事録.doc", "1", "4"));
  model.add(makeRow(cut, "議事録.doc", "2", "17"));
  model.add(ResultRow{sjis("先頭100バイト"), "メモ.txt", "3KB", "00/01/02 03:04", "", "", "/メモ/", -1});

  ASSERT_EQ(model.count(), 3);
  EXPECT_EQ(model.row(0).excerpt, nec);
  EXPECT_EQ(model.row(1).excerpt, cut);  // the lone lead byte survives for copying and saving
  EXPECT_EQ(model.row(1).lineNumber, "17");
  EXPECT_EQ(fullPath(model.row(1)), "/data/報告/議事録.doc");

  // Reading the rows announced them to the views; this is what a view paints.
  ASSERT_EQ(model.rowCount(), 3);
  const std::vector<std::vector<const char*>> expected = {
      {"①Ⅱ㈱№髙﨑の件", "議事録.doc", "12 KB", "24/03/05 09:07", "1", "4", "/data/報告/"},
      {"日本?", "議事録.doc", "12 KB", "24/03/05 09:07", "2", "17", "/data/報告/"},
      {"先頭100バイト", "メモ.txt", "3KB", "00/01/02 03:04", "", "", "/メモ/"},
  };
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 7; ++column)
      EXPECT_EQ(shown(model, row, column), QString::fromUtf8(expected[row][column]))
          << "row " << row << " column " << column;
}

TEST(ResultModel, FullPathJoinsFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"/", "a.doc", "/a.doc"},  // a file in the root
      {"/home/u/文書/", "b.pdf", "/home/u/文書/b.pdf"},
      {"/home/u", "c.txt", "/home/u/c.txt"},  // folder written without its separator
  };
  for (const Case& c : cases) {
    ResultRow row;
    row.folder = c.folder;
    row.fileName = c.name;
    EXPECT_EQ(fullPath(row), c.path);
  }
}

TEST(ResultModel, RowsWaitInOneBatchAndCountIncludesThem) {
  ResultModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  for (int i = 0; i < 250; ++i) model.add(makeRow(sjis("行") + std::to_string(i)));

  EXPECT_EQ(model.count(), 250);   // what the window caption shows at once
  EXPECT_EQ(model.rowCount(), 0);  // the views hear of them later, together
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(model.row(249).excerpt, sjis("行249"));  // reading announces the batch
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 249);
  EXPECT_EQ(model.rowCount(), 250);
  EXPECT_EQ(shown(model, 249, ColExcerpt), QString::fromUtf8("行249"));

  // Without any reader, the timer announces the next batch on its own.
  model.add(makeRow("x"));
  model.add(makeRow("y"));
  EXPECT_EQ(model.count(), 252);
  ASSERT_TRUE(QTest::qWaitFor([&] { return inserted.count() == 2; }, 2000));
  EXPECT_EQ(inserted[1][1].toInt(), 250);
  EXPECT_EQ(inserted[1][2].toInt(), 251);
  EXPECT_EQ(model.row(251).excerpt, "y");
}

TEST(ResultModel, ClearEmptiesCommittedAndWaitingRows) {
  ResultModel model;
  model.add(makeRow("a"));
  model.flush();
  model.add(makeRow("b"));
  model.clear();
  EXPECT_EQ(model.count(), 0);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_THROW(model.row(0), std::out_of_range);
  // The timer of the dropped batch must not bring its row back.
  QTest::qWait(2 * ResultModel::kBatchDelayMs);
  EXPECT_EQ(model.rowCount(), 0);
  model.add(makeRow("c"));
  EXPECT_EQ(model.row(0).excerpt, "c");
}

TEST(ResultModel, IconOnlyInTheExcerptColumnOfRowsThatHaveOne) {
  IconIndex icons;
  ResultModel model(&icons);
  ResultRow withIcon = makeRow("a");
  withIcon.icon = icons.Addicon("/d/a.doc");
  model.add(withIcon);
  model.add(makeRow("b"));  // listed without a keyword: no icon
  model.flush();
  ASSERT_EQ(model.rowCount(), 2);
  const QVariant icon = model.data(model.index(0, ColExcerpt), Qt::DecorationRole);
  ASSERT_TRUE(icon.canConvert<QIcon>());
  EXPECT_FALSE(icon.value<QIcon>().isNull());
  EXPECT_FALSE(model.data(model.index(0, ColFile), Qt::DecorationRole).isValid());
  EXPECT_FALSE(model.data(model.index(1, ColExcerpt), Qt::DecorationRole).isValid());
}

}  // namespace
}  // namespace zen::results
