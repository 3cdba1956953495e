/*
 * Lays out the editor's blocks for the viewport, derives the scroll range from them, and decides
 * whether a change repaints a few stripes or the whole viewport. ensureLayout is the common step:
 * it runs before updateBlocks asks for a frame, again at the start of painting, and before the
 * test helpers read the views. The block views remember what was laid out or moved since the last
 * paint, and both updateBlocks and paintEvent read that record. Block positions count from the top
 * of the content, so the scroll value is taken off on the way to the viewport.
 */
#include "desktop/widgets/plain_editor/plain_editor.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

#include "data/async/guard_callback.h"
#include "design/quorvel_tokens.h"
#include "desktop/widgets/plain_editor/plain_block_views.h"
#include "desktop/widgets/plain_editor/plain_fields.h"
#include "desktop/widgets/plain_editor/plain_images.h"
#include "desktop/widgets/plain_editor/plain_selection_model.h"
#include "desktop/widgets/plain_editor/plain_styles.h"

namespace quorvel {

// The block views' window on the editor: its layout, fields, decorations,
// images and selection.
struct PlainEditor::ViewSource final : PlainViewSource {
  explicit ViewSource(PlainEditor& editor) : editor(editor) {}

  [[nodiscard]] const PlainLayout& viewLayout() const override { return *editor._layout; }
  [[nodiscard]] const std::shared_ptr<const PlainEditorStyles>& viewStyles() const override {
    return editor._styles;
  }
  [[nodiscard]] PlainField* viewField(const PlainTextblock& textblock) const override {
    return editor.field(editor.fieldIdOf(textblock));
  }
  [[nodiscard]] PlainFieldDecorations viewDecorations(const PlainTextblock& textblock) const override {
    return editor.decorationsFor(textblock);
  }
  const QImage* viewImage(const Json& attrs, const QString& key) override {
    // Every block takes the loaded image's size at its next layout.
    auto loaded = guardCallback(&editor, [owner = &editor] {
      owner->_views->invalidateAll();
      owner->rebuild();
    });
    return editor._images->request(editor._options.loadImage, attrs, key, std::move(loaded));
  }
  // Takes neither a loader nor a callback, unlike viewImage, so it can only report what has
  // already been loaded under the key.
  [[nodiscard]] const QImage* viewLoadedImage(const QString& key) const override {
    return editor._images->loaded(key);
  }
  [[nodiscard]] bool viewAtomSelected(const PlainAtomBlock& atom) const override {
    return plainAtomSelected(editor._selection, editor._spansFields, atom);
  }
  [[nodiscard]] bool viewBlockCovered(int block) const override {
    return plainBlockCovered(*editor._layout, editor._selection, editor._spansFields, block);
  }
  [[nodiscard]] bool viewFieldFocused(const PlainField* field) const override {
    return editor.fieldHasFocus(field);
  }
  // A selection across several fields has no single caret, so none is shown then even though the
  // editor has focus.
  [[nodiscard]] bool viewCaretShown() const override { return editor.hasFocus() && !editor._spansFields; }

