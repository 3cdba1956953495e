/*
 * Draws the library's folder rail as a scrolling list of rows with a totals footer, and turns
 * clicks, drags and menu choices into calls on the library controller, the paper actions and the
 * handlers given at construction. The rows hold no lasting state: build() throws them away and
 * makes them again from the controller and from a few fields here, such as the collapsed ids, the
 * open rename, the folder being dragged and the drop marker. Most changes therefore set a field
 * and then call rebuild(), which holds back while a rename or a folder drag is in progress. Work
 * that waits for an answer runs in detached coroutines, which copy what they need before they
 * suspend and report the result as a toast.
 */
#include "desktop/pages/library/folder_pane.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/folder_rail_row.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/library/library_controller.h"
#include "features/library/library_paper_actions.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// `key` is the bare name the library uses for a shelf, as in the comparison with shelf() and the
// call to fetchShelfPaperIds(). Row keys put "shelf-" in front of it, so the two forms must not be
// mixed.
struct ShelfInfo {
  LibraryShelf shelf;
  QString key;
  QString label;
  Icon icon;
};

// Built on first use and kept for the life of the program, so the reference stays valid. The order
// of the entries is the order of the shelf rows in the rail.
const QList<ShelfInfo>& shelves() {
  static const QList<ShelfInfo> all{
      {LibraryShelf::favourites, QStringLiteral("favourites"), QStringLiteral("Favourites"), icons::star},
      {LibraryShelf::archived, QStringLiteral("archived"), QStringLiteral("Archived"), icons::folderInput},
      {LibraryShelf::deleted, QStringLiteral("deleted"), QStringLiteral("Recently deleted"), icons::trash2}};
  return all;
}

// Row keys outlive the row widgets: focus and the drop marker are matched by key after a rebuild.
// Folder 12 becomes "folder-12", and the pseudo id kAllPapersRow becomes "all".
QString folderKey(qint64 id) {
  return id == kAllPapersRow ? QStringLiteral("all") : QStringLiteral("folder-") + QString::number(id);
}

TextLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new TextLabel(
      text, [](const QuorvelType& type) { return type.mono(10.5, {.letterSpacing = 0.06, .weight = 600}); },
      parent);
  // The name and role let a screen reader announce the label as a heading rather than as plain
  // text.
  label->setAccessibleName(text);
  label->setAccessibleRole(QAccessible::Heading);
  return label;
}

// The small glyph before a section heading, in the accent colour.
class HeadingIcon : public KitWidget {
 public:
  HeadingIcon(const Icon& icon, QWidget* parent) : KitWidget(parent), _icon(icon) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The accent is read on each paint rather than stored, so a repaint picks up the current
    // colour. The 13-unit glyph is drawn within the fixed 14 by 14 widget.
    paintIcon(painter, QRectF(rect()), _icon, 13, tokens().accent);
  }

 private:
  Icon _icon;
};

// A label paints over its whole rectangle, so its margins are a box's.
QWidget* inBox(QWidget* content, const QMargins& margins, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(margins);
  // The box becomes the parent and so the owner of the content, which is why callers may pass a
  // widget that was created without a parent.
  content->setParent(box);
  column->addWidget(content);
  return box;
}

}  // namespace

