/*
 * Translates Qt key events into browser-style key names and numeric codes, and decides which Ctrl
 * combinations belong to the editor. The two questions are answered independently: naming a key
 * does not mean the editor claims it. The functions work from the event and the flags passed in,
 * and keep no state between calls.
 */
#include "desktop/widgets/plain_editor/plain_keys.h"

#include <QKeyEvent>

#include "desktop/widgets/plain_editor/plain_field.h"

namespace quorvel {

std::optional<PlainKeyName> plainKeyName(const QKeyEvent* event) {
  const int k = event->key();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) {
    const QChar letter(char16_t('a' + (k - Qt::Key_A)));
    // The name follows Shift while the code does not: B gives "b" and 66, Shift+B gives "B" and
    // 66.
    return PlainKeyName{shift ? letter.toUpper() : letter, 65 + (k - Qt::Key_A)};
  }
  // Keypad digits are left out here and match no case below, so they yield no name.
  if (k >= Qt::Key_0 && k <= Qt::Key_9 && !(event->modifiers() & Qt::KeypadModifier))
    return PlainKeyName{QString(QChar(char16_t('0' + (k - Qt::Key_0)))), 48 + (k - Qt::Key_0)};
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return PlainKeyName{QStringLiteral("Enter"), 13};
    case Qt::Key_Backspace:
      return PlainKeyName{QStringLiteral("Backspace"), 8};
    case Qt::Key_Delete:
      return PlainKeyName{QStringLiteral("Delete"), 46};
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab. Both get one name, so a caller that cares must read Shift
    // from the event.
    case Qt::Key_Backtab:
      return PlainKeyName{QStringLiteral("Tab"), 9};
    case Qt::Key_Escape:
      return PlainKeyName{QStringLiteral("Escape"), 27};
    case Qt::Key_Left:
      return PlainKeyName{QStringLiteral("ArrowLeft"), 37};
    case Qt::Key_Up:
      return PlainKeyName{QStringLiteral("ArrowUp"), 38};
    case Qt::Key_Right:
      return PlainKeyName{QStringLiteral("ArrowRight"), 39};
    case Qt::Key_Down:
      return PlainKeyName{QStringLiteral("ArrowDown"), 40};
    case Qt::Key_Space:
      return PlainKeyName{QStringLiteral(" "), 32};
    case Qt::Key_Minus:
      return PlainKeyName{QStringLiteral("-"), 189};
    case Qt::Key_Equal:
      return PlainKeyName{QStringLiteral("="), 187};
    case Qt::Key_BracketLeft:
      return PlainKeyName{QStringLiteral("["), 219};
    case Qt::Key_BracketRight:
      return PlainKeyName{QStringLiteral("]"), 221};
    case Qt::Key_Backslash:
      return PlainKeyName{QStringLiteral("\\"), 220};
    case Qt::Key_Period:
      return PlainKeyName{QStringLiteral("."), 190};
    case Qt::Key_Comma:
      return PlainKeyName{QStringLiteral(","), 188};
    case Qt::Key_Slash:
      return PlainKeyName{QStringLiteral("/"), 191};
    default:
      return std::nullopt;
  }
}

bool plainIsArrow(int k) {
  return k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
}

bool plainEditorUsesKey(const QKeyEvent* event, const PlainKeyUse& use) {
  // Other modifier bits, such as the keypad one, are dropped so that they cannot upset the exact
  // comparison for `ctrlAlone`.
  const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (!(mods & Qt::ControlModifier)) return false;
  const bool editing = use.editable;
  // Asked before the shortcut rules because Windows reports AltGr as Ctrl+Alt, which those rules
  // would otherwise judge as a shortcut.
  if (plainAltGrText(event)) return editing;
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool ctrlAlone = mods == Qt::ControlModifier;
  const int k = event->key();
  // Moving and deleting by words and to the ends inside a field.
  const bool fieldKey = !alt && (plainIsArrow(k) || k == Qt::Key_Home || k == Qt::Key_End ||
                                 (editing && (k == Qt::Key_Backspace || k == Qt::Key_Delete)));
  if (fieldKey) return true;
  // Find, save and copy are settled before the `editing` test, so they hold in a read-only
  // document too.
  if (ctrlAlone && k == Qt::Key_F) return use.find;
  if (ctrlAlone && k == Qt::Key_S) return use.save;
  if (ctrlAlone && k == Qt::Key_C) return true;
  if (!editing) return !alt && k == Qt::Key_A;
  if (alt) return false;
  switch (k) {
    case Qt::Key_Z:  // undo, and redo with Shift
    case Qt::Key_V:  // paste, and with Shift too
      return true;
    case Qt::Key_Y:
    case Qt::Key_X:
      return !shift;
    // The document's own: select all, bold, italic, underline, code.
    case Qt::Key_A:
    case Qt::Key_B:
    case Qt::Key_I:
    case Qt::Key_U:
    case Qt::Key_E:
      return !shift;
    default:
      return false;
  }
}

}  // namespace quorvel
