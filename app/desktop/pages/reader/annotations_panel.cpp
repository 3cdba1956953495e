/*
 * Lays out its standing widgets once, in the constructor, and from then on refills them from the
 * reader controller's state. Controller changes, new permissions, a new grouping or search and the
 * quote picker opening or closing lead to rebuild(), while a change in the app controller
 * refreshes just the foot. rebuild() filters and groups the marks, gives each a key and hands the
 * list model one flat run of entries. The list's signals carry those keys back, and markOfKey()
 * turns a key into its mark again. Saving a note and changing a mark run as detached coroutines
 * under an OwnerGuard, as the panel may be gone when they resume.
 */
#include "desktop/pages/reader/annotations_panel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/pages/reader/reader_dialog_frame.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "features/reader/reader_controller.h"
#include "services/local_error_log.h"
#include "state/account_session.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr const AnnotationsPanelStyle& kPanel = kAnnotationsPanelStyle;

// The project's writings for a row's "Quote into" picker; none once the reader went.
QCoro::Task<QList<WritingSummary>> markDrafts(QPointer<ReaderController> reader) {
  // The picker asks for its drafts some time after its options were made, so the reader may have
  // gone in between. The pointer is taken by value so that it lives in the coroutine's own frame.
  if (!reader) co_return {};
  co_return co_await reader->drafts();
}

}  // namespace

// ---- Panel ------------------------------------------------------------------------------

namespace {

// Handed to a label as a function, not as a finished style, so the colour is read from the tokens
// of the type it is called with.
QuorvelTextStyle mutedSmall(const QuorvelType& t) {
  return t.sans(kPanel.smallSize, {.colour = t.tokens().inkTertiary});
}

}  // namespace

// The reader is held by reference and must outlive the panel. The make methods fill the widget
// pointers that rebuild() uses without a null check, so rebuild() comes last.
AnnotationsPanel::AnnotationsPanel(ReaderController& reader, ReaderPermissions permissions,
                                   ReaderServices services, AnnotationsPanelCallbacks callbacks,
                                   QWidget* parent)
    : KitWidget(parent),
      _reader(reader),
      _permissions(permissions),
      _services(std::move(services)),
      _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("reader-annotations-panel"));
  setAccessibleName(QStringLiteral("Annotations"));
  auto* column = new QVBoxLayout(this);
  // The left margin of 1 keeps the children off the pixel column where paintEvent() draws the
  // border.
  column->setContentsMargins(1, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHead());
  column->addWidget(makeNoteToolBanner());
  column->addWidget(makeNewNoteCard());
  column->addWidget(makeList(), 1);
  column->addWidget(makeFoot());
  // The list shows neither the page in view nor the text selection, so a
  // scroll or a drag over the text leaves it as it is.
  connect(&_reader, &ReaderController::partsChanged, this, [this](quint32 parts) {
    // A signal may carry several bits at once. With only viewChanged set, the masked value is 0
    // and nothing happens; with viewChanged and a bit outside the mask, that other bit survives
    // and the panel rebuilds.
    constexpr quint32 unshown =
        ReaderController::viewChanged | ReaderController::selectionChanged | ReaderController::passageChanged;
    if (parts & ~unshown) rebuild();
  });
  connect(&_services.app, &ChangeNotifier::changed, this, &AnnotationsPanel::rebuildFoot);
  setFixedWidth(annotationsPanelWidth(kPanel.initialWindowWidth));
  rebuild();
}

