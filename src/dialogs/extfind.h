// The extended search dialog TExtfind: conditions on the summary properties
// and character classes of Word 97-2003 documents, and the "検索" button that
// walks the folder of the main window's folder box with them. The dialog is
// modeless and frees itself when it closes; the run itself is ExtendedSearch.
#pragma once

#include "search/extfindrun.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace zen::platform {
class UiServices;
}

namespace zen::results {
class ResultTabs;
class ValueList;
}  // namespace zen::results

namespace zen::dialogs {

using search::ExtConditions;
using search::ExtendedSearch;
using search::FileSettings;

// What the dialog takes from the main window. Everything is read at the
// moment of use; the main window outlives the dialog it owns.
struct ExtfindHost {
  QWidget* window = nullptr;               // its caption counts the rows
  results::ResultTabs* tabs = nullptr;     // rows go to the active tab's list
  std::function<QString()> folderText;     // the folder box, taken whole (not split at ";")
  std::function<FileSettings()> settings;  // keyword, match mode and options, per document
  bool* stopRequest = nullptr;             // the stop button's flag: cleared at the start, read per document
  platform::UiServices* ui = nullptr;
  std::function<void()> pump;               // empty means platform::pump()
  std::function<void()> clearPreview;       // the preview is emptied when a run ends
  results::ValueList* titleList = nullptr;  // the information pane's "ﾀｲﾄﾙ" row and hint; may be null
  // Runs never nest: while a normal search runs, this stops it, keeps `start`
  // to be called once it has unwound, and answers true; otherwise false.
  std::function<bool(std::function<void()> start)> deferWhileSearching;
};

class TExtfind : public QDialog {
  Q_OBJECT
 public:
  explicit TExtfind(ExtfindHost host, QWidget* parent = nullptr);
  ~TExtfind() override;

  // "文書情報"
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox *titley, *authory, *updatey, *lastupdatey, *lastcreatey, *keywordy, *commenty;
  QLineEdit *titleedit, *authoredit, *updateedit, *keywordedit, *commentedit;
  QDateTimeEdit *lastupdatedit, *createedit;
  QComboBox *updatetype, *createtype;
  // "文字情報"
  QGroupBox* GroupBox2 = nullptr;
  QCheckBox *zens, *zeneo, *zenek, *zenki, *zenka, *hans, *haneo, *hanek, *hanki, *hanka;
  QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

  // The value both pickers start with: 2004-03-09 06:21:20.
  static QDateTime initialPickerValue();

  // The conditions as the controls show them now.
  ExtConditions conditions() const;

  // "検索": walks the folder box's folder; ignored while a run is under way.
  void BitBtn1Click();
  // "ﾃﾞﾌｫﾙﾄに戻す": every check box and text box off and empty; the pickers
  // and the comparison lists keep their values.
  void BitBtn3Click();

  bool isRunning() const { return search_.running(); }
  // Ends a run at the walk's next entry, silently; the dialog then closes.
  // The main window calls it before it closes itself.
  void stopRun();

  ExtendedSearch& search() { return search_; }

 signals:
  void runFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildControls();
  void addRow(results::ResultRow row, const std::string& fullPath, bool hit);
  void closeWhileRunning();

  ExtfindHost host_;
  ExtendedSearch search_;
  bool centred_ = false;
  bool closeAfterRun_ = false;
  bool stoppedByClose_ = false;  // the dialog was closed during the run: the user hears it stopped
};

}  // namespace zen::dialogs
