/*
 * Builds the people page as a column of cards in a scroll area and keeps it in step with two
 * sources. A change of the people controller runs rebuild(), which makes most cards again from the
 * controller's data; a change of the session only refreshes presence in cards that already stand.
 * The here-now, invite and link sections are kept across rebuilds and put back in their places.
 * Actions on a member run as coroutines, most of them handing a closure to a dialog that may go on
 * after the page is gone. For that reason the closures hold guarded pointers and copied values,
 * not the page.
 */
#include "desktop/pages/people/people_page.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/quorvel_tokens.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/people/people_dialogs.h"
#include "desktop/pages/people/people_format.h"
#include "desktop/pages/people/people_parts.h"
#include "desktop/pages/people/people_sections.h"
#include "desktop/pages/people/permission_panel.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/people/people_controller.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct PeoplePageStyle {
  int columnMaxWidth = 1040;
  int paddingH = 40;
  int paddingTop = 32;
  int paddingBottom = 48;
  int sectionGap = 18;
  double titleSize = 30;
  double subtitleSize = 14;
};
// Compiles without braces only because every field above has a default; a field added without one
// breaks this line.
constexpr PeoplePageStyle kPage;

}  // namespace

// The services are kept by plain reference and must outlive the page, since the destructor still
// uses them. The session is held by a guarded pointer and may go first.
PeoplePage::PeoplePage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent), _services(services), _session(&session) {
  setObjectName(QStringLiteral("peoplePage"));
  _controller = &ProjectControllers(session).people();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  // Lets the scroll area set the content's size, which onSession() relies on when it sends the
  // area a layout request.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(_scroll);
  auto* viewport = new QWidget(_scroll);
  auto* centring = new QHBoxLayout(viewport);
  centring->setContentsMargins(kPage.paddingH, kPage.paddingTop, kPage.paddingH, kPage.paddingBottom);
  auto* columnWidget = new QWidget(viewport);
  // Past this width the column stays centred: content 1280 wide has 1200 between its margins,
  // which leaves 80 free on each side.
  columnWidget->setMaximumWidth(kPage.columnMaxWidth);
  centring->addWidget(columnWidget, 1);
  _column = new QVBoxLayout(columnWidget);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(kPage.sectionGap);
  _scroll->setWidget(viewport);

  // Made before the connections below because onSession() uses it without a null check. It stays
  // hidden until a build has members to show.
  _hereNow = new HereNowSection(services, session.projectId(), columnWidget);
  _hereNow->hide();

  connect(_controller, &ChangeNotifier::changed, this, &PeoplePage::onController);
  connect(&session, &ChangeNotifier::changed, this, &PeoplePage::onSession);
  // Each activity in the project may have changed the members; managers
  // also see the activity itself. Both reads are coalesced by the controller.
  const QPointer<PeopleController> controller = _controller;
  // The callback tests a guarded pointer because the controller can be gone by the time an event
  // arrives.
  session.listen(QStringLiteral("activity"), this, [controller](const SseEvent&) {
    if (!controller) return;
    startDetached(controller->refreshMembers());
    if (controller->canManage()) startDetached(controller->refreshActivity());
  });
  // The session disposes the controller when the project closes, which may
  // be before the page goes.
  connect(_controller, &QObject::destroyed, this, [this] {
    // The guarded pointer already reads null when this signal comes, so nothing here touches the
    // controller. A page without a parent is owned by other means, and deleting it here as well
    // would destroy it twice; it is only hidden.
    hide();
    if (this->parent() != nullptr) deleteLater();
  });

  if (!_controller->members() && !_controller->loading()) startDetached(_controller->load());
  rebuild();
  // Takes the path of a change once by hand: a controller that already held the members has no
  // news to announce, and the activity would otherwise not be asked for.
  onController();
  claimChrome();

  const std::optional<WorkspaceRoute> route = services.navigator().workspace();
  if (route && route->place == QLatin1String("invite")) {
    _inviteHandled = true;
    // Queued so that it runs after construction, and dropped if the page is destroyed first. If
    // the members are still loading by then, goToInvite() only notes the wish.
    QTimer::singleShot(0, this, [this] { goToInvite(); });
  }
}