FolderPane::FolderPane(LibraryController& library, AppController& app, LibraryPaperActions& actions,
                       ToastController& toasts, FolderPaneHandlers handlers, QWidget* parent)
    : QWidget(parent),
      _library(library),
      _app(app),
      _actions(actions),
      _toasts(toasts),
      _handlers(std::move(handlers)) {
  setAccessibleName(QStringLiteral("Folders"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _listBody = new QWidget;
  _listBody->setAutoFillBackground(false);
  // Neither the list body nor the viewport fills its background, so what lies behind the scroll
  // area shows through the rail.
  scroll->viewport()->setAutoFillBackground(false);
  _list = new QVBoxLayout(_listBody);
  _list->setContentsMargins(6, 8, 6, 8);
  _list->setSpacing(1);
  scroll->setWidget(_listBody);
  _column->addWidget(scroll, 1);
  // The label paints over its whole rectangle, so its margins are the box's.
  auto* footerBox = new QWidget(this);
  auto* footerColumn = new QVBoxLayout(footerBox);
  footerColumn->setContentsMargins(14, 10, 14, 12);
  _footer = new TextLabel(
      {}, [](const QuorvelType& type) { return type.mono(10.5, {.letterSpacing = 0.04}); }, footerBox);
  _footer->setWrap(true);
  footerColumn->addWidget(_footer);
  _column->addWidget(footerBox);
  // This has to come last: build() fills _list and ends by writing to _footer, so both must exist
  // by now.
  rebuild();
}

FolderPane::~FolderPane() = default;

// Rights decide which buttons exist, which rows can be dragged and what the menus offer, so a
// change needs the whole list made again.
void FolderPane::setRights(const FolderPaneRights& rights) {
  _rights = rights;
  rebuild();
}

void FolderPane::setNotesCount(std::optional<qint64> count) {
  // An unset count and a count of zero are different values here, so going from one to the other
  // still redraws the footer.
  if (_notesCount == count) return;
  _notesCount = count;
  rebuild();
}

void FolderPane::setTagRail(QWidget* tags) {
  // The pane owns the tag widget it was given and deletes the old one at once when another, or
  // null, takes its place.
  if (_tags) delete _tags;
  _tags = tags;
  // Index 0 is the scroll area, so index 1 puts the tags below the list and pushes the footer down
  // to index 2.
  if (tags) _column->insertWidget(1, tags);
}

bool FolderPane::online() const { return _app.online(); }

RailMenuRights FolderPane::menuRights() const {
  // Adding needs both the right and a handler to carry it out. Without the handler the menus are
  // told that adding is not allowed.
  return {_rights.mayAdd && bool(_handlers.addPaper), _rights.mayEdit, _rights.mayDelete, _rights.mayExport,
          online()};
}

QList<RailRow*> FolderPane::rows() const { return _rows; }

// Searches the current rows only, because build() empties _rows before it makes new ones. Returns
// null when no row has the key, for example when its folder has gone, so callers must check.
RailRow* FolderPane::row(const QString& key) const {
  for (RailRow* each : _rows) {
    if (each->facts().key == key) return each;
  }
  return nullptr;
}

QString FolderPane::footerText() const { return _footer->text(); }

// The label was created as a child of the footer's box, so its parent widget is that box.
QWidget* FolderPane::footerBox() const { return _footer->parentWidget(); }

// The usual way to redraw; only startRename() and hover() call build() directly. A held-back call
// loses nothing, since build() reads the state afresh, and the methods that end a rename or a drag
// clear their field first and then call this again.
void FolderPane::rebuild() {
  // A rebuild would take the rename field's focus (which commits) or delete
  // the row a drag started from; it waits for them to end.
  if (_renaming || _dragged) {
    _rebuildPending = true;
    return;
  }
  _rebuildPending = false;
  build();
}

namespace {

// The rail's list geometry: the header's inset, the gaps between sections
// and the widths of the rows' menus.
struct FolderPaneStyle {
  QMargins header{8, 0, 0, 4};
  int headerSpacing = 2;
  int smartHeadingSpacing = 6;
  int smartHeadingTop = 14;
  int smartHeadingBottom = 4;
  QMargins smartHint{0, 2, 8, 6};
  int shelfGap = 12;
  double menuWidth = 250;
  double smartMenuWidth = 220;
};
constexpr FolderPaneStyle kFolderPaneStyle;

}  // namespace

void FolderPane::build() {
  // The row that has the keyboard focus takes it again once it is rebuilt:
  // selecting a folder by Enter redraws the rail, and arrow keys and F2 must
  // still reach the row.
  QString focusedKey;
  // The reason is carried over too: a row that was showing its focus gets it back as if by Tab,
  // while one that was not gets a neutral reason. This must be read before the old rows are
  // hidden, since hiding a widget takes its focus away.
  Qt::FocusReason focusReason = Qt::OtherFocusReason;
  for (RailRow* each : _rows) {
    if (each->hasFocus()) {
      focusedKey = each->facts().key;
      if (each->focusShown()) focusReason = Qt::TabFocusReason;
    }
  }
  // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
  // separately. The stretch at the end has no widget, hence the check.
  while (QLayoutItem* item = _list->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Deletion is deferred because build() can be running inside a callback of one of these
      // rows, such as a toggle chosen from its menu. Deleting the row here would destroy an object
      // whose code is still on the call stack.
      widget->deleteLater();
    }
    delete item;
  }
  // The old pointers will soon dangle, and addRow() appends, so the list must be empty before the
  // sections are built. The order of the four calls below is the order on screen.
  _rows.clear();
  buildHeader();
  buildFolderRows();
  buildSmartRows();
  buildShelfRows();
  // Takes up the spare height, so that a short list stays at the top instead of spreading out.
  _list->addStretch(1);
  // A widget added to a shown parent is shown only a turn of the event loop
  // later; until then the old rows are hidden and the new ones are not yet
  // shown, and a frame drawn in between shows an empty rail.
  for (int i = 0; i < _list->count(); ++i) {
    if (QWidget* widget = _list->itemAt(i)->widget()) widget->show();
  }
  if (!focusedKey.isEmpty()) {
    // The focused row may be gone, for example a folder that was deleted or now lies under a
    // collapsed parent. Focus is then not restored to a row.
    if (RailRow* again = row(focusedKey)) again->setFocus(focusReason);
  }
  // Cleared only after the rows have read it for justToggled, so that one toggle marks one build
  // and later redraws do not repeat it.
  _toggled.reset();
  if (_tags) _tags->setVisible(_library.showTagRail());
  showFooter();
}

// All kinds of row are made here, so the order of calls fixes both the layout order and the order
// in _rows. The select and menu callbacks live as long as the row, so they must capture ids or
// copies and not references to loop variables.
void FolderPane::addRow(RailRowFacts facts, Action select, std::function<QList<DMenuItem>()> menu,
                        double menuWidth) {
  auto* row = new RailRow(std::move(facts), *this, std::move(select), std::move(menu), menuWidth, _listBody);
  // Puts the drop marker back on the new row, so that a rebuild during a drag, as when hover()
  // opens a folder, does not lose it.
  if (_marker && _marker->key == row->facts().key) row->setHint(_marker->hint);
  _rows.append(row);
  _list->addWidget(row);
}

// The heading, "Add folder" for editors, "Hide folders".
void FolderPane::buildHeader() {
  auto* header = new QWidget(_listBody);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(kFolderPaneStyle.header);
  headerRow->setSpacing(kFolderPaneStyle.headerSpacing);
  headerRow->addWidget(heading(QStringLiteral("Folders"), header), 1);
  if (_rights.mayEdit) {
    std::optional<qint64> parent;
    // The selected folder becomes the parent of a new one only if it is still in the tree;
    // otherwise the folder is created at the top level. The choice is fixed when the header is
    // built, not when the button is pressed.
    if (const auto selected = _library.folderId(); selected && findFolder(_library.folders(), *selected))
      parent = selected;
    // Stays empty while offline, so the button is still shown but has no action behind it.
    Action add;
    if (online())
      add = guardCallback(this, [this, parent] {
        if (_handlers.newFolder) _handlers.newFolder(parent);
      });
    headerRow->addWidget(new DIconButton(icons::folderPlus, QStringLiteral("Add folder"), add, header));
  }
  headerRow->addWidget(new DIconButton(icons::panelLeft,
                                       QStringLiteral("Hide folders (") +
                                           shortcutLabel(QStringLiteral("\\")) +
                                           QStringLiteral(" hides all panels)"),
                                       guardCallback(this,
                                                     [this] {
                                                       if (_handlers.hideRail) _handlers.hideRail();
                                                     }),
                                       header));
  _list->addWidget(header);
}

// "All papers" and the tree.
void FolderPane::buildFolderRows() {
  const QList<FolderNode>& tree = _library.folders();
  // "All papers" is selected when nothing narrower is: no folder, no shelf and no smart folder.
  const bool noScope = !_library.folderId() && !_library.shelf() && !_library.smartFolderId();
  RailRowFacts all;
  all.kind = RailRowFacts::Kind::all;
  all.key = folderKey(kAllPapersRow);
  all.folderId = kAllPapersRow;
  all.label = QStringLiteral("All papers");
  all.hasChildren = !tree.isEmpty();
  all.expanded = !_collapsed.contains(kAllPapersRow);
  // The open icon needs both children and the expanded state. A folder without children keeps the
  // closed icon even though its id is not in the collapsed set.
  all.icon = all.hasChildren && all.expanded ? icons::folderOpen : icons::folder;
  all.justToggled = _toggled == kAllPapersRow;
  all.selected = noScope;
  all.count = _library.allCount();
  all.kept = _app.hasScope(QStringLiteral("project"), _library.projectId());
  all.dropTarget = true;
  addRow(all,
         guardCallback(this,
                       [this] {
                         if (_handlers.selectScope) _handlers.selectScope(AllPapersScope{});
                       }),
         guardCallback(this, [this] { return rootMenu(); }), kFolderPaneStyle.menuWidth);
  for (const VisibleFolder& visible : visibleFolders(tree, _collapsed)) {
    // A copy, so the row's facts do not depend on the temporary list that visibleFolders()
    // returns.
    const FolderNode folder = visible.folder;
    RailRowFacts facts;
    facts.key = folderKey(folder.id());
    facts.folderId = folder.id();
    facts.label = folder.name();
    facts.depth = visible.depth;
    facts.hasChildren = !folder.children().isEmpty();
    facts.expanded = !_collapsed.contains(folder.id());
    facts.icon = facts.hasChildren && facts.expanded ? icons::folderOpen : icons::folder;
    facts.justToggled = _toggled == folder.id();
    // A shelf or a smart folder takes precedence over a folder id, so if the controller holds
    // both, the folder row is not highlighted.
    facts.selected = _library.folderId() == folder.id() && !_library.shelf() && !_library.smartFolderId();
    facts.count = countFor(folder);
    facts.kept = _app.hasScope(QStringLiteral("folder"), QString::number(folder.id()));
    // Moving and renaming both need a request to succeed, so both are switched off while offline
    // as well as without the edit right.
    facts.draggable = _rights.mayEdit && online();
    facts.renamable = facts.draggable;
    facts.renaming = _renaming == folder.id();
    facts.dragged = _dragged == folder.id();
    facts.dropTarget = true;
    // The callbacks keep the id and not the node, because the tree can change between drawing the
    // row and using it.
    const qint64 id = folder.id();
    addRow(facts,
           guardCallback(this,
                         [this, id] {
                           if (_handlers.selectScope) _handlers.selectScope(FolderScope{id});
                         }),
           guardCallback(this,
                         [this, id]() -> QList<DMenuItem> {
                           // The folder is looked up when the menu opens, so its name and children
                           // are current. If it has gone in the meantime the menu is empty.
                           const FolderNode* found = findFolder(_library.folders(), id);
                           return found ? folderMenu(*found) : QList<DMenuItem>();
                         }),
           kFolderPaneStyle.menuWidth);
  }
}

void FolderPane::buildSmartRows() {
  // Inset as "FOLDERS" is in its header.
  const int inset = kFolderPaneStyle.header.left();
  // Has no parent yet; inBox() below gives it one.
  auto* smartHeading = new QWidget;
  smartHeading->setObjectName(QStringLiteral("smart-heading"));
  auto* smartRow = new QHBoxLayout(smartHeading);
  smartRow->setContentsMargins(0, 0, 0, 0);
  smartRow->setSpacing(kFolderPaneStyle.smartHeadingSpacing);
  smartRow->addWidget(new HeadingIcon(icons::sparkles, smartHeading));
  smartRow->addWidget(heading(QStringLiteral("Smart folders"), smartHeading), 1);
  _list->addWidget(inBox(
      smartHeading, QMargins(inset, kFolderPaneStyle.smartHeadingTop, 0, kFolderPaneStyle.smartHeadingBottom),
      _listBody));
  if (_library.smartFolders().isEmpty()) {
    auto* hint = new TextLabel(QStringLiteral("Save an active filter to keep a live view here."),
                               [](const QuorvelType& type) { return type.small(); });
    hint->setWrap(true);
    // Margins add side by side: {0, 2, 8, 6} plus a left inset of 8 gives {8, 2, 8, 6}, which
    // lines the hint up with the headings.
    _list->addWidget(inBox(hint, kFolderPaneStyle.smartHint + QMargins(inset, 0, 0, 0), _listBody));
  }
  for (const SmartFolder& smart : _library.smartFolders()) {
    RailRowFacts facts;
    facts.kind = RailRowFacts::Kind::smart;
    facts.key = QStringLiteral("smart-") + QString::number(smart.id);
    facts.label = smart.name;
    facts.icon = icons::sparkles;
    facts.count = smart.paperCount;
    facts.selected = _library.smartFolderId() == smart.id;
    const qint64 id = smart.id;
    addRow(facts,
           guardCallback(this,
                         [this, id] {
                           if (_handlers.selectScope) _handlers.selectScope(SmartFolderScope{id});
                         }),
           guardCallback(this, [this, smart] { return smartMenu(smart); }), kFolderPaneStyle.smartMenuWidth);
  }
}

// Duplicates and the shelves.
void FolderPane::buildShelfRows() {
  auto* shelfGap = new QWidget(_listBody);
  shelfGap->setFixedHeight(kFolderPaneStyle.shelfGap);
  _list->addWidget(shelfGap);
  RailRowFacts duplicates;
  duplicates.kind = RailRowFacts::Kind::duplicates;
  duplicates.key = QStringLiteral("duplicates");
  duplicates.label = QStringLiteral("Possible duplicates");
  duplicates.icon = icons::copy;
  // The badge is set from one duplicate upwards. A count of zero or one not yet known leaves the
  // row without a badge.
  if (const auto count = _library.duplicateCount(); count && *count >= 1) duplicates.badge = count;
  addRow(duplicates,
         guardCallback(this,
                       [this] {
                         if (_handlers.openDuplicates) _handlers.openDuplicates();
                       }),
         {}, kFolderPaneStyle.menuWidth);
  for (const ShelfInfo& info : shelves()) {
    RailRowFacts facts;
    facts.kind = RailRowFacts::Kind::shelf;
    facts.key = shelfKey(info.shelf);
    facts.label = info.label;
    facts.icon = info.icon;
    facts.shelf = info.shelf;
    // The library names the open shelf by its bare key, such as "archived", so the comparison uses
    // info.key and not the row's key "shelf-archived".
    facts.selected = _library.shelf() == info.key;
    facts.count = shelfCount(info.shelf);
    // Marks the row as a place where something can be dropped; whether a given drag is taken
    // depends on shelfAccepts().
    facts.dropTarget = true;
    const LibraryShelf shelf = info.shelf;
    addRow(facts,
           guardCallback(this,
                         [this, shelf] {
                           if (_handlers.selectScope) _handlers.selectScope(ShelfScope{shelf});
                         }),
           guardCallback(this, [this, shelf] { return shelfMenu(shelf); }), kFolderPaneStyle.menuWidth);
  }
}

// The count given through setNotesCount() wins, even when it is 0. The library's own count is a
// fallback and is used only above 0. So a given 0 reads "NOTES 0", while no given count and a
// library count of 0 reads "NOTES —".
void FolderPane::showFooter() {
  QString notes = QStringLiteral("—");
  if (_notesCount) {
    notes = QString::number(*_notesCount);
  } else if (const std::optional<qint64> counted = _library.counts().notes; counted && *counted > 0) {
    notes = QString::number(*counted);
  }
  _footer->setText(QStringLiteral("FOLDERS %1\nPAPERS %2\nNOTES %3")
                       .arg(folderTreeCount(_library.folders()))
                       .arg(_library.allCount())
                       .arg(notes));
}

// The number depends on whether papers of child folders are shown, so a folder row and its menu
// both take it from here to stay in agreement.
qint64 FolderPane::countFor(const FolderNode& folder) const {
  return folderRowCount(folder, _library.folderCounts(), _library.folderDirectCounts(),
                        _library.showChildPapers());
}

qint64 FolderPane::shelfCount(LibraryShelf shelf) const {
  switch (shelf) {
    case LibraryShelf::favourites:
      return _library.favouritesCount();
    case LibraryShelf::archived:
      return _library.archivedCount();
    case LibraryShelf::deleted:
      return _library.deletedCount();
  }
  return 0;
}

// Returns an empty key for a shelf that is not in the table, which matches no row.
QString FolderPane::shelfKey(LibraryShelf shelf) const {
  for (const ShelfInfo& info : shelves()) {
    if (info.shelf == shelf) return QStringLiteral("shelf-") + info.key;
  }
  return {};
}

// ---- Expand, collapse and rename

void FolderPane::toggle(qint64 id) {
  // remove() reports whether the id was in the set. For a collapsed folder 5 it removes 5 and the
  // folder opens; for an open one nothing is removed and 5 is inserted, so it closes.
  if (!_collapsed.remove(id)) _collapsed.insert(id);
  // Must be set before rebuild(), as the new rows read it. If the rebuild is held back, the value
  // waits for the next build.
  _toggled = id;
  rebuild();
}

void FolderPane::startRename(qint64 id) {
  // The "All papers" row is not a real folder and cannot be renamed. The folder must also still
  // exist, or _renaming would hold back rebuilds with no field on screen to end it.
  if (!_rights.mayEdit || !online() || id == kAllPapersRow || !findFolder(_library.folders(), id)) return;
  _renaming = id;
  // Calls build() directly, because rebuild() would see _renaming set and put off the very redraw
  // that shows the field.
  build();
}

// Ends a rename without saving. The field must be reset before rebuild(), which would otherwise
// wait for this same rename.
void FolderPane::renameFinished() {
  _renaming.reset();
  rebuild();
}

void FolderPane::commitRename(qint64 id, const QString& text) {
  // The field closes before the request is sent, so the row shows the old name until the library
  // has the new one.
  _renaming.reset();
  rebuild();
  const FolderNode* found = findFolder(_library.folders(), id);
  const QString name = text.trimmed();
  // No request is sent for a blank or unchanged name. With a folder named "Drafts", typing "
  // Drafts " trims to the same text and ends here.
  if (!found || name.isEmpty() || name == found->name()) return;
  // Everything is passed as a parameter and nothing is captured: parameters are stored in the
  // coroutine's frame, while captures live in the lambda object, which is destroyed at the end of
  // this statement. The folder is a copy for the same reason, as `found` points into the library's
  // tree.
  startDetached([](QPointer<FolderPane> self, FolderNode folder, QString wanted) -> QCoro::Task<> {
    if (!self) co_return;
    const OwnerGuard guard(self.data());
    auto outcome = co_await awaitFor(guard, self->_library.renameFolder(folder, wanted));
    // An empty outcome ends the coroutine before the pane is touched again.
    if (!outcome) co_return;
    if (outcome->ok()) {
      self->_toasts.show(QStringLiteral("Renamed to ") + wanted);
    } else {
      self->toastError(outcome->error());
    }
  }(QPointer<FolderPane>(this), *found, name));
}

// ---- Drag and drop

void FolderPane::dragStarted(qint64 id) {
  _dragged = id;
  // Only repaints the row. Rebuilding would delete the widget the drag started from.
  if (RailRow* source = row(folderKey(id))) source->update();
}

void FolderPane::dragEnded() {
  // Both fields are cleared first: a set _dragged would hold back the rebuild, and a set marker
  // would be painted onto the new rows.
  _dragged.reset();
  _marker.reset();
  rebuild();
  // Needed when an open rename holds back the rebuild, since the old rows then stay and still
  // carry their hints.
  updateMarkers();
}

// `fraction` is passed on to folderDropHint(), which picks the hint or refuses the drag. The hint
// returned is the one shown on the row, and a refusal removes this row's marker.
std::optional<DropHint> FolderPane::hover(qint64 target, const LibraryDrag& drag, double fraction) {
  const std::optional<DropHint> hint =
      folderDropHint(_library.folders(), _rights.mayEdit, drag, target, fraction);
  const QString key = folderKey(target);
  if (!hint) {
    clearMarker(key);
    return std::nullopt;
  }
  setMarker(key, *hint);
  // Hovering the middle of a collapsed folder opens it for good.
  if (*hint == DropHint::inside && target != kAllPapersRow && _collapsed.contains(target)) {
    // A collapsed folder without children is left alone, since opening it would show nothing new.
    const FolderNode* folder = findFolder(_library.folders(), target);
    if (folder && !folder->children().isEmpty()) {
      _collapsed.remove(target);
      if (_dragged) {
        // During a folder drag the source row must survive, so the opened folder appears only when
        // dragEnded() rebuilds. When papers are dragged _dragged is not set, and the list is
        // redrawn at once.
        _rebuildPending = true;
      } else {
        build();
      }
    }
  }
  return hint;
}

void FolderPane::leave(const QString& key) { clearMarker(key); }

void FolderPane::setMarker(const QString& key, DropHint hint) {
  const DropMarker wanted{hint, key};
  // Repeated moves over the same part of a row change nothing, so the rows are not walked again.
  if (_marker == wanted) return;
  _marker = wanted;
  updateMarkers();
}

void FolderPane::clearMarker(const QString& key) {
  // Only the row that holds the marker may clear it. If the pointer enters row B before row A
  // reports that it was left, the late call for A must not wipe the marker on B.
  if (!_marker || _marker->key != key) return;
  _marker.reset();
  updateMarkers();
}

void FolderPane::updateMarkers() {
  for (RailRow* each : _rows) {
    // Sets or clears the hint on every row, so that a marker moving from one row to another leaves
    // nothing behind on the first.
    each->setHint(_marker && _marker->key == each->facts().key ? std::optional<DropHint>(_marker->hint)
                                                               : std::nullopt);
  }
}

void FolderPane::drop(qint64 target, const LibraryDrag& drag, double fraction) {
  // Falls back to `inside` when no hint is given, so the optional always holds a value by the time
  // it is dereferenced below.
  const std::optional<DropHint> hint =
      folderDropHint(_library.folders(), _rights.mayEdit, drag, target, fraction).value_or(DropHint::inside);
  _marker.reset();
  updateMarkers();
  if (const auto* papers = std::get_if<PapersDrag>(&drag)) {
    const std::optional<qint64> folder =
        target == kAllPapersRow ? std::nullopt : std::optional<qint64>(target);
    startDetached(_actions.move(papers->paperIds, folder));
    return;
  }
  if (!_rights.mayEdit) return;
  const qint64 dragged = std::get<FolderDrag>(drag).folderId;
  _dragged.reset();
  startDetached(moveFolder(dragged, target, *hint));
}

QCoro::Task<> FolderPane::moveFolder(qint64 dragged, qint64 target, DropHint hint) {
  const std::optional<FolderMove> move = folderMoveFor(_library.folders(), dragged, target, hint);
  // No move comes back when the drop would not lead to one, and the coroutine then ends without a
  // toast.
  if (!move) co_return;
  const FolderNode* found = findFolder(_library.folders(), dragged);
  if (!found) co_return;
  // Copied before the request, because `found` points into a tree that may be replaced while this
  // coroutine is suspended. The target's name is copied into `where` for the same reason.
  const FolderNode folder = *found;
  QString where = QStringLiteral("the top level");
  if (move->parent) {
    if (const FolderNode* parent = findFolder(_library.folders(), *move->parent)) where = parent->name();
  }
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _library.moveFolder(folder, move->parent));
  if (!outcome) co_return;
  if (outcome->ok()) {
    _toasts.show(QStringLiteral("Moved to ") + where);
  } else {
    toastError(outcome->error());
  }
}

