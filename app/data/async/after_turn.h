#pragma once

// Work put off until the event loop is back: a queued call to its context,
// which runs after the posted layout and paint of the frame in hand and is
// dropped with the context.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace quorvel {

inline void afterTurn(QObject* context, std::function<void()> work) {
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace quorvel
