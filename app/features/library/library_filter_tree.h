#pragma once

// The library's filter tree: groups {"type": "group", "conjunction", "negate",
// "conditions"} and conditions {"type": "condition", "field", "operator",
// "value", "negate"} over a fixed table of paper fields; the quick date filter
// of the list; and the fold of the list's quick filters into one tree, which
// is what the papers query sends and what the offline evaluator reads.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "models/json.h"

namespace quorvel {

enum class FilterValueKind { text, number, boolean, date, status };

struct FilterFieldDescriptor {
  QString field;
  QString label;
  FilterValueKind kind = FilterValueKind::text;
  QStringList operators;
  QList<QPair<QString, QString>> choices;  // (label, value)

  [[nodiscard]] bool hasOperator(const QString& op) const { return operators.contains(op); }
  [[nodiscard]] bool hasChoice(const QString& value) const;
};

// The field table, in menu order.
const QList<FilterFieldDescriptor>& filterFields();
// The descriptor of `key`, or none when the field is not in the table.
const FilterFieldDescriptor* findFilterField(const QString& key);

// The quick date filter of the library list.
struct LibraryDateFilter {
  QString field = QStringLiteral("added");  // "added" or "published"
  QString range = QStringLiteral("last_7_days");
  std::optional<QString> from;
  std::optional<QString> to;
  bool includeUndated = false;

  // The published-year shortcut: a custom range over the whole year.
  static LibraryDateFilter year(int year);
  [[nodiscard]] bool published() const { return field == QLatin1String("published"); }
  // A copy with the range or the undated flag replaced where given.
  [[nodiscard]] LibraryDateFilter copyWith(std::optional<QString> newRange,
                                           std::optional<bool> newIncludeUndated = std::nullopt) const {
    LibraryDateFilter copy = *this;
    if (newRange) copy.range = *newRange;
    if (newIncludeUndated) copy.includeUndated = *newIncludeUndated;
    return copy;
  }
  friend bool operator==(const LibraryDateFilter&, const LibraryDateFilter&) = default;
};

// The first and last day a typed date bound covers: "YYYY", "YYYY-MM" or
// "YYYY-MM-DD" ("added" takes only full dates), the year from 1000 to 2200.
std::optional<std::pair<QDate, QDate>> typedDateBound(const QString& text, bool published);
// The message for a custom range the user cannot keep, or none.
std::optional<QString> dateFilterError(const LibraryDateFilter& filter);

// The words of an operator key ("not_contains" reads "does not contain");
// an unknown key is shown as itself.
QString filterOperatorLabel(const QString& op);

bool isFilterGroup(const Json& node);
// A group with no children.
bool filterIsEmpty(const Json& tree);

struct QuickFilters {
  std::optional<Json> advanced;
  std::optional<LibraryDateFilter> date;
  bool hasNotes = false;
  QString language;
  QString methodology;
  QString query;
  QString readState;  // empty or "all" = none
  QString tagMode = QStringLiteral("all");
  QStringList tags;
  QString topic;
};

// One tree from the quick filters: the only node when there is one, else an
// "and" group of them (also when there are none). A custom date range with one
// bound keeps that bound: from a day onwards, or up to a day.
Json combineLibraryFilters(const QuickFilters& filters);

}  // namespace quorvel
