#pragma once

// The application's one way into the collaboration bundle: shared Yjs text
// documents (the LaTeX and Typst sources co-edited live) and, through
// plain_yjs.h, rich block documents. Documents live in the bundle, named by
// ids the callers choose; nothing about them is kept here.
//
// Every call is synchronous on the event loop and answers the bundle's
// value. A failure of the bundle or its engine is a YjsBridgeException with
// the user's message; an answer of another JSON type than the call promises
// breaks the bundle's contract and is a JsonTypeError, which callers catch
// and log.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "models/json.h"
#include "services/script_bundle.h"

namespace quorvel {

// The failure of loading the bridge and of every call: `message()` for the
// user, `error()` the bundle's own error text when it answered {"ok": false}.
using YjsBridgeException = ScriptBundleException;

// One operation of a change to a text: exactly one member is set.
struct TextDeltaOp {
  std::optional<qint64> retain;
  std::optional<QString> insert;
  std::optional<qint64> remove;

  static TextDeltaOp retainOf(qint64 count) { return {count, std::nullopt, std::nullopt}; }
  static TextDeltaOp insertOf(QString text) { return {std::nullopt, std::move(text), std::nullopt}; }
  static TextDeltaOp removeOf(qint64 count) { return {std::nullopt, std::nullopt, count}; }

  // {"insert"} (any value but null, as text), else {"delete"}, else {"retain"} (0 when missing).
  static TextDeltaOp fromJson(const Json& op);
  // "retain(3)", "insert("a")", "delete(2)": for diagnostics.
  [[nodiscard]] QString toString() const;
  bool operator==(const TextDeltaOp&) const = default;
};

// A collaborator's presence as the bundle reports it.
struct RemoteCursor {
  qint64 clientId = 0;
  // The account the collaborator signed in with; none from editors that don't say.
  std::optional<QString> userId;
  QString name = QStringLiteral("Anonymous");
  QString color = QStringLiteral("#30bced");
  std::optional<qint64> anchor;
  std::optional<qint64> head;
  // Not known to be a member of the project: `name` is what the collaborator
  // called itself, with the guest mark.
  bool guest = false;

  // Reads an awareness entry; "clientId" is required (JsonTypeError without it).
  static RemoteCursor fromJson(const Json& entry);
  bool operator==(const RemoteCursor&) const = default;
};

// The short tag an editor draws beside a collaborator's caret and the
// presence line names them by: the first word of the name, printable
// characters only, at most 24 characters, and the guest mark for a guest,
// so that a guest never reads like the member whose name it took.
QString cursorTag(const RemoteCursor& cursor);

// How the local user is shown to collaborators.
struct AwarenessUser {
  QString id;
  QString name;
  QString color;
  // The colour with an alpha of 0x33, for the editor's own highlights; not
  // part of what collaborators receive.
  QString colorLight;

  // {"id", "name", "color", "colorLight"}; the bundle publishes the first three.
  [[nodiscard]] Json toJson() const;
};

// A cursor of the local user: two positions of the document.
struct CursorRange {
  qint64 anchor = 0;
  qint64 head = 0;
};

class YjsBridge {
 public:
  // The process's one bridge, loaded on first use: every caller waits on the
  // same load, and a failed load is forgotten so that the next call tries
  // again. `bundlePath` is only read by the call that starts a load; without
  // it the path set by setBundlePath is used.
  static QCoro::Task<std::shared_ptr<YjsBridge>> shared(std::optional<QString> bundlePath = std::nullopt);
  // Where the application keeps the bundle; the start sets it from the
  // assets folder.
  static void setBundlePath(const QString& path);
  static QString bundlePath();

  // A bridge over a new engine from the bundle's script text.
  static std::shared_ptr<YjsBridge> fromSource(const QString& source, const QString& fileName = {});

