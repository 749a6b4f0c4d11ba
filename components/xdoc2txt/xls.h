// Excel 5.0 to 2003 workbooks (BIFF5, BIFF7, BIFF8): the cells of every sheet
// in sheet order, one line per row with the cells separated by TAB, then the
// sheet's text boxes and comments.
#pragma once

#include "cfb/cfb.h"

#include <string>
#include <string_view>

namespace xdoc::xls {

// The text of the workbook stream ("Workbook" or "Book") of the compound file.
// An encrypted workbook gives an empty text. Throws xdoc::Error when there is
// no workbook stream.
std::u16string text(const cfb::CompoundFile& doc);

// The text of a workbook stream's bytes. The BOF of the workbook globals tells
// the version; where it does not, a "Book" stream (`bookStream`) is Excel
// 5.0/95 and a "Workbook" stream Excel 97 or later. Damage ends the reading
// with the text found so far.
std::u16string workbookText(std::string_view stream, bool bookStream = false);

}  // namespace xdoc::xls
