// zenbrix-grep: the same walk, pipeline and matchers as the window, printing
// one line per result row (the seven columns separated by TAB) for scripts and
// for measuring.
#include "extract/cache.h"
#include "extract/documentcontrol.h"
#include "extract/filetypes.h"
#include "extract/nkf.h"
#include "extract/rtfconv_binding.h"
#include "platform/encoding.h"
#include "platform/filetime.h"
#include "platform/registry.h"
#include "search/findfile.h"
#include "search/keyword.h"
#include "search/matchsjis.h"
#include "search/pipeline.h"
#include "search/searchrun.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char kUsage[] =
    "usage: zenbrix-grep [options] KEYWORD FOLDER...\n"
    "Searches the documents in each FOLDER for KEYWORD and prints one line per hit:\n"
    "excerpt, file, size, date, hit number, line number and folder, separated by TAB.\n"
    "A FOLDER may also be a list of folders separated by ';'.\n"
    "  -r            search subfolders too\n"
    "  -e            KEYWORD is an AWK-style regular expression\n"
    "  -P            KEYWORD is a Perl-style regular expression\n"
    "  -i            plain search ignores letter case\n"
    "  -w            plain search ignores full-width/half-width forms\n"
    "  -l            print only the full path of each file with a hit, once\n"
    "  -c            print each searched file's full path and its hit count\n"
    "  --first       only the first hit of each file\n"
    "  --noext       also search files without an extension\n"
    "  --types N,..  only these entries of the file-type table (0-41)\n"
    "  --no-control  behave as if the document text control were not installed\n"
    "  --cache DIR   keep extracted texts in DIR (default: the window's cache folder)\n"
    "  --reuse       read a document whose size, times and inode are unchanged since\n"
    "                its cache text was written from that text instead of extracting it\n"
    "  -j N          extract with N threads ahead of the walk (default: the number of\n"
    "                cores it may run on, at least 2); -j 1 extracts each file in turn\n"
    "  --sjis        print Shift_JIS instead of UTF-8\n"
    "  --full-lines  print each row's whole excerpt (the line, as the window shows it)\n"
    "                instead of at most 1000 bytes around the hit\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "Exit status: 0 when something was found, 1 when nothing was, 2 on an error\n"
    "(bad options or keyword, a folder that cannot be read, a failed write).\n";

// Standard output, every write checked. Rows are flushed one by one unless
// the output is a regular file, so that a reader at the other end of a pipe
// sees each row as it is found and a run stopped midway loses none.
class Output {
 public:
  Output() {
    struct stat st {};
    flushEachRow_ = !(::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode));
  }

  void row(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fail();
    if (flushEachRow_ && std::fflush(stdout) != 0) fail();
  }

  void finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail();
  }

 private:
  [[noreturn]] static void fail() {
    const int error = errno;
    throw std::runtime_error(std::string("standard output: ") + (error ? std::strerror(error) : "write error"));
  }

  bool flushEachRow_ = true;
};

// By default a row shows at most this many bytes of its excerpt around the
// hit: a line of a minified data file can hold thousands of hits, and each
// row repeating the whole line multiplied the output by the line's length.
constexpr size_t kExcerptBytes = 1000;
// Stands where such a cut left text out (Shift_JIS "[…]").
const std::string kCutMarker = "[\x81\x63]";

// The excerpt cut to kExcerptBytes around the hit, at whole characters; the
// hit itself is kept from its start when it is longer than that.
std::string boundedExcerpt(std::string_view excerpt, size_t hitOffset, size_t hitLength) {
  const size_t n = excerpt.size();
  if (n <= kExcerptBytes) return std::string(excerpt);
  const size_t hitStart = std::min(hitOffset, n);
  const size_t hitEnd = hitStart + std::min(hitLength, n - hitStart);
  size_t start = hitStart, end = hitStart + kExcerptBytes;
  if (hitEnd - hitStart < kExcerptBytes) {
    // The room left goes half before the hit and half after it; what one
    // side cannot use goes to the other.
    const size_t spare = kExcerptBytes - (hitEnd - hitStart);
    size_t before = std::min(hitStart, spare / 2);
    const size_t after = std::min(n - hitEnd, spare - before);
    before = std::min(hitStart, spare - after);
    start = hitStart - before;
    end = hitEnd + after;
  }
  // The excerpt starts at a character: shrink each end to one too.
  const char* text = excerpt.data();
  if (start > 0 && !zen::sjis::startsChar(text, text + start)) ++start;
  if (end < n && !zen::sjis::startsChar(text, text + end)) --end;
  std::string out;
  if (start > 0) out += kCutMarker;
  out.append(excerpt.substr(start, end - start));
  if (end < n) out += kCutMarker;
  return out;
}

