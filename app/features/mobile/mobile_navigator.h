#pragma once

// The navigation state of the phone and tablet screens: the form factor, the
// current tab, one stack of route values per tab, the open side panel and the
// chosen project. Screens never push views themselves: they call the
// navigator, and the shell turns each tab's stack into pages (mobile_pages.h).
// It also maps link targets (links, notifications, search results) to route
// stacks. One lives for the process.
//
// Every operation that changes the state notifies synchronously at its end;
// a pop of a stack's last route, a remove that finds nothing, adaptTo of the
// current form and selectProject of the current project stay silent.

#include <QString>

#include <functional>
#include <optional>

#include "features/mobile/mobile_route.h"
#include "models/change_notifier.h"
#include "state/link_target.h"

namespace quorvel {

class MobileNavigator : public ChangeNotifier {
  Q_OBJECT

 public:
  using FormFactor = mobile::FormFactor;
  using MobileTab = mobile::MobileTab;
  using MobilePanel = mobile::MobilePanel;
  using MobileRoute = mobile::MobileRoute;
  using RouteStack = mobile::RouteStack;
  using TabStacks = mobile::TabStacks;

  // `projectId`: the project the last run had chosen, or none.
  explicit MobileNavigator(std::optional<QString> projectId = std::nullopt, QObject* parent = nullptr);

  [[nodiscard]] FormFactor formFactor() const { return _formFactor; }
  [[nodiscard]] MobileTab currentTab() const { return _currentTab; }
  [[nodiscard]] std::optional<MobilePanel> panel() const { return _panel; }
  [[nodiscard]] const std::optional<QString>& projectId() const { return _projectId; }
  [[nodiscard]] const TabStacks& stacks() const { return _stacks; }
  // A copy of one tab's stack, bottom first; never empty.
  [[nodiscard]] RouteStack stack(MobileTab tab) const;
  // The top of the current tab's stack.
  [[nodiscard]] const MobileRoute& current() const;
  [[nodiscard]] bool canPop() const;

  // Called with the new project (or none) whenever it changes; the start
  // keeps the stored record up to date with it (persistMobileProject).
  std::function<void(const std::optional<QString>&)> onProjectChanged;

  // Rebuilds the stacks for another form (stacksForForm) and closes the panel.
  void adaptTo(FormFactor form);
  // Closes the panel; a second tap on the current tab cuts it back to its
  // first route. Always notifies.
  void selectTab(MobileTab tab);
  // Switches to the route's tab, closes the panel and appends the route
  // unless it is already on top. Always notifies.
  void push(const MobileRoute& route);
  // Removes the top route; false, silently, when the stack holds one.
  bool pop();
  // Cuts the route's tab stack back to below the last equal route; never
  // takes the first route.
  void remove(const MobileRoute& route);
  // Switches a paper's section in place: replaces the top route of the
  // paper's tab, or appends it when that stack holds a single route that is
  // not a paper. The panel stays as it is.
  void replaceTop(const mobile::PaperRoute& route);
  // The tab's first route with `route` above it: a tablet list and one detail.
  void showDetail(const MobileRoute& route);
  // Opens a page of the account area ("More" on tablets).
  void showMore(const MobileRoute& route);
  // Notifies only when the panel changed.
  void showPanel(std::optional<MobilePanel> panel);
  // The system's back action: closes the panel, else pops, else returns to
  // the library; false on the library's first route (the caller leaves the
  // application).
  bool handleBack();
  // Another project: every stack back to its root (the account stack only
  // when it holds a page of the project) and the library instead of a reset
  // account tab. The panel stays as it is.
  void selectProject(const std::optional<QString>& projectId);
  // Every stack at its root, library current, no panel, no project. Run at
  // sign-out.
  void reset();
  // Follows a link target: selects its project and replaces the target's tab
  // stack with its routes. False, changing nothing, when this form has no
  // screen for it.
  bool open(const LinkTarget& target);

  // The route stack a target opens on a form, or none.
  static std::optional<RouteStack> routesFor(const LinkTarget& target, FormFactor form);

 private:
  // Sets the project and resets the stacks without notifying; false when it
  // was the current one.
  bool applyProject(const std::optional<QString>& projectId);
  RouteStack& currentStack() { return _stacks[_currentTab]; }

  FormFactor _formFactor = FormFactor::phone;
  MobileTab _currentTab = MobileTab::library;
  TabStacks _stacks = mobile::rootStacks();
  std::optional<MobilePanel> _panel;
  std::optional<QString> _projectId;
};

}  // namespace quorvel
