#pragma once

// What the widget tests of the paper's content tabs share: a signed-in app
// stack over the fixture service, a project session, its library and one
// paper's detail controller, and a host that records what the views asked of
// it (addresses opened, messages shown, files saved).

#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/link_target.h"
#include "state/project_session.h"
#include "test_support.h"

namespace quorvel::test {

// A paper record from its JSON text.
inline Paper paperOf(const std::string& json) { return Paper::fromJson(Json::parse(json)); }

class RecordingHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl& address) override {
    opened.append(address);
    return true;
  }
  void showMessage(const QString& text, const MessageOptions& options) override {
    (options.error ? errors : messages).append(text);
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray, QStringList) override {
    saved.append(suggestedName);
    co_return saveAnswer;
  }

  QList<QUrl> opened;
  QStringList messages;
  QStringList errors;
  QStringList saved;
  std::optional<QString> saveAnswer;
};

class PaperContentTest : public ServiceTest, public AppStack {
 protected:
  PaperContentTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    await(app->initialize());
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    session->setControllerInputs(*app, host);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
  }
  void TearDown() override {
    window.reset();
    if (detail) detail->dispose();
    library->dispose();
    session->dispose();
  }

  PaperDetailController& paper(Json json = Json{{"id", 1}, {"project_id", "p1"}, {"title", "Alpha"}}) {
    detail = std::make_unique<PaperDetailController>(quorvelApi, *app, host, *library,
                                                     Paper::fromJson(std::move(json)), *session);
    return *detail;
  }
  // A window `width` wide holding `view` at its top.
  template <class View>
  View* place(View* view, int width = 720, int height = 720) {
    window = std::make_unique<QWidget>();
    window->resize(width, height);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    view->setParent(window.get());
    column->addWidget(view);
    column->addStretch(1);
    window->show();
    return view;
  }
  // Shows a fresh view at each width, light and dark, and once it is
  // `ready` saves it as `name`_width_light / _dark, as high as it needs.
  void screens(const QString& name, const QList<int>& widths, const std::function<void(int width)>& show,
               const std::function<bool()>& ready) {
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
      applyApplicationTheme(buildDesktopTheme(brightness, {}));
      for (int width : widths) {
        window.reset();
        if (detail) detail->dispose();
        show(width);
        ASSERT_TRUE(waitUntil(ready)) << width;
        window->resize(width, window->sizeHint().height() + 40);
        QCoreApplication::processEvents();
        saveScreen(window.get(), QStringLiteral("%1_%2_%3")
                                     .arg(name)
                                     .arg(width)
                                     .arg(brightness == Brightness::dark ? "dark" : "light"));
        settle();
      }
    }
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  }
  void settle() {
    ASSERT_TRUE(waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    QCoreApplication::processEvents();
  }

  QuorvelApi quorvelApi{client};
  RecordingHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailController> detail;
  std::unique_ptr<QWidget> window;
};

}  // namespace quorvel::test
