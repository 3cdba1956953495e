#pragma once

// What the phone and tablet Discover screens show, decided in one place from
// the project's DiscoverController: the list's header and rows, the states of
// a card and of the detail, the seed sheet's steps and the folder sheet's
// check. The views lay these out and diff them; they decide nothing here.

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <variant>

#include "features/discover/discover_controller.h"
#include "features/discover/discover_format.h"
#include "features/discover/discover_rights.h"
#include "models/discover.h"

namespace quorvel::mobile {

// ---- The list

// The tab track's order, which is not the tabs' own: New, In library,
// Shortlist, Dismissed.
struct DiscoverTrackTab {
  DiscoverTab tab;
  QString label;
};
const std::array<DiscoverTrackTab, 4>& discoverTrackTabs();

struct DiscoverScanningRow {
  QString title;
  QString note;
  double fraction = 0;
};

struct DiscoverBulkRow {
  QString label;
  QString button;
};

struct DiscoverListPlan {
  // None before the first view: then only the spinner or the load's failure.
  bool loaded = false;
  std::optional<QString> loadError;

  // What the user may do here; the controls below follow it.
  DiscoverRights rights;
  // The header. The alert and run-again buttons are offered only to those
  // who may use them, as is the question box's search.
  bool alertOn = false;
  bool canAlert = false;
  bool canRescan = false;
  bool canSearch = false;
  QString costLine;
  std::optional<QString> digestError;
  QString seedKind;
  QString seedLabel;
  QString seedSub;
  bool wordsBox = false;
  QString rankedLabel;
  int changedFilters = 0;
  DiscoverTab tab = DiscoverTab::results;
  std::array<qsizetype, 4> counts{};  // by DiscoverTab

  // The rows, in this order.
  bool busy = false;
  QList<DraftClaim> claims;  // empty: no claims box
  std::optional<DiscoverScanningRow> scanning;
  std::optional<DiscoverEmptyCopy> empty;
  std::optional<QString> closestNote;
  bool cards = false;  // the current tab's bucket
  std::optional<QString> stats;
  std::optional<DiscoverBulkRow> bulk;

  [[nodiscard]] qsizetype count(DiscoverTab t) const { return counts[static_cast<std::size_t>(t)]; }
};

// `question` is the question box's text as typed; `rights` what the user may
// do in the project.
DiscoverListPlan discoverListPlan(const DiscoverController& controller, const QString& question,
                                  const DiscoverRights& rights);

// The list's handling of a question handed in by a route: applied once, and
// only when it differs from the controller's question.
class DiscoverQueryApplier {
 public:
  // The question to seed now, if any; the box takes `boxText` when a query is
  // taken in. Forgets what it applied when `controllerChanged`.
  std::optional<QString> apply(const std::optional<QString>& query, const DiscoverSeed& current,
                               bool controllerChanged, QString* boxText);

 private:
  std::optional<QString> _last;
};

// The question a controller's seed holds (empty for other kinds).
QString discoverQuestionOf(const DiscoverSeed& seed);

// ---- A candidate

struct DiscoverCardState {
  bool held = false;
  bool dismissed = false;
  bool shortlisted = false;
  // Neither held nor dismissed: Add, Shortlist and Not relevant.
  [[nodiscard]] bool open() const { return !held && !dismissed; }
};
DiscoverCardState discoverCardState(const Candidate& candidate);

// The first candidate of the whole view (any tab, any filter) with this work
// id; none without a view or an id.
std::optional<Candidate> discoverFindWork(const DiscoverController& controller, const QString& workId);

// ---- The seed sheet

// What tapping a seed option does: nothing (unavailable), close with a seed,
// or ask for the item of a kind.
struct DiscoverSeedStep {
  QString kind;  // "paper", "folder" or "draft"
};
using DiscoverSeedTap = std::variant<std::monostate, DiscoverSeed, DiscoverSeedStep>;

QList<DiscoverPickOption> discoverSeedItems(const DiscoverView& view, const QString& kind);
DiscoverSeed discoverSeedFor(const QString& kind, const std::optional<QString>& id, const QString& words);
DiscoverSeedTap discoverSeedTap(const DiscoverView& view, const SeedOption& option, const QString& words);
QString discoverSeedStepTitle(const QString& kind);
// The second step's check: the current seed is of this kind and names this item.
bool discoverSeedItemChosen(const DiscoverSeed& seed, const QString& kind, const QString& itemId);

// ---- The folder sheet

struct DiscoverFolderRow {
  QString id;
  QString name;
  bool suggested = false;
  bool chosen = false;
};
QList<DiscoverFolderRow> discoverFolderRows(const DiscoverController& controller, const Candidate& candidate);

}  // namespace quorvel::mobile
