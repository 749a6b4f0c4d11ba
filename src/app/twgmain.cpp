#include "app/twgmain.h"

#include "actions/context.h"
#include "actions/filecommands.h"
#include "actions/opening.h"
#include "actions/saving.h"
#include "actions/toutfolder.h"
#include "app/ocxform.h"
#include "app/texts.h"
#include "dialogs/extfind.h"
#include "dialogs/folderdlg.h"
#include "dialogs/fontdialog.h"
#include "dialogs/help.h"
#include "dialogs/taboutbox.h"
#include "dialogs/tfolderdecide.h"
#include "dialogs/tjikankasegi.h"
#include "extract/cache.h"
#include "extract/filetypes.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/handoff.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/registry.h"
#include "platform/uiservices.h"
#include "results/iconindex.h"
#include "results/infopane.h"
#include "results/preview.h"
#include "results/resultlist.h"
#include "results/resulttabs.h"
#include "results/sonedit.h"
#include "search/keyword.h"
#include "search/searchrun.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace zen::app {
namespace {

QFont uiFont(const QString& face, int pixels) {
  QFont f;
  // The Windows face first; the IPA faces render it where it is not installed.
  f.setFamilies({face, QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
  f.setPixelSize(pixels);
  return f;
}

// Small pictures for the tool buttons, drawn so that no image files are needed.
QIcon letterIcon(const QString& text, const QColor& colour) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = p.font();
  f.setPixelSize(text.size() > 1 ? 10 : 13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(pm.rect(), Qt::AlignCenter, text);
  return QIcon(pm);
}

// The subfolder button's picture: a folder with a branch to a folder below
// it, unlike the single open folder of the folder button beside it.
QIcon subfolderIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor body(214, 160, 40), edge(120, 84, 10);
  p.setPen(edge);
  p.setBrush(body);
  p.drawRect(1, 1, 8, 5);   // the folder
  p.drawLine(3, 7, 3, 12);  // its branch
  p.drawLine(3, 12, 6, 12);
  p.drawRect(7, 9, 8, 5);  // the subfolder
  return QIcon(pm);
}

QStringList itemsOf(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

void setItems(QComboBox* box, const QStringList& items) {
  QString text = box->currentText();
  box->clear();
  box->addItems(items);
  box->setEditText(text);
}

std::vector<std::string> toUtf8List(const QStringList& items) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(items.size()));
  for (const QString& s : items) out.push_back(s.toStdString());
  return out;
}

QStringList fromUtf8List(const std::vector<std::string>& items) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& s : items) out << QString::fromStdString(s);
  return out;
}

QString nativePath(const std::string& s) { return QString::fromStdString(s); }

