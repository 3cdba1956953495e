// Opens a comparison of the demo world's thesis project in the comparison
// view, over the demo service run in this process, for looking at it by hand
// until the Ask page hosts the view:
//   build/dev/app/quorvel_comparison_demo [--dark] [--width W] [--height H]
//       [--comparison cmp-thesis-1] [--kind table] [--read-only] [--grab out.png]
// Cell edits are saved and stick, runs are quoted and started (the price is
// shown in the status line), exports are written beside the program's working
// folder as comparison.csv or comparison.md.

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "demo_harness.h"
#include "desktop/pages/compare/comparison_view.h"
#include "features/compare/compare_controller.h"
#include "features/compare/compare_texts.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "state/session_host.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

// Reports a connection and one fixed signed-in user for the whole run, so the ProjectSession built
// over it needs no sign-in step.
class DemoSessionHost final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return true; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("demo-user"); }
};

// What the Ask page will do for the view, reduced to a status line.
class DemoHost : public QObject {
 public:
  // Both arguments are kept as references, so the controller and the label have to outlive this
  // object and each coroutine it starts.
  DemoHost(CompareController& controller, TextLabel& status) : _controller(controller), _status(status) {}

  void editCell(QString analysisId, qint64 paperId, QString key, QString value) {
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine's frame, while captures would live in a temporary closure that is gone by the
    // time the coroutine resumes.
    startDetached([](QPointer<DemoHost> self, QString a, qint64 p, QString k, QString v) -> QCoro::Task<> {
      CompareController& controller = self->_controller;
      Outcome<> saved = co_await capture(controller.updateCell(a, p, k, v));
      // The QPointer turns null when this object is destroyed during the wait, so it is tested
      // after each co_await and before the label is touched.
      if (!self) co_return;
      self->_status.setText(saved.ok() ? QStringLiteral("Cell saved") : apiErrorMessage(saved.error()));
    }(this, analysisId, paperId, key, value));
  }

  // Quotes first and starts at once with that same quote, without asking for confirmation. A rerun
  // id makes the quote and the button label count as a rerun and is then handed on to start().
  void run(QString runKind, Json runParameters, std::optional<QString> runRerunId) {
    // Needs an open comparison, because the result of current() is dereferenced unchecked. main()
    // leaves before showing the view when there is none. The id is read here, so a later change of
    // the current comparison does not redirect this run.
    const QString comparisonId = _controller.current()->id();
    startDetached([](QPointer<DemoHost> self, QString id, QString kind, Json parameters,
                     std::optional<QString> rerunId) -> QCoro::Task<> {
      CompareController& controller = self->_controller;
      // The parameters are passed by copy and not moved, since start() below needs them again.
      Outcome<AnalysisQuote> quoted =
          co_await capture(controller.quote(id, kind, rerunId.has_value(), parameters));
      if (!self) co_return;
      if (!quoted.ok()) {
        self->_status.setText(QStringLiteral("Could not quote this analysis. ") +
                              apiErrorMessage(quoted.error()));
        co_return;
      }
      self->_status.setText(quoteRunLabel(quoted.value(), rerunId.has_value()) + QStringLiteral(" · ") +
                            quotePayerLine(quoted.value()));
      // A successful start writes nothing, so the price stays in the status line. Only a failure
      // replaces it.
      Outcome<> started = co_await capture(controller.start({id, kind, parameters, quoted.value(), rerunId}));
      if (!self) co_return;
      if (!started.ok())
        self->_status.setText(QStringLiteral("Could not start the analysis. ") +
                              apiErrorMessage(started.error()));
    }(this, comparisonId, runKind, std::move(runParameters), std::move(runRerunId)));
  }

