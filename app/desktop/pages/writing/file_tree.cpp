/*
 * Shows the files of a writing as a tree of rows and turns taps, keys, menus, name fields and
 * drags into calls to the callbacks it holds; it renames, moves or deletes no file itself.
 * setInput takes the current state, and relayout turns it into a list of items with rectangles,
 * which hit testing, the child widgets and painting share. An expanded folder, a new name or a
 * moved file thus shows once another input brings it. A mouse press becomes either a tap, decided
 * on release, or a drag, begun once the pointer has moved far enough. Both a drag inside the tree
 * and a drop from the system mark their target folder through hoverDrop.
 */
#include "desktop/pages/writing/file_tree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/chrome/import_drop_layer.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {

namespace {

constexpr int kIndentStep = 18;
constexpr int kIndentBase = FileTree::rowInset;
constexpr double kMaxStep = 0.05;  // seconds: one slow frame scrolls at most 24 pixels

// Depth 0 starts at the base inset, and depth 2 lies 36 pixels further right.
int indentOf(int depth) { return depth * kIndentStep + kIndentBase; }

// An empty folder means the top level, so no slash is put before the name: "" and "a.tex" give
// "a.tex", "figs" and "a.png" give "figs/a.png".
QString joinPath(const QString& folder, const QString& name) {
  return folder.isEmpty() ? name : folder + u'/' + name;
}

// The dragged entries under the pointer: laid over the whole window, so it
// follows the pointer outside the tree too, and never takes the mouse.
class DragFeedback final : public KitWidget {
 public:
  // A margin on each side of the visible box: a widget can't paint outside its own rectangle, so
  // the shadow needs this room inside it.
  static constexpr int shadowRoom = 12;
  // From the pointer to the corner of the visible box, not of the widget; placeDragFeedback takes
  // the shadow margin off again.
  static constexpr QPoint offset{12, 8};

  DragFeedback(QWidget* window, Icon icon, QString label)
      : KitWidget(window), _icon(icon), _label(std::move(label)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The 44 pixels hold the icon and the paddings that paintEvent leaves: 32 before the text and
    // 10 after it, with 2 to spare for rounding. A text 100 wide gives a box of 144 and a widget
    // of 168; a long one stops at 220 and is fitted to one line.
    const double w = std::min(220.0, textWidth(_label, style()) + 44);
    resize(int(std::ceil(w)) + 2 * shadowRoom, FileTree::rowHeight + 2 * shadowRoom);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QRectF box = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    paintShadows(painter, box, Radii::all(6), t.shadows.popover);
    paintBox(painter, box, 6, t.surface, t.border);
    paintIcon(painter, QRectF(box.left() + 10, box.top(), 16, box.height()), _icon, 14, t.inkSecondary);
    paintText(painter, box.adjusted(32, 0, -10, 0), _label, style(),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }

 private:
  // Shared by the constructor's measuring and by painting, so the box fits the text that is drawn
  // in it.
  [[nodiscard]] QuorvelTextStyle style() const { return type().sans(12.5, {.weight = 500}); }

  Icon _icon;
  QString _label;
};

}  // namespace

// The order of the tests decides. An open folder shows as open whatever its name, a closed one
// whose name begins with "fig" in any case gets the image icon, and "bib" is tested before the
// general text files so that it keeps its own icon.
Icon fileIcon(const WritingFileNode& node, bool open) {
  if (node.isFolder()) {
    if (open) return icons::folderOpen;
    return node.name().toLower().startsWith(QStringLiteral("fig")) ? icons::image : icons::folder;
  }
  if (node.extension() == u"bib") return icons::bookOpen;
  if (node.isText()) return icons::fileText;
  return node.isImage() ? icons::image : icons::file;
}

FileTree::FileTree(QWidget* parent) : KitWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive only while a button is held, and the hover colour and the
  // actions button depend on them.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A menu opens at a widget, not at a point, so this one-pixel child is moved to the wanted place
  // first. It lets the mouse through, so it doesn't take presses from the row beneath it.
  _menuAnchor = new QWidget(this);
  _menuAnchor->setFixedSize(1, 1);
  _menuAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  _menuAnchor->hide();
  _rowActions = new DIconButton(icons::ellipsis, QString(), {}, this);
  _rowActions->setButtonSize(22);
  _rowActions->setIconSize(14);
  _rowActions->hide();
  _deleteSelected = new DIconButton(icons::x, QStringLiteral("Delete selected"), {}, this);
  _deleteSelected->setButtonSize(22);
  _deleteSelected->setColour(&QuorvelTokens::danger);
  _deleteSelected->hide();
  // The picks are read when the button is pressed, not when it is shown. The main file is left out
  // of the deletion even when it is picked, and if nothing else remains no call is made.
  _deleteSelected->setOnPressed([this] {
    if (!editable() || !_actions.remove) return;
    QList<WritingFileNode> nodes = selectedNodes();
    nodes.removeIf([](const WritingFileNode& node) { return node.isMain(); });
    if (!nodes.isEmpty()) _actions.remove(nodes);
  });
}

// The drag feedback is a child of the window and the drop region is made for another widget, so
// neither may be left to go with the tree's own children.
FileTree::~FileTree() {
  delete _systemDrops;
  delete _dragFeedback;
}