// The title with the count and the label and grouping buttons, the search
// and the filter chips.
QWidget* AnnotationsPanel::makeHead() {
  auto* head = new QWidget(this);
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(kPanel.headMargins);
  headColumn->setSpacing(kPanel.headSpacing);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(kPanel.titleRowSpacing);
  auto* title = new TextLabel(
      QStringLiteral("Annotations"),
      [](const QuorvelType& t) { return t.sans(kPanel.titleSize, {.weight = kPanel.strongWeight}); }, head);
  title->setAccessibleRole(QAccessible::Heading);
  _count = new CountPill(std::nullopt, 0, head);
  _count->setObjectName(QStringLiteral("reader-annotation-count"));
  auto* labels = new DIconButton(
      icons::tag, QStringLiteral("Colour labels"),
      [this] {
        // The owner may leave a callback unset, and calling an empty std::function throws, hence
        // the test.
        if (_callbacks.onColourLabels) _callbacks.onColourLabels();
      },
      head);
  labels->setObjectName(QStringLiteral("reader-colour-labels"));
  // Made without an action: the one set below needs both _groupButton and _groupMenu, which don't
  // exist yet here.
  auto* group = new DIconButton(icons::arrowUpDown, QStringLiteral("Sort and group"), {}, head);
  group->setObjectName(QStringLiteral("reader-annotation-grouping"));
  _groupButton = group;
  _groupMenu = new DMenu({}, {.width = kPanel.groupMenuWidth, .checkable = true}, this);
  // The items are made anew at each press so the tick follows _grouping, which setGrouping() can
  // also change from outside the menu. With colour grouping in force, the first item is unticked
  // and the second ticked.
  group->setOnPressed([this] {
    QList<DMenuItem> items(2);
    items[0].label = QStringLiteral("Group by page");
    items[0].checked = _grouping == MarkGrouping::page;
    items[0].onSelected = [this] { setGrouping(MarkGrouping::page); };
    items[1].label = QStringLiteral("Group by colour");
    items[1].checked = _grouping == MarkGrouping::colour;
    items[1].onSelected = [this] { setGrouping(MarkGrouping::colour); };
    _groupMenu->setItems(items);
    _groupMenu->toggle(_groupButton);
  });
  titleRow->addWidget(title);
  titleRow->addWidget(_count);
  titleRow->addStretch(1);
  titleRow->addWidget(labels);
  titleRow->addWidget(group);
  headColumn->addLayout(titleRow);
  _searchField = new DSearchField(
      QStringLiteral("Search quotes, notes and tags\u2026"), [this](const QString& text) { setSearch(text); },
      head);
  _searchField->setObjectName(QStringLiteral("reader-annotation-search"));
  _searchField->setAccessibleName(QStringLiteral("Search annotations"));
  headColumn->addWidget(_searchField);
  _chips = new MarkChipStrip(_reader, head);
  headColumn->addWidget(_chips);
  return head;
}

// The note tool's hint and the new-note card sit above the list.
QWidget* AnnotationsPanel::makeNoteToolBanner() {
  auto* hint = new QWidget(this);
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(kPanel.hintMargins);
  hintRow->addWidget(new TextLabel(QStringLiteral("Click the page where the note belongs."), {}, hint), 1);
  hintRow->addWidget(new DLink(
      QStringLiteral("Cancel"), [this] { _reader.selectionPart().cancelNote(); }, hint));
  _noteToolBanner = new DBanner(hint, false, icons::info, nullptr, this);
  _noteToolBanner->setObjectName(QStringLiteral("reader-note-hint"));
  return _noteToolBanner;
}

// Built once and kept; rebuildNewNote() shows, hides and fills it as a pending note comes and
// goes.
QWidget* AnnotationsPanel::makeNewNoteCard() {
  _newNote = new QWidget(this);
  _newNote->setObjectName(QStringLiteral("reader-new-note"));
  auto* card = new QVBoxLayout(_newNote);
  card->setContentsMargins(kPanel.cardMargins);
  card->setSpacing(kPanel.cardSpacing);
  _newNoteHead = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kPanel.smallSize, {.weight = kPanel.strongWeight}); },
      _newNote);
  // The quote reads as it does in a mark's row.
  _newNoteQuote = new TextLabel(
      {},
      [](const QuorvelType& t) {
        return t.serif(
            kMarkRowStyle.quoteSize,
            {.colour = t.tokens().inkSecondary, .height = kMarkRowStyle.quoteHeight, .italic = true});
      },
      _newNote);
  _newNoteQuote->setMaxLines(kPanel.quoteLines);
  _newNoteField = new DTextField({.hint = QStringLiteral("Write the note\u2026"),
                                  .maxLines = kPanel.noteMaxLines,
                                  .minLines = kPanel.noteMinLines,
                                  .semanticLabel = QStringLiteral("New note")},
                                 _newNote);
  auto* cardButtons = new QHBoxLayout;
  cardButtons->addStretch(1);
  auto* cancel = new DButton(
      QStringLiteral("Cancel"), [this] { _reader.selectionPart().cancelNote(); }, _newNote);
  cancel->setVariant(DButtonVariant::secondary);
  cancel->setHeight(kPanel.cardButtonHeight);
  // The click can't wait for the save, so the coroutine runs detached and looks after its own
  // lifetime and errors.
  _newNoteSave = new DButton(
      QStringLiteral("Save"), [this] { startDetached(saveNewNote()); }, _newNote);
  _newNoteSave->setObjectName(QStringLiteral("reader-new-note-save"));
  _newNoteSave->setVariant(DButtonVariant::primary);
  _newNoteSave->setHeight(kPanel.cardButtonHeight);
  cardButtons->addWidget(cancel);
  cardButtons->addWidget(_newNoteSave);
  card->addWidget(_newNoteHead);
  card->addWidget(_newNoteQuote);
  card->addWidget(_newNoteField);
  card->addLayout(cardButtons);
  return _newNote;
}