PeoplePage::~PeoplePage() { _services.workspaceChrome().release(this); }

QString PeoplePage::projectName() const {
  // The conditional yields a temporary optional, and binding it to a const reference keeps it
  // alive to the end of the function.
  const auto& project = _session ? _session->project() : std::nullopt;
  return project && !project->name().isEmpty() ? project->name() : QStringLiteral("Project");
}

bool PeoplePage::presenceLive() const { return _session && _session->isLive() && !_session->presenceLost(); }

void PeoplePage::claimChrome() {
  ChromeClaim claim;
  claim.showSearch = false;
  const qsizetype online = _session ? _session->roster().size() : 0;
  // The user alone is not worth a label: a live roster of 3 gives "3 online", a roster of 1 gives
  // none.
  if (presenceLive() && online > 1) claim.presenceLabel = QString::number(online) + QStringLiteral(" online");
  _services.workspaceChrome().claim(this, claim);
}

void PeoplePage::onController() {
  if (!_controller) return;
  if (!_activityAsked && _controller->members() && _controller->canManage()) {
    // Set before the read starts, so that changes announced while it runs do not start a second
    // one.
    _activityAsked = true;
    startDetached(_controller->refreshActivity());
  }
  rebuild();
}

void PeoplePage::onSession() {
  // Comes before the checks below because the online count needs only the roster, not the members.
  claimChrome();
  if (!_controller || !_controller->members() || !_session) return;
  const QList<QWidget*> changed =
      _hereNow->update(_session->roster(), _controller->members()->members, presenceLive());
  // Null until a build has got as far as the member list.
  if (_members) _members->updatePresence(_session->roster());
  // One pass over the page's layouts now, rather than one for each depth at
  // which the card changed as the posted requests climb to the page: the
  // card's parts first, then the scroll area sizes the content for its new
  // height, and the content is laid out once, at that size.
  QWidget* content = _scroll->widget();
  layOutAtOnce(changed, content);
  QEvent request(QEvent::LayoutRequest);
  // Sent, not posted: the content must have its new size before the next statement lays it out.
  QCoreApplication::sendEvent(_scroll, &request);
  if (content->layout()) content->layout()->activate();
  // The content's layout ends by asking the scroll area, through its
  // viewport, to size it again: a second pass over every row's size for what
  // was sized a moment ago, the hints unchanged since.
  QCoreApplication::removePostedEvents(_scroll->viewport(), QEvent::LayoutRequest);
}

