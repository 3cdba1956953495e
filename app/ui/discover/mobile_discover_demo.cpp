// The thesis project's Discover on a phone or a tablet, over the demo world
// served in this process, for trying the Discover actions and looking at the
// screens by hand without signing in:
//   build/dev/app/quorvel_mobile_discover_demo [--form phone|tablet] [--dark] [--open WORK] [--grab out.png
//   [--wait ms]]
// The list, the cards, the detail, the sheets, the actions, their toasts (the
// line at the bottom) and the texts are the screens' own; `make run
// FORM=phone|tablet` shows the same screens inside the shell.
// A tapped card opens its detail: beside the list on a tablet, in place of it
// on a phone (its back control returns). "Source record" opens the selected
// candidate's source. "Offline" turns the connection off for the write gate. With --grab it waits
// for the first view, saves the window and quits (QT_QPA_PLATFORM=offscreen
// without a display).

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "demo_harness.h"
#include "design/colour_ref.h"
#include "design/quorvel_tokens.h"
#include "features/discover/discover_actions.h"
#include "features/discover/discover_list_plan.h"
#include "features/projects/project_controllers.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/session_host.h"
#include "ui/discover/discover_card_list.h"
#include "ui/discover/discover_detail.h"
#include "ui/discover/discover_list.h"
#include "ui/discover/discover_sheets.h"
#include "ui/kit/lists.h"
#include "widgets/discover_scan_confirmation.h"
#include "widgets/text_label.h"

namespace quorvel::mobile {
namespace {

class DiscoverDemoState final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return online; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("demo-user"); }
  bool online = true;
};

// Toasts as a line at the bottom; the browser as a printed address.
class DiscoverDemoHost final : public AppHost {
 public:
  explicit DiscoverDemoHost(TextLabel& line) : _line(line) {}
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl& address) override {
    std::printf("open in the browser: %s\n", qPrintable(address.toString()));
    show(QStringLiteral("Opened ") + address.toString());
    return true;
  }
  void showMessage(const QString& text, const MessageOptions& options) override {
    show((options.error ? QStringLiteral("⚠ ") : QString()) + text);
  }
  void notify(const QString& title, const QString& text, bool error) override {
    show((error ? QStringLiteral("⚠ ") : QString()) + title + QStringLiteral(" — ") + text);
  }
  using AppHost::showMessage;
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }

 private:
  void show(const QString& text) {
    std::printf("toast: %s\n", qPrintable(text));
    _line.setText(text);
  }
  TextLabel& _line;
};

StyleFn discoverDemoText(double size, int weight = 400, ColourRef colour = &QuorvelTokens::ink) {
  return [=](const QuorvelType& type) {
    return type.sans(size, {.colour = colour.resolve(type.tokens()), .weight = weight});
  };
}

}  // namespace
}  // namespace quorvel::mobile

