/*
 * Builds the projects home and keeps it in step with its controllers. The constructor makes the
 * controllers, then the widgets, then the connections, so that rebuild can use every fixed widget
 * without a null check. From then on a user action starts a coroutine, the coroutine asks a
 * controller, and a change signal from a controller leads back to rebuild. The coroutines run
 * detached from the event that started them, so those that use the page after a wait check an
 * owner guard first. Failed controller requests mostly end as error toasts.
 */
#include "desktop/pages/projects/projects_page.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/projects/low_balance_banner.h"
#include "desktop/pages/projects/project_card.h"
#include "desktop/pages/projects/project_dialogs.h"
#include "desktop/pages/projects/projects_empty.h"
#include "desktop/pages/projects/projects_home_parts.h"
#include "desktop/pages/projects/projects_section.h"
#include "desktop/shell/account_chrome.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/projects/low_balance_controller.h"
#include "features/projects/projects_controller.h"
#include "features/projects/received_invitations_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Margins, spacings and widths for layouts are ints, as Qt's layouts take them. Painter geometry
// and text sizes are doubles, so halving a measure while centring keeps its fraction.
struct PageStyle {
  int columnMaxWidth = 1120;
  int barPaddingH = 24;
  int columnPaddingH = 40;
  int columnPaddingTop = 36;
  int columnPaddingBottom = 48;
  int gap = 28;
  double overlayOpacity = 0.92;
  // The drop hint over the projects: its icon and line centred in a dashed box.
  int hintHeight = 52;
  double hintRadius = 12;
  double hintIcon = 16;
  double hintIconGap = 8;
  double hintMinLeft = 16;
  double textSize = 13;
  // The overlay while files are dragged: a ring, the icon and two lines.
  double overlayInset = 12;
  double overlayRadius = 16;
  double overlayPen = 2;
  double overlayRise = 60;
  double overlayLineHeight = 28;
  double overlayIcon = 28;
  double overlayIconLift = 8;
  double overlayTitleDrop = 36;
  double overlayCaptionDrop = 72;
  double overlayTitleSize = 22;
  int headingWeight = 500;
  // The greeting and the resume row.
  int greetingSpacing = 6;
  double greetingSize = 32;
  double summarySize = 15;
  int resumeSpacing = 10;
  int captionSpacing = 6;
};
constexpr PageStyle kPageStyle;

// The top bar: the search and the page's actions over a bottom rule.
// The dashed box at the end of the column that says folders can be dropped.
class DropHint final : public KitWidget {
 public:
  explicit DropHint(QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("dropHint"));
    setFixedHeight(kPageStyle.hintHeight);
  }
  // The flag changes only the border colour in paintEvent, so a repaint is enough and the layout
  // is left alone.
  void setDragging(bool dragging) {
    _dragging = dragging;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const PageStyle& s = kPageStyle;
    paintDashedBorder(painter, QRectF(rect()), s.hintRadius, _dragging ? t.accent : t.borderStrong);
    const QString text =
        QStringLiteral("Drop a folder of PDFs here to start a project from it — sub-folders become folders.");
    const auto style = type().sans(s.textSize, {.colour = t.inkTertiary});
    const double iconSpace = s.hintIcon + s.hintIconGap;
    // Icon, gap and text are centred as one block. With 560 px of text in a box 1120 wide, w is
    // 584 and left is 268. In a box 500 wide the sum would give -42, so left becomes the minimum
    // of 16. The text rectangle ends 16 px before the right edge in both cases.
    const double w = textWidth(text, style) + iconSpace;
    const double left = std::max(s.hintMinLeft, (width() - w) / 2);
    paintIcon(painter, QRectF(left, (height() - s.hintIcon) / 2.0, s.hintIcon, s.hintIcon), icons::folder,
              s.hintIcon, t.inkTertiary);
    paintText(painter, QRectF(left + iconSpace, 0, width() - left - (iconSpace + s.hintMinLeft), height()),
              text, style, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }

 private:
  bool _dragging = false;
};

