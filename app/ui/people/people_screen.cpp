/*
 * Shows who belongs to a project, who is present, what happened lately and which invitations wait,
 * and lets the user invite others. Changes in the controller or the session, and activity events,
 * lead to queueRebuild(), which gathers them into one rebuild() that makes a fresh body from
 * current state. The invite row is the exception: it is made once and moved from body to body, so
 * its text and focus can be kept. Requests run as detached coroutines that take an OwnerGuard
 * before waiting and check it before touching the screen again. The activity list and the invite
 * results are held by the screen itself.
 */
#include "ui/people/people_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api/presence_member.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "data/sse_event.h"
#include "design/icons.h"
#include "features/people/people_controller.h"
#include "features/people/people_format.h"
#include "state/app_host.h"
#include "state/link_target.h"
#include "state/project_session.h"
#include "ui/kit/columns.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/shell/tablet_chrome.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

const QString kPeopleProOwner = QStringLiteral("The project owner’s Pro plan has no people limit.");
const QString kPeopleFreeOwner = QStringLiteral(
    "Free-owned projects hold two people: the owner and one other, including pending invitations. "
    "Existing members stay after a plan change. New invitations and joins need fewer than two occupied "
    "places.");

StyleFn peopleSmall() {
  return [](const QuorvelType& t) { return t.small(); };
}

StyleFn peopleSecondary(double size = 13) {
  return [size](const QuorvelType& t) { return t.sans(size, {.colour = t.tokens().inkSecondary}); };
}

// A card in the surface colour with a border of the given colour and width.
class PeopleCard : public KitWidget {
 public:
  PeopleCard(QMargins padding, ColourRef border, double borderWidth)
      : _border(border), _borderWidth(borderWidth) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(padding);
    _column->setSpacing(4);
  }
  [[nodiscard]] QVBoxLayout* column() const { return _column; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the box in by half the border, 1 for the 2 px invitation card and 0.5 for the 1 px
    // presence card, which leaves room for a stroke centred on the box's edge.
    const double inset = _borderWidth / 2;
    paintBox(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, tokens().surface,
             _border.resolve(tokens()), _borderWidth);
  }

 private:
  QVBoxLayout* _column;
  ColourRef _border;
  double _borderWidth;
};

// Being the user wins over having a name, so the user's own entry reads "You" even when a name is
// known.
QString peopleRosterName(const PresenceMember& member) {
  if (member.isYou()) return QStringLiteral("You");
  return member.name().value_or(QStringLiteral("Someone"));
}

QWidget* peoplePresenceCard(const PresenceMember& member) {
  auto* card = new PeopleCard(QMargins(12, 10, 12, 10), &QuorvelTokens::border, 1);
  auto* name = new TextLabel(peopleRosterName(member),
                             [](const QuorvelType& t) { return t.sans(14, {.weight = 600}); });
  name->setMaxLines(1);
  auto* where = new TextLabel(member.isYou() ? QStringLiteral("This tablet") : member.whereInWords(),
                              peopleSecondary());
  where->setMaxLines(1);
  card->column()->addWidget(name);
  card->column()->addWidget(where);
  return card;
}

// `now` comes from the caller so that all rows of one build measure their age from the same
// moment.
QWidget* peopleActivityRow(const ActivityEvent& event, const QDateTime& now) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(14, 10, 14, 10);
  line->setSpacing(12);
  // Aligned to the top so the avatar stays beside the first line when the text wraps.
  line->addWidget(new TAvatar(event.actorName, 32, event.actorColour), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* what = new TextLabel(event.actorName + QLatin1Char(' ') + event.what,
                             [](const QuorvelType& t) { return t.sans(14); });
  what->setWrap(true);
  texts->addWidget(what);
  texts->addWidget(new TextLabel(relativeShort(event.createdAt, now), peopleSecondary(12.5)));
  line->addLayout(texts, 1);
  return row;
}

