/*
 * Draws one rail row and its chevron, and turns clicks, keys, renames and drags into calls on the
 * FolderPane. Many of those calls can rebuild the rail and delete the row that made them, so
 * handlers copy what they need first, hold the pane through a QPointer or defer the call with a
 * zero timer. The child widgets are placed by hand in resizeEvent, with offsets that must agree
 * with those in paintEvent. Drops are judged by the pane; the row supplies the folder or shelf and
 * how far down the pointer is.
 */
#include "desktop/pages/library/folder_rail_row.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"

namespace quorvel {

namespace {

// Ends the rename on Escape and on loss of focus.
class RenameWatcher : public QObject {
 public:
  RenameWatcher(std::function<void(bool)> done, QObject* parent) : QObject(parent), _done(std::move(done)) {}

 protected:
  // Escape is consumed here, so the line edit never sees it. Loss of focus is reported and then
  // passed on, since the line edit has its own work to do on it. Both can happen in one rename;
  // commitOnce lets the first one count.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      _done(false);
      return true;
    }
    // The reason for the loss is not looked at, so switching to another window commits the name as
    // well.
    if (event->type() == QEvent::FocusOut) _done(true);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(bool)> _done;
};

}  // namespace

RailChevron::RailChevron(const QString& rowLabel, bool expanded, bool turning, Action onToggle,
                         QWidget* parent)
    : KitWidget(parent),
      _expanded(expanded),
      _turning(turning),
      _onToggle(std::move(onToggle)),
      _tipTimer(new QTimer(this)) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  // Keeps keyboard focus off the chevron; Left and Right on the row do the same job.
  setFocusPolicy(Qt::NoFocus);
  const QString tip = expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand");
  setToolTip(plainToolTip(tip));
  setAccessibleName(tip + u' ' + rowLabel);
  // The resting angle, 90 when expanded and 0 when collapsed. showEvent replaces it when the
  // chevron has a turn to play.
  _angle.jumpTo(expanded ? 90.0 : 0.0);
  _tipTimer->setSingleShot(true);
  _tipTimer->setInterval(kTooltipDelayMs);
  // Hover and visibility are checked again when the timer fires, because either may have changed
  // during the wait.
  connect(_tipTimer, &QTimer::timeout, this, [this, tip] {
    if (isHovered() && isVisible()) QToolTip::showText(QCursor::pos(), plainToolTip(tip), this, rect());
  });
}

void RailChevron::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onToggle) runAction(_onToggle);
}

bool RailChevron::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      // The chevron's tooltip keeps its own, longer wait.
      if (!_tipTimer->isActive() && !QToolTip::isVisible()) _tipTimer->start();
      // Claimed even when nothing is shown, or QWidget would put up the tooltip text after Qt's
      // own shorter delay.
      return true;
    case QEvent::Enter:
      _tipTimer->start();
      break;
    case QEvent::Leave:
      _tipTimer->stop();
      QToolTip::hideText();
      break;
    default:
      break;
  }
  return KitWidget::event(event);
}

// The turn waits for the first show, so it is not spent while the new row is still hidden.
// Clearing the flag stops a later hide and show from playing it again.
void RailChevron::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (!_turning) return;
  // A row rebuilt by its own toggle turns from where the old row pointed.
  _turning = false;
  // Starts at the opposite end: a row that has just expanded jumps to 0 and turns to 90.
  _angle.jumpTo(_expanded ? 0.0 : 90.0);
  _angle.animateTo(_expanded ? 90.0 : 0.0, this);
}

void RailChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  if (isHovered()) paintBox(painter, QRectF(rect()), 5, t.chromeHover);
  // Moving the origin to the centre and back makes the icon turn on the spot instead of about the
  // top left corner. The hover box is painted before this and so does not turn with it.
  const QPointF centre = QRectF(rect()).center();
  painter.translate(centre);
  painter.rotate(_angle.value());
  painter.translate(-centre);
  paintIcon(painter, QRectF(rect()), icons::chevronRight, 14, t.inkTertiary);
}

// An unaccepted press would pass to the row underneath, which would take it as the start of a
// click or a drag.
void RailChevron::mousePressEvent(QMouseEvent* event) { event->accept(); }