// Shelves take papers and never folders. Starring is open to everyone, while archiving needs the
// edit right and deleting needs the delete right.
bool FolderPane::shelfAccepts(LibraryShelf shelf, const LibraryDrag& drag) const {
  if (!std::holds_alternative<PapersDrag>(drag)) return false;
  switch (shelf) {
    case LibraryShelf::favourites:
      return true;
    case LibraryShelf::archived:
      return _rights.mayEdit;
    case LibraryShelf::deleted:
      return _rights.mayDelete;
  }
  return false;
}

// A shelf has no place before or after it to drop on, so its hint is always `inside`.
void FolderPane::shelfHover(LibraryShelf shelf) { setMarker(shelfKey(shelf), DropHint::inside); }

void FolderPane::dropOnShelf(LibraryShelf shelf, const LibraryDrag& drag) {
  // Cleared before the drag is checked, so that a refused drop does not leave the shelf marked.
  _marker.reset();
  updateMarkers();
  if (!shelfAccepts(shelf, drag)) return;
  const QList<qint64> ids = std::get<PapersDrag>(drag).paperIds;
  switch (shelf) {
    case LibraryShelf::deleted: {
      startDetached(_actions.remove(ids));
      return;
    }
    case LibraryShelf::archived: {
      startDetached(_actions.setArchived(ids, true));
      return;
    }
    case LibraryShelf::favourites:
      for (qint64 id : ids) {
        for (const Paper& paper : _library.papers()) {
          // The action flips the star, so papers that already have one are skipped; otherwise
          // dropping them on Favourites would take it away.
          if (paper.id() == id && !paper.isStarred()) startDetached(_actions.toggleStar(paper));
        }
      }
      return;
  }
}

