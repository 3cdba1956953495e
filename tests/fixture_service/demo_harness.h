#pragma once

// What the demo programs share: the window options every one takes and the
// look it starts in, the demo world served on loopback with a client and the
// facade over it, and the application's services signed in as the demo user.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "fixture_service.h"

namespace quorvel {

class AppController;
class AppServices;
class LocalStore;

namespace demo {

// --dark, --width W, --height H (the window's size when not given) and
// --grab out.png.
struct WindowOptions {
  WindowOptions(int defaultWidth, int defaultHeight);
  [[nodiscard]] QList<QCommandLineOption> all() const { return {dark, width, height, grab}; }

  QCommandLineOption dark;
  QCommandLineOption width;
  QCommandLineOption height;
  QCommandLineOption grab;
};

// The theme --dark asks for, with the fonts and icons of the built assets.
void applyLook(const QCommandLineParser& parser, const WindowOptions& options,
               const QString& assetsDirectory);

// The demo script on a port of its own (its addresses moved to that port),
// a client on it and the facade.
class DemoService {
 public:
  explicit DemoService(const std::string& scriptFile);

  [[nodiscard]] QString origin() const { return QString::fromStdString(service.origin()); }

  test::FixtureService service;
  ApiClient client;
  QuorvelApi api;
};

// The application's services as the program makes them, over a store in a
// temporary folder and the demo service, signed in as the demo user and
// initialised.
class SignedInDemo {
 public:
  explicit SignedInDemo(const DemoService& demo);
  ~SignedInDemo();
  SignedInDemo(const SignedInDemo&) = delete;
  SignedInDemo& operator=(const SignedInDemo&) = delete;

  [[nodiscard]] AppController& app() const;
  [[nodiscard]] QuorvelApi& api() const;
  [[nodiscard]] LocalStore& store() const;

 private:
  QTemporaryDir _support;
  std::shared_ptr<AppServices> _services;
};

}  // namespace demo
}  // namespace quorvel
