/*
 * Stacks a title, an explanation and a close button between two equal stretches, so the group sits
 * in the middle of the pane's height. The constructor leaves both texts blank, and setMissing()
 * fills them and picks between the opening and the missing state.
 */
#include "desktop/pages/notes/note_editor_placeholder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/quorvel_tokens.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

NoteEditorPlaceholder::NoteEditorPlaceholder(std::function<void()> close, QWidget* parent)
    : NoteSurface(true, parent) {
  auto* holder = new QVBoxLayout(this);
  holder->addStretch(1);
  _title = new TextLabel(
      {}, [](const QuorvelType& type) { return type.titleLarge(); }, this);
  _title->setAlignment(Qt::AlignHCenter);
  _text = new TextLabel(
      {}, [](const QuorvelType& type) { return type.sans(13, {.colour = type.tokens().inkMeta}); }, this);
  _text->setAlignment(Qt::AlignHCenter);
  _text->setWrap(true);
  // Made without a parent: adding its row to the holder below hands it to this widget, which then
  // owns it.
  _close = new DButton(QStringLiteral("Close note"), std::move(close));
  _close->setVariant(DButtonVariant::secondary);
  _close->setHeight(32);
  holder->addWidget(_title);
  holder->addWidget(_text);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(_close);
  closeRow->addStretch(1);
  holder->addLayout(closeRow);
  holder->addStretch(1);
}

void NoteEditorPlaceholder::setMissing(bool missing) {
  _title->setText(missing ? QStringLiteral("This note is no longer available")
                          : QStringLiteral("Opening note…"));
  _text->setText(missing ? QStringLiteral("It may have been deleted, or it is private to someone else.")
                         : QString());
  // Hidden widgets take no room in the layout, so while the note opens the title is centred alone.
  _text->setVisible(missing);
  _close->setVisible(missing);
}

}  // namespace quorvel