// HexRgb writes #rrggbb and drops the alpha part, giving the string form that a member's stored
// colour also has.
QString peopleSeedColour(const QString& seed) {
  return QColor::fromRgba(PeopleColours::forName(seed)).name(QColor::HexRgb);
}

// A name of only spaces counts as missing, so the initials then come from the email. A stored
// colour that Qt cannot parse is treated like an absent one, and the replacement is seeded by the
// user id, so it does not depend on the name.
QWidget* peopleMemberRow(const ProjectMemberRow& member, bool divider) {
  const QString initialsFrom = member.name && !member.name->trimmed().isEmpty() ? *member.name : member.email;
  const QString colour = member.colour && QColor::isValidColorName(*member.colour)
                             ? *member.colour
                             : peopleSeedColour(member.userId);
  TListRowOptions options;
  options.leading = new TAvatar(initialsFrom, 34, colour);
  options.trailing = new TextLabel(member.roleLabel.toUpper(), [](const QuorvelType& t) {
    return t.mono(11, {.colour = t.tokens().inkSecondary, .weight = 600});
  });
  options.divider = divider;
  options.minHeight = 56;
  return new TListRow(member.displayName(), {}, options);
}

}  // namespace

// The page, the invite row and its field are made before the signals are connected and before
// rebuild(), since those handlers and rebuild() use them without a check.
PeopleScreen::PeopleScreen(ProjectSession& session, PeopleController& controller, AppHost& host, Clock& clock,
                           QWidget* parent)
    : KitWidget(parent), _session(&session), _controller(&controller), _host(host), _clock(clock) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _page = new TabletPage(QStringLiteral("People"), QString(), nullptr, 1120, this);
  layout->addWidget(_page);

  _inviteRow = new QWidget(this);
  _inviteRow->hide();
  auto* row = new QHBoxLayout(_inviteRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  TTextFieldOptions options;
  options.height = 46;
  options.autocorrect = false;
  options.onChanged = [this](const QString& text) {
    if (!_controller) return;
    // The page already shows what was typed: no rebuild for it.
    _ownEdit = true;
    // The flag works because the changed signal reaches the slot below during this call. That slot
    // still updates the button's busy state but skips the rebuild, so typing does not recreate the
    // page at each key.
    _controller->setInviteText(text);
    _ownEdit = false;
  };
  options.onSubmitted = [this](const QString&) { startDetached(sendInvite()); };
  _field = new TTextField(QStringLiteral("colleague@university.edu"), options);
  _field->setAccessibleName(QStringLiteral("Email addresses to invite"));
  _field->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  // The controller holds the draft, so a newly made screen starts with the text it already has.
  _field->setText(controller.inviteText());
  row->addWidget(_field, 1);
  _invite = new TButton(QStringLiteral("Invite"), [this] { startDetached(sendInvite()); }, {.height = 46});
  row->addWidget(_invite);

  connect(&controller, &ChangeNotifier::changed, this, [this] {
    // The button refuses a second send at once, before the page rebuilds.
    if (_controller) _invite->setBusy(_controller->inviting());
    if (!_ownEdit) queueRebuild();
  });
  connect(&session, &ChangeNotifier::changed, this, [this] {
    bindControllerLoad();
    queueRebuild();
  });
  session.listen(QStringLiteral("activity"), this, [this](const SseEvent& event) { onActivity(event); });

  // Both requests start before the first rebuild(), which draws whatever state they have left by
  // then; later results arrive through queueRebuild().
  startDetached(pullActivity());
  bindControllerLoad();
  rebuild();
}

PeopleScreen::~PeopleScreen() = default;

// Can be called on each session change without doubling a load: it acts only when there are no
// members and no load is running. After a failed load that also means the next session change
// tries again.
void PeopleScreen::bindControllerLoad() {
  if (_controller && !_controller->members() && !_controller->loading()) startDetached(_controller->load());
}

