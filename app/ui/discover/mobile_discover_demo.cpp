// The thesis project's Discover on a phone or a tablet, over the demo world
// served in this process, for trying the Discover actions and looking at the
// cards by hand until the mobile shell shows the Discover screens:
//   build/dev/app/quorvel_mobile_discover_demo [--form phone|tablet] [--dark] [--open WORK] [--grab out.png
//   [--wait ms]]
// The header is a plain stand-in for the list's own; the cards, the detail,
// the actions, their toasts (the line at the bottom) and the texts are the
// screens' own.
// A tapped card opens its detail: beside the list on a tablet, in place of it
// on a phone (its back control returns). "Source record" opens the selected
// candidate's source. "Offline" turns the connection off
// for the write gate. With --grab it waits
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

  auto* title = new TextLabel(QStringLiteral("Discover"), discoverDemoText(22, 600));
  auto* header = new TextLabel(QString(), discoverDemoText(13, 400, &QuorvelTokens::inkSecondary));
  auto* rows = new TextLabel(QString(), discoverDemoText(13, 500));
  for (TextLabel* label : {title, header, rows}) label->setContentsMargins(16, 2, 16, 2);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(16, 4, 16, 4);
  QList<QPushButton*> tabButtons;
  for (const DiscoverTrackTab& track : discoverTrackTabs()) {
    auto* button = new QPushButton(track.label);
    const DiscoverTab tab = track.tab;
    QObject::connect(button, &QPushButton::clicked, [&controller, tab] { controller.setTab(tab); });
    buttons->addWidget(button);
    tabButtons << button;
  }
  auto* rescan = new QPushButton(QStringLiteral("Run again"));
  QObject::connect(rescan, &QPushButton::clicked, [&actions] { discoverFire(actions.rescan()); });
  auto* alert = new QPushButton(QStringLiteral("Alert"));
  QObject::connect(alert, &QPushButton::clicked, [&actions] { discoverFire(actions.toggleAlert()); });
  auto* offline = new QPushButton(QStringLiteral("Offline"));
  offline->setCheckable(true);
  QObject::connect(offline, &QPushButton::toggled, [&state](bool on) { state.online = !on; });
  auto* source = new QPushButton(QStringLiteral("Source record"));
  auto* filtersButton = new QPushButton(QStringLiteral("Filters"));
  QObject::connect(filtersButton, &QPushButton::clicked,
                   [&] { showDiscoverSheet(&window, discoverFilterSheet(controller, actions)); });
  auto* seedButton = new QPushButton(QStringLiteral("Seed"));
  QObject::connect(seedButton, &QPushButton::clicked, [&] {
    showDiscoverSheet(&window,
                      discoverSeedSheet(controller, QString(), [&controller](const DiscoverSeed& seed) {
                        // Choosing the current seed again changes nothing.
                        if (!discoverSameSeed(seed, controller.seed()))
                          discoverFire(controller.setSeed(seed));
                      }));
  });
  auto* tools = new QHBoxLayout;
  tools->setContentsMargins(16, 0, 16, 4);
  tools->addWidget(rescan);
  tools->addWidget(alert);
  tools->addWidget(offline);
  auto* moreTools = new QHBoxLayout;
  moreTools->setContentsMargins(16, 0, 16, 4);
  moreTools->addWidget(source);
  moreTools->addWidget(seedButton);
  moreTools->addWidget(filtersButton);

  auto* list = new DiscoverCardList;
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
    list->cardModel().setSelected(selected);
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
  list->setHandlers({[&](const Candidate& c) {
                       selected = c.workId();
                       list->cardModel().setSelected(selected);
                       refreshDetail();
                       if (!tablet) pages->setCurrentIndex(1);
                     },
                     [&actions](const Candidate& c) { discoverFire(actions.add(c)); },
                     [&actions](const Candidate& c) { discoverFire(actions.toggleShortlist(c)); },
                     [&actions](const Candidate& c) { discoverFire(actions.toggleDismiss(c)); },
                     [&actions](const Candidate& c) { actions.openInLibrary(c); }});

  QString toOpen = parser.value(openWork);
  QPointer<QWidget> emptyShown;
  auto* listColumn = new QWidget;
  auto* listLayout = new QVBoxLayout(listColumn);
  auto refresh = [&] {
    const DiscoverListPlan plan = discoverListPlan(controller, QString());
    if (!toOpen.isEmpty() && discoverFindWork(controller, toOpen)) {
      selected = std::exchange(toOpen, QString());
      list->cardModel().setSelected(selected);
      if (!tablet) pages->setCurrentIndex(1);
    }
    if (!plan.loaded) {
      header->setText(plan.loadError ? QStringLiteral("Discover could not load: ") + *plan.loadError
                                     : QStringLiteral("Loading…"));
      return;
    }
    QStringList top{plan.costLine, QStringLiteral("Look for papers like: ") + plan.seedLabel};
    if (!plan.seedSub.isEmpty()) top << plan.seedSub;
    top << plan.rankedLabel + (plan.changedFilters
                                   ? QStringLiteral(" · ") + discoverFiltersLabel(plan.changedFilters)
                                   : QString());
    if (plan.alertOn) top << QStringLiteral("Alert on for this search");
    header->setText(top.join(u'\n'));
    const auto& tracks = discoverTrackTabs();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      tabButtons[qsizetype(i)]->setText(tracks[i].label + QStringLiteral(" ") +
                                        QString::number(plan.count(tracks[i].tab)));
      tabButtons[qsizetype(i)]->setDefault(tracks[i].tab == plan.tab);
    }
    QStringList lines;
    if (plan.scanning) lines << plan.scanning->title + QStringLiteral(" · ") + plan.scanning->note;
    if (plan.closestNote) lines << *plan.closestNote;
    if (plan.stats) lines << *plan.stats;
    if (plan.bulk) lines << plan.bulk->label;
    rows->setText(lines.join(u'\n'));
    if (emptyShown) emptyShown->deleteLater();
    emptyShown = nullptr;
    if (plan.empty) {
      std::function<void()> act;
      if (plan.empty->action == DiscoverEmptyAction::loosen) {
        act = [&controller] { controller.setFilters(DiscoverFilters{}); };
      } else if (plan.empty->action) {
        act = [&actions] { discoverFire(actions.rescan()); };
      }
      emptyShown = discoverEmptyState(*plan.empty, act);
      listLayout->insertWidget(listLayout->indexOf(list), emptyShown);
    }
    list->cardModel().setBusy(controller.adding());
    list->cardModel().setCandidates(plan.cards ? controller.buckets().of(plan.tab) : QList<Candidate>());
    rescan->setEnabled(!plan.busy);
    alert->setEnabled(!controller.savingDigest());
    refreshDetail();
  };
  QObject::connect(&controller, &ChangeNotifier::changed, &window, refresh);

  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(title);
  listLayout->addWidget(header);
  listLayout->addLayout(tools);
  listLayout->addLayout(moreTools);
  listLayout->addLayout(buttons);
  listLayout->addWidget(rows);
  listLayout->addWidget(list, 1);
  if (tablet) {
    auto* split = new QHBoxLayout;
    listColumn->setFixedWidth(400);
    split->addWidget(listColumn);
    split->addWidget(pane, 1);
    column->addLayout(split, 1);
  } else {
    pages->addWidget(listColumn);
    pages->addWidget(pane);
    column->addWidget(pages, 1);
  }
  column->addWidget(toastLine);
  refresh();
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