void FileTree::setInput(FileTreeInput input) {
  _input = std::move(input);
  // The picks, the anchor and a rename that name nodes no longer there go.
  if (!_selection.isEmpty() || _anchor || (_editing && !_editing->creating)) {
    QSet<QString> ids;
    ids.reserve(_input.files.size());
    for (const WritingFileNode& node : _input.files) ids.insert(node.id());
    _selection.removeIf([&ids](const QString& id) { return !ids.contains(id); });
    if (_anchor && !ids.contains(*_anchor)) _anchor.reset();
    if (_editing && !_editing->creating && !ids.contains(_editing->nodeId)) finishEditing(false);
  }
  // The right to edit can go while the button is still down; the drag then ends here without a
  // move.
  if (!editable() && _drag) finishDrag();
  relayout();
}

// Rebuilds the rows and items from the input, the picks and the edit under way, so it must run
// after a change to any of them. Items are stacked from the top with a gap between neighbours:
// three items are three row heights and two gaps tall. Row indexes held from before may name other
// rows afterwards.
void FileTree::relayout() {
  _rows = treeRows(_input.files, _input.expandedFolders);
  _items.clear();
  // Room for the rows and for the create field, the citations row and the selection bar.
  _items.reserve(_rows.size() + 3);
  _rects.clear();
  _rects.reserve(_rows.size());
  const int w = std::max(width(), 1);
  int y = 0;
  const auto add = [&](ItemKind kind, int row, int indent) {
    if (!_items.isEmpty()) y += gap;
    _items.push_back({kind, row, indent, QRect(0, y, w, rowHeight)});
    y += rowHeight;
  };
  const bool creating = _editing && _editing->creating;
  // A new entry at the top level has its field above the first row; one inside a folder has it
  // directly below that folder's row, one step deeper. While the folder is collapsed no item is
  // made, and placeChildren hides the field.
  if (creating && _editing->parent.isEmpty()) add(ItemKind::createField, -1, kIndentBase);
  for (int i = 0; i < _rows.size(); ++i) {
    const TreeRow& row = _rows.at(i);
    const bool renaming = _editing && !_editing->creating && _editing->nodeId == row.node.id();
    // A row being renamed stays in _rows and _rects but gets another item kind, so rowIndexAt
    // doesn't find it and paintRow doesn't draw under the field.
    add(renaming ? ItemKind::renameField : ItemKind::row, i, indentOf(row.depth));
    _rects.insert(row.node.id(), _items.back().rect);
    if (creating && !_editing->parent.isEmpty() && row.node.isFolder() && row.expanded &&
        row.node.path() == _editing->parent)
      add(ItemKind::createField, -1, indentOf(row.depth) + kIndentStep);
  }
  if (_input.format.value() == WritingFormat::plain && _input.citationCount)
    add(ItemKind::citations, -1, kIndentBase);
  if (_selection.size() > 1) add(ItemKind::selectionBar, -1, kIndentBase);
  // An empty tree keeps the height of one row, so that it still has a place to press and to drop
  // on.
  setFixedHeight(std::max(y, rowHeight));
  // Rows that went take their fades with them.
  for (auto fill = _fills.begin(); fill != _fills.end();)
    fill = _rects.contains(fill.key()) ? std::next(fill) : _fills.erase(fill);
  if (_hoverRow >= _rows.size()) _hoverRow = -1;
  // The focus moves to the last row when its index has run off the end, and to none when the tree
  // is empty; keyPressEvent indexes _rows with it unchecked.
  if (_focusRow >= _rows.size()) _focusRow = _rows.isEmpty() ? -1 : int(_rows.size()) - 1;
  placeChildren();
  update();
}

// Puts the child widgets over the items that relayout made for them. A widget whose item is
// missing is hidden, so a field whose folder collapses disappears without ending the edit.
void FileTree::placeChildren() {
  bool fieldPlaced = false;
  bool barShown = false;
  for (const Item& item : _items) {
    if ((item.kind == ItemKind::createField || item.kind == ItemKind::renameField) && _nameField) {
      _nameField->setGeometry(item.rect.adjusted(item.indent, 1, -4, -1));
      _nameField->show();
      fieldPlaced = true;
    }
    if (item.kind == ItemKind::selectionBar) {
      // With nothing but the main file among the picks there would be nothing to delete, so the
      // button stays away.
      const bool anyButMain = std::any_of(_selection.begin(), _selection.end(), [this](const QString& id) {
        const auto node = nodeOf(id);
        return node && !node->isMain();
      });
      barShown = _input.canEdit && anyButMain;
      _deleteSelected->move(item.rect.right() - 26, item.rect.top() + 4);
      _deleteSelected->setEnabled(editable());
    }
  }
  _deleteSelected->setVisible(barShown);
  if (_nameField && !fieldPlaced) _nameField->hide();
  // The hovered row comes before the focused one; the focused one counts only while the tree has
  // the focus.
  showActionsFor(_hoverRow >= 0 ? _hoverRow : (hasFocus() ? _focusRow : -1));
}

// One button serves the whole tree and moves from row to row. It is hidden for an index out of
// range, during a drag and during a rename, but stays available while a new entry is being named.
void FileTree::showActionsFor(int row) {
  if (row < 0 || row >= _rows.size() || _drag || (_editing && !_editing->creating)) {
    _rowActions->hide();
    return;
  }
  // A copy, which the button's callback keeps: _rows may be rebuilt between now and the press.
  const WritingFileNode node = _rows.at(row).node;
  const QRect rect = _rects.value(node.id());
  _rowActions->setTooltip(QStringLiteral("Actions for ") + node.name());
  _rowActions->move(rect.right() - 26, rect.top() + 4);
  _rowActions->setOnPressed(
      [this, node] { openMenu(node, _rowActions->mapTo(this, QPoint(0, _rowActions->height()))); });
  _rowActions->show();
  _rowActions->raise();
}

