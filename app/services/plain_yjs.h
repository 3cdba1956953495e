#pragma once

// Rich block documents in the collaboration bundle, and their mirror here:
// the top-level blocks (JSON nodes of the Plain vocabulary), the revision,
// the selection and what is active at it. Every edit is one bundle call whose
// answer names only the top-level blocks it changed; the mirror is patched
// from it before the edit answers.
//
// PlainYjsDocument is shared through Yjs (a live Plain writing file);
// PlainLocalDocument lives only in this process (the rich mode of a note).

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "models/json.h"
#include "services/yjs_bridge.h"

namespace quorvel {

struct PlainSelection {
  // "text" (a range), "node" (one atom: head = anchor + 1) or "all".
  QString type = QStringLiteral("text");
  qint64 anchor = 0;
  qint64 head = 0;

  static PlainSelection text(qint64 anchor, qint64 head) { return {QStringLiteral("text"), anchor, head}; }
  static PlainSelection caret(qint64 at) { return text(at, at); }
  // "type" when it is a text, else "text"; "head" defaults to the anchor.
  static PlainSelection fromJson(const Json& value);
  [[nodiscard]] Json toJson() const;
  // "PlainSelection.text(1, 4)"
  [[nodiscard]] QString toString() const;
  bool operator==(const PlainSelection&) const = default;
};

size_t qHash(const PlainSelection& selection, size_t seed = 0);

// One replacement of top-level blocks: [from, to) of the list as the earlier
// changes of the same result left it.
struct PlainBlockChange {
  qint64 from = 0;
  qint64 to = 0;
  QList<Json> blocks;

  [[nodiscard]] Json toJson() const;
  [[nodiscard]] QString toString() const;
};

struct PlainActive {
  QSet<QString> marks;
  int heading = 0;
  bool bulletList = false;
  bool orderedList = false;
  bool table = false;
  std::optional<QString> link;
  struct Comment {
    QString id;
    QString body;
    bool operator==(const Comment&) const = default;
  };
  std::optional<Comment> comment;

  static PlainActive fromJson(const Json& value);
  [[nodiscard]] bool has(const QString& mark) const { return marks.contains(mark); }
  bool operator==(const PlainActive&) const = default;
};

// An update the bundle left out because it cannot be applied: its place in
// the list given and the bundle's reason ("malformed: …", "too-deep: …").
struct PlainSkippedUpdate {
  qint64 index = 0;
  QString error;
  bool operator==(const PlainSkippedUpdate&) const = default;
};

struct PlainChangeResult {
  qint64 revision = 0;
  QList<PlainBlockChange> changes;
  PlainSelection selection;
  // The base64 Yjs update to send; empty for none (always for local documents).
  QString update;
  bool handled = true;
  QList<Json> storedMarks;
  std::optional<PlainActive> active;
  // Applied updates only: those left out, in order.
  QList<PlainSkippedUpdate> skipped;

  // Throws JsonTypeError when "revision" or a change's "from"/"to" is
  // missing or not a number.
  static PlainChangeResult fromJson(const Json& value);
};

struct PlainKey {
  QString key;
  int keyCode = 0;
  bool shift = false;
  bool mod = false;
  bool alt = false;

  // {"key", "keyCode"} and "shift", "mod", "alt" only when held.
  [[nodiscard]] Json toJson() const;
  // "PlainKey(Mod-Shift-Z)"
  [[nodiscard]] QString toString() const;
};

struct PlainClip {
  QString text;
  std::optional<Json> slice;
};

class PlainEditingDocument {
 public:
  virtual ~PlainEditingDocument() = default;
  PlainEditingDocument(const PlainEditingDocument&) = delete;
  PlainEditingDocument& operator=(const PlainEditingDocument&) = delete;

  [[nodiscard]] const std::shared_ptr<YjsBridge>& bridge() const { return _bridge; }
  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] qint64 revision() const { return _revision; }
  [[nodiscard]] const QList<Json>& blocks() const { return _blocks; }
  [[nodiscard]] const PlainSelection& selection() const { return _selection; }
  [[nodiscard]] const PlainActive& active() const { return _active; }

