// The single-folder dialog: the system's folder chooser with a title per use.
// The main window and the options dialog each own one.
#pragma once

#include <QString>

class QWidget;

namespace zen::platform {
class UiServices;
}

namespace zen::dialogs {

// What each use shows above the folder tree.
enum class FolderUse { OpenFolder, CopyTarget, MoveTarget, StartFolder };
QString folderTitle(FolderUse use);

class FolderDlg {
 public:
  // The chooser belongs to `owner` (stays above it); null means the main window.
  explicit FolderDlg(platform::UiServices& ui, QWidget* owner = nullptr) : ui_(ui), owner_(owner) {}

  QString Title;
  // When not empty, the chooser opens with this folder selected.
  QString Directory;
  // The chosen folder after Execute() returned true; empty after a cancel.
  QString FolderName;

  bool Execute();
  // Sets the title and the initial folder of the use, then Execute(). Every
  // use shows its own title, whatever the previous one was.
  bool Execute(FolderUse use, const QString& initialFolder = {});

 private:
  platform::UiServices& ui_;
  QWidget* owner_;
};

}  // namespace zen::dialogs