QSize FileTree::sizeHint() const { return {220, height()}; }

void FileTree::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // Only widths depend on the tree's width, so the rectangles are stretched in place and the rows
  // aren't built again.
  for (Item& item : _items) item.rect.setWidth(width());
  for (auto it = _rects.begin(); it != _rects.end(); ++it) it->setWidth(width());
  placeChildren();
}

// Returns -1 for the gaps between rows, the name fields, the citations and the selection bar.
// Callers take that as the empty part of the tree.
int FileTree::rowIndexAt(const QPoint& local) const {
  for (const Item& item : _items) {
    if (item.kind == ItemKind::row && item.rect.contains(local)) return item.row;
  }
  return -1;
}

// Searches the rows on show, so a node inside a collapsed folder has no index here, while nodeOf
// still finds it among the files.
std::optional<int> FileTree::rowIndexOf(const QString& nodeId) const {
  for (int i = 0; i < _rows.size(); ++i) {
    if (_rows.at(i).node.id() == nodeId) return i;
  }
  return std::nullopt;
}

std::optional<WritingFileNode> FileTree::nodeOf(const QString& nodeId) const {
  for (const WritingFileNode& node : _input.files) {
    if (node.id() == nodeId) return node;
  }
  return std::nullopt;
}

// In the order of the files, not in the order in which they were picked.
QList<WritingFileNode> FileTree::selectedNodes() const {
  QList<WritingFileNode> nodes;
  for (const WritingFileNode& node : _input.files) {
    if (_selection.contains(node.id())) nodes.push_back(node);
  }
  return nodes;
}

// ---- taps and selection

void FileTree::choose(int row, Qt::KeyboardModifiers modifiers, bool& goOn) {
  const QString id = _rows.at(row).node.id();
  goOn = false;
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
    if (!_selection.removeOne(id)) _selection.push_back(id);
    // The anchor moves here even when the tap has just taken the row out of the picks; a later
    // Shift tap counts from this row.
    _anchor = id;
    _lastTapped.reset();
    return;
  }
  if (modifiers & Qt::ShiftModifier) {
    // The range replaces the picks and leaves the anchor where it is. With the anchor on row 2,
    // Shift on row 5 picks 2 to 5, and Shift on row 0 then picks 0 to 2. If there is no anchor, or
    // its row is hidden in a collapsed folder, the tap is taken as a plain one.
    if (const auto anchorRow = _anchor ? rowIndexOf(*_anchor) : std::nullopt) {
      _selection.clear();
      const int from = std::min(*anchorRow, row);
      const int to = std::max(*anchorRow, row);
      for (int i = from; i <= to; ++i) _selection.push_back(_rows.at(i).node.id());
      _lastTapped.reset();
      return;
    }
  }
  _selection = QStringList{id};
  _anchor = id;
  goOn = true;
}

// The common path of the mouse, the keyboard and accessibility. The first plain tap on a file
// opens it; a second on the same file within the window renames it instead, if editing is allowed.
// A second tap on a folder simply toggles it again.
void FileTree::tap(const QString& nodeId, Qt::KeyboardModifiers modifiers) {
  const auto row = rowIndexOf(nodeId);
  if (!row) return;
  const Millis now = FrameClock::instance().now();
  // Worked out before the state changes below. Picking with Ctrl, Meta or Shift forgets the last
  // tap, so such a tap followed by a plain one doesn't start a rename.
  const bool second = _lastTapped == nodeId && now - _lastTapAt < secondTapWindow;
  bool goOn = false;
  choose(*row, modifiers, goOn);
  // Copied because relayout replaces _rows, and the callbacks below may bring a new input while
  // they run.
  const WritingFileNode node = _rows.at(*row).node;
  if (goOn) {
    if (second && !node.isFolder() && editable()) {
      _lastTapped.reset();
      relayout();
      startRename(nodeId);
      return;
    }
    _lastTapped = nodeId;
    _lastTapAt = now;
  }
  relayout();
  if (!goOn) return;
  if (node.isFolder()) {
    if (_onToggle) _onToggle(node.path());
  } else if (_onOpen) {
    _onOpen(node);
  }
}

// ---- the context menu

