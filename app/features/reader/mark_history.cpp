/*
 * Records mark edits as steps and replays the newest one through the callbacks it was given. A new
 * edit goes onto the undo stack and empties the redo stack. A replay takes its step off one stack,
 * waits for the callback, then puts the step on the other stack or, on failure, back where it came
 * from. One replay runs at a time.
 */
#include "features/reader/mark_history.h"

#include "data/async/owner_guard.h"

namespace quorvel {

MarkHistory::MarkHistory(Create create, Remove remove, Update update, QObject* parent)
    : QObject(parent), _create(std::move(create)), _remove(std::move(remove)), _update(std::move(update)) {}

void MarkHistory::push(Step step) {
  _undo.append(std::move(step));
  while (_undo.size() > limit) _undo.removeFirst();
  _redo.clear();
}

void MarkHistory::created(const QString& clientId, const Json& data) {
  push({Change::created, data, Json(), clientId});
}

void MarkHistory::changed(const QString& clientId, const Json& after, const Json& before) {
  push({Change::changed, after, before, clientId});
}

void MarkHistory::erased(const Json& data, const QString& clientId) {
  push({Change::erased, data, Json(), clientId});
}

void MarkHistory::clear() {
  _undo.clear();
  _redo.clear();
  ++_epoch;
}

QCoro::Task<> MarkHistory::run(bool undoing) {
  QList<Step>& from = undoing ? _undo : _redo;
  if (from.isEmpty() || _running) co_return;
  const OwnerGuard guard(this, _epoch);
  _running = true;
  Step step = from.takeLast();
  auto target = [this, undoing]() -> QList<Step>& { return undoing ? _redo : _undo; };
  auto restore = [this, undoing, &step] {
    (undoing ? _undo : _redo).append(step);
    _running = false;
  };

  if (step.change == Change::changed) {
    const QString id = step.clientId;
    const Json change = undoing ? step.before : step.data;
    auto found = co_await awaitFor(guard, _update(id, change));
    // Empty when the object is gone or the history was cleared during the wait; members may be
    // touched only in the second case.
    if (!found) {
      if (guard.alive()) _running = false;
      co_return;
    }
    if (!found->ok()) {
      restore();
      std::rethrow_exception(found->error());
    }
    // A mark deleted meanwhile takes its step with it.
    if (found->value()) target().append(step);
    _running = false;
    co_return;
  }

  // Undoing a creation and redoing an erasure both delete; undoing an erasure and redoing a
  // creation both make the mark again.
  const bool removing = (step.change == Change::created) == undoing;
  if (removing) {
    const QString id = step.clientId;
    auto removed = co_await awaitFor(guard, _remove(id));
    if (!removed) {
      if (guard.alive()) _running = false;
      co_return;
    }
    if (!removed->ok()) {
      restore();
      std::rethrow_exception(removed->error());
    }
  } else {
    const Json data = step.data;
    auto made = co_await awaitFor(guard, _create(data));
    if (!made) {
      if (guard.alive()) _running = false;
      co_return;
    }
    if (!made->ok()) {
      restore();
      std::rethrow_exception(made->error());
    }
    const QString old = step.clientId;
    const QString fresh = made->value();
    // Other steps still name the id that was replaced, for example a colour change made before the
    // erasure, and would find no mark.
    for (QList<Step>* stack : {&_undo, &_redo}) {
      for (Step& other : *stack) {
        if (other.clientId == old) other.clientId = fresh;
      }
    }
    // The step itself was taken off its stack, so the loop above did not reach it.
    step.clientId = fresh;
  }
  target().append(step);
  _running = false;
}

}  // namespace quorvel
