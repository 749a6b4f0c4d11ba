// One hit in a result list, as the search makes it. The row is the only record of a result: the
// preview, the information pane, the actions and the saved list all read it.
#pragma once

#include <cstddef>
#include <string>

namespace zen::search {

struct ResultRow {
  // Column 0: the excerpt as the document's Shift_JIS bytes, kept raw so that
  // copying or saving it loses nothing (an excerpt may even end in half a
  // double-byte character).
  std::string excerpt;
  // Columns 1 to 6, UTF-8: file name, size ("123 KB"), last write time
  // ("yy/mm/dd hh:nn"), hit number within the file, line number (from 0) and
  // the folder, which ends with the native separator.
  std::string fileName, size, date, hitNumber, lineNumber, folder;
  // Position in the shared icon list; -1 for rows listed without a keyword.
  int icon = -1;
  // Where the hit lies in the excerpt (byte offset and length), for an
  // excerpt cut shorter around it.
  std::size_t hitOffset = 0, hitLength = 0;
};

// The document's path: the folder followed by the file name. The folder is
// meant to end with the separator already; one is added only when it does not,
// so a folder written without it still names the right file.
inline std::string fullPath(const ResultRow& row) {
  if (row.folder.empty() || row.folder.back() == '/') return row.folder + row.fileName;
  return row.folder + '/' + row.fileName;
}

}  // namespace zen::search

// The result lists, the preview and the actions know it by this name.
namespace zen::results {
using search::fullPath;
using search::ResultRow;
}  // namespace zen::results
