// The library shape of the demo world's thesis project, for looking at it by
// hand before the overview page places it:
//   quorvel_library_shape [--dark] [--width W] [--height H] [--scope all|folder|tag] [--grab out.png]
// It serves the demo script from a fixture service of its own on a free
// loopback port and reads the project's analytics through the application's
// analytics controller. The scope buttons switch the analytics; the cards'
// links print what the overview page would open in the library. With --grab
// it waits for the analytics and the network's layout, saves the window and
// quits (QT_QPA_PLATFORM=offscreen without a display).

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "demo_harness.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/library_shape_charts.h"
#include "desktop/widgets/d_controls.h"
#include "features/graph/async_graph_layout.h"
#include "features/overview/analytics_controller.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

using namespace quorvel;

namespace {

const QString kProject = QStringLiteral("demo-thesis");

// The demo page around the charts: its frame, its title and status line.
struct ShapeDemoStyle {
  QMargins margins{32, 24, 32, 24};
  int spacing = 14;
  double titleSize = 18;
  int titleWeight = 600;
  double statusSize = 11;
};
constexpr ShapeDemoStyle kShapeDemoStyle;

// A scope of the switch: "all", "folder:<id>" or "tag:<name>".
struct Scope {
  std::optional<qint64> folderId;
  std::optional<QString> tag;
};

Scope scopeOf(const QString& key) {
  if (key.startsWith(u"folder:")) return {key.mid(7).toLongLong(), std::nullopt};
  if (key.startsWith(u"tag:")) return {std::nullopt, key.mid(4)};
  return {};
}

class Page : public QWidget {
 public:
  Page(AnalyticsController& controller, QWidget* parent = nullptr)
      : QWidget(parent), _controller(controller) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QuorvelTokens::of(this).canvas);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShapeDemoStyle.margins);
    column->setSpacing(kShapeDemoStyle.spacing);
    auto* title = new TextLabel(
        QStringLiteral("Library shape"),
        [](const QuorvelType& t) {
          return t.sans(kShapeDemoStyle.titleSize, {.weight = kShapeDemoStyle.titleWeight});
        },
        this);
    column->addWidget(title);
    _scopes = new DSegmented<QString>(
        {}, QStringLiteral("all"), [this](const QString& key) { choose(key); }, this);
    auto* bar = new QHBoxLayout();
    bar->addWidget(_scopes);
    bar->addStretch(1);
    column->addLayout(bar);
    _status = new TextLabel(
        {}, [](const QuorvelType& t) { return t.mono(kShapeDemoStyle.statusSize); }, this);
    column->addWidget(_status);
    auto* charts = new LibraryShapeCharts(
        controller,
        {[this](qint64 year) {
           opened(QStringLiteral("the library filtered to the published year %1").arg(year));
         },
         [this](const VenueBucket& venue) {
           opened(QStringLiteral("the library searched for “%1”").arg(venue.name));
         },
         [this](const AnalyticsAuthor& author) {
           opened(QStringLiteral("the library searched for “%1”").arg(author.name));
         }},
        this);
    column->addWidget(charts);
    column->addStretch(1);
    connect(&controller, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
  }

  void choose(const QString& key) {
    _scopes->setValue(key);
    const Scope scope = scopeOf(key);
    startDetached(_controller.setScope(scope.folderId, scope.tag));
  }

 private:
  void opened(const QString& where) {
    _opened = QStringLiteral("Opens ") + where;
    _status->setText(_opened);
    std::printf("opens %s\n", qPrintable(where));
    std::fflush(stdout);
  }

  void refresh() {
    QList<DOption<QString>> options{{QStringLiteral("all"), QStringLiteral("Whole project")}};
    for (const FolderOption& folder : _controller.folders())
      options.append({QStringLiteral("folder:%1").arg(folder.id), folderOptionText(folder).trimmed()});
    for (const QString& tag : _controller.tags()) options.append({QStringLiteral("tag:") + tag, u'#' + tag});
    if (options.size() != _optionCount) {
      _optionCount = int(options.size());
      _scopes->setOptions(options);
    }
    // The controller's scope, also the one it was started with.
    if (_controller.folderId()) {
      _scopes->setValue(QStringLiteral("folder:%1").arg(*_controller.folderId()));
    } else if (_controller.tag()) {
      _scopes->setValue(QStringLiteral("tag:") + *_controller.tag());
    } else {
      _scopes->setValue(QStringLiteral("all"));
    }
    QString state;
    if (_controller.loading())
      state = QStringLiteral("Loading the analytics of ") + _controller.folderLabel() + u'…';
    if (_controller.error()) state = *_controller.error();
    _status->setText(state.isEmpty() ? _opened : state);
  }

  AnalyticsController& _controller;
  DSegmented<QString>* _scopes;
  TextLabel* _status;
  QString _opened;
  int _optionCount = -1;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(1280, 900);
  const QCommandLineOption scope(QStringLiteral("scope"), QStringLiteral("all, folder or tag"),
                                 QStringLiteral("scope"), QStringLiteral("all"));
  parser.addOptions(shown.all() + QList<QCommandLineOption>{scope});
  parser.addHelpOption();
  parser.process(app);

  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));

  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  QuorvelApi& api = world.api;
  AnalyticsController controller(api, kProject);
  const QString chosen = parser.value(scope);
  if (chosen == u"folder") controller.setFolderId(302);
  if (chosen == u"tag") controller.setTag(QStringLiteral("maths"));

  QScrollArea window;
  window.setWidgetResizable(true);
  window.setFrameShape(QFrame::NoFrame);
  auto* page = new Page(controller);
  window.setWidget(page);
  window.resize(parser.value(shown.width).toInt(), parser.value(shown.height).toInt());
  window.setWindowTitle(QStringLiteral("Library shape · Thesis background"));
  window.show();
  startDetached(controller.load());

  if (parser.isSet(shown.grab)) {
    const QString out = parser.value(shown.grab);
    // The analytics, then the network's positions from the worker.
    auto* poll = new QTimer(&window);
    int ticks = 0;
    QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
      ++ticks;
      const bool ready = controller.analytics() && !controller.loading() && ticks > 20;
      if (!ready && ticks < 200) return;
      poll->stop();
      window.grab().save(out);
      std::printf("saved %s\n", qPrintable(out));
      app.quit();
    });
    poll->start(25);
  }
  return app.exec();
}