// Over the whole page while files are dragged over it; takes no input.
class DropOverlay final : public KitWidget {
 public:
  explicit DropOverlay(QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("dropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    // The colour is copied before its alpha is set, so the theme's own token stays opaque. The
    // page shows through the veil faintly.
    QColor veil = t.canvas;
    veil.setAlphaF(kPageStyle.overlayOpacity);
    painter.fillRect(rect(), veil);
    const PageStyle& s = kPageStyle;
    const double inset = s.overlayInset;
    paintBox(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), s.overlayRadius, Qt::transparent,
             t.accent, s.overlayPen);
    // The icon and both lines hang from the top of this rectangle, not from the middle of the
    // page. At a height of 800 its top is 400 - 60 = 340, so the icon spans 332 to 360, the title
    // box 376 to 404 and the caption box 412 to 440. A change to overlayRise moves all three
    // together.
    const QRectF centre(0, height() / 2.0 - s.overlayRise, width(), s.overlayLineHeight);
    paintIcon(painter,
              QRectF(width() / 2.0 - s.overlayIcon / 2, centre.top() - s.overlayIconLift, s.overlayIcon,
                     s.overlayIcon),
              icons::folder, s.overlayIcon, t.accent);
    paintText(painter, centre.translated(0, s.overlayTitleDrop),
              QStringLiteral("Drop a folder to start a project from it"),
              type().serif(s.overlayTitleSize, {.colour = t.ink, .weight = s.headingWeight}),
              {Qt::AlignHCenter | Qt::AlignTop, 1, false});
    paintText(painter, centre.translated(0, s.overlayCaptionDrop),
              QStringLiteral("Sub-folders become folders; every PDF is processed."),
              type().sans(s.textSize, {.colour = t.inkSecondary}),
              {Qt::AlignHCenter | Qt::AlignTop, 1, false});
  }
};

}  // namespace

ProjectsPage::ProjectsPage(DesktopServices& services, QWidget* parent)
    : KitWidget(parent), _services(services) {
  setObjectName(QStringLiteral("projectsPage"));
  // Without this Qt sends the page no drag or drop events, and the handlers below never run.
  setAcceptDrops(true);
  const AppControllers& controllers = services.controllers();
  // The stored sort is read once here as the controller's starting value. The destructor disposes
  // all three controllers.
  _controller = controllers.projects(services.preferences().projectsSort, this);
  _invitations = controllers.receivedInvitations(this);
  _balance = controllers.lowBalance(this);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  // Makes _search, _newProject and _banner, which follow and rebuild use without a check, so it
  // has to come before both.
  buildChrome();
  page->addWidget(_chrome);
  page->addWidget(_banner);
  buildColumn();
  page->addWidget(_scroll, 1);
  // The overlay is a child of the page but not in its layout, so it can lie over everything else.
  // Its geometry therefore has to be set by hand, in resizeEvent and again when a drag enters.
  _dropOverlay = new DropOverlay(this);
  _dropOverlay->hide();

  // follow comes first so that changes are heard from the start; rebuild then fills the page with
  // what the controllers hold now. The last call is needed because a route that is already current
  // gives no further signal to the connection made in follow.
  follow();
  rebuild();
  openRequestedDialog();
}

