#include "cfb/cfb.h"

#include "cfb/bytes.h"
#include "platform/encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

namespace cfb {
namespace {

constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderDifat = 109;
constexpr std::size_t kEntrySize = 128;

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t offset, std::size_t n, char* out) const override {
    std::size_t have = 0;
    if (offset < bytes_.size()) {
      have = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
      std::memcpy(out, bytes_.data() + offset, have);
    }
    std::memset(out + have, 0, n - have);
  }

 private:
  std::string bytes_;
};

// Reads by position, so the file is never held in memory whole: a document
// of pictures and one small text stream costs only the text stream.
class FileSource final : public Source {
 public:
  explicit FileSource(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error("cannot open " + file.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      throw Error("not a regular file: " + file.string());
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~FileSource() override { ::close(fd_); }
  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t offset, std::size_t n, char* out) const override {
    std::size_t done = 0;
    while (done < n && offset + done < size_) {
      const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Error(std::string("read error: ") + std::strerror(errno));
      if (got == 0) break;  // the file shrank while we read it
      done += static_cast<std::size_t>(got);
    }
    std::memset(out + done, 0, n - done);
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

bool isCompoundFile(std::string_view head) { return head.substr(0, kSignature.size()) == kSignature; }

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

CompoundFile CompoundFile::open(const std::filesystem::path& file) {
  return CompoundFile(std::make_unique<FileSource>(file));
}

CompoundFile CompoundFile::fromBytes(std::string bytes) {
  return CompoundFile(std::make_unique<MemorySource>(std::move(bytes)));
}

CompoundFile::CompoundFile(std::unique_ptr<Source> source) : source_(std::move(source)) {
  loadHeaderAndTables();
  loadDirectory();
}

CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile& CompoundFile::operator=(CompoundFile&&) noexcept = default;
CompoundFile::~CompoundFile() = default;

void CompoundFile::loadHeaderAndTables() {
  std::string header(512, '\0');
  if (source_->size() < 512) throw Error("too short for a compound file");
  source_->read(0, header.size(), header.data());
  if (!isCompoundFile(header)) throw Error("no compound-file signature");
  const Bytes h(header);
  if (h.u16(28) != 0xFFFE) throw Error("unknown byte order");
  sectorShift_ = h.u16(30);
  miniShift_ = h.u16(32);
  // Version 3 uses 512-byte sectors, version 4 4096; other sizes are read as
  // long as they are sane, since the layout does not depend on them.
  if (sectorShift_ < 7 || sectorShift_ > 16) throw Error("impossible sector size");
  if (miniShift_ < 2 || miniShift_ >= sectorShift_) throw Error("impossible mini sector size");
  miniCutoff_ = h.u32(56);
  if (miniCutoff_ == 0 || miniCutoff_ > (1u << 20)) miniCutoff_ = 4096;

  const std::uint64_t sectorSize = std::uint64_t{1} << sectorShift_;
  const std::uint64_t fileSize = source_->size();
  sectorCount_ = fileSize > sectorSize ? (fileSize - sectorSize + sectorSize - 1) / sectorSize : 0;
  sectorCount_ = std::min<std::uint64_t>(sectorCount_, kMaxRegular);
  const std::size_t perSector = static_cast<std::size_t>(sectorSize / 4);

  // The list of FAT sectors: 109 in the header, the rest in a chain of DIFAT
  // sectors whose last entry names the next one.
  std::vector<std::uint32_t> fatSectors;
  auto addFatSector = [&](std::uint32_t s) {
    if (s == kFree || s == kEndOfChain) return false;
    if (s >= sectorCount_) throw Error("FAT sector past the end of the file");
    fatSectors.push_back(s);
    return true;
  };
  bool more = true;
  for (std::size_t i = 0; i < kHeaderDifat && more; ++i) more = addFatSector(h.u32(76 + 4 * i));
  std::uint32_t difat = h.u32(68);
  std::vector<bool> seen(static_cast<std::size_t>(sectorCount_), false);
  std::string block(static_cast<std::size_t>(sectorSize), '\0');
  while (more && difat != kEndOfChain && difat != kFree) {
    if (difat >= sectorCount_) throw Error("DIFAT sector past the end of the file");
    if (seen[difat]) throw Error("loop in the DIFAT chain");
    seen[difat] = true;
    source_->read((std::uint64_t{difat} + 1) << sectorShift_, block.size(), block.data());
    const Bytes b(block);
    for (std::size_t i = 0; i + 1 < perSector && more; ++i) more = addFatSector(b.u32(4 * i));
    difat = b.u32(4 * (perSector - 1));
  }
  // No sector of a sound file is listed twice, and the FAT never needs more
  // entries than the file has sectors.
  const std::size_t needed = static_cast<std::size_t>((sectorCount_ + perSector - 1) / perSector);
  if (fatSectors.size() > needed) fatSectors.resize(std::max<std::size_t>(needed, 1));
  fat_.assign(fatSectors.size() * perSector, kFree);
  for (std::size_t i = 0; i < fatSectors.size();) {
    std::size_t run = 1;
    while (i + run < fatSectors.size() && fatSectors[i + run] == fatSectors[i] + run) ++run;
    std::string data(run * sectorSize, '\0');
    source_->read((std::uint64_t{fatSectors[i]} + 1) << sectorShift_, data.size(), data.data());
    const Bytes d(data);
    for (std::size_t k = 0; k < run * perSector; ++k) fat_[i * perSector + k] = d.u32(4 * k);
    i += run;
  }
  if (fat_.size() > sectorCount_) fat_.resize(static_cast<std::size_t>(sectorCount_));

  const std::uint32_t miniFatStart = h.u32(60);
  if (miniFatStart != kEndOfChain && miniFatStart != kFree) {
    const auto sectors = chain(miniFatStart, fat_, sectorCount_, UINT64_MAX, "mini FAT");
    const std::string data = readChain(sectors, sectors.size() * sectorSize);
    const Bytes d(data);
    miniFat_.resize(data.size() / 4);
    for (std::size_t k = 0; k < miniFat_.size(); ++k) miniFat_[k] = d.u32(4 * k);
  }
  firstDirSector_ = h.u32(48);
}

std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                               std::uint64_t limit, std::uint64_t wanted, const char* what) const {
  std::vector<std::uint32_t> out;
  if (wanted == 0) return out;
  std::vector<bool> seen(std::min<std::uint64_t>(table.size(), limit), false);
  std::uint32_t s = start;
  while (s != kEndOfChain && out.size() < wanted) {
    if (s == kFree && wanted == UINT64_MAX && !out.empty()) break;  // a table chain left unterminated
    if (s >= seen.size()) throw Error(std::string("sector index past the end in the ") + what + " chain");
    if (seen[s]) throw Error(std::string("loop in the ") + what + " chain");
    seen[s] = true;
    out.push_back(s);
    s = table[s];
  }
  if (wanted != UINT64_MAX && out.size() < wanted)
    throw Error(std::string("the ") + what + " chain is shorter than its size");
  return out;
}

std::string CompoundFile::readChain(const std::vector<std::uint32_t>& sectors, std::uint64_t size) const {
  const std::uint64_t sectorSize = std::uint64_t{1} << sectorShift_;
  std::string out(static_cast<std::size_t>(size), '\0');
  std::uint64_t pos = 0;
  for (std::size_t i = 0; i < sectors.size() && pos < size;) {
    std::size_t run = 1;
    while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
    const std::uint64_t n = std::min<std::uint64_t>(run * sectorSize, size - pos);
    source_->read((std::uint64_t{sectors[i]} + 1) << sectorShift_, static_cast<std::size_t>(n), out.data() + pos);
    pos += n;
    i += run;
  }
  return out;
}

void CompoundFile::loadDirectory() {
  const std::uint64_t sectorSize = std::uint64_t{1} << sectorShift_;
  const auto sectors = chain(firstDirSector_, fat_, sectorCount_, UINT64_MAX, "directory");
  const std::string data = readChain(sectors, sectors.size() * sectorSize);
  const std::size_t count = data.size() / kEntrySize;
  if (count == 0) throw Error("empty directory");
  const bool version3 = sectorShift_ == 9;
  std::vector<std::uint32_t> left(count), right(count), child(count);
  entries_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Bytes e(std::string_view(data).substr(i * kEntrySize, kEntrySize));
    Entry& entry = entries_[i];
    const std::size_t nameBytes = std::min<std::size_t>(e.u16(64), 64);
    for (std::size_t k = 0; k + 1 < nameBytes; k += 2) {
      const char16_t c = e.u16(k);
      if (c == 0) break;
      entry.name.push_back(c);
    }
    const std::uint8_t type = e.u8(66);
    entry.type = (type == 1 || type == 2 || type == 5) ? static_cast<EntryType>(type) : EntryType::Empty;
    left[i] = e.u32(68);
    right[i] = e.u32(72);
    child[i] = e.u32(76);
    entry.start = e.u32(116);
    // Version 3 files may leave junk in the high half of the size.
    entry.size = version3 ? e.u32(120) : e.u64(120);
  }
  if (entries_[0].type != EntryType::Root) throw Error("the first directory entry is not the root");

  // Each storage's children form a tree through left and right siblings. No
  // entry may be reached twice: that is a cycle (or a shared subtree).
  std::vector<bool> reached(count, false);
  reached[0] = true;
  std::deque<std::size_t> storages{0};
  while (!storages.empty()) {
    const std::size_t parent = storages.front();
    storages.pop_front();
    auto push = [&](std::vector<std::pair<std::size_t, bool>>& work, std::uint32_t id) {
      if (id == kNoStream) return;
      if (id >= count) throw Error("directory index past the end");
      if (reached[id]) throw Error("cycle in the directory");
      reached[id] = true;
      work.emplace_back(id, false);
    };
    // In-order walk: left subtree, the node, right subtree.
    std::vector<std::pair<std::size_t, bool>> work;
    push(work, child[parent]);
    while (!work.empty()) {
      auto [node, expanded] = work.back();
      work.pop_back();
      if (expanded) {
        entries_[parent].children.push_back(node);
        continue;
      }
      push(work, right[node]);
      work.emplace_back(node, true);
      push(work, left[node]);
    }
    for (std::size_t c : entries_[parent].children)
      if (entries_[c].type == EntryType::Storage) storages.push_back(c);
  }
  // Entries outside the tree are ignored; so are their types.
  for (std::size_t i = 0; i < count; ++i)
    if (!reached[i]) entries_[i].type = EntryType::Empty;
}

const std::string& CompoundFile::miniStream() const {
  if (!miniStream_) {
    const Entry& root = entries_[0];
    const std::uint64_t sectorSize = std::uint64_t{1} << sectorShift_;
    const std::uint64_t wanted = (root.size + sectorSize - 1) / sectorSize;
    if (wanted > sectorCount_) throw Error("the mini stream is larger than the file");
    const auto sectors = chain(root.start, fat_, sectorCount_, wanted, "mini stream");
    miniStream_ = readChain(sectors, root.size);
  }
  return *miniStream_;
}

std::string CompoundFile::read(std::size_t index, std::uint64_t maxBytes) const {
  const Entry& e = entries_.at(index);
  if (e.type != EntryType::Stream) throw Error("not a stream");
  if (e.size > maxBytes) throw Error("stream too large");
  if (e.size == 0) return {};
  if (e.size < miniCutoff_) {
    const std::string& mini = miniStream();
    const std::uint64_t miniSize = std::uint64_t{1} << miniShift_;
    const std::uint64_t wanted = (e.size + miniSize - 1) / miniSize;
    const auto sectors = chain(e.start, miniFat_, mini.size() / miniSize, wanted, "mini");
    std::string out;
    out.reserve(static_cast<std::size_t>(e.size));
    for (std::uint32_t s : sectors) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(miniSize, e.size - out.size()));
      out.append(mini, static_cast<std::size_t>(s * miniSize), n);
    }
    return out;
  }
  const std::uint64_t sectorSize = std::uint64_t{1} << sectorShift_;
  const std::uint64_t wanted = (e.size + sectorSize - 1) / sectorSize;
  if (wanted > sectorCount_) throw Error("stream larger than the file");
  return readChain(chain(e.start, fat_, sectorCount_, wanted, "stream"), e.size);
}

