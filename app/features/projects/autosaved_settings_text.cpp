#include "features/projects/autosaved_settings_text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>

#include "data/async/start_detached.h"
#include "data/clock.h"
#include "features/projects/settings_text_drafts.h"

namespace quorvel {

namespace {

// Resumes on a later turn of the event loop, so that a save never starts from
// within the call that asked for it.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

}  // namespace

AutosavedSettingsText::AutosavedSettingsText(Clock& clock, Options options, QObject* parent)
    : QObject(parent), _clock(clock), _options(std::move(options)) {
  _text = _options.stored();
  _adopted = _text;
  _savable = !_options.canSave || _options.canSave();
}

void AutosavedSettingsText::savableChanged() {
  const bool savable = !_options.canSave || _options.canSave();
  const bool regained = savable && !_savable;
  _savable = savable;
  if (regained && !_disposed && dirty()) flush();
}

AutosavedSettingsText::~AutosavedSettingsText() {
  if (!_disposed) dispose();
}

void AutosavedSettingsText::reportDirty() {
  if (!_disposed && _options.onDirtyChanged) _options.onDirtyChanged();
}

void AutosavedSettingsText::replaceText(const QString& text) {
  if (_text == text) return;
  _text = text;
  emit textReplaced(_text);
}

void AutosavedSettingsText::changed(const QString& text) {
  _text = text;
  if (_options.drafts) _options.drafts->keep(_options.field, text);
  _timer = _clock.singleShot(saveDelay, [this] { flush(); });
  reportDirty();
}

bool AutosavedSettingsText::dirty() const { return _text.trimmed() != _options.stored().trimmed(); }

void AutosavedSettingsText::setFocused(bool focused) {
  const bool lost = _focused && !focused;
  _focused = focused;
  if (lost && !_disposed) flush();
}

void AutosavedSettingsText::flush() {
  _timer.reset();
  const QString value = _text.trimmed();
  const QString lastSent = _inFlight.isEmpty() ? _options.stored().trimmed() : _inFlight.last();
  const bool allowed = !_options.canSave || _options.canSave();
  if (allowed && (!value.isEmpty() || _options.allowEmpty) && value != lastSent) {
    _inFlight.append(value);
    startDetached(send(QPointer<AutosavedSettingsText>(this), _options, value));
    return;
  }
  reportDirty();
}

// Takes what it needs by value: the field may be gone when the answer comes,
// and the last edit of a disposed field is still sent and its failure still
// told.
QCoro::Task<> AutosavedSettingsText::send(QPointer<AutosavedSettingsText> self, Options options,
                                          QString value) {
  co_await NextTurn{};
  std::exception_ptr failure;
  try {
    co_await options.save(value);
  } catch (...) {
    failure = std::current_exception();
  }
  // What the service took is no longer kept here; a failed save stays kept.
  if (!failure && options.drafts) options.drafts->sent(options.field, value);
  if (self && !self->_disposed && !failure) {
    const QString stored = self->_options.stored();
    // The field takes the stored form (without the spaces the user left).
    if (self->_text.trimmed() == value && stored.trimmed() == value && self->_text != stored) {
      self->replaceText(stored);
    }
  }
  if (failure && options.onError) options.onError(failure);
  const bool disposed = !self || self->_disposed;
  if (self) {
    self->_inFlight.removeOne(value);
    self->reportDirty();
  }
  if (disposed && options.onSettledAfterDispose) options.onSettledAfterDispose(!failure);
}

void AutosavedSettingsText::adoptStored() {
  const QString stored = _options.stored();
  if (!_focused && _inFlight.isEmpty() && _text.trimmed() == _adopted.trimmed()) replaceText(stored);
  _adopted = stored;
}

QCoro::Task<bool> AutosavedSettingsText::recover() {
  if (!_options.drafts) co_return false;
  const QPointer<AutosavedSettingsText> self(this);
  const std::shared_ptr<SettingsTextDrafts> drafts = _options.drafts;
  const std::optional<QString> kept = co_await drafts->kept(_options.field);
  if (!self || _disposed || !kept) co_return false;
  // Already taken, or typed over since: nothing to recover.
  if (kept->trimmed() == _options.stored().trimmed()) {
    drafts->sent(_options.field, *kept);
    co_return false;
  }
  if (_text != _adopted) co_return false;
  replaceText(*kept);
  changed(*kept);
  co_return true;
}

void AutosavedSettingsText::dispose() {
  if (_disposed) return;
  const bool waiting = _timer != nullptr;
  _disposed = true;
  if (waiting) flush();
  _timer.reset();
}

AutosavedLeaving::AutosavedLeaving(std::function<void(bool dirty)> report) {
  _state->report = std::move(report);
}

std::function<void(bool ok)> AutosavedLeaving::settled() const {
  return [state = _state](bool ok) {
    state->failed = state->failed || !ok;
    if (--state->open == 0 && !state->failed && state->report) state->report(false);
  };
}

void AutosavedLeaving::leave(const QList<AutosavedSettingsText*>& texts) {
  int open = 0;
  bool lost = false;
  for (AutosavedSettingsText* text : texts) {
    text->dispose();
    open += int(text->inFlight().size());
    lost = lost || (text->inFlight().isEmpty() && text->dirty());
  }
  _state->open = open;
  _state->failed = lost;
  if (open > 0 || lost || !_state->report) return;
  // After this frame: the page's mark is told once the tab has gone.
  QTimer::singleShot(0, [report = _state->report] { report(false); });
}

}  // namespace quorvel

#include "moc_autosaved_settings_text.cpp"
