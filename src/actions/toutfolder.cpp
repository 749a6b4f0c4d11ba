#include "actions/toutfolder.h"

#include "actions/saving.h"
#include "actions/texts.h"
#include "platform/pump.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace zen::actions {

Toutfolder::Toutfolder(std::function<const results::ResultList*()> activeList, platform::UiServices& ui,
                       QWidget* parent)
    : QDialog(parent), activeList_(std::move(activeList)), ui_(ui) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(texts::kOutFolderCaption);
  setModal(false);

  // Folders only, from the file system's root; the model watches the folders
  // it has listed, so the tree follows changes made meanwhile.
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QStringLiteral("/"));
  ShellTreeView1 = new QTreeView(this);
  ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
  ShellTreeView1->setModel(model_);
  ShellTreeView1->setHeaderHidden(true);
  for (int column = 1; column < model_->columnCount(); ++column) ShellTreeView1->hideColumn(column);
  ShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ShellTreeView1->setMinimumSize(320, 360);

  BitBtn1 = new QPushButton(texts::kOk, this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(texts::kCancel, this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  connect(BitBtn1, &QPushButton::clicked, this, &Toutfolder::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &Toutfolder::BitBtn2Click);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ShellTreeView1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The tree lists folders in the background and sorts them as they come:
  // the view follows the selected folder down until the user takes over.
  auto follow = [this] {
    if (!reveal_.isEmpty())
      ShellTreeView1->scrollTo(ShellTreeView1->currentIndex(), QAbstractItemView::PositionAtCenter);
  };
  connect(model_, &QAbstractItemModel::rowsInserted, this, follow, Qt::QueuedConnection);
  connect(model_, &QAbstractItemModel::layoutChanged, this, follow, Qt::QueuedConnection);
  connect(ShellTreeView1, &QAbstractItemView::pressed, this, [this] { reveal_.clear(); });
  connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (model_->filePath(current) != reveal_) reveal_.clear();
          });
  // The tree lists the folders in the background and sorts each folder's
  // entries as they come, so rows move for a while after opening. It takes
  // no click until every folder on the way to the selected one is listed
  // (or a few seconds have passed): a click never lands on a folder that has
  // just moved under the cursor.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    loading_.remove(path);
    if (loading_.isEmpty()) QTimer::singleShot(0, this, [this] { ShellTreeView1->setEnabled(true); });
  });
  loadingTimeout_.setSingleShot(true);
  connect(&loadingTimeout_, &QTimer::timeout, this, [this] { ShellTreeView1->setEnabled(true); });

  // The desktop is where the tree starts out.
  setSelectedFolder(desktopFolder());
  for (QString folder = QDir::fromNativeSeparators(desktopFolder()); !folder.isEmpty();) {
    loading_.insert(folder);
    const QString up = QFileInfo(folder).path();
    if (up == folder) break;
    folder = up;
  }
  ShellTreeView1->setEnabled(false);
  loadingTimeout_.start(5000);

  // Centred once the layout has given the dialog its size.
  layout->activate();
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

Toutfolder::~Toutfolder() = default;

QString Toutfolder::selectedFolder() const {
  const QModelIndexList selected = ShellTreeView1->selectionModel()->selectedRows();
  if (selected.isEmpty()) return {};
  return QDir::toNativeSeparators(model_->filePath(selected.first()));
}

void Toutfolder::setSelectedFolder(const QString& folder) {
  const QModelIndex index = model_->index(QDir::fromNativeSeparators(folder));
  if (!index.isValid()) return;
  reveal_ = model_->filePath(index);
  ShellTreeView1->setCurrentIndex(index);
  ShellTreeView1->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void Toutfolder::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ShellTreeView1->scrollTo(ShellTreeView1->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void Toutfolder::BitBtn1Click() {
  if (converting_) return;
  if (selectedFolder().isEmpty()) {
    close();
    return;
  }
  // The rows of the tab that is active now; a tab closed meanwhile ends the run.
  QPointer<const results::ResultList> list(activeList_());
  if (!list) {
    close();
    return;
  }
  QPointer<Toutfolder> self(this);
  converting_ = true;
  cancelled_ = false;
  BitBtn1->setEnabled(false);
  int converted = 0;
  int rows = list->count();
  for (int i = 0; i < rows; ++i) {
    platform::pump();
    if (!self) return;  // went with its owner while events were handled
    if (cancelled_ || !list) break;
    rows = list->count();
    if (i >= rows) break;
    // Read for every row, as the selection may change while the run goes on.
    const QString folder = selectedFolder();
    if (!folder.isEmpty() && convertRow(list->row(i), toPath(folder))) ++converted;
    emit rowConverted(i);
  }
  if (list) rows = list->count();
  converting_ = false;
  BitBtn1->setEnabled(true);
  ui_.message(QString::number(converted) + QLatin1Char('/') + QString::number(rows) + texts::kConverted +
              QLatin1Char('"') + selectedFolder() + QLatin1Char('"') + texts::kConverted2);
  if (self) close();
}

void Toutfolder::BitBtn2Click() { close(); }

void Toutfolder::reject() {
  if (converting_) {
    cancelled_ = true;  // Escape during a run: the loop ends and closes the dialog
    return;
  }
  QDialog::reject();
}

void Toutfolder::closeEvent(QCloseEvent* event) {
  if (converting_) {
    // The loop still uses the dialog: it ends after the row in hand and then
    // closes the dialog itself.
    cancelled_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace zen::actions
