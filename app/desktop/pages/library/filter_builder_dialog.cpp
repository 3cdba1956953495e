/*
 * Edits a filter tree held as JSON and hands the result back when the dialog closes. Pure
 * functions build each new condition or group from an old one, and the editor's widgets call them
 * from their callbacks. A new node travels upwards, each group putting it into its own member
 * list, until the root replaces the shared draft. Selects, toggles and add or remove buttons also
 * rebuild the widgets, while typing only stores the draft. "Apply filter" reads that same draft,
 * so the editor and the button must share one object.
 */
#include "desktop/pages/library/filter_builder_dialog.h"

#include <QDate>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "data/async/guard_callback.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A missing key or a value that is not a string gives an empty text, so malformed nodes can be
// read without an exception.
QString textOf(const Json& node, const char* key) {
  const auto found = node.find(key);
  return found != node.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                   : QString();
}

// Null, arrays and objects give an empty text.
QString valueText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  // Integers are tested first because is_number also holds for them. As a double, 1234567 would
  // read "1.23457e+06".
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  if (value.is_number()) return QString::number(value.get<double>());
  return {};
}

// Gives a copy holding only the object members, and an empty array if "conditions" is missing or
// not an array. Member indexes in the editor and in the group edits all count within this filtered
// list, so they agree even if the stored array holds stray values.
Json conditionsOf(const Json& group) {
  const auto found = group.find("conditions");
  Json out = Json::array();
  if (found == group.end() || !found->is_array()) return out;
  for (const Json& member : *found) {
    if (member.is_object()) out.push_back(member);
  }
  return out;
}

}  // namespace

// Relies on the field table having at least one entry, as first() on an empty list is invalid.
const FilterFieldDescriptor& filterFieldOrFirst(const QString& key) {
  const FilterFieldDescriptor* found = findFilterField(key);
  return found ? *found : filterFields().first();
}

// Gives a value that suits the field's kind: true for a boolean, the current year for a number,
// and the first choice for a status or date.
Json defaultFilterValue(const FilterFieldDescriptor& field) {
  switch (field.kind) {
    case FilterValueKind::boolean:
      return true;
    case FilterValueKind::number:
      return QDate::currentDate().year();
    case FilterValueKind::status:
    case FilterValueKind::date:
      // Choices are pairs of label and stored value, so second is what belongs in the tree.
      return field.choices.isEmpty() ? Json("") : Json(field.choices.first().second.toStdString());
    case FilterValueKind::text:
      break;
  }
  return "";
}

Json emptyFilterCondition() {
  return Json{{"type", "condition"}, {"field", "text"}, {"operator", "contains"}, {"value", ""}};
}

Json emptyFilterGroup() {
  Json conditions = Json::array();
  conditions.push_back(emptyFilterCondition());
  return Json{{"type", "group"}, {"conjunction", "and"}, {"conditions", conditions}};
}

// The editor's root must be a group, since only groups have the buttons that add members. Null and
// other non-object input also starts from the empty group.
Json filterBuilderDraft(const std::optional<Json>& tree) {
  if (!tree || !tree->is_object()) return emptyFilterGroup();
  // Through text and back: no edit can reach the caller's tree.
  Json copy = Json::parse(tree->dump());
  if (isFilterGroup(copy)) return copy;
  Json conditions = Json::array();
  conditions.push_back(copy);
  return Json{{"type", "group"}, {"conjunction", "and"}, {"conditions", conditions}};
}

// Nothing of the old condition carries over, because its operator and value need not fit the new
// field. An unknown key yields a condition on the first field.
Json withFilterField(const Json& condition, const QString& field) {
  Q_UNUSED(condition);
  const FilterFieldDescriptor& descriptor = filterFieldOrFirst(field);
  return Json{{"type", "condition"},
              {"field", descriptor.field.toStdString()},
              {"operator", descriptor.operators.first().toStdString()},
              {"value", defaultFilterValue(descriptor)}};
}

