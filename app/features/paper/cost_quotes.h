#pragma once

// The service's credit prices for one open project, so paper actions can show
// what they cost before they run. One exists per project session (made on
// first use through ProjectSession::feature) and every paper pane of the
// project shares it: the catalogue is fetched once, and callers that ask while
// a fetch runs join that fetch instead of sending another.

#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/async/shared_run.h"
#include "models/change_notifier.h"
#include "models/credit_catalogue.h"

namespace quorvel {

class ProjectSession;
class QuorvelApi;

// What a priced button shows: the credits, and whether they are a guess
// because the price counts pages the paper does not state.
struct CostQuote {
  qint64 credits = 0;
  bool approximate = false;
  bool operator==(const CostQuote&) const = default;
};

class CostQuotes : public ChangeNotifier {
  Q_OBJECT

 public:
  explicit CostQuotes(QuorvelApi& api, QObject* parent = nullptr);
  // The project's one holder, made on first use; the session disposes it.
  static CostQuotes& of(ProjectSession& session, QuorvelApi& api);

  // Ends when the fetch it started or joined has ended; never fails. With
  // `refresh` the held catalogue is dropped at once and fetched again, unless
  // a fetch already runs (then that one is joined). A failed fetch is logged
  // and not kept: the next load asks again.
  QCoro::Task<> load(bool refresh = false);
  // The credits of an action without a page count; 0 while no catalogue is
  // held and for an action the catalogue does not price.
  [[nodiscard]] qint64 costOf(const QString& action) const;
  // The credits of one run of the action on a paper of that many pages: a
  // price per band of pages ("unit": "page_band") is multiplied by the bands
  // the pages fill, at least one, so an unknown page count is priced as one
  // band; other prices ignore the pages. 0 as above.
  [[nodiscard]] qint64 costOf(const QString& action, std::optional<qint64> pages) const;
  // The quote for a badge: none while no catalogue is held, so a missing
  // catalogue never shows a made-up price; approximate when the action is
  // priced by page band and the page count is unknown.
  [[nodiscard]] std::optional<CostQuote> quoteOf(const QString& action, std::optional<qint64> pages) const;
  [[nodiscard]] const std::optional<CreditCatalogue>& catalogue() const { return _catalogue; }
  // Later answers are still kept but no longer announced.
  void dispose() { _disposed = true; }

 private:
  QCoro::Task<> fetch(SharedRun<> run, bool refresh);

  QuorvelApi& _api;
  std::optional<CreditCatalogue> _catalogue;
  std::optional<SharedRun<>> _inFlight;
  bool _disposed = false;
};

}  // namespace quorvel
