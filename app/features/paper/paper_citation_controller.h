#pragma once

// The formatted citation of one paper, for the cite popover. Each load asks
// the service again; a failed load keeps the citation held before and says
// so through failed().

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/paper_citation.h"

namespace quorvel {

class PaperDetailApi;
class QuorvelApi;

class PaperCitationController : public ChangeNotifier {
  Q_OBJECT

 public:
  PaperCitationController(PaperDetailApi& api, qint64 paperId, QObject* parent = nullptr);
  // Over the facade's paper details, for views that hold only the facade.
  PaperCitationController(QuorvelApi& api, qint64 paperId, QObject* parent = nullptr);

  // Does nothing while a load runs or after dispose; never fails.
  QCoro::Task<> load();
  // An answer that arrives afterwards is dropped.
  void dispose() { _disposed = true; }

  [[nodiscard]] const std::optional<PaperCitation>& citation() const { return _citation; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool failed() const { return _failed; }
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  PaperDetailApi& _api;
  qint64 _paperId;
  std::optional<PaperCitation> _citation;
  bool _loading = false;
  bool _failed = false;
  bool _disposed = false;
};

}  // namespace quorvel
