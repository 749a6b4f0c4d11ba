// The options dialog: search options, fonts, preview size limit, searchable
// file types, start-up folder, the walk's date filter, and three housekeeping
// buttons. Created hidden with the main window and only hidden again by OK
// and cancel; it edits the options in memory (the settings file is written at
// close).
#pragma once

#include "app/settings.h"
#include "dialogs/folderdlg.h"
#include "search/findfile.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace zen::platform {
class UiServices;
}

namespace zen::dialogs {

class FontChooser;

// What the dialog edits, all owned by the main window.
struct OptionsTarget {
  app::Options* options = nullptr;
  search::TFindFile* walk = nullptr;  // the search's walk: subfolder flag and date filter
  QComboBox* sbox = nullptr;          // keyword box and its history
  QComboBox* fbox = nullptr;          // folder box and its history
  QAbstractButton* subfolyes = nullptr;
  std::filesystem::path cacheFolder;   // Tempfol
  platform::UiServices* ui = nullptr;  // the folder chooser
  FontChooser* fonts = nullptr;        // nullptr: the Qt font dialog
  // Called after a font button changed options->sboxfont, Memofont or
  // Memokeyfont, so the main window gives the box or pane its new font.
  std::function<void()> applyFonts;
};

class Tjikankasegi : public QDialog {
  Q_OBJECT
 public:
  // The date picker hands over the chosen day at this time of day.
  static constexpr int kPickerHour = 11, kPickerMinute = 44, kPickerSecond = 19;

  explicit Tjikankasegi(OptionsTarget target, QWidget* parent = nullptr);
  ~Tjikankasegi() override;

  // Handlers, public so the main window's wiring and the tests can reach them.
  void FormShow();
  void BitBtn1Click();  // OK
  void BitBtn2Click();  // cancel
  void Button1Click();  // clear the keyword history
  void Button2Click();  // clear the folder history
  void Button3Click();  // delete every cache file
  void FindFile1Find(const std::string& name, const std::string& folder);
  void EllipsisEdit1EllipsisClick();
  void filesfontClick();
  void MakatiButton1Click();
  void MakatiButton2Click();

  QTabWidget* PageControl1;
  // Page "基本設定"
  QCheckBox* casesense;
  QCheckBox* zenhansense;
  QCheckBox* subfind;
  QPushButton* Button2;
  QPushButton* Button1;
  QRadioButton* regtypeAwk;
  QRadioButton* regtypePerl;
  QPushButton* Button3;
  QCheckBox* reusetext;  // Search/Reusetext
  QLineEdit* EllipsisEdit1;
  QToolButton* EllipsisEdit1Button;
  QCheckBox* kidoujiopen;
  QComboBox* timetype;
  QDateEdit* startdate;
  QComboBox* beforeafter;
  QLabel* XDOC;
  // Page "表示"
  QPushButton* filesfont;
  QPushButton* MakatiButton1;
  QPushButton* MakatiButton2;
  QSpinBox* previewsize;
  QCheckBox* hitfirstonly;
  // Page "対象ﾌｧｲﾙ"
  QListWidget* kensakuext;
  QCheckBox* Noext;
  // Buttons
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildBasicPage();
  QWidget* buildViewPage();
  QWidget* buildFilesPage();
  void FormCreate();
  void chooseFont(app::FontSpec& spec, QPushButton* button);

  OptionsTarget target_;
  search::TFindFile FindFile1;
  FolderDlg FolderDlg1;
  std::unique_ptr<FontChooser> ownFonts_;
};

}  // namespace zen::dialogs
