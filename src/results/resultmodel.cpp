/*
 * Holds the rows of one result list. add queues each row and a single-shot timer inserts the queue
 * as one batch; row, text and flush insert it at once, so callers reach every added row. Column
 * texts are converted to QString when a row is added, and the excerpt only when shown. clear drops
 * stored and queued rows. data serves the display text and, in the excerpt column, the row's icon.
 */
#include "results/resultmodel.h"

#include "platform/encoding.h"
#include "results/iconindex.h"
#include "results/texts.h"

#include <stdexcept>

namespace zen::results {

ResultModel::ResultModel(const IconIndex* icons, QObject* parent) : QAbstractTableModel(parent), icons_(icons) {
  batchTimer_.setSingleShot(true);
  // The timer is started only when idle (see add), so a steady stream of rows is inserted once per
  // interval rather than postponed.
  batchTimer_.setInterval(kBatchDelayMs);
  connect(&batchTimer_, &QTimer::timeout, this, [this] { insertPending(); });
}

ResultModel::Entry ResultModel::makeEntry(ResultRow row) {
  Entry entry;
  const std::array<const std::string*, ColumnCount> utf8 = {nullptr,        &row.fileName,   &row.size,  &row.date,
                                                            &row.hitNumber, &row.lineNumber, &row.folder};
  for (int column = ColFile; column < ColumnCount; ++column) {
    // Keeps each column's last bytes and text: when consecutive rows repeat a value, for example
    // ten hits in one folder, it is converted once and the rows share that QString.
    auto& [lastUtf8, lastText] = lastText_[column];
    const std::string& value = *utf8[column];
    if (value != lastUtf8) {
      lastUtf8 = value;
      lastText = QString::fromStdString(value);
    }
    entry.text[column] = lastText;
  }
  entry.row = std::move(row);
  return entry;
}

void ResultModel::add(ResultRow row) {
  pending_.push_back(makeEntry(std::move(row)));
  if (!batchTimer_.isActive()) batchTimer_.start();
}

// const so that the const readers below can insert the queue before they look.
void ResultModel::flush() const { const_cast<ResultModel*>(this)->insertPending(); }

void ResultModel::insertPending() {
  batchTimer_.stop();
  if (pending_.empty()) return;
  // Take the batch first, so that a reader called back while the views hear of
  // the insertion cannot start a second one.
  std::vector<Entry> batch = std::move(pending_);
  pending_.clear();
  const int first = static_cast<int>(rows_.size());
  // Announces rows first..first+n-1: with 5 rows stored and 3 queued, rows 5 to 7.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  endInsertRows();
}

const ResultRow& ResultModel::row(int index) const {
  flush();
  // Checked after flush, so a row added a moment ago is already reachable.
  if (index < 0 || index >= static_cast<int>(rows_.size()))
    throw std::out_of_range("result row " + std::to_string(index) + " does not exist");
  return rows_[static_cast<size_t>(index)].row;
}

QString ResultModel::text(int index, int column) const {
  flush();
  if (index < 0 || index >= static_cast<int>(rows_.size()) || column < 0 || column >= ColumnCount)
    throw std::out_of_range("result row " + std::to_string(index) + " does not exist");
  return displayText(rows_[static_cast<size_t>(index)], column);
}

QString ResultModel::displayText(const Entry& entry, int column) {
  // The excerpt is converted when it is shown: the rows of one line share
  // its bytes, and a converted copy per row would not.
  if (column == ColExcerpt) return platform::fromSjis(entry.row.excerpt);
  return entry.text[static_cast<size_t>(column)];
}

void ResultModel::clear() {
  batchTimer_.stop();
  beginResetModel();
  rows_.clear();
  pending_.clear();
  endResetModel();
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  // A flat table: no item has children.
  if (parent.isValid()) return 0;
  return static_cast<int>(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  // data does not flush; views see only inserted rows and hear of the rest at insertion.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Entry& entry = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: return displayText(entry, index.column());
    case Qt::DecorationRole:
      // A negative icon number or a null icon shows no icon.
      if (index.column() == ColExcerpt && icons_ && entry.row.icon >= 0) {
        QIcon icon = icons_->icon(entry.row.icon);
        if (!icon.isNull()) return icon;
      }
      return {};
    default: return {};
  }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) return {};
  return QString::fromUtf8(text::kColumnCaptions[static_cast<size_t>(section)]);
}

}  // namespace zen::results
