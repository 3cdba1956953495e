/*
 * Chooses what the library's detail pane shows and builds the panes for its waiting and failed
 * cases. libraryDetailCase maps a place and a few facts to one case, without drawing anything or
 * keeping state. The two make functions then give the matching message, with state wrapping the
 * text and actions the row of buttons under it.
 */
#include "desktop/pages/library/library_detail_slots.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/display.h"

namespace quorvel {

namespace {

// Equal stretches before and after the buttons keep them centred in the row.
QWidget* actions(QList<DButton*> buttons) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addStretch(1);
  for (DButton* button : buttons) layout->addWidget(button);
  layout->addStretch(1);
  return row;
}

QWidget* state(const QString& title, const QString& message, QWidget* action, const Icon& icon,
               QWidget* parent) {
  auto* empty = new EmptyState(title, message, action, icon);
  empty->setParent(parent);
  return empty;
}

}  // namespace

// The order decides: "new" is itself a set note id, so it has to be tested before the general note
// cases, and a note wins over a paper when a place holds both.
LibraryDetailCase libraryDetailCase(const LibraryPlace& place, const LibraryDetailFacts& facts) {
  if (place.graph) return LibraryDetailCase::graph;
  if (place.noteId == QStringLiteral("new")) return LibraryDetailCase::newNote;
  // Two empty optionals compare equal, so without the first test a place with no note would count
  // as missing whenever no note is missing.
  if (place.noteId && facts.missingNote == place.noteId) return LibraryDetailCase::missingNote;
  if (place.noteId) return LibraryDetailCase::note;
  if (place.paperNumber()) {
    if (facts.paperFound) return LibraryDetailCase::paper;
    return facts.paperMissing ? LibraryDetailCase::paperFailed : LibraryDetailCase::paperWaiting;
  }
  return LibraryDetailCase::about;
}

QWidget* makePaperPlaceholder(bool failed, Action retry, Action close, QWidget* parent) {
  // The waiting form has no buttons, so retry and close go unused here.
  if (!failed) return state(QStringLiteral("Opening paper…"), {}, nullptr, icons::fileText, parent);
  auto* again = new DButton(QStringLiteral("Try again"), std::move(retry));
  auto* closeButton = new DButton(QStringLiteral("Close paper"), std::move(close));
  return state(QStringLiteral("This paper could not be loaded"),
               QStringLiteral("It may have been deleted, or you may no longer have access to it. Check your "
                              "connection and try again."),
               actions({again, closeButton}), icons::circleAlert, parent);
}

QWidget* makeMissingNoteSlot(Action close, QWidget* parent) {
  auto* closeButton = new DButton(QStringLiteral("Close note"), std::move(close));
  return state(QStringLiteral("This note is no longer available"),
               QStringLiteral("It may have been deleted, or it is private to someone else."),
               actions({closeButton}), icons::circleAlert, parent);
}

}  // namespace quorvel