// Reshapes the value to what the new operator expects: two sides for "between", a named range for
// "within", and a single value otherwise. Other keys, such as "negate", are kept.
Json withFilterOperator(const Json& condition, const QString& op) {
  Json next = condition;
  // A const JSON object must not be indexed with a key it lacks, hence the contains test.
  Json v = condition.contains("value") ? condition["value"] : Json();
  // Leaving "between" keeps the first side: [2000,2021] changed to "is" becomes 2000. An empty
  // array counts as no value.
  if (v.is_array()) v = v.empty() ? Json() : v[0];
  if (op == u"between") {
    const Json side = v.is_null() ? Json("") : v;
    // Both sides start equal, so 2000 becomes [2000,2000] and both inputs have something to show.
    next["value"] = Json::array({side, side});
  } else if (op == u"within") {
    next["value"] = "last_7_days";
  } else if (v.is_null() ||
             (v.is_string() && (v == "last_7_days" || v == "last_month" || v == "this_year"))) {
    // A range name means something only to "within", so it is cleared instead of being left in a
    // plain value.
    next["value"] = "";
  } else {
    next["value"] = v;
  }
  next["operator"] = op.toStdString();
  return next;
}

// A two-element array gives one text for each side. Anything else gives the same text twice, so a
// single value can fill either input.
std::pair<QString, QString> filterValueTexts(const Json& condition) {
  const Json value = condition.contains("value") ? condition["value"] : Json();
  if (value.is_array() && value.size() == 2) return {valueText(value[0]), valueText(value[1])};
  return {valueText(value), valueText(value)};
}

// Converts the typed text to the field's type and, for "between", puts it beside the untouched
// side. For other operators, side has no effect.
Json withFilterValueText(const Json& condition, const QString& text, int side) {
  const FilterFieldDescriptor& field = filterFieldOrFirst(textOf(condition, "field"));
  Json converted;
  if (field.kind == FilterValueKind::number) {
    bool ok = false;
    // Text that is not a number, including an empty field, is stored as 0. Spaces around the
    // number are ignored here, whereas other kinds of field keep the text exactly as typed.
    const double number = text.trimmed().toDouble(&ok);
    if (!ok) {
      converted = 0;
    } else if (std::floor(number) == number && std::abs(number) < 9e15) {
      // Whole numbers are stored as integers, so 2019 is written as 2019 and not 2019.0. The 9e15
      // bound lies below 2^53, where a double still holds each whole number exactly.
      converted = static_cast<qint64>(number);
    } else {
      converted = number;
    }
  } else {
    converted = text.toStdString();
  }
  Json next = condition;
  if (textOf(condition, "operator") != u"between") {
    next["value"] = converted;
    return next;
  }
  // The other side is recovered through its text and converted back. With [2000,2000], typing
  // "2021" into side 1 keeps "2000" as the other side and gives [2000,2021].
  const auto [first, second] = filterValueTexts(condition);
  Json other;
  const QString otherText = side == 0 ? second : first;
  if (field.kind == FilterValueKind::number) {
    bool ok = false;
    const double number = otherText.toDouble(&ok);
    other = ok ? (std::floor(number) == number ? Json(static_cast<qint64>(number)) : Json(number)) : Json(0);
  } else {
    other = otherText.toStdString();
  }
  next["value"] = side == 0 ? Json::array({converted, other}) : Json::array({other, converted});
  return next;
}

// An index out of range replaces nothing, but the filtered member list is still written back, so
// non-object members disappear either way.
Json withMember(const Json& group, qsizetype index, const Json& member) {
  Json next = group;
  Json conditions = conditionsOf(group);
  if (index >= 0 && index < qsizetype(conditions.size())) conditions[size_t(index)] = member;
  next["conditions"] = conditions;
  return next;
}

