// The main window: owns the state of a run of the program (options,
// histories, result tabs, preview) and wires its controls to thin handlers
// that call the subsystem doing the work.
#pragma once

#include "app/settings.h"
#include "search/findfile.h"
#include "search/pipeline.h"

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QWidget;

namespace zen::platform {
class UiServices;
class Shell;
class IniFile;
class HandoffServer;
struct CopyData;
}  // namespace zen::platform

namespace zen::results {
class TSonEdit;
class InfoPane;
class ValueList;
class PreviewPane;
struct ViewSwitches;
class ResultTabs;
class ResultList;
class IconIndex;
}  // namespace zen::results

namespace zen::actions {
struct ActionContext;
class Toutfolder;
}  // namespace zen::actions

namespace zen::dialogs {
class TExtfind;
class Tfolderdecide;
class TAboutBox;
class Tjikankasegi;
class FolderDlg;
}  // namespace zen::dialogs

namespace zen::app {

class Tocxform;

// What the window needs from the platform; the program passes the Qt
// implementations, tests pass recording fakes.
struct Services {
  platform::UiServices* ui = nullptr;
  platform::Shell* shell = nullptr;
  bool listenForHandoff = true;  // tests that run several windows turn it off
};

class Twgmain : public QMainWindow {
  Q_OBJECT
 public:
  explicit Twgmain(Services services, QWidget* parent = nullptr);
  ~Twgmain() override;

  // Controls, by their designer names (tests and the other subsystems reach them here).
  QComboBox* sbox = nullptr;
  QComboBox* fbox = nullptr;
  QPushButton* plButton3 = nullptr;
  QPushButton* tsuika = nullptr;
  QToolButton* ToolButton5 = nullptr;
  QToolButton* seiki = nullptr;
  QPushButton* plButton2 = nullptr;
  QToolButton* subfolyes = nullptr;
  results::ResultTabs* PageControl1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  results::TSonEdit* SonEdit1 = nullptr;
  QSplitter* Splitter2 = nullptr;
  QWidget* Panel3 = nullptr;
  results::InfoPane* PageControl2 = nullptr;
  results::ValueList* ValueListEditor1 = nullptr;
  results::ValueList* ValueListEditor2 = nullptr;
  results::PreviewPane* preview = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* statusPanels[3] = {nullptr, nullptr, nullptr};

  QMenu* File1 = nullptr;
  QMenu* Show1 = nullptr;
  QMenu* L1 = nullptr;
  QMenu* Help1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QAction *O1, *F1, *N5, *Save1, *N26, *Exit1;
  QAction *prv, *hyojipos, *N25, *N10;
  QAction *Find2, *N18, *Option1;
  QAction *Help2, *N14;
  QAction *Close1, *N4, *textedit, *Word1, *Word2, *N21, *N22, *N20;
  QAction *N1, *N8, *Find1, *FindNext1, *N16, *SelectAll1;

  // State read by the other subsystems.
  Options options;
  search::TFindFile FindFile1;
  bool stopRequest = false;
  bool showTail = false;  // "終端表示": texts are listed by their end
  int examinedFiles = 0;
  QPointer<Tocxform> ocxform;  // present only when the control was registered at start-up

  QString statusText() const;
  void setStatusText(const QString& text);
  // Names a document in the status text by its path's bytes (see ActionContext::statusPath).
  void setStatusPath(const std::string& path);
  results::ResultList* activeList() const;

  // Commands.
  void newSearch();         // "新規検索", "再検索(&S)", Enter in sbox
  void additionalSearch();  // "追加検索"
  void beginsearch(int tabIndex);
  void openFolderAndSearch();  // "ﾌｧﾙﾀﾞを開く"
  void handleCopyData(const platform::CopyData& message);

  // What the pipeline reads for each file: the keyword, the mode, the options.
  search::FileSettings currentFileSettings() const;
  search::SearchPipeline& pipeline() { return *pipeline_; }

  // The per-file handler the walk calls for every accepted file.
  void FindFile1Find(const std::string& name, const std::string& folder, const platform::DirEntry& entry, bool& cancel);

  // Opening a modeless dialog: created when gone, shown when hidden, else brought forward.
  static bool IsFormOpen(QWidget* form);
  template <class Form, class Make>
  Form* ShowOrActivate(QPointer<Form>& form, Make make) {
    if (!IsFormOpen(form)) form = make();
    showOrRaise(form);
    return form;
  }
  template <class Form>
  Form* ShowOrActivate(QPointer<Form>& form) {
    return ShowOrActivate(form, [this] { return new Form(this); });
  }

  // The dialogs, while they exist.
  QPointer<dialogs::Tfolderdecide> folderdecide;
  QPointer<dialogs::TAboutBox> AboutBox;
  QPointer<dialogs::Tjikankasegi> jikankasegi;  // created at start-up, lives hidden until the end
  std::unique_ptr<dialogs::FolderDlg> FolderDlg1;
  QPointer<actions::Toutfolder> outfolder;
  QPointer<dialogs::TExtfind> Extfind;
  void N18Click();

  // What the commands on found files read from the window at the moment of use.
  actions::ActionContext actionContext() const;

 signals:
  // Emitted when the handler starts on a file (after the status text is set).
  void fileExamined(const QString& fullPath);
  void searchFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void wireCommands();
  void startUp();
  bool shutDown();
  void applyOptionsToControls();
  void applyFonts();
  void createOptionsDialog();
  void gatherOptionsFromControls();
  void runSearch(int tabIndex);
  void createPipeline();
  void createPreview();
  void wireActions();
  void addFoundRow(results::ResultRow row, const std::string& fullPath, bool hit);
  // Shows the waiting caption and status text of a run: at most every 50 ms,
  // or now with `now`.
  void showProgress(bool now);
  static void showOrRaise(QWidget* form);

  Services services_;
  std::unique_ptr<platform::IniFile> ini_;
  UserFiles userFiles_;  // where the settings and histories are, found at start-up
  std::unique_ptr<search::SearchPipeline> pipeline_;
  std::unique_ptr<results::ViewSwitches> viewSwitches_;
  platform::HandoffServer* handoff_ = nullptr;
  // During a run the caption and the status text change at most every 50 ms
  // (once per row or per file kept the window, and a screen reader, busy); the
  // texts waiting here are shown then, and when the run ends.
  struct Progress {
    std::chrono::steady_clock::time_point shown{};
    std::optional<int> rows;  // the caption's row count
    std::optional<QString> status;
  } progress_;
  bool searching_ = false;
  bool abortRun_ = false;  // a newer request or a close supersedes the run in hand
  bool closeWhenIdle_ = false;
  std::optional<int> pendingSearch_;
  std::function<void()> pendingExtended_;
  std::string statusPath_;   // the bytes of the path the status text names
  QString statusPathShown_;  // and how the panel shows them
  bool shutDownDone_ = false;
  bool keywordHistoryUnreadable_ = false;
  bool folderHistoryUnreadable_ = false;
};

}  // namespace zen::app