// The list, with the texts shown over it when it is empty.
QWidget* AnnotationsPanel::makeList() {
  // The view is built on the model, so the model comes first. Both belong to the panel.
  _model = new MarkListModel(this);
  _list = new MarkListView(_model, this);
  connect(_list, &MarkListView::opened, this, &AnnotationsPanel::openMark);
  connect(_list, &MarkListView::copyRequested, this, &AnnotationsPanel::copyMark);
  connect(_list, &MarkListView::moreRequested, this, &AnnotationsPanel::openRowMenu);
  connect(_list, &MarkListView::quoteRequested, this, &AnnotationsPanel::openQuotePicker);
  _empty = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kPanel.emptySize, {.colour = t.tokens().inkTertiary}); },
      _list->viewport());
  _empty->setObjectName(QStringLiteral("reader-annotations-empty"));
  _empty->setAlignment(Qt::AlignCenter);
  _nothingMarked = new NothingMarkedView(_list->viewport());
  _nothingMarked->setObjectName(QStringLiteral("reader-annotations-nothing-marked"));
  // The text is placed by hand over the list, so it follows the list's width.
  _list->viewport()->installEventFilter(this);
  return _list;
}

// The sync line and the export and draft buttons.
QWidget* AnnotationsPanel::makeFoot() {
  auto* foot = new QWidget(this);
  auto* footColumn = new QVBoxLayout(foot);
  footColumn->setContentsMargins(kPanel.footMargins);
  footColumn->setSpacing(kPanel.footSpacing);
  auto* line = new QHBoxLayout;
  _syncText = new TextLabel({}, mutedSmall, foot);
  _syncText->setObjectName(QStringLiteral("reader-sync-line"));
  // One unwrapped line, so a longer sync text doesn't make the foot taller.
  _syncText->setMaxLines(1);
  _syncText->setWrap(false);
  _syncLink = new DLink({}, {}, foot);
  _syncLink->setObjectName(QStringLiteral("reader-sync-link"));
  _syncLink->setFontSize(kPanel.smallSize);
  line->addWidget(_syncText, 1);
  line->addWidget(_syncLink);
  footColumn->addLayout(line);
  // The two buttons share a widget of their own so that rebuildFoot() can hide the whole row when
  // neither is permitted.
  _buttons = new QWidget(foot);
  auto* buttons = new QHBoxLayout(_buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(kPanel.footSpacing);
  // The action is left empty here; rebuildFoot() sets it, and the tooltip, according to the
  // connection.
  _exportButton = new DButton(QStringLiteral("Export as notes"), {}, _buttons);
  _exportButton->setObjectName(QStringLiteral("reader-export-notes"));
  _exportButton->setVariant(DButtonVariant::primary);
  _exportButton->setIcon(icons::download);
  _exportButton->setHeight(kPanel.footButtonHeight);
  _exportButton->setExpand(true);
  _draftButton = new DButton(QStringLiteral("Send to draft"), {}, _buttons);
  _draftButton->setObjectName(QStringLiteral("reader-send-to-draft"));
  _draftButton->setVariant(DButtonVariant::secondary);
  _draftButton->setIcon(icons::send);
  _draftButton->setHeight(kPanel.footButtonHeight);
  buttons->addWidget(_exportButton, 1);
  buttons->addWidget(_draftButton);
  footColumn->addWidget(_buttons);
  return foot;
}

AnnotationsPanel::~AnnotationsPanel() {
  // Its closing would rebuild a panel half gone.
  delete _quotePicker;
}

void AnnotationsPanel::setPermissions(const ReaderPermissions& permissions) {
  if (permissions == _permissions) return;
  _permissions = permissions;
  rebuild();
}

void AnnotationsPanel::setPanelWidth(int width) { setFixedWidth(width); }

void AnnotationsPanel::setGrouping(MarkGrouping grouping) {
  _grouping = grouping;
  rebuild();
}

// Serves both the field's own callback and outside callers. While the user types, the field
// already holds the text and isn't written again. For an outside call _search is set first, so if
// setText() reports back through the callback, the nested call finds equal texts and goes no
// deeper.
void AnnotationsPanel::setSearch(const QString& text) {
  _search = text;
  if (_searchField->text() != text) _searchField->setText(text);
  rebuild();
}

QString AnnotationsPanel::emptyText() const {
  // isHidden() reads the widget's own flag, so the answer holds even while the panel itself is off
  // screen. The two empty states exclude each other: one needs a reader without marks, the other
  // needs marks that the filter leaves out.
  if (!_nothingMarked->isHidden()) return NothingMarkedView::text();
  return _empty->isHidden() ? QString() : _empty->text();
}

void AnnotationsPanel::rebuild() {
  // The count is of all the reader's marks, not just those the filter and search let through.
  _count->setCount(int(_reader.marks().size()));
  _chips->refresh();
  rebuildNewNote();

  const QList<AnnotationMark> shown = shownMarks(_reader.filtersPart(), _search);
  const QList<MarkGroup> groups = markGroups(shown, _grouping, _reader.palettePart().palette());
  // The keys are made over all the groups' marks in display order, and the loop below takes them
  // with one running index. Both passes must go through the groups in the same order. With groups
  // of 2 and 1 marks, keys 0 and 1 go to the first group and key 2 to the second, giving five
  // entries with the headers.
  QList<AnnotationMark> ordered;
  for (const MarkGroup& group : groups) ordered.append(group.marks);
  const QList<QString> keys = markRowKeys(ordered);
  const QString userName = _services.app.account().userName().value_or(QString());
  // Read once, so that all the rows of one pass are worked out against the same moment.
  const QDateTime now = _services.clock.now();
  const bool quotable = _permissions.canEditWriting && _services.app.online();
  QList<MarkListModel::Entry> entries;
  qsizetype k = 0;
  for (const MarkGroup& group : groups) {
    MarkListModel::Entry header;
    header.key = QStringLiteral("group-") + group.key;
    header.header = true;
    header.label = group.label;
    header.count = group.marks.size();
    entries.append(std::move(header));
    for (const AnnotationMark& mark : group.marks) {
      MarkListModel::Entry row;
      row.key = keys[k++];
      row.row = MarkRowContent::of(_reader, mark, userName, now);
      // A mark without a quote has nothing to put into a writing, so its row never offers it.
      row.row.quotable = quotable && row.row.quote.has_value();
      // Marks the row whose picker is open; _quotingKey is empty while none is.
      row.row.quoting = quotable && row.key == _quotingKey;
      entries.append(std::move(row));
    }
  }
  // The scroll position stays where the user left it.
  const int scroll = _list->verticalScrollBar()->value();
  _model->setEntries(std::move(entries));
  // Qt clamps the value to the bar's range, so after a filter shortens the list an offset of 900
  // in a range ending at 400 becomes 400.
  _list->verticalScrollBar()->setValue(scroll);

  QString empty;
  if (!_reader.marks().isEmpty() && shown.isEmpty()) empty = QStringLiteral("No marks match this filter.");
  _empty->setText(empty);
  _empty->setVisible(!empty.isEmpty());
  // A pending note also hides this view, as the user is then already writing in the card above.
  _nothingMarked->setVisible(_reader.marks().isEmpty() && !_reader.selectionPart().pendingNote());
  // Comes after the texts are set, because the label's height is worked out from its text.
  placeEmpty();
  rebuildFoot();
}

// Centres both empty states at a width held between the minimum and the maximum. A viewport 280
// wide gives 280 - 32 = 248 with 16 at the left; 400 gives 368, cut to 300, with 50 at the left;
// 120 gives 88, raised to 100, with 10 at the left.
void AnnotationsPanel::placeEmpty() {
  const int emptyWidth = std::min(
      kPanel.emptyMaxWidth, std::max(kPanel.emptyMinWidth, _list->viewport()->width() - kPanel.emptyPadX));
  const int left = (_list->viewport()->width() - emptyWidth) / 2;
  _empty->setGeometry(left, kPanel.emptyTop, emptyWidth, _empty->heightForWidth(emptyWidth));
  _nothingMarked->setGeometry(left, kPanel.emptyTop, emptyWidth, _nothingMarked->heightForWidth(emptyWidth));
}

// Only watches: the event goes on to the base class, so the viewport still handles its own resize.
bool AnnotationsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _list->viewport() && event->type() == QEvent::Resize) placeEmpty();
  return QWidget::eventFilter(watched, event);
}

