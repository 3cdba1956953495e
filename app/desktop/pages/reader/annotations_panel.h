#pragma once

// The reader's side panel of marks: a head with the count, the colour labels
// and grouping buttons, a search field and the filter chips; the marks as one
// painted list (a model of measured row records, so hundreds of marks never
// make a widget each) under pinned group headers; the card a new note is
// written in; and a foot with the sync line and the export buttons.

#include <QPointer>

#include <QCoroTask>

#include <functional>

#include "design/kit_widget.h"
#include "desktop/pages/reader/annotation_export_choices.h"
#include "desktop/pages/reader/annotations_panel_style.h"
#include "desktop/pages/reader/mark_chip_strip.h"
#include "desktop/pages/reader/mark_list_entries.h"
#include "desktop/pages/reader/mark_list_view.h"
#include "desktop/pages/reader/mark_row.h"
#include "desktop/pages/reader/nothing_marked_view.h"
#include "desktop/pages/reader/reader_services.h"
#include "desktop/widgets/d_overlays.h"
#include "features/reader/reader_permissions.h"
#include "models/writing.h"

class QTextLayout;

namespace quorvel {

class DButton;
class DraftPicker;
class DLink;
class DMenu;
class DSearchField;
class DTextField;
class ReaderController;
class TextLabel;
class CountPill;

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
