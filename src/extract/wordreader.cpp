#include "extract/wordreader.h"

#include "cfb/cfb.h"
#include "platform/encoding.h"
#include "platform/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

namespace zen::extract {
namespace {

[[noreturn]] void throwReadError(const std::filesystem::path& file, int err) {
  throw Error(file.string() + " を読み込めません (" + std::generic_category().message(err) + ")");
}

// The bytes of a document held in memory. read() copies what lies inside the
// file and reports how much that was; the caller zero-fills the rest.
class MemorySource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const { return bytes_.size(); }
  std::size_t read(std::uint64_t offset, char* out, std::size_t length) const {
    if (offset >= bytes_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(length, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string_view bytes_;
};

// An open document read with pread, so only the header fields and the text
// range are ever loaded, whatever the file's size.
class FileSource {
 public:
  explicit FileSource(const std::filesystem::path& file) : file_(file) {
    // Without blocking, and only a regular file: a FIFO or a device put in
    // a document's place must not hang the search.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throwReadError(file, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      int err = errno;
      ::close(fd_);
      throwReadError(file, err);
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(fd_);
      throwReadError(file, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd_);
      throw Error(file.string() + " は通常のファイルではないため読み込めません");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~FileSource() { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const { return size_; }
  std::size_t read(std::uint64_t offset, char* out, std::size_t length) const {
    std::size_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throwReadError(file_, errno);
      if (n == 0) break;  // end of file (it may have shrunk since fstat)
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  const std::filesystem::path& file_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Reads `length` bytes at `offset`; whatever lies past the end of the file is
// zero.
template <class Source>
void readZeroFilled(const Source& source, std::uint64_t offset, char* out, std::size_t length) {
  std::size_t got = source.read(offset, out, length);
  std::memset(out + got, 0, length - got);
}

template <class Source>
std::uint32_t readUint32(const Source& source, std::uint64_t offset) {
  unsigned char b[4];
  readZeroFilled(source, offset, reinterpret_cast<char*>(b), sizeof b);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

// Builds the output from judged blocks. Consecutive UTF-16 blocks are
// converted in one go so that a surrogate pair cut by a block border still
// becomes its character.
class TextBuilder {
 public:
  // Word 97 and later keep 8-bit text in Windows-1252 (the byte 0x93 is a
  // curly quote, not a Shift_JIS lead byte); older files in the document's
  // code page, taken as Shift_JIS.
  explicit TextBuilder(bool windows1252) : windows1252_(windows1252) {}

  void addBlock(std::string_view block) {
    std::string narrow;
    if (isWide(block, narrow)) {
      const std::size_t units = block.size() / 2;  // an odd last byte is dropped
      for (std::size_t i = 0; i < units; ++i) {
        const auto lo = static_cast<unsigned char>(block[2 * i]);
        const auto hi = static_cast<unsigned char>(block[2 * i + 1]);
        wide_.push_back(static_cast<char16_t>(lo | hi << 8));
      }
    } else {
      flushWide();
      out_ += windows1252_ ? platform::utf16ToCp932(cfb::decodeCodePage(narrow, 1252)) : narrow;
    }
  }

  // Ends a run of UTF-16 blocks (an all-zero 8-bit block stands between).
  void flushWide() {
    if (wide_.empty()) return;
    out_ += platform::utf16ToCp932(wide_);
    wide_.clear();
  }

  std::string finish() {
    flushWide();
    return std::move(out_);
  }

 private:
  // Scans the block for its 8-bit reading; true when it is to be taken as
  // UTF-16 instead. A NUL directly followed by another byte marks UTF-16, two
  // NULs in a row end the scan, and so does a block where more than about one
  // byte in ten is 0x80 or above.
  static bool isWide(std::string_view block, std::string& narrow) {
    bool zeroSeen = false;
    bool wide = false;
    std::size_t high = 0;
    narrow.reserve(block.size());
    for (char ch : block) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == 0x00) {
        if (zeroSeen) break;
        zeroSeen = true;
        continue;
      }
      if (zeroSeen) {
        wide = true;
        zeroSeen = false;
      }
      switch (c) {
        case 0x07:  // cell mark
        case 0x08:
        case 0x0B:  // line break
        case 0x0C:  // page or section break
        case 0x0D:  // paragraph mark
          narrow += "\r\n";
          break;
        default:
          if (c >= 0x80) ++high;
          narrow += ch;
      }
    }
    return wide || block.size() / (high + 1) < 10;
  }

  bool windows1252_;
  std::string out_;
  std::u16string wide_;
};

// Judges the text range [base + fcMin, base + fcMac) of `source` block by block.
template <class Source>
std::string rangeText(const Source& source, std::uint64_t base, bool windows1252) {
  const std::uint32_t fcMin = readUint32(source, base + kFcMinOffset - kWordBase);
  const std::uint32_t fcMac = readUint32(source, base + kFcMacOffset - kWordBase);
  // An fcMac below fcMin names no range at all.
  if (fcMac <= fcMin) return {};

  const std::uint64_t start = base + fcMin;
  const std::uint64_t range = fcMac - fcMin;
  const std::uint64_t fullBlocks = range / kWordBlock;
  const std::size_t lastBlock = static_cast<std::size_t>(range % kWordBlock);

  TextBuilder text(windows1252);
  char block[kWordBlock];
  for (std::uint64_t i = 0; i < fullBlocks; ++i) {
    const std::uint64_t offset = start + i * kWordBlock;
    // A full block past the end is all zeros, which reads as an empty 8-bit
    // block: a lying fcMac costs no time and no memory.
    if (offset >= source.size()) {
      text.flushWide();
      break;
    }
    readZeroFilled(source, offset, block, kWordBlock);
    text.addBlock(std::string_view(block, kWordBlock));
  }
  if (lastBlock > 0) {
    readZeroFilled(source, start + fullBlocks * kWordBlock, block, lastBlock);
    text.addBlock(std::string_view(block, lastBlock));
  }
  return text.finish();
}

// The compound-file reader's view of a source (bytes past the end are zero).
template <class Bytes>
class CompoundSource final : public cfb::Source {
 public:
  explicit CompoundSource(const Bytes& source) : source_(source) {}
  std::uint64_t size() const override { return source_.size(); }
  void read(std::uint64_t offset, std::size_t n, char* out) const override { readZeroFilled(source_, offset, out, n); }

 private:
  const Bytes& source_;
};

// Word 97 and later (nFib 0x00C1 on) write 8-bit text in Windows-1252.
constexpr std::uint16_t kFirstWord97Fib = 0x00C1;

template <class Source>
std::string wordText(const Source& source) {
  // The file information block starts the WordDocument stream, which lies
  // wherever the compound file's directory says.
  std::optional<cfb::CompoundFile> doc;
  try {
    doc.emplace(std::make_unique<CompoundSource<Source>>(source));
  } catch (const cfb::Error&) {
    // No directory to read (a bare or damaged header): the stream is taken
    // to follow the header, where small files written by Word have it.
    return rangeText(source, kWordBase, false);
  }
  const std::size_t at = doc->find("WordDocument");
  if (at == cfb::CompoundFile::kNone) return {};  // a workbook or a drawing, no Word text
  std::string stream;
  try {
    stream = doc->read(at);
  } catch (const cfb::Error&) {
    return {};  // its sectors do not add up: damage gives no text
  }
  const MemorySource word(stream);
  const bool word97 = (readUint32(word, 0) >> 16) >= kFirstWord97Fib;
  return rangeText(word, 0, word97);
}

template <class Source>
bool signature(const Source& source) {
  char head[kCompoundSignature.size()];
  if (source.read(0, head, sizeof head) < sizeof head) return false;
  return std::memcmp(head, kCompoundSignature.data(), sizeof head) == 0;
}

}  // namespace

bool hasCompoundSignature(const std::filesystem::path& file) { return signature(FileSource(file)); }

bool hasCompoundSignatureBytes(std::string_view fileBytes) { return signature(MemorySource(fileBytes)); }

std::string readWordText(const std::filesystem::path& file) {
  try {
    return wordText(FileSource(file));
  } catch (const std::bad_alloc&) {
    throw Error(file.string() + " を読み込むためのメモリが足りません");
  }
}

std::string wordTextFromBytes(std::string_view fileBytes) { return wordText(MemorySource(fileBytes)); }

}  // namespace zen::extract