  void exportAs(QString chosen) {
    startDetached([](QPointer<DemoHost> self, QString format) -> QCoro::Task<> {
      CompareController& controller = self->_controller;
      Outcome<QByteArray> bytes = co_await capture(controller.exportBytes(format));
      if (!self) co_return;
      if (!bytes.ok()) {
        self->_status.setText(apiErrorMessage(bytes.error()));
        co_return;
      }
      // A bare file name resolves against the working folder. "markdown" gives comparison.md, and
      // any other format gives comparison.csv.
      QFile file(format == u"markdown" ? QStringLiteral("comparison.md") : QStringLiteral("comparison.csv"));
      // A write that returns fewer bytes than asked, or -1, counts as a failure just like a file
      // that cannot be opened. Opening with WriteOnly empties an earlier export of the same name.
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes.value()) != bytes.value().size()) {
        self->_status.setText(QStringLiteral("Could not write ") + file.fileName());
        co_return;
      }
      self->_status.setText(format == u"markdown" ? QStringLiteral("Exported to Markdown")
                                                  : QStringLiteral("Exported to CSV"));
    }(this, chosen));
  }

 private:
  CompareController& _controller;
  TextLabel& _status;
};

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  using namespace quorvel;
  // Has to exist before any widget is made, and the parser reads its arguments from it.
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(1100, 900);
  const QCommandLineOption comparison(QStringLiteral("comparison"), QStringLiteral("the comparison to open"),
                                      QStringLiteral("id"), QStringLiteral("cmp-thesis-1"));
  const QCommandLineOption kind(QStringLiteral("kind"), QStringLiteral("the result kind shown first"),
                                QStringLiteral("kind"));
  const QCommandLineOption readOnly(QStringLiteral("read-only"),
                                    QStringLiteral("a member who may only read"));
  parser.addOptions(shown.all() + QList<QCommandLineOption>{comparison, kind, readOnly});
  parser.addHelpOption();
  // Ends the program here for --help or an unknown option, so nothing below runs in those cases.
  parser.process(app);
  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));

  // The locals from here on build on one another: service, session, controller, window. C++
  // destroys them in reverse order, so each is gone before what it refers to.
  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  QuorvelApi& api = world.api;
  DemoSessionHost sessionHost;
  ProjectSession session(api, sessionHost, std::nullopt, QStringLiteral("demo-thesis"));
  CompareController controller(api, session);

  QWidget window;
  window.setWindowTitle(QStringLiteral("Comparison"));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* status = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkSecondary});
  });
  status->setContentsMargins(24, 6, 24, 6);
  DemoHost host(controller, *status);

  ComparisonView::Options options;
  // Read-only takes away commenting and spending together. Exporting stays possible, as it is set
  // without regard to the option.
  options.canComment = !parser.isSet(readOnly);
  options.canSpend = !parser.isSet(readOnly);
  options.canExport = true;
  options.menuCaption = QStringLiteral("COMPARISON");
  // Capturing host by reference works because it lives in main()'s frame, which stays in place
  // while the event loop runs.
  options.onEditCell = [&host](const QString& a, qint64 p, const QString& k, const QString& v) {
    host.editCell(a, p, k, v);
  };
  options.onRun = [&host](const QString& k, Json parameters, std::optional<QString> rerunId) {
    host.run(k, std::move(parameters), std::move(rerunId));
  };
  options.onExport = [&host](const QString& format) { host.exportAs(format); };
  // The page is optional: paper 12 with page 3 reads "Open paper 12 at page 3", and without a page
  // just "Open paper 12".
  options.onOpenPaper = [status](qint64 paperId, std::optional<qint64> page) {
    status->setText(QStringLiteral("Open paper %1%2")
                        .arg(paperId)
                        .arg(page ? QStringLiteral(" at page %1").arg(*page) : QString()));
  };
  options.onOpenLink = [status](const QString& url) {
    const QUrl address(url);
    // Links with a scheme other than http or https leave the status line as it was.
    if (address.scheme() == u"https" || address.scheme() == u"http")
      status->setText(QStringLiteral("Open ") + url);
  };

  const QString id = parser.value(comparison);
  // Runs an event loop until the selection has finished, so the check below sees its outcome
  // although app.exec() has not started yet.
  QCoro::waitFor(controller.select(id));
  if (!controller.current()) {
    std::fprintf(stderr, "the comparison %s did not open: %s\n", qPrintable(id),
                 qPrintable(controller.openError().value_or(QString())));
    return 1;
  }
  // Done before the view is built, so the view starts on the requested kind.
  if (parser.isSet(kind)) controller.selectKind(id, parser.value(kind));
  auto* view = new ComparisonView(controller, options);
  // The stretch of 1 gives the view all spare height and leaves the status line at its own.
  column->addWidget(view, 1);
  column->addWidget(status);
  window.resize(parser.value(shown.width).toInt(), parser.value(shown.height).toInt());
  window.show();

  if (parser.isSet(shown.grab)) {
    // The delay gives the event loop time to lay out and paint the window before the picture is
    // taken. The captured references stay valid because main() is still inside app.exec(). The
    // image format follows from the file name's ending.
    QTimer::singleShot(300, [&] {
      window.grab().save(parser.value(shown.grab));
      app.quit();
    });
  }
  const int code = app.exec();
  // The controller goes first because it was built over the session.
  controller.dispose();
  session.dispose();
  return code;
}
