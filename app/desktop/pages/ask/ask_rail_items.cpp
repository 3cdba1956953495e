#include "desktop/pages/ask/ask_rail_items.h"

#include <algorithm>
#include <cmath>

#include "features/ask/ask_labels.h"
#include "models/value_reading.h"
#include "models/wire/ask_wire.h"
#include "models/wire/comparisons_wire.h"

namespace quorvel {

namespace {

qint64 millisOf(const std::optional<QDateTime>& time) {
  if (!time || !time->isValid()) return 0;
  return time->toMSecsSinceEpoch();
}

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
  if (const auto* t = std::get_if<ThreadRailItem>(&item)) {
    const ConversationSummary& s = t->summary;
    key = QStringLiteral("thread:") + s.id();
    pinned = onlyTrue(ConversationSummaryWire(s.raw()).pinned());
    time = s.deletedAt();
    if (!time) time = s.lastUsedAt();
    if (!time) time = s.createdAt();
  } else {
    const ComparisonSummary& s = std::get<ComparisonRailItem>(item).summary;
    const ComparisonSummaryWire wire(s.raw());
    key = QStringLiteral("comparison:") + wire.id().value_or(QString());
    pinned = onlyTrue(wire.pinned());
    time = s.updatedAt();
    if (!time) time = s.createdAt();
  }
  const qint64 stamp = millisOf(time);
  return std::make_shared<const Entry>(
      Entry{std::move(item), std::move(key), pinned, std::move(time), stamp});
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

RailView railViewOf(const QString& text) {
  for (const RailView view : {RailView::active, RailView::archived, RailView::deleted}) {
    if (railViewWire(view) == text) return view;
  }
  return RailView::active;
}

QList<RailItem> mergeRail(const QList<ConversationSummary>& threads,
                          const QList<ComparisonSummary>& comparisons, const QString& query) {
  const QString wanted = query.trimmed().toLower();
  QList<RailItem> items;
  for (const ConversationSummary& thread : threads) items << RailItem(ThreadRailItem{thread});
  for (const ComparisonSummary& comparison : comparisons) {
    const QString title =
        ComparisonSummaryWire(comparison.raw()).title().value_or(QStringLiteral("Comparison")).toLower();
    if (!wanted.isEmpty() && !title.contains(wanted)) continue;
    items << RailItem(ComparisonRailItem{comparison});
  }
  newestFirst(items);
  return items;
}

QList<RailGroup> groupRail(const QList<RailItem>& items) {
  QList<RailItem> sorted = items;
  newestFirst(sorted);
  RailGroup pinned{QStringLiteral("Pinned"), {}};
  RailGroup recent{QStringLiteral("Recent"), {}};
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
  if (item.summary.hasOutdated()) return QStringLiteral("outdated");
  return plural(item.summary.resultCount(), QStringLiteral("result"));
}

QString comparisonMenuMeta(const ComparisonSummary& summary) {
  return (comparisonScope(summary.paperCount()) + QStringLiteral(" · ") +
          comparisonCount(ComparisonRailItem{summary}))
      .toUpper();
}

}  // namespace quorvel