// ---- Menus

void FolderPane::showRowMenu(QPoint global, const QString& title, QList<DMenuItem> items, double width) {
  if (_handlers.showMenu) _handlers.showMenu(global, title, std::move(items), width, false);
}

void FolderPane::contextMenuEvent(QContextMenuEvent* event) {
  // Accepting the event keeps it from going on to the parent widget, which could open a second
  // menu.
  event->accept();
  if (_handlers.showMenu)
    _handlers.showMenu(event->globalPos(), QStringLiteral("Folders"), backgroundMenu(), 250, true);
}

// The id and name are copied into the callbacks, since the menu can stay open after the node it
// was made from has gone. The state shown, such as the count or whether the folder is collapsed,
// is that of the moment the menu is made.
QList<DMenuItem> FolderPane::folderMenu(const FolderNode& folder) {
  const qint64 id = folder.id();
  const QString name = folder.name();
  FolderMenuInput input;
  input.rights = menuRights();
  input.collapsed = _collapsed.contains(id);
  input.hasChildren = !folder.children().isEmpty();
  input.count = countFor(folder);
  input.kept = _app.hasScope(QStringLiteral("folder"), QString::number(id));
  input.styleShort = _handlers.styleShort ? _handlers.styleShort() : QString();
  FolderMenuActions a;
  a.addPaper = guardCallback(this, [this, id, name] {
    if (_handlers.addPaper) _handlers.addPaper(id, name);
  });
  a.newSubfolder = guardCallback(this, [this, id] {
    if (_handlers.newFolder) _handlers.newFolder(id);
  });
  a.rename = guardCallback(this, [this, id] { startRename(id); });
  a.toggle = guardCallback(this, [this, id] { toggle(id); });
  const QList<qint64> under = folderDescendants(folder);
  // Opens the folder itself as well as those below it. Collapsing, in contrast, adds only the ids
  // below, so this folder keeps the state it has.
  a.expandAll = guardCallback(this, [this, id, under] {
    _collapsed.remove(id);
    for (qint64 each : under) _collapsed.remove(each);
    rebuild();
  });
  a.collapseAll = guardCallback(this, [this, under] {
    for (qint64 each : under) _collapsed.insert(each);
    rebuild();
  });
  a.selectAll = guardCallback(this, [this, id] {
    if (_handlers.selectAllIn) _handlers.selectAllIn(FolderScope{id});
  });
  a.exportBibliography = guardCallback(this, [this, id, name] { _actions.exportFolder(id, name); });
  a.copyReferences = guardCallback(this, [this, id] {
    if (_handlers.copyReferences) _handlers.copyReferences(id);
  });
  a.openGraph = guardCallback(this, [this, id] {
    if (_handlers.openGraph) _handlers.openGraph(id);
  });
  a.copyLink = guardCallback(this, [this, folder] {
    if (_handlers.copyLink) _handlers.copyLink(folder);
  });
  a.ask = guardCallback(this, [this, id] { _actions.askAboutFolder(id); });
  // These two actions are left unset without a handler, which lets the menu builder tell that they
  // are not offered. Being set only with a handler, they call it without a further check.
  if (_handlers.sendToNotion)
    a.sendToNotion = guardCallback(this, [this, id, name] { _handlers.sendToNotion(id, name); });
  if (_handlers.sendToZotero)
    a.sendToZotero = guardCallback(this, [this, id, name] { _handlers.sendToZotero(id, name); });
  a.toggleKeep = guardCallback(this, [this, id] {
    if (_handlers.toggleKeep) _handlers.toggleKeep(QStringLiteral("folder"), QString::number(id));
  });
  a.remove = guardCallback(this, [this, folder] { startDetached(deleteFolder(folder)); });
  return folderMenuItems(input, a);
}

