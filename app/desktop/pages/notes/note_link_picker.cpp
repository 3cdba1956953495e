/*
 * Fills a box with a caption and one button for each link target, and hands the clicked target to
 * the pick callback. Each call to setTargets first boils the targets down to a string and compares
 * it with the last one, so repeated calls with the same targets keep the existing rows.
 */
#include "desktop/pages/notes/note_link_picker.h"

#include <QVBoxLayout>

#include "design/icons.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
// More rows than fit the card are not offered; the query narrows them.
constexpr int kShownTargets = 8;
}  // namespace

NoteLinkPicker::NoteLinkPicker(std::function<void(const NoteLinkTarget&)> pick, QWidget* parent)
    : NoteBox(&QuorvelTokens::surface, &QuorvelTokens::borderStrong, 12, parent), _pick(std::move(pick)) {
  setObjectName(QStringLiteral("note-link-picker"));
  _rows = new QVBoxLayout(this);
  _rows->setContentsMargins(8, 8, 8, 8);
  _rows->setSpacing(2);
}

// A built key begins with "open", so after this even an empty list differs from the stored key and
// is drawn.
void NoteLinkPicker::clear() { _shown.clear(); }

void NoteLinkPicker::setTargets(const QList<NoteLinkTarget>& targets) {
  QString shown = QStringLiteral("open");
  for (const NoteLinkTarget& target : targets)
    shown += u'\n' + target.kind + u':' + target.id + u'|' + target.title;
  if (shown == _shown) return;
  _shown = shown;
  // The layout item is deleted at once, but its widget is only hidden and deleted later, since a
  // rebuild can be started from that widget's own click.
  while (QLayoutItem* item = _rows->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  _rows->addWidget(new TextLabel(QStringLiteral("Link a paper or note"), noteMicroStyle, this));
  if (targets.isEmpty())
    _rows->addWidget(new TextLabel(QStringLiteral("No matching papers or notes."), noteMutedStyle, this));
  int rows = 0;
  for (const NoteLinkTarget& target : targets) {
    if (++rows > kShownTargets) break;
    // The callback and target are copied into the handler, so a click needs neither the picker nor
    // the caller's list.
    auto* row = new DButton(target.title.isEmpty() ? target.id : target.title, [pick = _pick, target] {
      if (pick) pick(target);
    });
    row->setVariant(DButtonVariant::ghost);
    row->setIcon(target.kind == QStringLiteral("note") ? icons::stickyNote : icons::fileText);
    if (!target.detail.isEmpty()) row->setToolTip(plainToolTip(target.detail));
    _rows->addWidget(row);
  }
}

}  // namespace quorvel
