// Opens a paper of the demo world in the touch document view, over the demo
// service run in this process, for looking at it by hand until the mobile
// shell hosts the readers:
//   build/dev/app/quorvel_touch_reader_demo [--form phone|tablet] [--paper 2001]
//       [--project demo-thesis] [--tool select|highlight|underline|strike|pen|eraser] [--select]
//       [--dark] [--grab out.png] [--screen] [--anchor mark-id]
// --screen shows the tablet's whole reader screen (header, markup toolbar,
// annotation panel) in place of the bare document view.
// Marks and drawings go through the outbox as in the application; messages
// show in the status line. Paper 2101 (--project demo-seminar) belongs to a
// project its reader may only read.

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "data/clock.h"
#include "demo_harness.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_surface.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "ui/reader/reader_document_view.h"
#include "ui/reader/reader_screen.h"
#include "widgets/text_label.h"

namespace {

// Runs the whole reader screen in a window of its own and returns the exit code of the event loop.
// Unlike main(), which loads a reader first and hands it to the view, this gives the screen a host
// with a function to make its reader, and the screen is asked for that reader later.
int showReaderScreen(QApplication& app, const QCommandLineParser& parser,
                     const quorvel::demo::WindowOptions& shown, quorvel::demo::SignedInDemo& signedIn,
                     quorvel::ProjectSession& session, qint64 paperId, const QString& anchor,
                     const QString& tool) {
  using namespace quorvel;
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* status = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkSecondary});
  });
  status->setContentsMargins(16, 6, 16, 6);
  ReaderScreenHost host;
  // Captured by reference: the demo, the session and the id must outlive the screen, which is
  // deleted before this function returns.
  host.makeReader = [&] {
    return std::make_unique<ReaderController>(signedIn.api(), signedIn.app(), paperId, session);
  };
  host.session = &session;
  // The label is captured as a pointer and belongs to the window, so it is there as long as the
  // screen can report anything.
  host.showMessage = [status](const QString& text, bool error) {
    status->setText(error ? QStringLiteral("Error: ") + text : text);
  };
  host.toast = [status](const QString& text) { status->setText(text); };
  // There is nothing to go back to in this window, so the request is only written to the status
  // line.
  host.back = [status] { status->setText(QStringLiteral("Back to the paper")); };
  // The text is taken by value, so it lives in the coroutine itself and not in the caller. Nothing
  // is awaited; the co_return is what makes this a coroutine of the type the host wants.
  host.copyText = [](QString text) -> QCoro::Task<> {
    QGuiApplication::clipboard()->setText(text);
    co_return;
  };
  host.clock = &Clock::system();
  mobile::ReaderRoute route{paperId};
  // An empty option leaves the anchor unset, which is not the same as an anchor with an empty id.
  if (!anchor.isEmpty()) route.anchor = anchor;
  // The host is moved from here, so its callbacks have to be complete before this line.
  auto* screen = new ReaderScreen(std::move(host), route);
  column->addWidget(screen, 1);
  column->addWidget(status);
  // isSet() is asked so that this screen can have its own size, 1366 by 1024 and thus landscape,
  // when none is given. A value that is not a number becomes 0.
  const int width = parser.isSet(shown.width) ? parser.value(shown.width).toInt() : 1366;
  const int height = parser.isSet(shown.height) ? parser.value(shown.height).toInt() : 1024;
  window.resize(width, height);
  window.show();
  // "select" is missing on purpose of the lookup: it matches no entry, like any unknown name, and
  // the tool is left as it was.
  const QList<std::pair<QString, ReaderTool>> tools = {{"highlight", ReaderTool::highlight},
                                                       {"underline", ReaderTool::underline},
                                                       {"strike", ReaderTool::strike},
                                                       {"pen", ReaderTool::pen},
                                                       {"eraser", ReaderTool::eraser}};
  for (const auto& [name, value] : tools) {
    if (name != tool) continue;
    // A plain copy for the timer, which fires long after the loop's variables are gone.
    const ReaderTool chosen = value;
    // The screen loads on its own time, so this is a fixed wait and the reader is still checked
    // for null. With the screen as context, the timer does nothing once the screen is deleted.
    QTimer::singleShot(1500, screen, [screen, chosen] {
      screen->openMarkup();
      if (screen->reader()) chooseTool(*screen->reader(), chosen);
    });
  }
  if (parser.isSet(shown.grab)) {
    // Twice the delay of the tool timer, so the picture shows the tool already open. The
    // references stay good because app.exec() below keeps this function running until quit().
    QTimer::singleShot(3000, [&] {
      window.grab().save(parser.value(shown.grab));
      app.quit();
    });
  }
  const int code = app.exec();
  // The screen goes first, as its reader was made with the session that is disposed next. Left to
  // the window, it would be deleted only after that.
  delete screen;
  session.dispose();
  return code;
}

}  // namespace

