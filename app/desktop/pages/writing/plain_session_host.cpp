/*
 * Serves the block editor from a live collaboration session and thins out that session's change
 * signal. The constructor subscribes, installs the two external-change hooks and takes a first
 * snapshot; each later signal is compared with the latest snapshot and passed on only if it
 * differs. Reads and edits go through to the session or its document, and give an empty result
 * when either is gone.
 */
#include "desktop/pages/writing/plain_session_host.h"

#include "data/async/guard_callback.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "services/writing_collab_session.h"

namespace quorvel {

PlainSessionHost::PlainSessionHost(WritingCollabSession* session, QObject* parent) : _session(session) {
  setParent(parent);
  if (_session) {
    connect(_session, &WritingCollabSession::changed, this, &PlainSessionHost::sessionChanged);
    // The session calls these; whatever the bound editor set on this host
    // at that moment answers.
    _session->beforeExternalChange = guardCallback(this, [this] {
      if (beforeExternalChange) beforeExternalChange();
    });
    _session->onExternalChange = guardCallback(this, [this](const PlainChangeResult& result) {
      if (onExternalChange) onExternalChange(result);
    });
  }
  // The baseline for the first comparison: a signal that alters none of these three values is then
  // dropped.
  _seen = observe();
}

PlainSessionHost::~PlainSessionHost() = default;

PlainSessionHost::Seen PlainSessionHost::observe() const {
  if (!_session) return {};
  // Uses the host's own editable(), so a document appearing or vanishing can count as a change
  // too.
  return {_session->cursorsRevision(), editable(), _session->generation()};
}

void PlainSessionHost::sessionChanged() {
  const Seen now = observe();
  if (now == _seen) return;
  // Stored before the signal goes out, so a nested call caused by a listener compares with the new
  // state and does not announce it twice.
  _seen = now;
  emit changed();
}

void PlainSessionHost::dispose() {
  if (_session) disconnect(_session, nullptr, this, nullptr);
}

const QList<Json>& PlainSessionHost::blocks() const {
  // The function returns a reference, so the empty answer needs a list that outlives the call.
  static const QList<Json> none;
  const PlainYjsDocument* document = _session ? _session->plainDocument() : nullptr;
  return document ? document->blocks() : none;
}

PlainActive PlainSessionHost::active() const {
  const PlainYjsDocument* document = _session ? _session->plainDocument() : nullptr;
  return document ? document->active() : PlainActive();
}

bool PlainSessionHost::editable() const {
  // All three must hold: a session that calls itself editable still counts as read-only here while
  // it has no document.
  return _session && _session->plainDocument() && _session->editable();
}

qint64 PlainSessionHost::generation() const { return _session ? _session->generation() : 0; }

QList<RemoteCursor> PlainSessionHost::cursors() const {
  return _session ? _session->cursors() : QList<RemoteCursor>();
}

std::optional<PlainChangeResult> PlainSessionHost::edit(const Change& change) {
  if (!_session) return std::nullopt;
  return _session->plainEdit(change);
}

std::optional<PlainSelection> PlainSessionHost::select(const PlainSelection& selection) {
  if (!_session) return std::nullopt;
  return _session->plainSelect(selection);
}

std::optional<PlainClip> PlainSessionHost::copy(qint64 from, qint64 to) {
  PlainYjsDocument* document = _session ? _session->plainDocument() : nullptr;
  if (!document) return std::nullopt;
  // Copying goes straight to the document rather than through the session, so a bridge failure is
  // caught here and becomes "nothing copied". Other exceptions pass through.
  try {
    return document->copy(from, to);
  } catch (const YjsBridgeException&) {
    return std::nullopt;
  }
}

void PlainSessionHost::reportSelection(const std::optional<PlainSelection>& selection) {
  if (_session) _session->setPlainSelection(selection);
}

}  // namespace quorvel

#include "moc_plain_session_host.cpp"
