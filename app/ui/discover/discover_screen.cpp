/*
 * Puts the Discover list and the detail of one work side by side, with a prompt in the detail
 * region while no work is found. Opening a card does not touch the detail directly: it goes to the
 * navigator as a route, and setRoute brings the work id back in. Both setRoute and the
 * controller's change signal end in refreshDetail, which compares _workId with the controller's
 * data and updates, replaces or removes the detail.
 */
#include "ui/discover/discover_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>

#include "features/discover/discover_list_plan.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "ui/discover/discover_detail.h"
#include "ui/discover/discover_list.h"
#include "ui/discover/discover_sheets.h"
#include "ui/kit/lists.h"

namespace quorvel::mobile {

namespace {

// The detail region's background: the surface colour.
class DiscoverScreenPane final : public KitWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().surface);
  }
};

class DiscoverScreenDivider final : public KitWidget {
 public:
  DiscoverScreenDivider() { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().border);
  }
};

}  // namespace

DiscoverScreen::DiscoverScreen(DiscoverController& controller, MobileServices& services,
                               const ProjectSession* session, const std::optional<QString>& query,
                               const std::optional<QString>& workId, QWidget* parent)
    : KitWidget(parent),
      _controller(&controller),
      _services(services),
      _actions(discoverMobileActions(controller, services, this, session)),
      _workId(workId.value_or(QString())) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _list = new DiscoverList(controller, _actions, services, discoverProjectName(session));
  _list->setFixedWidth(kDiscoverListColumn);
  MobileNavigator* navigator = &services.navigator();
  // Captures the navigator rather than the screen, as the card's work id is all the route needs.
  _list->setOnOpen([navigator](const Candidate& candidate) {
    navigator->showDetail(DiscoverWorkRoute{candidate.workId()});
  });
  row->addWidget(_list);
  row->addWidget(new DiscoverScreenDivider);

  auto* region = new DiscoverScreenPane;
  auto* regionLayout = new QVBoxLayout(region);
  regionLayout->setContentsMargins(0, 0, 0, 0);
  _pane = new QStackedWidget;
  regionLayout->addWidget(_pane);
  _pick = new TEmpty(icons::inbox, kPickTitle, kPickMessage);
  _pane->addWidget(_pick);
  // The stretch gives the region all the width left by the fixed list column and the divider.
  row->addWidget(region, 1);

  // Connected after _pane and _pick exist, because refreshDetail uses both and a query set below
  // may already change the controller.
  connect(&controller, &ChangeNotifier::changed, this, &DiscoverScreen::refreshDetail);
  _list->setSelectedWorkId(_workId);
  _list->setQuery(query);
  refreshDetail();
}

DiscoverScreen::~DiscoverScreen() = default;

DiscoverDetail* DiscoverScreen::detail() const { return _detail; }

void DiscoverScreen::setRoute(const std::optional<QString>& query, const std::optional<QString>& workId) {
  // Set before the query, so that a refresh set off by the search already looks for the new work.
  _workId = workId.value_or(QString());
  _list->setSelectedWorkId(_workId);
  _list->setQuery(query);
  refreshDetail();
}

void DiscoverScreen::refreshDetail() {
  if (!_controller) return;
  const std::optional<Candidate> found = discoverFindWork(*_controller, _workId);
  // Keyed by work: the same work is updated in place, another starts afresh.
  if (_detail && found && _detail->candidate().workId() == _workId) {
    _detail->update(*found);
    return;
  }
  if (_detail) {
    _pane->removeWidget(_detail);
    // Deleted later because the change may come from an action inside this very detail, whose code
    // could still be running.
    _detail->deleteLater();
    _detail = nullptr;
  }
  if (!found) {
    _pane->setCurrentWidget(_pick);
    return;
  }
  DiscoverDetail::Callbacks callbacks;
  MobileNavigator* navigator = &_services.navigator();
  const QString workId = _workId;
  // Holds its own copy of the id, so it removes the route of the work it was made for even after
  // _workId has moved on.
  callbacks.onDismissed = [navigator, workId] { navigator->remove(DiscoverWorkRoute{workId}); };
  QPointer<DiscoverController> target = _controller;
  // The guarded pointer makes this do nothing once the controller is gone.
  callbacks.onPickFolder = [this, target](const Candidate& candidate) {
    if (target) showDiscoverSheet(this, discoverFolderSheet(*target, candidate));
  };
  _detail = new DiscoverDetail(*_controller, _actions, *found, std::move(callbacks));
  _pane->addWidget(_detail);
  _pane->setCurrentWidget(_detail);
}

}  // namespace quorvel::mobile

#include "moc_discover_screen.cpp"
