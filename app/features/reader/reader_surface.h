#pragma once

// The touch readers' handle on the PDF surface they show, and the values that
// cross between them: a tap or long press on a page in page pixels, where a
// page sits on the surface, the saves of ink made while markup is open, and
// where the selection menu goes. The surface itself is a view; this side
// only forwards, so a screen's controllers never reach a widget and every
// query answers a neutral value while no surface is attached.

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "data/async/shared_run.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/pdf/page_geometry.h"
#include "models/pdf/text_anchor.h"

namespace quorvel {

class ReaderController;

enum class PageTapKind { tap, longPress };

struct PageTap {
  PageFrame frame;  // the tapped page at the current zoom
  QPointF point;    // in the frame's pixels, from the page's top-left corner
  PageTapKind kind = PageTapKind::tap;
};

struct PagePlacement {
  QPointF origin;  // the page's top-left corner on the surface
  PageFrame frame;
  [[nodiscard]] QRectF toSurface(const QRectF& rect) const { return rect.translated(origin); }
};

// What the surface view answers; implemented by the view, queried through
// the controller.
class ReaderSurface {
 public:
  virtual ~ReaderSurface() = default;
  [[nodiscard]] virtual bool surfaceReady() const = 0;
  [[nodiscard]] virtual int surfacePageCount() const = 0;
  [[nodiscard]] virtual std::optional<PagePlacement> surfacePlacement(int page) const = 0;
  [[nodiscard]] virtual bool surfaceCopyAllowed() const = 0;
  // Shared by every caller while it runs; loaded once a page for the
  // surface's life. None for a page without readable text.
  [[nodiscard]] virtual QCoro::Task<std::optional<PageGlyphs>> surfaceGlyphs(int page, QSizeF size) = 0;
  virtual void surfaceGoToPage(int page) = 0;
  virtual void surfaceClearSelection() = 0;
  // Whether a frame is being laid out or painted right now.
  [[nodiscard]] virtual bool surfaceInFrame() const = 0;
};

class ReaderSurfaceController : public ChangeNotifier {
  Q_OBJECT

 public:
  using ChangeNotifier::ChangeNotifier;

  void attach(ReaderSurface* surface);
  // Forgets the surface only when it is the attached one.
  void detach(ReaderSurface* surface);
  [[nodiscard]] bool attached() const { return _surface != nullptr; }
  // The view scrolled or zoomed. Inside a frame the listeners hear it once,
  // right after the frame; otherwise at once.
  void changed();

  QCoro::Task<std::optional<PageGlyphs>> glyphs(int page, QSizeF size);
  void clearSelection();
  // Clamped to the document's pages.
  void goToPage(int page);
  [[nodiscard]] bool copyAllowed() const;
  [[nodiscard]] std::optional<PagePlacement> placement(int page) const;
  [[nodiscard]] int pageCount() const;
  void dispose();
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  void flush();

  ReaderSurface* _surface = nullptr;
  bool _disposed = false;
  bool _scheduled = false;
};

// The ink saves made while markup is open, so the tablet reader can tell when
// the drawing is stored.
class InkSession {
 public:
  void add(QCoro::Task<> save);
  [[nodiscard]] int count() const { return _count; }
  // Whether anything was added since the last settle; waits for every save
  // and then fails with the first save's failure. The session is empty
  // afterwards either way.
  QCoro::Task<bool> settle();

 private:
  QList<SharedRun<>> _pending;
  int _count = 0;
};

// The selection's rectangle on the surface, or none without a selection or
// when its page is not laid out.
std::optional<QRectF> selectionAnchor(const ReaderController& reader, const ReaderSurfaceController& surface);
// The same over the selection's stored rectangles and its page's placement.
std::optional<QRectF> selectionAnchorOf(const QList<Json>& rects,
                                        const std::optional<PagePlacement>& placement);
// The menu's top-left in the area: centred over the anchor, below it when it
// does not fit above, 8 pixels from every edge when it can be.
QPointF selectionMenuOffset(const QRectF& anchor, QSizeF menu, QSizeF area);

}  // namespace quorvel
