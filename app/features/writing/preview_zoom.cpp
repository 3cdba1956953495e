/*
 * Works out zoom factors, paper names and status texts for the PDF preview from plain values,
 * keeping no state between calls. The message functions read one set of facts and share the tests
 * for a running compile and a missing engine, so banner and body text follow the same rules.
 */
#include "features/writing/preview_zoom.h"

#include <algorithm>
#include <cmath>

#include "features/writing/writing_texts.h"

namespace quorvel {

std::optional<double> stepZoom(int direction, double zoom) {
  if (direction > 0) {
    for (const double step : zoomSteps) {
      // The tolerance keeps a zoom already on a step from returning that step again. From a fitted
      // 0.8, up gives 0.9 and down gives 0.75.
      if (step > zoom + 0.001) return step;
    }
    return std::nullopt;
  }
  for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it) {
    if (*it < zoom - 0.001) return *it;
  }
  return std::nullopt;
}

QString paperLabel(double width, double height) {
  struct Paper {
    const char* name;
    double width;
    double height;
  };
  static constexpr Paper papers[] = {{"A4", 595.28, 841.89},
                                     {"Letter", 612, 792},
                                     {"Legal", 612, 1008},
                                     {"A5", 419.53, 595.28},
                                     {"A3", 841.89, 1190.55}};
  // Sorting the sides lets one table entry serve portrait and landscape.
  const double shortSide = std::min(width, height);
  const double longSide = std::max(width, height);
  for (const Paper& paper : papers) {
    if (std::abs(paper.width - shortSide) < 2 && std::abs(paper.height - longSide) < 2)
      return QString::fromLatin1(paper.name);
  }
  return QStringLiteral("%1\u00D7%2 pt").arg(std::lround(width)).arg(std::lround(height));
}

double fitZoom(double viewWidth, double pageWidth, bool fullView) {
  // The negated test also catches a NaN width, which `pageWidth <= 0` would let through.
  if (!(pageWidth > 0) || !std::isfinite(viewWidth)) return 1.0;
  // A 612 point page in a 656 pixel view gives 654 / 654, a zoom of 1.0.
  const double fit = (viewWidth - 2) / (pageWidth + 42);
  return std::max(0.3, std::min(fit, fullView ? 1.5 : 2.0));
}

QString compileSummary(qint64 errors, qint64 warnings) {
  QStringList parts;
  if (errors > 0) parts << countedNoun(errors, QStringLiteral("error"));
  if (warnings > 0) parts << countedNoun(warnings, QStringLiteral("warning"));
  return parts.join(QStringLiteral(", "));
}

bool previewCompiling(const PreviewFacts& facts) {
  return facts.requestInFlight || (facts.status && facts.status->running());
}

std::optional<QString> previewEngineMessage(const PreviewFacts& facts) {
  if (facts.engineAvailable) return std::nullopt;
  return facts.engineMessage.value_or(
      QStringLiteral("Quorvel cannot build a PDF of this writing on this server."));
}

std::optional<QString> previewBanner(const PreviewFacts& facts) {
  const bool failed = facts.status && facts.status->status() == u"failed";
  const std::optional<QString> engine = previewEngineMessage(facts);
  // A failed request opens the banner by itself just when a PDF is held; otherwise the empty
  // preview's text carries it.
  if (!failed && !engine && !(facts.pdfHeld && facts.compileError)) return std::nullopt;
  if (facts.compileError) return facts.compileError;
  if (engine) return engine;
  // From here on the status is present and "failed", as the other reasons have returned.
  const std::optional<QString> error = facts.status ? facts.status->error() : std::nullopt;
  if (!facts.pdfHeld)
    return QStringLiteral("The compile failed: ") + error.value_or(QStringLiteral("see the log")) + u'.';
  return QStringLiteral("Showing the last good PDF. This compile failed: ") +
         error.value_or(countedNoun(facts.status ? facts.status->errorCount() : 0, QStringLiteral("error"))) +
         u'.';
}

QString previewEmptyText(const PreviewFacts& facts) {
  if (previewCompiling(facts)) return QStringLiteral("Compiling your writing\u2026");
  if (facts.compileError) return *facts.compileError;
  return QStringLiteral("No PDF yet. Compile the writing to see it here.");
}

}  // namespace quorvel
