/*
 * Emits each delivered item to the connected listeners until dispose closes the service for good.
 */
#include "services/share_service.h"

namespace quorvel {

void ShareService::dispose() {
  _closed = true;
  disconnect(this, &ShareService::shared, nullptr, nullptr);
}

void ShareService::deliver(const PendingCapture& capture) {
  if (_closed) return;
  emit shared(capture);
}

}  // namespace quorvel

#include "moc_share_service.cpp"
