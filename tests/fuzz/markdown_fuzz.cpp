// The Markdown view over any text: built, laid out at two widths and painted,
// beside the text functions it shares with lists and cards. Notes and answers
// come from other members, so no text may crash the program.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz_target.h"
#include "widgets/markdown_text.h"
#include "widgets/markdown_view.h"

namespace quorvel {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "markdown_fuzz";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Lays any formula out as a small box, so the path that puts images into the
// text runs is taken too.
class BoxTexRenderer final : public TexRenderer {
 public:
  std::optional<QImage> render(const QString& tex, bool display, const QFont&, const QColor&) override {
    QImage image(display ? 40 : 12, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(tex.size() % 2 ? Qt::black : Qt::gray);
    return image;
  }
};

void run(const QString& markdown) {
  application();
  static const auto tex = std::make_shared<BoxTexRenderer>();
  LoadAsset load = [](const QString&) -> QCoro::Task<QByteArray> { co_return QByteArray("not an image"); };
  {
    QuorvelMarkdown view(markdown, {}, {}, true, load);
    view.setTexRenderer(tex);
    view.show();
    for (int width : {360, 90}) {
      view.resize(width, view.heightForWidth(width));
      QImage image(view.size().boundedTo(QSize(2000, 4000)).expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
      QPainter painter(&image);
      view.render(&painter);
    }
    (void)view.plainText();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  (void)noteExcerpt(markdown);
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Notes run long, so any size is taken. While fuzzing, the time an input
  // may take grows with its size, and a note that takes longer is a finding
  // like a crash (a layout that grows faster than its text freezes the
  // program); QUORVEL_FUZZ_BUDGET_SCALE widens the budget on a slow machine.
  // Replaying the corpus checks no time: speed is measured in bench/.
#ifndef QUORVEL_FUZZING
  quorvel::run(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  return 0;
#else
  static const double scale = [] {
    bool ok = false;
    const double value = qEnvironmentVariable("QUORVEL_FUZZ_BUDGET_SCALE").toDouble(&ok);
    return ok && value > 0 ? value : 1.0;
  }();
  const auto budget =
      std::chrono::duration<double, std::milli>(scale * (500.0 + 2.0 * double(size) / 1024.0));
  const auto started = std::chrono::steady_clock::now();
  quorvel::run(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  if (took > budget) {
    std::fprintf(stderr, "markdown_fuzz: %zu bytes took %.0f ms, over the budget of %.0f ms\n", size,
                 took.count(), budget.count());
    std::abort();
  }
  return 0;
#endif
}
