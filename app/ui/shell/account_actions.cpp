#include "ui/shell/account_actions.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "data/app_config.h"
#include "data/async/start_detached.h"
#include "features/account/app_controllers.h"
#include "features/account/feedback_submission.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_platform.h"
#include "features/mobile/mobile_services.h"
#include "models/feedback_draft.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "ui/kit/controls.h"
#include "ui/kit/sheets.h"
#include "ui/shell/mobile_welcome_guide.h"
#include "widgets/feedback_sheet.h"
#include "widgets/text_label.h"

namespace quorvel {

using namespace mobile;

namespace {

bool actionsTablet(const MobileServices& services) {
  return services.navigator().formFactor() == FormFactor::tablet;
}

void actionsError(MobileServices& services, const QString& text) {
  AppHost::MessageOptions options;
  options.error = true;
  services.showMessage(text, options);
}

// Shows `content` as the form's sheet and answers what it finished with.
QCoro::Task<std::optional<QVariant>> actionsShowSheet(MobileServices& services, QWidget* content,
                                                      double width, bool dismissible) {
  QWidget* host = qobject_cast<QWidget*>(services.screenRoot.data());
  if (host == nullptr) {
    delete content;
    co_return std::nullopt;
  }
  auto answer = std::make_shared<std::optional<std::optional<QVariant>>>();
  // Goes when the sheet closes; the wait below ends with it.
  auto* done = new SheetWaiter;
  const auto closed = [answer, done](std::optional<QVariant> value) {
    *answer = std::move(value);
    emit done->closed();
    done->deleteLater();
  };
  if (actionsTablet(services)) {
    showTFormSheet(host, content, width, closed, dismissible);
  } else {
    showTSheet(host, content, dismissible, closed);
  }
  if (!answer->has_value()) co_await qCoro(done, &SheetWaiter::closed);
  co_return **answer;
}

}  // namespace

// ---- Sign-out

SignOutSheetBody::SignOutSheetBody(const SignOutWaiting& waiting, const QString& deviceWord,
                                   std::function<void(SignOutChoice)> onChoice, QWidget* parent)
    : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* title = new TextLabel(
      QStringLiteral("Sign out of this ") + deviceWord + QStringLiteral("?"),
      [](const QuorvelType& t) { return t.serif(22, {.weight = 600}); }, this);
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  column->addWidget(new TextLabel(
      QStringLiteral("This ") + deviceWord +
          QStringLiteral("'s key is revoked right away, and its saved papers, notes and "
                         "queue are cleared."),
      [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkTertiary, .height = 1.45}); },
      this));
  if (const std::optional<QString> warning = waiting.warning()) {
    auto* banner = new TextLabel(
        *warning,
        [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().warningInk, .height = 1.45}); },
        this);
    banner->setObjectName(QStringLiteral("signOutWarning"));
    banner->setContentsMargins(12, 10, 12, 10);
    column->addWidget(banner);
  }
  if (waiting.queued > 0) {
    TButtonOptions options;
    options.expand = true;
    options.height = 48;
    column->addWidget(new TButton(
        QStringLiteral("Sync first"), [onChoice] { onChoice(SignOutChoice::syncFirst); }, options));
  }
  auto* row = new QHBoxLayout;
  TButtonOptions cancel;
  cancel.variant = TButtonVariant::outline;
  cancel.expand = true;
  cancel.height = 48;
  row->addWidget(new TButton(
                     QStringLiteral("Cancel"), [onChoice] { onChoice(SignOutChoice::cancel); }, cancel),
                 1);
  TButtonOptions out = cancel;
  out.variant = TButtonVariant::danger;
  row->addWidget(new TButton(
                     QStringLiteral("Sign out"), [onChoice] { onChoice(SignOutChoice::signOut); }, out),
                 1);
  column->addLayout(row);
}

QStringList SignOutSheetBody::shownTexts() const {
  QStringList texts;
  for (const TextLabel* label : findChildren<TextLabel*>()) texts.append(label->text());
  return texts;
}

QStringList SignOutSheetBody::buttonLabels() const {
  QStringList labels;
  for (const TButton* button : findChildren<TButton*>()) labels.append(button->label());
  return labels;
}