// The account chrome with the search and "New project", and the low-balance banner.
void ProjectsPage::buildChrome() {
  // The account chrome sits in the window's app bar, which keeps it clear of
  // the caption buttons and the sync pill drawn over the top-right corner.
  _search = new DSearchField(QStringLiteral("Search projects…"),
                             [this](const QString& text) { _controller->setQuery(text); });
  _search->setObjectName(QStringLiteral("projectsSearch"));
  _search->setAccessibleName(QStringLiteral("Search projects"));
  AccountChromeOptions chromeOptions;
  chromeOptions.showClose = true;
  chromeOptions.showCredits = true;
  chromeOptions.showBell = true;
  chromeOptions.action =
      ChromeAction{QStringLiteral("New project"), icons::plus, [this] { startDetached(create()); }};
  chromeOptions.search = _search;
  _chrome = new AccountChrome(_services, std::move(chromeOptions), this);
  // Kept because rebuild replaces the button's action and enabled state whenever the app's online
  // state may have changed.
  _newProject = _chrome->actionButton();
  _banner = new LowBalanceBanner(
      *_balance,
      [this]() -> std::optional<double> {
        // The account's price catalogue, the one every quote reads.
        const DesktopAccountController* account = _services.existingAccount();
        // Without an account controller or its catalogue there is no share to give, so the banner
        // gets nullopt instead of an invented figure. follow refreshes the banner when the account
        // controller changes.
        if (!account || !account->catalogue()) return std::nullopt;
        return account->catalogue()->lowBalanceShare();
      },
      [this] {
        _services.navigator().go(AccountRoute{AccountTab::credits, std::nullopt});
      },
      this);
}

// The centred column: the greeting, the invitations, the papers to resume,
// the projects and the drop hint.
void ProjectsPage::buildColumn() {
  _scroll = new QScrollArea(this);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  auto* viewport = new QWidget(_scroll);
  viewport->setObjectName(QStringLiteral("projectsViewport"));
  auto* centring = new QHBoxLayout(viewport);
  centring->setContentsMargins(kPageStyle.columnPaddingH, kPageStyle.columnPaddingTop,
                               kPageStyle.columnPaddingH, kPageStyle.columnPaddingBottom);
  _column = new QWidget(viewport);
  // Caps the column in a wide window. A viewport 1600 wide leaves 1600 - 2 × 40 = 1520 px, so the
  // column takes 1120 and has 200 px spare on each side within the margins. In a narrower window
  // it takes the full width between the margins.
  _column->setMaximumWidth(kPageStyle.columnMaxWidth);
  centring->addWidget(_column, 1);
  auto* column = new QVBoxLayout(_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kPageStyle.gap);

  auto* greeting = new QVBoxLayout;
  greeting->setSpacing(kPageStyle.greetingSpacing);
  // This label and the summary start empty; rebuild sets both texts.
  _greeting = new TextLabel({}, [](const QuorvelType& t) {
    return t.serif(kPageStyle.greetingSize, {.colour = t.tokens().ink, .weight = kPageStyle.headingWeight});
  });
  _greeting->setObjectName(QStringLiteral("greeting"));
  _greeting->setAccessibleRole(QAccessible::Heading);
  greeting->addWidget(_greeting);
  _summary = new TextLabel({}, [](const QuorvelType& t) {
    return t.sans(kPageStyle.summarySize, {.colour = t.tokens().inkSecondary});
  });
  greeting->addWidget(_summary);
  column->addLayout(greeting);

  // This layout and _resumeSlot are empty placeholders that fix the order in the column. rebuild
  // fills and clears them without having to work out an index among the other blocks.
  _invitationsSlot = new QVBoxLayout;
  _invitationsSlot->setContentsMargins(0, 0, 0, 0);
  column->addLayout(_invitationsSlot);
  _resumeSlot = new QVBoxLayout;
  _resumeSlot->setContentsMargins(0, 0, 0, 0);
  _resumeSlot->setSpacing(kPageStyle.resumeSpacing);
  column->addLayout(_resumeSlot);

  ProjectsSection::Actions actions;
  actions.create = [this] { startDetached(create()); };
  actions.clearSearch = [this] { clearSearch(); };
  actions.onProject = [this](ProjectAction action, const Project& project) { runAction(action, project); };
  // The section gets the clock as a function, whereas the resume card gets a single time, so it
  // can ask for the current time whenever it needs it.
  _section = new ProjectsSection(
      *_controller, _services.preferences(), std::move(actions), [this] { return now(); }, _column);
  column->addWidget(_section);
  _dropHint = new DropHint(_column);
  column->addWidget(_dropHint);
  // Takes up spare height, so the blocks stay together at the top when they are shorter than the
  // window.
  column->addStretch(1);
  // Comes last because QScrollArea expects the widget to have its layout before it is set. The
  // scroll area owns the viewport from here on.
  _scroll->setWidget(viewport);
}

