/*
 * Builds the two notices that can appear above an open note: one with buttons that settle a
 * conflict, one with plain text. In both, the outer widget supplies the margins and an inner
 * NoteBox draws the coloured box. The owner shows or hides the outer widget, so the margins
 * disappear together with the box.
 */
#include "desktop/pages/notes/note_conflict_banner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/quorvel_tokens.h"
#include "desktop/pages/notes/note_surfaces.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

NoteConflictBanner::NoteConflictBanner(std::function<void()> keepBoth, std::function<void()> keepNewest,
                                       QWidget* parent)
    : QWidget(parent) {
  _banner = new NoteBox(&QuorvelTokens::dangerTint, &QuorvelTokens::dangerBorder, 8, this);
  auto* row = new QHBoxLayout(_banner);
  row->setContentsMargins(12, 8, 8, 8);
  auto* text = new TextLabel(
      QStringLiteral("This note changed on another device while you were editing. Keep both, or keep the "
                     "newest and overwrite it with what you have here."),
      [](const QuorvelType& type) { return type.sans(12.5, {.colour = type.tokens().dangerInk}); }, _banner);
  text->setWrap(true);
  row->addWidget(text, 1);
  // Made without a parent: adding them to the row below hands them to _banner, which then owns
  // them.
  auto* both = new DButton(QStringLiteral("Keep both"), std::move(keepBoth));
  both->setVariant(DButtonVariant::secondary);
  auto* newest = new DButton(QStringLiteral("Keep newest"), std::move(keepNewest));
  newest->setVariant(DButtonVariant::danger);
  for (DButton* button : {both, newest}) {
    button->setHeight(28);
    row->addWidget(button);
  }
  auto* inset = new QVBoxLayout(this);
  inset->setContentsMargins(26, 10, 26, 0);
  inset->addWidget(_banner);
  // The name goes to the inner box, the same widget that banner() returns, not to this outer one.
  _banner->setObjectName(QStringLiteral("note-conflict-banner"));
}

QWidget* NoteConflictBanner::banner() const { return _banner; }

// The notice is set once here and has no setter, so a different text needs a new banner.
NoteRecoveredBanner::NoteRecoveredBanner(const QString& notice, QWidget* parent) : QWidget(parent) {
  _banner = new NoteBox(&QuorvelTokens::warningTint, &QuorvelTokens::warningBorder, 8, this);
  auto* row = new QHBoxLayout(_banner);
  row->setContentsMargins(12, 8, 12, 8);
  auto* text = new TextLabel(
      notice, [](const QuorvelType& type) { return type.sans(12.5, {.colour = type.tokens().warningInk}); },
      _banner);
  text->setWrap(true);
  row->addWidget(text, 1);
  auto* inset = new QVBoxLayout(this);
  inset->setContentsMargins(26, 10, 26, 0);
  inset->addWidget(_banner);
  _banner->setObjectName(QStringLiteral("note-recovered-banner"));
}

QWidget* NoteRecoveredBanner::banner() const { return _banner; }

}  // namespace quorvel