  // Edits: each is one bundle call, settled on the mirror before it answers.
  PlainChangeResult textInput(qint64 from, qint64 to, const QString& text, const PlainSelection& selection);
  PlainChangeResult replaceSelection(const QString& text, const PlainSelection& selection);
  PlainChangeResult paste(const PlainSelection& selection, const std::optional<QString>& text,
                          const std::optional<Json>& slice = std::nullopt,
                          const std::optional<QList<Json>>& nodes = std::nullopt);
  PlainChangeResult key(const PlainKey& key, const PlainSelection& selection);
  PlainChangeResult command(const QString& name, const PlainSelection& selection,
                            const Json& args = Json::array());
  // Steps: each a list of the command name followed by its arguments.
  PlainChangeResult chain(const Json& steps, const PlainSelection& selection);
  PlainChangeResult undo();
  PlainChangeResult redo();

  PlainSelection select(const PlainSelection& selection);
  PlainClip copy(qint64 from, qint64 to);
  // The stored form: the JSON text of the whole document.
  QString materialize();
  void stopCapturing();
  void destroy();

  // Applies a result to the mirror: the changes in order, each against the
  // list the earlier ones left. A change outside the list breaks the
  // bundle's contract: JsonTypeError, before anything changes.
  const PlainChangeResult& settle(const PlainChangeResult& result);

  static bool isUnsupportedSchema(const YjsBridgeException& failure);
  static bool needsBrowser(const YjsBridgeException& failure);
  // Content nested deeper than the bundle reads.
  static bool isTooDeep(const YjsBridgeException& failure);

 protected:
  PlainEditingDocument(std::shared_ptr<YjsBridge> bridge, QString id, const Json& opened);
  PlainChangeResult edit(const QString& call, Json options);
  PlainChangeResult plainCall(const QString& call, const Json& args);

 private:
  std::shared_ptr<YjsBridge> _bridge;
  QString _id;
  qint64 _revision = 0;
  QList<Json> _blocks;
  PlainSelection _selection;
  PlainActive _active;
};

class PlainYjsDocument final : public PlainEditingDocument {
 public:
  // A whole shared state made from the stored form (the empty text for an
  // empty file). Fails with "needs-browser" for content the bundle cannot seed.
  static QString seedState(YjsBridge& bridge, const QString& content);
  // The first `required` updates (a snapshot the others build on) must
  // apply, or the opening fails; any later one that cannot is left out and
  // named in skipped().
  static std::unique_ptr<PlainYjsDocument> open(std::shared_ptr<YjsBridge> bridge, const QString& id,
                                                qint64 clientId, const QList<QString>& updates,
                                                qint64 required = 0);

  // The update that opening produced; empty when it changed nothing.
  [[nodiscard]] const QString& update() const { return _update; }
  // The updates the opening left out.
  [[nodiscard]] const QList<PlainSkippedUpdate>& skipped() const { return _skipped; }

  PlainChangeResult applyUpdates(const QList<QString>& updates);
  QString encodeAwareness(const QString& name, const QString& color, std::optional<CursorRange> cursor,
                          const QString& userId = {});
  QList<RemoteCursor> applyAwareness(const QString& payload);
  QList<RemoteCursor> awarenessStates();
  QString setAwarenessNull();
  QString encodeState();

 private:
  PlainYjsDocument(std::shared_ptr<YjsBridge> bridge, QString id, const Json& opened, QString update);
  QString _update;
  QList<PlainSkippedUpdate> _skipped;
};

class PlainLocalDocument final : public PlainEditingDocument {
 public:
  static std::unique_ptr<PlainLocalDocument> open(std::shared_ptr<YjsBridge> bridge, const QString& id,
                                                  const QList<Json>& blocks);

 private:
  using PlainEditingDocument::PlainEditingDocument;
};

}  // namespace quorvel