struct Options {
  zen::search::FileSettings settings;
  bool recurse = false;
  bool noext = false;
  bool noControl = false;
  bool reuse = false;
  bool sjisOut = false;
  bool fullLines = false;
  enum class Print { Rows, Files, Counts } print = Print::Rows;
  std::optional<std::array<bool, zen::extract::kFileTypeCount>> types;
  std::string cache;
  unsigned jobs = zen::search::defaultWorkerCount();
  std::string keyword;
  std::vector<std::string> folders;  // the arguments, each one folder or a ';' list
};

[[noreturn]] void usageError(const std::string& message) {
  std::cerr << "zenbrix-grep: " << message << "\n" << kUsage;
  std::exit(2);
}

unsigned parseJobs(const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < 1 || n > 256) usageError("-j takes a number from 1 to 256: " + text);
  return static_cast<unsigned>(n);
}

std::array<bool, zen::extract::kFileTypeCount> parseTypes(const std::string& list) {
  std::array<bool, zen::extract::kFileTypeCount> on{};
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 0 || n >= static_cast<long>(zen::extract::kFileTypeCount))
      usageError("--types takes numbers from 0 to 41: " + item);
    on[static_cast<size_t>(n)] = true;
  }
  return on;
}

// Why `folder` cannot be walked, or "" when it can.
std::string folderProblem(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return errno == ENOTDIR ? "not a folder" : errno == ENOENT ? "no such folder" : std::strerror(errno);
  ::closedir(dir);
  return {};
}

// Prints `text` on standard output and ends the program: 0 when it was
// written, 2 when it could not be.
[[noreturn]] void printAndExit(const std::string& text) {
  std::cout << text << std::flush;
  if (!std::cout) {
    std::cerr << "zenbrix-grep: standard output: " << std::strerror(errno) << "\n";
    std::exit(2);
  }
  std::exit(0);
}

Options parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--")
      optionsEnd = true;
    else if (a == "--first")
      o.settings.Histfirstonly = true;
    else if (a == "--noext")
      o.noext = true;
    else if (a == "--types")
      o.types = parseTypes(value());
    else if (a == "--no-control")
      o.noControl = true;
    else if (a == "--reuse")
      o.reuse = true;
    else if (a == "--cache")
      o.cache = value();
    else if (a == "--sjis")
      o.sjisOut = true;
    else if (a == "--full-lines")
      o.fullLines = true;
    else if (a == "--help")
      printAndExit(kUsage);
    else if (a == "--version")
      printAndExit("zenbrix-grep " ZEN_VERSION "\n");
    else if (a[1] == '-')
      usageError("unknown option " + a);
    else {
      // Single-letter options, alone or together ("-ri"); -j takes the rest
      // of the argument or the next one as its value.
      for (size_t k = 1; k < a.size(); ++k) {
        switch (a[k]) {
          case 'r': o.recurse = true; break;
          case 'e': o.settings.mode = zen::search::MatchMode::Awk; break;
          case 'P': o.settings.mode = zen::search::MatchMode::Perl; break;
          case 'i': o.settings.Casesense = false; break;
          case 'w': o.settings.Zenhansense = false; break;
          case 'l': o.print = Options::Print::Files; break;
          case 'c': o.print = Options::Print::Counts; break;
          case 'h': printAndExit(kUsage);
          case 'j':
            o.jobs = parseJobs(k + 1 < a.size() ? a.substr(k + 1) : value());
            k = a.size();
            break;
          default: usageError(std::string("unknown option -") + a[k]);
        }
      }
    }
  }
  if (positional.size() < 2) usageError("KEYWORD and at least one FOLDER are needed");
  o.keyword = positional[0];
  o.folders.assign(positional.begin() + 1, positional.end());
  if (o.keyword.empty()) usageError("the keyword is empty");
  if (std::all_of(o.folders.begin(), o.folders.end(), [](const std::string& f) { return f.empty(); }))
    usageError("no folder given");
  return o;
}

