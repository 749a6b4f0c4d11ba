// The document text control reads many formats; each family of formats is one
// small extractor that registers itself here. An extractor is a pure function
// of the file: no global state, safe on several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xdoc {

// What the dispatcher knows of a file before choosing a family.
struct FileHead {
  std::filesystem::path path;  // as the caller named it; for messages
  std::string extension;       // lower-case, with the dot (".docx"); empty when none
  std::string head;            // the first bytes of the file (up to kHeadBytes)
  std::uint64_t size = 0;
  // The regular file that was checked and read from, kept open while the
  // family reads it, and a name that opens that very file (/proc/self/fd/N):
  // a FIFO or device put in the path's place meanwhile is never opened.
  std::shared_ptr<const void> opened;
  std::filesystem::path source;

  // What a family opens to read the file.
  const std::filesystem::path& openPath() const { return source.empty() ? path : source; }
};

inline constexpr std::size_t kHeadBytes = 8192;

// A reason a document could not be read, as a sentence for the user (UTF-8).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Family {
  const char* name;
  // True when the bytes show that the file belongs to this family, whatever
  // its extension says (a zip, a compound file, "%PDF-", "{\rtf"). May be null.
  bool (*detect)(const FileHead& file);
  // Extensions (lower-case, with the dot) read by this family when no family
  // recognises the content.
  std::vector<std::string> extensions;
  // The whole text of the document. Throws xdoc::Error (or any std::exception)
  // when the file cannot be read.
  std::u16string (*extract)(const FileHead& file);
  // Among families whose detect() says yes, the higher priority wins.
  int priority = 0;
};

// Called from a static object in each family's source file.
struct Registration {
  explicit Registration(Family family);
};

const std::vector<Family>& families();

// Chooses the family: by content first, then by extension; null when none fits.
const Family* chooseFamily(const FileHead& file);

// Reads the head of a file; throws xdoc::Error when it cannot be opened.
FileHead readHead(const std::filesystem::path& path);

// The whole text of a document, or an empty text when no family reads it.
std::u16string extractText(const std::filesystem::path& path);

}  // namespace xdoc
