/*
 * Builds the entries of all five menus from one snapshot of the window. desktopMenus() settles the
 * project to act on, packs it into a MenuContext with the route and the flags, and hands that to
 * one builder for each menu. A builder decides two things for an entry: whether it is enabled now,
 * and what it runs when chosen later. Because the choice comes after the build, the actions keep
 * copies of ids and routes and reach the navigator or the palette through the guarded services.
 * The functions above the builders can also be called directly.
 */
#include "desktop/shell/desktop_menus.h"

#include <QPointer>

#include "data/async/guard_callback.h"
#include "design/quorvel_theme.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_actions.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/workspace_chrome.h"
#include "models/library_place.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

// A divider keeps the defaults of no action and not enabled, so runnable() is false for it. All
// dividers share the id "-", so a lookup by id cannot tell them apart.
DesktopMenuEntry DesktopMenuEntry::divider() {
  DesktopMenuEntry entry;
  entry.separator = true;
  entry.id = QStringLiteral("-");
  return entry;
}

// Shift counts only for a primary entry: a key label with `primary` false is returned bare,
// whatever `shift` says.
std::optional<QString> DesktopMenuEntry::keys() const {
  if (!keyLabel) return std::nullopt;
  if (!primary) return *keyLabel;
  return shortcutLabel(*keyLabel, shift);
}

// The order of the tests decides. On an offline page opened from "pb", with "pa" the newest
// project in the history, the answer is "pb". An offline page without a project falls through to
// the history.
std::optional<QString> menuProjectId(const DesktopRoute& route, const DesktopNavigator& navigator) {
  if (std::optional<QString> own = routeProjectId(route)) return own;
  if (const auto* offline = std::get_if<OfflineRoute>(&route); offline && offline->fromProjectId)
    return offline->fromProjectId;
  // Empty when no project was visited; the entries that need a project are then disabled.
  return navigator.lastProjectId();
}

void openOfflineAndSync(DesktopServices& services, const std::optional<QString>& projectId,
                        const DesktopRoute& route, bool sync) {
  // The sync is started first and not awaited, so the page opens at once while the sync may still
  // be running.
  if (sync) startDetached(services.app().syncNow());
  const auto* account = std::get_if<AccountRoute>(&route);
  // The second field is true only when the user comes from the computer tab of the account page.
  // It is worked out before go() changes the route.
  services.navigator().go(
      OfflineRoute{projectId, account != nullptr && account->tab == AccountTab::computer});
}

void importPdfInto(DesktopServices& services, const QString& projectId) {
  // With the project already open the user stays on the present page; from an account page, say,
  // its library opens first, so the picker starts with the target project in view.
  if (services.openProjectId() != projectId) services.navigator().go(WorkspaceRoute::library(projectId));
  // The import actions are looked up when needed. Where none are registered, the function ends
  // after the navigation.
  if (auto* imports = services.lookup<ImportActions>()) startDetached(imports->pickAndImport());
}

namespace {

// The defaults describe the common case, a primary shortcut without Shift, so most callers give
// just the key and its label.
struct Keys {
  int key;
  QString label;
  bool shift = false;
  bool primary = true;
};

// `enabled` and `action` are stored as given and not checked against each other; runnable() asks
// for both. Without `keys` the entry has no key label, and so no caption.
DesktopMenuEntry entry(const QString& id, const QString& label, bool enabled, std::function<void()> action,
                       const std::optional<Keys>& keys = std::nullopt) {
  DesktopMenuEntry made;
  made.id = id;
  made.label = label;
  made.enabled = enabled;
  made.action = std::move(action);
  if (keys) {
    made.key = keys->key;
    made.keyLabel = keys->label;
    made.shift = keys->shift;
    made.primary = keys->primary;
  }
  return made;
}

// The defaults of the item entries, in the order of DesktopItemAction.
struct ItemDefault {
  DesktopItemAction action;
  const char* label;
  Keys keys;
};

// Built at the first call and shared afterwards. The labels are plain UTF-8 bytes, which is why
// editMenu() reads them with fromUtf8: "Export item…" is not ASCII. The two false values in the
// rename row switch off Shift and primary, which makes its caption "F2" alone.
const QList<ItemDefault>& itemDefaults() {
  static const QList<ItemDefault> table = {
      {DesktopItemAction::pin, "Pin to top", {Qt::Key_P, QStringLiteral("P")}},
      {DesktopItemAction::duplicate, "Duplicate as new thread", {Qt::Key_D, QStringLiteral("D")}},
      {DesktopItemAction::exportItem, "Export item…", {Qt::Key_E, QStringLiteral("E")}},
      {DesktopItemAction::copyLink, "Copy link to item", {Qt::Key_L, QStringLiteral("L")}},
      {DesktopItemAction::deleteItem, "Delete item", {Qt::Key_Backspace, QStringLiteral("⌫")}},
      {DesktopItemAction::rename, "Rename…", {Qt::Key_F2, QStringLiteral("F2"), false, false}},
  };
  return table;
}

}  // namespace