QList<DMenuItem> FileTree::menuEntries(const std::optional<WritingFileNode>& target) {
  QList<DMenuItem> items;
  const bool online = _input.online;
  const bool plain = _input.format.value() == WritingFormat::plain;
  const auto item = [online](QString label, Action action, bool enabled = true) {
    DMenuItem entry;
    entry.label = std::move(label);
    entry.onSelected = std::move(action);
    entry.enabled = enabled && online;
    return entry;
  };
  if (target) {
    const WritingFileNode node = *target;
    if (!node.isFolder()) {
      DMenuItem open = item(QStringLiteral("Open"), [this, node] {
        if (_onOpen) _onOpen(node);
      });
      // Opening is the one entry that stays enabled offline; the others take their state from the
      // connection.
      open.enabled = true;
      items << open;
    }
    if (_input.canEdit) {
      DMenuItem rename = item(QStringLiteral("Rename"), [this, node] { startRename(node.id()); });
      rename.trailing = QStringLiteral("F2");
      items << rename;
      const QString name = node.name();
      // Any text file can become the main one in a plain writing; otherwise its ending must match
      // the format, ".tex" for LaTeX and ".typ" for Typst. The file that is already main isn't
      // offered.
      const bool mainCandidate =
          node.isText() && !node.isMain() &&
          (plain ||
           (_input.format.value() == WritingFormat::latex && name.endsWith(QStringLiteral(".tex"))) ||
           (_input.format.value() == WritingFormat::typst && name.endsWith(QStringLiteral(".typ"))));
      if (mainCandidate) {
        items << item(plain ? QStringLiteral("Set as main document") : QStringLiteral("Set as main file"),
                      [this, node] {
                        if (_actions.setMain) _actions.setMain(node);
                      });
      }
    }
    if (!node.isFolder()) {
      items << item(QStringLiteral("Download"), [this, node] {
        if (_actions.download) _actions.download(node);
      });
    }
  }
  if (!_input.canEdit) return items;
  if (target) items << DMenuItem::rule();
  // Where new and uploaded entries go: into the folder itself, beside a file, or to the top level
  // when nothing was hit. For "figs/a.png" that is the folder of the file, for the folder "figs"
  // it is "figs".
  const QString receiving = !target              ? QString()
                            : target->isFolder() ? target->path()
                                                 : parentOf(target->path());
  items << item(plain ? QStringLiteral("New document\u2026") : QStringLiteral("New file\u2026"),
                [this, receiving] { startCreate(receiving, false); });
  items << item(QStringLiteral("New folder\u2026"), [this, receiving] { startCreate(receiving, true); });
  items << item(QStringLiteral("Upload here\u2026"), [this, receiving] {
    // The top level is an empty string within the tree but is handed to the upload as no folder at
    // all.
    if (_actions.upload)
      _actions.upload(receiving.isEmpty() ? std::nullopt : std::optional<QString>(receiving));
  });
  if (target) {
    // The picks are passed along with the node, so one entry can stand for several files; the
    // label gives the number. An empty result leaves the entry and its rule out.
    const QList<WritingFileNode> nodes = deleteTargets(_input.files, *target, _selection);
    if (!nodes.isEmpty()) {
      items << DMenuItem::rule();
      DMenuItem remove =
          item(nodes.size() == 1 ? QStringLiteral("Delete")
                                 : QStringLiteral("Delete %1 selected items").arg(nodes.size()),
               [this, nodes] {
                 if (_actions.remove) _actions.remove(nodes);
               });
      remove.danger = true;
      items << remove;
    }
  }
  return items;
}

// The position is in the tree's own coordinates, as showMenu moves a child of the tree to it.
void FileTree::openMenu(const std::optional<WritingFileNode>& target, const QPoint& position) {
  if (!target && !_input.canEdit) return;
  _menuTarget = target;
  // The press that asked for it paints its frame first (focus, hover).
  QTimer::singleShot(0, this, [this, position] { showMenu(position); });
}

void FileTree::showMenu(const QPoint& position) {
  // Asked again because the input may have changed between the request and this later turn of the
  // event loop.
  if (!_menuTarget && !_input.canEdit) return;
  const QList<DMenuItem> items = menuEntries(_menuTarget);
  if (items.isEmpty()) return;
  if (_menu) _menu->close();
  DMenu::Options options;
  options.width = 230;
  options.alignmentOffset = QPoint(0, 6);
  _menu = std::make_unique<DMenu>(items, options);
  _menuAnchor->move(position);
  _menuAnchor->show();
  _menu->open(_menuAnchor);
}

// ---- inline create and rename

void FileTree::startRename(const QString& nodeId) {
  const auto node = nodeOf(nodeId);
  if (!node || !_input.canEdit) return;
  // Must come before the new state is set: it closes the former field, clears _editing and raises
  // _nameFieldDone, which is lowered again below for the new field.
  finishEditing(false);
  _editing = Editing{.nodeId = nodeId};
  _nameFieldDone = false;
  _nameFieldEscaped = false;
  _nameField =
      new DTextField({.height = 28, .maxLength = 255, .semanticLabel = QStringLiteral("Name")}, this);
  _nameField->setObjectName(QStringLiteral("rename-") + nodeId);
  _nameField->setText(node->name());
  _nameField->lineEdit()->installEventFilter(this);
  // Gives the field its place and shows it, so it is on screen when it takes the focus.
  relayout();
  _nameField->lineEdit()->setFocus();
  _nameField->lineEdit()->selectAll();
}

void FileTree::startCreate(const QString& parent, bool folder) {
  if (!_input.canEdit) return;
  finishEditing(false);
  // A collapsed folder is asked to open, or the field would have no row to stand under. If it is
  // still collapsed at the relayout below, the field stays hidden until an input arrives with the
  // folder expanded; setInput keeps the edit until then.
  if (!parent.isEmpty() && !_input.expandedFolders.contains(parent) && _onToggle) _onToggle(parent);
  _editing = Editing{.creating = true, .folder = folder, .parent = parent};
  _nameFieldDone = false;
  _nameFieldEscaped = false;
  _nameField =
      new DTextField({.height = 28, .maxLength = 255, .semanticLabel = QStringLiteral("Name")}, this);
  _nameField->setObjectName(QStringLiteral("new-name"));
  _nameField->lineEdit()->installEventFilter(this);
  relayout();
  _nameField->lineEdit()->setFocus();
}

