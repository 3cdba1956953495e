/*
 * Edits one list of routes per tab, along with the current tab, the panel and the project, and
 * tells listeners once the new state is complete. applyProject() is the silent step shared by
 * selectProject() and open(): each of them notifies itself, so a link that changes both project
 * and stack is heard of once. open() takes its routes from routesFor(), and handleBack() relies on
 * pop() to report whether anything was left to leave.
 */
#include "features/mobile/mobile_navigator.h"

namespace quorvel {

using namespace mobile;

MobileNavigator::MobileNavigator(std::optional<QString> projectId, QObject* parent)
    : ChangeNotifier(parent), _projectId(std::move(projectId)) {}

// Uses find rather than operator[], so reading a tab that has no entry returns its root without
// adding one.
MobileNavigator::RouteStack MobileNavigator::stack(MobileTab tab) const {
  const auto found = _stacks.find(tab);
  return found == _stacks.end() ? RouteStack{tabRoot(tab)} : found->second;
}

// The reference points into the stack; copy the route before a call that changes the stack.
const MobileRoute& MobileNavigator::current() const { return _stacks.at(_currentTab).last(); }

bool MobileNavigator::canPop() const { return _stacks.at(_currentTab).size() > 1; }

void MobileNavigator::adaptTo(FormFactor form) {
  if (form == _formFactor) return;
  // The conversion returns the stacks together with the tab to show, so both members must come
  // from the same result.
  FormStacks next = stacksForForm(_stacks, _currentTab, form);
  _stacks = std::move(next.stacks);
  _currentTab = next.current;
  _formFactor = form;
  _panel.reset();
  notifyListeners();
}

void MobileNavigator::selectTab(MobileTab tab) {
  _panel.reset();
  if (tab == _currentTab) {
    RouteStack& stack = currentStack();
    // Keeps whichever route is first, not necessarily the tab's root: a tablet account stack of
    // [people, note] is cut to [people].
    if (stack.size() > 1) stack.resize(1);
  } else {
    _currentTab = tab;
  }
  notifyListeners();
}

void MobileNavigator::push(const MobileRoute& route) {
  // Must come before currentStack(), which looks up the stack of _currentTab.
  _currentTab = route.tab();
  _panel.reset();
  RouteStack& stack = currentStack();
  // Only the top is compared, so a route lying deeper is added again: [library, paper 5, reader]
  // plus paper 5 holds it twice.
  if (stack.last() != route) stack.append(route);
  notifyListeners();
}

bool MobileNavigator::pop() {
  RouteStack& stack = currentStack();
  if (stack.size() <= 1) return false;
  stack.removeLast();
  notifyListeners();
  return true;
}

void MobileNavigator::remove(const MobileRoute& route) {
  RouteStack& stack = _stacks[route.tab()];
  // An absent route gives -1 and the first route gives 0, so one test below refuses both. In
  // [library, paper 5, reader, paper 5, search], paper 5 is found at 3 and three routes remain.
  const qsizetype at = stack.lastIndexOf(route);
  if (at < 1) return;
  stack.resize(at);
  notifyListeners();
}

void MobileNavigator::replaceTop(const PaperRoute& route) {
  _currentTab = route.tab;
  RouteStack& stack = currentStack();
  // A lone list route stays underneath so that back returns to it; a lone paper is overwritten
  // instead.
  if (stack.size() == 1 && !stack.first().is<PaperRoute>())
    stack.append(route);
  else
    stack.last() = route;
  notifyListeners();
}

void MobileNavigator::showDetail(const MobileRoute& route) {
  _currentTab = route.tab();
  _panel.reset();
  RouteStack& stack = currentStack();
  stack.resize(1);
  stack.append(route);
  notifyListeners();
}

void MobileNavigator::showMore(const MobileRoute& route) {
  _currentTab = MobileTab::account;
  _panel.reset();
  // A tablet shows the page alone, while a phone keeps the account page below it for going back.
  // The middle branch stops the account page from being stacked on itself.
  if (_formFactor == FormFactor::tablet)
    _stacks[MobileTab::account] = RouteStack{route};
  else if (route.is<AccountRoute>())
    _stacks[MobileTab::account] = RouteStack{AccountRoute{}};
  else
    _stacks[MobileTab::account] = RouteStack{AccountRoute{}, route};
  notifyListeners();
}

void MobileNavigator::showPanel(std::optional<MobilePanel> panel) {
  if (panel == _panel) return;
  _panel = panel;
  notifyListeners();
}

bool MobileNavigator::handleBack() {
  if (_panel) {
    _panel.reset();
    notifyListeners();
    return true;
  }
  if (pop()) return true;
  if (_currentTab == MobileTab::library) return false;
  _currentTab = MobileTab::library;
  notifyListeners();
  return true;
}

bool MobileNavigator::applyProject(const std::optional<QString>& projectId) {
  if (projectId == _projectId) return false;
  _projectId = projectId;
  const RouteStack& account = _stacks[MobileTab::account];
  // Must be worked out before the loop, which may overwrite this stack. One page of the project is
  // enough to lose it: [account, credits] is kept, [account, graph] is not.
  const bool keepAccount = std::all_of(account.begin(), account.end(), isAccountWide);
  for (const MobileTab tab : allMobileTabs) {
    if (tab == MobileTab::account && keepAccount) continue;
    _stacks[tab] = RouteStack{tabRoot(tab)};
  }
  if (_currentTab == MobileTab::account && !keepAccount) _currentTab = MobileTab::library;
  // Runs before listeners are notified and, within open(), before the target's routes are in
  // place.
  if (onProjectChanged) onProjectChanged(_projectId);
  return true;
}

void MobileNavigator::selectProject(const std::optional<QString>& projectId) {
  if (applyProject(projectId)) notifyListeners();
}

void MobileNavigator::reset() {
  // Does not use applyProject(), which would return early when no project is set and would keep an
  // account-wide stack.
  _stacks = rootStacks();
  _currentTab = MobileTab::library;
  _panel.reset();
  _projectId.reset();
  if (onProjectChanged) onProjectChanged(std::nullopt);
  notifyListeners();
}

bool MobileNavigator::open(const LinkTarget& target) {
  // Resolved before any member changes, so a refused target leaves the project and the stacks
  // alone.
  std::optional<RouteStack> routes = routesFor(target, _formFactor);
  if (!routes || routes->isEmpty()) return false;
  const QString projectId = std::visit([](const auto& each) { return each.projectId; }, target);
  // One notification for the whole move: listeners never see the reset
  // stacks of the new project without the target on them.
  applyProject(projectId);
  // Follows applyProject(), which may itself change the tab and reset this stack.
  _currentTab = routes->first().tab();
  _stacks[_currentTab] = std::move(*routes);
  _panel.reset();
  notifyListeners();
  return true;
}

std::optional<MobileNavigator::RouteStack> MobileNavigator::routesFor(const LinkTarget& target,
                                                                      FormFactor form) {
  if (const auto* paper = std::get_if<PaperTarget>(&target)) {
    // Paper 5 with page 3 and an anchor becomes library, paper 5 at its comments, then the reader
    // at page 3, so back passes through the paper.
    RouteStack routes{LibraryRoute{},
                      PaperRoute{paper->paperId, paper->anchor ? PaperTab::comments : PaperTab::summary,
                                 MobileTab::library, paper->anchor}};
    if (paper->page)
      routes.append(ReaderRoute{paper->paperId, MobileTab::library, paper->page, paper->anchor});
    return routes;
  }
  const auto& project = std::get<ProjectTarget>(target);
  const bool tablet = form == FormFactor::tablet;
  switch (project.area) {
    case ProjectArea::library: {
      std::optional<qint64> folder;
      if (project.detail) {
        bool ok = false;
        const qint64 number = project.detail->toLongLong(&ok);
        // A detail that is no number opens the library without a folder instead of failing: "12"
        // gives folder 12, "twelve" gives none.
        if (ok) folder = number;
      }
      return RouteStack{LibraryRoute{folder}};
    }
    case ProjectArea::discover:
      return RouteStack{DiscoverRoute{project.detail}};
    case ProjectArea::analytics:
    case ProjectArea::progress:
      if (!tablet) return std::nullopt;
      return RouteStack{ProgressRoute{}};
    case ProjectArea::graph:
      if (!tablet) return std::nullopt;
      return RouteStack{WebRoute{WebPlace::graph}};
    case ProjectArea::compare:
      if (!tablet) return std::nullopt;
      return RouteStack{WebRoute{WebPlace::compare}};
    case ProjectArea::writing:
      if (!tablet) return std::nullopt;
      return RouteStack{WritingRoute{}};
    case ProjectArea::notes:
      if (!tablet) return std::nullopt;
      // The list goes below the note, which lets pagesFor() show the two as one page.
      if (project.item) return RouteStack{NotesRoute{}, NoteRoute{*project.item}};
      return RouteStack{NotesRoute{}};
    case ProjectArea::ask:
      if (!tablet) return std::nullopt;
      return RouteStack{AskRoute{project.item}};
    case ProjectArea::people:
      if (!tablet) return std::nullopt;
      return RouteStack{PeopleRoute{}};
    case ProjectArea::settings:
      if (!tablet) return std::nullopt;
      return RouteStack{WebRoute{WebPlace::projectSettings}};
  }
  return std::nullopt;
}

}  // namespace quorvel

#include "moc_mobile_navigator.cpp"