// Tells a pick from a combo box's drop-down list (a click on an entry, or
// Enter in the open list) from the box's other ways of announcing an entry:
// Enter in its line, leaving it, a wheel turn. Watches the list's own events,
// which arrive just before the box reports the pick.
class DropDownPicks : public QObject {
 public:
  explicit DropDownPicks(QComboBox* box) : QObject(box) {
    box->view()->installEventFilter(this);
    box->view()->viewport()->installEventFilter(this);
  }
  bool picking() const { return picking_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    bool pick = false;
    if (event->type() == QEvent::MouseButtonRelease) {
      pick = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      pick = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
    }
    if (pick) {
      picking_ = true;
      QTimer::singleShot(0, this, [this] { picking_ = false; });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool picking_ = false;
};

}  // namespace

Twgmain::Twgmain(Services services, QWidget* parent) : QMainWindow(parent), services_(services) {
  setObjectName(QStringLiteral("Twgmain"));
  setWindowTitle(QStringLiteral("Zenbrix"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(uiFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
  resize(640, 555);
  setMinimumSize(640, 400);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());

  buildControls();
  buildMenus();
  createPreview();
  wireCommands();
  startUp();
  createOptionsDialog();
  createPipeline();
  wireActions();

  // An extended run asked for during a normal search starts once that has unwound.
  connect(this, &Twgmain::searchFinished, this, [this] {
    if (!pendingExtended_ || closeWhenIdle_) return;
    QMetaObject::invokeMethod(this, std::exchange(pendingExtended_, nullptr), Qt::QueuedConnection);
  });

  if (services_.listenForHandoff) {
    handoff_ = new platform::HandoffServer("Twgmain", this);
    connect(handoff_, &platform::HandoffServer::received, this,
            [this](const platform::CopyData& m) { handleCopyData(m); });
  }
}

Twgmain::~Twgmain() {
  // Never released while a search still runs inside this window's handlers.
  if (!shutDownDone_) shutDown();
}

void Twgmain::buildControls() {
  auto* toolBar = new QToolBar(QStringLiteral("ToolBar1"), this);
  toolBar->setObjectName(QStringLiteral("ToolBar1"));
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, toolBar);
  auto* rows = new QWidget(toolBar);
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(2, 2, 2, 2);
  rowsLayout->setSpacing(2);
  auto* row1 = new QHBoxLayout;
  auto* row2 = new QHBoxLayout;
  row1->setSpacing(2);
  row2->setSpacing(2);
  rowsLayout->addLayout(row1);
  rowsLayout->addLayout(row2);
  toolBar->addWidget(rows);

  const QFont boxFont = uiFont(QStringLiteral("MS UI Gothic"), 13);

  sbox = new QComboBox(rows);
  sbox->setObjectName(QStringLiteral("sbox"));
  sbox->setEditable(true);
  sbox->setInsertPolicy(QComboBox::NoInsert);
  sbox->setDuplicatesEnabled(true);
  sbox->setCompleter(nullptr);  // what is typed is searched as typed, never completed from the history
  sbox->setFixedWidth(257);
  sbox->setFont(boxFont);
  sbox->setToolTip(QStringLiteral("検索キーワードを入れます"));
  row1->addWidget(sbox);

  plButton3 = new QPushButton(QStringLiteral("新規検索"), rows);
  plButton3->setObjectName(QStringLiteral("plButton3"));
  plButton3->setFixedSize(64, 22);
  plButton3->setToolTip(QStringLiteral("新規に検索を開始する時押します"));
  row1->addWidget(plButton3);

  tsuika = new QPushButton(QStringLiteral("追加検索"), rows);
  tsuika->setObjectName(QStringLiteral("tsuika"));
  tsuika->setFixedSize(64, 22);
  tsuika->setToolTip(QStringLiteral("直前の検索結果を残したまま追加で検索したい時押します"));
  row1->addWidget(tsuika);

  ToolButton5 = new QToolButton(rows);
  ToolButton5->setObjectName(QStringLiteral("ToolButton5"));
  ToolButton5->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
  ToolButton5->setFixedSize(24, 22);
  ToolButton5->setToolTip(QStringLiteral("検索中止"));
  row1->addWidget(ToolButton5);

  seiki = new QToolButton(rows);
  seiki->setObjectName(QStringLiteral("seiki"));
  seiki->setCheckable(true);
  seiki->setIcon(letterIcon(QStringLiteral(".*"), QColor(0, 0, 160)));
  seiki->setFixedSize(24, 22);
  seiki->setToolTip(QStringLiteral("正規表現を使用"));
  row1->addWidget(seiki);
  row1->addStretch(1);

  fbox = new QComboBox(rows);
  fbox->setObjectName(QStringLiteral("fbox"));
  fbox->setEditable(true);
  fbox->setInsertPolicy(QComboBox::NoInsert);
  fbox->setDuplicatesEnabled(true);
  fbox->setCompleter(nullptr);
  fbox->setFixedWidth(441);
  fbox->setFont(boxFont);
  fbox->setToolTip(QStringLiteral("ﾌｫﾙﾀﾞを指定します"));
  QPalette pal = fbox->palette();
  pal.setColor(QPalette::Base, QColor(192, 220, 192));
  fbox->setPalette(pal);
  fbox->lineEdit()->setPalette(pal);
  row2->addWidget(fbox);

  plButton2 = new QPushButton(rows);
  plButton2->setObjectName(QStringLiteral("plButton2"));
  plButton2->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  plButton2->setFixedSize(24, 22);
  plButton2->setToolTip(QStringLiteral("ﾌｫﾙﾀﾞｰ指定"));
  row2->addWidget(plButton2);

  subfolyes = new QToolButton(rows);
  subfolyes->setObjectName(QStringLiteral("subfolyes"));
  subfolyes->setCheckable(true);
  subfolyes->setIcon(subfolderIcon());
  subfolyes->setFixedSize(24, 22);
  // Pressed, the button is plainly down: sunken, with a darker ground.
  subfolyes->setStyleSheet(
      QStringLiteral("QToolButton#subfolyes { border: 1px solid #8a8a8a; border-radius: 2px; background: #f4f4f4; }"
                     "QToolButton#subfolyes:checked { border: 2px inset #3c5a3c; background: #9cc49c; }"));
  subfolyes->setToolTip(QStringLiteral("ｻﾌﾞﾌｫﾙﾀﾞも検索"));
  row2->addWidget(subfolyes);
  row2->addStretch(1);

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  setCentralWidget(Splitter1);

  PageControl1 = new results::ResultTabs(Splitter1);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  Splitter1->addWidget(PageControl1);

  Panel1 = new QWidget(Splitter1);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panel1Layout = new QVBoxLayout(Panel1);
  panel1Layout->setContentsMargins(0, 0, 0, 0);
  panel1Layout->setSpacing(0);
  Splitter1->addWidget(Panel1);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({555 - 150, 150});

  Splitter2 = new QSplitter(Qt::Horizontal, Panel1);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  Splitter2->setHandleWidth(2);
  Panel2 = Splitter2;
  panel1Layout->addWidget(Splitter2, 1);

  SonEdit1 = new results::TSonEdit(Splitter2);
  SonEdit1->setObjectName(QStringLiteral("SonEdit1"));
  SonEdit1->setToolTip(QStringLiteral("キーワードを含む文書のプレビューです"));
  SonEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  Splitter2->addWidget(SonEdit1);

  Panel3 = new QWidget(Splitter2);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  auto* panel3Layout = new QVBoxLayout(Panel3);
  panel3Layout->setContentsMargins(0, 0, 0, 0);
  PageControl2 = new results::InfoPane(*services_.ui, Panel3);
  PageControl2->setObjectName(QStringLiteral("PageControl2"));
  ValueListEditor1 = PageControl2->ValueListEditor1;
  ValueListEditor2 = PageControl2->ValueListEditor2;
  panel3Layout->addWidget(PageControl2);
  Splitter2->addWidget(Panel3);
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);
  Splitter2->setSizes({640 - 200, 200});

  StatusBar1 = new QStatusBar(Panel1);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  const int widths[3] = {18, 70, 400};
  for (int i = 0; i < 3; ++i) {
    statusPanels[i] = new QLabel(StatusBar1);
    statusPanels[i]->setTextFormat(Qt::PlainText);  // paths show as they are named
    statusPanels[i]->setFixedWidth(widths[i]);
    if (i == 2) statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(statusPanels[i], i == 2 ? 1 : 0);
  }
  panel1Layout->addWidget(StatusBar1);
}

void Twgmain::buildMenus() {
  QMenuBar* bar = menuBar();
  auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {}) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
      a->setShortcut(shortcut);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    menu->addAction(a);
    return a;
  };

  File1 = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
  File1->setObjectName(QStringLiteral("File1"));
  O1 = item(File1, "O1", QStringLiteral("ﾌｧﾙﾀﾞを開く"));
  F1 = item(File1, "F1", QStringLiteral("ﾌｫﾙﾀﾞを指定(&I)"));
  File1->addSeparator();
  N5 = item(File1, "N5", QStringLiteral("一括変換(&C)"));
  Save1 = item(File1, "Save1", QStringLiteral("ﾘｽﾄ保存"));
  N26 = item(File1, "N26", QStringLiteral("選択文書保存"));
  File1->addSeparator();
  Exit1 = item(File1, "Exit1", QStringLiteral("終了(&Q)"));

  Show1 = bar->addMenu(QStringLiteral("表示(&V)"));
  Show1->setObjectName(QStringLiteral("Show1"));
  prv = item(Show1, "prv", QStringLiteral("ﾌﾟﾚﾋﾞｭｰ"));
  prv->setCheckable(true);
  prv->setChecked(true);
  hyojipos = item(Show1, "hyojipos", QStringLiteral("終端表示"));
  N25 = item(Show1, "N25", QStringLiteral("文書・文字情報"));
  N25->setCheckable(true);
  N25->setChecked(true);
  Show1->addSeparator();
  N10 = item(Show1, "N10", QStringLiteral("検索結果をまとめて閉じる"));

  L1 = bar->addMenu(QStringLiteral("ﾂｰﾙ(&L)"));
  L1->setObjectName(QStringLiteral("L1"));
  Find2 = item(L1, "Find2", QStringLiteral("再検索(&S)"));
  N18 = item(L1, "N18", QStringLiteral("拡張検索(&E)"));
  L1->addSeparator();
  Option1 = item(L1, "Option1", QStringLiteral("ｵﾌﾟｼｮﾝ(&O)"));

  Help1 = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
  Help1->setObjectName(QStringLiteral("Help1"));
  Help2 = item(Help1, "Help2", QStringLiteral("ﾍﾙﾌﾟ"));
  N14 = item(Help1, "N14", QStringLiteral("ﾊﾞｰｼﾞｮﾝ"));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Close1 = item(PopupMenu1, "Close1", QStringLiteral("閉じる"));
  PopupMenu1->addSeparator();
  N4 = item(PopupMenu1, "N4", QStringLiteral("ｺﾋﾟ-"));
  PopupMenu1->addSeparator();
  textedit = item(PopupMenu1, "textedit", QStringLiteral("ﾃｷｽﾄｴﾃﾞｨﾀで起動"));
  Word1 = item(PopupMenu1, "Word1", QStringLiteral("関連アプリから起動"));
  Word2 = item(PopupMenu1, "Word2", QStringLiteral("Wordから起動後、検索位置へ"));
  PopupMenu1->addSeparator();
  N21 = item(PopupMenu1, "N21", QStringLiteral("ﾌｧｲﾙｺﾋﾟｰ"));
  N22 = item(PopupMenu1, "N22", QStringLiteral("ﾌｧｲﾙ移動"));
  N20 = item(PopupMenu1, "N20", QStringLiteral("ﾌｧｲﾙ削除"));

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  N1 = item(PopupMenu2, "N1", QStringLiteral("ｺﾋﾟ-"), QKeySequence(Qt::CTRL | Qt::Key_C));
  N8 = item(PopupMenu2, "N8", QStringLiteral("ｷｰﾜｰﾄﾞにｺﾋﾟｰ"));
  Find1 = item(PopupMenu2, "Find1", QStringLiteral("検索"), QKeySequence(Qt::CTRL | Qt::Key_F));
  FindNext1 = item(PopupMenu2, "FindNext1", QStringLiteral("次を検索"), QKeySequence(Qt::Key_F3));
  N16 = item(PopupMenu2, "N16", QStringLiteral("前を検索"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  SelectAll1 = item(PopupMenu2, "SelectAll1", QStringLiteral("すべて選択"), QKeySequence(Qt::CTRL | Qt::Key_L));
  // The short-cuts work in the preview pane.
  SonEdit1->addActions({N1, Find1, FindNext1, N16, SelectAll1});

  // Pictures of the menu items: from the desktop's icon theme, with the
  // style's own pictures where the theme has none.
  const struct {
    QAction* item;
    const char* themeName;
    QStyle::StandardPixmap fallback;
  } pictures[] = {
      {O1, "folder-open", QStyle::SP_DirOpenIcon},
      {F1, "folder", QStyle::SP_DirIcon},
      {N5, "document-send", QStyle::SP_FileDialogToParent},
      {Save1, "document-save", QStyle::SP_DialogSaveButton},
      {N26, "document-save-as", QStyle::SP_DriveFDIcon},
      {Exit1, "application-exit", QStyle::SP_DialogCloseButton},
      {prv, "document-print-preview", QStyle::SP_FileDialogContentsView},
      {hyojipos, "go-bottom", QStyle::SP_ArrowDown},
      {N25, "document-properties", QStyle::SP_FileDialogInfoView},
      {N10, "edit-clear", QStyle::SP_DialogResetButton},
      {Find2, "view-refresh", QStyle::SP_BrowserReload},
      {N18, "edit-find", QStyle::SP_FileDialogDetailedView},
      {Option1, "preferences-system", QStyle::SP_ComputerIcon},
      {Help2, "help-contents", QStyle::SP_DialogHelpButton},
      {N14, "help-about", QStyle::SP_MessageBoxInformation},
      {Close1, "window-close", QStyle::SP_TitleBarCloseButton},
      {N4, "edit-copy", QStyle::SP_FileLinkIcon},
      {textedit, "accessories-text-editor", QStyle::SP_FileIcon},
      {Word1, "system-run", QStyle::SP_MediaPlay},
      {Word2, "go-jump", QStyle::SP_ArrowForward},
      {N21, "edit-paste", QStyle::SP_DialogSaveButton},
      {N22, "edit-cut", QStyle::SP_ArrowRight},
      {N20, "edit-delete", QStyle::SP_TrashIcon},
  };
  for (const auto& p : pictures)
    p.item->setIcon(QIcon::fromTheme(QString::fromLatin1(p.themeName), style()->standardIcon(p.fallback)));
}

void Twgmain::wireCommands() {
  connect(plButton3, &QPushButton::clicked, this, [this] { newSearch(); });
  connect(Find2, &QAction::triggered, this, [this] { newSearch(); });
  connect(sbox->lineEdit(), &QLineEdit::returnPressed, this, [this] { newSearch(); });
  connect(tsuika, &QPushButton::clicked, this, [this] { additionalSearch(); });
  connect(ToolButton5, &QToolButton::clicked, this, [this] {
    stopRequest = true;
    // What was extracted ahead is thrown away now; the walk ends at its next file.
    if (pipeline_) pipeline_->cancelPrefetch();
  });
  connect(subfolyes, &QToolButton::toggled, this, [this](bool down) {
    FindFile1.IsFindSub = down;
    options.Recurse = down;
  });
  connect(seiki, &QToolButton::clicked, this, [this] { Word2->setVisible(!seiki->isChecked()); });
  // Only a pick from the drop-down list empties the active list.
  auto* picks = new DropDownPicks(fbox);
  connect(fbox, &QComboBox::activated, this, [this, picks](int index) {
    if (!picks->picking()) return;
    if (auto* list = activeList()) list->clear();
    fbox->setToolTip(fbox->itemText(index));
  });
  connect(O1, &QAction::triggered, this, [this] { openFolderAndSearch(); });
  auto pickFolders = [this] {
    ShowOrActivate(folderdecide, [this] { return new dialogs::Tfolderdecide(fbox, this); });
  };
  connect(F1, &QAction::triggered, this, pickFolders);
  connect(plButton2, &QPushButton::clicked, this, pickFolders);
  connect(N14, &QAction::triggered, this,
          [this] { ShowOrActivate(AboutBox, [this] { return new dialogs::TAboutBox(*services_.shell, this); }); });
  connect(Help2, &QAction::triggered, this, [this] { dialogs::openHelp(*services_.shell, *services_.ui); });
  connect(Option1, &QAction::triggered, this, [this] {
    if (jikankasegi) showOrRaise(jikankasegi);
  });
  connect(Exit1, &QAction::triggered, this, [this] { close(); });
  connect(Close1, &QAction::triggered, this, [this] { PageControl1->closeActiveTab(); });
  connect(N10, &QAction::triggered, this, [this] { PageControl1->closeAllTabs(); });
  PageControl1->setPopupMenu(PopupMenu1);
  connect(SonEdit1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu2->popup(SonEdit1->mapToGlobal(pos)); });

  FindFile1.OnFind = [this](const std::string& name, const std::string& folder, const platform::DirEntry& entry,
                            bool& cancel) { FindFile1Find(name, folder, entry, cancel); };
  FindFile1.OnPump = [] { platform::pump(); };
}

