/*
 * Links a line edit the user types in, a strip that shows the results and the editor handle that
 * runs the search. Text and options go to the handle through find(); its two change signals lead
 * back to updateStrip, which gives the strip fresh inputs whose callbacks call the methods here.
 * An event filter on both line edits maps keys to the same methods. replaceNext and replaceAll
 * read the strip directly, so attachStrip has to come first.
 */
#include "desktop/pages/writing/writing_page_find.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "data/async/guard_callback.h"
#include "desktop/pages/writing/find_strip.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_fields.h"
#include "features/writing/writing_texts.h"
#include "state/toasts.h"

namespace quorvel {

WritingFind::WritingFind(WritingPage& page, DesktopServices& services, WritingEditorHandle& handle)
    : _page(page), _services(services), _handle(handle) {
  // The chrome shows this field in its search place for as long as the page
  // claims it.
  _field = new QLineEdit(&page);
  _field->setObjectName(QStringLiteral("writing-find"));
  _field->setAccessibleName(QStringLiteral("Find in the file"));
  _field->hide();
  _field->installEventFilter(this);
  connect(&handle, &WritingEditorHandle::findStateChanged, this, &WritingFind::updateStrip);
  connect(&handle, &WritingEditorHandle::findErrorChanged, this, &WritingFind::updateStrip);
}

WritingFind::~WritingFind() {
  // The chrome may still show the find field until its next frame.
  if (_field) {
    // deleteLater leaves the field alive for a while, so its key filter comes off first. Dropping
    // the parent keeps the field out of that parent's own child deletion, which would destroy it
    // at once.
    _field->removeEventFilter(this);
    _field->setParent(nullptr);
    _field->deleteLater();
  }
}

QLineEdit* WritingFind::field() const { return _field; }

FindStrip* WritingFind::strip() const { return _strip; }

void WritingFind::attachStrip(FindStrip* strip) {
  _strip = strip;
  _strip->replaceField()->lineEdit()->installEventFilter(this);
}

bool WritingFind::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Qt adds KeypadModifier to keys of the numeric pad. Without the mask, Shift with the pad's
  // Enter would fail the exact comparison with ShiftModifier below.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (watched == _field) {
    if (key->key() == Qt::Key_H && mods == Qt::ControlModifier) {
      openReplace();
      return true;
    }
    if (enter && mods == Qt::ShiftModifier) {
      findNext(true);
      return true;
    }
    // With no text in the field Escape is not consumed and goes on to the field's normal handling,
    // as plain Enter does.
    if (key->key() == Qt::Key_Escape && !_field->text().isEmpty()) {
      stopFinding();
      return true;
    }
    return false;
  }
  if (_strip && watched == _strip->replaceField()->lineEdit()) {
    if (enter && mods == Qt::ControlModifier) {
      replaceAll();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      stopFinding();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void WritingFind::focusFind() {
  if (!_field) return;
  _field->setFocus(Qt::ShortcutFocusReason);
  _field->selectAll();
}

void WritingFind::findInFile(const QString& text) { _handle.find(text, _options); }

void WritingFind::setFindOptions(WritingSearchOptions options) {
  _options = options;
  _handle.find(_field->text(), _options);
}

void WritingFind::findNext(bool backward) {
  _handle.findNext(backward);
  _page.later([this] {
    if (!_field->text().isEmpty()) _field->setFocus(Qt::OtherFocusReason);
  });
}

void WritingFind::toggleReplace() {
  // The flag has to change before updateStrip, which reads it to show or hide the replace row. The
  // step passed to later checks the strip again, as it may be gone by then.
  _replaceOpen = !_replaceOpen;
  updateStrip();
  if (_replaceOpen) {
    _page.later([this] {
      if (!_strip) return;
      _strip->replaceField()->lineEdit()->setFocus(Qt::OtherFocusReason);
      _strip->replaceField()->lineEdit()->selectAll();
    });
  } else {
    focusFind();
  }
}

void WritingFind::openReplace() {
  if (!_handle.canReplace()) {
    focusFind();
    return;
  }
  // Set even when the field has no text: the flag then waits, and the replace row appears with the
  // first search state.
  _replaceOpen = true;
  updateStrip();
  if (_field->text().isEmpty()) {
    focusFind();
    return;
  }
  _page.later([this] {
    if (!_strip) return;
    _strip->replaceField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    _strip->replaceField()->lineEdit()->selectAll();
  });
}

void WritingFind::replaceNext() {
  _handle.replaceMatch(_strip->replaceText());
  _page.later([this] {
    if (_replaceOpen && _strip) _strip->replaceField()->lineEdit()->setFocus(Qt::OtherFocusReason);
  });
}

void WritingFind::replaceAll() {
  // A count of zero gives no text from replacedText; an error toast then follows only for a search
  // that was too slow, and a plain lack of matches stays silent.
  const int count = _handle.replaceAllMatches(_strip->replaceText());
  if (const auto text = replacedText(count)) {
    _services.toasts().show(*text);
  } else if (_handle.findError() == WritingSearchRun::tooSlowMessage) {
    // The editor refuses to replace over a search that did not finish.
    _services.toasts().error(unfinishedReplaceMessage);
  }
}

void WritingFind::stopFinding() {
  _field->clear();
  _handle.find(QString(), _options);
  // Cleared before updateStrip so that a later search starts with the replace row closed. _options
  // is kept and applies to that search too.
  _replaceOpen = false;
  updateStrip();
  _handle.focus();
}

void WritingFind::updateStrip() {
  if (!_strip) return;
  const auto& state = _handle.findState();
  _strip->setVisible(state.has_value());
  if (!state) return;
  FindStrip::Inputs in;
  in.index = state->index;
  in.count = state->count;
  in.previous = guardCallback(this, [this] { findNext(true); });
  in.next = guardCallback(this, [this] { findNext(false); });
  in.close = guardCallback(this, [this] { stopFinding(); });
  // An open flag alone does not show the row: the editor must allow replacing too. The toggle and
  // options callbacks are likewise left unset where the editor lacks the feature.
  in.replaceShown = _replaceOpen && _handle.canReplace();
  if (_handle.canReplace()) in.toggleReplace = guardCallback(this, [this] { toggleReplace(); });
  in.replace = guardCallback(this, [this] { replaceNext(); });
  in.replaceAll = guardCallback(this, [this] { replaceAll(); });
  in.options = _options;
  if (_handle.supportsFindOptions())
    in.setOptions = guardCallback(this, [this](WritingSearchOptions options) { setFindOptions(options); });
  in.error = _handle.findError();
  _strip->setInputs(std::move(in));
  _page.placeOverlays();
}

}  // namespace quorvel

#include "moc_writing_page_find.cpp"