// Ends a create or a rename; with commit the name is sent out, without it the text is dropped.
// Several events may ask for the end of one field, and all but the first return at once.
void FileTree::finishEditing(bool commit) {
  if (!_editing || _nameFieldDone) return;
  _nameFieldDone = true;
  // The edit and the text are copied before they are cleared, because the callbacks at the end
  // still need them.
  const Editing editing = *_editing;
  const QString name = _nameField ? _nameField->text().trimmed() : QString();
  _editing.reset();
  if (_nameField) {
    // Hiding a focused field makes it lose the focus, so the filter goes first; deleteLater lets
    // the field finish an event it may still be handling.
    _nameField->lineEdit()->removeEventFilter(this);
    _nameField->hide();
    _nameField->deleteLater();
    _nameField = nullptr;
  }
  // The tree is in order again before a callback runs, as that callback may set a new input.
  relayout();
  // A name of nothing but spaces is empty after trimming and counts as a cancelled edit.
  if (!commit || name.isEmpty()) return;
  if (editing.creating) {
    if (_actions.create)
      _actions.create(joinPath(editing.parent, name),
                      editing.folder ? WritingFileKind::folder : WritingFileKind::text);
    return;
  }
  const auto node = nodeOf(editing.nodeId);
  if (!node) return;
  // The name is joined to the node's present folder: "figs/a.png" renamed to "b.png" gives
  // "figs/b.png". An unchanged path makes no call.
  const QString path = joinPath(parentOf(node->path()), name);
  if (path != node->path() && _actions.rename) _actions.rename(*node, path);
}

bool FileTree::eventFilter(QObject* watched, QEvent* event) {
  if (_nameField && watched == _nameField->lineEdit()) {
    // Enter, Escape or the loss of focus ends the field; only the first counts.
    // Enter is taken here: the line edit would pass it on to the tree, which
    // would take it for a tap on the focused row.
    if (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)) {
      // Put off to the next turn of the event loop, since ending the edit takes apart the widget
      // whose event is being handled here.
      QTimer::singleShot(0, this, [this] { finishEditing(true); });
      return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      _nameFieldEscaped = true;
      QTimer::singleShot(0, this, [this] { finishEditing(false); });
      return true;
    }
    // Leaving the field keeps what was typed, as Enter does. Escape sets its flag first, so a loss
    // of focus that follows it can't turn the cancel into a commit.
    if (event->type() == QEvent::FocusOut) {
      QTimer::singleShot(0, this, [this] { finishEditing(!_nameFieldEscaped); });
    }
  }
  return KitWidget::eventFilter(watched, event);
}

// ---- drops

QRect FileTree::visibleBounds() const {
  QRect bounds(mapToGlobal(QPoint(0, 0)), size());
  if (QScrollArea* area = scrollArea())
    bounds &= QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
  return bounds;
}

QScrollArea* FileTree::scrollArea() const {
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
  }
  return nullptr;
}

QString FileTree::dropFolderAt(const QPoint& global) const {
  const int row = rowIndexAt(mapFromGlobal(global));
  return dropFolderOf(row < 0 ? std::nullopt : std::optional<WritingFileNode>(_rows.at(row).node));
}

// Keeps the marked target for paintEvent and paintRow. No value means that nothing is being
// dropped, an empty string means the top level, and any other string is a folder's path. An
// unchanged target costs no repaint, which matters as this runs on each move of a drag.
void FileTree::hoverDrop(const std::optional<QPoint>& global) {
  const std::optional<QString> folder = global ? std::optional<QString>(dropFolderAt(*global)) : std::nullopt;
  if (folder == _hoverFolder) return;
  _hoverFolder = folder;
  update();
}

void FileTree::acceptSystemDrops(QWidget* area) {
  // The region reports points in the area's own coordinates.
  QPointer<QWidget> region(area);
  delete _systemDrops;
  _systemDrops = new DropRegion(
      area,
      [this, region](const QStringList& paths, const QPoint& local) {
        // While the tree is hidden its rows can't be aimed at, so the files go to the top level.
        const QString folder = isVisible() && region ? dropFolderAt(region->mapToGlobal(local)) : QString();
        hoverDrop(std::nullopt);
        if (_actions.uploadPaths) _actions.uploadPaths(paths, folder);
      },
      [this, region](std::optional<QPoint> local) {
        hoverDrop(local && region ? std::optional<QPoint>(region->mapToGlobal(*local)) : std::nullopt);
      });
}

// Dragging a picked row takes along the whole selection; dragging any other row takes that row
// alone and leaves the picks as they are.
void FileTree::beginDrag(int row) {
  const WritingFileNode node = _rows.at(row).node;
  Drag drag;
  const bool selected = _selection.contains(node.id());
  drag.ids = selected ? _selection : QStringList{node.id()};
  drag.icon = fileIcon(node, false);
  drag.label =
      selected && _selection.size() > 1 ? QStringLiteral("%1 items").arg(_selection.size()) : node.name();
  _drag = drag;
  _rowActions->hide();
}

// The feedback is made on the first move of a drag and reused until finishDrag deletes it.
void FileTree::placeDragFeedback() {
  if (!_drag || !_drag->global) return;
  if (!_dragFeedback) {
    _dragFeedback = new DragFeedback(window(), _drag->icon, _drag->label);
    _dragFeedback->setObjectName(QStringLiteral("file-tree-drag-feedback"));
  }
  // The offset of 12 and 8 less the margin of 12 puts the widget at 0 and -4 from the pointer, so
  // the visible box begins at 12 and 8.
  _dragFeedback->move(_dragFeedback->parentWidget()->mapFromGlobal(*_drag->global) + DragFeedback::offset -
                      QPoint(DragFeedback::shadowRoom, DragFeedback::shadowRoom));
  _dragFeedback->show();
  _dragFeedback->raise();
}

