#pragma once

// The keyboard as the document's key handling reads it: a key's name and code
// as the collaboration bundle expects them, and which Ctrl keys the editor
// keeps from the window's shortcuts.

#include <QString>

#include <optional>

class QKeyEvent;

namespace quorvel {

struct PlainKeyName {
  QString key;
  int code = 0;
};

// None for a key the document has no command for.
[[nodiscard]] std::optional<PlainKeyName> plainKeyName(const QKeyEvent* event);
[[nodiscard]] bool plainIsArrow(int key);

// What the editor offers, for deciding which keys with Ctrl it takes.
struct PlainKeyUse {
  bool editable = false;
  bool find = false;  // Ctrl+F opens the page's find
  bool save = false;  // Ctrl+S saves through the page
};
// Whether a key with Ctrl is one the editor acts on (so a window shortcut
// must not take it).
[[nodiscard]] bool plainEditorUsesKey(const QKeyEvent* event, const PlainKeyUse& use);

}  // namespace quorvel
