// Opens a PDF file in the document view, for looking at it by hand:
//   quorvel_pdf_view <file.pdf> [--page N] [--zoom Z] [--dark] [--twice] [--grab out.png]
// The file is read and opened off the event loop through the document
// registry, as the application's pages open theirs; --twice shows it in a
// second view that shares the one open document.
// With --grab it waits until the visible pages are drawn sharp, saves the
// window to the file and quits (use QT_QPA_PLATFORM=offscreen without a display).

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "data/pdf/pdf_document_registry.h"
#include "data/store/background_task.h"
#include "widgets/pdf/pdf_document_view.h"

using namespace quorvel;

namespace {

QCoro::Task<QByteArray> readFile(QString path) {
  auto work = [path] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw std::runtime_error("the file cannot be read");
    }
    return file.readAll();
  };
  QByteArray bytes = co_await runInBackground(std::move(work));
  co_return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the PDF to show"));
  const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("opening page"),
                                      QStringLiteral("n"), QStringLiteral("1"));
  const QCommandLineOption zoomOption(QStringLiteral("zoom"), QStringLiteral("zoom"), QStringLiteral("z"));
  const QCommandLineOption darkOption(QStringLiteral("dark"),
                                      QStringLiteral("pages drawn for night reading"));
  const QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("save a screenshot and quit"),
                                      QStringLiteral("png"));
  const QCommandLineOption twiceOption(QStringLiteral("twice"),
                                       QStringLiteral("a second view sharing the open document"));
  parser.addOptions({pageOption, zoomOption, darkOption, twiceOption, grabOption});
  parser.addHelpOption();
  parser.process(app);
  if (parser.positionalArguments().isEmpty()) parser.showHelp(1);

  PdfViewStyle style;
  if (parser.isSet(darkOption)) style.backdrop = QColor(0x1E, 0x1D, 0x1C);
  PdfDocumentView view(nullptr, style);
  view.resize(900, 1000);
  view.setInverted(parser.isSet(darkOption));
  const QString path = parser.positionalArguments().first();
  const int openingPage = parser.value(pageOption).toInt();
  PdfDocumentRegistry registry;
  const PdfSource source = PdfSource::file(path);
  const PdfDocumentRegistry::Loader load = [path] { return readFile(path); };
  // The zoom waits for the document: a view without pages has nothing to zoom.
  if (parser.isSet(zoomOption)) {
    const double zoom = parser.value(zoomOption).toDouble();
    QObject::connect(&view, &PdfDocumentView::documentReady, &view, [&view, zoom] { view.setZoom(zoom); });
  }
  view.showOpened(registry.acquire(source, load), openingPage);
  view.setWindowTitle(path);
  view.show();

  std::unique_ptr<PdfDocumentView> second;
  if (parser.isSet(twiceOption)) {
    second = std::make_unique<PdfDocumentView>(nullptr, style);
    second->resize(600, 800);
    second->setInverted(parser.isSet(darkOption));
    second->setWindowTitle(path + QStringLiteral(" (second view)"));
    // Joins the open under way: the file is read and parsed once.
    second->showOpened(registry.acquire(source, load), openingPage);
    second->show();
  }

  if (parser.isSet(grabOption)) {
    const QString out = parser.value(grabOption);
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&view, out] {
      if (view.opening() || (!view.failure() && !view.settled())) return;
      const bool saved = view.grab().save(out);
      std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
      QApplication::exit(saved ? 0 : 1);
    });
    poll->start(50);
  }
  return QApplication::exec();
}
