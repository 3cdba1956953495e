#pragma once

// What the library page shows, kept in the route. Every action that changes
// what is shown replaces the route's current entry with a new place; the
// state notices the new route and pushes it into the library controller one
// frame later. The few changes that start inside the controller (a topic or
// a linked tag removed from the list) are written back into the route. Both
// directions compare with what they applied last and do nothing on an equal
// value, so route and controller come to rest after one exchange, and back
// and forward restore a library view without further work.
//
// It also finds a paper that lies outside the loaded pages: from the service,
// or from the offline copy when the service cannot be reached (a paper the
// service has refused is not shown from the copy).

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/library_place.h"
#include "models/paper.h"

namespace quorvel {

class LibraryController;
class LibraryRouteHost;
class LibrarySelection;
class ProjectSession;

class LibraryPageState : public ChangeNotifier {
  Q_OBJECT

 public:
  // The route host, the session, the controller and the selection outlive
  // the state.
  LibraryPageState(LibraryRouteHost& routes, ProjectSession& session, LibraryController& library,
                   LibrarySelection& selection, QObject* parent = nullptr);
  ~LibraryPageState() override;

  // Sets the controller up for the page and starts the boot: the saved view,
  // the route's place seeded without loading, then the first load.
  void start();

  // The place of the current route when it shows a library; otherwise, or
  // for text that cannot be read, the default place.
  [[nodiscard]] LibraryPlace currentPlace() const;
  // The place last applied to the controller.
  [[nodiscard]] const LibraryPlace& appliedPlace() const { return _place; }
  [[nodiscard]] bool booted() const { return _booted; }

  // Replaces the current route's place; no history entry is added.
  void go(const LibraryPlace& place);
  void selectScope(const LibraryScope& scope, std::optional<bool> graph = std::nullopt);
  void clearYear();
  // Switches to the scope when it is not shown and picks every paper of it
  // once its first page is there.
  void selectAllIn(const LibraryScope& scope);

  // The paper shown for an id: loaded, or fetched from outside the loaded
  // pages (scheduled after the frame; none until it arrives).
  [[nodiscard]] std::optional<Paper> paperFor(qint64 id);
  // The last outside fetch was for this id and found nothing.
  [[nodiscard]] bool outsideMissing(qint64 id) const { return _outsideId == id && _outsideMissing; }
  QCoro::Task<> fetchOutside(qint64 id);

 private:
  void followRoute();
  void applyPlace(const LibraryPlace& place);
  void syncCoveragePlace();
  void syncSelectAll();
  [[nodiscard]] bool coverageDiffers(const LibraryPlace& place) const;
  [[nodiscard]] bool showsScope(const LibraryScope& scope) const;
  // The current route when it shows this project's library.
  [[nodiscard]] bool showsOwnLibrary() const;
  QCoro::Task<> boot(LibraryPlace place);

  LibraryRouteHost& _routes;
  ProjectSession& _session;
  LibraryController& _library;
  LibrarySelection& _selection;
  QString _projectId;
  LibraryPlace _place;
  bool _booted = false;
  bool _applyPending = false;
  bool _coveragePending = false;
  std::optional<LibraryScope> _selectAllScope;
  std::optional<Paper> _outsidePaper;
  // The paper paperFor last found in the list.
  std::optional<Paper> _shownPaper;
  std::optional<qint64> _outsideId;
  bool _outsideMissing = false;
  bool _outsidePending = false;
};

}  // namespace quorvel
