/*
 * Turns the state of a desktop window and of the application into the lifecycle the phone form
 * expects, and turns the start's arguments and drops into captures. The two lifecycle sources,
 * onApplicationState and eventFilter, meet in moveTo, which signals real changes only. Captures
 * wait in _waiting until startSharing is called, and from then on go straight to the share
 * service. Browser, clipboard, dialog and version requests are passed on to the host facilities.
 */
#include "ui/platform/linux_mobile_platform.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include "services/auth_service.h"
#include "services/share_service.h"

namespace quorvel {

LinuxMobilePlatform::LinuxMobilePlatform(std::unique_ptr<MobileHostFacilities> host, QWidget* window,
                                         ShareService& share, QStringList arguments, QObject* parent)
    : MobilePlatform(parent), _host(std::move(host)), _window(window), _share(share) {
  // Queued, not delivered: nobody can be listening while the constructor runs, so startSharing
  // hands it over later.
  if (const auto given = startShare(arguments)) _waiting.append(*given);
  // The cast gives null when there is no GUI application, and the lifecycle then follows the
  // window alone.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(application, &QGuiApplication::applicationStateChanged, this,
            &LinuxMobilePlatform::onApplicationState);
  if (_window) {
    _window->setAcceptDrops(true);
    _window->installEventFilter(this);
    // A window that is already minimised sends no change event for it, so the first state is set
    // here, without a signal.
    if (_window->isMinimized()) _lifecycle = MobileLifecycle::paused;
  }
}

LinuxMobilePlatform::~LinuxMobilePlatform() {
  // The window may be destroyed first; the QPointer is then null and there is no filter left to
  // remove.
  if (_window) _window->removeEventFilter(this);
}

std::optional<PendingCapture> LinuxMobilePlatform::startShare(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(shareArgument);
  // The first "--share" counts, and it needs a value after it: a list holding just "--share" gives
  // at = 0, and 0 + 1 >= 1 ends here.
  if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
  const QString value = arguments.at(at + 1);
  // Trimming serves the test for blank text only; text that passes is shared with its spaces kept.
  if (value.trimmed().isEmpty()) return std::nullopt;
  const QFileInfo file(value);
  // A relative path is made absolute here, so the capture does not depend on the working directory
  // when it is read later.
  if (file.isFile()) return PendingCapture{QString(), file.absoluteFilePath()};
  return PendingCapture{value, std::nullopt};
}

QList<PendingCapture> LinuxMobilePlatform::capturesOf(const QMimeData& data) {
  QList<PendingCapture> captures;
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls()) {
      if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        if (file.isFile()) captures.append(PendingCapture{QString(), file.absoluteFilePath()});
      } else if (isBrowserAddress(url)) {
        // A link dragged from a browser is shared as its text.
        captures.append(PendingCapture{url.toString(), std::nullopt});
      }
    }
    // Qt offers a list of links as text too: a folder or a missing file is
    // not shared as its path.
    return captures;
  }
  if (data.hasText() && !data.text().trimmed().isEmpty())
    captures.append(PendingCapture{data.text(), std::nullopt});
  return captures;
}

bool LinuxMobilePlatform::openWeb(const QUrl& address) {
  // Checked again here: nothing but a web address reaches the system.
  if (!isBrowserAddress(address)) return false;
  return _host->openBrowser(address);
}

void LinuxMobilePlatform::copyText(const QString& text) { _host->copyText(text); }

QCoro::Task<std::optional<QString>> LinuxMobilePlatform::saveFile(QByteArray bytes, QStringList extensions,
                                                                  QString suggestedName) {
  return _host->saveFile(std::move(bytes), std::move(extensions), std::move(suggestedName));
}

QCoro::Task<std::optional<QString>> LinuxMobilePlatform::pickImage() { return _host->pickImage(); }

QCoro::Task<QString> LinuxMobilePlatform::applicationVersion() { return _host->applicationVersion(); }

QCoro::Task<bool> LinuxMobilePlatform::biometricsSupported() { co_return false; }

QCoro::Task<bool> LinuxMobilePlatform::authenticate(QString) { co_return false; }

void LinuxMobilePlatform::leave() {
  // The lifecycle is not set here: the window's state change reaches eventFilter, which moves it
  // to hidden and then paused.
  if (_window) _window->showMinimized();
}

void LinuxMobilePlatform::startSharing() {
  if (_sharing) return;
  // Set before the loop, so a capture shared from within a delivery goes straight on instead of
  // into a queue that is not emptied again.
  _sharing = true;
  // The queue is emptied before the first delivery, so the loop runs over a list that nothing else
  // can change.
  const QList<PendingCapture> waiting = std::exchange(_waiting, {});
  for (const PendingCapture& capture : waiting) _share.deliver(capture);
}

void LinuxMobilePlatform::share(const PendingCapture& capture) {
  if (_sharing)
    _share.deliver(capture);
  else
    _waiting.append(capture);
}

void LinuxMobilePlatform::moveTo(MobileLifecycle state) {
  // The window and the application can report the same change, such as paused after minimising and
  // again on suspension; the second is dropped.
  if (state == _lifecycle) return;
  // Stored before the signal, so a slot that asks lifecycle() gets the new state.
  _lifecycle = state;
  emit lifecycleChanged(state);
}

void LinuxMobilePlatform::onApplicationState(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      moveTo(MobileLifecycle::resumed);
      break;
    case Qt::ApplicationInactive:
      // A minimised window stays paused while another program has the focus.
      if (_lifecycle != MobileLifecycle::paused) moveTo(MobileLifecycle::inactive);
      break;
    case Qt::ApplicationHidden:
      moveTo(MobileLifecycle::hidden);
      break;
    case Qt::ApplicationSuspended:
      moveTo(MobileLifecycle::paused);
      break;
  }
}

bool LinuxMobilePlatform::eventFilter(QObject* watched, QEvent* event) {
  // Once the window is gone the pointer is null and matches no watched object, so the cases below
  // can use _window unchecked.
  if (watched != _window.data()) return MobilePlatform::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::WindowStateChange: {
      const auto* change = static_cast<QWindowStateChangeEvent*>(event);
      // Old and new state are compared because this event also comes for other changes: going from
      // normal to maximised moves nothing.
      const bool wasMinimised = change->oldState().testFlag(Qt::WindowMinimized);
      const bool minimised = _window->isMinimized();
      if (minimised && !wasMinimised) {
        moveTo(MobileLifecycle::hidden);
        moveTo(MobileLifecycle::paused);
      } else if (!minimised && wasMinimised) {
        moveTo(MobileLifecycle::resumed);
      }
      break;
    }
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      // Qt sends moves and the drop only to a widget that accepted the enter, so the content is
      // judged already here.
      if (enter->mimeData() != nullptr && !capturesOf(*enter->mimeData()).isEmpty()) {
        enter->acceptProposedAction();
        return true;
      }
      break;
    }
    case QEvent::DragMove: {
      auto* move = static_cast<QDragMoveEvent*>(event);
      if (move->mimeData() != nullptr && !capturesOf(*move->mimeData()).isEmpty()) {
        move->acceptProposedAction();
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->mimeData() == nullptr) break;
      // Read afresh, as a file seen when the drag entered may have gone by now.
      const QList<PendingCapture> captures = capturesOf(*drop->mimeData());
      if (captures.isEmpty()) break;
      drop->acceptProposedAction();
      for (const PendingCapture& capture : captures) share(capture);
      return true;
    }
    default:
      break;
  }
  return MobilePlatform::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_linux_mobile_platform.cpp"
