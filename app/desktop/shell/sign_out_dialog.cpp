/*
 * Runs the sign-out and reconnect flows as coroutines, and builds the dialog that the first of
 * them shows. Sign-out passes through askBeforeSignOut, which is given a callback that opens the
 * dialog; both flows then end in leaveForConnect, which runs the controller's action and judges
 * the result by whether the user is still signed in. Services, controller and view can go away
 * during any wait, so they are held in QPointers and checked again after it.
 */
#include "desktop/shell/sign_out_dialog.h"

#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct SignOutDialogStyle {
  double width = 440;
  int padding = 24;
  int spacing = 14;
};
constexpr SignOutDialogStyle kSignOutDialogStyle;

// A deleted view reads as null; a page that was switched away from still exists but is not
// visible.
bool stillShown(const QPointer<QWidget>& view) { return view && view->isVisible(); }

// Runs `action` on the application controller, then either shows why it
// failed (the controller is still signed in) or goes to the connect page.
template <class Action>
QCoro::Task<> leaveForConnect(QPointer<DesktopServices> services, QPointer<QWidget> view, bool needsView,
                              Action action, QString fallback) {
  if (!services) co_return;
  QPointer<AppController> app(&services->app());
  auto running = action(*app);
  co_await std::move(running);
  // The action has run by now, but the services or the controller may have been destroyed
  // meanwhile.
  if (!services || !app) co_return;
  // For callers tied to a view, one that has gone ends the flow here, with neither a toast nor a
  // page change.
  if (needsView && !stillShown(view)) co_return;
  // Still being signed in is the sign of failure; the fallback text is used only when the
  // controller left no message.
  if (app->signedIn()) {
    services->toasts().error(app->message().value_or(fallback));
    co_return;
  }
  services->navigator().reset(ConnectRoute{});
}

}  // namespace

QWidget* buildSignOutDialog(ModalRoute& route, const SignOutWaiting& waiting, const QString& confirmLabel) {
  const auto& style = kSignOutDialogStyle;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(style.spacing);
  auto* text = new TextLabel(
      QStringLiteral("This computer's key is revoked right away, and what it keeps offline is cleared. "
                     "Everything already synced stays in your account."),
      [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.55}); });
  text->setObjectName(QStringLiteral("signOutText"));
  column->addWidget(text);
  if (const auto warning = waiting.warning()) {
    auto* banner = new DBanner(*warning, false, icons::info);
    banner->setObjectName(QStringLiteral("signOutWarning"));
    column->addWidget(banner);
  }
  ModalRoute* const owner = &route;
  // Each button closes the route with its choice as an int, which askSignOutQuestion casts back to
  // SignOutChoice.
  auto answer = [owner](SignOutChoice choice) {
    return guardCallback(owner, [owner, choice] { owner->closeWith(static_cast<int>(choice)); });
  };
  QList<QWidget*> actions;
  auto* cancel = new DButton(QStringLiteral("Cancel"), answer(SignOutChoice::cancel));
  cancel->setVariant(DButtonVariant::secondary);
  actions << cancel;
  // Offered only with writes still queued: 3 queued gives Cancel, Sync first and the confirm
  // button, 0 queued gives just the outer two.
  if (waiting.queued > 0) {
    auto* sync = new DButton(QStringLiteral("Sync first"), answer(SignOutChoice::syncFirst));
    sync->setVariant(DButtonVariant::primary);
    actions << sync;
  }
  auto* confirm = new DButton(confirmLabel, answer(SignOutChoice::signOut));
  confirm->setVariant(DButtonVariant::danger);
  actions << confirm;
  auto* dialog = new DDialog(QStringLiteral("Sign out of this computer?"), body, actions, style.width,
                             QMargins(style.padding, style.padding, style.padding, style.padding));
  dialog->setObjectName(QStringLiteral("signOutDialog"));
  return dialog;
}

QCoro::Task<std::optional<SignOutChoice>> askSignOutQuestion(QWidget* view, SignOutWaiting waiting,
                                                             QString confirmLabel) {
  // Named before the co_await: GCC 12 destroys what a lambda temporary of the
  // awaited call owns twice once it is converted to the builder type.
  const DialogBuilder build = [waiting, confirmLabel](ModalRoute& route) {
    return buildSignOutDialog(route, waiting, confirmLabel);
  };
  const std::optional<int> answer = co_await showDDialog<int>(view, build);
  // Closed without a choice, which stays distinct from an explicit cancel.
  if (!answer) co_return std::nullopt;
  co_return static_cast<SignOutChoice>(*answer);
}

QCoro::Task<> signOutOfThisComputer(DesktopServices& services, QPointer<QWidget> view, QString confirmLabel) {
  // Taken before the first wait, because the plain reference cannot tell whether the services
  // still exist afterwards.
  QPointer<DesktopServices> guarded(&services);
  // This lambda is itself a coroutine that reads its captures from the closure, so the closure has
  // to live until the task it returned has finished.
  SignOutAsk ask = [view, confirmLabel](SignOutWaiting waiting) -> QCoro::Task<std::optional<SignOutChoice>> {
    if (!stillShown(view)) co_return std::nullopt;
    co_return co_await askSignOutQuestion(view, waiting, confirmLabel);
  };
  auto asking = askBeforeSignOut(services.app(), std::move(ask));
  const bool go = co_await std::move(asking);
  // The question may have stayed open for long, so services and view are checked again before
  // anything is signed out.
  if (!go || !guarded || !stillShown(view)) co_return;
  auto leave = [](AppController& app) { return app.signOut(); };
  co_await leaveForConnect(guarded, view, true, leave, kSignOutFailed);
}

QCoro::Task<> reconnectThisComputer(DesktopServices& services, QPointer<QWidget> view) {
  auto leave = [](AppController& app) { return app.reconnect(); };
  co_await leaveForConnect(QPointer<DesktopServices>(&services), view, true, leave, kReconnectFailed);
}

QCoro::Task<> reconnectWithServices(QPointer<DesktopServices> services) {
  auto leave = [](AppController& app) { return app.reconnect(); };
  // With no view to check, the result is shown wherever the user is by then; null services end it
  // at once.
  co_await leaveForConnect(services, {}, false, leave, kReconnectFailed);
}

bool openWebAccountPage(DesktopServices& services, const QString& path, const WebQuery& query) {
  const QUrl address = services.app().config().webUri(path, query);
  // An invalid address or one with another scheme answers false before openOrOffer, so nothing is
  // opened or offered.
  if (!address.isValid() || (address.scheme() != u"https" && address.scheme() != u"http")) return false;
  return services.openOrOffer(address);
}

}  // namespace quorvel
