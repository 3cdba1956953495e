#pragma once

// The writings of the open project, for the tablet's Writing screen: loaded
// when the project changes, again when the device comes back online with
// nothing loaded, and on "Try again". Each load belongs to the project it was
// asked for; a change of project starts the new project's load at once and
// the older answer, when it comes, is dropped, so the screen never waits for
// a load nobody will finish.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/writing.h"

namespace quorvel {

class AppController;
class QuorvelApi;

// What the screen's body shows, in the order the cases are decided.
enum class TabletWritingsBody { offline, loading, failed, empty, list };

class TabletWritings : public ChangeNotifier {
  Q_OBJECT

 public:
  // Both outlive the controller; it follows the application controller's
  // online state from now on.
  TabletWritings(QuorvelApi& api, AppController& app, QObject* parent = nullptr);

  // The open project (none without a session). A different one forgets the
  // writings and the error and loads.
  void showProject(const std::optional<QString>& projectId);
  // Nothing without a project, while offline, or while this project's load
  // runs.
  QCoro::Task<> load();

  [[nodiscard]] const std::optional<QString>& projectId() const { return _projectId; }
  [[nodiscard]] const std::optional<QList<WritingSummary>>& writings() const { return _writings; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] TabletWritingsBody body() const;

 private:
  void onApp();

  QuorvelApi& _api;
  AppController& _app;
  std::optional<QString> _projectId;
  std::optional<QList<WritingSummary>> _writings;
  std::optional<QString> _error;
  bool _loading = false;
  bool _wasOnline = true;
  // Moves on with every project change: an answer for an older one is stale.
  qint64 _generation = 0;
};

// "1 draft" or "N drafts".
QString writingsCountLabel(qsizetype count);
// A writing is read-only when it is not Plain and the service says so.
bool writingReadOnly(const WritingSummary& writing);
// "LaTeX", "Typst" or "Plain" (any other format reads as LaTeX).
QString writingFormatLabel(const WritingSummary& writing);
// "Pro", "Pro · Read-only", or none for Plain.
std::optional<QString> writingPlanBadge(const WritingSummary& writing);
// File count and updated label, those present, joined by " · ".
QString writingMetaLine(const WritingSummary& writing, const QDateTime& now);

}  // namespace quorvel