// Reads everything from the controller and ends early in two states, an error with no members and
// no members yet. An error that comes while members are held does not take the cards away.
void PeoplePage::rebuild() {
  if (!_controller || !_session) return;
  ++_builds;
  // The cards are made again in place: the reader stays where they were
  // before the first of the builds of this turn. The column keeps its height
  // meanwhile, so the scroll range never shrinks under the reader.
  if (!_scrollPending) {
    // Only the first build of a turn records the position. With the reader at 400 and two builds
    // in one turn, a single queued call puts 400 back after both.
    _scrollPending = true;
    QWidget* content = _scroll->widget();
    const int scrolled = _scroll->verticalScrollBar()->value();
    content->setMinimumHeight(content->height());
    QTimer::singleShot(0, this, [this, content, scrolled] {
      _scrollPending = false;
      content->setMinimumHeight(0);
      // The layout is brought up to date first, because the scroll bar clamps the value to its
      // current range.
      if (content->layout()) content->layout()->activate();
      _scroll->verticalScrollBar()->setValue(scrolled);
    });
  }
  // These come out of the column first, since the loop below retires every widget it still finds
  // there.
  for (QWidget* kept :
       {static_cast<QWidget*>(_hereNow), static_cast<QWidget*>(_invite), static_cast<QWidget*>(_link)}) {
    if (kept) _column->removeWidget(kept);
  }
  // takeAt() hands over the layout item, which is deleted here. Deleting an item leaves its widget
  // alive, so the widget is retired separately.
  while (QLayoutItem* item = _column->takeAt(0)) {
    retireWidget(item->widget(), _scroll->widget());
    delete item;
  }
  // The old section has just been retired. After an early return the pointer stays null, and
  // membersSection() reports that.
  _members = nullptr;
  PeopleController& people = *_controller;
  const auto showKept = [this](QWidget* kept) {
    _column->addWidget(kept);
    kept->show();
  };
  if (people.error() && !people.members()) {
    auto* retry = new DLink(QStringLiteral("Retry"), guardCallback(this, [this] {
                              if (_controller) startDetached(_controller->load());
                            }));
    _column->addWidget(new DBanner(*people.error(), true, icons::triangleAlert, retry));
    _column->addStretch(1);
    _hereNow->hide();
    return;
  }
  if (!people.members()) {
    if (people.loading()) _column->addWidget(new DSpinner(18), 0, Qt::AlignCenter);
    _column->addStretch(1);
    _hereNow->hide();
    return;
  }
  const MemberList& members = *people.members();
  const QString name = projectName();

  // Header.
  auto* title = new TextLabel(QStringLiteral("People"), [](const QuorvelType& t) {
    return t.serif(kPage.titleSize, {.colour = t.tokens().ink, .weight = 500});
  });
  title->setAccessibleRole(QAccessible::Heading);
  auto* subtitle = new TextLabel(
      members.isManager() ? QStringLiteral("Who can open ") + name +
                                QStringLiteral(", what each of them may change, and who is in it right now.")
                          : QStringLiteral("Who can open ") + name +
                                QStringLiteral(" and what each role is allowed to change."),
      [](const QuorvelType& t) { return t.sans(kPage.subtitleSize, {.colour = t.tokens().inkTertiary}); });
  subtitle->setWrap(true);
  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* words = new QVBoxLayout;
  words->addWidget(title);
  words->addWidget(subtitle);
  headerRow->addLayout(words, 1);
  // The same condition creates the invite card below, so the button has a card to go to.
  if (people.canInvite()) {
    auto* invite =
        new DButton(QStringLiteral("Invite people"), guardCallback(this, [this] { goToInvite(); }));
    invite->setIcon(icons::mail);
    invite->setObjectName(QStringLiteral("invitePeople"));
    headerRow->addWidget(invite, 0, Qt::AlignBottom);
  }
  _column->addWidget(header);

  // The owner's plan.
  if (people.ownerPro()) {
    // A plan that is not known shows no banner; only a known true or false picks a text.
    _column->addWidget(new DBanner(
        *people.ownerPro()
            ? QStringLiteral("The project owner’s Pro plan has no people limit.")
            : QStringLiteral(
                  "Free-owned projects hold two people: the owner and one other, including pending "
                  "invitations. Existing members stay after a plan change. New invitations and joins "
                  "need fewer than two occupied places."),
        false, icons::info));
  }
  // Viewers and archived projects.
  if (!members.isManager()) {
    // Being archived outranks the role: a viewer of an archived project is told about the archive,
    // not whom to ask for another role.
    const bool archived = _session->project() && _session->project()->isArchived();
    const std::optional<ProjectMemberRow> owner = people.owner();
    const QString heading = archived ? QStringLiteral("This project is archived")
                                     : QStringLiteral("You are ") + peopleRoleWithArticle(members.yourRole) +
                                           QStringLiteral(" on this project");
    const QString text =
        archived ? QStringLiteral(
                       "Nobody can be invited, and roles and the share link stay as they are, until it "
                       "is restored.")
                 : peopleAskForRoleText(owner ? std::optional(owner->displayName()) : std::nullopt);
    auto* bannerWords = new QWidget;
    auto* column = new QVBoxLayout(bannerWords);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(peopleText(heading, 13, &QuorvelTokens::warningInk, 600));
    auto* body = peopleText(text, 13, &QuorvelTokens::warningInk);
    body->setWrap(true);
    column->addWidget(body);
    auto* banner = new DBanner(bannerWords, false, archived ? icons::lock : icons::user);
    banner->setObjectName(QStringLiteral("viewerBanner"));
    _column->addWidget(banner);
  }

  // The returned list of changed widgets is not needed here, as the whole column is being laid out
  // again anyway.
  _hereNow->update(_session->roster(), members.members, presenceLive());
  showKept(_hereNow);

  if (people.canInvite()) {
    // Made once and only refreshed afterwards, so addresses being typed survive a rebuild.
    if (!_invite) _invite = new InviteByEmailSection(_services, people);
    _invite->refresh();
    showKept(_invite);
  } else if (_invite) {
    // Already out of the column at this point. The pointer must be cleared too, since goToInvite()
    // takes it as proof that the card exists.
    delete _invite;
    _invite = nullptr;
  }

  MembersSectionHandlers handlers;
  handlers.onInvite = guardCallback(this, [this] { goToInvite(); });
  handlers.onLeave = guardCallback(this, [this] { startDetached(leave()); });
  // setRole() takes both by value, so they live in the coroutine's frame even if a rebuild
  // replaces the row they came from.
  handlers.onSetRole = guardCallback(this, [this](const ProjectMemberRow& member, const QString& role) {
    startDetached(setRole(member, role));
  });
  handlers.onRemove =
      guardCallback(this, [this](const ProjectMemberRow& member) { startDetached(remove(member)); });
  handlers.onTransfer =
      guardCallback(this, [this](const ProjectMemberRow& member) { startDetached(transfer(member)); });
  handlers.onPermissions = guardCallback(this, [this](const ProjectMemberRow& member) {
    if (_controller) startDetached(showPermissionPanel(this, member, *_controller, _services));
  });
  _members = new MembersSection(_services, people, std::move(handlers));
  // The rows are new and know nothing of who is online until they are given the roster.
  _members->updatePresence(_session->roster());
  _column->addWidget(_members);

  if (peopleHasPendingInvitations(members))
    _column->addWidget(makePendingInvitationsSection(_services, people, _services.clock().now()));

  if (members.canManageLink()) {
    if (!_link) _link = new InviteLinkSection(_services, people);
    _link->refresh();
    showKept(_link);
  } else if (_link) {
    delete _link;
    _link = nullptr;
  }

  // Serves a wish noted before the card existed. Queued behind the scroll restore above, so the
  // animation starts from the restored position.
  if (_invite && _invitePending) QTimer::singleShot(0, this, [this] { goToInvite(); });

  _column->addWidget(makeRoleMatrixSection(people.roles()));
  if (people.canManage()) _column->addWidget(makeRecentActivitySection(people, _services.clock().now()));
  _column->addStretch(1);
}

