// The application's entry, called by the engine once the host has its window.
// Everything runs inside the error log's guarded scope, so an error that no
// handler takes is still recorded.

#include <QPointer>
#include <QWidget>

#include "data/windows_trust.h"
#include "desktop/coordinators/signed_in_slots.h"
#include "desktop/widgets/plain_editor/plain_spelling.h"
#include "engine/app_start.h"
#include "launch/launch_app.h"
#include "launch/native_launch.h"
#include "services/local_error_log.h"

namespace {

QCoro::Task<> startApplication(QPointer<QWidget> view, QStringList arguments, QString assetsPath,
                               quorvel::engine::BinaryMessenger* messenger) {
  quorvel::LocalErrorLog& log = quorvel::LocalErrorLog::instance();
  // Replaced for the life of the process; the previous hook is not put back.
  quorvel::installNativeErrorHandlers(log);
  quorvel::installUncaughtErrorHandler(log);
  quorvel::installSkippedElementReporter(log);
  // Added when the first TLS connection is made, off the event loop: the
  // system's certificate store is large, and a start that talks to a local
  // service, or to none, never needs it.
  quorvel::trustRootsBeforeFirstTls(quorvel::bundledRootsPem());
  quorvel::prepareViews(assetsPath);
  if (!view) co_return;

  quorvel::NativeLaunchOptions options;
  options.arguments = std::move(arguments);
  options.view = view;
  // The clipboard channel; the engine's messenger lives as long as the view.
  options.platform.messenger = messenger;
  // The block editor's spelling asks the host program over the same messenger.
  quorvel::nativePlainSpellChecker().setMessenger(messenger);
  options.startErrorLog = [] { quorvel::LocalErrorLog::instance().initialize(); };
  options.desktop.coordinators = quorvel::signedInCoordinatorSlots();
  // The size the system gives to text of size 14, from its text scaling.
  options.desktop.systemTextSize = [] { return 14.0 * quorvel::systemTextScale(); };
  // Lives as long as the view, which the host destroys before the process ends.
  auto* launch = new quorvel::NativeLaunch(std::move(options), view);
  QPointer<quorvel::NativeLaunch> guard(launch);
  co_await launch->run();
}

}  // namespace

extern "C" Q_DECL_EXPORT int quorvel_app_main(const quorvel::engine::AppStart& start) {
  if (start.view == nullptr || start.view->layout() == nullptr) return 1;
  // The log exists from the first line, before anything can fail.
  quorvel::LocalErrorLog& log = quorvel::LocalErrorLog::instance();
  QPointer<QWidget> view(start.view);
  const QStringList arguments = start.arguments;
  const QString assetsPath = start.assetsPath;
  quorvel::engine::BinaryMessenger* messenger = start.messenger;
  std::function<QCoro::Task<>()> body = [view, arguments, assetsPath, messenger]() {
    return startApplication(view, arguments, assetsPath, messenger);
  };
  // Runs on the event loop from here; the engine needs only the answer that
  // the start began.
  quorvel::runNativeGuarded(std::move(body), log);
  return 0;
}
