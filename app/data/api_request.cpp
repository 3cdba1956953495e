/*
 * Records form parts in the order they are added and passes a cancellation on to its listeners.
 * Adding a part opens no file or device. A cancellation sets the shared flag at once but runs the
 * listeners later, and a Subscription holds the state weakly, so it may outlive every handle.
 */
#include "data/api_request.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

namespace quorvel {

void MultipartForm::addField(QString name, QString value) {
  Part part;
  part.kind = Part::Kind::field;
  part.name = std::move(name);
  part.value = std::move(value);
  _parts.append(std::move(part));
}

void MultipartForm::addFile(QString name, QString filePath, QString fileName, QString contentType) {
  Part part;
  part.kind = Part::Kind::file;
  part.name = std::move(name);
  // Reads filePath before the next line moves it away.
  part.fileName = fileName.isEmpty() ? QFileInfo(filePath).fileName() : std::move(fileName);
  part.filePath = std::move(filePath);
  part.contentType = std::move(contentType);
  _parts.append(std::move(part));
}

void MultipartForm::addBytes(QString name, QByteArray bytes, QString fileName, QString contentType) {
  Part part;
  part.kind = Part::Kind::bytes;
  part.name = std::move(name);
  part.bytes = std::move(bytes);
  part.fileName = std::move(fileName);
  part.contentType = std::move(contentType);
  _parts.append(std::move(part));
}

void MultipartForm::addDevice(QString name, OpenDevice open, QString fileName, QString contentType) {
  Part part;
  part.kind = Part::Kind::device;
  part.name = std::move(name);
  part.openDevice = std::move(open);
  part.fileName = std::move(fileName);
  part.contentType = std::move(contentType);
  _parts.append(std::move(part));
}

struct CancelHandle::State {
  bool cancelled = false;
  int nextId = 0;
  std::map<int, std::function<void()>> listeners;
};

CancelHandle::CancelHandle() : _state(std::make_shared<State>()) {}

void CancelHandle::cancel() {
  if (_state->cancelled) return;
  _state->cancelled = true;
  // Run on the next turn, never inside the caller's stack: a listener resumes
  // the request's coroutine, which must not run in the middle of the caller.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [state = _state] {
        // A listener may add or end subscriptions while it runs, so the loop walks a copy and
        // skips those already ended. One added after this turn is not called; isCancelled() tells
        // its owner.
        const auto listeners = state->listeners;
        for (const auto& [id, listener] : listeners) {
          if (state->listeners.count(id) > 0) listener();
        }
      },
      Qt::QueuedConnection);
}

bool CancelHandle::isCancelled() const { return _state->cancelled; }

std::unique_ptr<CancelHandle::Subscription> CancelHandle::onCancel(std::function<void()> listener) const {
  const int id = ++_state->nextId;
  _state->listeners.emplace(id, std::move(listener));
  // The constructor is private to CancelHandle, which std::make_unique could not reach.
  return std::unique_ptr<Subscription>(new Subscription(_state, id));
}

CancelHandle::Subscription::~Subscription() {
  if (auto state = _state.lock()) state->listeners.erase(_id);
}

}  // namespace quorvel
