#pragma once

// The drawing layer of the welcome guide: GuideAnchor marks a widget as a
// target a step can point at; WelcomeGuideLayer covers the window while the
// guide is open with a barrier, pulsing rings around the step's targets and a
// card with the step's text and buttons next to the first ring (or centred,
// or as a bottom sheet on phones). What the steps say and which is current
// come from the guide's controller, read through WelcomeGuideModel.

#include <QCoroTask>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "design/frame_clock.h"
#include "design/kit_widget.h"
#include "state/guide/guide_steps.h"
#include "state/guide/welcome_guide_model.h"

namespace quorvel {

class GuideCard;

enum class GuideAnchorId {
  phoneProject,
  phonePaper,
  phoneDiscoverTab,
  phoneNotificationsTab,
  phoneTabBar,
  exploreCard,
  paperRow,
  paperDetail,
  railAsk,
  railMore,
  modeBar,
  addPaper,
};

// Marks a widget as a guide target while enabled. Lives as the widget's
// child; several anchors may share an id, the first measurable one wins.
class GuideAnchor : public QObject {
  Q_OBJECT
 public:
  GuideAnchor(GuideAnchorId id, QWidget* widget, bool enabled = true);
  ~GuideAnchor() override;

  void setId(GuideAnchorId id);
  void setAnchorEnabled(bool enabled);
  [[nodiscard]] QWidget* widget() const { return _widget; }
  // The id it is registered under; absent while not enabled.
  [[nodiscard]] std::optional<GuideAnchorId> registeredId() const { return _registered; }
  // The widget's box in the ancestor's coordinates, when it is on screen.
  [[nodiscard]] std::optional<QRectF> rectIn(const QWidget* ancestor) const;

  // The first registered anchor of the id that can be measured.
  static std::optional<QRectF> rectIn(GuideAnchorId id, const QWidget* ancestor);

 private:
  void registerAnchor();
  GuideAnchorId _id;
  QPointer<QWidget> _widget;
  bool _enabled;
  std::optional<GuideAnchorId> _registered;
};

// What one ring encircles: an anchor, or the union with a paired anchor.
struct GuideRing {
  GuideAnchorId anchor;
  std::optional<GuideAnchorId> pairedAnchor;
  struct Corners {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static Corners all(double r) { return {r, r, r, r}; }
    friend bool operator==(const Corners&, const Corners&) = default;
  } radius;
  double inflate = 0;
};

struct GuideTarget {
  QList<GuideRing> rings;
  QList<GuideSide> sides;
};

struct GuideActions {
  std::function<void()> next;
  std::function<void()> back;
  std::function<void(GuideOutcome)> finish;
  std::function<void()> readGuide;
};

enum class GuidePresentation { sheet, tabletCard, desktopCard };

// Sizes of the card for one presentation.
struct GuideCardStyle {
  QMarginsF padding;
  double gap;
  GuideRing::Corners radii;
  double titleSize, bodySize, buttonTextSize, buttonHeight, pointerSize;
  static GuideCardStyle of(GuidePresentation presentation);
  [[nodiscard]] bool touch() const { return buttonHeight >= 44; }
};

class WelcomeGuideLayer : public KitWidget {
  Q_OBJECT
 public:
  // One measurement of where the rings and the card go.
  struct Layout {
    std::optional<GuidePlacement> placement;
    QList<std::pair<QRectF, GuideRing::Corners>> rings;
    double bottomInset = 0;
    bool ready = false;
    friend bool operator==(const Layout&, const Layout&) = default;
  };

  WelcomeGuideLayer(WelcomeGuideModel* controller, GuideForm form, GuidePresentation presentation,
                    QList<GuideTarget> targets, GuideActions actions, QWidget* window);
  ~WelcomeGuideLayer() override;

  void setController(WelcomeGuideModel* controller);
  // Replaces what the card's buttons do (the card is rebuilt).
  void setActions(GuideActions actions);
  [[nodiscard]] const std::optional<Layout>& layout() const { return _layout; }
  [[nodiscard]] GuideCard* card() const { return _card; }
  // The card's forward button ("Next" or "Done"), which keyboard focus goes to.
  [[nodiscard]] QWidget* forwardButton() const;
  [[nodiscard]] bool isShown() const { return _open && _steps; }
  // Measures now (the layer also measures after every frame while open).
  void measure();
  // The colour of the barrier for the current presentation and side.
  [[nodiscard]] QColor barrierColour() const;
  // The card's shown box (its animated position).
  [[nodiscard]] QRectF cardRect() const;
  [[nodiscard]] QList<QRectF> ringRects() const;
  [[nodiscard]] double pulse() const { return _halo.value(); }
  [[nodiscard]] std::optional<int> announcedStep() const { return _announced; }

  static GuideMetrics metricsOf(GuidePresentation presentation);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void changed();
  void watch(bool on);
  void rebuildCard();
  void stepShown();
  void place();
  // While shown, the rest of the window is out of the accessibility tree.
  void hidePageFromAccessibility(bool hide);
  [[nodiscard]] int currentIndex() const;
  [[nodiscard]] Millis moveDuration() const;
  [[nodiscard]] Millis fadeDuration() const;

  QPointer<QObject> _listening;
  WelcomeGuideModel* _controller;
  GuideForm _form;
  GuidePresentation _presentation;
  QList<GuideTarget> _targets;
  GuideActions _actions;
  std::optional<Layout> _layout;
  std::optional<QList<GuideStep>> _steps;
  bool _open = false;
  std::optional<int> _announced;
  std::optional<int> _cardStep;
  QPointer<QWidget> _previousFocus;
  GuideCard* _card = nullptr;
  std::unique_ptr<FrameClock::Subscription> _watch;
  Pulse _halo{Millis(1600)};
  QList<Tween<QRectF>> _ringTweens;
  Tween<QRectF> _cardBox{Millis(240), Curve::emphasized};
  Tween<double> _cardOpacity{Millis(160)};
  Tween<QColor> _barrier{Millis(160)};
  bool _keyHandler = false;
  AccessiblePageCover _pageCover;
  bool _cardPlaced = false;
};

}  // namespace quorvel
