/*
 * Records a file's scan on a worker and plays it back later. RecordingSink keeps only each hit's
 * positions and lengths, never its text. prepareScan runs scanText into that sink, keeps any
 * match-limit message, and gives up with nullopt on any other scan failure or an overflow.
 * replayScan rebuilds the hits from the line text and hands them to the real sink.
 */
#include "search/preparedscan.h"

#include <limits>

namespace zen::search {
namespace {

class RecordingSink final : public HitSink {
 public:
  explicit RecordingSink(PreparedScan& scan) : scan_(scan) {}

  bool onHit(const Hit& hit) override {
    // Past kMaxPreparedHits, or past the uint32 range of the stored fields, the scan is asked to
    // stop and prepareScan discards the whole result.
    if (scan_.hits.size() >= kMaxPreparedHits || hit.line > kMax || hit.position > kMax) {
      overflow_ = true;
      return false;
    }
    scan_.hits.push_back(PreparedHit{static_cast<std::uint32_t>(hit.line), static_cast<std::uint32_t>(hit.position),
                                     static_cast<std::uint32_t>(hit.length),
                                     static_cast<std::uint32_t>(hit.excerptStart),
                                     static_cast<std::uint32_t>(hit.excerpt.size())});
    return true;
  }
  void onListing(const std::string& excerpt) override { scan_.listing = excerpt; }
  bool overflow() const { return overflow_; }

 private:
  static constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  PreparedScan& scan_;
  bool overflow_ = false;
};

}  // namespace

std::optional<PreparedScan> prepareScan(const extract::LineText& text, const ScanRequest& request) {
  // The Perl-style engine is one instance for the whole program.
  if (request.mode == MatchMode::Perl) return std::nullopt;
  PreparedScan scan;
  scan.request = request;
  RecordingSink sink(scan);
  try {
    scanText(text, request, sink);
  } catch (const MatchLimitError& e) {
    scan.limitMessage = e.what();
  } catch (const std::exception&) {
    return std::nullopt;  // a pattern the engine rejects: the moment raises it
  }
  if (sink.overflow()) return std::nullopt;
  // bytes() counts capacity, so spare room would be charged to the prefetch budget.
  scan.hits.shrink_to_fit();
  return scan;
}

void replayScan(const PreparedScan& scan, const extract::LineText& text, HitSink& sink) {
  if (scan.listing) {
    sink.onListing(*scan.listing);
    return;
  }
  std::size_t work = 0;
  for (const PreparedHit& h : scan.hits) {
    // Every kBreatheEvery hits the sink may breathe; false ends the replay quietly.
    if (++work >= kBreatheEvery) {
      work = 0;
      if (!sink.breathe()) return;
    }
    Hit hit;
    hit.line = h.line;
    hit.position = h.position;
    hit.length = h.length;
    hit.lineText = text[h.line];
    hit.excerptStart = h.excerptStart;
    hit.excerpt = hit.lineText.substr(h.excerptStart, h.excerptLength);
    if (!sink.onHit(hit)) return;
  }
  // Raised only after every recorded hit, where the scan met the limit.
  if (scan.limitMessage) throw MatchLimitError(*scan.limitMessage);
}

}  // namespace zen::search
