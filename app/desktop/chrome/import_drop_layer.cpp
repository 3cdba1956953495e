/*
 * Takes files dragged onto a project page and shows an overlay that follows the import
 * coordinator's state. Drag events set the coordinator's dragging flag, a drop goes to its
 * offerDrop, and refresh then picks between the drag hint, the confirmation and no overlay.
 * Widgets that handle drops themselves register through DropRegion, which filters their events and
 * adds them to the nearest layer above. The layer compares the pointer with those regions in
 * window coordinates and hides its hint over them. The overlay keeps no import state beyond what
 * present last gave it.
 */
#include "desktop/chrome/import_drop_layer.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/chrome/drop_summary.h"
#include "desktop/local_imports/import_coordinator.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// URLs that are not local files are skipped, so a drag of web links alone gives an empty list, as
// does a null mime.
QStringList localPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

// The part of `region` its nearest scroll view shows, in window coordinates.
QRect visibleBox(const QWidget* region) {
  // A hidden region gives an empty box, which contains no point, so it cannot claim a drop.
  if (!region->isVisible()) return {};
  QRect box(region->mapTo(region->window(), QPoint(0, 0)), region->size());
  for (const QWidget* up = region->parentWidget(); up; up = up->parentWidget()) {
    if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(up)) {
      const QWidget* port = scroll->viewport();
      // Clips to the first scroll view above and stops there. A region 600 high starting at y 100,
      // in a viewport spanning y 0 to 400, keeps only its upper 300 pixels.
      box &= QRect(port->mapTo(port->window(), QPoint(0, 0)), port->size());
      break;
    }
  }
  return box;
}

}  // namespace

ImportDropLayer::ImportDropLayer(DesktopServices& services, QWidget* parent)
    : QWidget(parent), _services(services) {
  setAcceptDrops(true);
  setProperty("quorvelImportDropLayer", true);
  _overlay = new DropOverlay(this);
  _overlay->hide();
}

ImportCoordinator* ImportDropLayer::coordinator() const { return _services.lookup<ImportCoordinator>(); }

// The search starts at the parent, so a layer passed in does not find itself. A null widget gives
// null.
ImportDropLayer* ImportDropLayer::of(const QWidget* widget) {
  for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
    if (auto* layer = qobject_cast<ImportDropLayer*>(up)) return layer;
  }
  return nullptr;
}

// Refreshes because a pending drop shows only where its project id equals this one; switching
// projects can hide or reveal the confirmation.
void ImportDropLayer::setProject(const QString& projectId, const QString& label) {
  _projectId = projectId;
  _label = label;
  refresh();
}

void ImportDropLayer::setPage(QWidget* page) {
  _page = page;
  if (page) {
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
  }
  // A child given a new parent is stacked on top of its siblings, so the overlay has to be raised
  // again or the page would cover it.
  _overlay->raise();
}

// A DropRegion registers its area when made and again on each show or change of parent, so repeats
// are dropped here.
void ImportDropLayer::addRegion(QWidget* region) {
  if (!_regions.contains(region)) _regions << region;
}

// The layer's point is mapped to window coordinates because visibleBox answers in those. Regions
// are held by QPointer, so one that has been deleted reads as null and is passed over.
bool ImportDropLayer::regionCovers(const QPoint& position) const {
  const QPoint inWindow = mapTo(window(), position);
  for (const QPointer<QWidget>& region : _regions) {
    if (region && visibleBox(region).contains(inWindow)) return true;
  }
  return false;
}

void ImportDropLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_page) _page->setGeometry(rect());
  _overlay->setGeometry(rect());
}

void ImportDropLayer::dragEnterEvent(QDragEnterEvent* event) {
  if (!coordinator() || !event->mimeData()->hasUrls()) return;
  // Runs before setDragging because refresh makes the connection to the coordinator's changed
  // signal; a change announced by setDragging then reaches this layer.
  refresh();
  event->acceptProposedAction();
  coordinator()->setDragging(true);
}

