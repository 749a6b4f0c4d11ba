// The output-folder dialog of the batch conversion ("出力先ﾌｫﾙﾀﾞの指定"): a
// tree of folders; OK copies the cache text of every row of the active result
// list into the selected folder and tells how many are there, cancel closes.
//
// The dialog is modeless and frees itself when it closes; the main window
// opens it with ShowOrActivate. While a conversion runs, the events keep being
// handled (once per row), so the cancel button and the close box stay usable:
// either ends the conversion after the row in hand, and the dialog closes only
// once its loop has returned.
#pragma once

#include <QDialog>
#include <QSet>
#include <QTimer>
#include <functional>

class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace zen::platform {
class UiServices;
}
namespace zen::results {
class ResultList;
}

namespace zen::actions {

class Toutfolder : public QDialog {
  Q_OBJECT

 public:
  // activeList: the list of the active result tab, asked for when OK is pressed.
  Toutfolder(std::function<const results::ResultList*()> activeList, platform::UiServices& ui,
             QWidget* parent = nullptr);
  ~Toutfolder() override;

  QTreeView* ShellTreeView1;
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // cancel

  // The selected node's folder; empty when no node is selected.
  QString selectedFolder() const;
  // Selects a folder and brings it into view.
  void setSelectedFolder(const QString& folder);

  // Converts into the selected folder, shows the count, closes.
  void BitBtn1Click();
  // Closes; during a conversion, ends it first.
  void BitBtn2Click();

  bool converting() const { return converting_; }

 signals:
  // After each row of a conversion (tests and progress watchers).
  void rowConverted(int row);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  std::function<const results::ResultList*()> activeList_;
  platform::UiServices& ui_;
  QFileSystemModel* model_;
  QString reveal_;         // the selected folder, until the view has come down to it
  QSet<QString> loading_;  // folders on the way to the selection not yet listed
  QTimer loadingTimeout_;
  bool converting_ = false;
  bool cancelled_ = false;
};

}  // namespace zen::actions