SignOutProgressBody::SignOutProgressBody(const QString& deviceWord, std::function<void()> onClose,
                                         QWidget* parent)
    : KitWidget(parent) {
  setObjectName(QStringLiteral("signOutProgress"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* title = new TextLabel(
      QStringLiteral("Signing out of this ") + deviceWord + QStringLiteral("…"),
      [](const QuorvelType& t) { return t.serif(22, {.weight = 600}); }, this);
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  auto* note = new TextLabel(
      QStringLiteral("Quorvel is revoking this ") + deviceWord +
          QStringLiteral("'s key. When it is slow to answer this can take a little while; you can close "
                         "this, and you will be told how it ends."),
      [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkTertiary, .height = 1.45}); },
      this);
  note->setWrap(true);
  column->addWidget(note);
  auto* row = new QHBoxLayout;
  TButtonOptions close;
  close.variant = TButtonVariant::outline;
  close.expand = true;
  close.height = 48;
  row->addWidget(new TButton(QStringLiteral("Close"), std::move(onClose), close), 1);
  TButtonOptions busy = close;
  busy.variant = TButtonVariant::danger;
  busy.busy = true;
  row->addWidget(new TButton(QStringLiteral("Signing out…"), {}, busy), 1);
  column->addLayout(row);
}

QStringList SignOutProgressBody::buttonLabels() const {
  QStringList labels;
  for (const TButton* button : findChildren<TButton*>()) labels.append(button->label());
  return labels;
}

namespace {

// Shows the waiting sheet until the sign-out under way ends (the core is busy
// while it runs) or the user closes it.
void showSignOutProgress(MobileServices& services, const QString& deviceWord) {
  auto owner = std::make_shared<QPointer<QWidget>>();
  const auto finish = [owner] {
    if (*owner == nullptr) return;
    if (TSheetLayer* layer = TSheetLayer::of(*owner)) layer->finish(QVariant());
  };
  auto* content = new SignOutProgressBody(deviceWord, finish);
  *owner = content;
  QObject::connect(&services.core(), &ChangeNotifier::changed, content, [finish, core = &services.core()] {
    if (!core->account().signingOut()) finish();
  });
  // Not awaited: when the sign-out goes through, the screens (and the sheet
  // with them) are replaced.
  QWidget* host = qobject_cast<QWidget*>(services.screenRoot.data());
  if (host == nullptr) {
    delete content;
    return;
  }
  if (actionsTablet(services)) {
    showTFormSheet(host, content, 420, {}, true);
  } else {
    showTSheet(host, content, true, {});
  }
}

}  // namespace

QCoro::Task<> confirmSignOut(MobileServices& services) {
  const QString deviceWord = actionsTablet(services) ? QStringLiteral("tablet") : QStringLiteral("device");
  // Asked again while one runs: that one's waiting sheet, not a second sign-out.
  if (services.core().account().signingOut()) {
    showSignOutProgress(services, deviceWord);
    co_return;
  }
  QPointer<MobileServices> guarded(&services);
  const SignOutAsk ask = [guarded,
                          deviceWord](SignOutWaiting waiting) -> QCoro::Task<std::optional<SignOutChoice>> {
    if (!guarded || !guarded->screenRoot) co_return std::nullopt;
    // Each choice finishes the sheet with its value.
    auto owner = std::make_shared<QPointer<QWidget>>();
    auto* content = new SignOutSheetBody(waiting, deviceWord, [owner](SignOutChoice choice) {
      if (*owner == nullptr) return;
      if (TSheetLayer* layer = TSheetLayer::of(*owner)) layer->finish(QVariant(int(choice)));
    });
    *owner = content;
    const std::optional<QVariant> picked = co_await actionsShowSheet(*guarded, content, 420, true);
    if (!picked) co_return std::nullopt;
    co_return static_cast<SignOutChoice>(picked->toInt());
  };
  bool go = false;
  try {
    go = co_await askBeforeSignOut(services.core(), ask);
  } catch (...) {
    logControllerError(std::current_exception());
    if (guarded) actionsError(*guarded, apiErrorMessage(std::current_exception()));
    co_return;
  }
  if (!go || !guarded) co_return;
  // The revoke may wait on a silent service until its time limit: a sheet says
  // so meanwhile, and closing it leaves the sign-out running.
  QCoro::Task<> signingOut = guarded->core().signOut();
  if (guarded->core().account().signingOut()) showSignOutProgress(*guarded, deviceWord);
  co_await std::move(signingOut);
  if (!guarded || !guarded->core().signedIn()) co_return;
  actionsError(*guarded,
               guarded->core().message().value_or(QStringLiteral("Quorvel couldn't sign out this ") +
                                                  deviceWord + QStringLiteral(".")));
}

