/*
 * Builds the mobile shell and keeps it in line with the navigator and the app's core. A navigator
 * change runs onNavigation(), which settles the project session, then the tabs' pages, then the
 * bars and panels; a core change runs onCore(), which also picks a project and syncs after an
 * outage. Pages are made over the current session, so a new session drops them all before the old
 * one is disposed a frame later. rebuildChrome() makes the bars anew and ends in layoutFrame(),
 * which places and stacks everything. Taps and closing panels only change the navigator, and the
 * shell follows from there.
 */
#include "ui/shell/shell_screen.h"

#include <QKeyEvent>
#include <QSet>

#include <QPainter>
#include <algorithm>
#include <array>

#include "data/app_config.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/quorvel_appearance.h"
#include "features/account/app_controllers.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/notifications/notifications_controller.h"
#include "models/project.h"
#include "services/local_error_log.h"
#include "state/account_session.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "ui/kit/bars.h"
#include "ui/kit/sheets.h"
#include "ui/shell/capture_sheet.h"
#include "ui/shell/mobile_screens.h"
#include "ui/shell/mobile_welcome_guide.h"
#include "ui/shell/shell_panel_layer.h"
#include "ui/shell/tablet_chrome.h"
#include "widgets/app_platform_sources.h"
#include "widgets/platform_banners.h"
#include "widgets/view_frame.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

using namespace mobile;

// ---- The banners' host: web pages through the services, messages as toasts

class ShellBannersHost final : public PlatformBannersHost {
 public:
  explicit ShellBannersHost(MobileServices& services) : _services(services) {}
  // The path is resolved against the configured web address; the failure text goes along to
  // openOrOffer(), whose result tells the banner how it went.
  bool openWebPage(const QString& path, const QString& failure) override {
    return _services.openOrOffer(_services.core().config().webUri(path), failure);
  }
  // No mail program is handed the address here: it is shown to copy.
  void openSupportMail() override {
    _services.openOrOffer(QUrl(QStringLiteral("mailto:support@quorvel.app")));
  }
  void showMessage(const QString& message, bool error) override {
    AppHost::MessageOptions options;
    options.error = error;
    _services.showMessage(message, options);
  }

 private:
  MobileServices& _services;
};

// ---- One tab's pages

ShellTabPages::ShellTabPages(Factory factory, QWidget* parent)
    : QStackedWidget(parent), _factory(std::move(factory)) {}

