/*
 * Shows a note's tags as a row of widgets that is thrown away and built again when its state
 * changes. Both setTags() and the row's own field go through rebuild(), which compares a text key
 * of the state with the one last shown. The row does not change its tag list itself: it reports
 * additions and removals and waits for setTags().
 */
#include "desktop/pages/notes/note_tags_row.h"

#include <QHBoxLayout>

#include "data/async/guard_callback.h"
#include "design/icons.h"
#include "desktop/pages/notes/note_surfaces.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "widgets/text_label.h"

namespace quorvel {

NoteTagsRow::NoteTagsRow(Actions actions, QWidget* parent) : QWidget(parent), _actions(std::move(actions)) {
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(6);
}

void NoteTagsRow::setTags(const QStringList& tags, bool editable) {
  _tags = tags;
  _editable = editable;
  rebuild();
}

void NoteTagsRow::rebuild() {
  // An editable row with tags "a" and "b" and no open field gives "1|0|ta|tb". The key is never
  // empty, so the first call builds the row.
  QString shown = QString::number(int(_editable)) + u'|' + QString::number(int(_adding));
  for (const QString& tag : _tags) shown += QStringLiteral("|t") + tag;
  if (shown == _shown) return;
  _shown = shown;
  while (QLayoutItem* item = _row->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // A rebuild can start inside a click or submit of one of these widgets, so they are deleted
      // later and hidden meanwhile.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  _row->addWidget(new TextLabel(QStringLiteral("Tags"), noteMicroStyle, this), 0, Qt::AlignVCenter);
  for (const QString& tag : _tags) {
    auto* chip = new DTagChip(tag, std::nullopt, this);
    if (_editable) {
      chip->setOnRemove(
          [remove = _actions.remove, tag] {
            if (remove) remove(tag);
          },
          QStringLiteral("Remove tag ") + tag);
    }
    _row->addWidget(chip);
  }
  if (_editable && _adding) {
    auto* field = new DTextField(
        DTextField::Options{
            .hint = QStringLiteral("New tag"), .height = 24, .fontSize = 11, .autofocus = true},
        this);
    field->setObjectName(QStringLiteral("notes-tag-input"));
    field->setFixedWidth(112);
    field->setOnSubmitted(guardCallback(this, [this](const QString& text) { submit(text); }));
    _row->addWidget(field);
  } else if (_editable) {
    auto* add = new DButton(QStringLiteral("Tag"), guardCallback(this, [this] { setAdding(true); }));
    add->setVariant(DButtonVariant::ghost);
    add->setIcon(icons::plus);
    add->setHeight(22);
    add->setToolTip(QStringLiteral("Add tag"));
    _row->addWidget(add);
  } else if (_tags.isEmpty()) {
    _row->addWidget(new TextLabel(QStringLiteral("No tags."), noteMutedStyle));
  }
  _row->addStretch(1);
}

void NoteTagsRow::submit(const QString& text) {
  const QString tag = text.trimmed().toLower();
  // Cleared before the add callback, so a setTags() made from inside it already builds the row
  // without the field. " ML " becomes "ml", and a tag already present only closes the field.
  _adding = false;
  if (!tag.isEmpty() && !_tags.contains(tag) && _actions.add) _actions.add(tag);
  setAdding(false);
}

void NoteTagsRow::setAdding(bool adding) {
  _adding = adding;
  rebuild();
  // Called after the rebuild, so a listener that measures the row sees its new content.
  if (_actions.changed) _actions.changed();
}

}  // namespace quorvel
