#pragma once

// The entries of the Ask rail: question threads and comparisons in one list
// by recency, pinned entries first, each with a key that stays the same
// across rebuilds ("thread:" or "comparison:" and the id).

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

#include "models/ask.h"
#include "models/comparison.h"

namespace quorvel {

struct ThreadRailItem {
  ConversationSummary summary;
};
struct ComparisonRailItem {
  ComparisonSummary summary;
};

// Shared and never changed once made: lists of entries copy and sort them
// as pointers (GCC 12's optimiser also loses track of a variant moved by
// value through a list and reports uninitialised reads that are not there).
// The key, the pin and the time are read once, when the entry is made: the
// rail sorts and groups its entries on every keystroke of a search.
class RailItem {
 public:
  RailItem(ThreadRailItem item);      // NOLINT: implicit by design
  RailItem(ComparisonRailItem item);  // NOLINT

  [[nodiscard]] const QString& key() const { return _entry->key; }
  [[nodiscard]] bool pinned() const { return _entry->pinned; }
  // Milliseconds since the epoch of the entry's latest time: a thread's
  // deletion, else its last use, else its creation; a comparison's update,
  // else its creation. 0 without any.
  [[nodiscard]] qint64 stamp() const { return _entry->stamp; }
  // That time itself, none without any.
  [[nodiscard]] const std::optional<QDateTime>& time() const { return _entry->time; }
  [[nodiscard]] const ThreadRailItem* thread() const { return std::get_if<ThreadRailItem>(&_entry->item); }
  [[nodiscard]] const ComparisonRailItem* comparison() const {
    return std::get_if<ComparisonRailItem>(&_entry->item);
  }
  // The record the entry was made of: records are shared and never changed,
  // so the same record gives the same entry.
  [[nodiscard]] const void* record() const { return _entry->record.get(); }
  // Whether the entry was made of a record that reads as `record` does: a
  // reload decodes every record again, mostly to the same content.
  [[nodiscard]] bool madeOfSame(const JsonPtr& record) const;
  // Made once for the same record (the rail reads it again only then).
  [[nodiscard]] bool sameEntry(const RailItem& other) const { return _entry == other._entry; }
  // A comparison's title in lower case, which a search matches against.
  [[nodiscard]] const QString& foldedTitle() const { return _entry->foldedTitle; }

 private:
  struct Entry {
    std::variant<ThreadRailItem, ComparisonRailItem> item;
    QString key;
    bool pinned = false;
    std::optional<QDateTime> time;
    qint64 stamp = 0;
    JsonPtr record;
    QString foldedTitle;
  };
  static std::shared_ptr<const Entry> made(std::variant<ThreadRailItem, ComparisonRailItem> item);
  std::shared_ptr<const Entry> _entry;
};

enum class RailView { active, archived, deleted };
QString railViewWire(RailView view);
// The title of the rail's back row in the archived and deleted views.
QString railViewTitle(RailView view);
// The view of that wire text; active for any other.
RailView railViewOf(const QString& text);

enum class ThreadType { question, comparison };

struct RailGroup {
  QString label;
  QList<RailItem> items;
};

// Threads as given (the service searched them), comparisons whose title holds
// the trimmed query in any case, all newest first. Entries of `reuse` made of
// the same records, or of records with the same key that read the same, are
// taken as they are: a keystroke of a search reads no record again, nor does a
// reload that brings back what the list already showed.
QList<RailItem> mergeRail(const QList<ConversationSummary>& threads,
                          const QList<ComparisonSummary>& comparisons, const QString& query,
                          const QList<RailItem>& reuse = {});
// "Pinned" and "Recent", each newest first, only those with entries.
QList<RailGroup> groupRail(const QList<RailItem>& items);

// "Comparison · 3 papers".
QString comparisonScope(qint64 paperCount);
// "outdated", else "2 results".
QString comparisonCount(const ComparisonRailItem& item);
// "COMPARISON · 3 PAPERS · 2 RESULTS".
QString comparisonMenuMeta(const ComparisonSummary& summary);

}  // namespace quorvel