actions::ActionContext Twgmain::actionContext() const {
  actions::ActionContext c;
  c.list = activeList();
  c.statusText = statusText();
  // The panel still shows the previewed document's path (nothing else has
  // written to it since): the commands take its exact bytes.
  if (!statusPath_.empty() && c.statusText == statusPathShown_) c.statusPath = statusPath_;
  c.keyword = sbox->currentText();
  c.casesense = jikankasegi->casesense->isChecked();
  c.zenhansense = jikankasegi->zenhansense->isChecked();
  c.ui = services_.ui;
  c.shell = services_.shell;
  return c;
}

void Twgmain::N18Click() {
  ShowOrActivate(Extfind, [this] {
    dialogs::ExtfindHost h;
    h.window = this;
    h.tabs = PageControl1;
    h.folderText = [this] { return fbox->currentText(); };
    h.settings = [this] { return currentFileSettings(); };
    h.stopRequest = &stopRequest;
    h.ui = services_.ui;
    h.pump = [] { platform::pump(); };
    h.clearPreview = [this] { SonEdit1->Clear(); };
    h.titleList = ValueListEditor1;
    h.deferWhileSearching = [this](std::function<void()> start) {
      if (!searching_) return false;
      // The running walk stops and unwinds; the extended run starts after it.
      pendingExtended_ = std::move(start);
      pendingSearch_.reset();
      abortRun_ = true;
      stopRequest = true;
      FindFile1.Cancel = true;
      pipeline_->cancelPrefetch();
      return true;
    };
    auto* dialog = new dialogs::TExtfind(std::move(h), this);
    // A search or a close that waited for the extended run goes on when it ends.
    connect(dialog, &dialogs::TExtfind::runFinished, this, [this] {
      if (closeWhenIdle_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      } else if (pendingSearch_) {
        const int index = *pendingSearch_;
        pendingSearch_.reset();
        QMetaObject::invokeMethod(
            this, [this, index] { runSearch(index); }, Qt::QueuedConnection);
      }
    });
    return dialog;
  });
}

