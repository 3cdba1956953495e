#include "services/share_service.h"

namespace quorvel {

void ShareService::dispose() {
  _closed = true;
  disconnect(this, &ShareService::shared, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_share_service.cpp"
