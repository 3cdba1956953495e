#include "desktop/desktop_start.h"

#include <QLayout>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "bootstrap.h"
#include "design/quorvel_theme.h"
#include "desktop/app_platform_sources.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/native/system_browser.h"
#include "desktop/pages/connect/connect_page.h"
#include "desktop/pages/launch/launch_page.h"
#include "desktop/pages/projects/projects_page.h"
#include "desktop/shell/native_title_strip.h"
#include "launch_app.h"
#include "state/app_controller.h"
#include "state/boot_controller.h"
#include "widgets/platform_banners.h"
#include "widgets/text_label.h"

namespace quorvel {

DesktopApp::DesktopApp(AppServices& services, DesktopPlatform* platform, BootController& boot, Clock& clock,
                       QWidget* parent)
    : QWidget(parent), _services(services), _platform(platform), _boot(boot), _toasts(clock, toastDuration) {
  setObjectName(QStringLiteral("desktopApp"));
  setWidgetTheme(this, buildDesktopTheme(systemBrightness(), QuorvelAppearance{}));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _strip = new NativeTitleStrip(platform, QStringLiteral("Quorvel"), this);
  column->addWidget(_strip);
  // The banners hide themselves while there is nothing to say.
  _platformSources = std::make_unique<AppPlatformSources>(services.appController());
  _bannersHost = std::make_unique<DesktopBannersHost>(*this);
  _banners = new PlatformBanners(_platformSources.get(), _bannersHost.get(), clock, this);
  column->addWidget(_banners);
  _pages = new QStackedWidget(this);
  column->addWidget(_pages, 1);

  _toastLayer = new QWidget(this);
  _toastLayer->setObjectName(QStringLiteral("toasts"));
  _toastColumn = new QVBoxLayout(_toastLayer);
  _toastColumn->setContentsMargins(0, 0, 0, 0);
  _toastColumn->setSpacing(8);

  AppController& app = services.appController();
  _lastSignedIn = app.signedIn();
  connect(&_navigator, &ChangeNotifier::changed, this, &DesktopApp::showRoute);
  connect(&_toasts, &ChangeNotifier::changed, this, &DesktopApp::rebuildToasts);
  connect(&app, &ChangeNotifier::changed, this, &DesktopApp::onAppChanged);
  connect(&app.notice(), &ChangeNotifier::changed, this, &DesktopApp::takeNotice);
  showRoute();
  rebuildToasts();
  takeNotice();
  // From now on the gates refresh and the account events arrive while the
  // application is in the foreground.
  _gateLifecycle = std::make_unique<PlatformGateLifecycle>(_platformSources.get());
}

DesktopApp::~DesktopApp() {
  _toasts.dispose();
  // The banners read the sources, which go with the members before the child
  // widgets would.
  delete _banners;
}

void DesktopApp::showMessage(const QString& message, bool error) {
  if (error) {
    _toasts.error(message);
  } else {
    _toasts.show(message);
  }
}

void DesktopApp::finishBoot() {
  _booted = true;
  const bool signedIn = _services.appController().signedIn();
  _lastSignedIn = signedIn;
  if (signedIn) {
    _navigator.reset(ProjectsRoute{});
  } else {
    _navigator.reset(ConnectRoute{});
  }
}

void DesktopApp::showRoute() {
  const DesktopRoute& route = _navigator.current();
  QWidget* page = nullptr;
  if (holds<LaunchRoute>(route)) {
    auto* launch = new LaunchPage(_boot, std::nullopt, _pages);
    if (_platform) {
      QPointer<DesktopPlatform> platform = _platform;
      launch->setVersionSource([platform]() -> QCoro::Task<QString> {
        if (!platform) co_return QString();
        const QString version = co_await platform->applicationVersion();
        co_return version;
      });
    }
    page = launch;
  } else if (holds<ConnectRoute>(route)) {
    auto* connectPage = new ConnectPage(_services.appController(), _pages);
    QPointer<DesktopApp> self(this);
    connectPage->setOnSignedIn([self] {
      if (!self) return;
      self->_lastSignedIn = true;
      self->_navigator.reset(ProjectsRoute{});
      if (self->_platform) self->_platform->show();
    });
    connectPage->setOpenAddress([](const QUrl& address) { SystemBrowser().open(address); });
    page = connectPage;
  } else {
    page = new ProjectsPage(_services.appController(), _pages);
  }
  // Pages keep no state of their own, so the page of the route before goes.
  QWidget* previous = _page;
  _pages->addWidget(page);
  _pages->setCurrentWidget(page);
  _page = page;
  if (previous != nullptr) {
    _pages->removeWidget(previous);
    previous->deleteLater();
  }
}

void DesktopApp::onAppChanged() {
  const bool signedIn = _services.appController().signedIn();
  const bool wasSignedIn = std::exchange(_lastSignedIn, signedIn);
  if (!_booted || signedIn == wasSignedIn) return;
  const DesktopRoute& route = _navigator.current();
  if (!signedIn && !holds<LaunchRoute>(route) && !holds<ConnectRoute>(route)) {
    _navigator.reset(ConnectRoute{});
  } else if (signedIn && holds<ConnectRoute>(route)) {
    _navigator.reset(ProjectsRoute{});
  }
}

void DesktopApp::takeNotice() {
  AppController& app = _services.appController();
  const std::optional<QString> notice = app.notice().value();
  if (!notice) return;
  // A one-shot notice: shown once, then cleared for the next one.
  app.notice().set(std::nullopt);
  _toasts.show(*notice);
}

void DesktopApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeToasts();
}