int main(int argc, char** argv) {
  using namespace quorvel;
  using namespace quorvel::mobile;
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(390, 844);
  const QCommandLineOption form(QStringLiteral("form"), QStringLiteral("phone or tablet"),
                                QStringLiteral("form"), QStringLiteral("phone"));
  const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("milliseconds before the grab"),
                                QStringLiteral("ms"), QStringLiteral("2500"));
  const QCommandLineOption openWork(QStringLiteral("open"),
                                    QStringLiteral("the work whose detail opens once listed"),
                                    QStringLiteral("work id"));
  parser.addOptions(shown.all() + QList<QCommandLineOption>{form, wait, openWork});
  parser.addHelpOption();
  parser.process(app);
  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));
  const bool tablet = parser.value(form) == u"tablet";

  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  DiscoverDemoState state;
  ProjectSession session(world.api, state, std::nullopt, QStringLiteral("demo-thesis"));
  session.open();

  QWidget window;
  window.setWindowTitle(QStringLiteral("Discover"));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 12, 0, 8);
  auto* toastLine = new TextLabel(QString(), discoverDemoText(12, 400, &QuorvelTokens::inkSecondary));
  toastLine->setContentsMargins(16, 4, 16, 4);
  DiscoverDemoHost host(*toastLine);

  DiscoverController& controller = discoverControllerFor(ProjectControllers(session), std::nullopt);
  DiscoverActions::Form actionsForm;
  actionsForm.confirmScan = [&window](qint64 cost) { return confirmDiscoverScan(&window, cost); };
  actionsForm.openPaper = [&host](qint64 paperId) {
    host.showMessage(QStringLiteral("Would open paper ") + QString::number(paperId) +
                     QStringLiteral(" on the Discover tab"));
  };
  const DiscoverActions actions(controller, host, state, actionsForm);
  discoverToastScanResults(controller, &window, host);

  // Demo tools: the connection, and the selected candidate's source record.
  auto* offline = new QPushButton(QStringLiteral("Offline"));
  offline->setCheckable(true);
  QObject::connect(offline, &QPushButton::toggled, [&state](bool on) { state.online = !on; });
  auto* source = new QPushButton(QStringLiteral("Source record"));
  auto* tools = new QHBoxLayout;
  tools->setContentsMargins(16, 0, 16, 4);
  tools->addWidget(offline);
  tools->addWidget(source);
  tools->addStretch(1);

  auto* list = new DiscoverList(controller, actions, host, QStringLiteral("Thesis background"));
  QString selected;
  // The detail region: the candidate's detail, or the empty state of the form.
  auto* pane = new QStackedWidget;
  auto* empty =
      tablet ? new TEmpty(icons::inbox, QStringLiteral("Pick a result"),
                          QStringLiteral("Why it surfaced, the passage that matched and how it links "
                                         "into your library show here."))
             : new TEmpty(icons::inbox, QStringLiteral("This result is no longer listed"),
                          QStringLiteral("A newer scan replaced it. Go back to see what Discover found."));
  pane->addWidget(empty);
  auto* pages = new QStackedWidget;
  QPointer<DiscoverDetail> shownDetail;
  std::function<void()> refreshDetail;
  auto leave = [&] {
    selected.clear();
    list->setSelectedWorkId(selected);
    if (!tablet) pages->setCurrentIndex(0);
    refreshDetail();
  };
  refreshDetail = [&] {
    const auto candidate = discoverFindWork(controller, selected);
    if (shownDetail && candidate && shownDetail->candidate().workId() == selected) {
      shownDetail->update(*candidate);
      return;
    }
    if (shownDetail) shownDetail->deleteLater();
    shownDetail = nullptr;
    if (!candidate) {
      pane->setCurrentWidget(empty);
      return;
    }
    DiscoverDetail::Callbacks callbacks;
    if (!tablet) callbacks.onBack = leave;
    callbacks.onDismissed = leave;
    callbacks.onPickFolder = [&](const Candidate& c) {
      showDiscoverSheet(&window, discoverFolderSheet(controller, c));
    };
    shownDetail = new DiscoverDetail(controller, actions, *candidate, callbacks);
    pane->addWidget(shownDetail);
    pane->setCurrentWidget(shownDetail);
  };
  QObject::connect(source, &QPushButton::clicked, [&] {
    if (const auto candidate = discoverFindWork(controller, selected)) actions.openSource(*candidate);
  });
  const auto open = [&](const QString& workId) {
    selected = workId;
    list->setSelectedWorkId(selected);
    refreshDetail();
    if (!tablet) pages->setCurrentIndex(1);
  };
  list->setOnOpen([&](const Candidate& c) { open(c.workId()); });

  QString toOpen = parser.value(openWork);
  QObject::connect(&controller, &ChangeNotifier::changed, &window, [&] {
    if (!toOpen.isEmpty() && discoverFindWork(controller, toOpen)) open(std::exchange(toOpen, QString()));
    refreshDetail();
  });

  if (tablet) {
    auto* split = new QHBoxLayout;
    list->setFixedWidth(400);
    split->addWidget(list);
    split->addWidget(pane, 1);
    column->addLayout(split, 1);
  } else {
    pages->addWidget(list);
    pages->addWidget(pane);
    column->addWidget(pages, 1);
  }
  column->addLayout(tools);
  column->addWidget(toastLine);
  window.resize(tablet ? 1366 : parser.value(shown.width).toInt(),
                tablet ? 1024 : parser.value(shown.height).toInt());
  window.show();

  if (parser.isSet(shown.grab)) {
    QTimer::singleShot(parser.value(wait).toInt(), [&] {
      window.grab().save(parser.value(shown.grab));
      app.quit();
    });
  }
  const int code = app.exec();
  session.dispose();
  return code;
}
