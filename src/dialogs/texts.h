// The dialogs' own captions and messages, kept in one place.
#pragma once

#include <QString>

namespace zen::dialogs::texts {

// Folder picker
inline const QString kPickerCaption = QStringLiteral("ﾌｫﾙﾀﾞの指定");
inline const QString kOk = QStringLiteral("OK");
inline const QString kCancel = QStringLiteral("ｷｬﾝｾﾙ");

// Single-folder dialog titles, one per use
inline const QString kOpenFolderTitle = QStringLiteral("開くﾌｫﾙﾀﾞｰを選択してください");
inline const QString kCopyTargetTitle = QStringLiteral("ｺﾋﾟｰ先ﾌｫﾙﾀﾞｰを指定");
inline const QString kMoveTargetTitle = QStringLiteral("移動先ﾌｫﾙﾀﾞｰを指定");

// About box
inline const QString kAboutCaption = QStringLiteral("バージョン情報");
inline const QString kProductName = QStringLiteral("Zenbrix");
inline const QString kVersion = QStringLiteral("バージョン番号：Ver. 0.971β");
// The project's web page, shown and opened by the About box.
// The project's web address: the About box's link. The package's metadata
// names the same address.
inline const QString kHomePage = QStringLiteral("https://zenbrix.example.org/");

// Help
inline const QString kHelpMissing = QStringLiteral("ﾍﾙﾌﾟﾌｧｲﾙが見つかりません");

// Options dialog
inline const QString kOptionsCaption = QStringLiteral("ｵﾌﾟｼｮﾝ");
inline const QString kPageBasic = QStringLiteral("基本設定");
inline const QString kPageView = QStringLiteral("表示");
inline const QString kPageFiles = QStringLiteral("対象ﾌｧｲﾙ");
inline const QString kGroupMode = QStringLiteral("ﾓｰﾄﾞ");
inline const QString kCasesense = QStringLiteral("大文字と小文字を区別する");
inline const QString kZenhansense = QStringLiteral("全角と半角を区別する");
inline const QString kSubfind = QStringLiteral("ｻﾌﾞﾌｫﾙﾀﾞも検索");
inline const QString kGroupHistory = QStringLiteral("履歴ｸﾘｱ");
inline const QString kClearFolders = QStringLiteral("検索ﾌｫﾙﾀﾞﾞ");
inline const QString kClearKeywords = QStringLiteral("検索ｷｰﾜｰﾄﾞ");
inline const QString kGroupRegex = QStringLiteral("正規表現");
inline const QString kAwkStyle = QStringLiteral("Awk風");
inline const QString kPerlStyle = QStringLiteral("Perl風");
inline const QString kGroupCache = QStringLiteral("ｷｬｯｼｭﾌｧｲﾙ");
inline const QString kDeleteAll = QStringLiteral("全削除");
inline const QString kReusetext = QStringLiteral("変更のない文書は前回の抽出テキストを使う");
inline const QString kGroupStartFolder = QStringLiteral("起動時ﾌｫﾙﾀﾞ");
inline const QString kOpenAtStart = QStringLiteral("起動時にﾌｫﾙﾀﾞを開く");
inline const QString kGroupFileDate = QStringLiteral("ﾌｧｲﾙの日付");
inline const QString kTimeCreate = QStringLiteral("作成");
inline const QString kTimeLastWrite = QStringLiteral("最終更新");
inline const QString kTimeLastAccess = QStringLiteral("最終ｱｸｾｽ");
inline const QString kGa = QStringLiteral("が");
inline const QString kNoDateFilter = QStringLiteral("---");
inline const QString kOlder = QStringLiteral("より前");
inline const QString kNewer = QStringLiteral("より後");
inline const QString kNoFile = QStringLiteral("のﾌｧｲﾙ");
inline const QString kGroupXdoc = QStringLiteral("XDOC2TXT");
inline const QString kXdocInstalled = QStringLiteral("XDOC2TXTインストール済");
inline const QString kXdocMissing = QStringLiteral("XDOC2TXT未インストール");
inline const QString kGroupFont = QStringLiteral("ﾌｫﾝﾄ");
inline const QString kFontKeyword = QStringLiteral("ﾌｧｲﾙ情報");
inline const QString kFontPreview = QStringLiteral("ﾌﾟﾚﾋﾞｭｰﾃｷｽﾄ");
inline const QString kFontInfo = QStringLiteral("ﾌﾟﾚﾋﾞｭｰｷｰﾜｰﾄﾞ");
inline const QString kGroupPreviewSize = QStringLiteral("ﾌﾟﾚﾋﾞｭｰﾌｧｲﾙﾌｧｲｽﾞ上限");
inline const QString kKB = QStringLiteral("KB");
inline const QString kHitFirstOnly = QStringLiteral("最初のﾋｯﾄのみ表示");
inline const QString kGroupFileTypes = QStringLiteral("検索対象ﾌｧｲﾙﾀｲﾌﾟ");
inline const QString kNoext = QStringLiteral("拡張子がなくても検索する");

// Font dialog
inline const QString kFontCaption = QStringLiteral("フォント");
inline const QString kFontFace = QStringLiteral("フォント名(&F):");
inline const QString kFontStyle = QStringLiteral("スタイル(&Y):");
inline const QString kFontSize = QStringLiteral("サイズ(&S):");
inline const QString kFontRegular = QStringLiteral("標準");
inline const QString kFontItalic = QStringLiteral("斜体");
inline const QString kFontBold = QStringLiteral("太字");
inline const QString kFontBoldItalic = QStringLiteral("太字 斜体");
inline const QString kFontEffects = QStringLiteral("文字飾り");
inline const QString kFontStrikeOut = QStringLiteral("取り消し線(&K)");
inline const QString kFontUnderline = QStringLiteral("下線(&U)");
inline const QString kFontColor = QStringLiteral("色(&C):");
inline const QString kFontCustomColor = QStringLiteral("カスタム");
inline const QString kFontSample = QStringLiteral("サンプル");

}  // namespace zen::dialogs::texts
