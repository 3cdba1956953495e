#pragma once

// The welcome guide's values shared by its controller and its drawing layer:
// the five cards and their texts, how the first card speaks of the welcome
// credits, and the rules that decide where a card sits next to its target.

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

#include "models/credits.h"

namespace quorvel {

// Which texts the steps use.
enum class GuideForm { phone, tablet, desktop };
// How the showing guide was opened: by itself on a first run, or from a menu.
enum class GuideEntry { first, menu };
// How a guide ended; its name is the text the account records.
enum class GuideOutcome { completed, dismissed };
// Why the guide could not be opened again.
enum class GuideHold { offline, paused, support };
// Where a card sits relative to its target (centre: in the middle of the screen).
enum class GuideSide { top, bottom, left, right, centre };

// "completed" or "dismissed".
QString guideOutcomeName(GuideOutcome outcome);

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
  friend bool operator==(const GuideStep&, const GuideStep&) = default;
};

// Nothing to say about a grant.
struct GuideGrantNone {
  friend bool operator==(const GuideGrantNone&, const GuideGrantNone&) = default;
};
// Credits left and when they expire.
struct GuideGrantLeft {
  qint64 credits = 0;
  QDateTime endsAt;
  friend bool operator==(const GuideGrantLeft&, const GuideGrantLeft&) = default;
};
// Credits offered and for how many days.
struct GuideGrantFresh {
  qint64 credits = 0;
  qint64 days = 0;
  friend bool operator==(const GuideGrantFresh&, const GuideGrantFresh&) = default;
};
using GuideGrant = std::variant<GuideGrantNone, GuideGrantLeft, GuideGrantFresh>;

// How the first card speaks of the welcome credits at `now`. `offer` is the
// service's welcome-credits offer as (credits, days).
GuideGrant guideGrant(const std::optional<AccountTrial>& welcomeCredits,
                      const std::optional<std::pair<qint64, qint64>>& offer, GuideEntry entry,
                      const QDateTime& now);

// The five cards for a form; `paperCredits` is the price of processing one
// full paper.
QList<GuideStep> guideSteps(GuideForm form, const GuideGrant& grant, GuideEntry entry, qint64 paperCredits);

// Where a guide card goes, in the layer's coordinates.
struct GuidePlacement {
  GuideSide side = GuideSide::centre;
  QPointF offset;  // the card's top-left corner
  double width = 0;
  // The pointer's centre from the start of the card edge facing the target:
  // from the left edge for top and bottom, from the top edge for left and
  // right, 0 for centre.
  double pointerOffset = 0;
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
std::optional<GuidePlacement> placeCard(const QRectF& target, const QList<GuideSide>& sides,
                                        const QSizeF& size, const GuideMetrics& metrics, double cardHeight);
// A card centred on the screen (its top not above the margin).
GuidePlacement centredCard(const QSizeF& size, const GuideMetrics& metrics, double cardHeight);
// At least 2 by 2 pixels and inside the screen, with 1 pixel of tolerance.
bool rectOnScreen(const QRectF& rect, const QSizeF& size);

}  // namespace quorvel
