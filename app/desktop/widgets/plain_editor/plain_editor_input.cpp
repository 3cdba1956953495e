/*
 * Turns key, input method, focus and mouse events into document edits, selections and field
 * updates. A key press passes the menu keys, then the editor's own decision, which may send it to
 * the document, then the field with the caret and last the scroll area. A mouse press sets a drag
 * anchor that moves and the release work from, either inside one field or across text blocks.
 * Edits and focus changes can reload the fields, so a field used after one is held as a QPointer
 * or dropped when the call fails.
 */
#include "desktop/widgets/plain_editor/plain_editor.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "data/async/start_detached.h"
#include "desktop/widgets/plain_editor/plain_block_views.h"
#include "desktop/widgets/plain_editor/plain_context_menu.h"
#include "desktop/widgets/plain_editor/plain_fields.h"
#include "desktop/widgets/plain_editor/plain_keys.h"
#include "desktop/widgets/plain_editor/plain_selection_model.h"
#include "desktop/widgets/tab_chain.h"

namespace quorvel {

// --- keys -----------------------------------------------------------------------------------

bool PlainEditor::sendKey(QKeyEvent* event, bool withoutModifiers) {
  const auto name = plainKeyName(event);
  if (!name) return false;
  flushAll();
  // Copied only after the flush, so the key is applied to the selection as it stands once pending
  // text has gone out.
  const PlainSelection selection = _selection;
  const auto mods = event->modifiers();
  PlainKey key{name->key, name->code};
  if (!withoutModifiers) {
    key.shift = mods & Qt::ShiftModifier;
    key.mod = mods & Qt::ControlModifier;
    key.alt = mods & Qt::AltModifier;
  }
  // Closing the step makes these keys undo apart from the typing before them.
  const bool closeStep = key.mod || event->key() == Qt::Key_Return || name->code == 9;
  const auto result = edit([key, selection, closeStep](PlainEditingDocument& doc) {
    if (closeStep) doc.stopCapturing();
    return doc.key(key, selection);
  });
  // An edit that could not run counts as not handled, just like a key the document declined.
  return result && result->handled;
}

// The field may go under any edit the decision sends (a refused edit reloads
// every field): it is held as a QPointer and is none afterwards.
bool PlainEditor::decideKey(PlainField* focused, QKeyEvent* event) {
  // True means the key is used up; false lets keyPressEvent offer it to the focused field. The
  // order of the checks is the priority: the Escape callback, then the ghost, then commands that
  // also work read-only, then editing.
  QPointer<PlainField> f(focused);
  const int k = event->key();
  // Other modifiers, such as the keypad one, are masked out so that they can't spoil the exact
  // comparison in ctrlAlone.
  const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // AltGr arrives as Ctrl+Alt: with a character it is typing, not a command.
  const bool ctrl = (mods & Qt::ControlModifier) && !plainAltGrText(event);
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool ctrlAlone = mods == Qt::ControlModifier;
  // The callback may return false to decline, and Escape then goes on to the ghost or to a
  // selection across fields.
  if (k == Qt::Key_Escape && _options.onEscape && _options.onEscape()) return true;
  if (_ghost) {
    // When the ghost is not accepted, Tab falls through and acts as an ordinary Tab.
    if (k == Qt::Key_Tab && !shift && acceptGhost()) return true;
    if (k == Qt::Key_Escape) {
      dropGhost();
      return true;
    }
  }
  if (ctrlAlone && k == Qt::Key_F) {
    if (!_options.onFind) return false;
    _options.onFind();
    return true;
  }
  if (ctrlAlone && k == Qt::Key_S) {
    if (!_options.onSave) return false;
    _options.onSave();
    return true;
  }
  // Stands before the editable check so that copying works in a read-only document; cut and paste
  // come after it.
  if (ctrlAlone && k == Qt::Key_C) {
    startDetached(copy());
    return true;
  }
  // Ctrl+Home and Ctrl+End reach the document's ends, not the paragraph's,
  // as in every editor; with Shift they select to there.
  if (ctrl && !alt && (k == Qt::Key_Home || k == Qt::Key_End)) return toDocumentEdge(k == Qt::Key_End, shift);
  if (!editable()) {
    if (ctrl && k == Qt::Key_A) {
      selectAll();
      return true;
    }
    if (plainIsArrow(k)) return arrow(f, k, shift);
    return false;
  }
  // Shift is passed on as the argument that asks for redo, so Ctrl+Shift+Z does the same as
  // Ctrl+Y.
  if (ctrl && !alt && k == Qt::Key_Z) {
    undo(shift);
    return true;
  }
  if (ctrlAlone && k == Qt::Key_Y) {
    undo(true);
    return true;
  }
  if (ctrlAlone && k == Qt::Key_X) {
    startDetached(cut());
    return true;
  }
  if (ctrl && !alt && k == Qt::Key_V) {
    startDetached(paste());
    return true;
  }
  const bool enterOrTab =
      k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab;
  if (!plainIsArrow(k) || ctrl || alt) {
    // No single field holds a selection that spans several, so typed text replaces it here. Codes
    // up to 31 and 127 are control characters, which keeps Backspace and Delete out of this branch
    // and leaves them for the document.
    if (_spansFields && !ctrl) {
      const QString text = event->text();
      if (!text.isEmpty() && text.at(0).unicode() > 31 && text.at(0).unicode() != 127 && !enterOrTab) {
        replaceSelection(text);
        return true;
      }
      if (k == Qt::Key_Escape) {
        collapse(false);
        return true;
      }
    }
    // These keys can change the block structure, so the document is asked before the field. Ctrl
    // combinations go only when plainKeyName knows them.
    const bool forwarded = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Backspace ||
                           k == Qt::Key_Delete || k == Qt::Key_Tab || k == Qt::Key_Backtab ||
                           (ctrl && plainKeyName(event).has_value());
    if (!forwarded) return false;
    const bool handled = sendKey(event);
    // Enter and Tab stop here even when the document declined them, so the field never gets them
    // from this path.
    if (handled || enterOrTab) return true;
    // Passed on, the key would reach one field although the selection covers several.
    if (_spansFields && (k == Qt::Key_Backspace || k == Qt::Key_Delete)) return true;
    return false;
  }
  // At the end of a field's text the document gets the first say on Right and Down. With 5
  // characters, a caret at 5 qualifies and one at 4 does not. If the document declines, the key
  // moves the caret as usual, and f may be null by then.
  if ((k == Qt::Key_Right || k == Qt::Key_Down) && !shift && !_spansFields && f && f->collapsed() &&
      f->selectionExtent() == f->text().size()) {
    if (sendKey(event, true)) return true;
  }
  return arrow(f, k, shift);
}

void PlainEditor::keyPressEvent(QKeyEvent* event) {
  // A paste in pieces puts each at the caret: nothing may move or edit
  // between them.
  if (_pasting) {
    event->accept();
    return;
  }
  const QPointer<PlainField> f = _focusField;
  // During composition the keys belong to the input method.
  if (f && f->composing()) return;
  if (_menuKeys->key(event)) return;
  if (_menu && event->key() == Qt::Key_Escape) {
    _menu->deleteLater();
    return;
  }
  if (decideKey(f, event)) {
    event->accept();
    return;
  }
  // What the document left goes to the field that holds the caret now: the
  // decision may have sent an edit that replaced the fields.
  if (PlainField* now = _focusField; now && now->key(event)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool PlainEditor::event(QEvent* event) {
  // Tab and Backtab are the document's, never focus movement; Ctrl+Tab and
  // Ctrl+Shift+Tab leave the editor.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (const auto step = focusStepOutOfEditor(*key)) {
      QWidget::focusNextPrevChild(*step == FocusStep::next);
      return true;
    }
    // QWidget::event would try to move the focus on Tab before calling keyPressEvent, so the
    // handler is called directly.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Only the keys the editor itself uses are kept from the window's
    // shortcuts; every other one (search, palette, sync, ...) still fires,
    // and a key no shortcut takes reaches the editor as a key press anyway.
    const PlainKeyUse use{editable(), bool(_options.onFind), bool(_options.onSave)};
    // Accepting the override makes Qt deliver the key as a normal key press instead of triggering
    // the shortcut.
    if (plainEditorUsesKey(static_cast<QKeyEvent*>(event), use)) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void PlainEditor::inputMethodEvent(QInputMethodEvent* event) {
  // Committed text reaches the editor at once, and sending another field's
  // pending text first may reload every field, this one too.
  const QPointer<PlainField> f = _focusField;
  if (f == nullptr || !editable() || _pasting) {
    event->ignore();
    return;
  }
  // Without a cursor attribute the caret sits at the end of the composed text: 3 characters give
  // 3.
  int cursor = int(event->preeditString().size());
  for (const auto& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) cursor = attribute.start;
  }
  f->inputMethod(event->commitString(), event->preeditString(), cursor, event->replacementStart(),
                 event->replacementLength());
  if (f) {
    // Text still being composed is not scheduled for sending.
    if (!f->composing() && f == _pendingField) scheduleFlush();
    invalidateBlockOf(f);
  }
  viewport()->update();
  event->accept();
}

QVariant PlainEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  PlainField* f = _focusField;
  switch (query) {
    case Qt::ImEnabled:
      return editable();
    case Qt::ImCursorRectangle:
      if (f) {
        if (auto rect = fieldViewportRect(f)) {
          // The caret rectangle is relative to the field, so it is moved by the field's place in
          // the viewport.
          if (auto caret = const_cast<PlainField*>(f)->caretRect(f->selectionExtent()))
            return caret->translated(rect->topLeft()).toRect();
        }
      }
      return QRect();
    case Qt::ImSurroundingText:
      // The surrounding text is that of the focused field alone, so the cursor and anchor below
      // are offsets in that field, not document positions.
      return f ? f->text() : QString();
    case Qt::ImCursorPosition:
      return f ? int(f->selectionExtent()) : 0;
    case Qt::ImAnchorPosition:
      return f ? int(f->selectionBase()) : 0;
    case Qt::ImHints:
      return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void PlainEditor::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  afterFrame(_reportScheduled, [this] { report(); });
  viewport()->update();
}

void PlainEditor::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // Pending text is flushed now that the focus leaves, instead of waiting for a scheduled flush.
  if (_pendingField) flush();
  if (_focusField) _focusField->focusChanged(false);
  afterFrame(_reportScheduled, [this] { report(); });
  viewport()->update();
}

// --- pointer --------------------------------------------------------------------------------

void PlainEditor::mousePressEvent(QMouseEvent* event) {
  if (_pasting) return;
  // Typing after a click is a new undo step, even in the same block.
  _stepEnded = true;
  if (_menu) {
    _menu->deleteLater();
    _menu = nullptr;
  }
  // The hit tests below read the layout, so it has to be brought up to date first.
  ensureLayout();
  const QPointF p = toContent(event->position());
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  // Atoms are selected as a whole.
  if (const auto atomPath = _views->atomAt(p, viewport()->width());
      atomPath && event->button() == Qt::LeftButton) {
    for (const PlainAtomBlock& atom : _layout->atoms()) {
      if (PlainLayout::pathKey(atom.path) == *atomPath) {
        selectAtom(atom);
        return;
      }
    }
  }
  // Setting a field's value reports it to the editor, which may send another
  // field's text first; a refused edit then reloads every field.
  PlainField* under = _fields->laidOutAt(p);
  if (event->button() == Qt::RightButton) {
    const auto pos = positionAt(p);
    if (!pos) return;
    const QPointer<PlainField> f = under ? under : fieldFor(*pos);
    if (f == nullptr) return;
    // Document positions become field offsets by taking off the block's start: position 46 in a
    // block that starts at 40 is offset 6.
    const qint64 offset = *pos - f->textblock().start();
    const qint64 lo = std::min(f->selectionBase(), f->selectionExtent());
    const qint64 hi = std::max(f->selectionBase(), f->selectionExtent());
    if (f != _focusField && !setFocusField(f)) return;
    // A right click inside the selection keeps it for the menu; elsewhere the word under the
    // pointer is selected. The end is exclusive: with 3 to 7 selected, offsets 3 to 6 keep it and
    // 7 does not.
    if (f->collapsed() || offset < lo || offset >= hi || _spansFields) {
      if (!_spansFields || offset < lo || offset >= hi) {
        _spansFields = false;
        f->selectWordAt(offset);
      }
    }
    if (f) openContextMenu(f, event->position().toPoint());
    return;
  }
  // A left press while another button is held starts no drag.
  if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) return;
  if (under) {
    // A click on a citation opens it without moving the caret or starting a drag.
    if (const PlainRun* run = under->citationAt(p - under->rect().topLeft())) {
      citationTapped(under, *run);
      return;
    }
  }
  const auto pos = positionAt(p);
  if (!pos) return;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const PlainTextblock* anchorBlock = _layout->textblockFor(_selection.anchor);
  const PlainTextblock* pressedBlock = _layout->textblockFor(*pos);
  // Shift+click in another block extends from the old anchor. The new selection is stored at once
  // for painting, while setSelection follows after the frame. Setting _dragAcross lets a drag
  // carry on from here.
  if (shift && anchorBlock != pressedBlock) {
    _dragAnchor = _selection.anchor;
    _dragAcross = true;
    const PlainSelection next = PlainSelection::text(_selection.anchor, *pos);
    _selection = next;
    _spansFields = plainSelectionSpans(*_layout, next);
    viewport()->update();
    afterFrame(_showScheduled, [this, next] { setSelection(next); });
    return;
  }
  _dragAnchor = *pos;
  _dragAcross = false;
  const QPointer<PlainField> f = fieldFor(*pos);
  if (f == nullptr) return;
  _dragField = f;
  const qint64 offset = *pos - f->textblock().start();
  if (f != _focusField) {
    _spansFields = false;
    if (!setFocusField(f)) return;  // a refused edit reloaded every field
  }
  // The arguments are base, then extent. With Shift the base stays: base 2 and a click at 9 select
  // 2 to 9. Otherwise both are the clicked offset, which is a caret.
  if (shift)
    f->setValue(f->text(), f->selectionBase(), offset);
  else
    f->setValue(f->text(), offset, offset);
  if (!f) return;
  // A drag after Shift+click has to turn on the kept base, not on the clicked point: block start
  // 40 and base 2 give 42.
  if (shift) _dragAnchor = f->textblock().start() + f->selectionBase();
  fieldChanged(f);
}