// The page follows its controllers and the navigator, claims its search and
// starts its loads.
void ProjectsPage::follow() {
  AppController& app = _services.app();
  // Any change in one of these four runs the whole of rebuild, so rebuild has to cope with being
  // called often and with nothing new to show.
  for (ChangeNotifier* source : std::initializer_list<ChangeNotifier*>{
           _controller, _invitations, &_services.preferences(), &_services.app()}) {
    connect(source, &ChangeNotifier::changed, this, &ProjectsPage::rebuild);
  }
  connect(&_services.navigator(), &ChangeNotifier::changed, this, &ProjectsPage::openRequestedDialog);
  // The guide may become due through any of these, and startWelcomeGuide checks its conditions
  // afresh on every call. Qt runs slots in the order they were connected, so for the controller
  // and the app the page is rebuilt before the guide is tried.
  for (ChangeNotifier* source : std::initializer_list<ChangeNotifier*>{_controller, &_services.app(),
                                                                       &_services.app().welcomeGuide()}) {
    connect(source, &ChangeNotifier::changed, this, &ProjectsPage::startWelcomeGuide);
  }

  // The page claims its search, so the find shortcut focuses it.
  ChromeClaim claim;
  ChromeSearch search;
  search.placeholder = QStringLiteral("Search projects…");
  search.field = _search->lineEdit();
  search.focusWidget = _search->lineEdit();
  claim.search = search;
  // The claim holds pointers to the search field's line edit and is registered under this page, so
  // the destructor has to release it.
  _services.workspaceChrome().claim(this, std::move(claim));

  // The loads start only after the connections above, so a change signalled while they start still
  // reaches the page.
  startDetached(_controller->load());
  startDetached(_invitations->load());
  startDetached(_balance->load());
  // The account chrome's meter and menu, and the banner's prices, read it.
  if (app.signedIn()) startDetached(_services.account().load());
  // The account's catalogue gives the banner its warning share.
  auto followAccount = [this] {
    // The account controller may not exist yet, so this runs again at each change of the app or
    // the services. Qt::UniqueConnection makes a repeated connect to the same controller do
    // nothing; without it the banner would be refreshed once more for every earlier run.
    if (DesktopAccountController* account = _services.existingAccount())
      connect(account, &ChangeNotifier::changed, _banner, &LowBalanceBanner::refresh, Qt::UniqueConnection);
  };
  connect(&_services.app(), &ChangeNotifier::changed, this, followAccount);
  connect(&_services, &ChangeNotifier::changed, this, followAccount);
  // Covers an account controller that is there already and may give no further signal.
  followAccount();
}

// This body runs before Qt deletes the child widgets. The claim is released while the search field
// it points to still exists, and the controllers are disposed while the page is still whole.
ProjectsPage::~ProjectsPage() {
  _services.workspaceChrome().release(this);
  _controller->dispose();
  _invitations->dispose();
  _balance->dispose();
}

// Local time matters here, because rebuild picks the greeting by the hour.
QDateTime ProjectsPage::now() const { return _services.clock().now().toLocalTime(); }

QString ProjectsPage::greeting() const { return _greeting->text(); }
QString ProjectsPage::summary() const { return _summary->text(); }
QList<ProjectCard*> ProjectsPage::cards() const { return _section->cards(); }

QStringList ProjectsPage::shownNames() const {
  QStringList names;
  for (const ProjectCard* card : cards()) names << card->project().name();
  return names;
}