void ImportDropLayer::dragMoveEvent(QDragMoveEvent* event) {
  _lastPosition = event->position().toPoint();
  const bool over = regionCovers(*_lastPosition);
  event->acceptProposedAction();
  // Move events come in a steady stream, so the overlay is rebuilt only when the pointer crosses
  // the edge of a region.
  if (over != _overRegion) {
    _overRegion = over;
    refresh();
  }
}

void ImportDropLayer::dragLeaveEvent(QDragLeaveEvent*) {
  _lastPosition.reset();
  if (auto* imports = coordinator()) imports->setDragging(false);
  // Cleared so that the next drag starts as if outside the regions; otherwise the hint would stay
  // hidden until a move event corrected it.
  if (_overRegion) {
    _overRegion = false;
    refresh();
  }
}

void ImportDropLayer::dropEvent(QDropEvent* event) {
  ImportCoordinator* imports = coordinator();
  if (!imports) return;
  _lastPosition = event->position().toPoint();
  // A region under the pointer takes its own drops.
  if (regionCovers(*_lastPosition)) {
    // The drag is over for the layer as well, so the flag is cleared although the files are not
    // offered from here.
    imports->setDragging(false);
    return;
  }
  event->acceptProposedAction();
  startDetached(imports->offerDrop(localPaths(event->mimeData()), _projectId, _label));
}

// A pending drop for this project wins over a running drag, and a drag shows its hint only outside
// the regions. A pending drop that belongs to another project does not count here. Without a
// coordinator the overlay stays hidden.
void ImportDropLayer::refresh() {
  ImportCoordinator* imports = coordinator();
  // The coordinator may be registered after the layer was made.
  if (imports)
    connect(imports, &ChangeNotifier::changed, this, &ImportDropLayer::refresh, Qt::UniqueConnection);
  if (!imports) {
    _overlay->hide();
    return;
  }
  const auto& pending = imports->pendingDrop();
  if (pending && pending->projectId == _projectId) {
    ImportCoordinator* const owner = imports;
    // The name stored with the drop is preferred, and the layer's own label fills in when that
    // name is empty.
    _overlay->present(pending->projectName.isEmpty() ? _label : pending->projectName, pending,
                      imports->costPerPaper(_projectId),
                      guardCallback(owner, [owner] { owner->cancelDrop(); }),
                      guardCallback(owner, [owner] { startDetached(owner->confirmDrop()); }));
  } else if (imports->dragging() && !_overRegion) {
    _overlay->present(_label, std::nullopt, std::nullopt, {}, {});
  } else {
    _overlay->hide();
    return;
  }
  _overlay->setGeometry(rect());
  _overlay->raise();
  _overlay->QWidget::show();
  // Focus is taken only for a confirmation, so that Escape reaches the overlay's keyPressEvent.
  // During a drag the page keeps its focus.
  if (_overlay->pending()) _overlay->setFocus(Qt::OtherFocusReason);
}

// The area owns this object as its QObject parent, so the filter lives as long as the area does.
// If the area has no layer above it yet, registration waits for the Show or ParentChange event.
DropRegion::DropRegion(QWidget* area, Drop onDrop, Hover onHover)
    : QObject(area), _area(area), _onDrop(std::move(onDrop)), _onHover(std::move(onHover)) {
  area->setAcceptDrops(true);
  area->installEventFilter(this);
  if (auto* layer = ImportDropLayer::of(area)) layer->addRegion(area);
}

bool DropRegion::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _area) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
      // The area may only now have come under a layer. The event is then passed on, since the area
      // still needs it.
      if (auto* layer = ImportDropLayer::of(_area)) layer->addRegion(_area);
      break;
    case QEvent::DragEnter:
      static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
      // Returning true ends the event here, so the area's own drag handlers do not run; the same
      // holds for the move, leave and drop cases.
      return true;
    case QEvent::DragMove: {
      auto* move = static_cast<QDragMoveEvent*>(event);
      _last = move->position().toPoint();
      move->acceptProposedAction();
      // A position outside the area's rectangle is reported as none, just like a leave.
      if (_onHover) _onHover(_area->rect().contains(*_last) ? _last : std::nullopt);
      return true;
    }
    case QEvent::DragLeave:
      if (_onHover) _onHover(std::nullopt);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Hover ends before the drop is delivered, so onDrop runs with any highlight already
      // withdrawn.
      if (_onHover) _onHover(std::nullopt);
      const QPoint at = drop->position().toPoint();
      drop->acceptProposedAction();
      if (_onDrop && _area->rect().contains(at)) _onDrop(localPaths(drop->mimeData()), at);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Drop PDFs to import"));
  _buttons = new QWidget(this);
  _buttons->hide();
}

