// Hits found ahead on a worker and replayed at the file's moment: the sink
// sees exactly what a scan at the moment gives it, the engine's limit error
// included; what cannot be scanned ahead is left to the moment.
#include "search/preparedscan.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zen::search;
using zen::extract::LineText;
using zen::test::sjis;

namespace {

// Every callback as one line, and the limit error at the end.
struct Log : HitSink {
  std::vector<std::string> calls;
  std::size_t stopAfter = SIZE_MAX;
  bool onHit(const Hit& h) override {
    calls.push_back(std::to_string(h.line) + ":" + std::to_string(h.position) + "+" + std::to_string(h.length) + " [" +
                    std::string(h.excerpt) + "] " + std::to_string(h.excerptStart) + " <" + std::string(h.lineText) +
                    ">");
    return calls.size() < stopAfter;
  }
  void onListing(const std::string& excerpt) override { calls.push_back("listed " + excerpt); }
};

std::vector<std::string> run(const std::function<void(HitSink&)>& scan) {
  Log log;
  try {
    scan(log);
  } catch (const MatchLimitError& e) {
    log.calls.push_back(std::string("limit ") + e.what());
  }
  return log.calls;
}

ScanRequest request(std::string keyword, MatchMode mode = MatchMode::Plain, bool casesense = true,
                    bool zenhansense = true) {
  ScanRequest r;
  r.keyword = std::move(keyword);
  r.mode = mode;
  r.casesense = casesense;
  r.zenhansense = zenhansense;
  return r;
}

}  // namespace

TEST(PreparedScan, ReplayGivesWhatAScanAtTheMomentGives) {
  const LineText text{"Alpha beta ALPHA",
                      sjis("全角ＡＬＰＨＡと半角ｱﾙﾌｧ"),
                      "",
                      std::string(300, 'x') + "alpha",
                      std::string(1000, 'a') + "b",
                      "aac last"};
  ScanRequest cut = request("alpha");
  cut.cutPlainExcerpts = true;
  ScanRequest tail = request("");
  tail.listTail = true;
  const std::vector<ScanRequest> requests = {
      request("alpha"),
      request("alpha", MatchMode::Plain, false),
      request("alpha", MatchMode::Plain, false, false),
      request(sjis("ｱﾙﾌｧ"), MatchMode::Plain, true, false),
      cut,
      request(""),
      tail,
      request("[Aa]lpha|ALPHA", MatchMode::Awk),
      request("(a|aa)+c", MatchMode::Awk),  // the engine gives up on the long line
      request("x*", MatchMode::Awk),        // empty hits
  };
  for (const ScanRequest& r : requests) {
    SCOPED_TRACE(r.keyword);
    const auto prepared = prepareScan(text, r);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->request, r);
    const auto atTheMoment = run([&](HitSink& sink) { scanText(text, r, sink); });
    EXPECT_EQ(run([&](HitSink& sink) { replayScan(*prepared, text, sink); }), atTheMoment);
    EXPECT_FALSE(atTheMoment.empty());
  }
}

TEST(PreparedScan, WhatCannotBeScannedAheadIsLeftToTheMoment) {
  const LineText text{"abc"};
  // The Perl-style engine is shared by the whole program; a pattern the
  // engine rejects is raised at the moment.
  EXPECT_FALSE(prepareScan(text, request("b", MatchMode::Perl)));
  EXPECT_FALSE(prepareScan(text, request("(b", MatchMode::Awk)));
}

TEST(PreparedScan, ASinkThatStopsEndsTheReplay) {
  const LineText text(std::vector<std::string>(1000, "hit hit"));
  const auto prepared = prepareScan(text, request("hit"));
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->hits.size(), 2000u);
  Log log;
  log.stopAfter = 3;
  replayScan(*prepared, text, log);
  EXPECT_EQ(log.calls.size(), 3u);
}
