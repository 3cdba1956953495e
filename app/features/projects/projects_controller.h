#pragma once

// The projects home: the user's projects in three tabs (active, archived,
// deleted) with a search and a sort. Online the list is the service's page of
// at most 50, found by cursor, with a stack of the cursors visited so that
// "previous" asks for exactly the page it showed before; offline it is built
// from the cached projects and filtered and sorted here. The newest request
// wins: every fetch, query change, loss of the connection and dispose moves
// the generation on, and an older answer is dropped with its error.

#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/api/projects_api.h"
#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/project.h"

namespace quorvel {

class AppController;
class QuorvelApi;

class ProjectsController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr qint64 pageSize = 50;
  static constexpr Clock::Duration queryDelay = std::chrono::milliseconds(250);
  static inline const QString kExpired =
      QStringLiteral("This project list has expired. Refresh projects to start again.");

  ProjectsController(QuorvelApi& api, AppController& app, QString sort, QObject* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> next();
  QCoro::Task<> previous();
  void setTab(const QString& tab);
  void setSort(const QString& sort);
  void setQuery(const QString& text);
  QCoro::Task<Project> create(QString name, QString description);
  QCoro::Task<> rename(Project project, QString name);
  QCoro::Task<> setArchived(Project project, bool archived);
  // Drops this computer's copy of the project; its unsent writes stay until
  // it is deleted for good, since a project in the deleted tab can come back.
  QCoro::Task<> deleteProject(Project project, bool permanent = false);
  QCoro::Task<> restore(Project project);
  QCoro::Task<> leave(Project project);
  void dispose();

  [[nodiscard]] const QString& tab() const { return _tab; }
  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] const QString& sort() const { return _sort; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool searching() const { return _searching; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<ProjectPage>& page() const { return _page; }
  [[nodiscard]] const QList<QString>& cursors() const { return _cursors; }
  [[nodiscard]] bool paged() const;
  [[nodiscard]] QList<Project> visible() const;
  [[nodiscard]] QMap<QString, qint64> counts() const;
  [[nodiscard]] qint64 activePaperTotal() const;
  [[nodiscard]] std::optional<Project> resume() const;
  [[nodiscard]] qint64 purgeDays() const { return _page ? _page->purgeAfterDays : 30; }
  [[nodiscard]] qint64 total() const;
  [[nodiscard]] qint64 pageNumber() const;
  [[nodiscard]] bool canNext() const;
  [[nodiscard]] bool canPrevious() const;
  [[nodiscard]] bool isOffline(const Project& project) const;
  // Whether the service is reachable now.
  [[nodiscard]] bool online() const;

  // Sorts a copy: "name", "papers", else by recency.
  static QList<Project> sortProjects(QList<Project> projects, const QString& sort);
  // "active", "archived" or "deleted".
  static QString tabOf(const Project& project);

 private:
  QCoro::Task<> fetch(std::optional<QString> cursor);
  void startFetch(std::optional<QString> cursor = std::nullopt);
  void coreChanged();
  void notify();
  [[nodiscard]] bool browsing() const;  // online, a matching page, nothing running or failed

  QuorvelApi& _api;
  AppController& _app;
  Clock& _clock;
  QString _tab = QStringLiteral("active");
  QString _query;
  QString _sort;
  bool _loading = false;
  bool _searching = false;
  std::optional<QString> _error;
  bool _disposed = false;
  bool _wasOnline = false;
  qint64 _generation = 0;
  std::unique_ptr<TimerHandle> _queryTimer;
  std::optional<ProjectPage> _page;
  QString _pageTab, _pageSort, _pageQuery;
  QList<QString> _cursors;
};

}  // namespace quorvel
