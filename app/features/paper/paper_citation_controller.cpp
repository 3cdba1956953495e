/*
 * Fetches one paper's citation and tells listeners twice per completed load, once when it starts
 * and once when the answer is in.
 */
#include "features/paper/paper_citation_controller.h"

#include "data/api/paper_detail_api.h"
#include "data/api/quorvel_api.h"
#include "data/async/owner_guard.h"
#include "state/logged_await.h"

namespace quorvel {

PaperCitationController::PaperCitationController(PaperDetailApi& api, qint64 paperId, QObject* parent)
    : ChangeNotifier(parent), _api(api), _paperId(paperId) {}

PaperCitationController::PaperCitationController(QuorvelApi& api, qint64 paperId, QObject* parent)
    : PaperCitationController(api.paperDetail, paperId, parent) {}

QCoro::Task<> PaperCitationController::load() {
  if (_disposed || _loading) co_return;
  const OwnerGuard guard(this);
  // Set before the wait, so a second call made meanwhile returns at once; it does not wait for the
  // running load.
  _loading = true;
  _failed = false;
  notifyListeners();
  auto answer = co_await awaitLogged(guard, _api.citation(_paperId));
  // Without the guard's answer the controller no longer exists, so no member may be read first.
  if (!answer || _disposed) co_return;
  if (answer->ok()) {
    _citation = answer->value();
  } else {
    _failed = true;
  }
  _loading = false;
  notifyListeners();
}

}  // namespace quorvel

#include "moc_paper_citation_controller.cpp"
