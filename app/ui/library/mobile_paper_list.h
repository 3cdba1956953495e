#pragma once

// The paper lists of the phone and tablet library: a model of the papers
// shown, the delegate that paints each as a card (phones) or a compact row
// (tablets), and the list that asks for the next page while the user is
// still 400 px above the end, so every page of a long library is reachable.

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

#include "models/paper.h"

namespace quorvel {

class LibraryController;
class QuorvelTokens;
enum class GuideAnchorId;

class MobilePaperModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { KeptOfflineRole = Qt::UserRole + 1, SelectedRole, MetaRole, PaperIdRole };

  using QAbstractListModel::QAbstractListModel;

  // Takes the papers to show. When the rows shown so far are the first rows
  // of the new list (a further page arrived), only the new rows are added, so
  // the view keeps its place.
  void setPapers(const QList<Paper>& papers, QSet<qint64> keptOffline);
  void setSelected(std::optional<qint64> paperId);
  [[nodiscard]] std::optional<qint64> selected() const { return _selected; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] const Paper& paperAt(int row) const { return _papers.at(row); }
  [[nodiscard]] const QList<Paper>& papers() const { return _papers; }

 private:
  QList<Paper> _papers;
  QSet<qint64> _kept;
  std::optional<qint64> _selected;
};

class MobilePaperDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // Space between cards and around them on phones.
  static constexpr int kCardGap = 10;
  static constexpr int kCardSide = 16;

  MobilePaperDelegate(bool compact, QWidget* view);
  [[nodiscard]] bool compact() const { return _compact; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where a row's texts go inside the row's rectangle: every row is as tall
  // as a two-line title needs, and a one-line title's block (title, meta
  // line, counts) is centred in it, so the meta line sits under its title
  // and the spare room is shared above and below.
  struct RowLayout {
    QRectF card;
    QStringList titleLines;
    QRectF title;
    QRectF meta;
    QRectF marks;
  };
  [[nodiscard]] RowLayout rowLayout(const QRect& rowRect, const QModelIndex& index) const;

 private:
  struct Measures {
    const QuorvelTokens* tokens = nullptr;
    double textScale = 1;
    QFont titleFont;
    double titleLine = 0;
    double metaHeight = 0;
    double inX = 0;
    double inY = 0;
  };
  // The fonts and heights of the theme in force, made again when it changes.
  [[nodiscard]] const Measures& measures() const;

  bool _compact;
  QWidget* _view;
  mutable std::optional<Measures> _measures;
  // The titles broken into lines at the last width painted, by paper id.
  mutable QHash<qint64, QStringList> _titleLines;
  mutable double _titleLinesWidth = -1;
  mutable QFont _titleLinesFont;
};

class MobilePaperList : public QListView {
  Q_OBJECT
 public:
  // How close to the end of the list the next page is asked for.
  static constexpr int kLoadAhead = 400;

  explicit MobilePaperList(bool compact, QWidget* parent = nullptr);

  [[nodiscard]] MobilePaperModel& papers() const { return *_model; }
  [[nodiscard]] bool compact() const { return _delegate->compact(); }
  // Runs whenever the user comes within kLoadAhead of the end; the handler
  // decides whether a page is to be had.
  void setNearEndHandler(std::function<void()> handler) { _nearEnd = std::move(handler); }
  // Runs with the paper tapped, clicked or chosen with Return.
  void setOpenHandler(std::function<void(const Paper&)> handler) { _open = std::move(handler); }

  // Asks for the next page when the end is near; also after a page arrived,
  // so a tall window keeps filling.
  void checkNearEnd();
  // The focus ring shows once the keyboard moved in the list, not for a tap.
  [[nodiscard]] bool keyboardFocus() const { return _keyboardFocus && hasFocus(); }
  // Marks a paper's row (the first row when none is named) as that welcome
  // guide target while it is on screen.
  void setGuideRow(GuideAnchorId anchor, std::optional<qint64> paperId);
  [[nodiscard]] QWidget* guideRow() const { return _guideRow; }

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void updateGeometries() override;

 private:
  void openRow(const QModelIndex& index);
  void placeGuideRow();

  MobilePaperModel* _model;
  MobilePaperDelegate* _delegate;
  std::function<void()> _nearEnd;
  std::function<void(const Paper&)> _open;
  bool _keyboardFocus = false;
  // Where the press went down, and whether it has moved since far enough to
  // be a drag (a scroll or a pull) rather than a tap.
  QPointF _pressAt;
  bool _dragged = false;
  QWidget* _guideRow = nullptr;
  std::optional<qint64> _guidePaperId;
};

// The list over a project's library: follows the controller's papers and
// what is kept offline, and loads the next page near the end. With
// `keptOnly` (the device is offline), only papers kept on the device show.
// Another place (folder, smart folder, shelf or search) opens at its top.
class MobileLibraryList : public MobilePaperList {
  Q_OBJECT
 public:
  MobileLibraryList(LibraryController& library, bool compact, QWidget* parent = nullptr);
  void setKeptOnly(bool keptOnly);
  void refresh();

 private:
  // The place the list was last filled for, and whether its papers are
  // still to come so that the list goes back to the top once they are in.
  struct Place {
    std::optional<qint64> folderId;
    std::optional<qint64> smartFolderId;
    std::optional<QString> shelf;
    QString query;
    friend bool operator==(const Place&, const Place&) = default;
  };
  QPointer<LibraryController> _library;
  bool _keptOnly = false;
  std::optional<Place> _place;
  bool _toTop = false;
};

}  // namespace quorvel
