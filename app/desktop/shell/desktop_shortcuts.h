#pragma once

// The shell's keyboard shortcuts, all with Control (never Meta), and the two
// helpers that tell whether a text editor has the focus and whether a text
// command can run there. Text editors keep their own keys: Ctrl+V imports a
// reference only while no editor has the focus, and otherwise pastes.

#include <QKeySequence>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QShortcut;
class QWidget;

namespace quorvel {

// Control with `key`, and Shift when asked; no other modifier.
QKeySequence primaryShortcut(int key, bool shift = false);

// True when the widget with the keyboard focus is a text editor, lies inside
// one, or marks itself as one (custom editors set the dynamic property
// "quorvelTextEditor").
bool focusedDesktopTextEditor();
bool isDesktopTextEditor(const QWidget* widget);

enum class TextCommand { undo, redo, cut, copy, paste, selectAll };
// Whether the command can run at the focused widget: copy and select-all in
// any editor, cut, paste, undo and redo only in one that can be edited.
bool desktopTextCommandEnabled(const QWidget* focused, TextCommand command);

// A menu bar's keys, as in any desktop program: F10 opens the first menu,
// Alt with a menu's first letter opens that one (the first menu with the
// letter wins). Window-wide shortcuts of `bar`; `open` gets the menu's index.
// The bar holds them and lets them go when its menus change: owned here, so
// that whoever drops them has the whole type (a delete through a type only
// declared frees the memory without running the destructor, and the bar's
// list of children keeps the freed shortcut).
std::vector<std::unique_ptr<QShortcut>> bindMenuBarKeys(QWidget* bar, const QStringList& titles,
                                                        std::function<void(int)> open);

// The table of shortcuts the shell binds, by what they do.
enum class ShellIntent {
  focusSearch,
  openPalette,
  importPdf,
  syncNow,
  toggleSidePanel,
  preferences,
  quickNote,
  back,
  forward,
  pasteImport,
  discover,
  newProject
};

struct ShellShortcut {
  ShellIntent intent;
  QKeySequence keys;
};
const QList<ShellShortcut>& shellShortcuts();

// Binds the table on `window` (window-wide) and calls `run` with the intent.
// The paste key is taken only while no text editor has the focus.
class ShellShortcuts {
 public:
  ShellShortcuts(QWidget* window, std::function<void(ShellIntent)> run);
  ~ShellShortcuts();
  // Follows the focus: the paste shortcut gives way to text editors.
  void refreshPaste();
  [[nodiscard]] QShortcut* shortcut(ShellIntent intent) const;

 private:
  QList<QPair<ShellIntent, QPointer<QShortcut>>> _shortcuts;
  QMetaObject::Connection _focus;
};

}  // namespace quorvel
