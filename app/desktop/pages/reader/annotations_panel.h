#pragma once

// The reader's side panel of marks: a head with the count, the colour labels
// and grouping buttons, a search field and the filter chips; the marks as one
// painted list (a model of measured row records, so hundreds of marks never
// make a widget each) under pinned group headers; the card a new note is
// written in; and a foot with the sync line and the export buttons.

#include <QAbstractListModel>
#include <QListView>
#include <QMargins>
#include <QPointer>

#include <QCoroTask>

#include <functional>

#include "design/kit_widget.h"
#include "desktop/pages/reader/annotation_export_choices.h"
#include "desktop/pages/reader/mark_list_entries.h"
#include "desktop/pages/reader/mark_row.h"
#include "desktop/pages/reader/reader_services.h"
#include "desktop/widgets/d_overlays.h"
#include "features/reader/reader_permissions.h"
#include "models/writing.h"

class QTextLayout;

namespace quorvel {

// The annotations panel: the filter chips, the list's group headers, the
// head (title, search, chips), the new-note card, the footer, and the empty
// states in the list. A mark's row has its own style (mark_row.h).
struct AnnotationsPanelStyle {
  // A filter chip: a pill with an optional dot or icon before its text.
  double chipHeight = 24;
  double chipGap = 6;
  double chipPadX = 10;
  double chipTextRight = 8;
  // The text's padding on both sides together, and the room a glyph takes.
  double chipPadding = 20;
  double chipGlyph = 16;
  double chipRadius = 12;
  double chipDot = 8;
  double chipDotLeft = 1;
  double chipIcon = 12;
  double chipSize = 12;
  double chipRingOutset = 2;
  double chipRingRadius = 14;
  double focusPen = 2;
  int stripHintWidth = 300;
  int stripMinWidth = 200;
  // A group header: caps label, a rule, the count at the right.
  double headerHeight = 28;
  double headerPadX = 16;
  double headerGap = 8;
  double headerSize = 10;
  double headerLabelShare = 0.6;
  // A focused row's ring inside its rect.
  double rowRingInset = 2;
  double rowRingRadius = 6;
  // The panel's width as laid out in a window this wide, until it is placed.
  int initialWindowWidth = 1280;
  // The head.
  QMargins headMargins{16, 14, 16, 10};
  int headSpacing = 10;
  int titleRowSpacing = 6;
  double titleSize = 14;
  int strongWeight = 600;
  double groupMenuWidth = 200;
  QMargins hintMargins{16, 6, 16, 6};
  // The new-note card.
  QMargins cardMargins{16, 10, 16, 10};
  int cardSpacing = 8;
  double smallSize = 12;
  int quoteLines = 2;
  int noteMaxLines = 5;
  int noteMinLines = 3;
  double cardButtonHeight = 28;
  double emptySize = 13;
  // The footer.
  QMargins footMargins{16, 10, 16, 12};
  int footSpacing = 8;
  double footButtonHeight = 32;
  int rowMenuWidth = 240;
  // The empty states, centred in the list below its top.
  int emptyMaxWidth = 300;
  int emptyMinWidth = 100;
  int emptyPadX = 32;
  int emptyTop = 40;
  // Nothing marked yet: a badge, a title, a hint with the key in mono.
  double nothingBadge = 40;
  double nothingIcon = 18;
  double nothingTitleGap = 12;
  double nothingHintGap = 6;
  double nothingKeySize = 12;
  double nothingLeading = 0.4;
};
inline constexpr AnnotationsPanelStyle kAnnotationsPanelStyle;

class DButton;
class DraftPicker;
class DLink;
class DMenu;
class DSearchField;
class DTextField;
class ReaderController;
class TextLabel;
class CountPill;

// The filter chips, wrapping onto further lines; painted as one widget whose
// chips assistive technology sees as buttons. Left and Right move between
// chips, Space or Enter chooses one.
class MarkChipStrip : public KitWidget {
  Q_OBJECT
 public:
  explicit MarkChipStrip(ReaderController& reader, QWidget* parent = nullptr);
  void refresh();
  [[nodiscard]] const QList<MarkChip>& chipList() const { return _chips; }
  // Chooses the chip with that key; false when there is none.
  bool choose(const QString& key);
  [[nodiscard]] QRect chipRect(const QString& key) const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] int accessibleItemCount() const override { return int(_chips.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  [[nodiscard]] QList<QRectF> layoutFor(int width) const;
  [[nodiscard]] QString textOf(const MarkChip& chip) const;
  [[nodiscard]] int chipAt(QPoint point) const;

  ReaderController& _reader;
  QList<MarkChip> _chips;
  int _hovered = -1;
  int _focused = 0;
};

// The list's entries: group headers and mark rows, each keyed.
class MarkListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  struct Entry {
    QString key;
    bool header = false;
    QString label;
    qsizetype count = 0;
    MarkRowContent row;
  };
  static constexpr int kKeyRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;
  // Same keys in the same order only repaint; anything else resets the list.
  void setEntries(QList<Entry> entries);
  [[nodiscard]] const QList<Entry>& entries() const { return _entries; }
  [[nodiscard]] const Entry* entry(int row) const;
  [[nodiscard]] int rowOfKey(const QString& key) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<Entry> _entries;
};

// What the panel shows while the paper has no marks: a round badge with the
// highlighter, a title, and a centred hint in which the note key is set in
// the monospace face.
class NothingMarkedView : public KitWidget {
  Q_OBJECT
 public:
  explicit NothingMarkedView(QWidget* parent = nullptr);
  // Title and hint as one plain text.
  [[nodiscard]] static QString text();
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the hint out in lines at most `width` wide; answers its height.
  double layoutHint(QTextLayout& layout, double width) const;
};

// The painted list with its pinned group header and its rows' hover actions.
class MarkListView : public QListView {
  Q_OBJECT
 public:
  explicit MarkListView(MarkListModel* model, QWidget* parent = nullptr);
  [[nodiscard]] MarkListModel* marks() const { return _model; }
  [[nodiscard]] const QString& hoveredKey() const { return _hoveredKey; }
  // Where a row's parts are, in viewport coordinates; empty when it is not laid out.
  [[nodiscard]] QRect rowRect(const QString& key) const;
  [[nodiscard]] QRect copyButtonRect(const QString& key) const;
  // Empty for a row that offers no quoting.
  [[nodiscard]] QRect quoteButtonRect(const QString& key) const;
  [[nodiscard]] QRect moreButtonRect(const QString& key) const;