// ---- Unsaved input

QCoro::Task<bool> askToDiscardUnsaved(MobileServices& services, const QString& title, const QString& text) {
  auto* content = new KitWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* heading = new TextLabel(
      title, [](const QuorvelType& t) { return t.serif(22, {.weight = 600}); }, content);
  heading->setAccessibleRole(QAccessible::Heading);
  column->addWidget(heading);
  auto* message = new TextLabel(
      text,
      [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkTertiary, .height = 1.45}); },
      content);
  message->setWrap(true);
  column->addWidget(message);
  QPointer<QWidget> owner(content);
  const auto finish = [owner](bool discard) {
    if (!owner) return;
    if (TSheetLayer* layer = TSheetLayer::of(owner)) layer->finish(QVariant(discard));
  };
  auto* row = new QHBoxLayout;
  TButtonOptions keep;
  keep.variant = TButtonVariant::outline;
  keep.expand = true;
  keep.height = 48;
  row->addWidget(new TButton(
                     QStringLiteral("Keep writing"), [finish] { finish(false); }, keep),
                 1);
  TButtonOptions discard = keep;
  discard.variant = TButtonVariant::danger;
  row->addWidget(new TButton(
                     QStringLiteral("Discard"), [finish] { finish(true); }, discard),
                 1);
  column->addLayout(row);
  const std::optional<QVariant> picked = co_await actionsShowSheet(services, content, 420, true);
  co_return picked && picked->toBool();
}

QCoro::Task<> reconnectThisDevice(MobileServices& services) {
  const QString deviceWord = actionsTablet(services) ? QStringLiteral("tablet") : QStringLiteral("device");
  QPointer<MobileServices> guarded(&services);
  co_await services.core().reconnect();
  if (!guarded || !guarded->core().signedIn()) co_return;
  actionsError(*guarded,
               guarded->core().message().value_or(QStringLiteral("Quorvel couldn't reconnect this ") +
                                                  deviceWord + QStringLiteral(".")));
}

void openAccountDeletion(MobileServices& services) {
  const QUrl address = services.core().config().webUri(QStringLiteral("/profile"));
  // Said once the browser opened; otherwise the address is offered.
  if (!services.openOrOffer(address, QStringLiteral("Quorvel couldn’t open the browser."))) return;
  services.notify(
      QStringLiteral("Opens in your browser"),
      QStringLiteral("Review and confirm account deletion on ") + address.host() + QStringLiteral("."),
      false);
}

// ---- Feedback