QList<DMenuItem> FolderPane::rootMenu() {
  RootMenuInput input;
  input.rights = menuRights();
  input.collapsed = _collapsed.contains(kAllPapersRow);
  input.hasFolders = !_library.folders().isEmpty();
  input.count = _library.allCount();
  input.kept = _app.hasScope(QStringLiteral("project"), _library.projectId());
  input.styleShort = _handlers.styleShort ? _handlers.styleShort() : QString();
  RootMenuActions a;
  a.addPaper = guardCallback(this, [this] {
    if (_handlers.addPaper) _handlers.addPaper(std::nullopt, QStringLiteral("All papers"));
  });
  a.newFolder = guardCallback(this, [this] {
    if (_handlers.newFolder) _handlers.newFolder(std::nullopt);
  });
  a.toggle = guardCallback(this, [this] { toggle(kAllPapersRow); });
  a.expandAll = guardCallback(this, [this] {
    // Clearing the whole set also opens the "All papers" row and drops the ids of folders that no
    // longer exist.
    _collapsed.clear();
    rebuild();
  });
  a.collapseAll = guardCallback(this, [this] {
    for (qint64 id : allFolderIds(_library.folders())) _collapsed.insert(id);
    rebuild();
  });
  a.selectAll = guardCallback(this, [this] {
    if (_handlers.selectAllIn) _handlers.selectAllIn(AllPapersScope{});
  });
  a.exportBibliography = guardCallback(this, [this] { _actions.exportProject(); });
  a.copyReferences = guardCallback(this, [this] {
    if (_handlers.copyReferences) _handlers.copyReferences(std::nullopt);
  });
  a.openGraph = guardCallback(this, [this] {
    if (_handlers.openGraph) _handlers.openGraph(std::nullopt);
  });
  a.toggleKeep = guardCallback(this, [this] {
    if (_handlers.toggleKeep) _handlers.toggleKeep(QStringLiteral("project"), _library.projectId());
  });
  return rootMenuItems(input, a);
}

