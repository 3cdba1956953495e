/*
 * Holds the table of filterable fields, checks typed date bounds and folds the list's quick
 * filters into one JSON tree. combineLibraryFilters() gathers one node per filter in force, with
 * dateCondition() translating the date, and wraps them in an "and" group unless there is exactly
 * one. The fields and operators it writes are all entries of the table, so a renamed key must
 * change in both places. Date text goes into the tree trimmed but unparsed; judging it is left to
 * typedDateBound() and dateFilterError().
 */
#include "features/library/library_filter_tree.h"

#include <QHash>
#include <QRegularExpression>

namespace quorvel {

namespace {

using Choices = QList<QPair<QString, QString>>;

// filterFields() copies these lists on its first call, so it must not be called from another
// file's static initialiser, which could run before they are built.
const QStringList kTextOps{"contains", "not_contains", "is", "is_not"};
const QStringList kIsOps{"is", "is_not"};
const QStringList kDateOps{"within", "on", "before", "after", "between"};

// Each pair is the label shown and then the value stored. The values are also range keys of
// LibraryDateFilter; its "custom" range has no entry here, as a condition expresses it with "on",
// "before", "after" or "between".
Choices dateChoices() {
  return {{"Last 7 days", "last_7_days"}, {"Last month", "last_month"}, {"This year", "this_year"}};
}

// The label is derived from the value by raising the first letter of each word: "case study" is
// shown as "Case Study". The stored value keeps its lower case and its space.
Choices methodologyChoices() {
  Choices choices;
  for (const char* value : {"experimental", "survey", "case study", "systematic review", "theoretical",
                            "benchmark", "qualitative", "quantitative", "mixed methods"}) {
    QString label = QString::fromLatin1(value);
    bool start = true;
    for (QChar& c : label) {
      if (start) c = c.toUpper();
      // A space makes the next character the start of a word.
      start = c == QLatin1Char(' ');
    }
    choices.append({label, QString::fromLatin1(value)});
  }
  return choices;
}

// A flag takes only "is"; its opposite is written as the value false, not as another operator.
FilterFieldDescriptor flag(const char* field, const char* label) {
  return {field, label, FilterValueKind::boolean, {"is"}, {}};
}

// The value is already Json, so a boolean stays a boolean and a range stays an array instead of
// becoming text.
Json condition(const QString& field, const QString& op, Json value) {
  return Json{{"type", "condition"},
              {"field", field.toStdString()},
              {"operator", op.toStdString()},
              {"value", std::move(value)}};
}

// `children` must already be a JSON array. No "negate" key is written, so groups made here are
// plain ones.
Json group(const QString& conjunction, Json children) {
  return Json{
      {"type", "group"}, {"conjunction", conjunction.toStdString()}, {"conditions", std::move(children)}};
}

// Gives no condition for a custom range with both bounds blank, even when undated papers are asked
// for. With both bounds the result is one "between", such as ["2019", "2021"]; a named range
// becomes "within".
std::optional<Json> dateCondition(const LibraryDateFilter& filter) {
  const QString field = filter.published() ? QStringLiteral("date_published") : QStringLiteral("date_added");
  std::optional<Json> made;
  if (filter.range == QLatin1String("custom")) {
    const QString from = filter.from.value_or(QString()).trimmed();
    const QString to = filter.to.value_or(QString()).trimmed();
    if (!from.isEmpty() && !to.isEmpty()) {
      made = condition(field, "between", Json::array({from.toStdString(), to.toStdString()}));
    } else if (!from.isEmpty() || !to.isEmpty()) {
      // One bound: the day itself or any later (earlier) one.
      const QString bound = from.isEmpty() ? to : from;
      // The date operators have no "on or after", so an open range is two conditions under "or".
      // From 2026-01-02 alone gives "on 2026-01-02" or "after 2026-01-02".
      made = group("or",
                   Json::array({condition(field, "on", bound.toStdString()),
                                condition(field, from.isEmpty() ? "before" : "after", bound.toStdString())}));
    } else {
      return std::nullopt;
    }
  } else {
    made = condition(field, "within", filter.range.toStdString());
  }
  // `made` is set here, because the blank custom range has already returned. Papers without a date
  // are let in as an alternative to the range; the flag is ignored for "added".
  if (filter.published() && filter.includeUndated) {
    made = group("or", Json::array({std::move(*made), condition("has_publication_date", "is", false)}));
  }
  return made;
}

}  // namespace

// Compares with the stored value, not the label, and is case-sensitive: "unread" is a choice of
// read_state, "Unread" is not.
bool FilterFieldDescriptor::hasChoice(const QString& value) const {
  for (const auto& choice : choices) {
    if (choice.second == value) return true;
  }
  return false;
}

// Built once, on the first call, and never changed afterwards, so references and pointers into the
// table stay valid while the program runs.
const QList<FilterFieldDescriptor>& filterFields() {
  static const QList<FilterFieldDescriptor> fields{
      {"text", "Title, abstract or DOI", FilterValueKind::text, {"contains", "not_contains"}, {}},
      {"tag", "Tag", FilterValueKind::text, kIsOps, {}},
      {"author", "Author", FilterValueKind::text, kTextOps, {}},
      {"venue", "Venue", FilterValueKind::text, kTextOps, {}},
      {"source", "Source", FilterValueKind::text, kTextOps, {}},
      {"topic", "Research area", FilterValueKind::text, kIsOps, {}},
      {"methodology", "Methodology", FilterValueKind::status, kIsOps, methodologyChoices()},
      {"language", "Language code", FilterValueKind::text, kIsOps, {}},
      {"year", "Publication year", FilterValueKind::number, {"is", "before", "after", "between"}, {}},
      {"date_added", "Date added", FilterValueKind::date, kDateOps, dateChoices()},
      {"date_published", "Date published", FilterValueKind::date, kDateOps, dateChoices()},
      flag("starred", "Starred"),
      flag("has_pdf", "Has PDF"),
      flag("has_publication_date", "Has publication date"),
      flag("has_notes", "Has notes"),
      flag("has_annotations", "Has my annotations"),
      flag("has_any_annotation", "Has any annotation"),
      flag("archived", "Archived"),
      flag("deleted", "Deleted"),
      {"read_state",
       "Reading status",
       FilterValueKind::status,
       kIsOps,
       {{"Unread", "unread"}, {"Skimmed", "skimmed"}, {"Read", "read"}}},
      {"processing_status",
       "Processing status",
       FilterValueKind::status,
       kIsOps,
       {{"Pending", "pending"},
        {"Processing", "processing"},
        {"Completed", "completed"},
        {"Failed", "failed"},
        {"Needs credits", "needs_credits"},
        {"Paused by cap", "paused_cap"}}},
  };
  return fields;
}

// The pointer leads into the static table: callers do not own it, and must test it for null when
// the key comes from stored data.
const FilterFieldDescriptor* findFilterField(const QString& key) {
  for (const auto& field : filterFields()) {
    if (field.field == key) return &field;
  }
  return nullptr;
}

// Both bounds are the same bare year. typedDateBound() reads a year as its whole span, so 2019 to
// 2019 covers 2019-01-01 through 2019-12-31.
LibraryDateFilter LibraryDateFilter::year(int year) {
  LibraryDateFilter filter;
  filter.field = QStringLiteral("published");
  filter.range = QStringLiteral("custom");
  filter.from = QString::number(year);
  filter.to = QString::number(year);
  return filter;
}

// "2020-02" gives 2020-02-01 to 2020-02-29, "2019" the whole year, and a full date the same day
// twice. "2019-02-30" has the right shape but is no calendar day, so it gives none.
std::optional<std::pair<QDate, QDate>> typedDateBound(const QString& text, bool published) {
  static const QRegularExpression shape(QStringLiteral("^(\\d{4})(?:-(\\d{2})(?:-(\\d{2}))?)?$"));
  const auto match = shape.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const bool hasMonth = match.hasCaptured(2) && !match.captured(2).isEmpty();
  const bool hasDay = match.hasCaptured(3) && !match.captured(3).isEmpty();
  if (!published && !hasDay) return std::nullopt;
  const int year = match.captured(1).toInt();
  // A missing month or day counts as 1, which makes `start` the first day of the span.
  const int month = hasMonth ? match.captured(2).toInt() : 1;
  const int day = hasDay ? match.captured(3).toInt() : 1;
  if (year < 1000 || year > 2200) return std::nullopt;
  const QDate start(year, month, day);
  // Must come before daysInMonth() below, which has no month length to give for an invalid date
  // such as month 13.
  if (!start.isValid()) return std::nullopt;
  if (hasDay) return std::pair{start, start};
  if (hasMonth) return std::pair{start, QDate(year, month, start.daysInMonth())};
  return std::pair{start, QDate(year, 12, 31)};
}

// Named ranges need no check. A custom range needs at least one bound, and each bound given must
// be readable for the chosen field.
std::optional<QString> dateFilterError(const LibraryDateFilter& filter) {
  if (filter.range != QLatin1String("custom")) return std::nullopt;
  const QString from = filter.from.value_or(QString()).trimmed();
  const QString to = filter.to.value_or(QString()).trimmed();
  if (from.isEmpty() && to.isEmpty()) return QStringLiteral("Enter a start or end.");
  const auto start = from.isEmpty() ? std::nullopt : typedDateBound(from, filter.published());
  const auto end = to.isEmpty() ? std::nullopt : typedDateBound(to, filter.published());
  // An unset `start` or `end` can mean blank or unreadable; only the second is an error, hence the
  // test of the text beside it.
  if ((!from.isEmpty() && !start) || (!to.isEmpty() && !end)) {
    return filter.published() ? QStringLiteral("Use YYYY, YYYY-MM, or YYYY-MM-DD.")
                              : QStringLiteral("Use a complete date.");
  }
  // Compares the first day of the start with the last day of the end. So "2019-06" to "2019"
  // passes, as 2019-06-01 is not after 2019-12-31, and so does a range of one day.
  if (start && end && start->first > end->second) return QStringLiteral("The start must be before the end.");
  return std::nullopt;
}

bool isFilterGroup(const Json& node) {
  // contains() must come first, because reading a missing key of a const Json with [] is not
  // allowed.
  return node.is_object() && node.contains("type") && node["type"] == "group";
}

// Anything that is not a group counts as filled, a bare condition included. Only direct members
// are looked at, and those that are not objects are passed over.
bool filterIsEmpty(const Json& tree) {
  if (!isFilterGroup(tree)) return false;
  if (!tree.contains("conditions") || !tree["conditions"].is_array()) return true;
  for (const auto& child : tree["conditions"]) {
    if (child.is_object()) return false;
  }
  return true;
}

// A lone query " graphs " comes back as the bare condition on "text" with the value "graphs";
// together with a topic, both sit in an "and" group. The advanced tree goes in whole as one
// member.
Json combineLibraryFilters(const QuickFilters& filters) {
  Json nodes = Json::array();
  if (filters.advanced) nodes.push_back(*filters.advanced);
  const QString query = filters.query.trimmed();
  if (!query.isEmpty()) nodes.push_back(condition("text", "contains", query.toStdString()));
  Json tags = Json::array();
  for (const QString& tag : filters.tags) tags.push_back(condition("tag", "is", tag.toStdString()));
  // Two or more tags in "any" mode share one "or" group. Otherwise each tag is its own member of
  // the outer "and", which already means all of them.
  if (tags.size() >= 2 && filters.tagMode == QLatin1String("any")) {
    nodes.push_back(group("or", std::move(tags)));
  } else {
    for (auto& tag : tags) nodes.push_back(std::move(tag));
  }
  if (!filters.readState.isEmpty() && filters.readState != QLatin1String("all")) {
    nodes.push_back(condition("read_state", "is", filters.readState.toStdString()));
  }
  if (!filters.topic.isEmpty()) nodes.push_back(condition("topic", "is", filters.topic.toStdString()));
  if (!filters.methodology.isEmpty()) {
    nodes.push_back(condition("methodology", "is", filters.methodology.toStdString()));
  }
  if (!filters.language.isEmpty())
    nodes.push_back(condition("language", "is", filters.language.toStdString()));
  if (filters.hasNotes) nodes.push_back(condition("has_notes", "is", true));
  if (filters.date) {
    // A date filter without usable bounds adds no node, so it can still leave the list empty.
    if (auto made = dateCondition(*filters.date)) nodes.push_back(std::move(*made));
  }
  // With no nodes the result is an empty "and" group, which filterIsEmpty() recognises.
  if (nodes.size() == 1) return nodes[0];
  return group("and", std::move(nodes));
}

QString filterOperatorLabel(const QString& op) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("is"), QStringLiteral("is")},
      {QStringLiteral("is_not"), QStringLiteral("is not")},
      {QStringLiteral("contains"), QStringLiteral("contains")},
      {QStringLiteral("not_contains"), QStringLiteral("does not contain")},
      {QStringLiteral("before"), QStringLiteral("is before")},
      {QStringLiteral("after"), QStringLiteral("is after")},
      {QStringLiteral("between"), QStringLiteral("is between")},
      {QStringLiteral("on"), QStringLiteral("is on")},
      {QStringLiteral("within"), QStringLiteral("is within")}};
  // The second argument is the fallback, so an operator without an entry comes back unchanged.
  return labels.value(op, op);
}

}  // namespace quorvel