// A standard stream that was closed would hand its number to the next file
// the run opens, and rows or messages would land in a document's cache text.
// Standard input and error are kept on /dev/null then; a closed standard
// output is an error before anything is searched.
void guardStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    std::cerr << "zenbrix-grep: standard output: " << std::strerror(errno) << "\n";
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  guardStandardStreams();
  zen::platform::settleTimeZone();
  Options o = parse(argc, argv);
  // The keyword arrives in the locale's UTF-8; the document text is Shift_JIS.
  // A character without a Shift_JIS form must not be searched for as "?".
  const zen::search::KeywordConversion keyword = zen::search::keywordToSjis(std::string_view(o.keyword));
  if (!keyword.ok()) {
    const zen::search::KeywordProblem& p = *keyword.problem;
    std::cerr << "zenbrix-grep: the keyword cannot be searched for in Shift_JIS text: "
              << (p.bytes.empty() ? p.describe() + " has no Shift_JIS form" : p.describe()) << "\n";
    return 2;
  }
  o.settings.keyword = keyword.sjis;
  if (o.noControl) zen::platform::hideProgId(zen::platform::kXdocProgId);
  if (!o.cache.empty()) zen::extract::setCacheDir(o.cache);

  try {
    zen::extract::nkf::Binding nkf;
    zen::extract::rtfconv::Binding rtf;
    zen::extract::createCacheDir();
    std::unique_ptr<zen::extract::DocumentControl> control;
    if (zen::platform::IsProgIdRegistered(zen::platform::kXdocProgId))
      control = std::make_unique<zen::extract::DocumentControl>();

    std::array<bool, zen::extract::kFileTypeCount> switches;
    switches.fill(true);
    if (o.types) switches = *o.types;

    size_t rows = 0;
    Output output;
    auto column = [&](const std::string& utf8) { return o.sjisOut ? zen::platform::utf8ToCp932(utf8) : utf8; };
    zen::search::SearchPipeline::Hooks hooks;
    hooks.settings = [&] { return o.settings; };
    hooks.control = control.get();
    size_t fileRows = 0;  // the rows of the file in hand
    hooks.addRow = [&](zen::results::ResultRow row, const std::string& fullPath, bool) {
      ++rows;
      ++fileRows;
      if (o.print == Options::Print::Files) {
        if (fileRows == 1) output.row(column(fullPath) + '\n');
        return;
      }
      if (o.print == Options::Print::Counts) return;
      const std::string excerpt =
          o.fullLines ? row.excerpt.str() : boundedExcerpt(row.excerpt, row.hitOffset, row.hitLength);
      // A TAB, CR or LF inside a column (worksheet cells are joined by TAB, a
      // file name may hold any of them) would break the row into more
      // columns or lines: it prints as a blank. None of them is ever the
      // second byte of a Shift_JIS character.
      auto blanked = [](std::string text) {
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
        return text;
      };
      std::string line = blanked(o.sjisOut ? excerpt : zen::platform::cp932ToUtf8(excerpt));
      for (const std::string* c : {&row.fileName, &row.size, &row.date, &row.hitNumber, &row.lineNumber, &row.folder})
        line += '\t' + blanked(column(*c));
      line += '\n';
      output.row(line);
    };
    // One thread is the plain pipeline; more extract ahead of the walk.
    std::optional<zen::search::PrefetchLimits> prefetch;
    if (o.jobs > 1) {
      prefetch.emplace();
      prefetch->workers = o.jobs;
    }
    zen::search::SearchPipeline pipeline(std::move(hooks), prefetch);
    pipeline.startRun();
    pipeline.reuse().begin(o.reuse, zen::extract::cacheDir());

    int examined = 0;
    size_t warned = 0;
    zen::search::TFindFile walk;
    walk.IsFindSub = o.recurse;
    walk.FollowLinks = true;  // as the window: folders reached through a link are searched
    walk.FileMask = zen::extract::buildMasks(switches, o.noext);
    walk.OnPump = [] {};
    walk.OnFind = [&](const std::string& name, const std::string& folder, const zen::platform::DirEntry& entry, bool&) {
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec) && ec != std::errc::filename_too_long) return;
      ++examined;
      fileRows = 0;
      const size_t failuresBefore = pipeline.failures().size();
      pipeline.handleFile(name, folder, entry);
      // Every file whose text could be read has a count, 0 included.
      if (o.print == Options::Print::Counts && pipeline.failures().size() == failuresBefore)
        output.row(column(folder + name) + '\t' + std::to_string(fileRows) + '\n');
      // A document that could not be read is reported as soon as it is done with.
      for (; warned < pipeline.failures().size(); ++warned) {
        const auto& f = pipeline.failures()[warned];
        std::cerr << "zenbrix-grep: warning: " << f.path << ": " << f.reason << "\n";
      }
    };
    // The folder text is split on its bytes, so that names that are not UTF-8
    // (Shift_JIS ones copied from Windows) stay as they are. Empty pieces walk
    // nothing; a folder that cannot be listed is an error, so that a mistyped
    // name does not pass for "no match", and the other folders are still walked.
    bool folderError = false;
    std::vector<std::string> folders;
    std::vector<std::string> pieces;
    for (const std::string& argument : o.folders)
      for (std::string& piece : zen::search::splitFolders(std::string_view(argument)))
        pieces.push_back(std::move(piece));
    for (std::string& piece : pieces) {
      if (piece.empty()) continue;
      if (const std::string problem = folderProblem(piece); !problem.empty()) {
        std::cerr << "zenbrix-grep: " << piece << ": " << problem << "\n";
        folderError = true;
        continue;
      }
      folders.push_back(std::move(piece));
    }
    pipeline.walkAhead(walk, folders);
    for (const std::string& folder : folders) {
      walk.FolderName = folder;
      walk.Execute();
    }
    pipeline.cancelPrefetch();
    pipeline.reuse().save();
    output.finish();
    // Files that could not be read were warnings; they do not change the exit code.
    std::cerr << zen::search::endMessage(examined, 0).toStdString() << "\n";
    if (folderError) return 2;
    return rows > 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "zenbrix-grep: " << e.what() << "\n";
    return 2;
  }
}