QList<DMenuItem> FolderPane::backgroundMenu() {
  BackgroundRailMenuInput input;
  input.rights = menuRights();
  // A missing handler counts as no, so settings are not offered as editable or enabled by default.
  input.settingsEditable = _handlers.settingsEditable && _handlers.settingsEditable();
  input.settingsEnabled = _handlers.settingsEnabled && _handlers.settingsEnabled();
  input.showChildPapers = _library.showChildPapers();
  input.showTagRail = _library.showTagRail();
  input.kept = _app.hasScope(QStringLiteral("project"), _library.projectId());
  BackgroundRailMenuActions a;
  a.newFolder = guardCallback(this, [this] {
    if (_handlers.newFolder) _handlers.newFolder(std::nullopt);
  });
  a.addPaper = guardCallback(this, [this] {
    if (!_handlers.addPaper) return;
    // The selection is read when the item is chosen, not when the menu opens. With no selected
    // folder, or one that has left the tree, the paper goes to "All papers".
    const auto selected = _library.folderId();
    const FolderNode* folder = selected ? findFolder(_library.folders(), *selected) : nullptr;
    if (folder) {
      _handlers.addPaper(folder->id(), folder->name());
    } else {
      _handlers.addPaper(std::nullopt, QStringLiteral("All papers"));
    }
  });
  a.expandEvery = guardCallback(this, [this] {
    _collapsed.clear();
    rebuild();
  });
  a.collapseEvery = guardCallback(this, [this] {
    for (qint64 id : allFolderIds(_library.folders())) _collapsed.insert(id);
    rebuild();
  });
  // Passed through as they are, so an action may be empty here if its handler was not given.
  a.toggleChildPapers = _handlers.toggleChildPapers;
  // Only the library's flag changes here. The tag rail itself follows the next time build() reads
  // that flag.
  a.toggleTagRail = guardCallback(this, [this] { _library.setShowTagRail(!_library.showTagRail()); });
  a.librarySettings = _handlers.librarySettings;
  a.projectSettings = _handlers.projectSettings;
  a.toggleKeep = guardCallback(this, [this] {
    if (_handlers.toggleKeep) _handlers.toggleKeep(QStringLiteral("project"), _library.projectId());
  });
  return railBackgroundMenuItems(input, a);
}

