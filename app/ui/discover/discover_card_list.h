#pragma once

// The ranked candidates of the phone and tablet Discover list: one card per
// candidate, drawn by a delegate over a list model (no widget per card), laid
// out in batches so a long list shows its first cards at once. A card shows
// the title and match pill, the byline, why it surfaced, its chips and the
// triage buttons that fit its state; the list reports taps on the card and
// on each button.

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

#include "design/quorvel_type.h"
#include "features/discover/discover_list_plan.h"
#include "models/discover.h"

namespace quorvel::mobile {

enum class DiscoverCardPart { card, add, shortlist, dismiss, open, restore };

// Where a card's parts go at one width, in card coordinates.
struct DiscoverCardGeometry {
  double height = 0;
  QRectF title;
  QRectF pill;
  QRectF byline;
  std::optional<QRectF> why;
  QList<QRectF> chips;
  std::optional<QRectF> add;
  std::optional<QRectF> shortlist;
  std::optional<QRectF> dismiss;
  std::optional<QRectF> open;
  std::optional<QRectF> restore;

  // Which part takes a press at the point; buttons take a 44 by 44 target.
  [[nodiscard]] DiscoverCardPart partAt(QPointF point) const;
};

struct DiscoverCardStyle {
  double radius = 12;
  double inset = 15;  // border and padding together, so a selected card's content stays put
  double border = 1;
  double selectedBorder = 1.5;
  double dismissedOpacity = 0.6;
  double titleFont = 16;
  double titleHeight = 1.3;
  int titleLines = 2;
  double pillGap = 10;
  double afterTitle = 6;
  double bylineFont = 13;
  double afterByline = 8;
  double whyIcon = 14;
  double whyIconGap = 6;
  double whyFont = 14;
  double whyHeight = 1.45;
  int whyLines = 3;
  double beforeChips = 10;
  double beforeActions = 12;
  double button = 40;
  double buttonGap = 8;
  double target = 44;
  double addMinWidth = 96;
  double gapBetweenCards = 8;
  double sideMargin = 16;
};
inline constexpr DiscoverCardStyle kDiscoverCard;

// Only the buttons the user may use are laid out: Add with the right to add,
// Shortlist, Not relevant and Restore with the right to edit.
DiscoverCardGeometry discoverCardGeometry(const Candidate& candidate, double width, const QuorvelType& type,
                                          const DiscoverRights& rights);

class DiscoverCardModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { CandidateRole = Qt::UserRole + 1, WorkIdRole };
  using QAbstractListModel::QAbstractListModel;

  // The same works in the same order keep their rows (scroll and current row
  // stay); anything else resets the list.
  void setCandidates(QList<Candidate> candidates);
  void setSelected(const QString& workId);
  void setBusy(bool busy);
  // A change lays every card out again, since it changes their buttons.
  void setRights(const DiscoverRights& rights);
  [[nodiscard]] const QString& selected() const { return _selected; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const DiscoverRights& rights() const { return _rights; }
  // Add is drawn and taken only while no add runs and credits may be spent.
  [[nodiscard]] bool addEnabled() const { return !_busy && _rights.canSpend; }
  [[nodiscard]] const Candidate& candidate(int row) const { return _rows.at(row); }
  [[nodiscard]] int rowOf(const QString& workId) const;
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<Candidate> _rows;
  QString _selected;
  bool _busy = false;
  DiscoverRights _rights;
};

class DiscoverCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit DiscoverCardDelegate(DiscoverCardModel& model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The card's geometry at the card width, measured once per work, width and look.
  [[nodiscard]] const DiscoverCardGeometry& geometry(int row, double width, const QWidget* widget) const;
  void setPressed(int row, DiscoverCardPart part);

 private:
  struct Measured {
    double width = 0;
    DiscoverRights rights;
    JsonPtr raw;
    DiscoverCardGeometry geometry;
  };
  DiscoverCardModel& _model;
  int _pressedRow = -1;
  DiscoverCardPart _pressedPart = DiscoverCardPart::card;
  mutable QHash<QString, Measured> _measured;
};

struct DiscoverCardHandlers {
  std::function<void(const Candidate&)> onOpen;
  std::function<void(const Candidate&)> onAdd;
  std::function<void(const Candidate&)> onShortlist;
  // Not relevant, and Restore.
  std::function<void(const Candidate&)> onDismiss;
  std::function<void(const Candidate&)> onOpenInLibrary;
};

class DiscoverCardList : public QListView {
  Q_OBJECT
 public:
  explicit DiscoverCardList(QWidget* parent = nullptr);

  [[nodiscard]] DiscoverCardModel& cardModel() { return _model; }
  [[nodiscard]] DiscoverCardDelegate& delegate() const { return *_delegate; }
  void setHandlers(DiscoverCardHandlers handlers) { _handlers = std::move(handlers); }
  // The card's rectangle without the gap and the margins, in viewport coordinates.
  [[nodiscard]] QRect cardRect(int row) const;
  // Runs what a tap at the point (viewport coordinates) runs.
  void tapAt(QPoint point);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // A card's height follows the list's width (its title, reason and chips
  // wrap), but the view lays its rows out again only when its height
  // changes: a narrower list (a scroll bar showing, a pane resized) would
  // keep the old places and draw each card over the buttons of the one
  // above it. Any change of width lays the cards out again.
  void resizeEvent(QResizeEvent* event) override;

 private:
  [[nodiscard]] std::optional<std::pair<int, DiscoverCardPart>> hit(QPoint point) const;
  void run(int row, DiscoverCardPart part);

  DiscoverCardModel _model;
  DiscoverCardDelegate* _delegate;
  DiscoverCardHandlers _handlers;
  std::optional<std::pair<int, DiscoverCardPart>> _press;
  // Where the press went down on the screen: a hand that moves on from it
  // drags the list, which scrolls under it, so the card under it is no tap.
  QPointF _pressAt;
};

}  // namespace quorvel::mobile
