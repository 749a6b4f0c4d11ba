#include "search/findfile.h"

#include "extract/textreader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdint>

#include <set>
#include <utility>

namespace zen::search {

namespace {

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// "*" is any run of characters (also none), "?" exactly one.
bool wildcardMatch(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::pair<std::string_view, std::string_view> splitAtLastDot(std::string_view s) {
  const size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

struct Listed {
  std::string name;
  unsigned char type;  // d_type
};

// A folder's identity: the same folder reached by two paths (a symbolic link
// and its target, or a link back up the tree) has one.
using FolderId = std::pair<dev_t, ino_t>;

// The whole listing of one folder, in the order readdir gives it, unless the
// folder was entered before in this walk (`entered` then stays as it was and
// the listing is empty). Reading it at once keeps one descriptor open at a
// time however deep the tree goes; a folder that cannot be opened lists as
// empty.
std::vector<Listed> listFolder(const std::string& folder, std::set<FolderId>& entered) {
  std::vector<Listed> entries;
  const int fd = extract::openLongPath(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return entries;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !entered.insert({st.st_dev, st.st_ino}).second) {
    ::close(fd);
    return entries;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return entries;
  }
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), e->d_type});
  }
  closedir(dir);
  return entries;
}

enum class Kind { File, Directory, Other };

// stat (or lstat) for a path of any length: one longer than the system takes
// is looked at through a descriptor opened folder by folder.
int statLong(const std::string& path, struct stat& st, bool follow) {
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) return 0;
  if (errno != ENAMETOOLONG) return -1;
  const int fd = extract::openLongPath(path, O_PATH | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  const int rc = ::fstat(fd, &st);
  ::close(fd);
  return rc;
}

// platform::readDirEntry, also for a path longer than the system takes.
bool readEntry(const std::string& path, platform::DirEntry& entry) {
  if (platform::readDirEntry(path, entry)) return true;
  if (path.size() < PATH_MAX) return false;
  const int fd = extract::openLongPath(path, O_PATH);
  if (fd < 0) return false;
  struct statx sx {};
  const int rc = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx);
  ::close(fd);
  if (rc != 0) return false;
  auto time = [](const struct statx_timestamp& t) { return platform::fileTimeFromUnix(t.tv_sec, t.tv_nsec); };
  entry.isDirectory = S_ISDIR(sx.stx_mode);
  entry.size = entry.isDirectory ? 0 : sx.stx_size;
  entry.lastWriteTime = time(sx.stx_mtime);
  entry.lastAccessTime = time(sx.stx_atime);
  entry.creationTime = (sx.stx_mask & STATX_BTIME) ? time(sx.stx_btime) : entry.lastWriteTime;
  return true;
}

// Symbolic links are judged by their target: a link to a folder is a folder
// when links are followed (the walk enters each folder once, so a link back up
// the tree cannot make it walk in a circle), and nothing otherwise. Pipes,
// sockets and devices are no documents (reading a pipe would block the search).
Kind classify(const std::string& fullPath, unsigned char type, bool followLinks) {
  switch (type) {
    case DT_REG: return Kind::File;
    case DT_DIR: return Kind::Directory;
    case DT_LNK: break;
    case DT_UNKNOWN: {
      struct stat st {};
      if (statLong(fullPath, st, false) != 0) return Kind::Other;
      if (S_ISREG(st.st_mode)) return Kind::File;
      if (S_ISDIR(st.st_mode)) return Kind::Directory;
      if (!S_ISLNK(st.st_mode)) return Kind::Other;
      break;
    }
    default: return Kind::Other;
  }
  struct stat target {};
  if (statLong(fullPath, target, true) != 0) return Kind::Other;  // dangling link
  if (S_ISDIR(target.st_mode)) return followLinks ? Kind::Directory : Kind::Other;
  return S_ISREG(target.st_mode) ? Kind::File : Kind::Other;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  const std::string n = upperAscii(name);
  const std::string m = upperAscii(mask);
  const auto [nameBase, nameExt] = splitAtLastDot(n);
  const auto [maskBase, maskExt] = splitAtLastDot(m);
  if (nameBase.empty() || maskBase.empty()) return false;
  return wildcardMatch(nameBase, maskBase) && wildcardMatch(nameExt, maskExt);
}

bool TFindFile::accepts(const std::string& name) const {
  if (FileMask.empty()) return true;
  for (const std::string& mask : FileMask)
    if (MatchesMask(name, mask)) return true;
  return false;
}

bool TFindFile::passesDateFilter(const platform::DirEntry& entry) const {
  if (CheckTimeIs == TimeCheck::tmNone) return true;
  platform::FileTime time = entry.creationTime;
  if (CheckTimeKind == TimeKind::tmLastWrite) time = entry.lastWriteTime;
  if (CheckTimeKind == TimeKind::tmLastAccess) time = entry.lastAccessTime;
  const platform::DateValue date = platform::FileTimeToDate(time);
  return CheckTimeIs == TimeCheck::tmOlder ? date < CheckedTime : date > CheckedTime;
}

void TFindFile::pump() {
  if (OnPump) OnPump();
}

void TFindFile::Execute() {
  if (FolderName.empty()) return;
  Cancel = false;

  std::string root = FolderName;
  if (root.back() == '/') root.pop_back();
  root += '/';  // "/" itself stays "/"

  // One frame per open level instead of recursion, so a very deep tree cannot
  // overflow the stack. A set cancel flag ends each level at its next entry,
  // after that entry's pump, as a recursive walk would.
  struct Frame {
    std::string folder;
    std::vector<Listed> entries;
    size_t next = 0;
  };
  std::vector<Frame> levels;
  std::set<FolderId> entered;  // every folder this walk has listed
  if (OnFolder) OnFolder(root);
  levels.push_back({root, listFolder(root, entered)});

  while (!levels.empty()) {
    Frame& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const Listed entry = std::move(level.entries[level.next++]);
    const std::string folder = level.folder;  // `level` may move when a subfolder is entered

    pump();
    if (Cancel) {
      levels.pop_back();
      continue;
    }

    const std::string fullPath = folder + entry.name;
    const Kind kind = classify(fullPath, entry.type, FollowLinks);
    if (kind == Kind::Directory) {
      if (IsFindSub && entry.name.front() != '.') {
        std::string sub = fullPath + '/';
        if (OnFolder) OnFolder(sub);
        std::vector<Listed> listing = listFolder(sub, entered);
        levels.push_back({std::move(sub), std::move(listing)});
      }
      continue;
    }
    if (kind != Kind::File || !accepts(entry.name)) continue;

    platform::DirEntry found;
    found.name = entry.name;
    if (!readEntry(fullPath, found)) continue;  // gone since the listing
    found.name = entry.name;
    found.isDirectory = false;
    if (!passesDateFilter(found)) continue;
    if (OnFind) OnFind(entry.name, folder, found, Cancel);
  }
}

}  // namespace zen::search