QList<DMenuItem> FolderPane::shelfMenu(LibraryShelf shelf) {
  ShelfMenuActions a;
  a.selectAll = guardCallback(this, [this, shelf] {
    if (_handlers.selectAllIn) _handlers.selectAllIn(ShelfScope{shelf});
  });
  a.exportBibliography = guardCallback(this, [this, shelf] { startDetached(exportShelf(shelf)); });
  // The count is taken when the menu is made, from the same source as the number on the shelf's
  // row.
  return shelfMenuItems(shelfCount(shelf), a);
}

QList<DMenuItem> FolderPane::smartMenu(const SmartFolder& smart) {
  const qint64 id = smart.id;
  SmartMenuActions a;
  a.open = guardCallback(this, [this, id] {
    if (_handlers.selectScope) _handlers.selectScope(SmartFolderScope{id});
  });
  a.editFilters = guardCallback(this, [this, smart] {
    if (_handlers.editSmartFilters) _handlers.editSmartFilters(smart);
  });
  a.rename = guardCallback(this, [this, smart] { startDetached(renameSmartFolder(smart)); });
  a.remove = guardCallback(this, [this, smart] { startDetached(deleteSmart(smart)); });
  return smartFolderMenuItems(_rights.mayEdit, a);
}

// ---- Folder and smart-folder actions

void FolderPane::toastError(const std::exception_ptr& error) { _toasts.error(apiErrorMessage(error)); }

// Takes the folder by value, so the copy lives in the coroutine's frame through both waits, after
// the menu and even the node in the tree are gone.
QCoro::Task<> FolderPane::deleteFolder(FolderNode folder) {
  if (!_handlers.confirm) co_return;
  const OwnerGuard guard(this);
  const QString title = QStringLiteral("Delete “") + folder.name() + QStringLiteral("”?");
  auto asked = co_await awaitFor(
      guard, _handlers.confirm(title, deleteFolderMessage(folder), QStringLiteral("Delete folder")));
  // Stops in three cases: no answer at all, a dialog that failed, and an answer of no.
  if (!asked || !asked->ok() || !asked->value()) co_return;
  const auto selected = _library.folderId();
  // Must be worked out before the request, while the tree still contains the folder. If subfolder
  // 7 is open and its parent 3 is deleted, this is true and the view goes back to "All papers"
  // instead of staying on a folder that no longer exists.
  const bool leaving = selected && folderWithin(_library.folders(), folder.id(), *selected);
  auto outcome = co_await awaitFor(guard, _library.deleteFolder(folder));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    toastError(outcome->error());
    co_return;
  }
  // Runs only after the deletion has succeeded, so a failed request leaves the user where they
  // were.
  if (leaving && _handlers.selectScope) _handlers.selectScope(AllPapersScope{});
  _toasts.show(QStringLiteral("Deleted ") + folder.name());
}

