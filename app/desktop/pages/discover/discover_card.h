#pragma once

// One ranked candidate as a card of the Discover list: title with its score
// and the shortlist toggle, authors, year, venue and citations, the reason it
// surfaced, its chips, and the actions that fit its state (add and dismiss for
// a fresh one, restore for a dismissed one, open for a library paper). The
// list paints cards through a delegate over a model of the current tab, so
// only the rows in view are drawn; a card's layout is one pure function that
// both painting and hit testing read.
//
// The quieter actions show while the card is hovered, has the keyboard's
// current row or is selected. Keyboard users move through the cards with the
// arrows and open one with Enter or Space; Tab then goes into the current
// card, through its author line (when it hides names) and its actions, each
// a focus stop with its name, before it leaves the list.

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

#include "models/discover.h"

namespace quorvel {

class QuorvelType;

// What every card of the list shares.
struct DiscoverCardContext {
  QString projectId;
  QString selectedId;
  QString rankedAgainst;
  qint64 addCost = 40;
  bool adding = false;
  bool canAdd = false;
  bool canEdit = false;
  bool canSpend = false;
};

// One row: the candidate and the folder it would go to.
struct DiscoverCardRow {
  Candidate candidate;
  QString folderName;
};

enum class DiscoverCardPart { card, authors, shortlist, add, dismiss, restore, open };

struct DiscoverCardLayout {
  double height = 0;
  QRectF title;
  QRectF score;
  std::optional<QRectF> shortlist;
  QRectF meta;
  // The author line when it hides names: a click opens or closes it.
  std::optional<QRectF> authors;
  std::optional<QRectF> why;
  QRectF chips;
  std::optional<QRectF> add;
  std::optional<QRectF> dismiss;
  std::optional<QRectF> restore;
  std::optional<QRectF> open;
  // Which part the point is over (card coordinates).
  [[nodiscard]] DiscoverCardPart partAt(QPointF point) const;
};

DiscoverCardLayout discoverCardLayout(const DiscoverCardRow& row, const DiscoverCardContext& context,
                                      double width, const QuorvelType& type, bool authorsExpanded = false);
// "Add to <folder> · <cost> credits", or why the role cannot add.
QString discoverAddLabel(const QString& folderName, qint64 addCost, bool canSpend);
// The score pill's tooltip: band, score and what it was ranked against.
QString discoverScoreTooltip(const Candidate& candidate, const QString& rankedAgainst);
// The meta line's parts: authors (at most two and "+N", or all of them when
// expanded), year, venue, cites.
QStringList discoverCardMeta(const Candidate& candidate, bool authorsExpanded = false);

class DiscoverCardModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  // Keeps the rows in place when the same works are listed in the same order,
  // so the list keeps its scroll position and current row.
  void setRows(QList<DiscoverCardRow> rows);
  void setContext(DiscoverCardContext context);
  [[nodiscard]] const DiscoverCardContext& context() const { return _context; }
  [[nodiscard]] const DiscoverCardRow& row(int index) const { return _rows.at(index); }
  // Whether a card's author line shows every name; kept by work id, so that
  // it belongs to one candidate across rebuilds of the list.
  [[nodiscard]] bool authorsExpanded(int index) const;
  void toggleAuthors(int index);
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<DiscoverCardRow> _rows;
  DiscoverCardContext _context;
  QSet<QString> _expandedAuthors;
};

class DiscoverCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  DiscoverCardDelegate(DiscoverCardModel& model, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] DiscoverCardLayout layoutFor(int row, double width, const QWidget* widget) const;

 private:
  struct Measured {
    double width;
    QString title;
    QString why;
    bool shortlist;
    int height;
  };
  DiscoverCardModel& _model;
  // Heights by work id: a patched view copies every candidate, so the
  // measure keys on what the height depends on, not on the object.
  mutable QHash<QString, Measured> _heights;
};

struct DiscoverCardHandlers {
  std::function<void(const Candidate&)> onSelect;
  std::function<void(const Candidate&)> onAdd;
  std::function<void(const Candidate&)> onShortlist;
  std::function<void(const Candidate&)> onDismiss;
  std::function<void(const Candidate&)> onOpen;
};

class DiscoverCardStop;

class DiscoverCardList : public QListView {
  Q_OBJECT
 public:
  explicit DiscoverCardList(DiscoverCardModel& model, QWidget* parent = nullptr);

  void setHandlers(DiscoverCardHandlers handlers) { _handlers = std::move(handlers); }
  [[nodiscard]] DiscoverCardModel& cardModel() const { return _model; }
  [[nodiscard]] DiscoverCardDelegate& delegate() const { return *_delegate; }
  // Runs what a click at the point (viewport coordinates) runs.
  void clickAt(QPoint point);
  // The current card's focus stops (author line, then its actions), visible
  // ones in Tab order.
  [[nodiscard]] QList<QWidget*> stops() const;
  // The row whose quieter actions show because the keyboard is in it.
  [[nodiscard]] bool keyboardInRow(int row) const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void activate(int row, DiscoverCardPart part);
  // Puts the stops over the current card's parts.
  void placeStops();
  void schedulePlaceStops();
  bool _placeQueued = false;
  QList<DiscoverCardStop*> _stops;

  DiscoverCardModel& _model;
  DiscoverCardDelegate* _delegate;
  DiscoverCardHandlers _handlers;
};

}  // namespace quorvel
