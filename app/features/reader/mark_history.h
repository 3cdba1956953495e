#pragma once

// The undo history of the user's own mark edits in the reader: creating a
// mark, changing its ink and erasing it. Two stacks of at most 100 steps
// together; a step is replayed through the three operations the reader gives
// it, so every undo and redo is an ordinary write through the outbox and works
// offline. A mark made again gets a new client id, and every step of either
// stack that acted on the old id acts on the new one from then on.

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

#include "models/json.h"

namespace quorvel {

class MarkHistory : public QObject {
 public:
  static constexpr qsizetype limit = 100;

  enum class Change { created, changed, erased };
  struct Step {
    Change change = Change::created;
    // The mark to make again (created, erased), or the change that leads to
    // the new state (changed).
    Json data;
    // The change back to the old state (changed only).
    Json before;
    // Client id, else id, of the mark the step acts on.
    QString clientId;
  };

  // Makes a mark from its JSON and gives its new client id.
  using Create = std::function<QCoro::Task<QString>(Json data)>;
  // Deletes the mark with that id or client id, when there is one.
  using Remove = std::function<QCoro::Task<>(QString id)>;
  // Sends a change to the mark; false when the mark no longer exists.
  using Update = std::function<QCoro::Task<bool>(QString clientId, Json changes)>;

  MarkHistory(Create create, Remove remove, Update update, QObject* parent = nullptr);

  void created(const QString& clientId, const Json& data);
  void changed(const QString& clientId, const Json& after, const Json& before);
  void erased(const Json& data, const QString& clientId);

  [[nodiscard]] bool canUndo() const { return !_undo.isEmpty() && !_running; }
  [[nodiscard]] bool canRedo() const { return !_redo.isEmpty() && !_running; }
  [[nodiscard]] bool running() const { return _running; }
  [[nodiscard]] const QList<Step>& undoSteps() const { return _undo; }
  [[nodiscard]] const QList<Step>& redoSteps() const { return _redo; }

  // Each replays the newest step of its stack and moves it to the other; a
  // call while a step runs does nothing. A failed replay leaves the step where
  // it was and passes the failure on.
  QCoro::Task<> undo() { return run(true); }
  QCoro::Task<> redo() { return run(false); }
  void clear();

 private:
  void push(Step step);
  QCoro::Task<> run(bool undoing);

  Create _create;
  Remove _remove;
  Update _update;
  QList<Step> _undo;
  QList<Step> _redo;
  bool _running = false;
  // Grows with every clear, so a replay that ends afterwards keeps nothing.
  qint64 _epoch = 0;
};

}  // namespace quorvel
