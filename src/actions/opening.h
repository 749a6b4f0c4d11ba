// Opening found files from the result list's context menu: the extracted text
// in the text editor, the document with its associated application, and a
// word-processor document at the row's hit through automation.
#pragma once

#include "actions/context.h"

namespace zen::actions {

// "ﾃｷｽﾄｴﾃﾞｨﾀで起動": opens the selected row's cache text with the program
// registered for text files; nothing when the text is not in the cache.
void openTextInEditor(const ActionContext& ctx);

// "関連アプリから起動": opens the selected row's document with its associated
// application. A document in use (or gone) is refused with the path followed
// by "は既に開かれています".
void openWithApplication(const ActionContext& ctx);

// "Wordから起動後、検索位置へ": a ".pdf" goes to the shell; a ".doc" (spelled
// exactly so) is opened in the word processor with the row's hit selected: the
// keyword is searched from the start of the text as many times as the row's
// hit number says. Anything else, and a row without a hit number, does
// nothing. Automation errors are raised as zen::Error.
void openAtHitInWordProcessor(const ActionContext& ctx);

}  // namespace zen::actions
