#pragma once

// The feed row of the overview, right under its header: "Needs your
// attention" (the attention items with their actions and a way to dismiss
// each) beside "Since your last visit" (the events since the previous
// visit), 27 to 20. Everything comes from the OverviewController and is
// rebuilt when it notifies; the page owns what the actions do.

#include <QDateTime>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/overview/library_shape_charts.h"
#include "desktop/pages/overview/overview_style.h"
#include "models/wire/analytics_wire.h"

class QVBoxLayout;

namespace quorvel {

// The feed's two cards, their rows and their states.
struct FeedStyle {
  // The row of cards: the gap between them and how they share its width.
  int cardGap = 22;
  int attentionStretch = 27;
  int eventsStretch = 20;
  int headerHeight = 48;
  int cardSpacing = 4;
  double titleSize = 15;
  double stampSize = 10;
  double stampSpacing = 0.06;
  double rowTitleSize = 13;
  double detailSize = 12;
  int textSpacing = 2;
  int rowSpacing = 12;
  // An attention row: its icon tile, action and dismiss button.
  QMargins attentionMargins{0, 10, 0, 10};
  double attentionTile = 30;
  double actionHeight = 30;
  double dismissSize = 26;
  // An event row: the avatar or icon and the text beside it.
  QMargins eventMargins{6, 8, 6, 8};
  double markSize = 26;
  double eventTextSize = 13;
  double eventTextHeight = 1.4;
  double whenSize = 10;
  // The states in place of the rows.
  int errorSpacing = 4;
  QMargins spinnerMargins{0, 24, 0, 24};
  QMargins noteMargins{0, 12, 0, 12};
};
inline constexpr FeedStyle kFeedStyle;

class DButton;
class DIconButton;
class DLink;
class OverviewController;
class TextLabel;

// The route a feed target leads to, in the given project; none for a missing
// target, an unknown kind, or a paper target without its paper.
std::optional<DesktopRoute> overviewTargetRoute(const QString& projectId,
                                                const std::optional<OverviewTargetWire>& target);

// "TODAY", "YESTERDAY", "3 DAYS AGO" by the local calendar dates of the last
// visit and of now; "LAST 7 DAYS" without a readable last visit.
QString lastVisitStamp(const std::optional<QString>& lastVisitAt, const QDateTime& now);

// The icon of an attention item's kind; a generic one for other kinds.
Icon attentionIcon(const std::optional<QString>& kind);

// What the feed's controls do; the page provides each.
struct OverviewFeedHandlers {
  std::function<void(const OverviewAttentionItemWire&)> onDismiss;
  std::function<void()> onRestore;
  std::function<void(const OverviewTargetWire&)> onOpen;
  std::function<void()> onRetry;
  // Given only while the page is scoped: the feed error offers it.
  std::function<void()> onShowWholeProject;
  std::function<QDateTime()> now;
};

// One attention item: the kind's icon, title and detail, the action's button
// when it has a target, and the dismiss button.
class AttentionRow : public KitWidget {
  Q_OBJECT
 public:
  AttentionRow(const OverviewAttentionItemWire& item, const OverviewFeedHandlers& handlers,
               QWidget* parent = nullptr);
  [[nodiscard]] DButton* actionButton() const { return _action; }
  [[nodiscard]] DIconButton* dismissButton() const { return _dismiss; }

 private:
  DButton* _action = nullptr;
  DIconButton* _dismiss = nullptr;
};

// One event: the actor's avatar (or the summaries tile), "Name summary" and
// its time; the whole row opens the event's target when it has one.
class EventRow : public KitWidget {
  Q_OBJECT
 public:
  EventRow(const OverviewEventWire& event, const QDateTime& now, std::function<void()> onOpen,
           QWidget* parent = nullptr);
  [[nodiscard]] QString text() const;
  [[nodiscard]] QString when() const;
  [[nodiscard]] bool opens() const { return bool(_onOpen); }

  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return _onOpen ? QAccessible::Link : QAccessible::StaticText;
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return text(); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onOpen)); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  void open();
  TextLabel* _text;
  TextLabel* _when = nullptr;
  std::function<void()> _onOpen;
};

class FeedCard : public ChartCard {
  Q_OBJECT
 public:
  explicit FeedCard(const QString& title, QWidget* parent = nullptr);
  [[nodiscard]] QHBoxLayout* trailing() const { return _trailing; }
  [[nodiscard]] QVBoxLayout* body() const { return _body; }

 private:
  QHBoxLayout* _trailing;
  QVBoxLayout* _body;
};

class OverviewFeedRow : public KitWidget {
  Q_OBJECT
 public:
  OverviewFeedRow(OverviewController& controller, OverviewFeedHandlers handlers, QWidget* parent = nullptr);

  // Whether the feed error offers "Show the whole project".
  void setScoped(std::function<void()> onShowWholeProject);

  [[nodiscard]] FeedCard* attentionCard() const { return _attentionCard; }
  [[nodiscard]] FeedCard* eventsCard() const { return _eventsCard; }
  [[nodiscard]] QList<AttentionRow*> attentionRows() const;
  [[nodiscard]] QList<EventRow*> eventRows() const;
  [[nodiscard]] DLink* restoreLink() const { return _restore; }
  [[nodiscard]] TextLabel* stamp() const { return _stamp; }
  [[nodiscard]] int builds() const { return _builds; }

 private:
  void rebuild();
  QWidget* feedError();
  QWidget* spinner();
  QWidget* note(const QString& text);

  QPointer<OverviewController> _controller;
  OverviewFeedHandlers _handlers;
  FeedCard* _attentionCard;
  FeedCard* _eventsCard;
  DLink* _restore = nullptr;
  TextLabel* _stamp;
  int _builds = 0;
};

}  // namespace quorvel