void Twgmain::wireActions() {
  connect(N18, &QAction::triggered, this, [this] { N18Click(); });
  using Command = void (*)(const actions::ActionContext&);
  auto bind = [this](QAction* item, Command command) {
    connect(item, &QAction::triggered, this,
            [this, command] { platform::runGuarded([&] { command(actionContext()); }); });
  };
  bind(textedit, &actions::openTextInEditor);
  bind(Word1, &actions::openWithApplication);
  bind(Word2, &actions::openAtHitInWordProcessor);
  bind(N4, &actions::copyExcerpt);
  bind(N21, &actions::copyToFolder);
  bind(N22, &actions::moveToFolder);
  bind(N20, &actions::deleteDocument);
  bind(Save1, &actions::saveResultList);
  bind(N26, &actions::saveSelectedText);
  connect(N5, &QAction::triggered, this, [this] {
    platform::runGuarded([&] {
      if (!actions::checkBatchConversion(actionContext())) return;
      ShowOrActivate(outfolder, [this] {
        return new actions::Toutfolder([this]() -> const results::ResultList* { return activeList(); }, *services_.ui,
                                       this);
      });
    });
  });
}

void Twgmain::createPreview() {
  preview = new results::PreviewPane(
      *SonEdit1, [this](const std::string& path) { setStatusPath(path); }, *PageControl2, *services_.ui,
      [this] {
        const search::FileSettings f = currentFileSettings();
        return results::PreviewSettings{f.keyword, f.mode, options.previewsize};
      },
      this);
  viewSwitches_ = std::make_unique<results::ViewSwitches>();
  viewSwitches_->prv = prv;
  viewSwitches_->hyojipos = hyojipos;
  viewSwitches_->N25 = N25;
  viewSwitches_->Panel1 = Panel1;
  viewSwitches_->Panel3 = Panel3;
  viewSwitches_->preview = preview;
  viewSwitches_->showTail = &showTail;
  viewSwitches_->newSearch = [this] { newSearch(); };

  connect(PageControl1, &results::ResultTabs::rowSelected, this,
          [this](results::ResultList* list) { platform::runGuarded([&] { preview->showRow(list); }); });
  auto guarded = [](auto f) { return [f] { platform::runGuarded(f); }; };
  connect(N1, &QAction::triggered, this, [this] { preview->copySelection(); });
  connect(N8, &QAction::triggered, this, [this] { preview->selectionToKeyword(sbox); });
  connect(Find1, &QAction::triggered, this, guarded([this] { preview->askAndFind(); }));
  connect(FindNext1, &QAction::triggered, this, guarded([this] { preview->findNext(); }));
  connect(N16, &QAction::triggered, this, guarded([this] { preview->findPrevious(); }));
  connect(SelectAll1, &QAction::triggered, this, [this] { preview->selectAllText(); });
  // Qt has flipped the check mark when `triggered` arrives.
  connect(prv, &QAction::triggered, this, [this] {
    viewSwitches_->applyPreviewSwitch();
    options.Preview = prv->isChecked();
  });
  connect(N25, &QAction::triggered, this, [this] {
    viewSwitches_->applyInfoPaneSwitch();
    options.Buninfo = N25->isChecked();
  });
  connect(hyojipos, &QAction::triggered, this, [this] { viewSwitches_->toggleExcerptEnd(); });
}