// Reads the options, signs in to the demo service and opens the project, then shows either the
// whole screen or the bare document view. The setup waits for each answer in turn; the main event
// loop starts once the window stands.
int main(int argc, char** argv) {
  using namespace quorvel;
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(1024, 1366);
  const QCommandLineOption form(QStringLiteral("form"), QStringLiteral("phone or tablet"),
                                QStringLiteral("form"), QStringLiteral("tablet"));
  const QCommandLineOption paperOption(QStringLiteral("paper"), QStringLiteral("the paper to open"),
                                       QStringLiteral("id"), QStringLiteral("2001"));
  const QCommandLineOption projectOption(QStringLiteral("project"), QStringLiteral("the paper's project"),
                                         QStringLiteral("id"), QStringLiteral("demo-thesis"));
  const QCommandLineOption tool(QStringLiteral("tool"), QStringLiteral("the tool to open with"),
                                QStringLiteral("tool"), QStringLiteral("select"));
  const QCommandLineOption selectFirst(QStringLiteral("select"),
                                       QStringLiteral("select a passage of the first page"));
  const QCommandLineOption screenOption(QStringLiteral("screen"),
                                        QStringLiteral("the whole tablet reader screen"));
  const QCommandLineOption anchorOption(QStringLiteral("anchor"), QStringLiteral("the mark to open at"),
                                        QStringLiteral("id"));
  parser.addOptions(shown.all() + QList<QCommandLineOption>{form, paperOption, projectOption, tool,
                                                            selectFirst, screenOption, anchorOption});
  parser.addHelpOption();
  // Ends the program itself on --help or an unknown option, before the demo service is started.
  parser.process(app);
  // Applied before any widget is made.
  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));
  // Any other value, a misspelt one included, means the tablet.
  const bool phone = parser.value(form) == u"phone";

  // Declared before the sign-in and the session that are built on it, and so destroyed after them.
  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  demo::SignedInDemo signedIn(world);
  // An id that isn't a number becomes 0.
  const qint64 paperId = parser.value(paperOption).toLongLong();
  const QString projectId = parser.value(projectOption);
  // Runs a nested event loop until the reply is there, which lets main() stay plain sequential
  // code ahead of app.exec().
  const Project project = QCoro::waitFor(world.api.projects.get(projectId));
  ProjectSession session(signedIn.api(), signedIn.app(), project, projectId);
  // Branches off before the reader below is made, because the screen makes its own.
  if (parser.isSet(screenOption))
    return showReaderScreen(app, parser, shown, signedIn, session, paperId, parser.value(anchorOption),
                            parser.value(tool));
  ReaderController reader(signedIn.api(), signedIn.app(), paperId, session);
  QCoro::waitFor(reader.load());
  // The check comes after the load has finished. Without the PDF there is nothing to show, so the
  // reason goes to stderr and the exit code is 1, with no window opened.
  if (!reader.pdfBytes()) {
    std::fprintf(stderr, "paper %lld has no PDF here: %s\n", static_cast<long long>(paperId),
                 qPrintable(reader.error().value_or(QString())));
    return 1;
  }

  QWidget window;
  window.setWindowTitle(reader.paper() ? reader.paper()->title() : QStringLiteral("Reader"));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* status = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkSecondary});
  });
  status->setContentsMargins(16, 6, 16, 6);
  // The surface and the ink live on this stack and are handed to the view, so they must still
  // exist when it is deleted at the end.
  ReaderSurfaceController surface;
  InkSession ink;
  ReaderDocumentOptions options;
  options.form = phone ? mobile::FormFactor::phone : mobile::FormFactor::tablet;
  options.showMessage = [status](const QString& text, bool error) {
    status->setText(error ? QStringLiteral("Error: ") + text : text);
  };
  options.onOpenMark = [status](const AnnotationMark& mark) {
    status->setText(QStringLiteral("Open ") + mark.id());
  };
  options.onFail = [status](const QString& message) { status->setText(message); };
  options.onNote = [status] { status->setText(QStringLiteral("Composing a note")); };
  // On the tablet the comment callback stays empty.
  if (phone) {
    options.onComment = [status](const TextMark& mark) {
      status->setText(QStringLiteral("Comment on “") + mark.quote() + QStringLiteral("”"));
    };
  }
  auto* view = new ReaderDocumentView(reader, surface, ink, options);
  column->addWidget(view, 1);
  column->addWidget(status);
  const QString wanted = parser.value(tool);
  const QList<std::pair<QString, ReaderTool>> tools = {{"highlight", ReaderTool::highlight},
                                                       {"underline", ReaderTool::underline},
                                                       {"strike", ReaderTool::strike},
                                                       {"pen", ReaderTool::pen},
                                                       {"eraser", ReaderTool::eraser}};
  // No timer is needed here as in showReaderScreen(): the reader is loaded already. The default
  // "select" matches nothing and changes nothing.
  for (const auto& [name, value] : tools) {
    if (name == wanted) reader.toolsPart().setTool(value);
  }
  // Portrait in both forms, 390 by 844 for the phone and 1024 by 1366 for the tablet; width and
  // height can be overridden one by one.
  const int width = parser.isSet(shown.width) ? parser.value(shown.width).toInt() : (phone ? 390 : 1024);
  const int height = parser.isSet(shown.height) ? parser.value(shown.height).toInt() : (phone ? 844 : 1366);
  window.resize(width, height);
  window.show();
  if (parser.isSet(selectFirst)) {
    // Sets the selection directly on the reader, with a fixed quote and one rectangle on page 1,
    // so no drag is needed. The delay gives the view time to appear first.
    QTimer::singleShot(800, [&reader] {
      reader.selectionPart().setSelection(
          QStringLiteral("a passage"), {Json{{"page", 1}, {"x", 0.18}, {"y", 0.3}, {"w", 0.5}, {"h", 0.02}}},
          1);
    });
  }
  if (parser.isSet(shown.grab)) {
    // Later than the 800 of the selection, so a picture taken with both options shows it.
    QTimer::singleShot(2500, [&] {
      window.grab().save(parser.value(shown.grab));
      app.quit();
    });
  }
  const int code = app.exec();
  // Taken down from the top: the view uses the reader, and the reader was built on the session.
  // The window would delete the view too, but only after both were disposed.
  delete view;
  reader.dispose();
  session.dispose();
  return code;
}
