/*
 * Turns threads and comparisons into shared, unchanging rail entries, merges them into one list by
 * recency and splits that into pinned and recent groups. Both RailItem constructors go through
 * made(), which reads key, pin, time and search title out of the raw record. mergeRail looks for a
 * matching entry in the list the caller passes back before it makes a new one, so the previous
 * result should be handed in on the next call. groupRail sorts for itself and takes entries in any
 * order.
 */
#include "desktop/pages/ask/ask_rail_items.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "features/ask/ask_labels.h"
#include "models/value_reading.h"
#include "models/wire/ask_wire.h"
#include "models/wire/comparisons_wire.h"

namespace quorvel {

namespace {

// A missing or invalid time counts as 0, which puts the entry behind those with a time after 1970.
qint64 millisOf(const std::optional<QDateTime>& time) {
  if (!time || !time->isValid()) return 0;
  return time->toMSecsSinceEpoch();
}

// The sort is stable: entries with equal stamps, such as several without a time, keep the order
// they came in. In mergeRail that places threads before comparisons.
void newestFirst(QList<RailItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const RailItem& a, const RailItem& b) { return a.stamp() > b.stamp(); });
}

}  // namespace

RailItem::RailItem(ThreadRailItem item) : _entry(made(std::move(item))) {}

RailItem::RailItem(ComparisonRailItem item) : _entry(made(std::move(item))) {}

std::shared_ptr<const RailItem::Entry> RailItem::made(std::variant<ThreadRailItem, ComparisonRailItem> item) {
  QString key;
  bool pinned = false;
  std::optional<QDateTime> time;
  JsonPtr record;
  QString folded;
  if (const auto* t = std::get_if<ThreadRailItem>(&item)) {
    const ConversationSummary& s = t->summary;
    record = s.raw();
    key = QStringLiteral("thread:") + s.id();
    // Only a real JSON true pins an entry; a text such as "yes" does not.
    pinned = onlyTrue(ConversationSummaryWire(s.raw()).pinned());
    time = s.deletedAt();
    if (!time) time = s.lastUsedAt();
    if (!time) time = s.createdAt();
  } else {
    const ComparisonSummary& s = std::get<ComparisonRailItem>(item).summary;
    const ComparisonSummaryWire wire(s.raw());
    record = s.raw();
    key = QStringLiteral("comparison:") + wire.id().value_or(QString());
    // The default title is set before lowering, so a search for "comp" finds an untitled
    // comparison. Threads leave this text empty, as they are not filtered here.
    folded = wire.title().value_or(QStringLiteral("Comparison")).toLower();
    pinned = onlyTrue(wire.pinned());
    time = s.updatedAt();
    if (!time) time = s.createdAt();
  }
  // Has to be taken before the time is moved into the entry below.
  const qint64 stamp = millisOf(time);
  return std::make_shared<const Entry>(
      Entry{std::move(item), std::move(key), pinned, std::move(time), stamp, record, std::move(folded)});
}

// The address is compared first because it costs nothing; only different records are compared by
// content. Two null records match, a null and a real one do not.
bool RailItem::madeOfSame(const JsonPtr& record) const {
  if (_entry->record == record) return true;
  return _entry->record && record && *_entry->record == *record;
}

QString railViewWire(RailView view) {
  switch (view) {
    case RailView::active:
      return QStringLiteral("active");
    case RailView::archived:
      return QStringLiteral("archived");
    case RailView::deleted:
      break;
  }
  return QStringLiteral("deleted");
}

QString railViewTitle(RailView view) {
  switch (view) {
    case RailView::active:
      return QStringLiteral("Threads");
    case RailView::archived:
      return QStringLiteral("Archived threads");
    case RailView::deleted:
      break;
  }
  return QStringLiteral("Recently deleted");
}

// Matching is exact, so "Archived" gives active. A new view must be added to this list to be
// recognised.
RailView railViewOf(const QString& text) {
  for (const RailView view : {RailView::active, RailView::archived, RailView::deleted}) {
    if (railViewWire(view) == text) return view;
  }
  return RailView::active;
}

QList<RailItem> mergeRail(const QList<ConversationSummary>& threads,
                          const QList<ComparisonSummary>& comparisons, const QString& query,
                          const QList<RailItem>& reuse) {
  const QString wanted = query.trimmed().toLower();
  QHash<const void*, RailItem> made;
  QHash<QString, RailItem> byKey;
  made.reserve(reuse.size());
  byKey.reserve(reuse.size());
  for (const RailItem& item : reuse) {
    // Records that are null are left out, since they would all share one address; such entries can
    // still be found by key.
    if (item.record()) made.insert(item.record(), item);
    byKey.insert(item.key(), item);
  }
  // One table serves both kinds: a record is never a thread and a comparison.
  // An entry of `reuse` keeps its record alive, so its address is not taken
  // by a new record meanwhile. A record not seen before is looked up by its
  // key: after a reload, one that reads as the old one did keeps its entry.
  const auto entry = [&made, &byKey](const auto& summary, auto keyOf, auto make) -> RailItem {
    // The key comes as a callable so that it is built only when the address is not found. A
    // keystroke with unchanged records then builds no key strings.
    if (const auto found = made.constFind(summary.raw().get()); found != made.cend()) return *found;
    if (const auto found = byKey.constFind(keyOf());
        found != byKey.cend() && found->madeOfSame(summary.raw()))
      return *found;
    return make();
  };
  QList<RailItem> items;
  items.reserve(threads.size() + comparisons.size());
  for (const ConversationSummary& thread : threads) {
    items << entry(
        thread, [&] { return QStringLiteral("thread:") + thread.id(); },
        [&] { return RailItem(ThreadRailItem{thread}); });
  }
  for (const ComparisonSummary& comparison : comparisons) {
    RailItem item = entry(
        comparison,
        [&] {
          return QStringLiteral("comparison:") +
                 ComparisonSummaryWire(comparison.raw()).id().value_or(QString());
        },
        [&] { return RailItem(ComparisonRailItem{comparison}); });
    // The test needs the entry's lowered title, so it comes after the entry is found or made. A
    // comparison dropped here is missing from the result, and if that result is the next `reuse`,
    // its entry is made afresh.
    if (!wanted.isEmpty() && !item.foldedTitle().contains(wanted)) continue;
    items << std::move(item);
  }
  newestFirst(items);
  return items;
}

QList<RailGroup> groupRail(const QList<RailItem>& items) {
  QList<RailItem> sorted = items;
  newestFirst(sorted);
  RailGroup pinned{QStringLiteral("Pinned"), {}};
  RailGroup recent{QStringLiteral("Recent"), {}};
  // Splitting in sorted order keeps both groups newest first without another sort.
  for (const RailItem& item : sorted) (item.pinned() ? pinned : recent).items << item;
  QList<RailGroup> groups;
  if (!pinned.items.isEmpty()) groups << pinned;
  if (!recent.items.isEmpty()) groups << recent;
  return groups;
}

QString comparisonScope(qint64 paperCount) {
  return QStringLiteral("Comparison · ") + plural(paperCount, QStringLiteral("paper"));
}

QString comparisonCount(const ComparisonRailItem& item) {
  // Being outdated hides the count: four results, outdated, read just "outdated".
  if (item.summary.hasOutdated()) return QStringLiteral("outdated");
  return plural(item.summary.resultCount(), QStringLiteral("result"));
}

QString comparisonMenuMeta(const ComparisonSummary& summary) {
  return (comparisonScope(summary.paperCount()) + QStringLiteral(" · ") +
          comparisonCount(ComparisonRailItem{summary}))
      .toUpper();
}

}  // namespace quorvel
