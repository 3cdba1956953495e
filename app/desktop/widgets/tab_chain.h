#pragma once

#include <QList>
#include <QString>

#include <optional>

class QKeyEvent;
class QWidget;

namespace quorvel {

// Puts the widgets under root that Tab reaches in reading order: the order of
// their layouts, then children placed by hand in the order they were made,
// all following the first of them. Qt appends a widget made later to the end
// of its window's Tab order, so rows rebuilt on a reload would otherwise come
// after everything the page made before them. Windows of their own (menus,
// dialogs, tool tips) keep their own order; a widget that hands its focus to
// a proxy is reached through the proxy.
void orderTabChain(QWidget* root);

// The widgets under root that Tab reaches, in that reading order; a page that
// wants a part of itself reached last moves it in this list before chaining.
[[nodiscard]] QList<QWidget*> tabStopsIn(QWidget* root);
// Makes Tab go from each widget to the next, in the order given.
void chainTabStops(const QList<QWidget*>& stops);

// A part of a page made again after a change (a detail pane, a form whose
// button went busy) must not leave the keyboard's focus on nothing or on a
// bare container. focusWithin answers, when the focus is inside `part`, the
// object name of the control that holds it (empty when it has none), and
// parks the focus on `park` (a widget that stays, given click focus if it
// takes none), so that the part's going does not hand it to whatever Qt
// finds next; refocusWithin then gives the focus, once the new part is shown, to the
// control of that name in `part`, else to the part's first stop. It does
// nothing when the focus was elsewhere, or when the user has since put it
// on another control.
[[nodiscard]] std::optional<QString> focusWithin(QWidget* part, QWidget* park);
void refocusWithin(QWidget* part, const std::optional<QString>& name);
// True when the focus is on nothing or on a widget Tab does not stop at: it
// was pushed off the control that had it.
[[nodiscard]] bool focusDisplaced();

// Editors that keep Tab as text (the source editor, the Plain editor) leave
// by Ctrl+Tab, or Ctrl+Shift+Tab backwards, as text areas do elsewhere: the
// step the key asks for, or none for any other key.
enum class FocusStep { next, previous };
[[nodiscard]] std::optional<FocusStep> focusStepOutOfEditor(const QKeyEvent& event);

}  // namespace quorvel
