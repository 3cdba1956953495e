#pragma once

// The left column of the Ask page: a search field and "New", the project's
// threads and comparisons as one list by recency (pinned first), each row with
// its options menu and an in-place rename, paging, the archived and recently
// deleted views and a status bar with the totals. The rail decides nothing:
// the page hands it its inputs on every change, and the rail keeps its rows by
// key, so a change that only touches one row repaints only that row and the
// stream of an answer elsewhere rebuilds nothing here.

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_rail_items.h"
#include "desktop/pages/ask/ask_styles.h"
#include "desktop/widgets/d_overlays.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DTextField;
class TextLabel;

struct RailInputs {
  QList<RailItem> items;
  qint64 threadTotal = 0;
  qint64 comparisonTotal = 0;
  bool loading = false;
  std::optional<QString> error;
  RailView view = RailView::active;
  std::optional<QString> currentKey;
  std::optional<QString> renamingKey;
  bool hasMore = false;
  bool loadingMore = false;
  bool loadMoreFailed = false;
  // Bumped by the page after an item command: every open row menu closes.
  int closeMenus = 0;
  // The time the rows' times are told against (the Clock seam's).
  QDateTime now;
};

struct RailActions {
  std::function<void()> onLoadMore;
  std::function<void(RailView)> onSetView;
  std::function<void()> onNewThread;
  std::function<void(const RailItem&)> onOpenItem;
  std::function<void(const RailItem&, std::optional<QString>)> onRenamed;
  std::function<QList<DMenuItem>(const RailItem&)> menuEntriesFor;
  std::function<std::optional<QString>(const RailItem&)> menuCaptionFor;
  std::function<void(const RailItem&)> onMenuOpened;
  std::function<void()> onMenuClosed;
  std::function<void()> onRetry;
};

// What a row shows of its entry.
struct AskRailRowFacts {
  QString key;
  QString kindWord;  // "Thread" or "Comparison"
  QString title;
  ScopeGlyph glyph = ScopeGlyph::library;
  bool comparison = false;
  QString scopeText;
  // What the scope line shows when the scope text does not fit: a
  // comparison's glyph already says what it is, so its paper count alone.
  QString shortScopeText;
  QString meta;  // count text · rail time
  bool pinned = false;
  bool outdated = false;
  friend bool operator==(const AskRailRowFacts&, const AskRailRowFacts&) = default;
};
AskRailRowFacts askRailRowFacts(const RailItem& item, const QDateTime& now);

// The title field of a row being renamed. Finishes once: Enter and losing
// the focus commit, Escape cancels; the trimmed text is reported only when it
// is not empty and differs from the title it started with.
class AskRenameField : public QWidget {
  Q_OBJECT
 public:
  AskRenameField(const QString& initial, const QString& label, int maxLength,
                 std::function<void(std::optional<QString>)> onDone, QWidget* parent = nullptr);
  [[nodiscard]] DTextField* field() const { return _field; }
  [[nodiscard]] bool finished() const { return _finished; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish(bool commit);

  QString _initial;
  std::function<void(std::optional<QString>)> _onDone;
  DTextField* _field = nullptr;
  bool _finished = false;
};

class AskRailRow : public HoverTap {
  Q_OBJECT
 public:
  AskRailRow(RailItem item, QWidget* parent = nullptr);

  // Takes the new state of the entry; repaints only when something shown changed.
  void set(RailItem item, AskRailRowFacts facts, bool selected, bool renaming, const RailActions* actions);
  [[nodiscard]] const RailItem& item() const { return _item; }
  [[nodiscard]] const AskRailRowFacts& facts() const { return _facts; }
  [[nodiscard]] bool factsSet() const { return !_facts.key.isEmpty(); }
  [[nodiscard]] AskRenameField* renameField() const { return _rename; }
  [[nodiscard]] DMenu* menu() const { return _menu; }
  [[nodiscard]] bool menuOpen() const { return _menuOpen; }
  // Opens the options menu at a point of the row (a right click, the menu button).
  void openMenuAt(QPoint point);
  void openMenuFromButton();
  void closeMenu();
  // The scope line's text as the row's width lets it be drawn.
  [[nodiscard]] QString shownScopeText() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintContent(QPainter& painter, bool hovered) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void interactionChanged() override;

 private:
  [[nodiscard]] QRectF menuButtonRect() const;
  [[nodiscard]] QString shownScopeText(double room) const;
  [[nodiscard]] bool menuButtonShown() const { return (isHovered() || _menuOpen) && !_rename; }

  RailItem _item;
  AskRailRowFacts _facts;
  bool _renaming = false;
  const RailActions* _actions = nullptr;
  AskRenameField* _rename = nullptr;
  DMenu* _menu = nullptr;
  QWidget* _menuAnchor = nullptr;
  bool _menuOpen = false;
  bool _pressOnMenuButton = false;
};

class ThreadsRail : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 272;

  // The page keeps the rail's search field in step with its own.
  ThreadsRail(RailActions actions, QWidget* parent = nullptr);
  // Closes a row's open menu while the actions its close reaches still exist.
  ~ThreadsRail() override;

  void setInputs(RailInputs inputs);
  [[nodiscard]] const RailInputs& inputs() const { return _inputs; }
  [[nodiscard]] DTextField* searchField() const { return _search; }
  [[nodiscard]] AskRailRow* row(const QString& key) const { return _rows.value(key); }
  [[nodiscard]] QList<AskRailRow*> rows() const;
  // The status note shown in place of entries, empty when none.
  [[nodiscard]] QString note() const;
  [[nodiscard]] QWidget* backRow() const { return _back; }
  [[nodiscard]] HoverTap* moreButton() const { return _more; }
  // The foot links of the active view, shown while the list is not loading.
  [[nodiscard]] QList<HoverTap*> footLinks() const { return _footLinks; }
  [[nodiscard]] QString statusText() const;
  // How many times the list was laid out anew (not counting row updates).
  [[nodiscard]] int structureBuilds() const { return _structureBuilds; }

 private:
  [[nodiscard]] QString structureKey() const;
  void rebuildStructure();
  // The steps of laying the list out anew, top to bottom.
  void clearStructure();
  void addBackRow();
  void addNote();
  void addGroups(const QList<RailGroup>& groups);
  void addMoreButton();
  void addFoot();
  void updateFoot();
  void updateRows();

  RailActions _actions;
  RailInputs _inputs;
  DTextField* _search = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _column = nullptr;
  QHash<QString, AskRailRow*> _rows;
  QString _structure;
  QWidget* _back = nullptr;
  HoverTap* _more = nullptr;
  QList<HoverTap*> _footLinks;
  QWidget* _foot = nullptr;
  // The space that stands in for the foot while it is hidden.
  QWidget* _footGap = nullptr;
  TextLabel* _noteLabel = nullptr;
  TextLabel* _status = nullptr;
  int _closeMenusSeen = 0;
  int _structureBuilds = 0;
  // The day the rows' facts were told against.
  QDate _factsDay;
};

}  // namespace quorvel