void PeoplePage::goToInvite() {
  // Asked for before the card exists (the members still loading): it takes
  // the focus when it is made.
  _invitePending = !_invite;
  if (!_invite) return;
  _invite->input()->setFocus(Qt::OtherFocusReason);
  // Leaves 5% of the visible height above the card. In a viewport 900 high, a card at 500 gives
  // 455, and one at 30 gives 0, not -15.
  const int target = std::max(
      0, _invite->mapTo(_scroll->widget(), QPoint(0, 0)).y() - int(0.05 * _scroll->viewport()->height()));
  auto* animation = new QPropertyAnimation(_scroll->verticalScrollBar(), "value", this);
  animation->setDuration(260);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  // Without a start value the animation begins wherever the reader is now.
  animation->setEndValue(target);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> PeoplePage::leave() {
  if (!_controller) co_return;
  const QString name = projectName();
  const QPointer<PeopleController> controller = _controller;
  // What follows the action is part of it: the user may leave the dialog (and
  // this page) while it runs. The window's services outlive both.
  const QString projectId = _session ? _session->projectId() : QString();
  RunAction leaving = [controller, services = OwnerGuard<DesktopServices>(&_services), name,
                       projectId]() -> QCoro::Task<> {
    // Thrown, because a plain return would pass for success.
    if (!controller) throw std::logic_error("The project was closed.");
    auto request = controller->leave();
    // A failed request throws here, so the toast and the way home are reached only on success.
    co_await std::move(request);
    if (!services) co_return;
    DesktopServices& window = *services.owner();
    window.toasts().show(QStringLiteral("You left ") + name);
    // The user may have signed out or moved on while the service answered:
    // only a window still in the project that was left goes home, and only a
    // signed-in one syncs.
    if (!window.app().signedIn()) co_return;
    startDetached(window.app().syncNow(true));
    if (window.openProjectId() == projectId) window.navigator().go(ProjectsRoute{});
  };
  auto asking = showPeopleLeaveDialog(this, std::move(leaving), name, _services.toasts());
  co_await std::move(asking);
}

QCoro::Task<> PeoplePage::setRole(ProjectMemberRow member, QString role) {
  if (!_controller) co_return;
  // Tells after each suspension whether the page still exists.
  const OwnerGuard guard(this);
  const QString first = peopleFirstName(member.name, member.email);
  if (member.overrideCount > 0) {
    const QString label = roleTitle(role);
    // Asked only when there is something to lose: with 2 overrides the text says "has 2 custom
    // permissions", with none the change goes out at once.
    auto asking = confirmDialog(
        this, QStringLiteral("Change ") + first + QStringLiteral("'s role to ") + label + u'?',
        first + QStringLiteral(" has ") + QString::number(member.overrideCount) + QStringLiteral(" custom ") +
            (member.overrideCount == 1 ? QStringLiteral("permission") : QStringLiteral("permissions")) +
            QStringLiteral(". Changing the role resets them to what ") + label + QStringLiteral(" includes."),
        QStringLiteral("Change role"));
    const bool confirmed = co_await std::move(asking);
    // The guard is tested before _controller because reading a member of a destroyed page is not
    // allowed.
    if (!confirmed || !guard || !_controller) co_return;
  }
  auto changing = _controller->setMemberRole(member, role);
  // capture() turns a thrown error into a value, so success and failure both end in a toast below.
  const Outcome<> done = co_await capture(std::move(changing));
  if (!guard) co_return;
  if (done) {
    _services.toasts().show(first + QStringLiteral(" is now ") + peopleRoleWithArticle(role));
  } else {
    _services.toasts().error(apiErrorMessage(done.error()));
  }
}

QCoro::Task<> PeoplePage::remove(ProjectMemberRow member) {
  if (!_controller) co_return;
  const QPointer<PeopleController> controller = _controller;
  const QPointer<ToastController> toasts(&_services.toasts());
  // Captures live in the closure, not in the coroutine's frame, so the closure has to be kept
  // until the task ends.
  RunAction removing = [controller, member, toasts]() -> QCoro::Task<> {
    if (!controller) throw std::logic_error("The project was closed.");
    auto request = controller->removeMember(member);
    co_await std::move(request);
    if (toasts) toasts->show(member.shownName() + QStringLiteral(" no longer has access"));
  };
  auto asking = showRemoveMemberDialog(this, member, std::move(removing), _services.toasts());
  co_await std::move(asking);
}

// Makes an offer only: the toast follows the accepted request, while the ownership itself waits
// for the other person.
QCoro::Task<> PeoplePage::transfer(ProjectMemberRow member) {
  if (!_controller) co_return;
  const QPointer<PeopleController> controller = _controller;
  const QPointer<ToastController> toasts(&_services.toasts());
  RunAction offering = [controller, member, toasts]() -> QCoro::Task<> {
    if (!controller) throw std::logic_error("The project was closed.");
    auto request = controller->transferOwnership(member);
    co_await std::move(request);
    if (toasts)
      toasts->show(QStringLiteral("Ownership offered to ") + peopleFirstName(member.name, member.email) +
                   QStringLiteral(". It moves when they accept."));
  };
  auto asking = showTransferOwnershipDialog(this, member, std::move(offering), _services.toasts());
  co_await std::move(asking);
}

}  // namespace quorvel

#include "moc_people_page.cpp"