void Twgmain::startUp() {
  // 1. Stop request and icon index.
  stopRequest = false;
  // 2. The host of the document text control, only when it is registered.
  if (platform::IsProgIdRegistered(platform::kXdocProgId)) {
    ocxform = new Tocxform(this);
    ocxform->setWindowFlags(Qt::Window);  // a window of its own that is never shown
  }
  // 3.-6. Settings, with the Documents folder as the default start folder. The
  // settings folder and the text cache folder are made first; what cannot be
  // made is told once, when the window is up.
  const std::string documents = platform::documentsDir().string();
  userFiles_ = openUserFiles();
  ini_ = std::make_unique<platform::IniFile>(userFiles_.ini);
  options = loadOptions(*ini_, documents);
  applyOptionsToControls();
  if (!userFiles_.problems.empty()) {
    QTimer::singleShot(0, this, [this, problems = userFiles_.problems] {
      for (const std::string& p : problems) services_.ui->message(QString::fromStdString(p));
    });
  }
  // 7.-8. Histories.
  // A history that exists but cannot be read starts empty and is not written
  // over at close, so nothing of it is lost.
  try {
    sbox->addItems(fromUtf8List(loadKeywordHistory(userFiles_.keywordHistory)));
  } catch (const std::exception&) {
    keywordHistoryUnreadable_ = true;
  }
  try {
    fbox->addItems(fromUtf8List(loadFolderHistory(userFiles_.folderHistory)));
  } catch (const std::exception&) {
    folderHistoryUnreadable_ = true;
  }
  sbox->setEditText(QString());
  fbox->setEditText(QString());
  // 9. Without a word processor to drive, its two commands are hidden.
  if (!platform::IsProgIdRegistered(platform::kWordProgId)) {
    Word1->setVisible(false);
    Word2->setVisible(false);
  }
  // 10. The restore marker brings back the last folder and keyword.
  if (restoreMarkerExists(userFiles_.restoreMarker)) {
    if (fbox->count() > 0) fbox->setEditText(fbox->itemText(0));
    if (sbox->count() > 0) sbox->setEditText(sbox->itemText(0));
  }
}

