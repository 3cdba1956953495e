#pragma once

// The rules of the compiled-PDF preview that need no window: the zoom steps, the zoom that fits a page's
// width, the name of a page's paper size, and the texts of a compile's problems and failures.

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "models/writing_history.h"

namespace quorvel {

// The only zooms the buttons and keys give besides fit.
inline constexpr std::array<double, 10> zoomSteps{0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};

enum class PreviewZoomKey { zoomIn, zoomOut, fit };

// The next step above (direction +1) or below (-1) `zoom`, none past the ends.
std::optional<double> stepZoom(int direction, double zoom);
// "A4", "Letter", ... for either orientation, else "600×800 pt".
QString paperLabel(double width, double height);
// The zoom that fits a page `pageWidth` points wide into a view `viewWidth`
// pixels wide, with the page margins on both sides.
double fitZoom(double viewWidth, double pageWidth, bool fullView);

// "2 errors, 1 warning"; empty when both counts are 0.
QString compileSummary(qint64 errors, qint64 warnings);

// What the preview knows of the open writing's compile.
struct PreviewFacts {
  std::optional<CompileStatus> status;
  bool requestInFlight = false;
  std::optional<QString> compileError;  // the compile request itself failed
  bool pdfHeld = false;
  bool engineAvailable = true;
  std::optional<QString> engineMessage;
};

[[nodiscard]] bool previewCompiling(const PreviewFacts& facts);
// The engine's message, or a fallback, when it cannot build this writing.
[[nodiscard]] std::optional<QString> previewEngineMessage(const PreviewFacts& facts);
// The failure banner's text, none when no banner shows.
[[nodiscard]] std::optional<QString> previewBanner(const PreviewFacts& facts);
// The body text shown while no PDF is held.
[[nodiscard]] QString previewEmptyText(const PreviewFacts& facts);

}  // namespace quorvel
