#pragma once

// The editor of the library's filter tree: nested groups that match all or
// any of their members, any node negated, groups at most three levels below
// the root. It edits a deep copy, so nothing reaches the caller's tree before
// "Apply filter"; the edits are pure functions over the JSON tree below.

#include <QCoroTask>

#include <optional>

#include "features/library/library_filter_tree.h"
#include "models/json.h"

class QWidget;

namespace quorvel {

inline constexpr int kFilterGroupDepthLimit = 3;

// The descriptor of a key; the first field ("text") for an unknown one.
const FilterFieldDescriptor& filterFieldOrFirst(const QString& key);
Json defaultFilterValue(const FilterFieldDescriptor& field);
Json emptyFilterCondition();
Json emptyFilterGroup();

// The draft a dialog starts from: a deep copy, a bare condition wrapped in
// an "and" group, an empty group with one empty condition for none.
Json filterBuilderDraft(const std::optional<Json>& tree);
// A new condition for the field: its first operator and default value,
// without "negate".
Json withFilterField(const Json& condition, const QString& field);
Json withFilterOperator(const Json& condition, const QString& op);
// The value after typing `text` into input `side` (0 or 1).
Json withFilterValueText(const Json& condition, const QString& text, int side);
// The two texts the value inputs show.
std::pair<QString, QString> filterValueTexts(const Json& condition);
// Group edits; each gives a new group.
Json withMember(const Json& group, qsizetype index, const Json& member);
Json withoutMember(const Json& group, qsizetype index);
Json withAppended(const Json& group, const Json& member);

struct FilterBuilderResult {
  std::optional<Json> filter;  // none after "Clear"
};

QCoro::Task<std::optional<FilterBuilderResult>> showFilterBuilderDialog(QWidget* context, bool clearAllowed,
                                                                        std::optional<Json> tree);

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::FilterBuilderResult)
