#pragma once

// What closing the main window means. While a user is signed in, the
// preference to keep syncing in the tray is on and this system has a tray,
// closing only hides the window and the application keeps working there.
// Otherwise closing quits, and quitting first stores every unsaved writing
// edit on this computer; when one cannot be stored the application stays
// open and says so. It also brings a hidden window back when the sign-in is
// lost, so the user sees the connect page instead of an application that
// silently stopped working in the tray.

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

namespace quorvel {

class DesktopServices;
enum class WindowEventKind;

class WindowCloseCoordinator : public QObject {
  Q_OBJECT

 public:
  static inline const QString unsavedEditsMessage = QStringLiteral(
      "Writing edits are not stored on this computer yet. Keep the app open and retry saving before "
      "quitting.");
  using BeforeExit = std::function<QCoro::Task<>()>;

  explicit WindowCloseCoordinator(DesktopServices& services, QObject* parent = nullptr);

  // Turns close prevention on, follows the window's close requests and the
  // sign-in, and shows a window that started hidden with nobody signed in.
  QCoro::Task<> start();
  // Hides to the tray or quits, as above.
  QCoro::Task<> requestClose();
  // Quits once pending edits are stored; `beforeExit` runs after that and a
  // failure of it stops the quit before anything is torn down and reaches the
  // caller.
  QCoro::Task<> quit(BeforeExit beforeExit = {});
  QCoro::Task<> showWindow();

  [[nodiscard]] bool active() const { return _active; }

 private:
  void onCore();
  void onWindowEvent(WindowEventKind kind);
  QCoro::Task<> revealCheck();

  DesktopServices& _services;
  bool _active = false;
  bool _lastSignedIn = false;
  bool _revealing = false;
  QMetaObject::Connection _coreConnection;
};

}  // namespace quorvel