void AnnotationsPanel::rebuildNewNote() {
  const auto& pending = _reader.selectionPart().pendingNote();
  // The hint shows between picking the note tool and clicking a place; once a note is pending, the
  // card takes over.
  _noteToolBanner->setVisible(!pending && _reader.toolsPart().tool() == ReaderTool::note);
  // Must be read before setVisible() below, since the change from hidden to shown decides whether
  // the field takes the focus, and the change back whether it is emptied.
  const bool wasShown = !_newNote->isHidden();
  _newNote->setVisible(pending.has_value());
  if (!pending) {
    // Emptied only when the card closes, so the next note starts blank. While a note is pending
    // the text is left alone, and a rebuild can't wipe what is being typed.
    if (wasShown) _newNoteField->setText({});
    return;
  }
  const HighlightLabel& colour = _reader.palettePart().colour(_reader.toolsPart().colourKey());
  _newNoteHead->setText(
      QStringLiteral("New note \u00B7 page %1 \u00B7 %2").arg(pending->page).arg(colour.name));
  _newNoteQuote->setVisible(pending->quote.has_value());
  if (pending->quote)
    _newNoteQuote->setText(QStringLiteral("\u201C") + *pending->quote + QStringLiteral("\u201D"));
  // Only the card's opening moves the focus; later rebuilds would otherwise pull it away from
  // wherever the user is. The timer puts it off until the event loop runs again, after this
  // rebuild is done, and the guarded pointer covers a field deleted by then.
  if (!wasShown) {
    QPointer<DTextField> field(_newNoteField);
    QTimer::singleShot(0, _newNoteField, [field] {
      if (field && field->editor()) field->editor()->setFocus(Qt::OtherFocusReason);
    });
  }
  _newNoteSave->setBusy(_savingNote);
}

