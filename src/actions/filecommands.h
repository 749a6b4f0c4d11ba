// The excerpt to the clipboard, and copying, moving and deleting a document.
//
// The three file commands act on the document named by the status text (the
// one last shown in the preview), not on the selected row; they touch neither
// the rows nor the status text afterwards, and report no outcome.
#pragma once

#include "actions/context.h"

namespace zen::actions {

// "ｺﾋﾟ-": the selected row's excerpt on the clipboard as text.
void copyExcerpt(const ActionContext& ctx);

// "ﾌｧｲﾙｺﾋﾟｰ": copies the document into a folder the user picks ("ｺﾋﾟｰ先ﾌｫﾙﾀﾞｰを
// 指定"), never over a file of the same name.
void copyToFolder(const ActionContext& ctx);

// "ﾌｧｲﾙ移動": the same copy into a folder picked under "移動先ﾌｫﾙﾀﾞｰを指定", then
// the source is deleted — only when the copy was made, so a failed copy
// loses nothing; a source that cannot be deleted leaves both files.
void moveToFolder(const ActionContext& ctx);

// "ﾌｧｲﾙ削除": deletes the document outright after the question
// 本当に"<path>"を削除していいですか?
void deleteDocument(const ActionContext& ctx);

}  // namespace zen::actions
