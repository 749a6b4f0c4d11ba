// PDF component: version, text and document information of PDF files, backed
// by poppler-cpp. Every entry point turns failures into result codes; nothing
// is thrown across the C boundary.
#include "pdftool.h"

#include "pdftext.h"
#include "platform/encoding.h"
#include "regular_file.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#define ZEN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Result {
  kOk = 0,
  kBadArgument = 1,
  kCannotLoad = 2,
  kLocked = 3,
  kCannotWrite = 4,
  kInternal = 5,
  kTooLarge = PDFTOOL_TOO_LARGE,
};

// Field sizes of the information record, NUL included.
constexpr std::size_t kTextField = 513;
constexpr std::size_t kDateField = 21;
constexpr std::size_t kCreatedOffset = 6 * kTextField;
static_assert(kCreatedOffset + 2 * kDateField == PDFTOOL_INFO_SIZE);

std::unique_ptr<poppler::document> load(const char* path) {
  if (!path) return nullptr;
  // A document that needs a password we do not have gives nothing.
  return pdftext::load(path, false).document;
}

// Loaded documents by handle. poppler documents are not safe for use from two
// threads at once, so every use happens under the lock.
std::mutex gMutex;
std::map<int, std::unique_ptr<poppler::document>> gDocuments;
int gLastHandle = 0;

std::string toCp932(const poppler::ustring& text) {
  return zen::platform::utf16ToCp932(std::u16string(text.begin(), text.end()));
}

// Writes beside the target and renames, so the target is either the whole
// text or absent (or left as it was).
bool writeWhole(const std::string& target, const std::string& bytes) {
  // Created like any other file (mode 0666 less the umask), under a name no
  // other writer uses.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".part" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = done == bytes.size();
  if (close(fd) != 0 || !written || std::rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Copies Shift_JIS text into a NUL-terminated field, cut before a character
// that would not fit whole.
void putField(char* field, std::size_t size, const std::string& sjis) {
  std::size_t end = 0;
  while (end < sjis.size()) {
    const std::size_t width = zen::platform::isSjisLead(static_cast<unsigned char>(sjis[end])) ? 2 : 1;
    if (end + width > size - 1 || end + width > sjis.size()) break;
    end += width;
  }
  std::memcpy(field, sjis.data(), end);
  field[end] = '\0';
}

std::string formatDate(time_t when) {
  if (when == static_cast<time_t>(-1)) return {};
  std::tm local{};
  if (!localtime_r(&when, &local)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

// The version from the file header "%PDF-x.y", which a reader finds within the
// first kilobyte. Reading the header alone keeps this cheap for every .pdf a
// search meets.
ZEN_EXPORT int GetPDFVersion(const char* path) {
  try {
    const zen::component::RegularFile in(path);  // never a FIFO or a device
    if (!in.ok()) return 0;
    char head[1024];
    const long got = in.read(0, head, sizeof head);
    if (got <= 0) return 0;
    const std::string_view text(head, static_cast<std::size_t>(got));
    const std::size_t at = text.find("%PDF-");
    if (at == std::string_view::npos || at + 8 > text.size()) return 0;
    const char major = text[at + 5], dot = text[at + 6], minor = text[at + 7];
    if (major < '1' || major > '9' || dot != '.' || minor < '0' || minor > '9') return 0;
    return (major - '0') * 10 + (minor - '0');
  } catch (...) {
    return 0;
  }
}

ZEN_EXPORT int LoadPDF(const char* path) {
  try {
    std::unique_ptr<poppler::document> doc = load(path);
    if (!doc) return 0;
    std::lock_guard lock(gMutex);
    do {
      gLastHandle = gLastHandle == INT_MAX ? 1 : gLastHandle + 1;
    } while (gDocuments.count(gLastHandle));
    gDocuments.emplace(gLastHandle, std::move(doc));
    return gLastHandle;
  } catch (...) {
    return 0;
  }
}

ZEN_EXPORT int GetPDFPageCount(int handle) {
  try {
    std::lock_guard lock(gMutex);
    const auto it = gDocuments.find(handle);
    return it == gDocuments.end() ? 0 : it->second->pages();
  } catch (...) {
    return 0;
  }
}

ZEN_EXPORT int GetPDFText(const char* pdfPath, const char* textPath) {
  try {
    if (!pdfPath || !textPath || !*textPath) return kBadArgument;
    const pdftext::Loaded loaded = pdftext::load(pdfPath);
    if (!loaded.document) return kCannotLoad;
    // Reading order, one line per text line; each page starts on a new line.
    const std::string out = zen::platform::utf16ToCp932(pdftext::text(loaded));
    return writeWhole(textPath, out) ? kOk : kCannotWrite;
  } catch (const pdftext::TooLarge&) {
    return kTooLarge;  // no text file: the document is not read at all
  } catch (const std::bad_alloc&) {
    return kTooLarge;
  } catch (...) {
    return kInternal;
  }
}

ZEN_EXPORT int GetPDFInfo(int handle, char* record) {
  try {
    if (!record) return kBadArgument;
    std::memset(record, 0, PDFTOOL_INFO_SIZE);
    std::lock_guard lock(gMutex);
    const auto it = gDocuments.find(handle);
    if (it == gDocuments.end()) return kBadArgument;
    const poppler::document& doc = *it->second;
    static const char* const kKeys[] = {"Title", "Subject", "Author", "Keywords", "Creator", "Producer"};
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
      putField(record + i * kTextField, kTextField, toCp932(doc.info_key(kKeys[i])));
    putField(record + kCreatedOffset, kDateField, formatDate(doc.info_date_t("CreationDate")));
    putField(record + kCreatedOffset + kDateField, kDateField, formatDate(doc.info_date_t("ModDate")));
    return kOk;
  } catch (...) {
    return kInternal;
  }
}

ZEN_EXPORT void FreePDF(int handle) {
  try {
    std::unique_ptr<poppler::document> doc;
    {
      std::lock_guard lock(gMutex);
      const auto it = gDocuments.find(handle);
      if (it == gDocuments.end()) return;
      doc = std::move(it->second);
      gDocuments.erase(it);
    }
  } catch (...) {
  }
}
