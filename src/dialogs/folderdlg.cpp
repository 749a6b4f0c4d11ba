#include "dialogs/folderdlg.h"

#include "dialogs/texts.h"
#include "platform/uiservices.h"

namespace zen::dialogs {

QString folderTitle(FolderUse use) {
  switch (use) {
    case FolderUse::CopyTarget: return texts::kCopyTargetTitle;
    case FolderUse::MoveTarget: return texts::kMoveTargetTitle;
    case FolderUse::OpenFolder:
    case FolderUse::StartFolder: break;
  }
  return texts::kOpenFolderTitle;
}

bool FolderDlg::Execute() {
  if (const auto chosen = ui_.chooseFolder(Title, Directory, owner_)) {
    FolderName = *chosen;
    return true;
  }
  FolderName.clear();
  return false;
}

bool FolderDlg::Execute(FolderUse use, const QString& initialFolder) {
  Title = folderTitle(use);
  Directory = initialFolder;
  return Execute();
}

}  // namespace zen::dialogs
