#pragma once

// What the welcome guide's drawing layer reads of the guide: its steps and
// state (from the shared welcome-guide controller, through WelcomeGuideModel)
// and the placement rules that decide where a card fits next to a target.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include <QCoroTask>

#include "models/project.h"

namespace quorvel {

class ChangeNotifier;

enum class GuideOutcome { completed, dismissed };
enum class GuideHold { offline, paused, support };
enum class GuideForm { phone, tablet, desktop };
enum class GuideSide { top, bottom, left, right, centre };

struct GuideStep {
  int number = 1;  // 1 to 5
  QString title;
  QString body;

  static constexpr int kSteps = 5;
  // "2 of 5"
  [[nodiscard]] QString count() const;
  // "Step 2 of 5, " + title + ". " + body
  [[nodiscard]] QString announce() const;
  [[nodiscard]] bool isLast() const { return number == kSteps; }
};

// Where a guide card goes, in the layer's coordinates.
struct GuidePlacement {
  GuideSide side = GuideSide::centre;
  QPointF offset;  // the card's top-left corner
  double width = 0;
  double pointerOffset = 0;  // the pointer's centre from the start of the edge facing the target
  friend bool operator==(const GuidePlacement&, const GuidePlacement&) = default;
};

struct GuideMetrics {
  double margin = 12;
  double gap = 14;
  double pointerInset = 22;
  double cardWidth = 360;
  double centredWidth = 360;
  static GuideMetrics desktop() { return {12, 14, 22, 360, 360}; }
  static GuideMetrics tablet() { return {16, 14, 26, 400, 540}; }
};

// The first side, in order, where the card fits at the gap from the target
// inside the margins, centred on the target along that edge but kept inside;
// absent when no side fits.
std::optional<GuidePlacement> placeCard(const QRectF& target, const QList<GuideSide>& sides, const QSizeF& size,
                                        const GuideMetrics& metrics, double cardHeight);
// A card centred on the screen (its top not above the margin).
GuidePlacement centredCard(const QSizeF& size, const GuideMetrics& metrics, double cardHeight);
// At least 2 by 2 pixels and inside the screen, with 1 pixel of tolerance.
bool rectOnScreen(const QRectF& rect, const QSizeF& size);

// The welcome-guide controller as the layer reads it.
class WelcomeGuideModel {
 public:
  virtual ~WelcomeGuideModel() = default;
  [[nodiscard]] virtual bool isOpen() const = 0;
  [[nodiscard]] virtual int stepIndex() const = 0;  // 0 to 4
  // The five steps for a form; absent until what the first step quotes is loaded.
  [[nodiscard]] virtual std::optional<QList<GuideStep>> steps(GuideForm form) const = 0;
  virtual void next() = 0;
  virtual void back() = 0;
  virtual void finish(GuideOutcome outcome) = 0;
  [[nodiscard]] virtual std::optional<QString> sampleProjectId() const = 0;
  // The first paper of the sample project's library, looked up once.
  virtual QCoro::Task<std::optional<qint64>> loadSamplePaper() = 0;
  // Opens the guide again; answers what holds it back, if anything.
  virtual std::optional<GuideHold> reopen(const QList<Project>& projects) = 0;
  // Notifies on every change.
  [[nodiscard]] virtual ChangeNotifier* notifier() = 0;
};

}  // namespace quorvel
