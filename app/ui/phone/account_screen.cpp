/*
 * Shows the phone's account page: who is signed in, the plan, links to settings, and the ways to
 * give feedback, delete the account or sign out. Changes in the account controller or the app core
 * queue one rebuild(), which reads their state afresh and replaces the whole scrolled body. The
 * stored label pointers and the badge therefore describe the latest build only. Actions that take
 * time run as detached coroutines, and their results come back through those change signals or as
 * a message.
 */
#include "ui/phone/account_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/app_config.h"
#include "data/async/start_detached.h"
#include "features/account/account_controller.h"
#include "features/account/app_controllers.h"
#include "features/account/phone_account_texts.h"
#include "features/account/plan_wording.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "state/app_controller.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/shell/account_actions.h"
#include "widgets/display.h"
#include "widgets/native_plan_details.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The count of writes waiting, in the mono face on a small pill.
class AccountWaitingBadge : public KitWidget {
 public:
  // The pill shows a bare number, so the spoken name adds what is being counted.
  explicit AccountWaitingBadge(QString count) : _count(std::move(count)) {
    setAccessibleName(_count + QStringLiteral(" waiting"));
  }
  // Rounds the text width up and adds 14, seven on each side: a text 12.3 wide gives 13 + 14 = 27.
  [[nodiscard]] QSize sizeHint() const override {
    const QFontMetricsF metrics(style().font());
    return {int(std::ceil(metrics.horizontalAdvance(_count))) + 14, 20};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the 20 high pill if a layout makes the widget taller; at height 30 it starts at 5.
    // The radius of 10 is half the height, which makes the ends round.
    const QRectF box(QPointF(0, (height() - 20) / 2.0), QSizeF(width(), 20));
    paintBox(painter, box, 10, tokens().fillStrong, QColor());
    painter.setFont(style().font());
    painter.setPen(style().colour);
    painter.drawText(box, Qt::AlignCenter, _count);
  }

 private:
  // Worked out on each call, so measuring and painting use the same font and a change of colours
  // shows at the next paint.
  [[nodiscard]] QuorvelTextStyle style() const {
    return type().mono(11, {.colour = tokens().ink, .letterSpacing = 0, .weight = 600});
  }
  QString _count;
};

// A plain accent circle with a person, for an account without a name.
class AccountPersonCircle : public KitWidget {
 public:
  // The same size as the TAvatar it stands in for, so the words beside it don't move once a name
  // is known.
  AccountPersonCircle() { setFixedSize(56, 56); }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().accent);
    painter.drawEllipse(QRectF(rect()));
    paintIcon(painter, QRectF(rect()), icons::user, 26, tokens().onAccent);
  }
};

QString accountDeviceWord(MobileServices& services) {
  return services.navigator().formFactor() == mobile::FormFactor::tablet ? QStringLiteral("tablet")
                                                                         : QStringLiteral("device");
}

}  // namespace

// Connects before it starts the load, so no notification from loading is missed, and builds once
// at once so the page isn't empty until the first one. The controller obtained here is disposed in
// the destructor.
AccountScreen::AccountScreen(MobileServices& services, AccountScreenActions actions, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _actions(std::move(actions)),
      _controller(services.controllers().account(this)) {
  setAccessibleName(QStringLiteral("Account"));
  setAutoFillBackground(true);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  enableTouchScrolling(_scroll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scroll);

  // Both notify in bursts while loading; one rebuild per turn of the loop.
  const auto queue = [this] {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    // With `this` as context the timer is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
      // Cleared before rebuilding, so a change raised during rebuild() queues another turn and
      // isn't lost.
      _rebuildQueued = false;
      rebuild();
    });
  };
  connect(_controller, &ChangeNotifier::changed, this, queue);
  connect(&_services.core(), &ChangeNotifier::changed, this, queue);
  rebuild();
  startDetached(_controller->load());
}

AccountScreen::~AccountScreen() { _controller->dispose(); }

QString AccountScreen::shownName() const { return _name ? _name->text() : QString(); }
QString AccountScreen::shownDetail() const { return _detail ? _detail->text() : QString(); }

