/*
 * Filters the known tags against the typed text and hands one accepted name to the host's
 * callback. tagPickerView decides what is shown and tagPickerPick what may be picked, both without
 * touching a widget. Enter, a chip and the create row all end in pick, so the same check applies
 * to them. A text change runs rebuild, which throws the result rows away and makes them again.
 */
#include "desktop/pages/library/library_tag_picker.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

bool isApplied(const QStringList& applied, const QString& name) {
  const QString key = name.trimmed().toLower();
  for (const QString& a : applied) {
    if (a.toLower() == key) return true;
  }
  return false;
}

}  // namespace

TagPickerView tagPickerView(const QList<TagCount>& known, const QStringList& applied, const QString& text) {
  TagPickerView view;
  const QString query = text.trimmed().toLower();
  bool exact = false;
  for (const TagCount& tag : known) {
    // Tested before the skip below and over the whole list, as the exact match may be an applied
    // tag or come after the tenth suggestion. With Vision and Revision known, "vis" suggests both
    // and offers to create "vis"; "Vision" also suggests both but offers no create row.
    if (tag.name.toLower() == query) exact = true;
    if (isApplied(applied, tag.name) || !tag.name.toLower().contains(query)) continue;
    if (view.suggestions.size() < 10) view.suggestions << tag.name;
  }
  // Every name contains the empty text, so a blank field lists the first ten unapplied tags, but
  // it has nothing to create.
  if (query.isEmpty()) return view;
  view.alreadyApplied = isApplied(applied, query);
  if (!exact && !view.alreadyApplied) view.create = text.trimmed();
  return view;
}

std::optional<QString> tagPickerPick(const QStringList& applied, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || isApplied(applied, trimmed)) return std::nullopt;
  return trimmed;
}

LibraryTagPicker::LibraryTagPicker(QList<TagCount> known, QStringList applied,
                                   std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), _known(std::move(known)), _applied(std::move(applied)), _onPick(std::move(onPick)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  DTextField::Options options;
  options.hint = QStringLiteral("Tag name, then Enter");
  options.semanticLabel = QStringLiteral("Tag name");
  options.autofocus = true;
  _field = new DTextField(options, this);
  _field->setOnChanged([this](const QString&) { rebuild(); });
  _field->setOnSubmitted([this](const QString& text) { pick(text); });
  layout->addWidget(_field);
  _results = new QWidget(this);
  auto* results = new QVBoxLayout(_results);
  results->setContentsMargins(0, 0, 0, 0);
  results->setSpacing(8);
  layout->addWidget(_results);
  // Reads _field and the layout of _results, so it has to come last.
  rebuild();
}

void LibraryTagPicker::pick(const QString& name) {
  const std::optional<QString> picked = tagPickerPick(_applied, name);
  if (!picked) return;
  const QPointer<LibraryTagPicker> self(this);
  // The callback gets the copy in picked, since name may belong to a chip's handler that goes away
  // with the picker.
  if (_onPick) _onPick(*picked);
  // Picking may close the picker and so delete it.
  if (self) _field->setText(QString());
}

void LibraryTagPicker::rebuild() {
  QLayout* layout = _results->layout();
  // takeAt hands over the layout item but not its widget, so each is disposed of on its own.
  // deleteLater lets a chip whose tap led here finish its handler first.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const TagPickerView view = tagPickerView(_known, _applied, _field->text());
  if (!view.suggestions.isEmpty()) {
    auto* row = new QWidget(_results);
    auto* chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(5);
    for (const QString& name : view.suggestions) {
      std::optional<QString> colour;
      for (const TagCount& tag : _known) {
        if (tag.name == name) colour = tag.color;
      }
      auto* chip = new DTagChip(name, colour, row);
      chip->setOnTap([this, name] { pick(name); });
      chips->addWidget(chip);
    }
    chips->addStretch();
    layout->addWidget(row);
  }
  if (view.alreadyApplied) {
    layout->addWidget(new TextLabel(QStringLiteral("Already on this paper."), {}, _results));
  }
  if (view.create) {
    // The name is read from the field at the press, and pick trims and checks it again.
    auto* create = new DButton(
        QStringLiteral("Create “") + *view.create + QStringLiteral("”"), [this] { pick(_field->text()); },
        _results);
    create->setVariant(DButtonVariant::ghost);
    create->setIcon(icons::plus);
    layout->addWidget(create);
  }
}

}  // namespace quorvel

#include "moc_library_tag_picker.cpp"