// Each pull takes the next generation number for its guard, so of two overlapping pulls only the
// later one may fill the list. Its answer replaces the list as a whole, cut to kActivityLimit
// entries.
QCoro::Task<> PeopleScreen::pullActivity() {
  if (!_controller) co_return;
  const OwnerGuard guard(this, ++_activityGeneration);
  auto reading = _controller->loadActivity();
  const Outcome<QList<ActivityEvent>> answer = co_await capture(std::move(reading));
  // A newer pull, or a page already gone, drops this answer; a failed read
  // keeps the list shown.
  if (!guard || !answer) co_return;
  _activity = answer.value().mid(0, kActivityLimit);
  queueRebuild();
}

// A "recovery" event carries no entry to show. It reloads the members, even if some are already
// there, and pulls the activity list again instead of adding to it.
void PeopleScreen::onActivity(const SseEvent& event) {
  if (event.event == QStringLiteral("recovery")) {
    if (_controller) startDetached(_controller->load());
    startDetached(pullActivity());
    return;
  }
  // New events go to the front and the overflow is dropped from the back, so the list keeps its
  // newest entries and stays within kActivityLimit.
  _activity.prepend(ActivityEvent::fromJson(shareJson(event.json()), _clock.now()));
  while (_activity.size() > kActivityLimit) _activity.removeLast();
  queueRebuild();
}

QCoro::Task<> PeopleScreen::sendInvite() {
  // The field's submit action comes here without passing through the button, so the busy state of
  // the button alone would not stop a second send.
  if (!_controller || _controller->inviting()) co_return;
  // Text that yields no address ends quietly, with no request and no message.
  if (splitInviteEmails(_controller->inviteText()).isEmpty()) co_return;
  // Taken before the wait, while the screen surely exists. If the screen is gone afterwards, the
  // check below leaves before any member is read.
  const OwnerGuard guard(this);
  auto sending = _controller->sendInvite();
  const Outcome<QList<InviteOutcome>> answer = co_await capture(std::move(sending));
  if (!guard) co_return;
  if (!answer) {
    showFailure(answer.error());
    co_return;
  }
  for (const InviteOutcome& outcome : answer.value()) {
    // The two lists run in parallel and must grow together, because buildMembersAndInvite() reads
    // both with one index. Results of later sends are added after the earlier ones.
    _outcomeLines << inviteOutcomeLine(outcome);
    _outcomeSent << inviteOutcomeSent(outcome);
  }
  // Only the text that went out leaves the field; what was typed meanwhile stays.
  if (_controller && _field->text() != _controller->inviteText()) _field->setText(_controller->inviteText());
  queueRebuild();
}

// The invitation is taken by value so that the coroutine owns a copy: the card whose button
// started it may be deleted by a rebuild while the request is under way.
QCoro::Task<> PeopleScreen::accept(ReceivedInvitation invitation) {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  auto accepting = _controller->acceptInvitation(invitation);
  const Outcome<std::optional<QString>> answer = co_await capture(std::move(accepting));
  if (!guard) co_return;
  if (!answer) {
    showFailure(answer.error());
    co_return;
  }
  // Joining is reported even when the answer holds no project id; only the move to the project's
  // library depends on the id. Nothing here removes the card, which goes when a signalled change
  // leads to a rebuild without this invitation.
  _host.showMessage(QStringLiteral("Joined ") + invitation.projectName);
  if (const std::optional<QString>& projectId = answer.value())
    _host.open(ProjectTarget{*projectId, ProjectArea::library});
}

// Success is silent here; only a failure produces a message.
QCoro::Task<> PeopleScreen::decline(ReceivedInvitation invitation) {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  auto declining = _controller->declineInvitation(invitation);
  const Outcome<> answer = co_await capture(std::move(declining));
  if (!guard) co_return;
  if (!answer) showFailure(answer.error());
}

void PeopleScreen::showFailure(const std::exception_ptr& error) {
  _host.showMessage(apiErrorMessage(error), {.error = true});
}