  // Runs the bundle call `name` with the JSON list `args`.
  Json call(const QString& name, const Json& args = Json::array());
  // The same for a call that answers a text (a whole state, an update):
  // the text as it crossed, or JsonTypeError naming the call.
  // `trailing` texts follow `args` in the list, passed as they are.
  QString textCall(const QString& name, const Json& args = Json::array(), const QStringList& trailing = {});

  // Text documents.
  QString seedState(const QString& text);
  qint64 open(const QString& id, qint64 clientId);
  void applyUpdate(const QString& id, const QString& update);
  QString localEdit(const QString& id, qint64 index, qint64 deleteCount, const QString& text);
  // What others sent, applied in one call and one transaction (a call of its
  // own per update costs the engine's overhead of a call and Yjs's of a
  // transaction each, some 0.15 ms). An update that cannot be decoded whole
  // is left out and named by its index in `updates`, and the others apply as
  // if it had not been sent; `deltas` is what drainRemoteDelta would answer
  // next.
  struct Applied {
    struct Skipped {
      qsizetype index = 0;
      QString error;
    };
    QList<Skipped> skipped;
    QList<QList<TextDeltaOp>> deltas;
  };
  Applied applyUpdates(const QString& id, const QStringList& updates);

  // The edits in one transaction, in order (each index as the edits before
  // it left the text): one update for all of them.
  struct Edit {
    qint64 index = 0;
    qint64 deleteCount = 0;
    QString text;
  };
  QString localEdits(const QString& id, const QList<Edit>& edits);
  QString text(const QString& id);
  // The whole state blocks the event loop for about 5 ms at 1 MiB and 50 ms
  // at 8 MiB (the session's limit; release build). A caller that encodes
  // large documents often (drafts on a timer) must not do it on every
  // change; the engine and its documents belong to the thread that loaded
  // the bundle, so it cannot move to a worker on its own.
  QString encodeState(const QString& id);
  QList<QList<TextDeltaOp>> drainRemoteDelta(const QString& id);
  QString undo(const QString& id);
  QString redo(const QString& id);
  void stopCapturing(const QString& id);
  QString encodeAwareness(const QString& id, const AwarenessUser& user,
                          std::optional<CursorRange> cursor = std::nullopt);
  QList<RemoteCursor> applyAwareness(const QString& id, const QString& payload);
  QList<RemoteCursor> awarenessStates(const QString& id);
  QString setAwarenessNull(const QString& id);
  // Drops the awareness states of these remote clients (text and rich
  // documents): the engine runs no timers, so the caller times peers out.
  void removeAwareness(const QString& id, const QList<qint64>& clients);
  void destroy(const QString& id);

  // Runs a text document's edit path (edits, a batch, undo and redo, the
  // caret's awareness) once on a scratch document of its own, opened and
  // freed here: Qt's engine interprets a function's first calls and compiles
  // it only once it ran a few times, so without this the first key after a
  // file opened pays some 3 ms more than the ones after it. Nothing of it
  // reaches any other document or leaves the bridge. Runs once per bridge
  // (later calls return at once); a failure only leaves the path cold.
  void warmTextEdits();
  [[nodiscard]] bool textEditsWarm() const { return _textEditsWarm; }

  // The answer as text, or JsonTypeError naming the call.
  static QString textAnswer(const QString& name, const Json& value);
  // The answer as a list of cursors (null gives none); `nullAsEmpty` reads a
  // null element as an empty object, which then fails for want of "clientId".
  static QList<RemoteCursor> cursorsAnswer(const QString& name, const Json& value, bool nullAsEmpty = false);
  // The answer of drainRemoteDelta: a list of deltas (null gives none).
  static QList<QList<TextDeltaOp>> deltasAnswer(const Json& value);
  // The answer of applyUpdates, `count` the number of updates given.
  static Applied appliedAnswer(const Json& value, qsizetype count);

 private:
  explicit YjsBridge(std::unique_ptr<ScriptBundle> bundle);

  std::unique_ptr<ScriptBundle> _bundle;
  bool _textEditsWarm = false;
};

}  // namespace quorvel