void RailChevron::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Acts on release inside the button, so sliding off before letting go cancels the toggle.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onToggle)
    runAction(_onToggle);
}

// The pane is kept as a plain reference and has to outlive the row. The button, chevron and rename
// field are children of the row and go with it.
RailRow::RailRow(RailRowFacts facts, FolderPane& pane, Action onSelect, MenuBuilder menu, double menuWidth,
                 QWidget* parent)
    : KitWidget(parent),
      _facts(std::move(facts)),
      _pane(pane),
      _onSelect(std::move(onSelect)),
      _menu(std::move(menu)),
      _menuWidth(menuWidth) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAcceptDrops(_facts.dropTarget);
  setFixedHeight(int(kHeight));
  setAccessibleName(_facts.label);
  // Other kinds of row get no "More" button and no chevron; their menu, if they have one, opens by
  // right click.
  const bool folderLike = _facts.kind == RailRowFacts::Kind::folder || _facts.kind == RailRowFacts::Kind::all;
  if (folderLike && _menu) {
    _more = new DIconButton(
        icons::ellipsis, QStringLiteral("More for ") + _facts.label, [this] { openMenuBelow(); }, this);
    _more->setVisible(false);
  }
  if (folderLike && _facts.hasChildren) {
    // Holds the pane and the id instead of the row. The row that replaces this one can be given
    // justToggled, which makes its chevron play the turn.
    const QPointer<FolderPane> owner(&_pane);
    const qint64 id = _facts.folderId;
    _chevron = new RailChevron(
        _facts.label, _facts.expanded, _facts.justToggled,
        [owner, id] {
          // The rail rebuilds; this row goes later, with the event loop.
          if (owner) owner->toggle(id);
        },
        this);
  }
  if (_facts.renaming) {
    DTextField::Options options;
    options.height = 24;
    options.semanticLabel = QStringLiteral("Folder name");
    _rename = new DTextField(options, this);
    _rename->setText(_facts.label);
    // Return, Escape and loss of focus all end in commitOnce.
    _rename->setOnSubmitted([this](const QString&) { commitOnce(true); });
    if (QLineEdit* line = _rename->lineEdit()) {
      line->installEventFilter(new RenameWatcher([this](bool commit) { commitOnce(commit); }, this));
    }
    // After the first frame: take the focus and select the whole name.
    QTimer::singleShot(0, this, [this] {
      // The timer is tied to the row, so a row deleted before it fires drops the call.
      if (!_rename || !_rename->lineEdit()) return;
      _rename->lineEdit()->setFocus(Qt::OtherFocusReason);
      _rename->lineEdit()->selectAll();
    });
  }
}

// Should the field lose focus while the row is being torn down, the watcher would report a commit;
// the flag makes commitOnce return without one.
RailRow::~RailRow() {
  // A field going with its row is no answer of the user's.
  _renameDone = true;
}

// Each level adds 14. In a row 240 wide, depth 1 gives 20, while depth 10 would give 146 and is
// held at 80. At 166 or narrower every folder sits at 6.
double RailRow::indent() const {
  if (_facts.kind != RailRowFacts::Kind::folder && _facts.kind != RailRowFacts::Kind::all) return 6;
  // Deep folders stop indenting where the label would have less than 160 of
  // the row left; the row's own width, so the cap follows the rail's width.
  return std::min(_facts.depth * 14.0 + 6, std::max(6.0, width() - 160.0));
}

QRectF RailRow::chevronRect() const { return {indent(), (height() - 20) / 2.0, 20, 20}; }

void RailRow::setHint(std::optional<DropHint> hint) {
  // Drag moves arrive in quick succession, so an unchanged hint does not repaint.
  if (_hint == hint) return;
  _hint = hint;
  update();
}