void AnnotationsPanel::rebuildFoot() {
  const bool online = _services.app.online();
  const ReaderSyncView view = _reader.syncPart().syncView();
  const MarkSyncLine line = markSyncLine(_reader.syncPart().conflicts().size(),
                                         _reader.syncPart().queuedCount(), online, view.action);
  _syncText->setText(line.text);
  // The tone is copied into the lambda because the label may call it long after the local line is
  // gone.
  _syncText->setStyle([tone = line.tone](const QuorvelType& t) {
    const auto& tk = t.tokens();
    return t.sans(kPanel.smallSize, {.colour = tone == MarkSyncLine::Tone::danger   ? tk.danger
                                               : tone == MarkSyncLine::Tone::notice ? tk.warningInk
                                                                                    : tk.inkTertiary});
  });
  _syncLink->setLabel(line.link);
  _syncLink->setVisible(!line.link.isEmpty());
  // One link serves two purposes: viewQueue picks the queue, otherwise it leads to the sync
  // details.
  _syncLink->setOnTap(line.viewQueue ? _callbacks.onViewQueue : _callbacks.onSyncDetails);

  _buttons->setVisible(_permissions.canExport || _permissions.canEditWriting);
  _exportButton->setVisible(_permissions.canExport);
  _exportButton->setOnPressed(online ? Action([this] {
    if (_callbacks.onExport) _callbacks.onExport(ExportDestination::markdown);
  })
                                     : Action());
  _exportButton->setTooltip(online ? QString() : QStringLiteral("Exporting needs a connection"));
  _draftButton->setVisible(_permissions.canEditWriting);
  // Unlike the export, sending also needs at least one mark. The tooltip speaks of the connection
  // alone.
  _draftButton->setOnPressed(online && !_reader.marks().isEmpty() ? Action([this] {
    if (_callbacks.onExport) _callbacks.onExport(ExportDestination::draft);
  })
                                                                  : Action());
  _draftButton->setTooltip(online ? QString() : QStringLiteral("Sending needs a connection"));
}

