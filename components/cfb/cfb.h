// The compound-file reader: the container of Word, Excel and PowerPoint
// 97-2003 documents, Ichitaro 8+ documents and of the summary property sets.
// One reader for the document text control and the program alike.
//
// Hostile files end in cfb::Error, never in a crash or a hang: every sector
// index is checked against the file, every chain and the directory tree are
// walked with a visited set, and no size is trusted before the sectors behind
// it have been found, so the memory a stream takes is bounded by the file.
//
// A CompoundFile is used by one thread at a time; separate objects over the
// same file are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cfb {

// The file is no compound file, or it is damaged. what() is an English phrase
// for logs; callers that show it to a user wrap it in a sentence of their own.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The signature every compound file starts with.
inline constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// Whether `head` (the first bytes of a file) starts with the signature.
bool isCompoundFile(std::string_view head);

enum class EntryType : std::uint8_t { Empty = 0, Storage = 1, Stream = 2, Root = 5 };

struct Entry {
  std::u16string name;
  EntryType type = EntryType::Empty;
  std::uint64_t size = 0;
  std::uint32_t start = 0;
  std::vector<std::size_t> children;  // storages only: the entries inside, in directory order
};

// Where the bytes come from: a file read by position, or bytes in memory.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // Reads `n` bytes at `offset` into `out`; bytes past the end read as zero.
  virtual void read(std::uint64_t offset, std::size_t n, char* out) const = 0;
};

class CompoundFile {
 public:
  // Throws cfb::Error when the file cannot be opened or is no (sound)
  // compound file.
  static CompoundFile open(const std::filesystem::path& file);
  static CompoundFile fromBytes(std::string bytes);
  explicit CompoundFile(std::unique_ptr<Source> source);

  CompoundFile(CompoundFile&&) noexcept;
  CompoundFile& operator=(CompoundFile&&) noexcept;
  ~CompoundFile();

  static constexpr std::size_t kRoot = 0;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  const std::vector<Entry>& entries() const { return entries_; }
  const Entry& entry(std::size_t index) const { return entries_.at(index); }

  // The entry named by a '/'-separated path of UTF-8 names under the root
  // ("ObjectPool/_1234/WordDocument"); names match without regard to ASCII
  // letter case, as on Windows. kNone when there is none.
  std::size_t find(std::string_view path) const;
  // The child of `storage` with this name, or kNone.
  std::size_t child(std::size_t storage, std::u16string_view name) const;
  // The first stream of this name anywhere in the tree (breadth first), or kNone.
  std::size_t findAnywhere(std::u16string_view name) const;
  bool hasStream(std::string_view path) const;

  // The whole stream. Throws cfb::Error when its sectors do not add up to its
  // size (a loop, an index past the end, a chain that ends early). Streams
  // larger than `maxBytes` are refused the same way.
  std::string read(std::size_t stream, std::uint64_t maxBytes = kDefaultMaxStream) const;
  std::string read(std::string_view path, std::uint64_t maxBytes = kDefaultMaxStream) const;

  static constexpr std::uint64_t kDefaultMaxStream = std::uint64_t{1} << 31;

 private:
  std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table, std::uint64_t limit,
                                   std::uint64_t wanted, const char* what) const;
  std::string readChain(const std::vector<std::uint32_t>& sectors, std::uint64_t size) const;
  void loadHeaderAndTables();
  void loadDirectory();
  const std::string& miniStream() const;

  std::unique_ptr<Source> source_;
  unsigned sectorShift_ = 9;
  unsigned miniShift_ = 6;
  std::uint32_t miniCutoff_ = 4096;
  std::uint32_t firstDirSector_ = 0;
  std::uint64_t sectorCount_ = 0;  // sectors the file holds after its header
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
  std::vector<Entry> entries_;
  mutable std::optional<std::string> miniStream_;
};

// Compare names as Windows does for compound-file entries (ASCII letters
// without regard to case).
bool sameName(std::u16string_view a, std::u16string_view b);

// Text in a Windows code page (932, 1252, 1200 for UTF-16LE, ...) to UTF-16.
// Unknown code pages are read as 1252; what cannot be converted becomes "?".
std::u16string decodeCodePage(std::string_view bytes, int codePage);

}  // namespace cfb
