/*
 * Carries out what screens ask of the app by passing it on: links to the navigator, messages to
 * the toasts, and browser, clipboard and file dialogs to the platform. It also listens to the
 * core, where a sign-out clears the feedback draft and resets the navigator, and a notice becomes
 * a toast. Objects of a tree reach it through a dynamic property on an ancestor. The objects
 * passed to the constructor are held by reference and have to outlive it.
 */
#include "features/mobile/mobile_services.h"

#include <QPointer>
#include <QVariant>

#include "data/api_file.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_platform.h"
#include "models/feedback_draft.h"
#include "services/auth_service.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"

namespace quorvel {

namespace {
constexpr const char* mobileServicesProperty = "quorvelMobileServices";
}  // namespace

MobileServices::MobileServices(QuorvelApi& api, CaptureController& captures, AppController& core,
                               MobileNavigator& navigator, ToastController& toasts, MobilePlatform& platform,
                               QObject* parent)
    : QObject(parent),
      _api(api),
      _captures(captures),
      _core(core),
      _navigator(navigator),
      _toasts(toasts),
      _platform(platform),
      _controllers(api, core),
      _feedback(std::make_unique<FeedbackDraft>()),
      _lastSignedIn(core.signedIn()) {
  // The callback captures a guarded pointer, not `this`, so it answers "no project" once the
  // navigator is destroyed.
  captures.setCurrentProject([shown = QPointer<MobileNavigator>(&navigator)]() -> std::optional<QString> {
    return shown ? shown->projectId() : std::nullopt;
  });
  connect(&core, &ChangeNotifier::changed, this, &MobileServices::onCore);
  connect(&core.notice(), &ChangeNotifier::changed, this, &MobileServices::onNotice);
}

// Defined here, where FeedbackDraft is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
MobileServices::~MobileServices() = default;

MobileServices* MobileServices::of(const QObject* object) {
  for (const QObject* each = object; each != nullptr; each = each->parent()) {
    // The search starts at the object itself and stops at the first one that has the property, so
    // a nearer root hides one further up.
    const QVariant held = each->property(mobileServicesProperty);
    if (held.isValid()) return qobject_cast<MobileServices*>(held.value<QObject*>());
  }
  return nullptr;
}

void MobileServices::provideTo(QObject* root) {
  // Stored as a QObject* because of() reads that exact type back and then casts down. The property
  // owns nothing.
  root->setProperty(mobileServicesProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

void MobileServices::open(const LinkTarget& target) {
  if (!_navigator.open(target)) showMessage(notHereMessage);
}

bool MobileServices::openWeb(const QUrl& address) {
  if (!isBrowserAddress(address)) return false;
  return _platform.openWeb(address);
}

void MobileServices::showMessage(const QString& text, const MessageOptions& options) {
  ToastController::Options toast;
  toast.actionLabel = options.actionLabel;
  toast.onAction = options.onAction;
  toast.danger = options.error;
  toast.duration = options.error ? errorDuration : messageDuration;
  _toasts.show(text, toast);
}

void MobileServices::notify(const QString& title, const QString& text, bool error) {
  ToastController::Options toast;
  toast.title = title;
  toast.danger = error;
  // Unlike showMessage, a notice keeps the same duration when it reports an error.
  toast.duration = noticeDuration;
  _toasts.show(text, toast);
}

void MobileServices::copyText(const QString& text) { _platform.copyText(text); }

void MobileServices::shareText(const QString& text) {
  try {
    copyText(text);
  } catch (...) {
    // "Copied" would claim what did not happen.
    logControllerError(std::current_exception());
    MessageOptions failed;
    failed.error = true;
    showMessage(QStringLiteral("The text could not be copied."), failed);
    return;
  }
  showMessage(copiedMessage);
}

QCoro::Task<std::optional<QString>> MobileServices::saveFile(QString suggestedName, QByteArray bytes,
                                                             QStringList extensions) {
  // The name may come from the service or a title: never a path.
  const QString name = safeBaseName(suggestedName).value_or(fallbackSaveName);
  // The platform lives for the process, as these services do.
  std::optional<QString> path = co_await _platform.saveFile(std::move(bytes), std::move(extensions), name);
  co_return path;
}

void MobileServices::onCore() {
  const bool signedIn = _core.signedIn();
  // The core reports changes of many kinds, so only the step from signed in to signed out clears
  // anything; a change that leaves the user signed out does nothing more.
  if (_lastSignedIn && !signedIn) {
    _feedback->setMessage(QString());
    _feedback->removeImage();
    _feedback->setErrorLog(std::nullopt);
    _navigator.reset();
  }
  _lastSignedIn = signedIn;
}

void MobileServices::onNotice() {
  const std::optional<QString> notice = _core.notice().value();
  // Emptying the notice below is a change too and can call this slot again; that call finds no
  // value and ends here.
  if (!notice) return;
  // Emptied first, so a notice is shown once and the same text set again is
  // shown again.
  _core.notice().set(std::nullopt);
  showMessage(*notice);
}

}  // namespace quorvel

#include "moc_mobile_services.cpp"
