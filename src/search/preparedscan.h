// A file's scan made ahead of its moment: a worker that has a file's text
// scans it with the keyword, the mode and the options as they stood then and
// keeps the hits (positions only, a few bytes each). At the file's moment the
// hits are replayed to the sink when the scan request is still the same, so
// the user-interface thread only builds the rows; when the user changed the
// keyword or an option meanwhile, the text is scanned again there, and the
// rows are exactly those of a scan at the moment.
#pragma once

#include "extract/linetext.h"
#include "search/matcher.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zen::search {

struct PreparedHit {
  std::uint32_t line = 0;
  std::uint32_t position = 0;  // 1-based, in the line
  std::uint32_t length = 0;
  std::uint32_t excerptStart = 0;
  std::uint32_t excerptLength = 0;
};

struct PreparedScan {
  ScanRequest request;
  std::optional<std::string> listing;  // the keyword was empty: the text's listing excerpt
  std::vector<PreparedHit> hits;
  // The expression engine gave up on a line after these hits (MatchLimitError).
  std::optional<std::string> limitMessage;
  std::size_t bytes() const { return hits.capacity() * sizeof(PreparedHit) + (listing ? listing->size() : 0); }
};

// More hits than this in one file are not kept ahead (the file is scanned at
// its moment): a file of millions of hits would hold their positions twice.
inline constexpr std::size_t kMaxPreparedHits = std::size_t{1} << 20;

// Scans `text` on a worker. nullopt when the scan cannot be made ahead: a mode
// whose engine is shared by the program (the Perl-style one), a pattern the
// engine rejects (the moment raises it), or too many hits.
std::optional<PreparedScan> prepareScan(const extract::LineText& text, const ScanRequest& request);

// Hands the prepared hits to `sink` as scanText would have, breathing as it
// does; raises the MatchLimitError the scan met, after the hits before it.
void replayScan(const PreparedScan& scan, const extract::LineText& text, HitSink& sink);

}  // namespace zen::search
