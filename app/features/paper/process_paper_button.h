#pragma once

// The "Process" button of a paper waiting for credits: its price, whether it
// can be pressed and, when not, why. The rule is decided here once, from the
// paper, the project and the application's state, so that every surface that
// offers the button (the library's rows on the desktop, the phone's list)
// shows and allows the same; each surface only paints the face.

#include <QString>

#include <optional>

#include "models/paper.h"
#include "models/project.h"

namespace quorvel {

class CreditCatalogue;

struct ProcessPaperButtonFace {
  // The credits still due for the paper; none while the price is unknown.
  std::optional<qint64> cost;
  bool pressable = false;
  bool busy = false;
  QString tooltip;

  // Whether a press now starts the processing: a press while one runs, or
  // when the button is disabled, does nothing.
  [[nodiscard]] bool canPress() const { return pressable && !busy; }

  friend bool operator==(const ProcessPaperButtonFace&, const ProcessPaperButtonFace&) = default;
};

// The face for the paper in the project as the application stands: online,
// the price catalogue when loaded, and whether a press of it is under way.
ProcessPaperButtonFace processPaperButtonFace(const Paper& paper, bool online,
                                              const std::optional<Project>& project,
                                              const std::optional<CreditCatalogue>& catalogue, bool busy);

}  // namespace quorvel
