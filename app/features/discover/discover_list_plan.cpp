/*
 * Turns a DiscoverController's current state into plain values that a view can draw without
 * further decisions. discoverListPlan returns early while no view is loaded; after that, busy and
 * then empty decide which rows appear. For the seed sheet, discoverSeedTap counts a kind's items
 * through discoverSeedItems and either asks for a second step or lets discoverSeedFor build the
 * seed. DiscoverQueryApplier remembers its last question between calls, while the free functions
 * work from their arguments.
 */
#include "features/discover/discover_list_plan.h"

namespace quorvel::mobile {

namespace {

// Surrounding spaces are dropped, so " 17 " gives 17; "x17", blank text and values beyond 64 bits
// give nullopt rather than 0.
std::optional<qint64> discoverPlanInteger(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->trimmed().toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

// Built once and returned by reference. This order is for display only: counts are stored by the
// enum's value, not by position here.
const std::array<DiscoverTrackTab, 4>& discoverTrackTabs() {
  static const std::array<DiscoverTrackTab, 4> tabs{{
      {DiscoverTab::results, QStringLiteral("New")},
      {DiscoverTab::added, QStringLiteral("In library")},
      {DiscoverTab::shortlisted, QStringLiteral("Shortlist")},
      {DiscoverTab::dismissed, QStringLiteral("Dismissed")},
  }};
  return tabs;
}

DiscoverListPlan discoverListPlan(const DiscoverController& controller, const QString& question,
                                  const DiscoverRights& rights) {
  DiscoverListPlan plan;
  plan.rights = rights;
  const std::optional<DiscoverView>& loaded = controller.view();
  if (!loaded) {
    // The error is held back while a load runs, so a retry shows the spinner instead of the
    // previous failure.
    if (!controller.loading()) plan.loadError = controller.error();
    return plan;
  }
  const DiscoverView& view = *loaded;
  const DiscoverSeed& seed = controller.seed();
  const DiscoverFilters& filters = controller.filters();
  const DiscoverBuckets& buckets = controller.buckets();
  const DiscoverTab tab = controller.tab();
  const QList<Candidate>& bucket = buckets.of(tab);
  const std::optional<DiscoverScan> scan = view.scan();

  plan.loaded = true;
  // A scan that is still being started already counts as busy, before the view need carry any
  // scan.
  plan.busy = controller.scanning() || controller.starting();
  plan.tab = tab;
  plan.seedKind = seed.seed;
  plan.alertOn = view.digest();
  // An unavailable seed blocks alerts and re-scans but not canSearch, so another question can
  // still be asked from there.
  const bool unavailable = discoverUnavailableReason(view, seed.seed).has_value();
  plan.canAlert = rights.canEdit && !unavailable;
  plan.canRescan = rights.canAdd && !unavailable;
  plan.canSearch = rights.canAdd;
  plan.costLine = discoverCostLine(view.scanCost());
  plan.digestError = view.digestError();
  plan.wordsBox = seed.seed == u"words";
  plan.rankedLabel = discoverRankedLabel(view.summary(), seed.seed);
  plan.changedFilters = filters.dirtyCount();
  // The enum value is the index into a four-element array, so every tab's value must stay within 0
  // to 3.
  for (const DiscoverTrackTab& track : discoverTrackTabs())
    plan.counts[static_cast<std::size_t>(track.tab)] = buckets.count(track.tab);

  // The controller's seed may have no option in this view; the view's resolved seed then stands
  // in, and without either the label and sub stay empty.
  std::optional<SeedOption> option = discoverSeedOption(view, seed.seed);
  if (!option) option = discoverResolvedSeed(view);
  if (option) {
    plan.seedLabel = option->label();
    plan.seedSub = discoverSeedSub(*option, seed, view, question);
  }

  // Must follow busy and precede cards: a busy list gets neither the empty copy nor cards, and an
  // idle one gets exactly one of them.
  if (!plan.busy)
    plan.empty = discoverEmptyFor(filters, bucket.isEmpty(), seed.seed, tab, view, rights.canAdd);
  plan.cards = !plan.busy && !plan.empty;

  if (seed.seed == u"draft" && tab == DiscoverTab::results && !plan.busy) plan.claims = view.claims();
  if (plan.busy) {
    // The scan's own source list wins; the controller's list fills in when there is no scan yet or
    // it names no sources. Progress is a percentage, so 40 becomes a fraction of 0.4.
    const QList<QString> scanned = scan ? scan->sources() : QList<QString>();
    const qsizetype sources = scanned.isEmpty() ? controller.scanSources().size() : scanned.size();
    const qint64 progress = scan ? scan->progress() : 0;
    plan.scanning = DiscoverScanningRow{discoverScanTitle(seed.seed, sources),
                                        discoverScanNote(progress, scan ? scan->stage() : std::nullopt),
                                        static_cast<double>(progress) / 100.0};
  }
  if (plan.cards && tab == DiscoverTab::results && buckets.loosened)
    plan.closestNote = discoverClosestNote(filters.threshold);
  if (!plan.busy && scan) {
    plan.stats = discoverStatsLabel(buckets.results.size() + buckets.shortlisted.size(), scan->scanned());
  }
  // Does not look at plan.empty, so the bar stays below a failed scan's message.
  if (!plan.busy && tab == DiscoverTab::shortlisted && !buckets.shortlisted.isEmpty() && rights.canAdd &&
      rights.canSpend) {
    const qsizetype n = buckets.shortlisted.size();
    plan.bulk = DiscoverBulkRow{discoverBulkLabel(n, view.addCost()), discoverAddAllLabel(n)};
  }
  return plan;
}

QString discoverQuestionOf(const DiscoverSeed& seed) {
  return seed.seed == u"words" ? seed.q.value_or(QString()) : QString();
}

// Blank queries leave both the memory and the box untouched. The question is remembered before it
// is compared with the seed, so one that already is the seed fills the box, returns nothing and
// still counts as applied.
std::optional<QString> DiscoverQueryApplier::apply(const std::optional<QString>& query,
                                                   const DiscoverSeed& current, bool controllerChanged,
                                                   QString* boxText) {
  if (controllerChanged) _last.reset();
  const QString question = query.value_or(QString()).trimmed();
  if (question.isEmpty() || _last == question) return std::nullopt;
  _last = question;
  if (boxText) *boxText = question;
  if (current.seed == u"words" && current.q.value_or(QString()) == question) return std::nullopt;
  return question;
}

// The flags are independent: a candidate can be held and dismissed at once.
DiscoverCardState discoverCardState(const Candidate& candidate) {
  return {discoverIsHeld(candidate), discoverIsDismissed(candidate), discoverIsShortlisted(candidate)};
}

std::optional<Candidate> discoverFindWork(const DiscoverController& controller, const QString& workId) {
  if (workId.isEmpty() || !controller.view()) return std::nullopt;
  for (const Candidate& candidate : controller.view()->candidates()) {
    if (candidate.workId() == workId) return candidate;
  }
  return std::nullopt;
}

// ---- The seed sheet

QList<DiscoverPickOption> discoverSeedItems(const DiscoverView& view, const QString& kind) {
  // Other kinds yield an empty list, which discoverSeedTap takes as nothing to choose.
  if (kind == u"paper") return view.papers();
  if (kind == u"folder") return view.folders();
  if (kind == u"draft") return view.writings();
  return {};
}

// Fills only the field that belongs to the kind. A paper or folder id that does not parse leaves
// that field unset; a draft's id stays text.
DiscoverSeed discoverSeedFor(const QString& kind, const std::optional<QString>& id, const QString& words) {
  DiscoverSeed seed;
  seed.seed = kind;
  if (kind == u"paper") {
    seed.paperId = discoverPlanInteger(id);
  } else if (kind == u"folder") {
    seed.folderId = discoverPlanInteger(id);
  } else if (kind == u"draft") {
    seed.writingId = id;
  } else if (kind == u"words") {
    seed.q = words.trimmed();
  }
  return seed;
}

DiscoverSeedTap discoverSeedTap(const DiscoverView& view, const SeedOption& option, const QString& words) {
  if (!option.available()) return std::monostate{};
  const QString kind = option.kind();
  const QList<DiscoverPickOption> items = discoverSeedItems(view, kind);
  // Two or more items need a choice, a single one is taken at once, and none gives a seed without
  // an id.
  if (items.size() >= 2) return DiscoverSeedStep{kind};
  return discoverSeedFor(kind, items.isEmpty() ? std::nullopt : std::optional(items.first().id()), words);
}

// The draft title is the fallback, which fits because only papers, folders and drafts can lead to
// a second step.
QString discoverSeedStepTitle(const QString& kind) {
  if (kind == u"paper") return QStringLiteral("Which paper?");
  if (kind == u"folder") return QStringLiteral("Which folder?");
  return QStringLiteral("Which draft?");
}

// Numeric ids are compared as text, so 17 matches "17" but not "017". A seed without an id matches
// no item.
bool discoverSeedItemChosen(const DiscoverSeed& seed, const QString& kind, const QString& itemId) {
  if (seed.seed != kind) return false;
  std::optional<QString> current;
  if (kind == u"paper" && seed.paperId) current = QString::number(*seed.paperId);
  if (kind == u"folder" && seed.folderId) current = QString::number(*seed.folderId);
  if (kind == u"draft") current = seed.writingId;
  return current && *current == itemId;
}

// ---- The folder sheet

QList<DiscoverFolderRow> discoverFolderRows(const DiscoverController& controller,
                                            const Candidate& candidate) {
  QList<DiscoverFolderRow> rows;
  if (!controller.view()) return rows;
  // Both ids are numbers while the options carry text, hence the conversion per row. One folder
  // can be suggested and chosen together.
  const auto suggested = candidate.suggestedFolder();
  const auto chosen = controller.folderFor(candidate);
  for (const DiscoverPickOption& folder : controller.view()->folders()) {
    const QString id = folder.id();
    rows.append({id, folder.name(), suggested && QString::number(suggested->id) == id,
                 chosen && QString::number(*chosen) == id});
  }
  return rows;
}

}  // namespace quorvel::mobile