std::string CompoundFile::read(std::string_view path, std::uint64_t maxBytes) const {
  const std::size_t index = find(path);
  if (index == kNone) throw Error("no stream " + std::string(path));
  return read(index, maxBytes);
}

std::size_t CompoundFile::child(std::size_t storage, std::u16string_view name) const {
  if (storage >= entries_.size()) return kNone;
  for (std::size_t c : entries_[storage].children)
    if (sameName(entries_[c].name, name)) return c;
  return kNone;
}

std::size_t CompoundFile::find(std::string_view path) const {
  std::size_t at = kRoot;
  while (!path.empty() && at != kNone) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    at = child(at, zen::platform::utf8ToUtf16(part));
  }
  return at;
}

std::size_t CompoundFile::findAnywhere(std::u16string_view name) const {
  std::deque<std::size_t> queue{kRoot};
  while (!queue.empty()) {
    const std::size_t s = queue.front();
    queue.pop_front();
    for (std::size_t c : entries_[s].children) {
      if (entries_[c].type == EntryType::Stream && sameName(entries_[c].name, name)) return c;
      if (entries_[c].type == EntryType::Storage) queue.push_back(c);
    }
  }
  return kNone;
}

bool CompoundFile::hasStream(std::string_view path) const {
  const std::size_t i = find(path);
  return i != kNone && entries_[i].type == EntryType::Stream;
}