void AccountScreen::rebuild() {
  // Read before the content is replaced, so the user keeps their place on the page.
  const int offset = _scroll->verticalScrollBar()->value();
  // The spinner takes the whole page only while there is no profile yet; a later reload leaves the
  // content in view.
  _pageSpinner = _controller->loading() && !_controller->profile();
  // buildRows() sets this again, but it doesn't run under the spinner or the reconnect notice,
  // where an old count would otherwise linger.
  _badge.reset();
  setScrolledContent(_scroll, _pageSpinner ? pageLoadingSpinner() : buildBody(), offset);
}

QWidget* AccountScreen::buildBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(0);
  column->addWidget(new TPageTitle(QStringLiteral("Account")));
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(16, 4, 16, 0);
  inner->setSpacing(14);
  inner->addWidget(buildProfileCard());
  inner->addWidget(buildPlanCard());
  // The notice replaces only the rows of buildRows(). Profile, plan, feedback, deletion and
  // sign-out stay within reach.
  if (_controller->scopeError()) {
    auto* text = new TextLabel(kReconnectText, [](const QuorvelType& t) { return t.body(); });
    auto* notice = new QWidget;
    auto* noticeColumn = new QVBoxLayout(notice);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(10);
    noticeColumn->addWidget(text);
    noticeColumn->addWidget(new TButton(QStringLiteral("Reconnect"), [this] { reconnect(); },
                                        {.variant = TButtonVariant::outline}),
                            0, Qt::AlignLeft);
    inner->addWidget(new TCard(notice));
  } else {
    inner->addWidget(buildRows());
  }

  // Last in its group, below "Send feedback", and so without a divider. The trailing icon marks
  // that it leaves the app.
  auto* deletion =
      new TListRow(QStringLiteral("Delete account"), [this] { quorvel::openAccountDeletion(_services); },
                   {.subtitle = QStringLiteral("Opens in your browser"),
                    .icon = icons::trash2,
                    .trailing = new TIconTile(icons::externalLink, 20, tokens().inkTertiary),
                    .titleColor = &QuorvelTokens::danger});
  std::function<void()> feedback = _actions.sendFeedback;
  inner->addWidget(new TGroup({new TListRow(QStringLiteral("Send feedback"), feedback,
                                            {.icon = icons::messageSquare, .divider = true}),
                               deletion}));
  auto* note = new TextLabel(kNote, [](const QuorvelType& t) { return t.small(); });
  note->setContentsMargins(4, 0, 4, 0);
  inner->addWidget(note);
  inner->addWidget(
      new TButton(QStringLiteral("Sign out"), [this] { startDetached(quorvel::confirmSignOut(_services)); },
                  {.variant = TButtonVariant::danger, .height = 52, .expand = true, .fontSize = 16}));
  column->addLayout(inner);
  column->addStretch(1);
  return body;
}

QWidget* AccountScreen::buildProfileCard() {
  const AccountSession& account = _services.core().account();
  // The session's name and e-mail go in beside the profile, which may still be missing, so the
  // card can be built either way.
  const PhoneProfileTexts texts =
      phoneProfileTexts(_controller->profile(), account.userName(), account.userEmail());
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  if (texts.avatarName)
    layout->addWidget(new TAvatar(*texts.avatarName, 56));
  else
    layout->addWidget(new AccountPersonCircle);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  _name = new TextLabel(texts.name, [](const QuorvelType& t) { return t.sans(17, {.weight = 600}); });
  _name->setMaxLines(1);
  words->addWidget(_name);
  _detail = new TextLabel(texts.detail, [](const QuorvelType& t) { return t.bodySecondary(); });
  _detail->setMaxLines(1);
  // A hidden label takes no room in the layout, so an empty detail leaves no blank line. The label
  // still exists, and shownDetail() then gives an empty string.
  _detail->setVisible(!texts.detail.isEmpty());
  words->addWidget(_detail);
  layout->addLayout(words, 1);
  return new TCard(row);
}

