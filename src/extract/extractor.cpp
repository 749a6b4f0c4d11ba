#include "extract/extractor.h"

#include "extract/cache.h"
#include "extract/documentcontrol.h"
#include "extract/nkf.h"
#include "extract/pdflib.h"
#include "extract/rtfconv_binding.h"
#include "extract/textreader.h"
#include "extract/wordreader.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/filetime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;
using Kind = PreparedDocument::Kind;
using Lines = std::optional<LineText>;

// The document a route works on.
struct Source {
  const fs::path& fullPath;
  const std::string& name;
  const DocumentControl* control;
};

// What a route has at the document's moment and not on a worker: the cache
// file and the message pump. Null on a worker.
struct Moment {
  const fs::path& cacheFile;
  const ExtractContext& context;
  void pump() const {
    if (context.pump) context.pump();
  }
};

void removeQuietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

std::string extensionOfName(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// A name in `dir` that no other text of this process uses and that another
// process (its own number is part of it) does not pick either.
fs::path uniqueName(const fs::path& dir, const char* what) {
  static std::atomic<unsigned long> counter{0};
  return dir / (".zenbrix-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + what);
}

// The components write no text for a document they cannot read; that is
// reported, so it does not pass for a document without the keyword.
[[noreturn]] void componentGaveNoText(Route route, const fs::path& fullPath) {
  throw Error(fullPath.string() +
              (route == Route::PdfLibrary ? " は PDF 文書として読めません" : " は RTF 文書として読めません"));
}

// The PDF component reads versions 1.2 to 1.4 only.
void checkPdfVersion(const fs::path& fullPath) {
  const int version = pdfVersion(fullPath);
  if (pdfVersionSupported(version)) return;
  if (version <= 0) componentGaveNoText(Route::PdfLibrary, fullPath);
  throw Error(fullPath.string() + " は PDF " + std::to_string(version / 10) + "." + std::to_string(version % 10) +
              " の文書で、文書テキスト コントロールなしでは読めません");
}

// Where a component writes its text: the worker's private scratch folder, or
// at the document's moment the cache folder itself. Empty: not here.
fs::path componentTextName(const fs::path& scratchDir, const Moment* moment) {
  if (moment) return uniqueName(moment->cacheFile.parent_path(), ".txt");
  if (scratchDir.empty()) return {};
  return uniqueName(scratchDir, ".txt");
}

PreparedDocument withLines(Route route, LineText lines) {
  PreparedDocument out(route, Kind::Lines);
  out.lines = std::move(lines);
  return out;
}

// ---- The routes --------------------------------------------------------------
//
// prepare: the text, safe on a worker (`moment` null), where it returns
//   AtItsMoment for whatever needs the cache folder or the user-interface
//   thread first; at the document's moment (`moment` set) it does that too.
//   Reading errors are thrown.
// finish: at the document's moment, with what prepare made of it.

// The Word reader: compound files only, never Word's owner files "~...". A
// document another program holds is read from a copy in the cache folder.
PreparedDocument prepareWord(const Source& doc, const fs::path&, const Moment* moment) {
  if (!hasCompoundSignature(doc.fullPath) || doc.name.starts_with('~'))
    return PreparedDocument(Route::WordReader, Kind::Skipped);
  fs::path source = doc.fullPath;
  if (platform::FileInUse(doc.fullPath)) {
    if (!moment) return PreparedDocument(Route::WordReader, Kind::AtItsMoment);
    source = copyIntoCache(doc.fullPath, doc.name);
    moment->pump();
  }
  return withLines(Route::WordReader, LineText::fromText(readWordText(source)));
}

// The document text control, when it was registered at start-up; a document
// in use is read from a copy as with the Word reader.
PreparedDocument prepareControl(const Source& doc, const fs::path&, const Moment* moment) {
  if (!doc.control) return PreparedDocument(Route::DocumentControl, Kind::NoText);
  fs::path source = doc.fullPath;
  if (platform::FileInUse(doc.fullPath)) {
    if (!moment) return PreparedDocument(Route::DocumentControl, Kind::AtItsMoment);
    source = copyIntoCache(doc.fullPath, doc.name);
    moment->pump();
  }
  return withLines(Route::DocumentControl, LineText::fromText(platform::utf16ToCp932(doc.control->extract(source))));
}

// The PDF component: versions 1.2 to 1.4 give their text, others an error. It
// writes a text file of its own.
PreparedDocument preparePdf(const Source& doc, const fs::path& scratchDir, const Moment* moment) {
  checkPdfVersion(doc.fullPath);
  PreparedDocument out(Route::PdfLibrary, Kind::ComponentText);
  out.componentText = componentTextName(scratchDir, moment);
  if (out.componentText.empty()) return PreparedDocument(Route::PdfLibrary, Kind::AtItsMoment);
  std::function<void()> afterText;
  if (moment) afterText = [moment] { moment->pump(); };
  extractPdfText(doc.fullPath, out.componentText, afterText);
  out.pumpedAfterText = moment != nullptr;
  return out;
}

// The RTF component. Without it the route gives no row and leaves an older
// cache file alone.
PreparedDocument prepareRtf(const Source& doc, const fs::path& scratchDir, const Moment* moment) {
  if (!rtfconv::isLoaded()) return PreparedDocument(Route::RtfLibrary, Kind::Skipped);
  PreparedDocument out(Route::RtfLibrary, Kind::ComponentText);
  out.componentText = componentTextName(scratchDir, moment);
  if (out.componentText.empty()) return PreparedDocument(Route::RtfLibrary, Kind::AtItsMoment);
  rtfconv::convertRtf(doc.fullPath, out.componentText);
  return out;
}

// The text reader. Without the code-conversion component its stand-in reports
// to the user, which only the user-interface thread may do.
PreparedDocument preparePlainText(const Source& doc, const fs::path&, const Moment* moment) {
  if (!moment && !nkf::converterBound()) return PreparedDocument(Route::PlainText, Kind::AtItsMoment);
  return withLines(Route::PlainText, readTextDocument(doc.fullPath, extensionOfName(doc.name)));
}

// ---- Settling: the text into the cache file -----------------------------------
//
// What a route does with the cache file once it has the text, apart from the
// pumps: safe on a worker as well, for a document not reached yet (whose cache
// file may so exist early). Returns the lines.

// The lines go to the cache file as they are.
LineText settleLines(PreparedDocument& prepared, const Source&, const fs::path& cacheFile) {
  writeCacheFile(cacheFile, prepared.lines);
  return std::move(prepared.lines);
}

// A component's text becomes the cache file's text, written the way every
// cache text is (in place, under the file's lock). When the component wrote
// nothing, an older cache file goes too (it never passes for this document's
// text) and the document is reported as unreadable. The lines are read from
// the component's own file, so a search sharing the cache folder cannot change
// them under this one.
LineText settleComponentText(PreparedDocument& prepared, const Source& doc, const fs::path& cacheFile) {
  std::error_code ec;
  if (!fs::exists(prepared.componentText, ec)) {
    removeQuietly(cacheFile);
    componentGaveNoText(prepared.route, doc.fullPath);
  }
  LineText lines = readCacheFile(prepared.componentText);
  writeCacheFile(cacheFile, lines);
  removeQuietly(prepared.componentText);
  prepared.componentText.clear();
  return lines;
}

struct RouteSteps {
  PreparedDocument (*prepare)(const Source&, const fs::path& scratchDir, const Moment*);
  LineText (*settle)(PreparedDocument&, const Source&, const fs::path& cacheFile);
  // The window breathes this often at the document's moment once the text is
  // there, before the cache file is written and after.
  int pumpsBefore;
  int pumpsAfter;
};

// Indexed by Route.
constexpr RouteSteps kRoutes[] = {
    // The Word reader and the control breathe once they have the text.
    /* WordReader */ {prepareWord, settleLines, 1, 0},
    // The PDF component lets the window breathe once its text is written (at
    // the moment, from inside the component; after a worker's, here), and the
    // components once their text is in the cache file.
    /* PdfLibrary */ {preparePdf, settleComponentText, 1, 1},
    /* RtfLibrary */ {prepareRtf, settleComponentText, 0, 1},
    // The text reader writes its lines without a pump.
    /* PlainText */ {preparePlainText, settleLines, 0, 0},
    /* DocumentControl */ {prepareControl, settleLines, 1, 0},
};
static_assert(std::size(kRoutes) == static_cast<std::size_t>(Route::DocumentControl) + 1);

const RouteSteps& stepsOf(Route route) { return kRoutes[static_cast<std::size_t>(route)]; }

// The cache file of a document the walk gave as folder + name.
fs::path cacheFileOf(const Source& doc) {
  const std::string& full = doc.fullPath.native();
  const std::string folder = full.size() >= doc.name.size() ? full.substr(0, full.size() - doc.name.size()) : full;
  return cacheFilePath(folder, doc.name);
}

// Whether the components a route reads with are there now as they are on a
// run without reuse: a text is never reused for a document that would get no
// row or another text (the RTF component or the document text control gone,
// the text reader without the code conversion).
bool componentsOf(Route route, const Source& doc) {
  switch (route) {
    case Route::RtfLibrary: return rtfconv::isLoaded();
    case Route::DocumentControl: return doc.control != nullptr;
    case Route::PlainText: return nkf::converterBound();
    case Route::WordReader:
    case Route::PdfLibrary: return true;
  }
  return false;
}

// The reuse decision, for every route, on a worker or at the document's
// moment: an unchanged document gives its cache text (extract/reuse.h);
// otherwise the route reads it, and the document's facts taken before that
// go with the text, for the record once the cache file holds it.
PreparedDocument prepareOrReuse(Route route, const Source& doc, const fs::path& scratchDir, const Moment* moment,
                                ReuseRecord* reuse) {
  std::optional<DocumentStamp> stamp;
  if (reuse && reuse->enabled() && componentsOf(route, doc)) {
    stamp = stampDocument(doc.fullPath);
    if (stamp) {
      auto lines =
          reuse->reuse(doc.fullPath.native(), stamp->file, route, moment ? moment->cacheFile : cacheFileOf(doc));
      if (lines) {
        PreparedDocument out(route, Kind::Reused);
        out.lines = std::move(*lines);
        return out;
      }
    }
  }
  PreparedDocument out = stepsOf(route).prepare(doc, scratchDir, moment);
  out.stamp = stamp;
  return out;
}

void pumpTimes(const Moment& moment, int times) {
  for (int i = 0; i < times; ++i) moment.pump();
}

// Settles a prepared text and notes it for reuse: the cache file now holds it whole.
LineText settleAndNote(PreparedDocument& prepared, const Source& doc, const fs::path& cacheFile, ReuseRecord* reuse) {
  LineText lines = stepsOf(prepared.route).settle(prepared, doc, cacheFile);
  if (prepared.stamp && reuse)
    reuse->remember(doc.fullPath.native(), *prepared.stamp, prepared.route, cacheFile, lines);
  prepared.kind = Kind::Settled;
  return lines;
}

Lines finishAtMoment(PreparedDocument prepared, const Source& doc, const Moment& moment) {
  if (prepared.error) std::rethrow_exception(prepared.error);
  const RouteSteps& steps = stepsOf(prepared.route);
  // A component that breathed from inside at the moment already did its first pump.
  const int pumpsBefore = steps.pumpsBefore - (prepared.pumpedAfterText ? 1 : 0);
  switch (prepared.kind) {
    case Kind::Skipped: return std::nullopt;
    case Kind::NoText: return LineText{};
    case Kind::Reused: return std::move(prepared.lines);
    case Kind::AtItsMoment:
      return finishAtMoment(prepareOrReuse(prepared.route, doc, {}, &moment, moment.context.reuse), doc, moment);
    case Kind::Settled: pumpTimes(moment, pumpsBefore + steps.pumpsAfter); return std::move(prepared.lines);
    case Kind::Lines:
    case Kind::ComponentText: {
      pumpTimes(moment, pumpsBefore);
      LineText lines = settleAndNote(prepared, doc, moment.cacheFile, moment.context.reuse);
      pumpTimes(moment, steps.pumpsAfter);
      return lines;
    }
  }
  return LineText{};
}

}  // namespace

std::optional<LineText> extractDocument(Route route, const fs::path& fullPath, const std::string& name,
                                        const fs::path& cacheFile, const ExtractContext& context) {
  const Source doc{fullPath, name, context.control};
  const Moment moment{cacheFile, context};
  return finishAtMoment(prepareOrReuse(route, doc, {}, &moment, context.reuse), doc, moment);
}

PreparedDocument prepareDocument(Route route, const fs::path& fullPath, const std::string& name,
                                 const DocumentControl* control, const fs::path& scratchDir, ReuseRecord* reuse) {
  try {
    return prepareOrReuse(route, Source{fullPath, name, control}, scratchDir, nullptr, reuse);
  } catch (...) {
    PreparedDocument failed(route, Kind::Lines);
    failed.error = std::current_exception();
    return failed;
  }
}

void settleDocument(PreparedDocument& prepared, const fs::path& fullPath, const std::string& name,
                    const fs::path& cacheFile, ReuseRecord* reuse) {
  if (prepared.error || (prepared.kind != Kind::Lines && prepared.kind != Kind::ComponentText)) return;
  try {
    prepared.lines = settleAndNote(prepared, Source{fullPath, name, nullptr}, cacheFile, reuse);
  } catch (...) {
    prepared.error = std::current_exception();
  }
}

std::optional<LineText> finishDocument(PreparedDocument prepared, const fs::path& fullPath, const std::string& name,
                                       const fs::path& cacheFile, const ExtractContext& context) {
  return finishAtMoment(std::move(prepared), Source{fullPath, name, context.control}, Moment{cacheFile, context});
}

fs::path copyIntoCache(const fs::path& document, const std::string& name) {
  auto fail = [&document](int err) -> Error {
    return Error(document.string() + " を読み込めません (" + std::generic_category().message(err) + ")");
  };
  const int in = ::open(document.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) throw fail(errno);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } input{in};
  struct stat st {};
  if (::fstat(in, &st) != 0) throw fail(errno);
  if (!S_ISREG(st.st_mode)) throw fail(EINVAL);

  const fs::path copy = cacheDir() / name;
  // A name of its own, created here and now: whatever already lies under it
  // (a symbolic link too) makes the next name be tried, never written through.
  fs::path temp;
  int out = -1;
  for (int attempt = 0; out < 0; ++attempt) {
    temp = uniqueName(cacheDir(), ".copy");
    out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0 && (errno != EEXIST || attempt >= 100)) throw fail(errno);
  }
  Closer output{out};
  int err = 0;
  char buf[65536];
  while (err == 0) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) err = errno;
      continue;
    }
    for (ssize_t done = 0; done < n && err == 0;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno != EINTR) err = errno;
        continue;
      }
      done += w;
    }
  }
  if (::close(std::exchange(output.fd, -1)) != 0 && err == 0) err = errno;
  // The rename replaces whatever lies under the document's name, a symbolic
  // link included, and never writes through it.
  if (err == 0 && ::rename(temp.c_str(), copy.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw fail(err);
  }
  return copy;
}

PreparedDocument::PreparedDocument(PreparedDocument&& other) noexcept
    : route(other.route),
      kind(other.kind),
      pumpedAfterText(other.pumpedAfterText),
      lines(std::move(other.lines)),
      componentText(std::exchange(other.componentText, {})),
      error(std::exchange(other.error, nullptr)),
      stamp(other.stamp) {}

PreparedDocument& PreparedDocument::operator=(PreparedDocument&& other) noexcept {
  if (this != &other) {
    if (!componentText.empty()) removeQuietly(componentText);
    route = other.route;
    kind = other.kind;
    pumpedAfterText = other.pumpedAfterText;
    lines = std::move(other.lines);
    componentText = std::exchange(other.componentText, {});
    error = std::exchange(other.error, nullptr);
    stamp = other.stamp;
  }
  return *this;
}

PreparedDocument::~PreparedDocument() {
  if (!componentText.empty()) removeQuietly(componentText);
}

std::size_t PreparedDocument::bytes() const {
  std::size_t total = lines.joined().size();
  if (!componentText.empty()) {
    std::error_code ec;
    const auto size = fs::file_size(componentText, ec);
    if (!ec) total += static_cast<std::size_t>(size);
  }
  return total;
}

}  // namespace zen::extract