// Collects changes: three signals in one turn of the event loop set the flag once and cause one
// rebuild. Waiting for the loop also keeps a button from being deleted inside its own tap handler.
// The timer is bound to this screen, so a destroyed screen gets no late call.
void PeopleScreen::queueRebuild() {
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before rebuilding, so a change signalled during the rebuild queues another one and
    // is not lost.
    _rebuildQueued = false;
    rebuild();
  });
}

void PeopleScreen::rebuild() {
  // Read first, because hiding the row takes the focus away from the field; the last line of this
  // method gives it back.
  const bool typing = _field->lineEdit()->hasFocus();
  // The invite row outlives the body it sits in.
  _inviteRow->hide();
  // The row must leave the old body before setBody() replaces that body, or it could be deleted
  // along with it.
  _inviteRow->setParent(this);
  // Points into the body about to be replaced, and stays null unless buildBody() gets as far as
  // making the columns.
  _columns = nullptr;
  if (!_session || !_controller) {
    _page->setSubtitle(QString());
    _page->setBody(new TNoProject);
    return;
  }
  const QString name = _session->project() ? _session->project()->name() : QStringLiteral("Project");
  _page->setSubtitle(QStringLiteral("Who is in ") + name +
                     QStringLiteral(", who is here now and what they are doing."));
  _invite->setBusy(_controller->inviting());
  _page->setBody(buildBody());
  // Focus returns only if the new body took the row in. While members are missing the row stays
  // hidden under the screen.
  if (typing && _inviteRow->isVisibleTo(this)) _field->lineEdit()->setFocus();
}

// The plan note and received invitations appear even before the members are known. Without members
// the body ends in a spinner or, when no load is running, an error with Retry; the two columns
// need the member list.
QWidget* PeopleScreen::buildBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // An unknown plan shows no note at all, which differs from a known free plan, where the value is
  // present but false.
  if (const std::optional<bool> pro = _controller->ownerPro()) {
    auto* plan = new TextLabel(*pro ? kPeopleProOwner : kPeopleFreeOwner, peopleSecondary());
    plan->setWrap(true);
    column->addWidget(plan);
  }
  for (const ReceivedInvitation& invitation : _controller->received())
    column->addWidget(buildInvitationCard(invitation));

  if (!_controller->members()) {
    if (_controller->loading()) {
      column->addWidget(new DSpinner(20, 2), 0, Qt::AlignHCenter);
    } else {
      PeopleController* controller = _controller;
      auto* retry = new TButton(QStringLiteral("Retry"), [controller] { startDetached(controller->load()); },
                                {.height = 44});
      column->addWidget(new TEmpty(icons::users, QStringLiteral("People could not load"),
                                   _controller->error().value_or(QString()), retry));
    }
    column->addStretch(1);
    return body;
  }
  _columns = new TTwoColumns(buildPresenceAndActivity(), buildMembersAndInvite(),
                             {.breakpoint = 640, .columnGap = 24, .stackGap = 24});
  column->addWidget(_columns);
  column->addStretch(1);
  return body;
}

QWidget* PeopleScreen::buildPresenceAndActivity() {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QList<PresenceMember>& roster = _session->roster();
  if (!roster.isEmpty()) {
    column->addWidget(new TSectionLabel(countedSectionLabel(QStringLiteral("Here now"), roster.size()),
                                        QMargins(4, 0, 4, 8)));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Fills two columns row by row: with three people, indexes 0, 1 and 2 land in cells (0,0),
    // (0,1) and (1,0).
    for (qsizetype at = 0; at < roster.size(); ++at)
      grid->addWidget(peoplePresenceCard(roster.at(at)), int(at / 2), int(at % 2));
    column->addLayout(grid);
  }
  // Without a roster this heading is the first item of the block, so its top margin falls from 18
  // to 0.
  column->addWidget(
      new TSectionLabel(QStringLiteral("Activity"), QMargins(4, roster.isEmpty() ? 0 : 18, 4, 8)));
  if (_activity.isEmpty()) {
    column->addWidget(new TextLabel(kNothingYet, peopleSmall()));
  } else {
    auto* group = new TGroup;
    // A card of fixed height keeps the height its rows want at their widest:
    // here, where a line of activity wraps in a narrow column, it takes the
    // height its rows need at the width they are given (the column gives it
    // no more than that).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    group->setSizePolicy(policy);
    const QDateTime now = _clock.now();
    for (const ActivityEvent& event : _activity) group->addChild(peopleActivityRow(event, now));
    column->addWidget(group);
  }
  return block;
}