void Twgmain::applyFonts() {
  auto apply = [](QWidget* w, const FontSpec& spec) {
    w->setFont(dialogs::fontFromSpec(spec));
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, dialogs::colorFromSpec(spec.color));
    pal.setColor(QPalette::WindowText, dialogs::colorFromSpec(spec.color));
    w->setPalette(pal);
  };
  PageControl2->setTabFont(dialogs::fontFromSpec(options.Memokeyfont),
                           dialogs::colorFromSpec(options.Memokeyfont.color));
  apply(SonEdit1, options.Memofont);
  apply(sbox, options.sboxfont);
}

void Twgmain::createOptionsDialog() {
  dialogs::OptionsTarget target;
  target.options = &options;
  target.walk = &FindFile1;
  target.sbox = sbox;
  target.fbox = fbox;
  target.subfolyes = subfolyes;
  target.cacheFolder = extract::cacheDir();
  target.ui = services_.ui;
  target.applyFonts = [this] { applyFonts(); };
  jikankasegi = new dialogs::Tjikankasegi(target, this);
}

void Twgmain::applyOptionsToControls() {
  applyFonts();
  {
    QSignalBlocker block(subfolyes);
    subfolyes->setChecked(options.Recurse);
  }
  FindFile1.IsFindSub = options.Recurse;
  N25->setChecked(options.Buninfo);
  Panel3->setVisible(options.Buninfo);
  prv->setChecked(options.Preview);
  Panel1->setVisible(options.Preview);
}

void Twgmain::gatherOptionsFromControls() {
  options.Recurse = FindFile1.IsFindSub;
  options.Buninfo = N25->isChecked();
  options.Preview = prv->isChecked();
}

bool Twgmain::shutDown() {
  if (shutDownDone_) return true;
  shutDownDone_ = true;
  gatherOptionsFromControls();
  // A settings file that cannot be written is reported, and closing still saves
  // what it can: the histories are written all the same.
  // A settings folder that still cannot be made is told once, not per file.
  if (auto problem = makeSettingsFolder(userFiles_)) {
    services_.ui->message(QString::fromStdString(*problem));
    return false;
  }
  QStringList failures;
  // A settings file of a newer version is left as it is.
  if (userFiles_.settingsWritable) {
    if (auto error = saveOptions(*ini_, options, Panel1->height())) {
      failures << QString::fromStdString(*error);
    } else {
      try {
        stampSettingsVersion(*ini_);
      } catch (const std::exception& e) {
        failures << QString::fromStdString(e.what());
      }
    }
  }
  auto saveHistory = [&](auto save, const std::filesystem::path& file, const QComboBox* box, bool unreadable) {
    if (unreadable) return;
    try {
      save(file, toUtf8List(itemsOf(box)));
    } catch (const std::exception& e) {
      failures << QString::fromStdString(e.what());
    }
  };
  saveHistory(&saveFolderHistory, userFiles_.folderHistory, fbox, folderHistoryUnreadable_);
  saveHistory(&saveKeywordHistory, userFiles_.keywordHistory, sbox, keywordHistoryUnreadable_);
  for (const QString& f : failures) services_.ui->message(f);
  return failures.isEmpty();
}

void Twgmain::closeEvent(QCloseEvent* event) {
  if (Extfind && Extfind->isRunning()) {
    // The extended run walks on this window's lists: stop it, close after it.
    closeWhenIdle_ = true;
    pendingSearch_.reset();
    Extfind->stopRun();
    event->ignore();
    return;
  }
  if (searching_) {
    // The running search uses what closing releases: stop it, let it unwind,
    // and close once it has.
    abortRun_ = true;
    stopRequest = true;
    FindFile1.Cancel = true;
    pipeline_->cancelPrefetch();
    closeWhenIdle_ = true;
    pendingSearch_.reset();
    event->ignore();
    return;
  }
  shutDown();
  event->accept();
}

void Twgmain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The stripes of the rows reach the right edge of the window.
  if (auto* list = activeList()) list->viewport()->update();
}