// Replaces the whole content at each call. The button row is rebuilt since its caption and
// callbacks belong to one particular drop; without a drop an empty, hidden row remains, so
// _buttons is valid to use either way.
void DropOverlay::present(const QString& label, const std::optional<PendingDrop>& drop,
                          std::optional<qint64> creditsPerPaper, std::function<void()> onCancel,
                          std::function<void()> onConfirm) {
  _label = label;
  _drop = drop;
  _credits = creditsPerPaper;
  // Kept apart from the Cancel button so that Escape can run the same callback.
  _onCancel = onCancel;
  // Only a pending drop takes the pointer; while dragging the page keeps it.
  setAttribute(Qt::WA_TransparentForMouseEvents, !drop.has_value());
  delete _buttons;
  _buttons = new QWidget(this);
  if (drop) {
    auto* row = new QHBoxLayout(_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* cancel = new DButton(QStringLiteral("Cancel"), onCancel, _buttons);
    cancel->setVariant(DButtonVariant::secondary);
    row->addWidget(cancel);
    row->addWidget(new DButton(confirmLabel(), onConfirm, _buttons));
    _buttons->adjustSize();
    _buttons->move((width() - _buttons->width()) / 2, height() / 2 + 40);
    _buttons->show();
  }
  update();
}

QString DropOverlay::text() const {
  return QStringLiteral(
             "They land in %1 · Inbox and process exactly like an upload on the web. A dropped folder "
             "becomes a folder.")
      .arg(_label);
}

QString DropOverlay::summary() const { return _drop ? dropSummary(*_drop, _credits) : QString(); }
QString DropOverlay::confirmLabel() const { return _drop ? dropConfirmLabel(*_drop) : QString(); }

void DropOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = QuorvelTokens::of(this);
  const QuorvelType type = QuorvelType::of(this);
  QColor veil = t.surface;
  veil.setAlphaF(0.94);
  painter.fillRect(rect(), veil);
  QPen dashed(t.accent, 1.5, Qt::DashLine);
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(12, 12, -12, -12), 14, 14);
  // At most 360 wide with 24 left free on each side: a width of 800 gives a column of 360 starting
  // at 220, a width of 300 gives 252 starting at 24.
  const double column = std::min(360, width() - 48);
  const double left = (width() - column) / 2;
  // The offsets run down from here. At a height of 600 the icon is at 210, the title at 254, the
  // text at 286 and the buttons at 350, with the summary 10 below them.
  double y = height() / 2.0 - 90;
  paintIcon(painter, QRectF(width() / 2.0 - 16, y, 32, 32), icons::upload, 28, t.accent);
  y += 44;
  paintText(painter, QRectF(left, y, column, 28), QStringLiteral("Drop PDFs to import"),
            type.sans(18, {.colour = t.ink, .weight = 600}),
            TextOptions{Qt::AlignHCenter | Qt::AlignTop, 1, false});
  y += 32;
  paintText(painter, QRectF(left, y, column, 60), text(), type.sans(13, {.colour = t.inkSecondary}),
            TextOptions{Qt::AlignHCenter | Qt::AlignTop, 3, true});
  if (_drop) {
    // Placed again because present runs before refresh sets the overlay's geometry, so its
    // centring may rest on an older size.
    _buttons->move((width() - _buttons->width()) / 2, int(y) + 64);
    paintText(painter, QRectF(left, y + 64 + _buttons->height() + 10, column, 20), summary(),
              type.mono(11, {.colour = t.inkTertiary}),
              TextOptions{Qt::AlignHCenter | Qt::AlignTop, 1, false});
  }
}

// Escape counts only while a drop waits; during a drag it goes on to the default handling.
void DropOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && _drop && _onCancel) {
    _onCancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_import_drop_layer.cpp"
