/*
 * Binds the shell's keyboard shortcuts and decides when they must yield to text editing. A walk up
 * the parent chain finds the editor around a widget, and both the text command check and the paste
 * shortcut rest on its answer. ShellShortcuts turns one table into shortcuts on a window, then
 * checks the paste entry again whenever the focus changes. The menu bar's keys are made
 * separately, and their ownership passes to the caller.
 */
#include "desktop/shell/desktop_shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

namespace quorvel {

// With shift set, Key_P gives Ctrl+Shift+P; without it, Ctrl+P.
QKeySequence primaryShortcut(int key, bool shift) {
  return QKeySequence(QKeyCombination(Qt::ControlModifier | (shift ? Qt::ShiftModifier : Qt::NoModifier),
                                      static_cast<Qt::Key>(key)));
}

namespace {

// The nearest match wins and the widget itself is tested first. A null widget skips the loop and
// gives null.
const QWidget* enclosingEditor(const QWidget* widget) {
  for (const QWidget* each = widget; each != nullptr; each = each->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(each) || qobject_cast<const QTextEdit*>(each) ||
        qobject_cast<const QPlainTextEdit*>(each) || qobject_cast<const QAbstractSpinBox*>(each) ||
        each->property("quorvelTextEditor").toBool())
      return each;
    // A window is tested before the walk stops here, so a dialog owned by an editor's window does
    // not count as lying inside that editor.
    if (each->isWindow()) break;
  }
  return nullptr;
}

// Needs a non-null editor. The Qt classes answer for themselves before the property is read, and
// an unset property reads as false, so a custom editor counts as editable by default.
bool readOnly(const QWidget* editor) {
  if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(editor)) return text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(editor)) return plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(editor)) return spin->isReadOnly();
  return editor->property("quorvelReadOnly").toBool();
}

}  // namespace

bool isDesktopTextEditor(const QWidget* widget) { return enclosingEditor(widget) != nullptr; }

bool focusedDesktopTextEditor() { return isDesktopTextEditor(QApplication::focusWidget()); }

bool desktopTextCommandEnabled(const QWidget* focused, TextCommand command) {
  const QWidget* editor = enclosingEditor(focused);
  // A disabled editor refuses even copy and select-all.
  if (editor == nullptr || !editor->isEnabled()) return false;
  switch (command) {
    case TextCommand::copy:
    case TextCommand::selectAll:
      return true;
    case TextCommand::cut:
    case TextCommand::paste:
    case TextCommand::undo:
    case TextCommand::redo:
      return !readOnly(editor);
  }
  return false;
}

const QList<ShellShortcut>& shellShortcuts() {
  // Built on the first call and shared afterwards. Key sequences must stay distinct, because Qt
  // does not emit activated for two enabled shortcuts that clash in one window.
  static const QList<ShellShortcut> table = {
      {ShellIntent::focusSearch, primaryShortcut(Qt::Key_K)},
      {ShellIntent::openPalette, primaryShortcut(Qt::Key_P, true)},
      {ShellIntent::importPdf, primaryShortcut(Qt::Key_O)},
      {ShellIntent::syncNow, primaryShortcut(Qt::Key_R)},
      {ShellIntent::toggleSidePanel, primaryShortcut(Qt::Key_Backslash)},
      {ShellIntent::preferences, primaryShortcut(Qt::Key_Comma)},
      {ShellIntent::quickNote, primaryShortcut(Qt::Key_N, true)},
      {ShellIntent::back, primaryShortcut(Qt::Key_BracketLeft)},
      {ShellIntent::forward, primaryShortcut(Qt::Key_BracketRight)},
      {ShellIntent::pasteImport, primaryShortcut(Qt::Key_V)},
      {ShellIntent::discover, primaryShortcut(Qt::Key_D, true)},
      {ShellIntent::newProject, primaryShortcut(Qt::Key_N)},
  };
  return table;
}

ShellShortcuts::ShellShortcuts(QWidget* window, std::function<void(ShellIntent)> run) {
  for (const ShellShortcut& entry : shellShortcuts()) {
    // The window owns the shortcut as its parent.
    auto* shortcut = new QShortcut(entry.keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    // Holding the keys down runs the intent once, not repeatedly.
    shortcut->setAutoRepeat(false);
    const ShellIntent intent = entry.intent;
    QObject::connect(shortcut, &QShortcut::activated, window, [run, intent] { run(intent); });
    // QPointer turns null if the window deletes the shortcut first.
    _shortcuts << qMakePair(intent, QPointer<QShortcut>(shortcut));
  }
  _focus = QObject::connect(qApp, &QApplication::focusChanged, window, [this] { refreshPaste(); });
  // The signal reports changes alone, so the focus present at construction needs this first check.
  refreshPaste();
}

// The focus handler captures this object but is tied to the window, which may live longer, so it
// must be cut here. The shortcuts stay with the window.
ShellShortcuts::~ShellShortcuts() { QObject::disconnect(_focus); }

void ShellShortcuts::refreshPaste() {
  // A disabled shortcut lets the key through to the focused widget, so a
  // custom editor without its own paste shortcut still receives Ctrl+V.
  if (QShortcut* paste = shortcut(ShellIntent::pasteImport)) paste->setEnabled(!focusedDesktopTextEditor());
}

QShortcut* ShellShortcuts::shortcut(ShellIntent intent) const {
  for (const auto& [each, shortcut] : _shortcuts) {
    if (each == intent) return shortcut;
  }
  return nullptr;
}

std::vector<std::unique_ptr<QShortcut>> bindMenuBarKeys(QWidget* bar, const QStringList& titles,
                                                        std::function<void(int)> open) {
  std::vector<std::unique_ptr<QShortcut>> made;
  const auto bind = [&](const QKeySequence& keys, int index) {
    auto shortcut = std::make_unique<QShortcut>(keys, bar);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut.get(), &QShortcut::activated, bar, [open, index] { open(index); });
    made.push_back(std::move(shortcut));
  };
  if (!titles.isEmpty()) bind(QKeySequence(Qt::Key_F10), 0);
  // Holds the letters already bound. File, Format, Edit bind Alt+F to 0 and Alt+E to 2, and Format
  // gets no letter.
  QString taken;
  for (int i = 0; i < titles.size(); ++i) {
    // Upper case matches Qt's key codes for Latin letters. An empty title gives a null letter and
    // is skipped without shifting later indexes.
    const QChar letter = titles.at(i).isEmpty() ? QChar() : titles.at(i).at(0).toUpper();
    if (letter.isNull() || taken.contains(letter)) continue;
    taken += letter;
    bind(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode()))), i);
  }
  return made;
}

}  // namespace quorvel