  PlainEditor& editor;
};

std::unique_ptr<PlainViewSource> PlainEditor::makeViewSource(PlainEditor& editor) {
  return std::make_unique<ViewSource>(editor);
}

QRectF PlainEditor::columnRect() const { return PlainBlockViews::column(viewport()->width()); }

// Does nothing until there are styles, which leaves the content height and scroll range as they
// were.
void PlainEditor::ensureLayout() {
  if (!_styles) return;
  const PlainBlockViews::Frame frame{double(viewport()->width()), double(verticalScrollBar()->value()),
                                     double(viewport()->height())};
  _contentHeight = _views->ensure(_blockIds, frame);
  // Rounded up so the last fraction of a pixel can be scrolled to: content of 1000.4 in a viewport
  // of 600 gives 401. Content shorter than the viewport gives 0.
  const int maximum = std::max(0, int(std::ceil(_contentHeight - viewport()->height())));
  // Shrinking the range can clamp the scroll value, and Qt then calls scrollContentsBy, so the
  // range is set only when it differs.
  if (verticalScrollBar()->maximum() != maximum) verticalScrollBar()->setRange(0, maximum);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(40);
}

QRectF PlainEditor::blockRect(int index) const { return _views->blockRect(index, viewport()->width()); }

std::optional<QRectF> PlainEditor::fieldViewportRect(const PlainField* f) const {
  if (f == nullptr || !f->laidOut()) return std::nullopt;
  return f->rect().translated(0, -verticalScrollBar()->value());
}

int PlainEditor::laidOutFieldCount() const { return _fields->laidOutCount(); }

int PlainEditor::imageLoadCount() const { return _images->count(); }

bool PlainEditor::onlyBlocksChange() const {
  // What is drawn across blocks: a selection over several, the suggestion
  // and its hint, find's highlights (the current match may move to another
  // block), collaborators' carets and their name tags above them.
  return _styles && !_spansFields && !_ghost && !(_controller && _controller->ghostVisible()) &&
         !_find.active() && (!_host || _host->cursors().isEmpty());
}

void PlainEditor::updateBlocks(const QList<int>& blocks) {
  if (!isVisible()) return;
  if (!onlyBlocksChange()) {
    viewport()->update();
    return;
  }
  // Laid out now, so that a block that grew or shrank is known before the
  // frame: it moves the blocks after it, and the whole viewport is painted.
  ensureLayout();
  if (_views->wholeSincePaint()) {
    viewport()->update();
    return;
  }
  const double top = verticalScrollBar()->value();
  const QRect visible = viewport()->rect();
  // Each block's stripe across the viewport, a few pixels over its edges.
  const auto stripe = [&](int index) {
    const QRectF r = blockRect(index);
    // A block at 130.6 with height 20.2 and a scroll value of 100 gives a stripe from 26 to 55,
    // around the block's own 30.6 to 50.8. The margin also takes in the rounding.
    return QRect(0, int(std::floor(r.top() - top)) - 4, visible.width(), int(std::ceil(r.height())) + 8);
  };
  QRegion region;
  for (const int index : blocks) region += stripe(index);
  // The layout above may have reached blocks the caller did not name; their stripes join the
  // region so that their new content is drawn too.
  for (const int index : _views->laidOutSincePaint()) region += stripe(index);
  region &= visible;
  if (region.isEmpty()) return;
  // Set only once a frame is really asked for: a region wholly outside the viewport has returned
  // already. paintEvent clears it.
  _frameRequested = true;
  viewport()->update(region);
}

void PlainEditor::paintEvent(QPaintEvent* event) {
  _painting = true;
  _frameRequested = false;
  // Styles come first, because ensureLayout returns early without them and the background fill
  // below reads their tokens.
  refreshStyles();
  ensureLayout();
  // A block moved while only part of the viewport was asked for: the rest is
  // painted in the next frame (this never happens while typing, whose
  // changes are laid out before they ask for their frame).
  if (_views->wholeSincePaint() && !QRegion(viewport()->rect()).subtracted(event->region()).isEmpty())
    viewport()->update();
  // Only the blocks the frame repaints are drawn.
  const QRect dirty = event->rect() & viewport()->rect();
  QPainter painter(viewport());
  painter.fillRect(dirty, _styles->tokens().surface);
  const double top = verticalScrollBar()->value();
  painter.translate(0, -top);
  // The painter is shifted by the scroll value, so the strip is given in content positions: with a
  // scroll of 300, a dirty rectangle from 50 to 90 becomes 350 with height 40.
  _views->paint(painter, {double(viewport()->width()), top + dirty.top(), double(dirty.height())});
  painter.end();
  _painting = false;
  // A zero timer runs the waiting jobs from the event loop, after this paint event has returned.
  if (!_frameJobs.isEmpty()) QTimer::singleShot(0, this, &PlainEditor::runFrameJobs);
}

void PlainEditor::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // No layout happens here: the blocks are marked as moved, and the next ensureLayout works with
  // the new viewport size.
  _views->markMoved();
  if (_ghost) measureHint();
  if (_controller) _controller->raiseGeometry();
}

void PlainEditor::scrollContentsBy(int, int) {
  // The deltas are ignored, as a paint starts from the scroll bar's value. The hint and the
  // controller's geometry are tied to viewport positions and have to follow.
  viewport()->update();
  if (_ghost) measureHint();
  if (_controller) _controller->raiseGeometry();
}

// --- for tests ----------------------------------------------------------------

int PlainEditorTestAccess::blockLayouts(const PlainEditor& editor) { return editor._views->layouts(); }

QStringList PlainEditorTestAccess::markers(PlainEditor& editor) {
  editor.ensureLayout();
  QStringList out;
  for (const auto& view : editor._views->views()) {
    for (const auto& item : view.items) {
      if (item.kind == PlainViewItem::kMarker) out << item.text;
    }
  }
  return out;
}

int PlainEditorTestAccess::gridColumns(PlainEditor& editor) {
  editor.ensureLayout();
  for (const auto& view : editor._views->views()) {
    for (const auto& item : view.items) {
      if (item.kind == PlainViewItem::kGrid) {
        // A grid has one more vertical line than it has columns, its two outer edges included:
        // four vertical lines mean three columns. The first grid found decides, and -1 means that
        // no view holds one.
        int vertical = 0;
        for (const QLineF& line : item.lines) vertical += line.x1() == line.x2() ? 1 : 0;
        return vertical - 1;
      }
    }
  }
  return -1;
}

QList<double> PlainEditorTestAccess::blockTops(PlainEditor& editor) {
  editor.ensureLayout();
  QList<double> out;
  for (const auto& view : editor._views->views()) out << view.top;
  return out;
}

std::optional<QColor> PlainEditorTestAccess::tableBackground(PlainEditor& editor) {
  editor.ensureLayout();
  for (const auto& view : editor._views->views()) {
    for (const auto& item : view.items) {
      if (item.tableBlock < 0) continue;
      // The first table item is painted alone on white and read back at its centre, so white means
      // it drew no background there. The image is as large as the viewport, so the table's centre
      // must be scrolled into view.
      QImage image(editor.viewport()->size(), QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.translate(0, -editor.verticalScrollBar()->value());
      editor._views->paintItem(painter, item, view, editor.viewport()->width());
      painter.end();
      // An item's rectangle is relative to its view: the column's left edge and the padding place
      // it across, the view's top less the scroll value places it down.
      const QRectF r = item.rect.translated(editor.columnRect().left() + PlainBlockViews::kPadLeft,
                                            view.top - editor.verticalScrollBar()->value());
      const QColor colour = image.pixelColor(r.center().toPoint());
      return colour == QColor(Qt::white) ? std::nullopt : std::optional(colour);
    }
  }
  return std::nullopt;
}

}  // namespace quorvel