// Matches the new stack to the existing screens by page key and shows the last page. Going from
// pages A, B to A, C keeps A's widget, makes one for C, removes B's and puts C in front.
void ShellTabPages::setPages(const QList<MobilePage>& pages) {
  QHash<QString, QWidget*> kept;
  QStringList order;
  for (const MobilePage& page : pages) {
    const QString key = page.key.text();
    order.append(key);
    // Taking each reused widget out leaves in _widgets only those whose pages have left the stack;
    // the loop further down removes them.
    QWidget* widget = _widgets.take(key);
    if (widget != nullptr && _pages.value(key) != page) {
      // The same place with other arguments (another paper beside the
      // library, another section of a paper): a screen that follows its page
      // keeps its state; any other is made again.
      if (auto* follower = dynamic_cast<ShellPageFollower*>(widget)) {
        follower->pageChanged(page);
      } else {
        removeWidget(widget);
        // Deleted later rather than now, since the change may come from a handler of this very
        // widget.
        widget->deleteLater();
        widget = nullptr;
      }
    }
    if (widget == nullptr) {
      widget = _factory(page);
      addWidget(widget);
    }
    kept.insert(key, widget);
    // Stored after the comparison above, which needs the page the widget was last given.
    _pages.insert(key, page);
  }
  // The pages taken off go once this turn is over: a handler of theirs may
  // be what changed the stack.
  for (QWidget* gone : std::as_const(_widgets)) {
    removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  // Forgets the arguments of pages that are gone, so that a key that returns later is not compared
  // with stale ones.
  for (auto key = _pages.begin(); key != _pages.end();) {
    key = kept.contains(key.key()) ? std::next(key) : _pages.erase(key);
  }
  _widgets = kept;
  _order = order;
  // An empty stack leaves no page to bring forward.
  if (!order.isEmpty()) setCurrentWidget(_widgets.value(order.last()));
}

// Clears the keys along with the widgets, so the next setPages() finds nothing to reuse and makes
// every screen again, even for an unchanged stack.
void ShellTabPages::dropPages() {
  for (QWidget* gone : std::as_const(_widgets)) {
    removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  _widgets.clear();
  _pages.clear();
  _order.clear();
}

// ---- The shell

namespace {

// The order has to match the items built in rebuildChrome(): a tap reports an index, and index 1
// opens discover.
constexpr std::array<MobileTab, 3> kPhoneTabs{MobileTab::library, MobileTab::discover,
                                              MobileTab::notifications};
// Index 5 on the rail is More, which is no tab, so it has no entry here and is handled apart.
constexpr std::array<MobileTab, 5> kTabletTabs{MobileTab::projects, MobileTab::library, MobileTab::ask,
                                               MobileTab::writing, MobileTab::discover};

template <std::size_t N>
int shellTabPosition(const std::array<MobileTab, N>& tabs, MobileTab tab) {
  // A tab that the form's bar does not list gives -1: projects on a phone, for example, or
  // notifications on a tablet.
  for (std::size_t at = 0; at < N; ++at) {
    if (tabs[at] == tab) return int(at);
  }
  return -1;
}

// Routes shown without the tablet's top bar; only the top route of the current stack is asked.
bool shellTopBarHidden(const MobileRoute& route) {
  return route.is<DeviceRoute>() || route.is<OfflineRoute>() || route.is<SearchRoute>() ||
         route.is<ReaderRoute>();
}

}  // namespace

ShellScreen::ShellScreen(MobileServices& services, BiometricAuthenticator& authenticator, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _authenticator(authenticator),
      _notifications(services.controllers().notifications()) {
  _services.screenRoot = this;
  _frame = new QWidget;
  _toastOverlay = new TToastOverlay(_services.toasts(), _frame, 8, this);
  // The sources and the host are owned by the shell, as the banners are handed plain pointers to
  // them.
  _bannerSources = std::make_unique<AppPlatformSources>(_services.core());
  _bannersHost = std::make_unique<ShellBannersHost>(_services);
  _banners = new PlatformBanners(_bannerSources.get(), _bannersHost.get(), Clock::system(), _frame);
  // The desktop's start does the same: the gates and announcements refresh
  // and the account events arrive while the app is in the foreground.
  _gateLifecycle = std::make_unique<PlatformGateLifecycle>(_bannerSources.get());
  _content = new QStackedWidget(_frame);
  // Every tab gets its stack now, but it stays empty until the tab is visited.
  for (const MobileTab tab : allMobileTabs) {
    auto* pages = new ShellTabPages([this](const MobilePage& page) { return screenFor(page); }, _content);
    _tabs[tab] = pages;
    _content->addWidget(pages);
  }
  _leftPanel = new ShellPanelLayer(ShellPanelLayer::Side::left, _frame);
  _bottomPanel = new ShellPanelLayer(ShellPanelLayer::Side::bottom, _frame);
  MobileNavigator* navigator = &_services.navigator();
  const auto closePanel = [navigator] { navigator->showPanel(std::nullopt); };
  _leftPanel->setOnClose(closePanel);
  _bottomPanel->setOnClose(closePanel);
  _visited.insert(MobileTab::library);
  // Noted before onCore() runs below, since that may already choose another project.
  _restoredProject = _services.navigator().projectId();
  // Starts from the present state, so that being online at the start does not count as coming
  // back.
  _wasOnline = _services.core().online();

  connect(&_services.navigator(), &ChangeNotifier::changed, this, &ShellScreen::onNavigation);
  connect(&_services.core(), &ChangeNotifier::changed, this, &ShellScreen::onCore);
  // The unread dot follows the notifications as they arrive or are read.
  connect(_notifications.get(), &ChangeNotifier::changed, this, [this] {
    if ((_notifications->unreadCount() > 0) != _chromeUnread) rebuildChrome();
  });
  connect(&_services.captures(), &ChangeNotifier::changed, this, &ShellScreen::onCapture);
  connect(&_services.core().pendingLink(), &ChangeNotifier::changed, this, &ShellScreen::onLink);
  connect(&_services.platform(), &MobilePlatform::lifecycleChanged, this, &ShellScreen::lifecycleChanged);
  _banners->installEventFilter(this);

  // Made before the first rebuildChrome(), which onCore() runs, so that the layout can already
  // raise the guide's layer.
  _guide = new MobileWelcomeGuide(_services, this);
  onCore();
  startDetached(_notifications->start());
  // A link or a capture may have been waiting before the connections above were made. onLink()
  // ignores a shell that is not visible yet, hence the wait for a frame.
  ViewFrame::afterFrame(this, [this] {
    onLink();
    onCapture();
  });
  // Lets the shell itself take the focus, so that it can receive the back and Escape keys.
  setFocusPolicy(Qt::StrongFocus);
  rebuildChrome();
}

ShellScreen::~ShellScreen() {
  if (_session) _session->dispose();
  // Sessions whose frame has not come yet are still waiting here and have to be disposed with the
  // shell.
  for (const auto& retired : _retiring) retired->dispose();
  _notifications->dispose();
}

bool ShellScreen::tablet() const { return _services.navigator().formFactor() == FormFactor::tablet; }

ShellTabPages* ShellScreen::tabPages(MobileTab tab) const { return _tabs.at(tab); }

QWidget* ShellScreen::screenFor(const MobilePage& page) {
  return makeMobileScreen(page, MobileScreenContext{_services, *this, _authenticator});
}

void ShellScreen::onCore() {
  AppController& core = _services.core();
  // Stays set once a sync has been seen; with syncing() false again it means that a sync has ended
  // since the start.
  if (core.syncing()) _sawSync = true;
  // The service answers again (the network came back, or the service did):
  // notes, comments and marks kept while it did not are sent now, as the
  // toasts that kept them said, not at the next return from the background.
  const bool cameBack = core.online() && !_wasOnline;
  // Updated on every change, so one return gives one sync: offline then online starts it, and a
  // further change while online does not.
  _wasOnline = core.online();
  if (cameBack && core.signedIn()) startDetached(core.syncNow(true));
  const QList<Project>& projects = core.library().projects();
  rebuildChrome();
  // With nothing cached there is no project to choose or to judge as missing.
  if (projects.isEmpty()) return;
  MobileNavigator& navigator = _services.navigator();
  const std::optional<QString> chosen = navigator.projectId();
  if (!chosen) {
    // The session is left to onNavigation(), which answers the navigator's change.
    navigator.selectProject(projects.first().id());
    return;
  }
  const bool known = std::any_of(projects.begin(), projects.end(),
                                 [&chosen](const Project& p) { return p.id() == *chosen; });
  if (known) {
    // Once seen in the library, the restored project is an ordinary choice. If it later goes
    // missing, it is no longer replaced by the first one.
    _restoredProject.reset();
    ensureSession();
    return;
  }
  // A project opened by a link or an accepted invitation stays chosen while
  // it is not cached yet; only the project a restart restored gives way, and
  // only once the first sync has ended without it.
  if (_restoredProject == chosen && _sawSync && !core.syncing()) {
    _restoredProject.reset();
    navigator.selectProject(projects.first().id());
    return;
  }
  ensureSession();
}

// Makes the session match the navigator's project. With the same project, or with neither a
// session nor a project, it returns at once and the pages keep their state.
void ShellScreen::ensureSession() {
  const std::optional<QString>& wanted = _services.navigator().projectId();
  if (_session && wanted && _session->projectId() == *wanted) return;
  if (!_session && !wanted) return;
  // Moved aside but not disposed, because the present pages still refer to it. If no project is
  // wanted, _session stays empty from here.
  std::unique_ptr<ProjectSession> old = std::move(_session);
  if (wanted) {
    // Stays empty for a project that is not cached yet, such as one opened by a link; the session
    // is then made from the id alone.
    std::optional<Project> record;
    for (const Project& project : _services.core().library().projects()) {
      if (project.id() == *wanted) record = project;
    }
    _session = _services.controllers().projectSession(record, *wanted, _services);
    _session->open();
  }
  // Every page was made over the old session (its controllers, its list),
  // or over none (the no-project notice): the same routes are new pages.
  for (const MobileTab tab : allMobileTabs) _tabs[tab]->dropPages();
  rebuildTabs();
  if (old) {
    // The pages of this frame may still read the old session: it goes after
    // the next frame (or with the shell).
    ProjectSession* raw = old.get();
    // _retiring owns the old session until the callback; the raw pointer serves only to find its
    // entry again, as several sessions may be waiting after quick changes.
    _retiring.push_back(std::move(old));
    ViewFrame::afterFrame(this, [this, raw] {
      const auto found =
          std::find_if(_retiring.begin(), _retiring.end(),
                       [raw](const std::unique_ptr<ProjectSession>& each) { return each.get() == raw; });
      if (found == _retiring.end()) return;
      (*found)->dispose();
      _retiring.erase(found);
    });
  }
}

void ShellScreen::onNavigation() {
  // Marked first, because rebuildTabs() skips tabs that were never visited and the current one
  // would come up without pages.
  _visited.insert(_services.navigator().currentTab());
  ensureSession();
  rebuildTabs();
  rebuildChrome();
}

void ShellScreen::onLink() {
  auto& pending = _services.core().pendingLink();
  // A link that arrives while the shell is not visible is not taken, so it stays pending.
  if (!pending.value() || !isVisible()) return;
  // Taken first, so that the link opens once.
  const std::optional<LinkTarget> target = pending.take();
  _services.open(*target);
}

void ShellScreen::onCapture() {
  CaptureController& captures = _services.captures();
  // The capture may notify again while its sheet is up; the flag keeps a second sheet from opening
  // over the first.
  if (!captures.capture() || _captureOpen) return;
  _captureOpen = true;
  auto* sheet = new CaptureSheet(_services);
  QPointer<ShellScreen> self(this);
  // The sheet may close after the shell is gone, so the callback holds the shell weakly.
  const auto closed = [self](const std::optional<QVariant>&) {
    if (!self) return;
    self->_captureOpen = false;
    // A closed sheet never leaves a capture behind.
    if (self->_services.captures().capture()) self->_services.captures().dismiss();
  };
  if (tablet()) {
    showTFormSheet(this, sheet, 480, closed);
  } else {
    showTSheet(this, sheet, true, closed);
  }
}

void ShellScreen::lifecycleChanged(MobileLifecycle state) {
  switch (state) {
    // Both states can follow one another on the way to the background, so the pause calls have to
    // bear being made twice.
    case MobileLifecycle::paused:
    case MobileLifecycle::hidden:
      if (_session) _session->pause();
      _notifications->pause();
      _gateLifecycle->applicationStateChanged(Qt::ApplicationSuspended);
      break;
    case MobileLifecycle::resumed:
      if (_session) _session->resume();
      _notifications->resume();
      _gateLifecycle->applicationStateChanged(Qt::ApplicationActive);
      // Catches up on what changed while the app was away.
      startDetached(_services.core().syncNow(true));
      break;
    // Neither state pauses anything: an app that only loses the focus keeps its session and
    // notifications running.
    case MobileLifecycle::inactive:
    case MobileLifecycle::detached:
      break;
  }
}

// One press undoes one thing: an open panel closes first, then the top page may refuse, then the
// navigator goes back. Only when it has nothing left to handle does the app leave.
void ShellScreen::back() {
  MobileNavigator& navigator = _services.navigator();
  if (navigator.panel()) {
    navigator.showPanel(std::nullopt);
    return;
  }
  // A page the tab would pop is asked first.
  if (navigator.canPop()) {
    ShellTabPages* pages = tabPages(navigator.currentTab());
    QWidget* page =
        pages && !pages->keys().isEmpty() ? pages->pageWidget(pages->keys().constLast()) : nullptr;
    // A refusal uses up the press. A page that is no guard, or no page at all, gives a null cast
    // and lets the press through.
    if (auto* guard = dynamic_cast<ShellBackGuard*>(page); guard && guard->refuseBack()) return;
  }
  if (!navigator.handleBack()) _services.platform().leave();
}

void ShellScreen::keyPressEvent(QKeyEvent* event) {
  // Escape counts only without modifiers; other combinations go on to the base class.
  if (event->key() == Qt::Key_Back ||
      (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)) {
    back();
    event->accept();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void ShellScreen::rebuildTabs() {
  const FormFactor form = _services.navigator().formFactor();
  for (const MobileTab tab : allMobileTabs) {
    // A tab never shown has no pages yet.
    if (!_visited.contains(tab)) continue;
    // Unchanged pages keep their widgets, so this can run on every navigation; the form decides
    // which pages of the stack are shown.
    _tabs[tab]->setPages(pagesFor(_services.navigator().stack(tab), form));
  }
  _content->setCurrentWidget(_tabs[_services.navigator().currentTab()]);
}

std::optional<QString> ShellScreen::accountInitials() const {
  const AccountSession& account = _services.core().account();
  // Trimmed before the test, so a name of blanks falls back to the email address, and a blank
  // address gives no initials.
  QString shown = account.userName().value_or(QString()).trimmed();
  if (shown.isEmpty()) shown = account.userEmail().value_or(QString()).trimmed();
  if (shown.isEmpty()) return std::nullopt;
  return initialsOf(shown);
}

// Brings the bars and panels up to date after any change of the navigator, the core or the unread
// state. The bars are made anew each time, while an open panel is kept, so that its content
// survives the rebuild.
void ShellScreen::rebuildChrome() {
  MobileNavigator& navigator = _services.navigator();
  const FormFactor form = navigator.formFactor();
  const MobileTab current = navigator.currentTab();
  const MobileRoute& top = navigator.current();
  MobileNavigator* nav = &navigator;
  MobilePlatform* platform = &_services.platform();
  // The account's own name: a rename or another sign-in shows at once.
  _initials = accountInitials();

  // A changed form takes the other form's bars with it; the pointers are cleared because the
  // layout reads a null pointer as a bar this form does not have.
  if (_builtForm != form) {
    delete _bottomBar;
    delete _rail;
    delete _topBar;
    _bottomBar = nullptr;
    _rail = nullptr;
    _topBar = nullptr;
    _builtForm = form;
  }
  const bool unread = _notifications->unreadCount() > 0;
  // Remembered so that a change in the notifications rebuilds the bars only when the dot appears
  // or goes: from 0 to 1 does, from 3 to 4 does not.
  _chromeUnread = unread;
  if (form == FormFactor::phone) {
    QList<TNavItem> items = {
        {QStringLiteral("Library"), icons::library, std::nullopt},
        {QStringLiteral("Discover"), icons::sparkles, std::nullopt, GuideAnchorId::phoneDiscoverTab},
        {QStringLiteral("Notifications"), icons::bell,
         unread ? std::optional<TNavDot>(TNavDot::unread) : std::nullopt,
         GuideAnchorId::phoneNotificationsTab}};
    delete _bottomBar;
    _bottomBar = new TBottomBar(
        items, shellTabPosition(kPhoneTabs, current),
        [nav, platform](int index) {
          platform->selectionHaptic();
          nav->selectTab(kPhoneTabs[std::size_t(index)]);
        },
        _frame);
    // Marks the bar for the guide, and is made again with each new bar.
    new GuideAnchor(GuideAnchorId::phoneTabBar, _bottomBar);
  } else {
    // Unsent writes and conflicts share one dot: either of them alone is enough to show it.
    const qint64 waiting = _services.core().offlineState().pendingWrites.size() +
                           _services.core().offlineState().conflicts.size();
    QList<TNavItem> items = {
        {QStringLiteral("Projects"), icons::layoutGrid, std::nullopt},
        {QStringLiteral("Library"), icons::library, std::nullopt},
        {QStringLiteral("Ask"), icons::messageSquare, std::nullopt, GuideAnchorId::railAsk},
        {QStringLiteral("Writing"), icons::penLine, std::nullopt},
        {QStringLiteral("Discover"), icons::sparkles, std::nullopt},
        {QStringLiteral("More"), icons::ellipsis,
         waiting > 0 ? std::optional<TNavDot>(TNavDot::pending) : std::nullopt, GuideAnchorId::railMore}};
    const bool moreOpen = navigator.panel() == MobilePanel::more;
    // More counts as selected while its panel is open and also on the account tab, which has no
    // rail item of its own.
    const int selected =
        current == MobileTab::account || moreOpen ? 5 : shellTabPosition(kTabletTabs, current);
    delete _rail;
    _rail = new TRail(
        items, selected,
        [nav, platform](int index) {
          platform->selectionHaptic();
          if (index == 5) {
            // A second tap on More closes its panel again. The rail stays within reach because the
            // left panel covers only the column beside it.
            nav->showPanel(nav->panel() == MobilePanel::more ? std::nullopt
                                                             : std::optional<MobilePanel>(MobilePanel::more));
            return;
          }
          nav->selectTab(kTabletTabs[std::size_t(index)]);
        },
        _frame);
    delete _topBar;
    _topBar = nullptr;
    if (!shellTopBarHidden(top)) {
      // Stays empty while the chosen project is not in the library yet; the top bar is then made
      // without a name.
      std::optional<QString> projectName;
      for (const Project& project : _services.core().library().projects()) {
        if (navigator.projectId() == project.id()) projectName = project.name();
      }
      TabletTopBarActions actions;
      actions.onProject = [nav] { nav->showPanel(MobilePanel::projects); };
      actions.onSearch = [nav] { nav->push(SearchRoute{SearchScope::all, MobileTab::library}); };
      actions.onNotifications = [nav] { nav->showMore(NotificationsRoute{true}); };
      actions.onAccount = [nav] { nav->showPanel(MobilePanel::more); };
      _topBar = new TabletTopBar(projectName, unread, _initials, std::move(actions), _frame);
    }
  }
  // The panels: folders (phone) or More (tablet) from the left, projects
  // from the bottom.
  const std::optional<MobilePanel> panel = navigator.panel();
  // A panel that belongs to the other form counts as closed, so folders left open on a phone slide
  // away once the window becomes a tablet's.
  const bool leftOpen = (form == FormFactor::phone && panel == MobilePanel::folders) ||
                        (form == FormFactor::tablet && panel == MobilePanel::more);
  // Opened only when closed: open() replaces the content, so calling it on each rebuild would
  // throw away the panel in use and run the slide again.
  if (leftOpen && !_leftPanel->isOpen()) {
    // The layer takes ownership of the new panel and deletes it once it has slid out.
    _leftPanel->open(form == FormFactor::tablet ? static_cast<QWidget*>(new MoreDrawer(_services))
                                                : makeFoldersPanel(_services, *this));
  } else if (!leftOpen) {
    _leftPanel->close();
  }
  // The projects panel is the same on both forms.
  if (panel == MobilePanel::projects && !_bottomPanel->isOpen()) {
    _bottomPanel->open(makeProjectsPanel(_services));
  } else if (panel != MobilePanel::projects) {
    _bottomPanel->close();
  }
  // Parts made after the shell was shown show only when told.
  if (_bottomBar != nullptr) _bottomBar->setVisible(!top.hidesTabBar());
  if (_rail != nullptr) _rail->show();
  if (_topBar != nullptr) _topBar->show();
  // Comes last, as the new bars have no geometry yet and have to be in place before the panels are
  // raised over them.
  layoutFrame();
}

// Hands out the space from the outside in: banners on top, then the rail, the top bar and the
// bottom bar, and the rest to the pages. Each part narrows body, so the order decides who spans
// what: the banners run over the rail, and the top bar starts beside it.
void ShellScreen::layoutFrame() {
  if (_toastOverlay == nullptr) return;
  _toastOverlay->setGeometry(rect());
  _toastOverlay->setTablet(tablet());
  _frame->setGeometry(rect());
  const QRect all = rect();
  int top = 0;
  // Hidden banners take no height. A widget without a height for its width answers -1, which is
  // why the height is held at 0 or more below.
  const int bannerHeight = _banners->isVisible() ? _banners->heightForWidth(all.width()) : 0;
  _banners->setGeometry(0, 0, all.width(), std::max(0, bannerHeight));
  top += std::max(0, bannerHeight);
  QRect body(0, top, all.width(), all.height() - top);
  if (_rail != nullptr) {
    const int railWidth = _rail->sizeHint().width();
    _rail->setGeometry(body.left(), body.top(), railWidth, body.height());
    // setLeft() keeps the right edge: a body 1000 wide beside a rail of 80 starts at 80 and is 920
    // wide.
    body.setLeft(body.left() + railWidth);
  }
  // The panels lie over the column (tablet) or the whole body (phone).
  const QRect column = body;
  if (_topBar != nullptr) {
    const int barHeight = _topBar->sizeHint().height();
    _topBar->setGeometry(body.left(), body.top(), body.width(), barHeight);
    body.setTop(body.top() + barHeight);
  }
  // Asked relative to the frame, so the bar gets its room even before the shell itself is on
  // screen.
  if (_bottomBar != nullptr && _bottomBar->isVisibleTo(_frame)) {
    const int barHeight = _bottomBar->sizeHint().height();
    // QRect's bottom() is the last row inside, hence the 1. For a body of 800 from 0 and a bar of
    // 56, bottom() is 799, the bar starts at 744 and the pages end at row 743.
    _bottomBar->setGeometry(body.left(), body.bottom() + 1 - barHeight, body.width(), barHeight);
    body.setBottom(body.bottom() - barHeight);
  }
  _content->setGeometry(body);
  _leftPanel->setGeometry(_rail != nullptr ? column : QRect(0, top, all.width(), all.height() - top));
  // Spans the full width below the banners on both forms, so on a tablet it covers the rail too.
  _bottomPanel->setGeometry(0, top, all.width(), all.height() - top);
  // New children are stacked on top of older ones, so the bars just made would cover the panels.
  // The guide's layer is raised last.
  _leftPanel->raise();
  _bottomPanel->raise();
  if (_guide != nullptr && _guide->layer() != nullptr) _guide->layer()->raise();
}

bool ShellScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _banners && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
                              event->type() == QEvent::Hide)) {
    // Waits for the frame, so the banners have settled before their height is read. The event
    // itself is passed on, not consumed.
    ViewFrame::afterFrame(this, [this] { layoutFrame(); });
  }
  return KitWidget::eventFilter(watched, event);
}

void ShellScreen::resizeEvent(QResizeEvent*) {
  // The form is settled first, as it decides which bars there are to lay out.
  _services.navigator().adaptTo(formFactorOf(QSizeF(size())));
  // Needed even when the form stays the same, since the parts still have to take the new size.
  layoutFrame();
}

void ShellScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Fills what the children leave bare with the page's ground colour.
  painter.fillRect(rect(), tokens().canvas);
}

}  // namespace quorvel

#include "moc_shell_screen.cpp"
