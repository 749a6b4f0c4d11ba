// Office Open XML (Word, Excel and PowerPoint 2007 and later): the package
// (relationships, the main part) and one reader per application.
#pragma once

#include "zipxml.h"

#include <string>
#include <string_view>
#include <vector>

namespace xdoc::ooxml {

struct Relationship {
  std::string id;
  std::string type;    // the last segment of the type URI ("officeDocument", "slide")
  std::string target;  // the part name it points to; empty for external targets
};
using Relationships = std::vector<Relationship>;

// The relationships of `part` ("" for the package's own), in file order;
// empty when there are none.
Relationships readRelationships(zipxml::Zip& zip, std::string_view part);
const Relationship* findId(const Relationships& rels, std::string_view id);
const Relationship* findType(const Relationships& rels, std::string_view type);

// A relationship target (relative to `source`, or absolute from the package
// root, percent-encoded) as a part name without the leading '/'.
std::string resolveTarget(std::string_view source, std::string_view target);

// Each reads the document whose main part is `main` into `out`.
void readWord(zipxml::Zip& zip, const std::string& main, zipxml::TextOut& out);
void readWorkbook(zipxml::Zip& zip, const std::string& main, zipxml::TextOut& out);
void readPresentation(zipxml::Zip& zip, const std::string& main, zipxml::TextOut& out);

// The text of a spreadsheet string with its _xHHHH_ escapes decoded.
std::string decodeEscapes(std::string_view s);

}  // namespace xdoc::ooxml
