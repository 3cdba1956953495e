/*
 * Builds the bar once and afterwards only restyles, shows or hides its parts. A click does not
 * change the bar: it calls an action, and the bar follows when setValues() is called with the new
 * state.
 */
#include "desktop/pages/notes/note_toolbar.h"

#include <QHBoxLayout>

#include "desktop/pages/notes/note_formatting.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

NoteToolbar::NoteToolbar(PlainEditorController& editor, Actions actions, QWidget* parent)
    : NoteSurface(true, parent) {
  setFixedHeight(42);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(4);
  // Copied because the buttons' lambdas outlive the constructor's argument. Both must be set, as
  // they are called without a check.
  const auto mode = actions.setMode;
  const auto tab = actions.setPreviewTab;
  _rich = new DButton(QStringLiteral("Rich"), [mode] { mode(QStringLiteral("rich")); });
  _markdown = new DButton(QStringLiteral("Markdown"), [mode] { mode(QStringLiteral("markdown")); });
  _write = new DButton(QStringLiteral("Write"), [tab] { tab(false); });
  _preview = new DButton(QStringLiteral("Preview"), [tab] { tab(true); });
  for (DButton* button : {_rich, _markdown}) {
    button->setHeight(26);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The buttons are made without a parent; adding them to the layout makes this bar their owner.
    row->addWidget(button);
  }
  _separator = new NoteRule(QSize(1, 18), this);
  row->addSpacing(4);
  row->addWidget(_separator);
  row->addSpacing(4);
  for (DButton* button : {_write, _preview}) {
    button->setHeight(26);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(button);
  }
  _formatting = new NoteFormatting(editor, std::move(actions.message), this);
  row->addWidget(_formatting);
  row->addStretch(1);
  auto* hint = new TextLabel(
      QStringLiteral("TYPE [[ TO LINK"), [](const QuorvelType& type) { return type.mono(10); }, this);
  hint->setToolTip(QStringLiteral("Type [[ to link a paper or note"));
  hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The reminder gives way first when the bar is narrow.
  hint->setWrap(false);
  hint->setMaxLines(1);
  // Ignored drops the label's size hint, and with a minimum of 0 it can shrink to nothing while
  // the buttons keep their fixed size.
  hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  hint->setMinimumWidth(0);
  row->addWidget(hint, 1);
}

// With Markdown on, the preview tab chosen and formatting off, Markdown is primary, Preview
// subtle, Write ghost and the formatting group hidden. In rich mode the tab value has no visible
// effect, since both tab buttons are hidden.
void NoteToolbar::setValues(bool markdown, bool previewTab, bool formatting) {
  _rich->setVariant(markdown ? DButtonVariant::ghost : DButtonVariant::primary);
  _markdown->setVariant(markdown ? DButtonVariant::primary : DButtonVariant::ghost);
  _write->setVisible(markdown);
  _preview->setVisible(markdown);
  _write->setVariant(previewTab ? DButtonVariant::ghost : DButtonVariant::subtle);
  _preview->setVariant(previewTab ? DButtonVariant::subtle : DButtonVariant::ghost);
  // The separator shows only when tabs or formatting follow it.
  _separator->setVisible(markdown || formatting);
  _formatting->setVisible(formatting);
}

}  // namespace quorvel