QString Twgmain::statusText() const { return statusPanels[2]->text(); }
void Twgmain::setStatusText(const QString& text) {
  statusPanels[2]->setText(text);
  statusPath_.clear();
}

void Twgmain::setStatusPath(const std::string& path) {
  // Bytes that are not UTF-8 show as stand-in characters; the commands get the bytes.
  statusPanels[2]->setText(QString::fromStdString(path));
  statusPath_ = path;
  statusPathShown_ = statusPanels[2]->text();
}
results::ResultList* Twgmain::activeList() const { return PageControl1->activeList(); }

void Twgmain::newSearch() {
  if (PageControl1->currentIndex() < 0) PageControl1->setCurrentIndex(0);
  runSearch(PageControl1->currentIndex());
}

void Twgmain::additionalSearch() {
  if (sbox->currentText().isEmpty()) return;
  PageControl1->CreateTab();
  PageControl1->setCurrentIndex(PageControl1->count() - 1);
  runSearch(PageControl1->currentIndex());
}

void Twgmain::runSearch(int tabIndex) {
  if (Extfind && Extfind->isRunning()) {
    // Runs never nest: the extended run stops, and this one starts after it.
    pendingSearch_ = tabIndex;
    Extfind->stopRun();
    return;
  }
  if (searching_) {
    // A new request while a search runs: the running walk stops, unwinds, and
    // then the new run starts (runs never nest).
    pendingSearch_ = tabIndex;
    abortRun_ = true;
    stopRequest = true;
    FindFile1.Cancel = true;
    pipeline_->cancelPrefetch();
    return;
  }
  searching_ = true;
  std::optional<int> next = tabIndex;
  while (next && !closeWhenIdle_) {
    abortRun_ = false;
    pendingSearch_.reset();
    const int index = *next;
    // An error (a keyword the engine rejects, a cache file that cannot be
    // written) ends the run where it is; what was prefetched goes with it.
    platform::runGuarded([&] { beginsearch(index); });
    pipeline_->cancelPrefetch();
    showProgress(true);  // after an error the status text names the file in hand
    next = pendingSearch_;
  }
  searching_ = false;
  abortRun_ = false;
  emit searchFinished();
  if (closeWhenIdle_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void Twgmain::beginsearch(int tabIndex) {
  const QString keyword = sbox->currentText();
  // 1.
  if (keyword.isEmpty()) {
    services_.ui->message(texts::kNoKeyword);
    return;
  }
  // A character Shift_JIS lacks would be searched for as "?": refuse it.
  if (const auto sjis = search::keywordToSjis(keyword); !sjis.ok()) {
    services_.ui->message(search::keywordRefusal(*sjis.problem));
    return;
  }
  // 2.
  progress_ = {};
  setStatusText(QString());
  stopRequest = false;
  // 3.
  {
    QStringList history = itemsOf(sbox);
    if (search::insertIntoHistory(history, keyword)) setItems(sbox, history);
  }
  // 4.
  SonEdit1->Clear();
  examinedFiles = 0;
  // 5.
  const QString folderText = fbox->currentText();
  if (folderText.isEmpty()) {
    services_.ui->message(texts::kNoFolder);
    return;
  }
  // 6. Without a cache folder no document can be read: say so, once, instead
  // of counting every file as unreadable.
  try {
    extract::createCacheDir();
  } catch (const std::exception& e) {
    services_.ui->message(QString::fromStdString(e.what()));
    return;
  }
  pipeline_->startRun();
  pipeline_->reuse().begin(options.Reusetext, extract::cacheDir());
  if (auto* list = activeList()) list->clear();
  setWindowTitle(QStringLiteral("Zenbrix"));
  // 7.
  {
    QStringList history = itemsOf(fbox);
    if (search::insertIntoHistory(history, folderText)) setItems(fbox, history);
  }
  // 8.
  const QStringList pieces = search::splitFolders(folderText);
  // 9.
  if (tabIndex >= 0 && tabIndex < PageControl1->count())
    PageControl1->setTabText(PageControl1->currentIndex(), search::tabCaption(keyword));
  // 10.
  FindFile1.FileMask = extract::buildMasks(options.ext, options.noexty);
  FindFile1.FollowLinks = true;  // folders reached through a link are searched too
  // 11. The stop request is not looked at between folders; a newer request or a
  // close is. Worker threads extract the texts of the files the walk will hand
  // over next, in the walk's own order.
  {
    std::vector<std::string> folders;
    if (pieces.size() == 1) {
      folders.push_back(folderText.toStdString());
    } else {
      for (const QString& piece : pieces) folders.push_back(piece.toStdString());
    }
    pipeline_->walkAhead(FindFile1, std::move(folders));
  }
  if (pieces.size() == 1) {
    FindFile1.FolderName = folderText.toStdString();
    FindFile1.Execute();
  } else {
    for (const QString& piece : pieces) {
      if (abortRun_) break;
      FindFile1.FolderName = piece.toStdString();
      FindFile1.Execute();
    }
  }
  pipeline_->cancelPrefetch();
  pipeline_->reuse().save();
  // 12.
  progress_.status.reset();
  showProgress(true);
  setStatusText(search::endMessage(examinedFiles, tabIndex));
  // Documents that could not be read gave no rows; the user hears of them once.
  const std::string report = search::failureReport(pipeline_->failures());
  if (!report.empty()) services_.ui->message(QString::fromStdString(report));
}

void Twgmain::FindFile1Find(const std::string& name, const std::string& folder, const platform::DirEntry& entry,
                            bool& cancel) {
  // 1. The activity mark.
  statusPanels[0]->setText(statusPanels[0]->text() == QStringLiteral("□") ? QStringLiteral("■") : QStringLiteral("□"));
  // 2. A folder that vanished since the walk listed it (one whose path is too
  // long to be looked at this way is still there: the walk just listed it).
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec) && ec != std::errc::filename_too_long) return;
  // 3.
  const std::string fullPath = folder + name;
  ++examinedFiles;
  progress_.status = search::searchingMessage(nativePath(fullPath));
  showProgress(false);
  cancel = stopRequest || abortRun_;
  emit fileExamined(nativePath(fullPath));
  // 4.-9. Text, cache file, scan and rows. A stop that ended the scan inside
  // the file ends the walk after it.
  pipeline_->handleFile(name, folder, entry);
  if (pipeline_->stoppedInFile()) cancel = true;
}