void DesktopApp::placeToasts() {
  // Over the bottom of the window, centred, above the pages.
  const QSize hint = _toastLayer->sizeHint();
  const int width = std::max(0, std::min(this->width() - 48, std::max(hint.width(), 360)));
  _toastLayer->setGeometry((this->width() - width) / 2, height() - hint.height() - 24, width, hint.height());
  _toastLayer->raise();
}

QStringList DesktopApp::shownToasts() const {
  QStringList texts;
  for (const ToastMessage& toast : _toasts.toasts()) texts << toast.message;
  return texts;
}

void DesktopApp::rebuildToasts() {
  while (QLayoutItem* item = _toastColumn->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const ToastMessage& toast : _toasts.toasts()) {
    auto* line = new TextLabel(toast.message, {}, _toastLayer);
    line->setObjectName(toast.danger ? QStringLiteral("dangerToast") : QStringLiteral("toast"));
    line->setAlignment(Qt::AlignCenter);
    _toastColumn->addWidget(line);
  }
  _toastLayer->setVisible(!_toasts.toasts().isEmpty());
  _toastLayer->adjustSize();
  placeToasts();
}

QCoro::Task<QPointer<DesktopApp>> runDesktop(AppServices& services, DesktopPlatform* platform,
                                             BootController& boot, QWidget* host, Clock& clock) {
  QPointer<QWidget> guard(host);
  QPointer<BootController> bootGuard(&boot);
  QPointer<DesktopPlatform> platformGuard(platform);
  auto* app = new DesktopApp(services, platform, boot, clock, host);
  QPointer<DesktopApp> root(app);
  // In place of the launch view; the host's layout lays its one child out
  // edge to edge.
  if (QLayout* layout = host->layout()) {
    QList<QWidget*> replaced;
    for (int i = 0; i < layout->count(); ++i) {
      if (QWidget* widget = layout->itemAt(i)->widget(); widget != nullptr && widget != app)
        replaced << widget;
    }
    for (QWidget* widget : replaced) {
      layout->removeWidget(widget);
      widget->hide();
      widget->deleteLater();
    }
    layout->addWidget(app);
  }
  app->show();
  // The launch route keeps the launch page up while the boot finishes.
  co_await boot.run();
  if (!root || !bootGuard) co_return root;
  if (!boot.finished) {
    // The second phase failed and the launch page shows why, with Try again;
    // a start that came up hidden shows its window for it, as after a failed
    // first phase. The hand-over waits for the retry that completes the phase.
    if (platformGuard) platformGuard->show(true);
    const bool booted = co_await boot.untilFinished();
    if (!booted || !root) co_return root;
  }
  root->finishBoot();
  co_return root;
}

}  // namespace quorvel
