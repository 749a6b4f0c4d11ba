// The document text control: path in, whole text out as UTF-16. The family of
// a file is chosen by its content where the extension lies.
#include "xdoc2txt.h"

#include "family.h"
#include "regular_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace xdoc {
namespace {

std::vector<Family>& registry() {
  static std::vector<Family> all;
  return all;
}

std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace

Registration::Registration(Family family) { registry().push_back(std::move(family)); }

const std::vector<Family>& families() { return registry(); }

const Family* chooseFamily(const FileHead& file) {
  const Family* best = nullptr;
  for (const Family& f : registry())
    if (f.detect && f.detect(file) && (!best || f.priority > best->priority)) best = &f;
  if (best) return best;
  for (const Family& f : registry())
    if (std::find(f.extensions.begin(), f.extensions.end(), file.extension) != f.extensions.end()) return &f;
  return nullptr;
}

FileHead readHead(const std::filesystem::path& path) {
  FileHead file;
  file.path = path;
  file.extension = lowerExtension(path);
  // Opened without blocking and kept only when it is a regular file: a FIFO
  // or a device given by path must not hang the search.
  auto opened = std::make_shared<const zen::component::RegularFile>(path.c_str());
  if (opened->notRegular()) throw Error(path.string() + " は通常のファイルではありません");
  if (!opened->ok()) throw Error(path.string() + " を開けません");
  file.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, opened->size())));
  const long got = opened->read(0, file.head.data(), file.head.size());
  if (got < 0) throw Error(path.string() + " を読めません");
  file.head.resize(static_cast<std::size_t>(got));
  file.size = opened->size();
  file.source = opened->name();
  file.opened = std::move(opened);
  return file;
}

std::u16string extractText(const std::filesystem::path& path) {
  const FileHead file = readHead(path);
  const Family* family = chooseFamily(file);
  if (!family) return {};
  try {
    return family->extract(file);
  } catch (const Error& e) {
    // A message names the file as the caller did, not by its descriptor.
    std::string message = e.what();
    const std::string source = file.source.string();
    if (source.empty() || source == path.string()) throw;
    for (std::size_t at = message.find(source); at != std::string::npos; at = message.find(source, at))
      message.replace(at, source.size(), path.string());
    throw Error(message);
  }
}

}  // namespace xdoc

namespace {
void writeError(char* error, size_t errorSize, const char* text) {
  if (!error || errorSize == 0) return;
  size_t n = std::min(errorSize - 1, std::strlen(text));
  // Never cut a UTF-8 character in two.
  while (n > 0 && n < std::strlen(text) && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(error, text, n);
  error[n] = '\0';
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int Xdoc2TxtExtract(const char* path, uint16_t** text, size_t* length,
                                                                      char* error, size_t errorSize) {
  if (text) *text = nullptr;
  if (length) *length = 0;
  writeError(error, errorSize, "");
  if (!path || !text || !length) {
    writeError(error, errorSize, "invalid arguments");
    return 2;
  }
  try {
    const std::u16string result = xdoc::extractText(path);
    auto* out = static_cast<uint16_t*>(std::malloc((result.size() + 1) * sizeof(uint16_t)));
    if (!out) throw std::bad_alloc();
    std::memcpy(out, result.data(), result.size() * sizeof(uint16_t));
    out[result.size()] = 0;
    *text = out;
    *length = result.size();
    return 0;
  } catch (const std::bad_alloc&) {
    writeError(error, errorSize, (std::string(path) + ": メモリが足りません").c_str());
  } catch (const std::exception& e) {
    writeError(error, errorSize, e.what());
  } catch (...) {
    writeError(error, errorSize, (std::string(path) + ": 不明なエラー").c_str());
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) void Xdoc2TxtFree(uint16_t* text) { std::free(text); }
