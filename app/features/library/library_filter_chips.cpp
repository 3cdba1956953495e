/*
 * Turns the library's active filters into a row of removable chips and into readable text.
 * Advanced filters are JSON trees of groups and conditions: one walk flattens a tree into labelled
 * entries, each with the index path to its condition, and a second walk follows such a path to
 * build a tree without that condition. Paths and removal have to count array slots the same way,
 * so a path fits only the tree it was taken from. The row builder reads the controller and changes
 * nothing in it; each chip states which filter it removes.
 */
#include "features/library/library_filter_chips.h"

#include <QStringList>

#include "features/library/library_controller.h"

namespace quorvel {

namespace {

// The integer test has to come before the general number test, which also accepts integers and
// would send them through double. Null, objects and arrays give an empty string.
QString text(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("yes") : QStringLiteral("no");
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  if (value.is_number()) return QString::number(value.get<double>());
  return {};
}

// Arrays are rendered element by element, so [2019, 2021] reads "2019 – 2021" when no choice
// matches. Choices are compared with the text form of the value: the number 3 matches the choice
// "3", and true matches "yes".
QString chipValueText(const Json& value, const FilterFieldDescriptor* field) {
  if (value.is_array()) {
    QStringList parts;
    for (const Json& each : value) parts << chipValueText(each, field);
    return parts.join(QStringLiteral(" – "));
  }
  const QString plain = text(value);
  if (field != nullptr) {
    for (const auto& [label, choice] : field->choices) {
      if (choice == plain) return label;
    }
  }
  return plain;
}

QString jsonText(const Json& node, const char* key) {
  const auto found = node.find(key);
  return found != node.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                   : QString();
}

// The pointer refers into `group`, so it is valid only while that object lives and its list is
// left unmodified. Null means there is no list, which differs from an empty one.
const Json* members(const Json& group) {
  const auto found = group.find("conditions");
  return found != group.end() && found->is_array() ? &*found : nullptr;
}

// `path` is one scratch list shared by the whole recursion, so each append needs its removeLast;
// the entry takes its own copy. With conditions [A, [B, C]] the paths are 0, then 1-0, then 1-1.
// Skipped children still use up an index, which keeps the paths usable in without().
void collect(const Json& node, QList<int>& path, QList<FilterChipEntry>& out) {
  if (!node.is_object()) return;
  if (!isFilterGroup(node)) {
    // A blank tree ({}) of a smart folder holds no condition.
    if (jsonText(node, "type") != u"condition") return;
    out.append({filterConditionSummary(node), path});
    return;
  }
  const Json* list = members(node);
  if (list == nullptr) return;
  for (int i = 0; i < int(list->size()); ++i) {
    path.append(i);
    collect((*list)[size_t(i)], path, out);
    path.removeLast();
  }
}

// The node without the member at `path`; none when nothing is left of it.
std::optional<Json> without(const Json& node, const QList<int>& path, qsizetype depth) {
  // The path is used up, so this node is the one to drop. An empty path therefore drops the whole
  // tree.
  if (depth == path.size()) return std::nullopt;
  const Json* list = isFilterGroup(node) ? members(node) : nullptr;
  const int at = path.at(depth);
  // A path that doesn't fit the tree leaves this branch as it was.
  if (list == nullptr || at < 0 || at >= int(list->size())) return node;
  Json kept = Json::array();
  for (int i = 0; i < int(list->size()); ++i) {
    if (i != at) {
      kept.push_back((*list)[size_t(i)]);
      continue;
    }
    if (auto rest = without((*list)[size_t(i)], path, depth + 1)) kept.push_back(std::move(*rest));
  }
  // An emptied group vanishes too, and this repeats upwards: taking 1-0 out of [A, [B]] leaves
  // [A], and taking 0 out of [A] leaves nothing.
  if (kept.empty()) return std::nullopt;
  // Copying the node first keeps its conjunction, negation and other keys; only the list is
  // replaced.
  Json copy = node;
  copy["conditions"] = std::move(kept);
  return copy;
}

QString dateRangeLabel(const QString& range) {
  if (range == u"last_7_days") return QStringLiteral("last 7 days");
  if (range == u"last_month") return QStringLiteral("last month");
  if (range == u"this_year") return QStringLiteral("this year");
  return range;
}

}  // namespace

QString dateFilterSummary(const LibraryDateFilter& filter) {
  QString summary = filter.published() ? QStringLiteral("Published · ") : QStringLiteral("Added · ");
  if (filter.range == u"custom") {
    // A bound of nothing but spaces counts as missing. With both bounds missing, the word "custom"
    // itself is shown.
    const QString from = filter.from.value_or(QString()).trimmed();
    const QString to = filter.to.value_or(QString()).trimmed();
    if (!from.isEmpty() && !to.isEmpty())
      summary += from + u'–' + to;
    else if (!from.isEmpty())
      summary += QStringLiteral("from ") + from;
    else if (!to.isEmpty())
      summary += QStringLiteral("until ") + to;
    else
      summary += filter.range;
  } else {
    summary += dateRangeLabel(filter.range);
  }
  // The undated flag is ignored when the filter is on the date added.
  if (filter.published() && filter.includeUndated) summary += QStringLiteral(" · including undated");
  return summary;
}

QString methodologyName(const QString& name) {
  // at(0) below needs a non-empty string.
  if (name.isEmpty()) return name;
  const QChar first = name.at(0);
  if (!first.isLetterOrNumber() && first != u'_') return name;
  return first.toUpper() + name.mid(1);
}

QString filterConditionSummary(const Json& condition) {
  const QString key = jsonText(condition, "field");
  const FilterFieldDescriptor* field = findFilterField(key);
  const auto negate = condition.find("negate");
  const bool negated = negate != condition.end() && negate->is_boolean() && negate->get<bool>();
  const auto value = condition.find("value");
  QStringList parts;
  parts << (field != nullptr ? field->label : key) << filterOperatorLabel(jsonText(condition, "operator"));
  if (value != condition.end()) parts << chipValueText(*value, field);
  // Trimming removes the gap left by an empty first or last part, such as a null value.
  QString summary = parts.join(u' ').trimmed();
  if (negated) summary.prepend(QStringLiteral("NOT "));
  return summary;
}

// Groups recurse, so A and a nested B-or-C group read "(A AND (B OR C))". A conjunction other than
// "or" reads as AND, and children that aren't objects are skipped.
QString filterSummary(const Json& node) {
  if (!isFilterGroup(node)) return filterConditionSummary(node);
  QStringList parts;
  if (const Json* list = members(node)) {
    for (const Json& child : *list) {
      if (child.is_object()) parts << filterSummary(child);
    }
  }
  const bool any = jsonText(node, "conjunction") == u"or";
  QString summary = parts.join(any ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
  // The brackets go on before the NOT, so that the negation visibly covers the whole group.
  if (parts.size() >= 2) summary = u'(' + summary + u')';
  const auto negate = node.find("negate");
  if (negate != node.end() && negate->is_boolean() && negate->get<bool>())
    summary.prepend(QStringLiteral("NOT "));
  return summary;
}

QList<FilterChipEntry> filterChips(const Json& tree) {
  QList<FilterChipEntry> out;
  QList<int> path;
  collect(tree, path, out);
  return out;
}

// No result means no condition is left. After a removal, later siblings move down one index, so
// take fresh paths from filterChips() before removing another.
std::optional<Json> removeFilterAt(const Json& tree, const QList<int>& path) {
  return without(tree, path, 0);
}

// An open smart folder takes precedence: its own filter is returned and the advanced filter is not
// consulted.
std::optional<Json> libraryChipTree(const LibraryController& library) {
  if (const SmartFolder* smart = library.currentSmartFolder()) return smart->filter;
  return library.advancedFilter();
}

QList<LibraryChip> libraryChipRow(const LibraryController& library) {
  using Look = LibraryChip::Look;
  using Removes = LibraryChip::Removes;
  QList<LibraryChip> row;
  const QStringList tags = library.selectedTags();
  if (!tags.isEmpty()) {
    // Mode "any" reads "Any of" even for a single tag; otherwise one tag reads "Tagged" and
    // several read "All of".
    QString caption = library.tagMode() == u"any" ? QStringLiteral("Any of")
                      : tags.size() == 1          ? QStringLiteral("Tagged")
                                                  : QStringLiteral("All of");
    row.append({Look::caption, Removes::nothing, caption, {}, {}, {}});
    for (const QString& name : tags) {
      // Stays unset when the counts don't list the tag, so the chip then carries no colour.
      std::optional<QString> colour;
      for (const TagCount& count : library.counts().tags) {
        if (count.name == name) colour = count.color;
      }
      row.append({Look::tag,
                  Removes::tag,
                  name,
                  QStringLiteral("Remove the ") + name + QStringLiteral(" filter"),
                  colour,
                  {}});
    }
  }
  const QString dateTooltip = QStringLiteral("Remove date filter");
  // A date filter hides the published year, so at most one date chip appears.
  if (const auto& date = library.dateFilter()) {
    row.append({Look::neutral, Removes::date, dateFilterSummary(*date), dateTooltip, {}, {}});
  } else if (const auto year = library.publishedYear()) {
    row.append({Look::neutral,
                Removes::year,
                QStringLiteral("Published ") + QString::number(*year),
                dateTooltip,
                {},
                {}});
  }
  if (!library.topic().isEmpty()) {
    row.append({Look::accent,
                Removes::topic,
                QStringLiteral("Research area is ") + library.topic(),
                QStringLiteral("Remove research area filter"),
                {},
                {}});
  }
  if (!library.methodology().isEmpty()) {
    row.append({Look::accent,
                Removes::methodology,
                QStringLiteral("Method is ") + methodologyName(library.methodology()),
                QStringLiteral("Remove method filter"),
                {},
                {}});
  }
  if (library.hasNotes()) {
    row.append({Look::accent,
                Removes::hasNotes,
                QStringLiteral("Has notes is yes"),
                QStringLiteral("Remove Has notes filter"),
                {},
                {}});
  }
  if (const auto tree = libraryChipTree(library)) {
    for (const FilterChipEntry& entry : filterChips(*tree)) {
      // Only these chips carry a path, since the kind of removal alone can't tell which condition
      // is meant.
      row.append({Look::accent,
                  Removes::advanced,
                  entry.label,
                  QStringLiteral("Remove ") + entry.label,
                  {},
                  entry.path});
    }
  }
  if (!library.language().isEmpty()) {
    // The upper-case code is the fallback: "en" shows as "EN" unless the counts supply a name for
    // it.
    QString name = library.language().toUpper();
    for (const LanguageCount& count : library.counts().languages) {
      if (count.code == library.language()) name = count.name;
    }
    row.append({Look::accent,
                Removes::language,
                QStringLiteral("Language is ") + name,
                QStringLiteral("Remove language filter"),
                {},
                {}});
  }
  return row;
}

}  // namespace quorvel
