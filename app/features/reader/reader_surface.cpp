/*
 * Passes a screen's requests on to the attached surface and the surface's changes back to
 * listeners, gathers ink saves, and works out where the selection menu goes. The controller holds
 * a plain pointer it does not own, so a surface has to be detached before it is destroyed. Queries
 * other than glyphs also need the surface to be ready. For the menu, selectionAnchor looks up the
 * placement of the selection's page, selectionAnchorOf merges the stored rectangles into one on
 * the surface, and selectionMenuOffset sets the menu against it.
 */
#include "features/reader/reader_surface.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

#include "data/async/shared_run.h"
#include "data/async/start_detached.h"
#include "features/reader/reader_controller.h"
#include "models/pdf/mark_shapes.h"

namespace quorvel {

void ReaderSurfaceController::attach(ReaderSurface* surface) {
  _surface = surface;
  changed();
}

void ReaderSurfaceController::detach(ReaderSurface* surface) {
  // A late detach from a surface already replaced must not drop its successor.
  if (_surface == surface) _surface = nullptr;
}

void ReaderSurfaceController::changed() {
  if (_disposed) return;
  if (_surface && _surface->surfaceInFrame()) {
    // Listeners rebuild from this: never in the middle of a frame.
    if (std::exchange(_scheduled, true)) return;
    QMetaObject::invokeMethod(this, &ReaderSurfaceController::flush, Qt::QueuedConnection);
    return;
  }
  notifyListeners();
}

void ReaderSurfaceController::flush() {
  // Cleared before the listeners run, so a change they cause during another frame can queue a new
  // flush. Disposal is checked again because it may fall between queuing and delivery.
  _scheduled = false;
  if (!_disposed) notifyListeners();
}

QCoro::Task<std::optional<PageGlyphs>> ReaderSurfaceController::glyphs(int page, QSizeF size) {
  if (!_surface || _disposed) co_return std::nullopt;
  const QPointer<ReaderSurfaceController> self(this);
  std::optional<PageGlyphs> glyphs = co_await _surface->surfaceGlyphs(page, size);
  // The controller may be gone after the wait, so self is tested before the member _surface is
  // read.
  if (!self || !_surface) co_return std::nullopt;
  co_return glyphs;
}

void ReaderSurfaceController::clearSelection() {
  if (_surface && _surface->surfaceReady()) _surface->surfaceClearSelection();
}

void ReaderSurfaceController::goToPage(int page) {
  if (!_surface || !_surface->surfaceReady()) return;
  const int count = _surface->surfacePageCount();
  // std::clamp needs its lower bound to be no higher than its upper one, which a count of 0 would
  // break.
  if (count < 1) return;
  _surface->surfaceGoToPage(std::clamp(page, 1, count));
}

bool ReaderSurfaceController::copyAllowed() const {
  return _surface && _surface->surfaceReady() && _surface->surfaceCopyAllowed();
}

std::optional<PagePlacement> ReaderSurfaceController::placement(int page) const {
  if (!_surface || !_surface->surfaceReady()) return std::nullopt;
  if (page < 1 || page > _surface->surfacePageCount()) return std::nullopt;
  return _surface->surfacePlacement(page);
}

int ReaderSurfaceController::pageCount() const {
  return _surface && _surface->surfaceReady() ? _surface->surfacePageCount() : 0;
}

void ReaderSurfaceController::dispose() {
  _disposed = true;
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

namespace {

// Both arguments are taken by value so they live in the coroutine's frame. A failure is stored in
// the run, not thrown here, and settle rethrows it.
QCoro::Task<> inkSessionFollow(QCoro::Task<> save, SharedRun<> run) {
  try {
    co_await std::move(save);
    run.finish();
  } catch (...) {
    run.fail(std::current_exception());
  }
}

}  // namespace

void InkSession::add(QCoro::Task<> save) {
  // The save is followed at once, so its outcome is kept even when nobody
  // settles before it ends.
  SharedRun<> run;
  startDetached(inkSessionFollow(std::move(save), run));
  _pending.append(run);
  ++_count;
}

QCoro::Task<bool> InkSession::settle() {
  const bool any = _count > 0;
  // Emptied before the first wait, so a save added while this one waits belongs to the next
  // settle.
  const QList<SharedRun<>> pending = std::exchange(_pending, {});
  _count = 0;
  std::exception_ptr first;
  for (const auto& save : pending) {
    try {
      co_await save.result();
    } catch (...) {
      // The loop goes on after a failure, so no save is left running unawaited; "first" means
      // first in the order added, not in time.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  co_return any;
}

std::optional<QRectF> selectionAnchorOf(const QList<Json>& rects,
                                        const std::optional<PagePlacement>& placement) {
  if (!placement || rects.isEmpty()) return std::nullopt;
  std::optional<QRectF> bounds;
  for (const Json& rect : rects) {
    const PageRect stored = rectMapOf(rect, placement->frame.page());
    const QRectF pixels = placement->frame.toPixels(stored.box);
    bounds = bounds ? bounds->united(pixels) : pixels;
  }
  return placement->toSurface(*bounds);
}

std::optional<QRectF> selectionAnchor(const ReaderController& reader,
                                      const ReaderSurfaceController& surface) {
  const ReaderSelection& selection = reader.selectionPart();
  if (!selection.selectionPage() || !selection.hasSelection()) return std::nullopt;
  return selectionAnchorOf(selection.selectionRects(), surface.placement(int(*selection.selectionPage())));
}

QPointF selectionMenuOffset(const QRectF& anchor, QSizeF menu, QSizeF area) {
  constexpr double margin = 8;
  // The inner max keeps the clamp's range valid when the menu is wider than the area allows; the
  // menu then starts at 8.
  const double left = std::clamp(anchor.center().x() - menu.width() / 2, margin,
                                 std::max(margin, area.width() - menu.width() - margin));
  // With an anchor from y 200 to 220 and a menu 40 high, top is 152. With an anchor from 30 to 50
  // it would be -18, so the menu goes below, at 58. The last clamp may push it over the anchor
  // when neither side has room.
  double top = anchor.top() - menu.height() - margin;
  if (top < margin) top = anchor.bottom() + margin;
  top = std::clamp(top, margin, std::max(margin, area.height() - menu.height() - margin));
  return {left, top};
}

}  // namespace quorvel

#include "moc_reader_surface.cpp"
