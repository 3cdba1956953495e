#pragma once

// What the engine hands the application's entry. The application code
// (data/app.so) exports kAppEntrySymbol with C linkage and the AppEntry type;
// the engine calls it once, on the event loop, after the host has registered
// its plug-ins and channel handlers.

#include <QString>
#include <QStringList>

class QWidget;

namespace quorvel::engine {

class BinaryMessenger;

struct AppStart {
  QStringList arguments;  // the program's arguments after its name
  QString assetsPath;     // absolute
  // The engine's messenger: the application's only way to the host's and the
  // plug-ins' method channels. It lives as long as the view.
  BinaryMessenger* messenger = nullptr;
  // The view the application fills. Its window is the host's main window,
  // created hidden; the application shows it when it is ready.
  QWidget* view = nullptr;
};

// Answers 0 when the application started; any other value ends the event loop
// with that exit code.
using AppEntry = int (*)(const AppStart& start);
inline constexpr char kAppEntrySymbol[] = "quorvel_app_main";

}  // namespace quorvel::engine