// Needs a drag under way. It moves the feedback, marks the folder under the pointer and starts or
// stops scrolling near the edges of the visible part.
void FileTree::updateDrag(const QPoint& global) {
  _drag->global = global;
  placeDragFeedback();
  const QRect bounds = visibleBounds();
  hoverDrop(bounds.contains(global) ? std::optional<QPoint>(global) : std::nullopt);
  const double velocity = editable() && bounds.contains(global)
                              ? scrollVelocity(bounds.top(), bounds.bottom() + 1, global.y())
                              : 0;
  // Subscribed once and kept while the pointer moves along the edge. The frame clock, not the
  // mouse, drives the scrolling, so it goes on while the pointer rests.
  if (velocity != 0 && !_ticker) {
    _ticker = FrameClock::instance().subscribe(this, [this] { scrollTick(); });
  } else if (velocity == 0) {
    stopScrolling();
  }
  update();
}

void FileTree::scrollTick() {
  QScrollArea* area = scrollArea();
  const QRect bounds = visibleBounds();
  // Worked out anew in each frame, because the right to edit, the bounds and the pointer may have
  // changed since the last move.
  const double velocity = _drag && _drag->global && editable() && bounds.contains(*_drag->global)
                              ? scrollVelocity(bounds.top(), bounds.bottom() + 1, _drag->global->y())
                              : 0;
  if (velocity == 0 || !area) {
    stopScrolling();
    return;
  }
  const Millis now = FrameClock::instance().now();
  const std::optional<Millis> last = _lastTick;
  _lastTick = now;
  // The first frame only notes the time, as there is no earlier one to measure a step from.
  if (!last) return;
  const double step = std::clamp(double((now - *last).count()) / 1000.0, 0.0, kMaxStep);
  if (step == 0) return;
  QScrollBar* bar = area->verticalScrollBar();
  // At 480 pixels a second, a frame of 16 ms moves 7.68 pixels, so a bar at 100 goes to 108. The
  // clamp holds the bar within its range, and an offset that no longer changes, as at either end,
  // stops the ticking.
  const int offset =
      std::clamp(int(std::lround(bar->value() + velocity * step)), bar->minimum(), bar->maximum());
  if (offset == bar->value()) {
    stopScrolling();
    return;
  }
  bar->setValue(offset);
  // Other rows lie under the pointer now.
  QTimer::singleShot(0, this, [this] {
    if (!_drag || !_drag->global) return;
    hoverDrop(visibleBounds().contains(*_drag->global) ? _drag->global : std::nullopt);
  });
}

// The last time is dropped too; otherwise the pause before the next scrolling would count as one
// long step.
void FileTree::stopScrolling() {
  _ticker.reset();
  _lastTick.reset();
}

// Clears what a drag left behind, after a drop, on Escape or when editing is no longer allowed. It
// moves nothing itself.
void FileTree::finishDrag() {
  stopScrolling();
  _drag.reset();
  delete _dragFeedback;
  // Without this, a button still held after Escape would begin a new drag on the next move, or
  // count as a tap on release.
  _pressRow.reset();
  hoverDrop(std::nullopt);
  update();
}

// ---- input

void FileTree::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int row = rowIndexAt(event->position().toPoint());
  if (event->button() == Qt::RightButton) {
    openMenu(row < 0 ? std::nullopt : std::optional<WritingFileNode>(_rows.at(row).node),
             event->position().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (row >= 0) _focusRow = row;
  // A left press is only remembered here. Whether it becomes a tap or a drag is settled by the
  // move and release that follow.
  _pressRow = row >= 0 ? std::optional<int>(row) : std::nullopt;
  _pressAt = event->position().toPoint();
}

void FileTree::mouseMoveEvent(QMouseEvent* event) {
  const QPoint local = event->position().toPoint();
  if (_drag) {
    updateDrag(event->globalPosition().toPoint());
    return;
  }
  // The distance is the sum of both directions: with a start distance of 10, a move of 6 across
  // and 4 down begins the drag. Shorter moves leave the press a tap.
  if (_pressRow && editable() && (event->buttons() & Qt::LeftButton) &&
      (local - _pressAt).manhattanLength() >= QApplication::startDragDistance()) {
    beginDrag(*_pressRow);
    // Run at once, so the feedback and the target show without waiting for another move.
    updateDrag(event->globalPosition().toPoint());
    return;
  }
  const int row = rowIndexAt(local);
  if (row != _hoverRow) {
    _hoverRow = row;
    if (row >= 0)
      showActionsFor(row);
    else
      showActionsFor(-1);
    update();
  }
}

void FileTree::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (_drag) {
    // The target and the ids are read before finishDrag, which clears _drag.
    const QPoint global = event->globalPosition().toPoint();
    const bool inside = visibleBounds().contains(global);
    const QString folder = dropFolderAt(global);
    const QStringList ids = _drag->ids;
    finishDrag();
    // Tested after finishDrag, so a drop outside the visible tree still removes the feedback and
    // the marks.
    if (!inside || !editable()) return;
    // The dragged ids are narrowed to the nodes that can go into this folder; if none is left,
    // nothing is sent.
    const QList<WritingFileNode> nodes = movable(_input.files, ids, folder);
    if (!nodes.isEmpty() && _actions.move) _actions.move(nodes, folder);
    return;
  }
  const std::optional<int> pressed = _pressRow;
  _pressRow.reset();
  // A press on one row released over another does nothing. The size is checked because a new input
  // may have shortened the list in between.
  if (pressed && *pressed == rowIndexAt(event->position().toPoint()) && *pressed < _rows.size())
    tap(_rows.at(*pressed).node.id(), event->modifiers());
}