// Gives nothing when the model has no entry for the key or the entry is a group header, and
// callers then do nothing. The mark is returned as a copy, so it stays usable after a rebuild
// replaces the entries.
std::optional<AnnotationMark> AnnotationsPanel::markOfKey(const QString& key) const {
  const auto* e = _model->entry(_model->rowOfKey(key));
  if (!e || e->header) return std::nullopt;
  return e->row.mark;
}

void AnnotationsPanel::openMark(const QString& key) {
  const auto mark = markOfKey(key);
  if (!mark) return;
  // The page is brought up before the note is opened on it.
  if (_callbacks.onGoToPage) _callbacks.onGoToPage(mark->page());
  _reader.selectionPart().openNote(*mark);
}

void AnnotationsPanel::copyMark(const QString& key) {
  const auto mark = markOfKey(key);
  if (!mark) return;
  // Nothing to copy leaves what the user had on the clipboard.
  const std::optional<QString> text = markCopyText(*mark);
  if (!text) {
    _services.toasts.show(QStringLiteral("Nothing to copy"));
    return;
  }
  _services.copyText(*text);
  _services.toasts.show(QStringLiteral("Copied"));
}

// Divider actions become rules; the others become items whose handler outlives this call. Opening
// looks the key up again when chosen, while the other actions work on the copy of the mark taken
// when the menu was built.
QList<DMenuItem> AnnotationsPanel::rowMenu(const QString& key) {
  QList<DMenuItem> items;
  const auto mark = markOfKey(key);
  if (!mark) return items;
  const MarkRowRole role{.mine = _reader.isMine(*mark), .projectOwner = _reader.isOwner()};
  for (const MarkRowAction& action : markRowActions(*mark, role, _permissions)) {
    if (action.kind == MarkRowAction::Kind::divider) {
      items.append(DMenuItem::rule());
      continue;
    }
    DMenuItem item;
    item.label = action.label;
    item.danger = action.destructive;
    switch (action.kind) {
      case MarkRowAction::Kind::open:
        item.icon = icons::arrowRight;
        break;
      case MarkRowAction::Kind::makePrivate:
        item.icon = icons::lock;
        break;
      case MarkRowAction::Kind::share:
        item.icon = icons::users;
        break;
      // Kinds not named above get the trash icon, and runMarkAction() ends in erase() for kinds
      // other than share and makePrivate. A new kind therefore needs its own branch in both
      // places.
      default:
        item.icon = icons::trash2;
        break;
    }
    const auto kind = action.kind;
    const AnnotationMark target = *mark;
    item.onSelected = [this, kind, key, target] {
      if (kind == MarkRowAction::Kind::open) {
        openMark(key);
        return;
      }
      startDetached(runMarkAction(kind, target));
    };
    items.append(item);
  }
  return items;
}

// The menu and its anchor are made on first use and then kept, with fresh items each time.
// QRect::right() is the last pixel inside, hence the + 1: a button at x 250 and 24 wide has
// right() 273, so the anchor starts at 273 + 1 - 240 = 34 and ends on 273 too.
void AnnotationsPanel::openRowMenu(const QString& key, const QRect& button) {
  constexpr int kMenuWidth = kPanel.rowMenuWidth;
  if (!_rowMenu) _rowMenu = new DMenu({}, {.width = kMenuWidth}, this);
  if (!_rowMenuAnchor) {
    _rowMenuAnchor = new QWidget(_list->viewport());
    _rowMenuAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    _rowMenuAnchor->hide();
  }
  // Under the button, its right edge on the button's, so it opens into the
  // panel and not past the window's edge.
  _rowMenuAnchor->setGeometry(button.right() + 1 - kMenuWidth, button.top(), kMenuWidth, button.height());
  _rowMenu->setItems(rowMenu(key));
  _rowMenu->open(_rowMenuAnchor);
}