QCoro::Task<> sendMobileFeedback(MobileServices& services) {
  AppController& core = services.core();
  if (services.feedbackOpen || !core.signedIn()) co_return;
  const std::optional<QString> userId = core.signedInUserId();
  services.feedbackOpen = true;
  QPointer<MobileServices> guarded(&services);
  try {
    const MobileRoute route = services.navigator().current();
    FeedbackContext context;
    context.client = feedbackClient();
    context.osVersion = feedbackOsVersion();
    context.page = route.name();
    context.projectId = services.navigator().projectId();
    if (const auto* paper = route.as<PaperRoute>()) context.paperId = paper->paperId;
    if (const auto* reader = route.as<ReaderRoute>()) context.paperId = reader->paperId;
    const QString version = co_await services.platform().applicationVersion();
    if (!guarded) co_return;
    context.appVersion = version;
    QPointer<AppController> account(&guarded->core());
    const auto sameAccount = [account, userId] {
      return account && account->signedIn() && account->signedInUserId() == userId;
    };
    if (guarded->screenRoot && sameAccount()) {
      auto holder = std::make_shared<QPointer<QWidget>>();
      FeedbackSheetHost host;
      host.stillValid = sameAccount;
      host.isOnline = [guarded] { return guarded && guarded->core().online(); };
      host.send = [guarded, context]() -> QCoro::Task<> {
        if (!guarded) co_return;
        co_await guarded->controllers().sendFeedback(guarded->feedback(), context);
      };
      host.pickImage = [guarded]() -> QCoro::Task<std::optional<FeedbackImage>> {
        if (!guarded) co_return std::nullopt;
        const std::optional<QString> path = co_await guarded->platform().pickImage();
        if (!path) co_return std::nullopt;
        co_return readFeedbackImageFile(*path);
      };
      host.captureScreen = [guarded]() -> QCoro::Task<std::optional<FeedbackImage>> {
        QWidget* screen = guarded ? qobject_cast<QWidget*>(guarded->screenRoot.data()) : nullptr;
        if (screen == nullptr) throw FeedbackImageError(QStringLiteral("This screen could not be captured."));
        QByteArray png;
        {
          const QPixmap picture = screen->grab();
          QBuffer buffer(&png);
          buffer.open(QIODevice::WriteOnly);
          if (picture.isNull() || !picture.save(&buffer, "PNG") || png.isEmpty())
            throw FeedbackImageError(QStringLiteral("This screen could not be captured."));
        }
        co_return FeedbackImage{png, QStringLiteral("Screen capture.png")};
      };
      host.onSent = [guarded, holder] {
        if (*holder)
          if (TSheetLayer* layer = TSheetLayer::of(*holder)) layer->finish(QVariant(true));
        if (guarded) guarded->showMessage(QStringLiteral("Thanks, your feedback was sent."));
      };
      host.reconnect = [guarded, holder] {
        if (*holder)
          if (TSheetLayer* layer = TSheetLayer::of(*holder)) layer->finish(QVariant(false));
        if (guarded) startDetached(reconnectThisDevice(*guarded));
      };
      host.close = [holder] {
        if (*holder)
          if (TSheetLayer* layer = TSheetLayer::of(*holder)) layer->finish(QVariant(false));
      };
      host.errorLog = [] { return LocalErrorLog::instance().snapshot(); };
      auto* sheet = new FeedbackSheet(&guarded->feedback(), context, &guarded->core(), std::move(host));
      auto* body = new TSheetBody(sheet, QStringLiteral("Send feedback"));
      *holder = body;
      co_await actionsShowSheet(*guarded, body, 540, false);
    }
  } catch (...) {
    if (guarded)
      actionsError(*guarded,
                   QStringLiteral("Feedback could not open: ") + apiErrorMessage(std::current_exception()));
  }
  if (guarded) guarded->feedbackOpen = false;
}

void reopenMobileWelcomeGuide(MobileServices& services) {
  const std::optional<GuideHold> hold =
      services.core().welcomeGuide().reopen(services.core().library().projects());
  if (!hold) {
    // Without the service's welcome offer there are no cards to show and the
    // guide stays closed: say so rather than move the screens for nothing.
    if (!services.core().welcomeGuide().isOpen()) {
      services.showMessage(QStringLiteral("The welcome guide isn’t available right now"));
      return;
    }
    MobileWelcomeGuide::goToStart(services);
    return;
  }
  switch (*hold) {
    case GuideHold::offline:
      services.showMessage(QStringLiteral("The welcome guide opens once you’re back online"));
      break;
    case GuideHold::paused:
      services.showMessage(QStringLiteral("The welcome guide waits until the platform pause ends"));
      break;
    case GuideHold::support:
      services.showMessage(QStringLiteral("The welcome guide doesn’t open during a support session"));
      break;
  }
}

// ---- Reconnect card

ReconnectNotice::ReconnectNotice(const QString& text, std::function<void()> onReconnect, QWidget* parent)
    : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(10);
  column->addWidget(new TextLabel(
      text,
      [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().warningInk, .height = 1.45}); },
      this));
  TButtonOptions options;
  options.variant = TButtonVariant::outline;
  options.height = 40;
  column->addWidget(new TButton(QStringLiteral("Reconnect"), std::move(onReconnect), options), 0,
                    Qt::AlignLeft);
}

void ReconnectNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(tokens().warningBorder, 1));
  painter.setBrush(tokens().warningTint);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace quorvel

#include "moc_account_actions.cpp"