// Can leave a group with no members; the editor prevents that by offering removal only where there
// are at least two.
Json withoutMember(const Json& group, qsizetype index) {
  Json next = group;
  Json conditions = conditionsOf(group);
  if (index >= 0 && index < qsizetype(conditions.size())) conditions.erase(conditions.begin() + index);
  next["conditions"] = conditions;
  return next;
}

Json withAppended(const Json& group, const Json& member) {
  Json next = group;
  Json conditions = conditionsOf(group);
  conditions.push_back(member);
  next["conditions"] = conditions;
  return next;
}

namespace {

using Change = std::function<void(Json)>;

// Rebuilds the whole editor on a structural change; typing only updates the
// draft, so the field being typed in keeps its focus and text.
class FilterEditor : public QWidget {
 public:
  FilterEditor(std::shared_ptr<Json> draft, QWidget* parent) : QWidget(parent), _draft(std::move(draft)) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
  }

  // Replaces the whole widget tree with one built from the current draft. The trailing stretch is
  // a layout item too, so the loop removes it along with the root widget.
  void rebuild() {
    while (QLayoutItem* item = _layout->takeAt(0)) {
      // Deletion is deferred because a rebuild usually starts inside a callback of one of these
      // widgets, which must outlive that call. The layout item does not own its widget and is
      // deleted separately.
      if (QWidget* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    // A change rebuilds the tree; a quiet one (typing in a field) only keeps the draft.
    const Change change = guardCallback(this, [this](Json next) {
      *_draft = std::move(next);
      rebuild();
    });
    const Change quiet = guardCallback(this, [this](Json next) { *_draft = std::move(next); });
    // The root gets an empty remove action, so it has no remove button.
    _layout->addWidget(node(*_draft, 0, change, {}, quiet));
    _layout->addStretch();
  }

 private:
  // The callbacks take a complete replacement for the node they were built for. Changing member 1
  // of a group that is itself member 0 of the root first builds a new inner group, then a new root
  // containing it, and only the root's callback writes the draft.
  QWidget* node(const Json& n, int depth, Change change, Action remove, Change quiet) {
    return isFilterGroup(n) ? group(n, depth, std::move(change), std::move(remove), std::move(quiet))
                            : condition(n, std::move(change), std::move(remove), std::move(quiet));
  }

  QWidget* group(const Json& g, int depth, Change change, Action remove, Change quiet) {
    auto* frame = new QWidget;
    frame->setObjectName(depth == 0 ? QStringLiteral("filterRootGroup") : QStringLiteral("filterGroup"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(depth == 0 ? 12 : 20, 12, 12, 12);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    const QString conjunction = textOf(g, "conjunction");
    auto* select = new LibrarySelect(
        {{QStringLiteral("and"), QStringLiteral("Match all")},
         {QStringLiteral("or"), QStringLiteral("Match any")}},
        conjunction,
        [g, change](const QVariant& value) {
          Json next = g;
          next["conjunction"] = value.toString().toStdString();
          change(next);
        },
        QStringLiteral("Filter conjunction"));
    select->setFixedWidth(150);
    header->addWidget(select);
    header->addStretch();
    header->addWidget(new TextLabel(QStringLiteral("Not"), {}, frame));
    auto* negate = new DToggle(g.value("negate", false) == true, [g, change](bool on) {
      Json next = g;
      next["negate"] = on;
      change(next);
    });
    negate->setAccessibleName(QStringLiteral("Negate group"));
    header->addWidget(negate);
    if (remove) {
      auto* button = new DIconButton(icons::trash2, QStringLiteral("Remove group"), remove);
      header->addWidget(button);
    }
    layout->addLayout(header);
    const Json members = conditionsOf(g);
    for (qsizetype i = 0; i < qsizetype(members.size()); ++i) {
      // Each member's change is applied to the group as it is at that time,
      // so quiet edits of one member do not undo another's.
      auto holder = std::make_shared<Json>(g);
      Change memberChange = [holder, i, change](Json member) { change(withMember(*holder, i, member)); };
      Change memberQuiet = [holder, i, quiet](Json member) {
        *holder = withMember(*holder, i, member);
        quiet(*holder);
      };
      Action memberRemove;
      // The last remaining member gets no remove action, so removal cannot empty a group.
      if (members.size() >= 2) memberRemove = [holder, i, change] { change(withoutMember(*holder, i)); };
      layout->addWidget(node(members[size_t(i)], depth + 1, memberChange, memberRemove, memberQuiet));
    }
    auto* actions = new QHBoxLayout;
    auto* addCondition = new DButton(QStringLiteral("Condition"),
                                     [g, change] { change(withAppended(g, emptyFilterCondition())); });
    addCondition->setVariant(DButtonVariant::ghost);
    addCondition->setIcon(icons::plus);
    actions->addWidget(addCondition);
    // The root has depth 0, so groups at depths 0 to 2 can add one and the deepest added group
    // sits at depth 3. Only the button is limited: a loaded tree that goes deeper is still drawn
    // in full.
    if (depth < kFilterGroupDepthLimit) {
      auto* addGroup =
          new DButton(QStringLiteral("Group"), [g, change] { change(withAppended(g, emptyFilterGroup())); });
      addGroup->setVariant(DButtonVariant::ghost);
      addGroup->setIcon(icons::plus);
      actions->addWidget(addGroup);
    }
    actions->addStretch();
    layout->addLayout(actions);
    return frame;
  }

  // Builds one row: field, operator, value, negation and, if allowed, removal. The field's kind
  // and the stored operator decide which value editor appears.
  QWidget* condition(const Json& c, Change change, Action remove, Change quiet) {
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("filterCondition"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    const FilterFieldDescriptor& field = filterFieldOrFirst(textOf(c, "field"));
    LibrarySelect::Options fields;
    for (const FilterFieldDescriptor& f : filterFields()) fields.append({f.field, f.label});
    // A new field needs a rebuild, because the operator list and the value editor both depend on
    // it.
    auto* fieldSelect = new LibrarySelect(
        fields, field.field,
        [c, change](const QVariant& value) { change(withFilterField(c, value.toString())); },
        QStringLiteral("Filter field"));
    fieldSelect->setFixedWidth(190);
    row->addWidget(fieldSelect);
    const QString stored = textOf(c, "operator");
    LibrarySelect::Options operators;
    for (const QString& op : field.operators) operators.append({op, filterOperatorLabel(op)});
    // This also rebuilds: "between" needs a second input, and a date field swaps its text input
    // for a list of ranges under "within".
    auto* opSelect = new LibrarySelect(
        operators, field.hasOperator(stored) ? stored : field.operators.first(),
        [c, change](const QVariant& value) { change(withFilterOperator(c, value.toString())); },
        QStringLiteral("Filter operator"));
    opSelect->setFixedWidth(150);
    row->addWidget(opSelect);
    const Json value = c.contains("value") ? c["value"] : Json();
    if (field.kind == FilterValueKind::boolean) {
      auto* select = new LibrarySelect(
          {{true, QStringLiteral("Yes")}, {false, QStringLiteral("No")}}, value == true,
          [c, change](const QVariant& v) {
            Json next = c;
            next["value"] = v.toBool();
            change(next);
          },
          QStringLiteral("Filter value"));
      select->setFixedWidth(96);
      row->addWidget(select);
    } else if (!field.choices.isEmpty() && (field.kind == FilterValueKind::status || stored == u"within")) {
      LibrarySelect::Options choices;
      for (const auto& [label, v] : field.choices) choices.append({v, label});
      const QString current = valueText(value);
      auto* select = new LibrarySelect(
          choices, field.hasChoice(current) ? current : field.choices.first().second,
          [c, change](const QVariant& v) {
            Json next = c;
            next["value"] = v.toString().toStdString();
            change(next);
          },
          QStringLiteral("Filter value"));
      select->setFixedWidth(150);
      row->addWidget(select);
    } else {
      const auto [first, second] = filterValueTexts(c);
      const QString hint =
          field.kind == FilterValueKind::date ? QStringLiteral("YYYY-MM-DD") : QStringLiteral("Value");
      // Both inputs of a "between" share this copy, so each edit builds on the other. From
      // [2000,2000], typing 2001 on the left and then 2021 on the right gives [2001,2021].
      auto holder = std::make_shared<Json>(c);
      const auto input = [&](int side, const QString& text, const QString& label) {
        DTextField::Options options;
        options.hint = hint;
        options.height = 32;
        options.semanticLabel = label;
        auto* edit = new DTextField(options);
        // The text is set before the handler is attached, so filling the field does not count as
        // typing.
        edit->setText(text);
        edit->setOnChanged([holder, side, quiet](const QString& typed) {
          *holder = withFilterValueText(*holder, typed, side);
          quiet(*holder);
        });
        row->addWidget(edit, 1);
      };
      input(0, first, QStringLiteral("Filter value"));
      if (stored == u"between") input(1, second, QStringLiteral("Second filter value"));
    }
    row->addWidget(new TextLabel(QStringLiteral("Not"), {}, frame));
    auto* negate = new DToggle(c.value("negate", false) == true, [c, change](bool on) {
      Json next = c;
      next["negate"] = on;
      change(next);
    });
    negate->setAccessibleName(QStringLiteral("Negate condition"));
    row->addWidget(negate);
    if (remove) row->addWidget(new DIconButton(icons::x, QStringLiteral("Remove condition"), remove));
    return frame;
  }

  // Shared with the dialog's apply button. Assign through the pointer; pointing it at a new object
  // would leave the button with the old tree.
  std::shared_ptr<Json> _draft;
  QVBoxLayout* _layout;
};

}  // namespace

// The outcomes differ: "Apply filter" closes with a tree, "Clear" closes with a result whose
// filter is empty, and "Cancel" closes without a result. Callers must tell an empty filter from no
// result at all.
QCoro::Task<std::optional<FilterBuilderResult>> showFilterBuilderDialog(QWidget* context, bool clearAllowed,
                                                                        std::optional<Json> tree) {
  DialogBuilder builder = [clearAllowed, tree](ModalRoute& route) -> QWidget* {
    // The buttons hold a guarded pointer, which turns null if the route is destroyed first, so a
    // late click does nothing.
    const QPointer<ModalRoute> target(&route);
    auto draft = std::make_shared<Json>(filterBuilderDraft(tree));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new TextLabel(
        QStringLiteral("Combine conditions with AND, OR and NOT. Results update live after you apply."), {},
        body));
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new FilterEditor(draft, nullptr));
    scroll->setMinimumHeight(240);
    layout->addWidget(scroll, 1);
    QList<QWidget*> actions;
    if (clearAllowed) {
      // With no tree passed in there is nothing to clear, and the button gets an empty action.
      auto* clear = new DButton(QStringLiteral("Clear"), tree ? Action([target] {
                                  if (target) target->closeWith(FilterBuilderResult{std::nullopt});
                                })
                                                              : Action());
      clear->setVariant(DButtonVariant::ghost);
      actions << clear;
    }
    actions << new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->close();
    });
    // The draft is read at the click, not when the button is made, so it includes text typed
    // without a rebuild.
    auto* apply = new DButton(QStringLiteral("Apply filter"), [target, draft] {
      if (target) target->closeWith(FilterBuilderResult{*draft});
    });
    apply->setVariant(DButtonVariant::primary);
    actions << apply;
    return new DDialog(QStringLiteral("Advanced filters"), body, actions, 720);
  };
  std::optional<FilterBuilderResult> result =
      co_await showDDialog<FilterBuilderResult>(context, std::move(builder));
  co_return result;
}

}  // namespace quorvel
