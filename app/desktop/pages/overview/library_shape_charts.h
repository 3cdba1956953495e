#pragma once

// The "Library shape" section of the overview: four cards over the analytics
// of the current scope. Publication years and the venue mix share the first
// row (3 to 2), topic trends and author collaboration the second (1 to 1);
// the cards of a row are equally high. Each card handles its own empty state
// and leads into the library: a year opens it filtered to that year, a venue
// or an author with that name as search text.

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/pages/overview/collaboration_graph.h"
#include "models/library_analytics.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class AnalyticsController;
class AsyncGraphLayout;
class CollaborationNetwork;
class DButton;
class DMenu;
struct DMenuItem;
template <class T>
class DSegmented;
class EmptyState;
class TextLabel;
class TopicTrendsChart;
class VenueMixDonut;

// Where the cards lead; the page opens the library for each.
struct LibraryShapeLinks {
  std::function<void(qint64 year)> onYear;
  std::function<void(const VenueBucket&)> onVenue;
  std::function<void(const AnalyticsAuthor&)> onAuthor;
};

// The frame of each card: bordered, radius 12, margins 18 across and 16 down.
class ChartCard : public DCard {
  Q_OBJECT
 public:
  explicit ChartCard(QWidget* parent = nullptr);

 protected:
  // The header line: the title at the left, `trailing` (if any) at the right;
  // `height` high, the title in `style` (the chart title's when none).
  QHBoxLayout* header(const QString& title, int height = 32, StyleFn style = {});
  QVBoxLayout* column() const { return _column; }

 private:
  QVBoxLayout* _column;
};

// A year's column of the publication-years chart: its count, its bar and the
// year's last two digits; a button for the keyboard and assistive technology.
class YearColumn : public KitWidget {
  Q_OBJECT
 public:
  YearColumn(PublicationYearBucket bucket, double barHeight, double opacity, std::function<void()> onPressed,
             QWidget* parent);

  [[nodiscard]] const PublicationYearBucket& bucket() const { return _bucket; }
  [[nodiscard]] double barHeight() const { return _barHeight; }
  [[nodiscard]] double opacity() const { return _opacity; }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void press();
  PublicationYearBucket _bucket;
  double _barHeight;
  double _opacity;
  std::function<void()> _onPressed;
};

// "05" for 2005, "00" for the year 0.
QString yearLabel(qint64 year);
// The bar's opacity: count / yearMax × 0.6 + 0.4, within 0 and 1.
double yearBarOpacity(qint64 count, qint64 yearMax);

class PublicationYearsCard : public ChartCard {
  Q_OBJECT
 public:
  PublicationYearsCard(const AnalyticsController& controller, std::function<void(qint64)> onYear,
                       QWidget* parent = nullptr);
  void setBuckets(const QList<PublicationYearBucket>& buckets);
  [[nodiscard]] QList<YearColumn*> columns() const { return _columns; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeColumns();
  const AnalyticsController& _controller;
  std::function<void(qint64)> _onYear;
  TextLabel* _caption;
  TextLabel* _none;
  QWidget* _bars;
  QList<YearColumn*> _columns;
};

// A venue of the top-venues list: name, bar and count; opens the venue.
class VenueRow : public KitWidget {
  Q_OBJECT
 public:
  VenueRow(VenueBucket venue, double fraction, std::function<void()> onPressed, QWidget* parent);
  [[nodiscard]] const VenueBucket& venue() const { return _venue; }
  [[nodiscard]] double fraction() const { return _fraction; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }

 private:
  VenueBucket _venue;
  double _fraction;
  std::function<void()> _onPressed;
};

class VenueMixCard : public ChartCard {
  Q_OBJECT
 public:
  VenueMixCard(std::function<void(const VenueBucket&)> onVenue, QWidget* parent = nullptr);
  void setBuckets(const QList<VenueBucket>& venues, const QList<VenueTypeBucket>& venueTypes);
  void setShowTopVenues(bool top);
  [[nodiscard]] bool showsTopVenues() const { return _top; }
  [[nodiscard]] bool isEmpty() const;
  [[nodiscard]] QList<VenueRow*> rows() const { return _rows; }
  [[nodiscard]] VenueMixDonut* donut() const { return _donut; }
  [[nodiscard]] DSegmented<bool>* switcher() const { return _switch; }
  [[nodiscard]] TextLabel* noNamedVenues() const { return _noNamed; }