 signals:
  void opened(const QString& key);
  void copyRequested(const QString& key);
  void quoteRequested(const QString& key, const QRect& button);
  void moreRequested(const QString& key, const QRect& button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // The row's painted buttons name themselves: "Copy quote" and "More".
  bool viewportEvent(QEvent* event) override;

 private:
  MarkListModel* _model;
  QString _hoveredKey;
};

struct AnnotationsPanelCallbacks {
  std::function<void(qint64 page)> onGoToPage;
  std::function<void(ExportDestination)> onExport;
  std::function<void()> onViewQueue;
  std::function<void()> onSyncDetails;
  std::function<void()> onColourLabels;
  // A mark's quote into a chosen writing, and the picker's link that starts one.
  std::function<void(const AnnotationMark&, const WritingSummary&)> onQuoteInto;
  std::function<void()> onNewDraft;
};

class AnnotationsPanel : public KitWidget {
  Q_OBJECT
 public:
  AnnotationsPanel(ReaderController& reader, ReaderPermissions permissions, ReaderServices services,
                   AnnotationsPanelCallbacks callbacks, QWidget* parent = nullptr);
  ~AnnotationsPanel() override;

  void setPermissions(const ReaderPermissions& permissions);
  void setPanelWidth(int width);
  void setGrouping(MarkGrouping grouping);
  [[nodiscard]] MarkGrouping grouping() const { return _grouping; }
  void setSearch(const QString& text);

  [[nodiscard]] MarkListView* list() const { return _list; }
  [[nodiscard]] MarkChipStrip* chips() const { return _chips; }
  // The text under the list when nothing is shown ("No marks match …"), or empty.
  [[nodiscard]] QString emptyText() const;
  [[nodiscard]] QList<DMenuItem> rowMenu(const QString& key);

  // The row's own actions, as its menu and buttons run them.
  void openMark(const QString& key);
  void copyMark(const QString& key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QWidget* makeHead();
  [[nodiscard]] QWidget* makeNoteToolBanner();
  [[nodiscard]] QWidget* makeNewNoteCard();
  [[nodiscard]] QWidget* makeList();
  [[nodiscard]] QWidget* makeFoot();
  void rebuild();
  void placeEmpty();
  void rebuildNewNote();
  void rebuildFoot();
  [[nodiscard]] std::optional<AnnotationMark> markOfKey(const QString& key) const;
  void openRowMenu(const QString& key, const QRect& button);
  void openQuotePicker(const QString& key, const QRect& button);
  QCoro::Task<> runMarkAction(MarkRowAction::Kind kind, AnnotationMark mark);
  QCoro::Task<> saveNewNote();

  ReaderController& _reader;
  ReaderPermissions _permissions;
  ReaderServices _services;
  AnnotationsPanelCallbacks _callbacks;
  MarkGrouping _grouping = MarkGrouping::page;
  QString _search;

  CountPill* _count = nullptr;
  DMenu* _groupMenu = nullptr;
  QWidget* _groupButton = nullptr;
  DSearchField* _searchField = nullptr;
  MarkChipStrip* _chips = nullptr;
  QWidget* _noteToolBanner = nullptr;
  QWidget* _newNote = nullptr;
  TextLabel* _newNoteHead = nullptr;
  TextLabel* _newNoteQuote = nullptr;
  DTextField* _newNoteField = nullptr;
  DButton* _newNoteSave = nullptr;
  bool _savingNote = false;
  MarkListModel* _model = nullptr;
  MarkListView* _list = nullptr;
  TextLabel* _empty = nullptr;
  NothingMarkedView* _nothingMarked = nullptr;
  TextLabel* _syncText = nullptr;
  DLink* _syncLink = nullptr;
  DButton* _exportButton = nullptr;
  DButton* _draftButton = nullptr;
  QWidget* _buttons = nullptr;
  DMenu* _rowMenu = nullptr;
  // The row's More button is painted, not a widget: the menu hangs from this
  // stand-in, set over the button each time the menu opens.
  QWidget* _rowMenuAnchor = nullptr;
  // The "Quote into" picker of a row, over an anchor on the row's button.
  DraftPicker* _quotePicker = nullptr;
  QWidget* _quoteAnchor = nullptr;
  QString _quotingKey;
  std::optional<AnnotationMark> _quotingMark;
};

}  // namespace quorvel