void PlainEditor::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) {
    hoverCitation(event->position());
    return;
  }
  if (!_dragAnchor || event->buttons() != Qt::LeftButton) return;
  const auto pos = positionAt(toContent(event->position()));
  if (!pos) return;
  const PlainTextblock* a = _layout->textblockFor(*_dragAnchor);
  const PlainTextblock* b = _layout->textblockFor(*pos);
  // A position without a text block counts as across, since no field could show the range.
  const bool across = a == nullptr || b == nullptr || a != b;
  // The old flag is tested too, so that the first move back into the anchor's block still comes
  // this way, clears the spanning state and hands the range back to the field.
  if (across || _dragAcross) {
    _dragAcross = across;
    const PlainSelection next = PlainSelection::text(*_dragAnchor, *pos);
    // Moves that leave the selection as it was cause no repaint.
    if (next != _selection) {
      _selection = next;
      _spansFields = across;
      viewport()->update();
    }
    if (!across) {
      if (PlainField* f = fieldFor(*pos)) {
        const qint64 start = f->textblock().start();
        if (f != _focusField) _focusField = f;
        f->setValue(f->text(), *_dragAnchor - start, *pos - start);
      }
    }
    return;
  }
  if (PlainField* f = fieldFor(*pos)) {
    const qint64 start = f->textblock().start();
    f->setValue(f->text(), *_dragAnchor - start, *pos - start);
  }
}

void PlainEditor::mouseReleaseEvent(QMouseEvent*) {
  if (!_dragAnchor) return;
  const bool wasAcross = _dragAcross;
  _dragAnchor.reset();
  _dragAcross = false;
  if (wasAcross) {
    // While the drag ran, only _selection was updated and painted; setSelection is called once, at
    // the end. The lambda reads _selection when it runs, not at the release.
    afterFrame(_showScheduled, [this] { setSelection(_selection); });
  }
}

void PlainEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (_pasting) return;
  const QPointF p = toContent(event->position());
  const auto pos = positionAt(p);
  if (!pos) return;
  if (PlainField* f = fieldFor(*pos)) {
    // A false result means the fields may have been reloaded, so f is not touched after it.
    if (setFocusField(f)) f->selectWordAt(*pos - f->textblock().start());
  }
}

}  // namespace quorvel