void FileTree::keyPressEvent(QKeyEvent* event) {
  // The first key gives the focus to the first row; an empty tree leaves keys to the base class.
  if (_focusRow < 0 && !_rows.isEmpty()) _focusRow = 0;
  if (_focusRow < 0) return KitWidget::keyPressEvent(event);
  const QString id = _rows.at(_focusRow).node.id();
  // Goes through tap with the modifiers, so picking and opening follow the same rules as with the
  // mouse.
  if (isActivationKey(event)) {
    tap(id, event->modifiers());
    return;
  }
  switch (event->key()) {
    case Qt::Key_F2:
      if (editable()) startRename(id);
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      // Stops at the first and last row and doesn't wrap round.
      _focusRow = std::clamp(_focusRow + (event->key() == Qt::Key_Up ? -1 : 1), 0, int(_rows.size()) - 1);
      showActionsFor(_focusRow);
      update();
      return;
    case Qt::Key_Menu:
      openMenu(_rows.at(_focusRow).node, _rects.value(id).bottomLeft());
      return;
    // Taken only to cancel a drag; otherwise it passes on, so that a parent may use it.
    case Qt::Key_Escape:
      if (_drag) {
        finishDrag();
        return;
      }
      break;
    default:
      break;
  }
  KitWidget::keyPressEvent(event);
}

void FileTree::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  if (_hoverRow < 0) return;
  _hoverRow = -1;
  // The button stays while the pointer is on it, as hiding it then would take it away from under
  // the pointer.
  if (!_rowActions->underMouse()) showActionsFor(hasFocus() ? _focusRow : -1);
  update();
}

bool FileTree::event(QEvent* event) {
  // The rows' fills came from the old theme: each takes the new one at once,
  // as a row seen for the first time does.
  if (event->type() == ThemeChangeEvent::eventType()) _fills.clear();
  // Handled here because the rows are painted, not widgets with tips of their own. The row's
  // rectangle is passed along, so the tip goes when the pointer leaves that row.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowIndexAt(help->pos());
    if (row >= 0) {
      const WritingFileNode node = _rows.at(row).node;
      QString tip = node.path();
      if (node.generated()) tip += QStringLiteral(" \u00B7 kept in step with the library");
      QToolTip::showText(help->globalPos(), plainToolTip(tip), this, _rects.value(node.id()));
    } else {
      for (const Item& item : _items) {
        if (item.kind == ItemKind::citations && item.rect.contains(help->pos()))
          QToolTip::showText(help->globalPos(), plainToolTip(QStringLiteral("Papers this writing cites")),
                             this);
      }
    }
    return true;
  }
  // The focus ring is part of the painted row, so it needs a repaint when the focus comes or goes.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
  return KitWidget::event(event);
}

// The index is that of a row on show and must be in range. The path serves as the name, so files
// of the same name in different folders can be told apart.
AccessibleItem FileTree::accessibleItem(int index) const {
  const TreeRow& row = _rows.at(index);
  AccessibleItem item;
  item.name = row.node.path();
  item.role = QAccessible::Button;
  item.rect = _rects.value(row.node.id());
  const bool active = _input.activeFileId == row.node.id();
  item.state.selected = active || _selection.contains(row.node.id());
  if (row.node.isFolder()) {
    item.state.expandable = true;
    item.state.expanded = row.expanded;
    item.state.collapsed = !row.expanded;
  }
  return item;
}

void FileTree::activateAccessibleItem(int index) {
  // The range is checked because the index comes from outside and the rows may have changed since
  // it was read.
  if (index >= 0 && index < _rows.size()) tap(_rows.at(index).node.id());
}

// ---- painting

