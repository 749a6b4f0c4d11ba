// The preview: selecting a result row shows the document's extracted text
// (its cache file) in the TSonEdit with the caret on the row's hit and the hit
// painted, names the document in the status text and fills the information
// pane. The preview's pop-up menu commands and its wrap width live here too.
//
// PreviewPane is no widget: it drives the editor and the information pane it
// is given, and reads the keyword box, the match mode and the size limit
// through a callback at the moment of use.
#pragma once

#include "search/matcher.h"
#include "search/resultrow.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QWidget;

namespace zen::platform {
class UiServices;
}

namespace zen::results {

class InfoPane;
class ResultList;
class TSonEdit;

namespace previewtext {
inline constexpr const char* kTooLarge = "ﾌﾟﾚﾋﾞｭｰのｻｲｽﾞ上限を超えています";
inline constexpr const char* kNotFound = "が見つかりません";  // follows the cache file name
inline constexpr const char* kFindCaption = "検索";
inline constexpr const char* kFindPrompt = "検索語";
inline constexpr const char* kShowTail = "終端表示";
inline constexpr const char* kShowHead = "先端表示";
}  // namespace previewtext

// A found match is painted yellow, its text in the complementary blue.
inline const QColor kMatchColor{255, 255, 0};

// What the preview reads from the main window each time it needs it.
struct PreviewSettings {
  std::string keyword;                                // the keyword box's text, Shift_JIS
  search::MatchMode mode = search::MatchMode::Plain;  // from "seiki" and "Regtype"
  int previewsize = 10000;                            // "previewsize", kilobytes
};

class PreviewPane : public QObject {
  Q_OBJECT
 public:
  // Names the previewed document in the status text: its path's bytes, kept
  // exactly (a name need not be valid UTF-8).
  using StatusSetter = std::function<void(const std::string& path)>;
  using SettingsReader = std::function<PreviewSettings()>;

  // Takes over the editor's OnFind and OnFindHit, and follows its size to
  // keep the wrap width.
  PreviewPane(TSonEdit& edit, StatusSetter setStatus, InfoPane& info, platform::UiServices& ui, SettingsReader settings,
              QObject* parent = nullptr);

  // A result list was clicked or received the focus: previews its selected
  // row; nothing without rows or without a selection.
  void showRow(const ResultList* list);
  // Previews `row`. The status text names the row's document, then:
  //  - the same document as shown (and the pane not empty): only the find below;
  //  - otherwise a missing cache file
  //    shows "<cache name>が見つかりません" and stops; the pane loads the
  //    cache file when the document is under the size limit (size / 1024 <
  //    previewsize), shows the size line when it is not, stays empty when the
  //    document is gone; then the information pane is filled;
  //  - the find string becomes the keyword box's text and, for a row with a
  //    line number N, the caret goes to column 0 of display row N and find
  //    next marks the first match from there.
  // Errors (an unreadable cache file, a bad expression) propagate.
  void showRow(const ResultRow& row);

  // "検索" (Ctrl+F): asks for a find word, then finds it from the top.
  void askAndFind();
  // "次を検索" (F3): find next, on a pane that is not empty.
  void findNext();
  // "前を検索" (Shift+F3): find previous.
  void findPrevious();
  // "すべて選択" (Ctrl+L), on a pane that is not empty.
  void selectAllText();
  // "ｺﾋﾟ-" (Ctrl+C): the selection to the clipboard.
  void copySelection();
  // "ｷｰﾜｰﾄﾞにｺﾋﾟｰ": a non-empty selection becomes the keyword box's text.
  void selectionToKeyword(QComboBox* sbox);
  // The wrap width: the columns of "0" that fit the pane's text area.
  void Panel2Resize();

  // The editor's matcher: the first hit of `findText` in `subject` in the mode
  // of this moment, exactly as typed. pos is 1-based, 0 for none.
  bool SonEdit1Find(const std::string& subject, const std::string& findText, int& pos, int& len);
  void SonEdit1FindHit();

  // The word the find box returned last ("" when cancelled); never offered again.
  const std::string& lastFindWord() const { return lastFindWord_; }
  // The document the pane shows, as its full path (UTF-8); empty before the first.
  const std::string& previewedPath() const { return previewed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TSonEdit& edit_;
  // The editor's viewport, kept so that the event filter, which still hears
  // the editor's own destruction, never calls into a half-destroyed editor.
  QObject* viewport_ = nullptr;
  StatusSetter setStatus_;
  InfoPane& info_;
  platform::UiServices& ui_;
  SettingsReader settings_;
  std::string previewed_;
  std::string lastFindWord_;
  unsigned selection_ = 0;                     // counts selections; a newer one supersedes an older waiting for events
  std::optional<search::MatchMode> findMode_;  // set while a find runs

  // Runs one find of the editor with the match mode read once for it.
  template <class Find>
  bool withFindMode(Find find);
};

// The View-menu switches, on the main window's controls. The items are
// checkable QActions: connect them to `triggered`, when Qt has already
// flipped the check mark.
struct ViewSwitches {
  QAction* prv = nullptr;       // "ﾌﾟﾚﾋﾞｭｰ"
  QAction* hyojipos = nullptr;  // "終端表示" / "先端表示"
  QAction* N25 = nullptr;       // "文書・文字情報"
  QWidget* Panel1 = nullptr;    // preview, information pane and status bar
  QWidget* Panel3 = nullptr;    // information pane
  PreviewPane* preview = nullptr;
  bool* showTail = nullptr;  // the excerpt end switch (hyojipos' tag)
  std::function<void()> newSearch;

  // Shows the lower area exactly when "ﾌﾟﾚﾋﾞｭｰ" is checked.
  void applyPreviewSwitch();
  // Flips the excerpt end switch, names the other choice in the caption and
  // searches again.
  void toggleExcerptEnd();
  // Shows the information pane exactly when "文書・文字情報" is checked and
  // recomputes the wrap width.
  void applyInfoPaneSwitch();
};

}  // namespace zen::results