// Texts and button state are simply set again on each call, but the invitations panel and the
// resume card are replaced only when their key changes. Replacing them on every signal would throw
// away an invitation row, and its busy state, while its answer is still under way.
void ProjectsPage::rebuild() {
  AppController& app = _services.app();
  const QDateTime local = now();
  _greeting->setText(greetingFor(local.time().hour(), firstNameOf(app.account().userName())));
  // A missing "active" entry counts as 0, here and in the test for the resume card.
  const auto counts = _controller->counts();
  _summary->setText(homeSummary(counts.value(QStringLiteral("active"), 0), _controller->activePaperTotal()));

  // Offline the button is disabled and also loses its action. Both come back with the next rebuild
  // that finds the app online.
  _newProject->setOnPressed(app.online() ? Action([this] { startDetached(create()); }) : Action());
  _newProject->setEnabled(app.online());

  // Invitations: rebuilt only when the list of ids changes.
  QList<qint64> ids;
  for (const ReceivedInvitation& invitation : _invitations->received()) ids << invitation.id;
  // The lists are compared element by element, so order counts: {7, 4} after {4, 7} builds a new
  // panel. With no ids the panel stays null, which is how invitationsPanel() tells that nothing is
  // shown.
  if (ids != _shownInvitations || (!_invitationsPanel && !ids.isEmpty())) {
    _shownInvitations = ids;
    if (_invitationsPanel) {
      _invitationsSlot->removeWidget(_invitationsPanel);
      // The rebuild may have been set off by a button in this very panel, so deletion waits for
      // the event loop instead of destroying a row whose code is still running. The pointer is
      // cleared at once, so nobody uses the old panel meanwhile.
      _invitationsPanel->deleteLater();
      _invitationsPanel = nullptr;
    }
    if (!ids.isEmpty()) {
      _invitationsPanel = new InvitationsPanel(
          _invitations->received(), local,
          [this](ReceivedInvitation invitation) { return acceptInvitation(invitation); },
          [this](ReceivedInvitation invitation) { return declineInvitation(invitation); }, _column);
      _invitationsSlot->addWidget(_invitationsPanel);
    }
  }

  // The resume card.
  const std::optional<Project> resume = _controller->resume();
  const bool resumeShown = showsResumeCard(_controller->tab(), _controller->query(),
                                           counts.value(QStringLiteral("active"), 0), bool(resume));
  // The key joins the project's id and the address of its data object. Id "p1" with data at
  // address 4096 gives "p1/4096"; when a load brings a new object for the same project, the
  // address differs and the card is built again. An empty key stands for no card.
  const QString resumeKey =
      resumeShown ? resume->id() + u'/' + QString::number(quintptr(resume->raw().get())) : QString();
  if (resumeKey != _resumeKey) {
    _resumeKey = resumeKey;
    // takeAt hands the layout item to the caller, and deleting an item does not delete its widget,
    // so each is dealt with separately. The widget goes through deleteLater because a click on the
    // card may still be running.
    while (QLayoutItem* item = _resumeSlot->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    _resume = nullptr;
    if (resumeShown) {
      auto* caption = new QWidget(_column);
      auto* captionRow = new QHBoxLayout(caption);
      captionRow->setContentsMargins(0, 0, 0, 0);
      captionRow->setSpacing(kPageStyle.captionSpacing);
      auto* label = new TextLabel(QStringLiteral("Pick up where you left off"), [](const QuorvelType& t) {
        return t.sans(kPageStyle.textSize,
                      {.colour = t.tokens().inkTertiary, .weight = kPageStyle.headingWeight});
      });
      captionRow->addWidget(label, 1);
      _resumeSlot->addWidget(caption);
      // The callback captures its own copy of the id, since `resume` is gone when rebuild returns.
      const QString id = resume->id();
      _resume = new ResumeCard(
          *resume, local, [this, id] { openProject(id); }, _column);
      _resumeSlot->addWidget(_resume);
    }
  }

  // Comes last because the section has to be told whether the resume card is shown, which is
  // settled just above.
  _section->refresh(resumeShown, app.account().userId());
}

void ProjectsPage::startWelcomeGuide() {
  // Nothing is started while the page is hidden, loading or in error, since the project list
  // passed on below would then not be the one the user sees.
  if (!isVisible() || _controller->loading() || _controller->error()) return;
  // A dialog or another route over the page: the guide would ring widgets the
  // user cannot see.
  const bool covered =
      !ModalRoute::openRoutes().isEmpty() || !holds<ProjectsRoute>(_services.navigator().current());
  WelcomeGuideController& guide = _services.app().welcomeGuide();
  // Fetched once, so the test and the start work with the same list. `covered` is likewise passed
  // to both and does not end the function by itself.
  const QList<Project> visible = _controller->visible();
  if (!guide.firstRunDue(visible, covered)) return;
  // The guide loads the credit figures it quotes unless it knows them and
  // checks again that it is still due once they are in.
  startDetached(guide.startFirstRun(visible, covered));
}

void ProjectsPage::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // Signals that came while the page was hidden were turned away by the isVisible() check, so the
  // guide gets another try here. Qt already reports the widget as visible during its show event.
  startWelcomeGuide();
}

