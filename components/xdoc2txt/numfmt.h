// Spreadsheet numbers as their number format shows them, for the Office XML
// and the Excel 97-2003 workbooks alike. Format codes and results are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace xdoc::numfmt {

// The format code of a built-in format number ("" for General and numbers
// without one of their own).
std::string_view builtinCode(int id);

// What the format code shows for `value` where that is cheap to tell,
// otherwise the number as General (up to 15 significant digits). An empty
// code is General. `date1904` counts day numbers from 1904/1/1.
std::string format(double value, std::string_view code, bool date1904);

// The same for a number stored as text (an Office XML cell); text that is no
// number is given back unchanged.
std::string formatStored(std::string_view raw, std::string_view code, bool date1904);

}  // namespace xdoc::numfmt
