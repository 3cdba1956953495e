#pragma once

// The Discover mode of an open project: the project's DiscoverController
// (made on first use, owned by the session, so it outlives the page), seeded
// once from the route, its status and search published in the chrome, and
// three panes: seeds (272), candidates (404) and the detail of the selected
// one. The page owns every user action: it calls the controller and turns each
// outcome into a toast, with Undo where one can be undone, or an error toast.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "features/discover/discover_rights.h"
#include "models/discover.h"

class QHBoxLayout;
class QStackedWidget;

namespace quorvel {

class DesktopServices;
class DiscoverCandidateDetailPane;
class DiscoverCandidateListPane;
class DiscoverController;
class DiscoverSeedsPane;
class DSearchField;
class ProjectSession;

class DiscoverPage : public QWidget {
  Q_OBJECT
 public:
  DiscoverPage(DesktopServices& services, ProjectSession& session, QWidget* parent = nullptr);
  ~DiscoverPage() override;

  [[nodiscard]] DiscoverController* controller() const;
  [[nodiscard]] DiscoverSeedsPane* seedsPane() const { return _seeds; }
  [[nodiscard]] DiscoverCandidateListPane* listPane() const { return _list; }
  [[nodiscard]] DiscoverCandidateDetailPane* detailPane() const { return _detail; }
  [[nodiscard]] QWidget* shownState() const;
  [[nodiscard]] const DiscoverRights& rights() const { return _rights; }

  // The page's actions, as the panes call them.
  QCoro::Task<> toggleShortlist(Candidate candidate);
  QCoro::Task<> toggleDismiss(Candidate candidate);
  QCoro::Task<> putBack(Candidate candidate);
  QCoro::Task<> add(Candidate candidate, bool referenceOnly);
  QCoro::Task<> addAll();
  QCoro::Task<> toggleDigest();
  QCoro::Task<> rescan();
  QCoro::Task<> toggleSource(QString sourceId);
  QCoro::Task<> searchWords(QString text);

 private:
  void seedFromRoute();
  void rebuild();
  void rebuildDetail();
  void claimChrome();
  void release();
  void fail(const std::exception_ptr& error);
  void toast(const QString& message, std::function<void()> undo = {});

  DesktopServices& _services;
  QPointer<ProjectSession> _session;
  QPointer<DiscoverController> _controller;
  QString _projectId;
  DiscoverRights _rights;
  bool _canAddBefore = false;
  DSearchField* _search = nullptr;
  QStackedWidget* _states = nullptr;
  QWidget* _loading = nullptr;
  QWidget* _failed = nullptr;
  QString _failedText;
  QWidget* _sheet = nullptr;
  DiscoverSeedsPane* _seeds = nullptr;
  DiscoverCandidateListPane* _list = nullptr;
  QHBoxLayout* _detailSlot = nullptr;
  DiscoverCandidateDetailPane* _detail = nullptr;
  QString _detailKey;
};

}  // namespace quorvel