QWidget* AccountScreen::buildPlanCard() {
  // Checked before the loading state, so a summary already held stays visible while a new one is
  // fetched. Storage has its own result and error, and its callback reloads storage alone.
  if (const std::optional<CreditSummary>& summary = _controller->credits()) {
    return new TCard(new NativePlanDetails(*summary, nativePlanTextsFor(_controller->catalogue()),
                                           _controller->storage(), _controller->storageError(),
                                           [this] { startDetached(_controller->loadStorage()); }));
  }
  // A summary still on its way is not a failure: say so only once its load ended.
  if (_controller->creditsLoading()) {
    auto* waiting = new QWidget;
    auto* layout = new QHBoxLayout(waiting);
    layout->setContentsMargins(0, 8, 0, 8);
    auto* spinner = new DSpinner(18, 2);
    spinner->setAccessibleName(QStringLiteral("Loading your plan"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return new TCard(waiting);
  }
  // Reached with neither a summary nor a load under way; the controller's own error text goes
  // first, the general one is the fallback.
  auto* text = new TextLabel(_controller->creditsError().value_or(kPhonePlanNotLoaded),
                             [](const QuorvelType& t) { return t.bodySecondary(); });
  return new TCard(text);
}

QWidget* AccountScreen::buildRows() {
  const OfflineLibrary& library = _services.core().library();
  // Without a value there is no pill on the row at all.
  _badge = phoneWaitingBadge(library.pendingCount(), library.conflictCount());
  // The lambdas below capture the navigator itself through this reference, not the local name, so
  // they remain valid after this method returns for as long as the navigator lives.
  MobileNavigator& navigator = _services.navigator();
  auto* offline = new TListRow(QStringLiteral("Offline and sync"),
                               [&navigator] { navigator.push(mobile::OfflineRoute{}); },
                               {.icon = icons::refreshCw,
                                .trailing = _badge ? new AccountWaitingBadge(*_badge) : nullptr,
                                .chevron = true,
                                .divider = true});
  auto* device =
      new TListRow(QStringLiteral("This phone"), [&navigator] { navigator.push(mobile::DeviceRoute{}); },
                   {.icon = icons::smartphone, .chevron = true, .divider = true});
  auto* profile =
      new TListRow(QStringLiteral("Edit profile"),
                   [this] { editOnWeb(QStringLiteral("/profile"), QStringLiteral("Edit profile")); },
                   {.icon = icons::user,
                    .trailing = new TIconTile(icons::externalLink, 20, tokens().inkTertiary),
                    .divider = true});
  auto* guide = new TListRow(QStringLiteral("Welcome guide"), _actions.reopenWelcomeGuide,
                             {.icon = icons::sparkles, .chevron = true});
  return new TGroup({offline, device, profile, guide});
}

// The path is resolved against the configured web address, and the label goes into the notice to
// say what was being edited.
void AccountScreen::editOnWeb(const QString& path, const QString& label) {
  const QUrl address = _services.core().config().webUri(path);
  // Said once the browser opened (offline it opens and fails there);
  // otherwise the address is offered.
  if (!_services.openOrOffer(address, QStringLiteral("Quorvel couldn’t open the browser."))) return;
  _services.notify(QStringLiteral("Opens in your browser"), phoneEditedOnWebMessage(label, address), false);
}

void AccountScreen::reconnect() {
  // The lambda captures nothing and gets the services as an argument. Arguments are copied into
  // the coroutine's frame, while captures would vanish with this temporary lambda at the end of
  // the statement. Since it doesn't use `this`, it can also finish after the page is gone.
  startDetached([](MobileServices* services) -> QCoro::Task<> {
    const QString fallback = QStringLiteral("Quorvel couldn't reconnect this ") +
                             accountDeviceWord(*services) + QStringLiteral(".");
    AppController& core = services->core();
    bool failed = false;
    try {
      co_await core.reconnect();
    } catch (...) {
      // Any exception counts as a failure; its type and text aren't used.
      failed = true;
    }
    // The core's own message goes first; the fallback ends in "this tablet." or "this device."
    // depending on the form factor.
    if (failed) services->showMessage(core.message().value_or(fallback), {.error = true});
  }(&_services));
}

}  // namespace quorvel

#include "moc_account_screen.cpp"