void AnnotationsPanel::openQuotePicker(const QString& key, const QRect& button) {
  const std::optional<AnnotationMark> mark = markOfKey(key);
  if (!mark) return;
  if (_quotePicker && _quotePicker->isOpen()) {
    // Read before close(), whose report through onOpenChanged clears _quotingKey. Compared
    // afterwards, a second press on the same button would look like another row and open the
    // picker again instead of leaving it closed.
    const bool same = key == _quotingKey;
    _quotePicker->close();
    if (same) return;
  }
  if (!_quoteAnchor) {
    // The popover opens only over a trigger on screen: an empty widget on the
    // row's button, which lets the pointer through to the list.
    _quoteAnchor = new QWidget(_list->viewport());
    _quoteAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  _quoteAnchor->setGeometry(button);
  _quoteAnchor->show();
  // The options hold the row's key, so each opening gets a new picker and the previous one goes
  // first.
  delete _quotePicker;
  // Kept apart from _quotingKey, which closing clears, so onPick still has its mark whichever of
  // the two is reported first.
  _quotingMark = mark;
  DraftPickerOptions options;
  options.title = QStringLiteral("Quote into");
  options.alignEnd = true;
  options.loadDrafts = [reader = QPointer<ReaderController>(&_reader)] { return markDrafts(reader); };
  options.onPick = [this](const WritingSummary& writing) {
    if (_quotingMark && _callbacks.onQuoteInto) _callbacks.onQuoteInto(*_quotingMark, writing);
  };
  options.onStartDraft = _callbacks.onNewDraft;
  options.onOpenChanged = [this, key](bool open) {
    if (!open && _quoteAnchor) _quoteAnchor->hide();
    const QString shown = open ? key : QString();
    // A repeated report changes nothing and stops here. Otherwise the key is stored before
    // rebuild(), which reads it to mark the row: opening goes from empty to the key, closing from
    // the key back to empty, with one rebuild each.
    if (shown == _quotingKey) return;
    _quotingKey = shown;
    rebuild();
  };
  _quotePicker = new DraftPicker(_quoteAnchor, std::move(options), this);
  _quotePicker->open();
}

// The mark is taken by value, so it lives in the coroutine's frame after the menu item that
// started it is gone.
QCoro::Task<> AnnotationsPanel::runMarkAction(MarkRowAction::Kind kind, AnnotationMark mark) {
  const OwnerGuard guard(this);
  ToastController& toasts = _services.toasts;
  if (kind == MarkRowAction::Kind::removeFromProject) {
    const bool confirmed = co_await confirmSharedMarkRemoval(this);
    // The panel can be destroyed while the question is open, so the guard is tested before _reader
    // is touched again.
    if (!guard || !confirmed) co_return;
  }
  // Only the chosen branch of the conditional is evaluated, so just one change is started.
  QCoro::Task<> task =
      kind == MarkRowAction::Kind::share         ? _reader.setVisibility(mark, QStringLiteral("project"))
      : kind == MarkRowAction::Kind::makePrivate ? _reader.setVisibility(mark, QStringLiteral("private"))
                                                 : _reader.erase(mark);
  const auto outcome = co_await awaitFor(guard, std::move(task));
  // Two layers of result: an empty outcome ends the coroutine without touching the panel, and only
  // a present one can hold an error to show.
  if (!outcome) co_return;
  if (!outcome->ok()) toasts.error(apiErrorMessage(outcome->error()));
}

QCoro::Task<> AnnotationsPanel::saveNewNote() {
  // A second press while a save is running does nothing, so one note isn't saved twice.
  if (_savingNote) co_return;
  const OwnerGuard guard(this);
  _savingNote = true;
  _newNoteSave->setBusy(true);
  ToastController& toasts = _services.toasts;
  auto task = _reader.saveNote(_newNoteField->text());
  const auto outcome = co_await awaitFor(guard, std::move(task));
  if (!outcome) co_return;
  // Cleared on success and failure alike, so a failed save can be tried again. The text is still
  // there as long as the note is pending.
  _savingNote = false;
  _newNoteSave->setBusy(false);
  if (!outcome->ok()) toasts.error(apiErrorMessage(outcome->error()));
}

void AnnotationsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The surface goes first, or it would cover the border line at the left edge.
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRect(0, 0, 1, height()), tokens().border);
}

}  // namespace quorvel

#include "moc_annotations_panel.cpp"