void ProjectsPage::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  _dropOverlay->setGeometry(rect());
}

void ProjectsPage::dragEnterEvent(QDragEnterEvent* event) {
  // Returning without accepting tells Qt that the page does not want this drag, so no drop
  // follows. Web links also count as URLs and pass this test; dropEvent sorts them out.
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  _dragging = true;
  // The cast holds because buildColumn makes _dropHint as a DropHint. The member is a plain
  // QWidget pointer since the class is local to this source.
  static_cast<DropHint*>(_dropHint)->setDragging(true);
  _dropOverlay->setGeometry(rect());
  _dropOverlay->raise();
  _dropOverlay->show();
}

void ProjectsPage::dragLeaveEvent(QDragLeaveEvent* event) {
  KitWidget::dragLeaveEvent(event);
  _dragging = false;
  static_cast<DropHint*>(_dropHint)->setDragging(false);
  _dropOverlay->hide();
}

void ProjectsPage::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the dragging state has to be cleared here as well as
  // in dragLeaveEvent.
  _dragging = false;
  static_cast<DropHint*>(_dropHint)->setDragging(false);
  _dropOverlay->hide();
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // A web link has no local path and is left out. If no path remains, no import starts.
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  event->acceptProposedAction();
  // The event is valid only during this handler, so the coroutine gets the list of paths by value.
  if (!paths.isEmpty()) startDetached(dropped(paths));
}

QCoro::Task<> ProjectsPage::dropped(QStringList paths) {
  const OwnerGuard guard(this);
  _dragging = false;
  // Folders become projects through the import coordinator of the desktop
  // services; without one registered there is nothing to do with them.
  ImportCoordinator* imports = _services.lookup<ImportCoordinator>();
  if (imports == nullptr) co_return;
  // Folders are taken strictly one after another. If the second of three gives no project, the
  // loop goes on, and the first and third still get their reload and toast. An empty result from
  // awaitFor is different: it ends the whole loop.
  for (const QString& path : paths) {
    // The coordinator has told the user why a folder gave no project.
    const auto created = co_await awaitFor(guard, imports->createProjectFromFolder(path));
    if (!created) co_return;
    if (!created->ok() || !created->value()) continue;
    // The reload is awaited before the toast, so the message does not run ahead of the list. For a
    // folder at "papers/Thesis" the toast names only "Thesis".
    const auto reloaded = co_await awaitFor(guard, _controller->load());
    if (!reloaded) co_return;
    _services.toasts().show(QStringLiteral("Started a project from ") + QFileInfo(path).fileName());
  }
}

