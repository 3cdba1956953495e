/*
 * Turns a seed's candidates into the lists and texts of the Discover pages; no state is kept
 * between calls. discoverEntries decodes the candidates into flat entries, and discoverBuckets
 * searches, filters and ranks pointers to those entries before copying the chosen candidates out.
 * The rules exist twice, once over Candidate (passes, discoverIsHeld, discoverMatchesSearch) and
 * once over DiscoverEntry, so a change to one form has to be made in the other too.
 */
#include "features/discover/discover_filters.h"

#include <QHashFunctions>

#include <algorithm>
#include <vector>

#include "models/json_helpers.h"

namespace quorvel {

QList<DiscoverSince> discoverSinceValues() {
  return {DiscoverSince::any, DiscoverSince::y2010, DiscoverSince::y2015, DiscoverSince::y2018};
}

QList<DiscoverMinCites> discoverMinCitesValues() {
  return {DiscoverMinCites::any, DiscoverMinCites::k1, DiscoverMinCites::k10};
}

QString discoverLabel(DiscoverSince since) {
  switch (since) {
    case DiscoverSince::any:
      return QStringLiteral("Any year");
    case DiscoverSince::y2010:
      return QStringLiteral("2010+");
    case DiscoverSince::y2015:
      return QStringLiteral("2015+");
    case DiscoverSince::y2018:
      return QStringLiteral("2018+");
  }
  // The switch has no default label, so a compiler that checks enum switches can point out a new
  // enumerator; this return serves a value outside the enumeration.
  return {};
}

int discoverEarliestYear(DiscoverSince since) {
  switch (since) {
    case DiscoverSince::any:
      // Zero also stands for a missing year in passes, so an undated candidate clears this floor
      // and fails the other three.
      return 0;
    case DiscoverSince::y2010:
      return 2010;
    case DiscoverSince::y2015:
      return 2015;
    case DiscoverSince::y2018:
      return 2018;
  }
  return 0;
}

QString discoverLabel(DiscoverMinCites cites) {
  switch (cites) {
    case DiscoverMinCites::any:
      return QStringLiteral("Any");
    case DiscoverMinCites::k1:
      return QStringLiteral("1k+");
    case DiscoverMinCites::k10:
      return QStringLiteral("10k+");
  }
  return {};
}

qint64 discoverMinimumCitations(DiscoverMinCites cites) {
  switch (cites) {
    case DiscoverMinCites::any:
      return 0;
    case DiscoverMinCites::k1:
      return 1000;
    case DiscoverMinCites::k10:
      return 10000;
  }
  return 0;
}

DiscoverFilters DiscoverFilters::copyWith(const Changes& changes) const {
  DiscoverFilters copy = *this;
  // The tests ask whether a change is present, not what it holds, so a threshold of 0 or a
  // hideLibrary of false is still applied.
  if (changes.since) copy.since = *changes.since;
  if (changes.minCites) copy.minCites = *changes.minCites;
  if (changes.threshold) copy.threshold = *changes.threshold;
  if (changes.openAccessOnly) copy.openAccessOnly = *changes.openAccessOnly;
  if (changes.hideLibrary) copy.hideLibrary = *changes.hideLibrary;
  return copy;
}

int DiscoverFilters::dirtyCount() const {
  // Each term adds 0 or 1, giving 0 to 4. A filter left out of this sum would not stop
  // discoverBuckets from relaxing the threshold, since that step relies on isDirty.
  return int(since != DiscoverSince::any) + int(minCites != DiscoverMinCites::any) +
         int(threshold != kDefaultThreshold) + int(openAccessOnly);
}

DiscoverFilters DiscoverFilters::loosened() const {
  // Starting from the member defaults means a new field is reset here unless it is copied back
  // like hideLibrary.
  DiscoverFilters reset;
  reset.hideLibrary = hideLibrary;
  return reset;
}

bool DiscoverFilters::passes(const Candidate& candidate) const {
  if (candidate.year().value_or(0) < discoverEarliestYear(since)) return false;
  if (candidate.citedBy() < discoverMinimumCitations(minCites)) return false;
  // Open access is optional: an unknown value fails just as an explicit false does.
  if (openAccessOnly && candidate.openAccess() != std::optional<bool>(true)) return false;
  return candidate.score() >= threshold;
}

std::size_t qHash(const DiscoverFilters& filters, std::size_t seed) {
  // These are the same five fields the defaulted operator== compares, so equal filters get equal
  // hashes. hideLibrary belongs here even though dirtyCount ignores it.
  return qHashMulti(seed, int(filters.since), int(filters.minCites), filters.threshold,
                    filters.openAccessOnly, filters.hideLibrary);
}

// The reference points into this object and is valid only as long as the buckets live.
const QList<Candidate>& DiscoverBuckets::of(DiscoverTab tab) const {
  switch (tab) {
    case DiscoverTab::results:
      return results;
    case DiscoverTab::shortlisted:
      return shortlisted;
    case DiscoverTab::dismissed:
      return dismissed;
    case DiscoverTab::added:
      return held;
  }
  return results;
}

namespace {

QString triageState(const Candidate& candidate) {
  const auto triage = candidate.triage();
  // A candidate without triage reads as "none", which matches no state tested below, so the
  // callers need no check for a missing triage.
  return triage ? triage->state() : QStringLiteral("none");
}

void rank(std::vector<const DiscoverEntry*>& entries) {
  std::sort(entries.begin(), entries.end(), [](const DiscoverEntry* a, const DiscoverEntry* b) {
    // Higher scores come first, then higher citations: 80 with 500 citations precedes 80 with 90.
    // Full ties compare false both ways, as std::sort requires, and their order is unspecified
    // because the sort is not stable.
    if (a->score != b->score) return a->score > b->score;
    return a->citedBy > b->citedBy;
  });
}

QList<Candidate> listOf(const std::vector<const DiscoverEntry*>& entries, qsizetype limit = -1) {
  QList<Candidate> out;
  // A negative limit takes every entry; otherwise the shorter of limit and list wins, so a limit
  // of 20 over 3 entries copies 3.
  const qsizetype n = limit < 0 ? qsizetype(entries.size()) : std::min(limit, qsizetype(entries.size()));
  out.reserve(n);
  for (qsizetype i = 0; i < n; ++i) out.append(entries[std::size_t(i)]->candidate);
  return out;
}

}  // namespace

bool discoverIsDismissed(const Candidate& candidate) { return triageState(candidate) == u"dismissed"; }

bool discoverIsShortlisted(const Candidate& candidate) { return triageState(candidate) == u"shortlisted"; }

bool discoverIsHeld(const Candidate& candidate) {
  // The presence of the id decides, not its value.
  if (candidate.inLibraryPaperId()) return true;
  const QString state = triageState(candidate);
  return state == u"added" || state == u"reference_only";
}

bool DiscoverFilters::passes(const DiscoverEntry& entry) const {
  return entry.year >= discoverEarliestYear(since) && entry.citedBy >= discoverMinimumCitations(minCites) &&
         (!openAccessOnly || entry.openAccess) && entry.score >= threshold;
}

std::vector<DiscoverEntry> discoverEntries(const QList<Candidate>& candidates) {
  std::vector<DiscoverEntry> entries;
  entries.reserve(std::size_t(candidates.size()));
  for (const Candidate& candidate : candidates) {
    const QString state = triageState(candidate);
    // The values are positional and must follow the field order of DiscoverEntry. Score, citations
    // and year sit side by side with the same type, so swapping them would still compile.
    entries.push_back(DiscoverEntry{
        candidate, candidate.title().toLower(), candidate.authorLine().toLower(),
        candidate.venue().value_or(QString()).toLower(), candidate.score(), candidate.citedBy(),
        candidate.year().value_or(0), candidate.openAccess() == std::optional<bool>(true),
        state == u"dismissed", state == u"shortlisted",
        candidate.inLibraryPaperId().has_value() || state == u"added" || state == u"reference_only"});
  }
  return entries;
}

DiscoverBuckets discoverBuckets(const std::vector<DiscoverEntry>& entries, const DiscoverFilters& filters,
                                const QString& search) {
  // Trimming first makes a search of blanks count as empty, which matches every entry.
  const QString wanted = search.trimmed().toLower();
  std::vector<const DiscoverEntry*> matching;
  matching.reserve(entries.size());
  for (const DiscoverEntry& entry : entries) {
    if (wanted.isEmpty() || entry.title.contains(wanted) || entry.authorLine.contains(wanted) ||
        entry.venue.contains(wanted)) {
      // The pointers stay valid because entries is not changed during the call; the returned
      // buckets hold copies and do not depend on it.
      matching.push_back(&entry);
    }
  }
  // The filters are a parameter so that the same test serves the user's filters and the relaxed
  // ones.
  auto fresh = [](const DiscoverEntry& entry, const DiscoverFilters& f) {
    return !entry.dismissed && !(f.hideLibrary && entry.held) && f.passes(entry);
  };
  DiscoverBuckets buckets;
  std::vector<const DiscoverEntry*> results;
  for (const DiscoverEntry* entry : matching) {
    if (fresh(*entry, filters)) results.push_back(entry);
  }
  rank(results);
  buckets.results = listOf(results);
  // The search has already narrowed the list, so it can trigger this step too: with default
  // filters and matches scoring 20, 55 and 40, none reaches 60 and the second pass returns 55, 40,
  // 20. hideLibrary does not count as dirty, and the relaxed copy keeps it.
  if (buckets.results.isEmpty() && !filters.isDirty()) {
    // Nothing cleared the threshold: the closest matches, when the user set
    // no filter of their own.
    const DiscoverFilters relaxed = filters.copyWith({.threshold = 0});
    std::vector<const DiscoverEntry*> closest;
    for (const DiscoverEntry* entry : matching) {
      if (fresh(*entry, relaxed)) closest.push_back(entry);
    }
    rank(closest);
    // The limit is applied after ranking, so the best entries are the ones kept.
    buckets.results = listOf(closest, kDiscoverLoosenedLimit);
    // The flag stays false when the second pass finds nothing either.
    buckets.loosened = !buckets.results.isEmpty();
  }
  // These three lists follow the search but ignore the filters, so a dismissed candidate scoring 5
  // is still listed. The flags are tested separately: a shortlisted candidate that is in the
  // library lands in two lists.
  std::vector<const DiscoverEntry*> held, shortlisted, dismissed;
  for (const DiscoverEntry* entry : matching) {
    if (entry->held) held.push_back(entry);
    if (entry->shortlisted) shortlisted.push_back(entry);
    if (entry->dismissed) dismissed.push_back(entry);
  }
  rank(held);
  rank(shortlisted);
  rank(dismissed);
  buckets.held = listOf(held);
  buckets.shortlisted = listOf(shortlisted);
  buckets.dismissed = listOf(dismissed);
  return buckets;
}

DiscoverBuckets discoverBuckets(const QList<Candidate>& candidates, const DiscoverFilters& filters) {
  return discoverBuckets(discoverEntries(candidates), filters, QString());
}

bool discoverMatchesSearch(const Candidate& candidate, const QString& text) {
  const QString wanted = text.trimmed().toLower();
  if (wanted.isEmpty()) return true;
  if (candidate.title().toLower().contains(wanted)) return true;
  if (candidate.authorLine().toLower().contains(wanted)) return true;
  return candidate.venue().value_or(QString()).toLower().contains(wanted);
}

QString discoverChromeStatus(qint64 added, qint64 candidates, bool digestOn) {
  // The digest outranks both counts: 2 added out of 40 candidates still reads "DIGEST ON".
  if (digestOn) return QStringLiteral("DIGEST ON");
  if (added < 1) return QString::number(candidates) + QStringLiteral(" CANDIDATES");
  return QString::number(added) + QStringLiteral(" ADDED");
}

QString discoverShortTitle(const QString& title) {
  if (title.size() <= 34) return title;
  // 33 units plus the one-unit ellipsis reach the limit of 34. Trimming drops spaces left at the
  // cut, so the result can be shorter.
  return title.left(33).trimmed() + QStringLiteral("…");
}

QString discoverScanFailureMessage(const std::optional<DiscoverScan>& scan) {
  if (scan) {
    // A missing error and a blank one both end up empty here and fall through to the general text.
    const QString error = scan->error().value_or(QString()).trimmed();
    if (!error.isEmpty()) return error;
  }
  return QStringLiteral("The scan did not finish. Run it again in a moment.");
}

std::optional<SeedOption> discoverSeedOption(const DiscoverView& view, const QString& kind) {
  for (const SeedOption& option : view.seeds()) {
    if (option.kind() == kind) return option;
  }
  return std::nullopt;
}

std::optional<SeedOption> discoverResolvedSeed(const DiscoverView& view) {
  try {
    return view.seed();
  } catch (const JsonTypeError&) {
    return std::nullopt;
  }
}

std::optional<QString> discoverUnavailableReason(const DiscoverView& view, const QString& kind) {
  // A reason given for the whole view wins over the kind, even one the view does not list.
  if (auto unavailable = view.unavailable()) return unavailable;
  const auto option = discoverSeedOption(view, kind);
  // A kind missing from the seeds gives no reason, the same answer as an available one.
  if (!option || option->available()) return std::nullopt;
  if (kind == u"paper") return QStringLiteral("Add a paper to this project to find similar work.");
  if (kind == u"folder") return QStringLiteral("Create a folder to search around it.");
  if (kind == u"draft") return QStringLiteral("Create a writing to search for support.");
  if (kind == u"reading") {
    return QStringLiteral("Star a paper or mark one as read to shape these recommendations.");
  }
  if (kind == u"citing") {
    return QStringLiteral(
        "Add at least two papers with OpenAlex records to find work that cites them together.");
  }
  if (kind == u"trending") return QStringLiteral("Research areas appear after paper metadata is enriched.");
  // Reached by an unavailable kind that has no text of its own above.
  return QStringLiteral("This search is not available for this project yet.");
}

}  // namespace quorvel
