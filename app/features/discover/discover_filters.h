#pragma once

// The pure rules every Discover screen shares: the candidate filters, the
// tabs, the split of a seed's candidates into tab buckets with their ranking,
// the triage predicates, the search match and the short texts of the pages.
// Nothing here does input or output.

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "models/discover.h"

namespace quorvel {

enum class DiscoverSince { any, y2010, y2015, y2018 };
enum class DiscoverMinCites { any, k1, k10 };
// Declared in this order; the pages show them in their own.
enum class DiscoverTab { results, shortlisted, dismissed, added };

QList<DiscoverSince> discoverSinceValues();
QList<DiscoverMinCites> discoverMinCitesValues();
// "Any year", "2010+", "2015+", "2018+".
QString discoverLabel(DiscoverSince since);
// 0, 2010, 2015, 2018.
int discoverEarliestYear(DiscoverSince since);
// "Any", "1k+", "10k+".
QString discoverLabel(DiscoverMinCites cites);
// 0, 1,000, 10,000.
qint64 discoverMinimumCitations(DiscoverMinCites cites);

struct DiscoverFilters {
  static constexpr int kDefaultThreshold = 60;

  DiscoverSince since = DiscoverSince::any;
  DiscoverMinCites minCites = DiscoverMinCites::any;
  int threshold = kDefaultThreshold;
  bool openAccessOnly = false;
  bool hideLibrary = true;

  struct Changes {
    std::optional<DiscoverSince> since;
    std::optional<DiscoverMinCites> minCites;
    std::optional<int> threshold;
    std::optional<bool> openAccessOnly;
    std::optional<bool> hideLibrary;
  };
  [[nodiscard]] DiscoverFilters copyWith(const Changes& changes) const;
  // Since, citations, threshold and open access that differ from their
  // defaults; hiding the library is a view choice and never counts.
  [[nodiscard]] int dirtyCount() const;
  [[nodiscard]] bool isDirty() const { return dirtyCount() > 0; }
  // The four counted filters back to their defaults, hideLibrary kept.
  [[nodiscard]] DiscoverFilters loosened() const;
  [[nodiscard]] bool passes(const Candidate& candidate) const;
  [[nodiscard]] bool passes(const struct DiscoverEntry& entry) const;

  friend bool operator==(const DiscoverFilters&, const DiscoverFilters&) = default;
};

std::size_t qHash(const DiscoverFilters& filters, std::size_t seed = 0);

struct DiscoverBuckets {
  QList<Candidate> results;
  QList<Candidate> held;
  QList<Candidate> shortlisted;
  QList<Candidate> dismissed;
  // The results were filled with the threshold relaxed.
  bool loosened = false;

  [[nodiscard]] const QList<Candidate>& of(DiscoverTab tab) const;
  [[nodiscard]] qsizetype count(DiscoverTab tab) const { return of(tab).size(); }
};

// What the split reads of one candidate, decoded once per view: a keystroke
// in the search then matches and ranks these in place of reading every
// candidate's object again.
struct DiscoverEntry {
  Candidate candidate;
  QString title;  // the three searched texts, lower-cased
  QString authorLine;
  QString venue;
  qint64 score = 0;
  qint64 citedBy = 0;
  qint64 year = 0;
  bool openAccess = false;
  bool dismissed = false;
  bool shortlisted = false;
  bool held = false;
};
std::vector<DiscoverEntry> discoverEntries(const QList<Candidate>& candidates);

// The relaxed pass of the results keeps at most this many.
inline constexpr qsizetype kDiscoverLoosenedLimit = 20;

// The candidates keep the service's order on the way in; each bucket is
// ranked by score, then citations, with no further tie-break.
DiscoverBuckets discoverBuckets(const QList<Candidate>& candidates, const DiscoverFilters& filters);
// The same split over decoded entries, keeping those that match the search
// text (discoverMatchesSearch) first.
DiscoverBuckets discoverBuckets(const std::vector<DiscoverEntry>& entries, const DiscoverFilters& filters,
                                const QString& search);

bool discoverIsDismissed(const Candidate& candidate);
bool discoverIsShortlisted(const Candidate& candidate);
// In the library already, or added by its triage.
bool discoverIsHeld(const Candidate& candidate);
// The trimmed, lower-cased text in the title, the author line or the venue.
bool discoverMatchesSearch(const Candidate& candidate, const QString& text);

// "DIGEST ON", "<n> CANDIDATES" or "<n> ADDED".
QString discoverChromeStatus(qint64 added, qint64 candidates, bool digestOn);
// At most 34 UTF-16 units; longer titles are cut to 33, trimmed, and end in "…".
QString discoverShortTitle(const QString& title);
QString discoverScanFailureMessage(const std::optional<DiscoverScan>& scan);
// Why the seed of this kind cannot run, or none when it can.
std::optional<QString> discoverUnavailableReason(const DiscoverView& view, const QString& kind);

// The view's first seed option of the kind, if any.
std::optional<SeedOption> discoverSeedOption(const DiscoverView& view, const QString& kind);
// The seed as the service resolved it; none when the view carries no "seed"
// object (DiscoverView::seed throws then).
std::optional<SeedOption> discoverResolvedSeed(const DiscoverView& view);

}  // namespace quorvel