void ProjectsPage::openProject(const QString& projectId) {
  // Nothing here waits for the opening to finish, so callers carry on at once.
  auto opening = _services.openProject(projectId);
  Q_UNUSED(opening);
}

void ProjectsPage::showFailure(const std::exception_ptr& failure) {
  _services.toasts().error(apiErrorMessage(failure));
}

void ProjectsPage::clearSearch() {
  // The field and the controller's query are cleared separately, so the filter is lifted without
  // relying on the field to report its new text.
  _search->setText({});
  _controller->setQuery({});
}

void ProjectsPage::openRequestedDialog() {
  const DesktopRoute route = _services.navigator().current();
  const auto* projects = std::get_if<ProjectsRoute>(&route);
  // The navigator may signal several times before the timer fires. The flag lets only the first
  // signal schedule a dialog, so the user does not get two.
  if (!projects || projects->request != QStringLiteral("new") || _requestScheduled) return;
  _requestScheduled = true;
  // After the next frame, so the page is on screen under the dialog.
  QTimer::singleShot(0, this, [this, route] {
    // Cleared before the route is checked, so a later request can be scheduled even when this one
    // is given up because the user has moved on.
    _requestScheduled = false;
    if (_services.navigator().current() != route) return;
    // Used up: going back does not ask again.
    _services.navigator().replace(ProjectsRoute{});
    startDetached(create());
  });
}

// The reference has to last only for this call. The coroutines take the project by value, so each
// keeps its own copy even if the card that sent the action is replaced while a dialog is open.
void ProjectsPage::runAction(ProjectAction action, const Project& project) {
  switch (action) {
    case ProjectAction::open:
      openProject(project.id());
      return;
    case ProjectAction::rename:
      startDetached(rename(project));
      return;
    case ProjectAction::archive:
      startDetached(setArchived(project, true));
      return;
    case ProjectAction::unarchive:
      startDetached(setArchived(project, false));
      return;
    case ProjectAction::remove:
      startDetached(remove(project));
      return;
    case ProjectAction::removePermanently:
      startDetached(removePermanently(project));
      return;
    case ProjectAction::restore:
      startDetached(restore(project));
      return;
    case ProjectAction::leave:
      startDetached(leave(project));
      return;
  }
}

// ---- Operations -----------------------------------------------------------------------

QCoro::Task<> ProjectsPage::create() {
  const OwnerGuard guard(this);
  auto showing = showNewProjectDialog(this, *_controller);
  const std::optional<Project> made = co_await std::move(showing);
  // The page may have been closed while the dialog was open, so the guard is tested before any
  // member is used. No project means there is nothing to open.
  if (!guard || !made) co_return;
  openProject(made->id());
}

QCoro::Task<> ProjectsPage::rename(Project project) {
  const OwnerGuard guard(this);
  auto showing = showRenameProjectDialog(this, project.name());
  const std::optional<QString> typed = co_await std::move(showing);
  // Spaces at the ends are dropped: "  Thesis " is sent as "Thesis", while a name of spaces only
  // ends here without a request.
  if (!guard || !typed || typed->trimmed().isEmpty()) co_return;
  auto renaming = _controller->rename(project, typed->trimmed());
  const auto outcome = co_await awaitFor(guard, std::move(renaming));
  if (outcome && !outcome->ok()) showFailure(outcome->error());
}

QCoro::Task<> ProjectsPage::setArchived(Project project, bool archived) {
  const OwnerGuard guard(this);
  // Runs without a question, since the opposite flag undoes it. Only a failure brings a toast.
  auto changing = _controller->setArchived(project, archived);
  const auto outcome = co_await awaitFor(guard, std::move(changing));
  if (outcome && !outcome->ok()) showFailure(outcome->error());
}