 private:
  void refresh();
  std::function<void(const VenueBucket&)> _onVenue;
  QList<VenueBucket> _venues;
  QList<VenueTypeBucket> _venueTypes;
  bool _top = false;
  DSegmented<bool>* _switch;
  EmptyState* _empty;
  VenueMixDonut* _donut;
  QWidget* _list;
  QVBoxLayout* _listColumn;
  TextLabel* _noNamed;
  QList<VenueRow*> _rows;
};

class TopicTrendsCard : public ChartCard {
  Q_OBJECT
 public:
  explicit TopicTrendsCard(QWidget* parent = nullptr);
  void setPoints(const QList<TopicTrendPoint>& points);
  void setShares(bool shares);
  [[nodiscard]] bool shares() const { return _shares; }
  [[nodiscard]] TopicTrendsChart* chart() const { return _chart; }
  [[nodiscard]] DSegmented<bool>* switcher() const { return _switch; }

 private:
  void refresh();
  QList<TopicTrendPoint> _points;
  bool _shares = false;
  DSegmented<bool>* _switch;
  EmptyState* _empty;
  TopicTrendsChart* _chart;
};

// "Showing 9 of 40 returned records · 1 link at 2+ shared papers. …"
QString collaborationSummary(int nodes, int authors, int links, qint64 minimum);

class CollaborationCard : public ChartCard {
  Q_OBJECT
 public:
  // `layout` is the card's own (the process-wide cache's when none is given).
  CollaborationCard(std::function<void(const AnalyticsAuthor&)> onOpen,
                    std::unique_ptr<AsyncGraphLayout> layout = {}, QWidget* parent = nullptr);
  ~CollaborationCard() override;

  // A different authors or collaborations list (by load) rebuilds the graph.
  void setAuthors(const QList<AnalyticsAuthor>& authors, const QList<AnalyticsCollaboration>& collaborations);
  void setMinimum(qint64 minimum);
  [[nodiscard]] qint64 minimum() const { return _minimum; }
  [[nodiscard]] int builds() const { return _builds; }
  [[nodiscard]] const CollaborationGraph& graph() const { return _graph; }
  [[nodiscard]] CollaborationNetwork* network() const { return _network; }
  [[nodiscard]] AsyncGraphLayout& layout() const { return *_layout; }
  [[nodiscard]] DButton* minimumButton() const { return _minimumButton; }
  [[nodiscard]] DMenu* minimumMenu() const { return _menu; }
  [[nodiscard]] EmptyState* failure() const { return _failure; }
  [[nodiscard]] EmptyState* emptyState() const { return _empty; }
  [[nodiscard]] TextLabel* summary() const { return _summary; }

 private:
  void build();
  void refresh();
  QList<DMenuItem> menuItems();

  std::function<void(const AnalyticsAuthor&)> _onOpen;
  std::unique_ptr<AsyncGraphLayout> _layout;
  QList<AnalyticsAuthor> _authors;
  QList<AnalyticsCollaboration> _collaborations;
  bool _hasAuthors = false;
  qint64 _minimum = 1;
  CollaborationGraph _graph;
  int _builds = 0;
  QWidget* _controls;
  DButton* _minimumButton;
  DMenu* _menu;
  EmptyState* _empty;
  QWidget* _notes;
  TextLabel* _summary;
  EmptyState* _failure;
  CollaborationNetwork* _network;
};

class LibraryShapeCharts : public KitWidget {
  Q_OBJECT
 public:
  // Shows the controller's analytics and follows its changes.
  LibraryShapeCharts(AnalyticsController& controller, LibraryShapeLinks links, QWidget* parent = nullptr);

  [[nodiscard]] PublicationYearsCard* years() const { return _years; }
  [[nodiscard]] VenueMixCard* venues() const { return _venues; }
  [[nodiscard]] TopicTrendsCard* trends() const { return _trends; }
  [[nodiscard]] CollaborationCard* collaboration() const { return _collaboration; }

  // Hands the analytics to the cards; lists that are the same as before keep
  // what was built from them.
  void setAnalytics(const LibraryAnalytics& analytics);

 private:
  QPointer<AnalyticsController> _controller;
  PublicationYearsCard* _years;
  VenueMixCard* _venues;
  TopicTrendsCard* _trends;
  CollaborationCard* _collaboration;
};

}  // namespace quorvel
