#pragma once

// The filters in force as removable chips: the words each filter reads as
// (the date summary, a condition's summary, a method's name), the leaf
// conditions of an advanced filter tree with their paths, the tree without
// one of them, and the whole chip row above the paper list in its order.

#include <QList>
#include <QString>

#include <optional>

#include "features/library/library_filter_tree.h"
#include "models/json.h"

namespace quorvel {

class LibraryController;

// "Added · last 7 days", "Published · 2019–2021", "Published · from 2019 ·
// including undated".
QString dateFilterSummary(const LibraryDateFilter& filter);
// The name with an upper-case first character when it starts with a letter,
// a digit or an underscore; otherwise unchanged.
QString methodologyName(const QString& name);
// "NOT " when negated, the field's label, the operator's words and the value
// (a list joined by " – ", a boolean as yes or no, a choice by its label).
QString filterConditionSummary(const Json& condition);

// The whole tree in one line: a group's members joined by " AND " or " OR ",
// in parentheses when there are two or more, "NOT " before a negated one.
QString filterSummary(const Json& node);

struct FilterChipEntry {
  QString label;
  // The positions of the groups and the condition from the top; empty for a
  // tree that is one condition.
  QList<int> path;
  friend bool operator==(const FilterChipEntry&, const FilterChipEntry&) = default;
};

// One entry per leaf condition, in tree order.
QList<FilterChipEntry> filterChips(const Json& tree);
// The tree without the node at `path`; a group left without members goes
// too, and none remains when nothing is left.
std::optional<Json> removeFilterAt(const Json& tree, const QList<int>& path);

// One chip of the row above the paper list.
struct LibraryChip {
  enum class Look { caption, tag, neutral, accent };
  // What removing the chip undoes.
  enum class Removes { nothing, tag, date, year, topic, methodology, hasNotes, advanced, language };
  Look look = Look::accent;
  Removes removes = Removes::nothing;
  QString label;
  QString tooltip;                // of the remove control
  std::optional<QString> colour;  // a tag chip's colour
  QList<int> path;                // an advanced condition's path
  friend bool operator==(const LibraryChip&, const LibraryChip&) = default;
};

// The chips of the filters in force, in the row's order; empty when nothing
// makes a chip (a reading-status filter alone makes none).
QList<LibraryChip> libraryChipRow(const LibraryController& library);
// The advanced tree the chips read: the smart folder's saved filter, else the
// view's own.
std::optional<Json> libraryChipTree(const LibraryController& library);

}  // namespace quorvel
