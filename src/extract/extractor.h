// Getting a document's text by its route: the Word reader, the PDF component,
// the RTF component, the plain-text reader, or the document text control. Each
// route leaves the text in the document's cache file as well.
//
// Every route is one row of one table (extractor.cpp): "prepare" produces the
// text and is safe on a worker thread ahead of time; "settle" writes it to the
// cache file, on a worker too; and the route names the pumps it has at the
// document's moment, on the user-interface thread, before and after settling.
// A route run whole at the document's moment (extractDocument) is prepare, the
// pumps before, settle, the pumps after; with prefetch a worker prepares and
// settles (prepareDocument, settleDocument) and finishDocument does the pumps,
// so the window and the sequential search give the same lines, the same cache
// file and the same errors.
//
// No component writes the cache file by its name: a component writes its text
// under a name of its own (a worker's scratch folder, or the cache folder at
// the document's moment), the lines are read from there, and the cache file
// is written from them as every cache text is (extract/cache.h: in place under
// the file's lock). Two searches sharing a cache folder therefore never read
// each other's half-written text.
#pragma once

#include "extract/filetypes.h"
#include "extract/linetext.h"
#include "extract/reuse.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zen::extract {

class DocumentControl;

// The version of the texts the routes give. Raise it whenever any reader's
// output changes (the Word reader, the text reader and its encoding detection
// and tag stripping, the RTF and PDF components, the document text control and
// its back ends, the line splitting): cache texts recorded under another
// version are never reused (extract/reuse.h).
inline constexpr std::uint32_t kExtractorVersion = 1;

struct ExtractContext {
  // Lets the window breathe between the slow steps of a route; may be empty.
  std::function<void()> pump;
  // The host of the document text control; null when it was not registered at start-up.
  const DocumentControl* control = nullptr;
  // Reuse of unchanged texts; null or disabled: every document is extracted.
  ReuseRecord* reuse = nullptr;
};

// The document's lines. nullopt when the route decides the file gets no row
// and leaves no cache file (no compound-file signature, a Word owner file
// "~...", a component that produced no text file); an empty list when the
// document has no text. Reading errors are raised as zen::Error naming the file.
std::optional<LineText> extractDocument(Route route, const std::filesystem::path& fullPath, const std::string& name,
                                        const std::filesystem::path& cacheFile, const ExtractContext& context);

// What a worker made of one document ahead of its moment. It holds the lines,
// or on the component routes the component's text file in a private scratch
// folder (removed with the object), or the error the route raised.
class PreparedDocument {
 public:
  enum class Kind {
    Skipped,        // no row and no cache file (nullopt)
    NoText,         // an empty list; nothing is written
    Lines,          // the lines; the route writes them to the cache file
    ComponentText,  // the component's text file, moved into the cache at the moment
    Reused,         // the lines of the cache text, still the document's (extract/reuse.h);
                    // nothing is written
    Settled,        // the lines, already written to the cache file on the worker
                    // (settleDocument); the moment has only the route's pumps left
    AtItsMoment,    // the route needs the cache folder or the user-interface thread
                    // before it has the text (a document in use is read from a copy
                    // in the cache folder): it runs whole at the document's moment
  };

  PreparedDocument() = default;
  PreparedDocument(Route route, Kind kind) : route(route), kind(kind) {}
  PreparedDocument(PreparedDocument&& other) noexcept;
  PreparedDocument& operator=(PreparedDocument&& other) noexcept;
  PreparedDocument(const PreparedDocument&) = delete;
  PreparedDocument& operator=(const PreparedDocument&) = delete;
  ~PreparedDocument();

  // The bytes this object keeps waiting (the text in memory or in the scratch file).
  std::size_t bytes() const;

  Route route = Route::PlainText;
  Kind kind = Kind::AtItsMoment;
  bool pumpedAfterText = false;  // prepared at the moment: the route's pump after its text has run
  LineText lines;
  std::filesystem::path componentText;  // ComponentText: may not exist (the component wrote nothing)
  std::exception_ptr error;             // raised at the moment instead of a text
  // The document's facts taken before the route read it, when reuse is on:
  // what the record notes once the cache file holds the text.
  std::optional<DocumentStamp> stamp;
};

// The worker half of a route: reads the document and produces its text
// without touching the cache folder, the message queue or any widget. Safe to
// run on several threads at once. `scratchDir` is a private folder where the
// PDF and RTF components may write their text (empty: those routes run at the
// document's moment). With `reuse` on, an unchanged document's cache text
// (cacheFilePath of its folder and name) is read instead. Never throws: an
// error is kept in the result.
PreparedDocument prepareDocument(Route route, const std::filesystem::path& fullPath, const std::string& name,
                                 const DocumentControl* control, const std::filesystem::path& scratchDir,
                                 ReuseRecord* reuse = nullptr);

// The rest of the worker's share, after prepareDocument: the text goes to the
// document's cache file (`cacheFile`) now instead of at the document's moment,
// the component's text file is read and removed, and the reuse record notes
// it. The cache file of a document the walk has not reached yet so exists
// early; it is written in place under its lock like every cache text, so no
// reader sees it half-written. An error (a CacheWriteError too) is kept in the
// result and raised at the moment. Does nothing for a text that needs the
// moment or holds an error.
void settleDocument(PreparedDocument& prepared, const std::filesystem::path& fullPath, const std::string& name,
                    const std::filesystem::path& cacheFile, ReuseRecord* reuse);

// The user-interface half: the cache file and the message pumps the route has
// at the document's moment, then the lines as extractDocument gives them (or
// its error). `prepared.route` must be the route chosen at the moment.
std::optional<LineText> finishDocument(PreparedDocument prepared, const std::filesystem::path& fullPath,
                                       const std::string& name, const std::filesystem::path& cacheFile,
                                       const ExtractContext& context);

// A fresh copy of a document another program holds, for reading: made under a
// name of its own in the cache folder (created exclusively, never through a
// symbolic link) and renamed to the document's name there. The document is
// opened without blocking and must be a regular file (a FIFO put in its place
// is refused, not waited on). Throws zen::Error naming the document.
std::filesystem::path copyIntoCache(const std::filesystem::path& document, const std::string& name);

}  // namespace zen::extract
