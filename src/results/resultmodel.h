// The rows of one result list, as a table model of seven columns.
//
// A search adds rows one at a time and may add a hundred thousand of them, so
// rows wait in a pending batch that is announced to the views with a single
// insertion: when a short timer fires, or as soon as anyone reads the rows
// through row() or text(). The texts the view paints are made when a row
// arrives, never again on every paint; only the excerpt is converted from
// Shift_JIS when it is shown, since the rows of one line share its bytes and
// a converted copy per row would cost memory of hits times line length.
//
// count() includes the waiting rows; rowCount() is what the views have been
// told so far. It must not announce the batch itself: a view asks for it while
// laying out after every insertion, and the search pumps events after every
// file, so each file would cost a full relayout and repaint of the list.
#pragma once

#include "search/resultrow.h"

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <vector>

namespace zen::results {

class IconIndex;

enum Column { ColExcerpt, ColFile, ColSize, ColDate, ColHit, ColLine, ColFolder, ColumnCount };

class ResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // How long added rows may wait before the views hear of them.
  static constexpr int kBatchDelayMs = 50;

  // icons: the shared icon list the rows' icon positions point into; may be null.
  explicit ResultModel(const IconIndex* icons = nullptr, QObject* parent = nullptr);

  void add(ResultRow row);
  // Rows in the list, those still waiting to be shown included. Cheap: the
  // window caption asks after every row.
  int count() const { return static_cast<int>(rows_.size() + pending_.size()); }
  // A row as it was added. Throws std::out_of_range for a bad position.
  const ResultRow& row(int index) const;
  // The text a column shows for a row (the excerpt converted for display).
  QString text(int index, int column) const;
  void clear();
  // Announces the waiting rows now, in one insertion.
  void flush() const;

  // Rows announced to the views (the waiting ones not yet).
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Entry {
    ResultRow row;
    std::array<QString, ColumnCount> text;
  };
  Entry makeEntry(ResultRow row);
  static QString displayText(const Entry& entry, int column);
  void insertPending();

  const IconIndex* icons_;
  // Committed rows (known to the views) and rows not yet announced. Reading
  // is logically const but may announce the waiting rows, hence mutable.
  // A deque: growing it never moves the rows already there.
  mutable std::deque<Entry> rows_;
  mutable std::vector<Entry> pending_;
  QTimer batchTimer_;
  // Consecutive rows of one file share their file, size, date and folder
  // texts; the last converted ones are reused so the strings share memory.
  std::array<std::pair<std::string, QString>, ColumnCount> lastText_;
};

}  // namespace zen::results