std::u16string decodeCodePage(std::string_view bytes, int codePage) {
  using zen::platform::convert;
  auto fromUtf16 = [](std::string_view b) {
    std::u16string out(b.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] =
          static_cast<char16_t>(static_cast<unsigned char>(b[2 * i]) | (static_cast<unsigned char>(b[2 * i + 1]) << 8));
    return out;
  };
  if (codePage == 1200) return fromUtf16(bytes);
  if (codePage == 932) return zen::platform::cp932ToUtf16(bytes);
  bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) return std::u16string(bytes.begin(), bytes.end());
  const char* name = nullptr;
  switch (codePage) {
    case 874: name = "CP874"; break;
    case 936: name = "CP936"; break;
    case 949: name = "CP949"; break;
    case 950: name = "CP950"; break;
    case 1250: name = "CP1250"; break;
    case 1251: name = "CP1251"; break;
    case 1253: name = "CP1253"; break;
    case 1254: name = "CP1254"; break;
    case 1255: name = "CP1255"; break;
    case 1256: name = "CP1256"; break;
    case 1257: name = "CP1257"; break;
    case 1258: name = "CP1258"; break;
    case 437: name = "CP437"; break;
    case 850: name = "CP850"; break;
    case 10000:
    case 32768: name = "MACINTOSH"; break;
    case 65001: name = "UTF-8"; break;
    default: name = "CP1252"; break;
  }
  return fromUtf16(convert(bytes, name, "UTF-16LE"));
}

}  // namespace cfb