void FileTree::paintRow(QPainter& painter, const Item& item) {
  const QuorvelTokens& t = tokens();
  const TreeRow& row = _rows.at(item.row);
  const WritingFileNode& node = row.node;
  const QString id = node.id();
  const bool active = _input.activeFileId == id;
  const bool selected = _selection.contains(id);
  // The top level is an empty path, which paintEvent shows as a tint over the whole tree, not on a
  // row.
  const bool dropTarget = node.isFolder() && _hoverFolder == node.path() && !_hoverFolder->isEmpty();
  const QRectF rect = QRectF(item.rect).adjusted(2, 0, -2, 0);
  // The fill's own colour at zero opacity, so a fade to or from it changes only the opacity and
  // doesn't pass through another hue.
  QColor none = t.fill;
  none.setAlpha(0);
  const QColor target = active || selected || dropTarget  ? t.fill
                        : item.row == _hoverRow && !_drag ? t.rowHover
                                                          : none;
  // Creates the entry when the row is first painted; relayout removes it once the row is gone.
  Tween<QColor>& fill = _fills[id];
  if (fill.target() != target) {
    // A row seen for the first time takes its state's colour at once.
    if (!fill.running() && !fill.target().isValid()) {
      fill = Tween<QColor>(stateFade);
      fill.jumpTo(target);
    } else {
      fill.animateTo(target, this);
    }
  }
  const QColor shown = fill.value();
  if (shown.alpha() > 0 || dropTarget)
    paintBox(painter, rect, 6, shown, dropTarget ? t.accent : QColor(Qt::transparent));
  if (hasFocus() && item.row == _focusRow && focusShown())
    paintBox(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, QColor(Qt::transparent), t.focusRing);
  const QColor ink = active ? t.accent : t.ink;
  double x = item.indent;
  paintIcon(painter, QRectF(x, 0, 16, rowHeight).translated(0, item.rect.top()), fileIcon(node, row.expanded),
            15, active ? t.accent : t.inkSecondary);
  x += 22;
  QString badge;
  // The open file shows its citations if it has any, a folder its files, another file its entries.
  // A count of zero leaves the badge out.
  if (active && _input.activeCitations > 0)
    badge = QString::number(_input.activeCitations);
  else if (node.isFolder() && row.fileCount >= 1)
    badge = QString::number(row.fileCount);
  else if (!node.isFolder() && node.entries().value_or(0) >= 1)
    badge = QString::number(*node.entries());
  const QuorvelTextStyle badgeStyle = type().mono(10.5, {.colour = t.inkTertiary});
  const QuorvelTextStyle mainStyle = type().mono(9.5, {.colour = t.inkTertiary, .weight = 600});
  const bool actionsHere = _rowActions->isVisible() && _rowActions->geometry().intersects(item.rect);
  // The right part is filled from the edge inwards, and each text moves this limit to the left.
  // With the item's right at 299 and the actions button over it, the limit is 265; a badge 14 wide
  // runs from 251 to 265, and the next text ends at 243. The name gets what is left, down to
  // nothing.
  double right = item.rect.right() - 8 - (actionsHere ? 26 : 0);
  if (!badge.isEmpty()) {
    const double w = textWidth(badge, badgeStyle);
    paintText(painter, QRectF(right - w, item.rect.top(), w, rowHeight), badge, badgeStyle,
              {Qt::AlignRight | Qt::AlignVCenter, 1, false});
    right -= w + 8;
  }
  if (node.isMain()) {
    const QString label = QStringLiteral("MAIN");
    const double w = textWidth(label, mainStyle);
    paintText(painter, QRectF(right - w, item.rect.top(), w, rowHeight), label, mainStyle,
              {Qt::AlignRight | Qt::AlignVCenter, 1, false});
    right -= w + 8;
  }
  paintText(painter, QRectF(x, item.rect.top(), std::max(0.0, right - x), rowHeight), node.name(),
            type().sans(13, {.colour = ink, .weight = active ? 500 : 400}),
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
}

void FileTree::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // An empty target folder means the top level, so the whole tree is tinted and edged; the tint
  // fades out once the target changes or the drag ends.
  _rootTint.animateTo(_hoverFolder && _hoverFolder->isEmpty() ? 1.0 : 0.0, this);
  if (const double shown = _rootTint.value(); shown > 0) {
    QColor tint = t.accent;
    tint.setAlphaF(0.08 * shown);
    QColor edge = t.accent;
    edge.setAlphaF(shown);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tint, edge);
  }
  // Only the items the exposed part reaches: the tree of a large writing is
  // thousands of rows tall inside its scroll area, which shows a few dozen.
  // The items run down the tree in order.
  const QRect exposed = event->rect();
  // The binary search relies on the bottoms rising down the list, as relayout stacks them; items
  // in another order would leave rows unpainted. The loop then ends at the first item below the
  // exposed part.
  const auto first = std::partition_point(_items.cbegin(), _items.cend(), [&exposed](const Item& item) {
    return item.rect.bottom() < exposed.top();
  });
  for (auto at = first; at != _items.cend() && at->rect.top() <= exposed.bottom(); ++at) {
    const Item& item = *at;
    switch (item.kind) {
      case ItemKind::row:
        paintRow(painter, item);
        break;
      case ItemKind::citations: {
        paintIcon(painter, QRectF(item.indent, item.rect.top(), 16, rowHeight), icons::bookOpen, 15,
                  t.inkSecondary);
        paintText(painter, QRectF(item.indent + 22, item.rect.top(), item.rect.width() - 80, rowHeight),
                  QStringLiteral("Citations"), type().sans(13), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
        paintText(painter, QRectF(item.rect.right() - 60, item.rect.top(), 52, rowHeight),
                  QString::number(_input.citationCount.value_or(0)),
                  type().mono(10.5, {.colour = t.inkTertiary}),
                  {Qt::AlignRight | Qt::AlignVCenter, 1, false});
        break;
      }
      case ItemKind::selectionBar:
        paintBox(painter, QRectF(item.rect).adjusted(2, 0, -2, 0), 6, t.canvas, t.border);
        paintText(painter, QRectF(item.rect).adjusted(10, 0, -34, 0),
                  QStringLiteral("%1 selected \u00B7 drag to a folder to move").arg(_selection.size()),
                  type().mono(10.5, {.colour = t.inkSecondary}),
                  {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
        break;
      // Nothing to paint: the text field that placeChildren laid over this item draws itself.
      case ItemKind::createField:
      case ItemKind::renameField:
        break;
    }
  }
}

}  // namespace quorvel

#include "moc_file_tree.cpp"
