// The texts the actions on found files show, kept in one place.
#pragma once

#include <QString>

namespace zen::actions::texts {

// Opening found files
inline const QString kAlreadyOpen = QStringLiteral("は既に開かれています");  // after the path

// Deleting the previewed document: kDeleteAsk + '"' + path + '"' + kDeleteAsk2
inline const QString kDeleteAsk = QStringLiteral("本当に");
inline const QString kDeleteAsk2 = QStringLiteral("を削除していいですか?");

// Saving
inline const QString kNothingToSave = QStringLiteral("保存する検索結果がありません");
inline const QString kNothingToConvert = QStringLiteral("検索結果がないと変換できません");
inline const QString kListFilter = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ|*.txt|すべてのﾌｧｲﾙ|*.*");
inline const QString kListFileName = QStringLiteral("filelist.txt");
// "選択文書保存" onto a name that is taken: '"' + path + '"' + kNotOverwritten
inline const QString kNotOverwritten = QStringLiteral("は既にあるため保存しませんでした");
// The batch conversion's closing message: "3/5" + kConverted + '"' + folder + '"' + kConverted2
inline const QString kConverted = QStringLiteral("ﾌｧｲﾙをﾃｷｽﾄ変換し");
inline const QString kConverted2 = QStringLiteral("に保存しました");

// The output-folder dialog
inline const QString kOutFolderCaption = QStringLiteral("出力先ﾌｫﾙﾀﾞの指定");
inline const QString kOk = QStringLiteral("OK");
inline const QString kCancel = QStringLiteral("ｷｬﾝｾﾙ");

}  // namespace zen::actions::texts
