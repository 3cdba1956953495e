/*
 * The list screen pushes a route that holds only a work id, and the work screen looks that id up
 * in the controller, again at each change. While the work is found, its detail is shown and
 * updated in place; otherwise the screen falls back to a page with a back bar over a spinner or a
 * closing message. Those two states sit in a nested stack that is found by its object name.
 */
#include "ui/phone/discover_phone_screens.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/discover/discover_list_plan.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "ui/discover/discover_detail.h"
#include "ui/discover/discover_list.h"
#include "ui/discover/discover_sheets.h"
#include "ui/kit/bars.h"
#include "ui/kit/lists.h"
#include "widgets/display.h"

namespace quorvel::mobile {

PhoneDiscoverScreen::PhoneDiscoverScreen(DiscoverController& controller, MobileServices& services,
                                         const ProjectSession* session, const std::optional<QString>& query,
                                         QWidget* parent)
    : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _list = new DiscoverList(controller, discoverMobileActions(controller, services, this, session), services,
                           discoverProjectName(session));
  MobileNavigator* navigator = &services.navigator();
  _list->setOnOpen(
      [navigator](const Candidate& candidate) { navigator->push(DiscoverWorkRoute{candidate.workId()}); });
  column->addWidget(_list);
  _list->setQuery(query);
}

void PhoneDiscoverScreen::setQuery(const std::optional<QString>& query) { _list->setQuery(query); }

DiscoverWorkScreen::DiscoverWorkScreen(DiscoverController& controller, MobileServices& services,
                                       const ProjectSession* session, QString workId, QWidget* parent)
    : KitWidget(parent),
      _controller(&controller),
      _services(services),
      _actions(discoverMobileActions(controller, services, this, session)),
      _workId(std::move(workId)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _pages = new QStackedWidget;
  column->addWidget(_pages);

  // Without the candidate: the bar back to the list over the spinner or the
  // state that says it is gone.
  auto* missing = new QWidget;
  auto* missingColumn = new QVBoxLayout(missing);
  missingColumn->setContentsMargins(0, 0, 0, 0);
  missingColumn->setSpacing(0);
  // This bar belongs to the fallback page alone; the detail gets its way back through its
  // callbacks.
  missingColumn->addWidget(new TTopBar(
      QStringLiteral("Back"), [this] { back(); }, QStringLiteral("Discover")));
  auto* states = new QStackedWidget;
  states->setObjectName(QStringLiteral("discoverWorkStates"));
  _spinner = new QWidget;
  auto* spin = new QVBoxLayout(_spinner);
  spin->addStretch(1);
  spin->addWidget(new DSpinner(22, 2), 0, Qt::AlignHCenter);
  spin->addStretch(1);
  states->addWidget(_spinner);
  _gone = new TEmpty(icons::inbox, kGoneTitle, kGoneMessage);
  states->addWidget(_gone);
  missingColumn->addWidget(states, 1);
  // The fallback page goes in first, so it is index 0, which refresh() returns to by number.
  _pages->addWidget(missing);

  connect(&controller, &ChangeNotifier::changed, this, &DiscoverWorkScreen::refresh);
  refresh();
}

DiscoverWorkScreen::~DiscoverWorkScreen() = default;

DiscoverDetail* DiscoverWorkScreen::detail() const { return _detail; }

// True for the spinner only; with the detail or the closing message on show it is false.
bool DiscoverWorkScreen::waiting() const {
  auto* states = findChild<QStackedWidget*>(QStringLiteral("discoverWorkStates"));
  return !_detail && states->currentWidget() == _spinner;
}

void DiscoverWorkScreen::back() { _services.navigator().remove(DiscoverWorkRoute{_workId}); }

void DiscoverWorkScreen::refresh() {
  if (!_controller) return;
  const std::optional<Candidate> found = discoverFindWork(*_controller, _workId);
  if (found) {
    if (_detail) {
      _detail->update(*found);
      return;
    }
    DiscoverDetail::Callbacks callbacks;
    callbacks.onBack = [this] { back(); };
    callbacks.onDismissed = [this] { back(); };
    // The sheet needs a live controller, so the callback holds a guarded pointer, and a tap after
    // the controller is gone opens nothing.
    QPointer<DiscoverController> target = _controller;
    callbacks.onPickFolder = [this, target](const Candidate& candidate) {
      if (target) showDiscoverSheet(this, discoverFolderSheet(*target, candidate));
    };
    _detail = new DiscoverDetail(*_controller, _actions, *found, std::move(callbacks));
    _pages->addWidget(_detail);
    _pages->setCurrentWidget(_detail);
    return;
  }
  if (_detail) {
    // The stack does not delete a removed page. Deletion waits for the event loop, since this
    // refresh may have been set off from within the detail, by a dismissal for instance. The
    // pointer is cleared now so that waiting() and a later refresh see no detail.
    _pages->removeWidget(_detail);
    _detail->deleteLater();
    _detail = nullptr;
  }
  _pages->setCurrentIndex(0);
  auto* states = findChild<QStackedWidget*>(QStringLiteral("discoverWorkStates"));
  // The spinner only while the first load runs; a failed load says it is gone too.
  const bool firstLoad = !_controller->view() && _controller->loading();
  states->setCurrentWidget(firstLoad ? _spinner : _gone);
}

}  // namespace quorvel::mobile

#include "moc_discover_phone_screens.cpp"
