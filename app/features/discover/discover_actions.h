#pragma once

// Everything the phone and tablet Discover screens change goes through
// DiscoverActions: adding one candidate or the whole shortlist, shortlisting,
// dismissing and restoring, scans and questions, the weekly alert and its
// sources, and opening a paper, a library copy or a source record. Each wraps
// the project's DiscoverController with the checks, the confirmation, the
// toasts and the navigation the screens share.
//
// Writes pass one gate: offline, the one offline message and nothing sent; a
// failure, its message as an error toast. Each operation answers whether its
// write went through and reports its own outcome, so a control can start it
// with discoverFire and never wait.
//
// A DiscoverActions is a small value: screens make one when they need it.
// Operations copy it, so one started from a view that goes meanwhile still
// ends sound; the controller is watched and nothing touches it once it is gone.

#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/async/start_detached.h"
#include "features/discover/discover_controller.h"
#include "features/discover/discover_format.h"
#include "features/discover/discover_rights.h"
#include "models/discover.h"

namespace quorvel {
class AppHost;
class ProjectControllers;
class SessionHost;
}  // namespace quorvel

namespace quorvel::mobile {

class DiscoverActions {
 public:
  static inline const QString kOffline =
      QStringLiteral("You’re offline. Reconnect to add, shortlist or dismiss.");

  // What the form gives beside its host: the scan's cost question over the
  // view that made the actions, and the paper screen on the Discover tab.
  struct Form {
    // True only when the user chose to scan.
    std::function<QCoro::Task<bool>(qint64 cost)> confirmScan;
    std::function<void(qint64 paperId)> openPaper;
    DiscoverSourceHosts sourceHosts;
    // What the user may do in the open project, read at each use; none
    // without it, so a screen that was given no project offers no writes.
    std::function<DiscoverRights()> rights;
    // Told once a paper went into the library (a duplicate adds none), so a
    // library list read before it shows the paper.
    std::function<void()> libraryChanged;
  };

  // `host` shows toasts and opens the browser; `app` tells whether the
  // service is reachable (the application's state). Both outlive every screen.
  DiscoverActions(DiscoverController& controller, AppHost& host, const SessionHost& app, Form form);

  [[nodiscard]] DiscoverController* controller() const { return _controller.data(); }
  // The controls a screen offers follow these.
  [[nodiscard]] DiscoverRights rights() const;

  // Adds the candidate to its folder. True when the write went through, a
  // duplicate included.
  [[nodiscard]] QCoro::Task<bool> add(const Candidate& candidate, bool referenceOnly = false) const;
  // Adds every shortlisted candidate and shows the added tab.
  [[nodiscard]] QCoro::Task<bool> addAll() const;
  [[nodiscard]] QCoro::Task<bool> toggleShortlist(const Candidate& candidate) const;
  [[nodiscard]] QCoro::Task<bool> toggleDismiss(const Candidate& candidate) const;
  [[nodiscard]] QCoro::Task<bool> toggleAlert() const;
  // Asks before it spends; true when a scan was started.
  [[nodiscard]] QCoro::Task<bool> rescan() const;
  // The same question again scans again (after asking); a new one reloads.
  [[nodiscard]] QCoro::Task<> searchWords(const QString& text) const;
  // With the alert off the choice stays on this device and needs no connection.
  [[nodiscard]] QCoro::Task<> toggleSource(const QString& sourceId) const;

  void openInLibrary(const Candidate& candidate) const;
  void openPaper(qint64 paperId) const;
  // Opens the source record in the browser; nothing without an address.
  void openSource(const Candidate& candidate) const;

  // Per paper and per scan, from the view; 40 and 1 without one.
  [[nodiscard]] qint64 addCost() const;
  [[nodiscard]] qint64 scanCost() const;

 private:
  static QCoro::Task<bool> runAdd(DiscoverActions self, Candidate candidate, bool referenceOnly);
  static QCoro::Task<bool> runAddAll(DiscoverActions self);
  static QCoro::Task<bool> runShortlist(DiscoverActions self, Candidate candidate);
  static QCoro::Task<bool> runDismiss(DiscoverActions self, Candidate candidate);
  static QCoro::Task<bool> runAlert(DiscoverActions self);
  static QCoro::Task<bool> runRescan(DiscoverActions self);
  static QCoro::Task<> runSearch(DiscoverActions self, QString text);
  static QCoro::Task<> runSource(DiscoverActions self, QString sourceId);

  // Offline: says so and answers true; nothing may be sent then.
  [[nodiscard]] bool refusedOffline() const;
  void reportFailure(const std::exception_ptr& error) const;
  void message(const QString& text) const;
  void notify(const QString& title, const QString& text) const;
  [[nodiscard]] QStringList chosenInOrder() const;

  QPointer<DiscoverController> _controller;
  AppHost* _host;
  const SessionHost* _app;
  std::shared_ptr<const Form> _form;
};

// Two seeds name the same search: kind, paper, folder, writing and, for a
// question, the same words (none counting as empty).
bool discoverSameSeed(const DiscoverSeed& a, const DiscoverSeed& b);
DiscoverSeed discoverWordsSeed(const QString& question);

// The open project's one DiscoverController. Made on the first call with
// automatic first scans and, when the trimmed question is not empty, a
// question seed; a later question is the list's to apply.
DiscoverController& discoverControllerFor(const ProjectControllers& controllers,
                                          const std::optional<QString>& query);

// A toast titled "Discover" for every scan of the controller that ends while
// `context` lives, in the error style when the scan failed.
QMetaObject::Connection discoverToastScanResults(DiscoverController& controller, QObject* context,
                                                 AppHost& host);

// Starts an action and returns at once; a failure it does not report itself
// goes to the error log.
template <class T>
void discoverFire(QCoro::Task<T> task, SourceLocation where = SourceLocation::current()) {
  startDetached(std::move(task), where);
}

}  // namespace quorvel::mobile