QCoro::Task<> FolderPane::renameSmartFolder(SmartFolder smart) {
  if (!_handlers.renameSmart || !_rights.mayEdit) co_return;
  const OwnerGuard guard(this);
  auto named = co_await awaitFor(guard, _handlers.renameSmart(smart.name));
  // The value is itself optional: a dialog closed without a name gives none, and nothing is sent.
  if (!named || !named->ok() || !named->value()) co_return;
  auto outcome = co_await awaitFor(guard, _library.renameSmartFolder(smart, *named->value()));
  if (!outcome) co_return;
  // Success shows no toast here; only a failure is reported.
  if (!outcome->ok()) toastError(outcome->error());
}

QCoro::Task<> FolderPane::deleteSmart(SmartFolder smart) {
  if (!_handlers.confirm || !_rights.mayEdit) co_return;
  const OwnerGuard guard(this);
  auto asked = co_await awaitFor(
      guard,
      _handlers.confirm(
          QStringLiteral("Delete “") + smart.name + QStringLiteral("”?"),
          QStringLiteral("This removes the saved query only. Papers and their folders stay unchanged."),
          QStringLiteral("Delete smart folder")));
  if (!asked || !asked->ok() || !asked->value()) co_return;
  // Read before the deletion, since the library may drop its selection along with the smart
  // folder.
  const bool selected = _library.smartFolderId() == smart.id;
  auto outcome = co_await awaitFor(guard, _library.deleteSmartFolder(smart));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    toastError(outcome->error());
    co_return;
  }
  if (selected && _handlers.selectScope) _handlers.selectScope(AllPapersScope{});
  _toasts.show(QStringLiteral("Deleted ") + smart.name + QStringLiteral(". Papers were not changed."));
}

QCoro::Task<> FolderPane::exportShelf(LibraryShelf shelf) {
  // The ids of the shelf's papers, page by page, at most 50 pages of 100.
  QString key;
  for (const ShelfInfo& info : shelves()) {
    // Finds the bare key the library expects. shelfKey() would not do, because it adds the
    // "shelf-" prefix used for rows.
    if (info.shelf == shelf) key = info.key;
  }
  const OwnerGuard guard(this);
  auto ids = co_await awaitFor(guard, _library.fetchShelfPaperIds(key));
  if (!ids) co_return;
  if (!ids->ok()) {
    toastError(ids->error());
    co_return;
  }
  // An empty shelf ends here without a message, so no export is started for zero papers.
  if (ids->value().isEmpty()) co_return;
  _actions.exportPapers(ids->value());
}

QCoro::Task<> showNewFolderDialog(QWidget* context, LibraryController& library, ToastController& toasts,
                                  std::optional<qint64> parentId) {
  const QPointer<QWidget> guarded(context);
  // The library may be destroyed while the dialog is open, so after the wait it is reached through
  // this pointer and not through the reference.
  const QPointer<LibraryController> owner(&library);
  QString parentName = QStringLiteral("All papers");
  if (parentId) {
    if (const FolderNode* parent = findFolder(library.folders(), *parentId)) parentName = parent->name();
  }
  // The parent's name is captured by value, so the dialog does not depend on the tree once it has
  // been built.
  auto shown = showDDialog<QString>(context, [parentName](ModalRoute& route) -> QWidget* {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new TextLabel(
        QStringLiteral("Folder name *"), [](const QuorvelType& type) { return type.label(); }, body));
    DTextField::Options options;
    options.hint = QStringLiteral("e.g. Attention Variants");
    options.autofocus = true;
    options.semanticLabel = QStringLiteral("Folder name");
    auto* field = new DTextField(options, body);
    // Pressing Enter in the field closes the dialog with its text, just as the "Create folder"
    // button does.
    field->setOnSubmitted([&route](const QString& text) { route.closeWith(text); });
    column->addWidget(field);
    column->addWidget(new TextLabel(
        QStringLiteral("Created inside ") + parentName + u'.',
        [](const QuorvelType& type) { return type.small(); }, body));
    // Closes without a value, which is how the code after the wait tells a cancelled dialog from
    // one with text.
    auto* cancel = new DButton(QStringLiteral("Cancel"), [&route] { route.close(); });
    auto* create =
        new DButton(QStringLiteral("Create folder"), [&route, field] { route.closeWith(field->text()); });
    create->setVariant(DButtonVariant::primary);
    return new DDialog(QStringLiteral("New folder"), body, {cancel, create}, 440);
  });
  const std::optional<QString> answer = co_await std::move(shown);
  // A cancelled dialog and a name made only of spaces both become an empty string, so one check
  // covers them and no folder is created.
  const QString name = answer.value_or(QString()).trimmed();
  if (name.isEmpty() || !owner) co_return;
  ToastController& shownToasts = toasts;
  // capture() turns the result into an Outcome, so a failure can be shown as a toast instead of
  // leaving the coroutine as an exception.
  Outcome<> outcome = co_await capture(owner->createFolder(name, parentId));
  if (outcome.ok()) {
    shownToasts.show(QStringLiteral("Created ") + name);
  } else {
    shownToasts.error(apiErrorMessage(outcome.error()));
  }
}

}  // namespace quorvel

#include "moc_folder_pane.cpp"