// The first answer wins. Return, for instance, commits, and the loss of focus that follows when
// the field goes is ignored.
void RailRow::commitOnce(bool commit) {
  if (_renameDone || !_rename) return;
  _renameDone = true;
  const QString text = _rename->text().trimmed();
  // Deferred: the rename ends by rebuilding the rail, which deletes this row.
  const QPointer<FolderPane> pane(&_pane);
  // The id, label and typed text are copied now because the field and the row may be gone when the
  // timer fires. The timer hangs on the pane for the same reason.
  const qint64 id = _facts.folderId;
  const QString current = _facts.label;
  QTimer::singleShot(0, &_pane, [pane, id, commit, text, current] {
    if (!pane) return;
    // A blank or unchanged name ends the rename without a commit. Spaces at the ends are already
    // trimmed, so " Maps " typed over "Maps" counts as unchanged.
    if (commit && !text.isEmpty() && text != current) {
      pane->commitRename(id, text);
    } else {
      pane->renameFinished();
    }
  });
}

QSize RailRow::sizeHint() const { return {200, int(kHeight)}; }

QAccessible::State RailRow::accessibleState() const {
  QAccessible::State state;
  state.selected = _facts.selected;
  state.selectable = true;
  return state;
}

void RailRow::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onSelect) _onSelect();
}

// There is no layout, and indent() depends on the width, so the chevron and the field have to move
// on each resize.
void RailRow::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  if (_more) _more->setGeometry(width() - 30, (height() - 26) / 2, 26, 26);
  if (_chevron) _chevron->move(chevronRect().topLeft().toPoint());
  if (_rename) {
    // 46 is the 22 for the chevron plus the 24 for the icon in paintEvent, which puts the field
    // where the label would start.
    const int left = int(indent() + 46);
    _rename->setGeometry(left, (height() - 24) / 2, std::max(40, width() - left - 8), 24);
  }
}

void RailRow::interactionChanged() {
  // The button stays while its menu is open, even after the pointer has left. Showing it takes 26
  // from the right, so the count and label have to be painted again.
  if (_more) _more->setVisible((isHovered() || _menuOpen) && !_facts.renaming);
  update();
}

void RailRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType type = this->type();
  if (_facts.dragged) painter.setOpacity(0.5);
  const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
  QColor fill(Qt::transparent);
  // A drop into the folder outranks selection, and selection outranks hover, so one fill is
  // painted at a time.
  const bool dropInside = _hint == DropHint::inside;
  if (dropInside) {
    fill = withAlpha(t.accent, 0.12);
  } else if (_facts.selected) {
    fill = t.chromeSelected;
  } else if (isHovered()) {
    fill = t.chromeHover;
  }
  paintBox(painter, box, 7, fill);
  if (dropInside) {
    painter.setPen(QPen(t.accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
  } else if (hasFocus() && focusShown() && !_hint) {
    painter.setPen(QPen(t.focusRing, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
  }
  if (_hint == DropHint::before) paintBox(painter, QRectF(4, -1, width() - 8, 2), 1, t.accent);
  if (_hint == DropHint::after) paintBox(painter, QRectF(4, height() - 1, width() - 8, 2), 1, t.accent);

  double x = indent();
  const bool folderLike = _facts.kind == RailRowFacts::Kind::folder || _facts.kind == RailRowFacts::Kind::all;
  if (folderLike) x += 22;
  const QColor iconColour =
      _facts.selected || _facts.kind == RailRowFacts::Kind::smart ? t.accent : t.inkTertiary;
  paintIcon(painter, QRectF(x, (height() - 16) / 2.0, 16, 16), _facts.icon, 16, iconColour);
  x += 24;
  // trailing() works through the same widths to place the kept marker and end the label. Change
  // the two together or the texts will overlap.
  double right = width() - 10.0;
  if (_more && _more->isVisible()) right -= 26;
  // Count, badge and kept marker from the right edge in.
  if (_facts.badge) {
    const QString text = QString::number(*_facts.badge);
    const QuorvelTextStyle style = type.mono(11, {.colour = t.onAccent, .weight = 600});
    const double w = textWidth(text, style) + 12;
    const QRectF pill(right - w, (height() - 18) / 2.0, w, 18);
    paintBox(painter, pill, 9, t.accent);
    paintText(painter, pill, text, style, {.alignment = Qt::AlignCenter, .wrap = false});
  } else if (showsCount()) {
    const QString text = QString::number(*_facts.count);
    const QuorvelTextStyle style = type.mono(11, {.colour = t.inkMeta});
    const double w = textWidth(text, style);
    paintText(painter, QRectF(right - w, 0, w, height()), text, style,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
  }
  const Trailing end = trailing();
  if (!end.kept.isEmpty()) paintIcon(painter, end.kept, icons::hardDrive, 13, t.inkFaint);
  // While renaming, the field stands where the label would be painted.
  if (!_rename) {
    const QuorvelTextStyle label = type.sans(
        13, {.colour = _facts.selected ? t.ink : t.inkSecondary, .weight = _facts.selected ? 600 : 450});
    paintText(painter, QRectF(x, 0, std::max(0.0, end.labelRight - x), height()), _facts.label, label,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
}

bool RailRow::showsCount() const {
  // A smart folder shows 0, as an empty result is worth knowing; other rows leave a zero out.
  return _facts.count && (*_facts.count > 0 || _facts.kind == RailRowFacts::Kind::smart);
}

// Works inward from the right edge. In a row 240 wide without the button, a count 14 wide takes
// 230 down to 208, the marker fills 194 to 208, and the label ends at 188.
RailRow::Trailing RailRow::trailing() const {
  const QuorvelType type = this->type();
  double right = width() - 10.0;
  if (_more && _more->isVisible()) right -= 26;
  if (_facts.badge) {
    right -= textWidth(QString::number(*_facts.badge), type.mono(11, {.weight = 600})) + 12 + 6;
  } else if (showsCount()) {
    right -= textWidth(QString::number(*_facts.count), type.mono(11, {})) + 8;
  }
  Trailing out;
  if (_facts.kept) {
    out.kept = QRectF(right - 14, (height() - 14) / 2.0, 14, 14);
    right -= 20;
  }
  out.labelRight = right;
  return out;
}

QRectF RailRow::keptRect() const { return trailing().kept; }

bool RailRow::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The kept marker says what it means; the rest of the row has no tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QRectF kept = keptRect();
    // Three pixels are added on each side to make the small marker easier to hit.
    if (!kept.isEmpty() && kept.adjusted(-3, -3, 3, 3).contains(help->pos())) {
      QToolTip::showText(help->globalPos(), plainToolTip(QStringLiteral("Kept on this computer")), this,
                         kept.toAlignedRect());
    } else {
      QToolTip::hideText();
      // Ignored though handled, so Qt goes on to offer the tooltip event to the parent widget.
      event->ignore();
    }
    return true;
  }
  return KitWidget::event(event);
}

// 0 is the top edge and 1 the bottom. At a height of 30, y = 6 gives 0.2. A row without height
// answers 0.5, its middle.
double RailRow::fractionAt(double y) const {
  if (height() <= 0) return 0.5;
  return std::clamp(y / height(), 0.0, 1.0);
}

void RailRow::mousePressEvent(QMouseEvent* event) {
  // Accepted for every button, so a right or middle press does not travel on to the widget behind.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  _pressAt = event->position();
}

void RailRow::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking is on, so moves arrive with no button held as well; without a recorded press
  // they mean nothing here.
  if (!_pressAt || !(event->buttons() & Qt::LeftButton)) return;
  if (!_facts.draggable || _facts.renaming || !dragStartsFrom(event->pointingDevice())) return;
  if ((event->position() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag starts, so a later move cannot start a second one and the release is
  // not taken for a click.
  _pressAt.reset();
  startDrag();
}

void RailRow::startDrag() {
  const qint64 id = _facts.folderId;
  auto* drag = new QDrag(this);
  drag->setMimeData(libraryDragMime(FolderDrag{id}));
  const QuorvelTokens& t = tokens();
  drag->setPixmap(libraryDragGhost(_facts.label, t, type(), devicePixelRatioF()));
  const int margin = int(std::ceil(shadowExtent(t.shadows.popover)));
  drag->setHotSpot(QPoint(margin, margin));
  const QPointer<FolderPane> pane(&_pane);
  pane->dragStarted(id);
  // exec runs its own event loop until the drag is over, and the rail may be rebuilt meanwhile.
  // After it just the local pointer is used, and dragEnded is called for a cancelled drag too.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
  if (pane) pane->dragEnded();
}

void RailRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool click = _pressAt.has_value() && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  _pressAt.reset();
  if (click && _onSelect && !_facts.renaming) {
    // Selecting may delete this row and _onSelect with it, so a copy is what runs.
    const Action select = _onSelect;
    select();
  }
}

void RailRow::keyPressEvent(QKeyEvent* event) {
  // Keys the rename field leaves over must not select or toggle the row, and a held key must not
  // toggle it again and again.
  if (_facts.renaming || event->isAutoRepeat()) {
    event->ignore();
    return;
  }
  const bool folderLike = _facts.kind == RailRowFacts::Kind::folder || _facts.kind == RailRowFacts::Kind::all;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (_onSelect) {
        const Action select = _onSelect;
        select();
        return;
      }
      break;
    case Qt::Key_F2:
      if (_facts.renamable) {
        _pane.startRename(_facts.folderId);
        return;
      }
      break;
    case Qt::Key_Right:
      // Right opens and Left closes, neither does both. On a row already in that state the key is
      // ignored and passes to the parent.
      if (folderLike && _facts.hasChildren && !_facts.expanded) {
        _pane.toggle(_facts.folderId);
        return;
      }
      break;
    case Qt::Key_Left:
      if (folderLike && _facts.hasChildren && _facts.expanded) {
        _pane.toggle(_facts.folderId);
        return;
      }
      break;
    default:
      break;
  }
  event->ignore();
}

void RailRow::openMenuBelow() {
  if (!_menu) return;
  DMenuOptions options;
  options.caption = _facts.label;
  options.width = _menuWidth;
  // The rows are built anew for each opening, and any earlier menu object is destroyed here.
  _ownMenu = std::make_unique<DMenu>(_menu(), options);
  _menuOpen = true;
  // Clearing the flag on close lets the "More" button hide again once the pointer is elsewhere.
  _ownMenu->setOnClose(guardCallback(this, [this] {
    _menuOpen = false;
    interactionChanged();
  }));
  _ownMenu->open(_more ? static_cast<QWidget*>(_more) : this);
}

void RailRow::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (!_menu) return;
  // A right click opens its menu through the pane at the pointer, so _menuOpen is not touched.
  _pane.showRowMenu(event->globalPos(), _facts.label, _menu(), _menuWidth);
}

void RailRow::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<LibraryDrag> drag = libraryDragFrom(event->mimeData());
  if (!drag) return event->ignore();
  bool accepted = false;
  if (_facts.shelf) {
    accepted = _pane.shelfAccepts(*_facts.shelf, *drag);
  } else {
    // On entry the middle of the row is asked about; the moves that follow send the real height.
    accepted = _pane.hover(_facts.folderId, *drag, 0.5).has_value();
  }
  if (!accepted) return event->ignore();
  event->acceptProposedAction();
}

void RailRow::dragMoveEvent(QDragMoveEvent* event) {
  const std::optional<LibraryDrag> drag = libraryDragFrom(event->mimeData());
  if (!drag) return event->ignore();
  if (_facts.shelf) {
    if (!_pane.shelfAccepts(*_facts.shelf, *drag)) return event->ignore();
    _pane.shelfHover(*_facts.shelf);
    return event->acceptProposedAction();
  }
  // Asked again on every move, because the answer can differ between the edges and the middle of
  // the same row.
  if (!_pane.hover(_facts.folderId, *drag, fractionAt(event->position().y()))) return event->ignore();
  event->acceptProposedAction();
}

void RailRow::dragLeaveEvent(QDragLeaveEvent* event) {
  event->accept();
  // The key names any kind of row, while a shelf has no folder id to go by.
  _pane.leave(_facts.key);
}

void RailRow::dropEvent(QDropEvent* event) {
  const std::optional<LibraryDrag> drag = libraryDragFrom(event->mimeData());
  if (!drag) return event->ignore();
  // The event is settled before the pane acts, since the drop may rebuild the rail.
  event->acceptProposedAction();
  if (_facts.shelf) {
    _pane.dropOnShelf(*_facts.shelf, *drag);
  } else {
    _pane.drop(_facts.folderId, *drag, fractionAt(event->position().y()));
  }
}

}  // namespace quorvel

#include "moc_folder_rail_row.cpp"