namespace {

// What every menu reads: the services, the project in view and the state of
// the window.
struct MenuContext {
  DesktopServices& services;
  // A reference into the caller's data, valid only during the build. An action that needs the
  // route later must copy it, as "Offline and sync" does.
  const DesktopRoute& route;
  std::optional<QString> project;
  bool hasProject = false;
  // The id from `project`, or an empty string when there is none. Test `hasProject` before relying
  // on it.
  QString p;
  bool signedIn = false;
  bool editingText = false;
  const DesktopMenuHandlers& handlers;

  // Moves the navigator while the services live.
  [[nodiscard]] std::function<void()> goTo(DesktopRoute target) const {
    // The navigator is fetched when the entry is chosen; just the target route is fixed at build
    // time.
    return whileServicesLive(
        [target = std::move(target)](DesktopServices& live) { live.navigator().go(target); });
  }
  // Runs `action` on the services while they live; later it does nothing.
  template <class Action>
  [[nodiscard]] std::function<void()> whileServicesLive(Action action) const {
    // The lambda holds this pointer and not `this`: the context is a local of desktopMenus() and
    // is gone before any entry can be chosen.
    DesktopServices* const owner = &services;
    return guardCallback(owner, [owner, action = std::move(action)]() mutable { action(*owner); });
  }
  // Without a project the result is an empty function, so the entry has nothing to run besides
  // being disabled. The target was then built from an empty id and is dropped here.
  [[nodiscard]] std::function<void()> ifProject(DesktopRoute target) const {
    return hasProject ? goTo(std::move(target)) : std::function<void()>();
  }
};

DesktopMenuDefinition fileMenu(const MenuContext& c) {
  DesktopMenuDefinition file{QStringLiteral("File"), {}};
  file.entries << entry(QStringLiteral("new_project"), QStringLiteral("New c.project…"), c.signedIn,
                        c.goTo(ProjectsRoute{QStringLiteral("new")}), Keys{Qt::Key_N, QStringLiteral("N")});
  // The right to import is asked only when there is a project, and once per build. A project to
  // which the user may not add papers gets a disabled entry with no action.
  const bool canImport = c.hasProject && c.services.canImportPdfs(c.p);
  file.entries << entry(
      QStringLiteral("import"), QStringLiteral("Import PDF…"), canImport,
      canImport ? c.whileServicesLive([p = c.p](DesktopServices& live) { importPdfInto(live, p); })
                : std::function<void()>(),
      Keys{Qt::Key_O, QStringLiteral("O")});
  file.entries << entry(QStringLiteral("new_comparison"), QStringLiteral("New comparison…"), c.hasProject,
                        c.ifProject(WorkspaceRoute::compareDraft(c.p)));
  file.entries << DesktopMenuEntry::divider();
  file.entries << entry(QStringLiteral("project_settings"), QStringLiteral("Project settings…"), c.hasProject,
                        c.ifProject(WorkspaceRoute{c.p, WorkspaceMode::settings, {}, {}}));
  file.entries << entry(QStringLiteral("settings"), QStringLiteral("Settings…"), c.signedIn,
                        c.goTo(AccountRoute{AccountTab::settings, {}}),
                        Keys{Qt::Key_Comma, QStringLiteral(",")});
  file.entries << entry(QStringLiteral("computer"), QStringLiteral("This computer…"), c.signedIn,
                        c.goTo(AccountRoute{AccountTab::computer, {}}));
  file.entries << DesktopMenuEntry::divider();
  // Needs both a signed-in user and a handler. The handler is copied into the entry, so the entry
  // does not depend on the caller's struct.
  file.entries << entry(QStringLiteral("sign_out"), QStringLiteral("Sign out"),
                        c.signedIn && bool(c.handlers.onSignOut), c.handlers.onSignOut);
  return file;
}

DesktopMenuDefinition editMenu(const MenuContext& c) {
  DesktopMenuDefinition edit{QStringLiteral("Edit"), {}};
  // Shift sets this apart from "Pin to top", which also uses P: the captions are "CTRL ⇧P" and
  // "CTRL P".
  edit.entries << entry(QStringLiteral("go_to"), QStringLiteral("Go to…"), c.signedIn,
                        c.whileServicesLive([](DesktopServices& live) { live.palette().open(); }),
                        Keys{Qt::Key_P, QStringLiteral("P"), true});
  LibraryPlace selecting;
  selecting.selecting = true;
  edit.entries << entry(QStringLiteral("select_papers"), QStringLiteral("Select papers"), c.hasProject,
                        c.ifProject(WorkspaceRoute::library(c.p, selecting)));
  edit.entries << DesktopMenuEntry::divider();
  // The item commands come from the page only in Ask, where threads and
  // comparisons are the selected items.
  const auto* workspace = std::get_if<WorkspaceRoute>(&c.route);
  // Outside Ask the page's claim is ignored even if one is still held, and the rows show their
  // default labels, disabled.
  const bool itemsApply = c.signedIn && workspace != nullptr && workspace->mode == WorkspaceMode::ask;
  const ChromeClaim& claim = c.services.workspaceChrome().current();
  for (const ItemDefault& row : itemDefaults()) {
    std::optional<DesktopItemCommand> command;
    if (itemsApply) {
      if (const auto found = claim.itemActions.find(row.action); found != claim.itemActions.end())
        command = found->second;
    }
    // Only Delete and Rename give way to a focused editor. Such an entry keeps the page's label
    // and action but is disabled, so it is not runnable.
    const bool leftToEditor = c.editingText && (row.action == DesktopItemAction::deleteItem ||
                                                row.action == DesktopItemAction::rename);
    // The label and the action come from the page's command if it has one, the key from the table
    // in either case. With a "Unpin from top" command the pin row shows that text and still "CTRL
    // P".
    edit.entries << entry(QStringLiteral("item_") + desktopItemActionName(row.action),
                          command ? command->label : QString::fromUtf8(row.label),
                          command.has_value() && !leftToEditor,
                          command ? command->onInvoke : std::function<void()>(), row.keys);
  }
  edit.entries << DesktopMenuEntry::divider();
  edit.entries << entry(QStringLiteral("people"), QStringLiteral("People and permissions"), c.hasProject,
                        c.ifProject(WorkspaceRoute{c.p, WorkspaceMode::people, {}, {}}));
  return edit;
}

DesktopMenuDefinition viewMenu(const MenuContext& c) {
  DesktopMenuDefinition view{QStringLiteral("View"), {}};
  view.entries << entry(QStringLiteral("library"), QStringLiteral("Library"), c.hasProject,
                        c.ifProject(WorkspaceRoute::library(c.p)));
  view.entries << entry(QStringLiteral("graph"), QStringLiteral("Library as graph"), c.hasProject,
                        c.ifProject(WorkspaceRoute::graph(c.p)));
  // The last reader of the project is looked up when the entry is chosen, so a paper opened after
  // the build counts. A project with no reader in the history opens its library.
  view.entries << entry(QStringLiteral("reader"), QStringLiteral("Reader"), c.hasProject,
                        c.hasProject ? c.whileServicesLive([p = c.p](DesktopServices& live) {
                          DesktopNavigator& navigator = live.navigator();
                          if (std::optional<ReaderRoute> reader = navigator.lastReader(p))
                            navigator.go(*reader);
                          else
                            navigator.go(WorkspaceRoute::library(p));
                        })
                                     : std::function<void()>());
  view.entries << entry(QStringLiteral("ask"), QStringLiteral("Ask"), c.hasProject,
                        c.ifProject(WorkspaceRoute{c.p, WorkspaceMode::ask, {}, {}}));
  // Compare is the Ask mode with one more field set, so the item commands of the Edit menu apply
  // there too.
  view.entries << entry(QStringLiteral("compare"), QStringLiteral("Compare"), c.hasProject,
                        c.ifProject(WorkspaceRoute{c.p, WorkspaceMode::ask, {}, QStringLiteral("compare")}));
  view.entries << entry(QStringLiteral("writing"), QStringLiteral("Writing"), c.hasProject,
                        c.ifProject(WorkspaceRoute{c.p, WorkspaceMode::writing, {}, {}}));
  view.entries << entry(QStringLiteral("notes"), QStringLiteral("Notes"), c.hasProject,
                        c.ifProject(WorkspaceRoute::library(c.p)));
  view.entries << entry(QStringLiteral("discover"), QStringLiteral("Discover"), c.hasProject,
                        c.ifProject(WorkspaceRoute{c.p, WorkspaceMode::discover, {}, {}}));
  view.entries << entry(QStringLiteral("overview"), QStringLiteral("Overview"), c.hasProject,
                        c.ifProject(WorkspaceRoute::overview(c.p)));
  view.entries << DesktopMenuEntry::divider();
  view.entries << entry(QStringLiteral("projects"), QStringLiteral("All projects"), c.signedIn,
                        c.goTo(ProjectsRoute{}));
  return view;
}

DesktopMenuDefinition helpMenu(const MenuContext& c) {
  DesktopMenuDefinition help{QStringLiteral("Help"), {}};
  help.entries << entry(QStringLiteral("feedback"), QStringLiteral("Send feedback"),
                        c.signedIn && bool(c.handlers.onFeedback), c.handlers.onFeedback);
  // Left out altogether without a handler, unlike "Send feedback", which stays in the menu
  // disabled.
  if (c.handlers.onCheckForUpdates)
    help.entries << entry(QStringLiteral("check_for_updates"), QStringLiteral("Check for updates…"), true,
                          c.handlers.onCheckForUpdates);
  return help;
}

// Every entry here is enabled signed out as well, so these pages can be reached before signing in.
DesktopMenuDefinition accountMenu(const MenuContext& c) {
  DesktopMenuDefinition account{QStringLiteral("Account"), {}};
  account.entries << entry(QStringLiteral("profile"), QStringLiteral("Profile"), true,
                           c.goTo(AccountRoute{AccountTab::profile, {}}));
  account.entries << entry(QStringLiteral("account_settings"), QStringLiteral("Settings"), true,
                           c.goTo(AccountRoute{AccountTab::settings, {}}));
  account.entries << entry(QStringLiteral("credits"), QStringLiteral("Plan & credits"), true,
                           c.goTo(AccountRoute{AccountTab::credits, {}}));
  account.entries << DesktopMenuEntry::divider();
  // Project, route and flag are copied, since the context ends with the build. Signed out, the
  // flag is false and the page opens without starting a sync.
  account.entries << entry(
      QStringLiteral("offline"), QStringLiteral("Offline and sync"), true,
      c.whileServicesLive([project = c.project, route = c.route, signedIn = c.signedIn](
                              DesktopServices& live) { openOfflineAndSync(live, project, route, signedIn); }),
      Keys{Qt::Key_R, QStringLiteral("R")});
  account.entries << entry(QStringLiteral("this_computer"), QStringLiteral("This computer"), true,
                           c.goTo(AccountRoute{AccountTab::computer, {}}));
  return account;
}

}  // namespace

QList<DesktopMenuDefinition> desktopMenus(DesktopServices& services, const DesktopRoute& route, bool signedIn,
                                          bool editingText, const DesktopMenuHandlers& handlers) {
  // Signed out, neither the route nor the history is asked, so each project entry is disabled even
  // if an earlier project is still in the history.
  const std::optional<QString> project =
      signedIn ? menuProjectId(route, services.navigator()) : std::optional<QString>();
  const MenuContext c{.services = services,
                      .route = route,
                      .project = project,
                      .hasProject = project.has_value(),
                      .p = project.value_or(QString()),
                      .signedIn = signedIn,
                      .editingText = editingText,
                      .handlers = handlers};
  // The braces build the menus in the order in which they are shown. The context and a defaulted
  // `handlers` end with the call, so nothing in the result may refer to them.
  return {fileMenu(c), editMenu(c), viewMenu(c), helpMenu(c), accountMenu(c)};
}
}  // namespace quorvel
