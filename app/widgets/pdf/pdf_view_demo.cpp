// Opens a PDF file in the document view, for looking at it by hand:
//   quorvel_pdf_view <file.pdf> [--page N] [--zoom Z] [--dark] [--grab out.png]
// With --grab it waits until the visible pages are drawn sharp, saves the
// window to the file and quits (use QT_QPA_PLATFORM=offscreen without a display).

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>

#include <cstdio>

#include "widgets/pdf/pdf_document_view.h"

using namespace quorvel;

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
  parser.addOptions({pageOption, zoomOption, darkOption, grabOption});
  parser.addHelpOption();
  parser.process(app);
  if (parser.positionalArguments().isEmpty()) parser.showHelp(1);

  PdfViewStyle style;
  if (parser.isSet(darkOption)) style.backdrop = QColor(0x1E, 0x1D, 0x1C);
  PdfDocumentView view(nullptr, style);
  view.resize(900, 1000);
  view.setInverted(parser.isSet(darkOption));
  QFile file(parser.positionalArguments().first());
  if (!file.open(QIODevice::ReadOnly)) {
    view.showFailure(QStringLiteral("The file cannot be read."));
  } else {
    try {
      view.setDocument(PdfDocument::open(file.readAll()), parser.value(pageOption).toInt());
    } catch (const PdfOpenError& error) {
      view.showFailure(error.message());
    }
  }
  if (parser.isSet(zoomOption)) view.setZoom(parser.value(zoomOption).toDouble());
  view.setWindowTitle(parser.positionalArguments().first());
  view.show();

  if (parser.isSet(grabOption)) {
    const QString out = parser.value(grabOption);
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&view, out] {
      if (!view.settled()) return;
      const bool saved = view.grab().save(out);
      std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
      QApplication::exit(saved ? 0 : 1);
    });
    poll->start(50);
  }
  return QApplication::exec();
}