void Twgmain::openFolderAndSearch() {
  if (!FolderDlg1) FolderDlg1 = std::make_unique<dialogs::FolderDlg>(*services_.ui);
  if (!FolderDlg1->Execute(dialogs::FolderUse::OpenFolder)) return;
  const QString folder = FolderDlg1->FolderName;
  fbox->setEditText(folder);
  QStringList history = itemsOf(fbox);
  if (search::insertIntoHistory(history, folder)) setItems(fbox, history);
  newSearch();
}

void Twgmain::handleCopyData(const platform::CopyData& message) {
  if (message.kind == platform::kBringForwardKind) {
    // A second start of the program: the running window comes forward.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    return;
  }
  if (!options.Sentakukey || message.kind != 1) return;
  const QByteArray& block = message.data;
  const qsizetype end = block.indexOf('\0');
  const QByteArray text = end < 0 ? block : block.left(end);
  sbox->setEditText(platform::fromSjis(std::string_view(text.constData(), static_cast<size_t>(text.size()))));
}

void Twgmain::createPipeline() {
  search::SearchPipeline::Hooks hooks;
  hooks.settings = [this] {
    // The keyword is read again for each file, and may have been changed
    // since the start: one with a character Shift_JIS lacks ends the run with
    // the message a start with it gives, instead of being searched as "?".
    if (const auto sjis = search::keywordToSjis(sbox->currentText()); !sjis.ok())
      throw Error(search::keywordRefusal(*sjis.problem).toStdString());
    return currentFileSettings();
  };
  hooks.pump = [this] {
    showProgress(false);
    platform::pump();
  };
  hooks.stopRequested = [this] { return stopRequest || abortRun_; };
  hooks.addRow = [this](results::ResultRow row, const std::string& fullPath, bool hit) {
    addFoundRow(std::move(row), fullPath, hit);
  };
  hooks.control = ocxform ? &ocxform->xdoc2txt1() : nullptr;
  // The texts of the next files are extracted ahead of the walk by as many
  // worker threads as there are cores.
  pipeline_ = std::make_unique<search::SearchPipeline>(std::move(hooks), search::PrefetchLimits{});
}

search::FileSettings Twgmain::currentFileSettings() const {
  search::FileSettings s;
  s.keyword = platform::toSjis(sbox->currentText());
  s.mode = !seiki->isChecked() ? search::MatchMode::Plain
           : options.Regtype   ? search::MatchMode::Perl
                               : search::MatchMode::Awk;
  s.Casesense = options.Casesense;
  s.Zenhansense = options.Zenhansense;
  s.Histfirstonly = options.Histfirstonly;
  s.showTail = showTail;
  return s;
}

void Twgmain::addFoundRow(results::ResultRow row, const std::string& fullPath, bool hit) {
  // Rows go to whichever tab is active now.
  results::ResultList* list = activeList();
  if (!list) return;
  if (!hit) {
    list->addRow(std::move(row));
    return;
  }
  results::IconIndex& icons = PageControl1->ImageList2();
  icons.Addicon(fullPath);
  row.icon = icons.indexOf(row.fileName);
  list->addRow(std::move(row));
  progress_.rows = list->count();
  showProgress(false);
}

void Twgmain::showProgress(bool now) {
  constexpr auto kInterval = std::chrono::milliseconds(50);
  if (!progress_.rows && !progress_.status) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - progress_.shown < kInterval) return;
  progress_.shown = time;
  if (progress_.rows)
    setWindowTitle(QStringLiteral("Zenbrix (ファイル検索結果") + QString::number(*progress_.rows) +
                   QStringLiteral("件)"));
  if (progress_.status) setStatusText(*progress_.status);
  progress_.rows.reset();
  progress_.status.reset();
}

bool Twgmain::IsFormOpen(QWidget* form) {
  if (!form) return false;
  const auto windows = QApplication::topLevelWidgets();
  return std::find(windows.begin(), windows.end(), form) != windows.end();
}

void Twgmain::showOrRaise(QWidget* form) {
  if (!form->isVisible()) {
    form->show();
    return;
  }
  if (form->isMinimized()) form->showNormal();
  form->raise();
  form->activateWindow();
}

}  // namespace zen::app
