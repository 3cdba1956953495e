/*
 * Has the app find or fetch the paper's document, then reads the file at the path it gives through
 * the local store.
 */
#include "features/paper/paper_document.h"

#include "data/store/local_store.h"
#include "state/app_controller.h"

namespace quorvel {

QCoro::Task<std::optional<QByteArray>> paperDocumentBytes(AppController& app, Paper paper) {
  const std::optional<QString> path = co_await app.document(std::move(paper));
  if (!path) co_return std::nullopt;
  co_return co_await app.store().readProtectedFile(*path);
}

}  // namespace quorvel