QCoro::Task<> ProjectsPage::remove(Project project) {
  const OwnerGuard guard(this);
  const QString title = QStringLiteral("Delete project");
  auto asking = confirmDialog(this, title, deleteProjectQuestion(project), title, true);
  const bool confirmed = co_await std::move(asking);
  if (!guard || !confirmed) co_return;
  // Without the second argument the project goes to Recently deleted, where restore can bring it
  // back. removePermanently passes true instead.
  auto removing = _controller->deleteProject(project);
  const auto outcome = co_await awaitFor(guard, std::move(removing));
  // An empty outcome means the wait ended without a result the page may use, so neither toast is
  // shown. Only after this test may the outcome be read.
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showFailure(outcome->error());
    co_return;
  }
  // The name comes from the coroutine's own copy, so it is still there after the controller has
  // dropped the project from its list.
  _services.toasts().show(project.name() + QStringLiteral(" moved to Recently deleted"));
}

QCoro::Task<> ProjectsPage::removePermanently(Project project) {
  const OwnerGuard guard(this);
  auto asking = showPermanentDeleteDialog(this, project);
  const std::optional<bool> confirmed = co_await std::move(asking);
  // A dialog closed without an answer gives an empty optional, which counts as no. Only an
  // explicit true goes on to delete.
  if (!guard || !confirmed.value_or(false)) co_return;
  auto removing = _controller->deleteProject(project, true);
  const auto outcome = co_await awaitFor(guard, std::move(removing));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showFailure(outcome->error());
    co_return;
  }
  _services.toasts().show(project.name() + QStringLiteral(" deleted permanently"));
}

QCoro::Task<> ProjectsPage::restore(Project project) {
  const OwnerGuard guard(this);
  auto restoring = _controller->restore(project);
  const auto outcome = co_await awaitFor(guard, std::move(restoring));
  // The same order as in remove: no outcome ends quietly, a failure shows its message, and only
  // success reaches the toast below.
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showFailure(outcome->error());
    co_return;
  }
  _services.toasts().show(project.name() + QStringLiteral(" restored"));
}

QCoro::Task<> ProjectsPage::leave(Project project) {
  const OwnerGuard guard(this);
  // The dialog decides when to run `leaving`, and the controller may be gone by then. The QPointer
  // turns null in that case, and the function ends without a request. It captures the controller
  // and the project but not the page, so it does not depend on the page's lifetime.
  QPointer<ProjectsController> controller(_controller);
  std::function<QCoro::Task<>()> leaving = [controller, project]() -> QCoro::Task<> {
    if (!controller) co_return;
    auto request = controller->leave(project);
    co_await std::move(request);
  };
  auto asking = showLeaveProjectDialog(this, project.name(), std::move(leaving), _services.toasts());
  // Unlike the other operations, this one gets no outcome to examine: the dialog has both the
  // request and the toasts. Nothing of the page is used after the wait, so the guard is not tested
  // again.
  co_await std::move(asking);
}

// The invitation row gets this task through the handler set in rebuild. Failures become toasts
// here, so the task itself carries no result for the row to examine.
QCoro::Task<> ProjectsPage::acceptInvitation(ReceivedInvitation invitation) {
  const OwnerGuard guard(this);
  auto accepting = _invitations->accept(invitation);
  const auto outcome = co_await awaitFor(guard, std::move(accepting));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showFailure(outcome->error());
    co_return;
  }
  // An ownership offer keeps the user here; joining opens the project.
  if (invitation.role != u"owner" && outcome->value()) openProject(*outcome->value());
}

QCoro::Task<> ProjectsPage::declineInvitation(ReceivedInvitation invitation) {
  const OwnerGuard guard(this);
  auto declining = _invitations->decline(invitation);
  const auto outcome = co_await awaitFor(guard, std::move(declining));
  // Success needs no toast or navigation. The panel is rebuilt once the controller signals a list
  // without this id.
  if (outcome && !outcome->ok()) showFailure(outcome->error());
}

}  // namespace quorvel

#include "moc_projects_page.cpp"
