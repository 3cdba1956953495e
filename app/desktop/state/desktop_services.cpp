/*
 * Joins the desktop's long-lived objects behind one locator that widgets find through a property
 * on an ancestor. Requests from views pass through here to the navigator, the toasts, the
 * clipboard, the browser or the platform. A project opens in two steps: landingMode settles on a
 * mode within a time limit, then openProject navigates there. The account controller and the
 * cached photos last for one sign-in and end in stopAccount, while onCore handles the sign-out's
 * effect on the draft and the page.
 */
#include "desktop/state/desktop_services.h"

#include "desktop/state/desktop_account_controller.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/native/system_browser.h"
#include "desktop/navigation/desktop_links.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/preferences_controller.h"
#include "features/capture/import_controller.h"
#include "features/projects/project_reads.h"
#include "models/feedback_draft.h"
#include "models/wire/project_settings_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/outside_image.h"

namespace quorvel {

namespace {

// Lets a time-out take the same path as a failed read: landingMode logs it and falls back to the
// remembered mode.
class LandingTimeout : public std::runtime_error {
 public:
  LandingTimeout() : std::runtime_error("The project's landing view did not arrive within 1.5 s.") {}
};

}  // namespace

// --- MemberPhotos -------------------------------------------------------------

QCoro::Task<std::optional<QImage>> MemberPhotos::photo(QString projectId, QString userId, bool hasPhoto) {
  if (!hasPhoto || projectId.isEmpty() || userId.isEmpty()) co_return std::nullopt;
  const std::pair<QString, QString> key{projectId, userId};
  auto found = _entries.find(key);
  if (found == _entries.end()) {
    // The entry goes in before the fetch starts, so a second caller with the same key finds it and
    // waits on the same run.
    found = _entries.emplace(key, SharedRun<std::optional<QImage>>()).first;
    startDetached(load(_fetch, projectId, userId, found->second));
  }
  // The copy shares the run's state and stays usable when clear() empties the map during the wait;
  // the iterator would not.
  const SharedRun<std::optional<QImage>> run = found->second;
  std::optional<QImage> image = co_await run.result();
  co_return image;
}

// Static and working on copies, so a fetch still running never reaches back into a MemberPhotos
// that was cleared or destroyed. The run is finished after a throw too, because callers of photo()
// are waiting on it.
QCoro::Task<> MemberPhotos::load(Fetch fetch, QString projectId, QString userId,
                                 SharedRun<std::optional<QImage>> run) {
  std::optional<QImage> image;
  try {
    const QByteArray bytes = co_await fetch(projectId, userId);
    // Empty bytes, undecodable bytes and a thrown error all leave the image unset, which callers
    // see as no photo.
    if (!bytes.isEmpty()) {
      QImage decoded = decodeOutsideImage(bytes);
      if (!decoded.isNull()) image = std::move(decoded);
    }
  } catch (...) {
    // Remembered as no photo until the cache is emptied.
  }
  run.finish(std::move(image));
}

// --- DesktopServices ------------------------------------------------------------

DesktopServices::DesktopServices(QuorvelApi& api, AppController& app, DesktopNavigator& navigator,
                                 DesktopPlatform* platform, PreferencesController& preferences,
                                 ToastController& toasts, Clock& clock, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _controllers(api, app),
      _navigator(navigator),
      _platform(platform),
      _preferences(preferences),
      _toasts(toasts),
      _clock(clock),
      _wasSignedIn(app.signedIn()),
      _feedbackDraft(std::make_unique<FeedbackDraft>()),
      _documentTitle(std::nullopt) {
  // Made before any coordinator subscribes, so a sign-out reaches this first.
  connect(&app, &ChangeNotifier::changed, this, &DesktopServices::onCore);
  connect(&app.notice(), &ChangeNotifier::changed, this, &DesktopServices::onNotice);
}

DesktopServices::~DesktopServices() { _workspaceChrome->dispose(); }

namespace {
constexpr const char* locatorProperty = "quorvelDesktopServices";
}  // namespace

DesktopServices* DesktopServices::of(const QWidget* widget) {
  for (const QWidget* each = widget; each != nullptr; each = each->parentWidget()) {
    const QVariant held = each->property(locatorProperty);
    // The nearest ancestor carrying the property decides; the search does not go on above it, even
    // when the cast yields null.
    if (held.isValid()) return qobject_cast<DesktopServices*>(held.value<QObject*>());
  }
  return nullptr;
}

void DesktopServices::provideTo(QWidget* root) {
  // Stored as QObject* because of() asks the variant for that type. The property owns nothing, so
  // the locator has to outlive the lookups made below root.
  root->setProperty(locatorProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

MemberPhotos& DesktopServices::memberPhotos() {
  if (!_memberPhotos) {
    // The cache keeps this callback and running loads hold copies of it, so it refers to the
    // locator weakly. Once the locator is gone it answers empty bytes, which count as no photo.
    QPointer<DesktopServices> self(this);
    _memberPhotos =
        std::make_unique<MemberPhotos>([self](QString projectId, QString userId) -> QCoro::Task<QByteArray> {
          if (!self) co_return QByteArray();
          QByteArray bytes = co_await memberPhotoBytes(self->_api, projectId, userId);
          co_return bytes;
        });
  }
  return *_memberPhotos;
}

void DesktopServices::open(const LinkTarget& target) { _navigator.go(desktopRouteFor(target)); }

bool DesktopServices::openWeb(const QUrl& address) {
  // Tested before the replaceable opener as well, so that one is handed only the addresses the
  // browser would get.
  if (!isBrowserAddress(address)) return false;
  if (_webOpener) return _webOpener(address);
  return SystemBrowser().open(address);
}

// A bare "mailto:" has an empty path and is refused.
bool DesktopServices::openMail(const QUrl& address) {
  // Only a mail link reaches the system's URL handler here.
  if (address.scheme().compare(u"mailto", Qt::CaseInsensitive) != 0 || address.path().isEmpty()) return false;
  if (_webOpener) return _webOpener(address);
  return QDesktopServices::openUrl(address);
}

void DesktopServices::showMessage(const QString& text, const MessageOptions& options) {
  ToastController::Options toast;
  toast.actionLabel = options.actionLabel;
  toast.onAction = options.onAction;
  toast.danger = options.error;
  if (options.error) toast.duration = ToastController::errorDuration;
  _toasts.show(text, toast);
}

void DesktopServices::notify(const QString& title, const QString& text, bool error) {
  ToastController::Options toast;
  toast.title = title;
  toast.danger = error;
  if (error) toast.duration = ToastController::errorDuration;
  _toasts.show(text, toast);
}

// A replaced copier takes the text in place of the clipboard. Without one, a missing clipboard
// throws, and shareText lets that through to its caller.
void DesktopServices::copyText(const QString& text) {
  if (_textCopier) {
    _textCopier(text);
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw std::runtime_error("The clipboard is not available.");
  clipboard->setText(text);
}

void DesktopServices::shareText(const QString& text) { copyText(text); }

QCoro::Task<std::optional<QString>> DesktopServices::saveFile(QString suggestedName, QByteArray bytes,
                                                              QStringList extensions) {
  const QPointer<DesktopPlatform> platform = _platform;
  // Without a platform the answer is an empty path, not an error.
  if (!platform) co_return std::nullopt;
  std::optional<QString> path =
      co_await platform->saveFile(std::move(bytes), std::move(extensions), suggestedName);
  co_return path;
}

QCoro::Task<WorkspaceMode> DesktopServices::landingMode(QString projectId) {
  const OwnerGuard guard(this);
  // Read before the wait, so a mode stored meanwhile has no effect on this opening.
  const WorkspaceMode remembered = _preferences.lastModes.value(projectId, WorkspaceMode::library);
  SharedRun<Json> answer;
  // The time-out runs on the injectable clock, so tests need not wait 1.5 s.
  const auto timer = _clock.singleShot(landingTimeout, [answer]() mutable {
    // The reply may have come first; a finished run is left as it is.
    if (!answer.finished()) answer.fail(std::make_exception_ptr(LandingTimeout()));
  });
  // Started after the timer, so the limit covers the whole read.
  startProjectSettingsRead(_api, projectId, answer);
  const auto outcome = co_await awaitFor(guard, answer.result());
  if (!outcome) co_return remembered;
  if (!outcome->ok()) {
    logControllerError(outcome->error());
    co_return remembered;
  }
  const ProjectSettingsStateWire state(shareJson(outcome->value()));
  const auto settings = state.settings();
  const auto landing = settings ? settings->landingView() : std::nullopt;
  // An answer that names no view, or one that is not a workspace mode, gives the library and not
  // the remembered mode: with "people" stored and ask remembered, the library opens. The
  // remembered mode counts only for "last", a failure or a time-out.
  if (!landing) co_return WorkspaceMode::library;
  if (*landing == QStringLiteral("last")) co_return remembered;
  co_return workspaceModeFromStored(*landing).value_or(WorkspaceMode::library);
}

QCoro::Task<> DesktopServices::openProject(QString projectId) {
  const OwnerGuard guard(this);
  const auto mode = co_await awaitFor(guard, landingMode(projectId));
  if (!mode || !mode->ok()) co_return;
  _navigator.go(WorkspaceRoute{projectId, mode->value(), std::nullopt, std::nullopt});
}

std::optional<QString> DesktopServices::openProjectId() const { return routeProjectId(_navigator.current()); }

bool DesktopServices::canImportPdfs(const QString& projectId) const {
  return canImportPdfsInto(_app, projectId);
}

DesktopAccountController* DesktopServices::existingAccount() const { return _account.data(); }

void DesktopServices::startAccount() {
  // Repeated calls are harmless: listeners are told only when a controller was really made.
  if (_account) return;
  _account = new DesktopAccountController(_api, _app, _preferences, _platform, this);
  // Views made before it follow it from now on.
  notifyListeners();
}

DesktopAccountController& DesktopServices::account() {
  startAccount();
  return *_account;
}

void DesktopServices::stopAccount() {
  // Only the entries go; the cache object stays, so references handed out by memberPhotos() remain
  // valid.
  if (_memberPhotos) _memberPhotos->clear();
  if (_account) {
    DesktopAccountController* ended = _account;
    // Forgotten before dispose(), so code running during it finds existingAccount() null and not a
    // controller that is already ending.
    _account = nullptr;
    ended->dispose();
    ended->deleteLater();
  }
}

void DesktopServices::onCore() {
  const bool signedIn = _app.signedIn();
  // Only the step from signed in to signed out counts; on other changes just the flag is brought
  // up to date.
  if (_wasSignedIn && !signedIn) {
    _feedbackDraft->setMessage(QString());
    _feedbackDraft->removeImage();
    _feedbackDraft->setErrorLog(std::nullopt);
    const DesktopRoute& route = _navigator.current();
    if (!holds<ConnectRoute>(route) && !holds<LaunchRoute>(route)) _navigator.reset(ConnectRoute{});
  }
  _wasSignedIn = signedIn;
}

void DesktopServices::onNotice() {
  // Copied out, since the value is emptied before the text is shown. If emptying it calls this
  // slot again, the nested call ends at the check below.
  const std::optional<QString> notice = _app.notice().value();
  if (!notice) return;
  // Emptied first, so the same text set again is shown again.
  _app.notice().set(std::nullopt);
  showMessage(*notice);
}

}  // namespace quorvel

#include "moc_desktop_services.cpp"
