/*
 * Fills the shared status box with an info icon, the note's text and a button that runs the
 * caller's search callback.
 */
#include "desktop/pages/ask/answer_gap_note.h"

#include "desktop/widgets/d_button.h"

namespace quorvel {

namespace {

DButton* searchOutsideButton(std::function<void()> onSearchOutside) {
  // An empty callback leaves the button visible, and pressing it does nothing.
  auto* button = new DButton(QStringLiteral("Search outside library"), [onSearchOutside] {
    if (onSearchOutside) onSearchOutside();
  });
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(28);
  button->setFontSize(12);
  return button;
}

}  // namespace

// The button is made before the base is constructed, so it starts without a parent; the box's row
// layout adopts it.
AnswerGapNote::AnswerGapNote(const QString& text, std::function<void()> onSearchOutside, QWidget* parent)
    : AnswerStatusBox(
          icons::info, text, [](const QuorvelType& type) { return type.sans(12, {.height = 1.5}); },
          searchOutsideButton(std::move(onSearchOutside)), true, parent) {
  setObjectName(QStringLiteral("answer-gap-note"));
}

}  // namespace quorvel

#include "moc_answer_gap_note.cpp"