// Call only when the controller has members: the list is read without a check, and buildBody()
// returns earlier when it is missing.
QWidget* PeopleScreen::buildMembersAndInvite() {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QList<ProjectMemberRow>& members = _controller->members()->members;
  column->addWidget(new TSectionLabel(countedSectionLabel(QStringLiteral("Members"), members.size()),
                                      QMargins(4, 0, 4, 8)));
  auto* group = new TGroup;
  // Each row but the last gets a divider: three members give true, true, false.
  for (qsizetype at = 0; at < members.size(); ++at)
    group->addChild(peopleMemberRow(members.at(at), at + 1 < members.size()));
  column->addWidget(group);

  // The role named is the one the invitation will carry.
  const QString role =
      _controller->inviteRole().value_or(_controller->defaultRole().value_or(QStringLiteral("commenter")));
  // The role comes from the controller's invite role, else from its default role, else it is
  // "commenter".
  column->addWidget(
      new TSectionLabel(QStringLiteral("Invite by email · as ") + roleLabel(role), QMargins(4, 18, 4, 8)));
  column->addWidget(_inviteRow);
  // rebuild() hid the row explicitly, and a widget hidden that way does not reappear with its new
  // parent, so it must be shown here.
  _inviteRow->show();
  for (qsizetype at = 0; at < _outcomeLines.size(); ++at) {
    const bool sent = _outcomeSent.at(at);
    // `sent` is copied into the style, which may run after this loop has ended. Invitations that
    // did not go out use the quieter colour, not a danger colour.
    auto* line = new TextLabel(_outcomeLines.at(at), [sent](const QuorvelType& t) {
      return t.sans(13, {.colour = sent ? t.tokens().success : t.tokens().inkSecondary});
    });
    line->setWrap(true);
    column->addSpacing(6);
    column->addWidget(line);
  }
  column->addSpacing(10);
  auto* note =
      new TextLabel(QStringLiteral("Roles and the invite link are managed on the web."), peopleSmall());
  note->setWrap(true);
  column->addWidget(note);
  return block;
}

QWidget* PeopleScreen::buildInvitationCard(const ReceivedInvitation& invitation) {
  auto* card = new PeopleCard(QMargins(16, 14, 16, 14), &QuorvelTokens::accent, 2);
  auto* title = new TextLabel(receivedInvitationTitle(invitation),
                              [](const QuorvelType& t) { return t.sans(15, {.weight = 600}); });
  title->setWrap(true);
  card->column()->addWidget(title);
  // The subtitle is worked out against the clock at build time, so any age it tells moves on only
  // with the next rebuild.
  card->column()->addWidget(
      new TextLabel(receivedInvitationSubtitle(invitation, _clock.now()), peopleSecondary()));
  card->column()->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // Both handlers copy the invitation, since the reference passed in belongs to a list that may
  // change before a tap. The equal stretch gives the two buttons the same share of the width.
  buttons->addWidget(
      new TButton(QStringLiteral("Decline"), [this, invitation] { startDetached(decline(invitation)); },
                  {.variant = TButtonVariant::outline, .height = 44, .expand = true}),
      1);
  buttons->addWidget(
      new TButton(QStringLiteral("Accept"), [this, invitation] { startDetached(accept(invitation)); },
                  {.height = 44, .expand = true}),
      1);
  card->column()->addLayout(buttons);
  return card;
}

}  // namespace quorvel

#include "moc_people_screen.cpp"
