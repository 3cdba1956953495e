/*
 * Puts the marks, note pins and markup layer over one page, and draws the hint pill. The overlay's
 * state is set in rebuild(), which runs once at construction and again when the reader reports a
 * change to marks, tool, note or filter. It takes a new list of marks, adds or removes the markup
 * layer and replaces the pins; paintEvent() then draws from what it left. Pointer events that no
 * child takes are ignored here, so they pass on to the parent.
 */
#include "ui/reader/touch_page_overlay.h"

#include <QPainter>
#include <QPainterPath>

#include "design/icons.h"
#include "design/quorvel_tokens.h"
#include "features/reader/reader_controller.h"
#include "models/pdf/page_pins.h"
#include "ui/reader/markup_layer.h"

namespace quorvel {

namespace {

const QColor touchPinIconInk(0x21, 0x25, 0x29);
const QColor touchPinFocusRing(0x2D, 0x37, 0x48);
const QColor touchHintInk(0xF1, 0xF3, 0xF5);
const QColor touchHintFill(0x21, 0x25, 0x29, 0xF0);

// The highlighter also stands for underline, strike and any tool not named here.
Icon touchHintIcon(ReaderTool tool) {
  if (tool == ReaderTool::pen) return icons::penLine;
  if (tool == ReaderTool::eraser) return icons::eraser;
  return icons::highlighter;
}

}  // namespace

NotePinButton::NotePinButton(QColor colour, bool focused, QWidget* parent)
    : QAbstractButton(parent), _colour(colour), _focused(focused) {
  setFixedSize(int(kTouchPinSize), int(kTouchPinSize));
  setAccessibleName(QStringLiteral("Open note"));
  setCursor(Qt::PointingHandCursor);
}

void NotePinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A tag: round corners but the bottom left, which points at the text.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath tag;
  // The path runs clockwise from the top left. Each corner is a curve pulled towards the rect's
  // own corner, starting 8 pixels away from it, but only 2 at the bottom left, which keeps that
  // one sharp.
  tag.moveTo(r.left() + 8, r.top());
  tag.lineTo(r.right() - 8, r.top());
  tag.quadTo(r.topRight(), QPointF(r.right(), r.top() + 8));
  tag.lineTo(r.right(), r.bottom() - 8);
  tag.quadTo(r.bottomRight(), QPointF(r.right() - 8, r.bottom()));
  tag.lineTo(r.left() + 2, r.bottom());
  tag.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - 2));
  tag.lineTo(r.left(), r.top() + 8);
  tag.quadTo(r.topLeft(), QPointF(r.left() + 8, r.top()));
  // The shadow goes first, one pixel lower, so the tag covers all of it but the lower edge. The
  // one-pixel inset of the rect gives it room.
  painter.fillPath(tag.translated(0, 1), QColor(0, 0, 0, 0x30));
  painter.fillPath(tag, _colour);
  // Half of the 1.5 pen falls outside the path, 0.75 of a pixel, which still fits in the inset.
  if (_focused) painter.strokePath(tag, QPen(touchPinFocusRing, 1.5));
  paintIcon(painter, r, icons::stickyNote, 15, touchPinIconInk);
}

MarkupHint::MarkupHint(QWidget* parent) : QWidget(parent) {
  // The pill floats over the pages, and touches on it must reach what lies below.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleDescription(QStringLiteral("live"));
}

void MarkupHint::setHint(const QString& text, ReaderTool tool) {
  // An unchanged hint costs no new size or repaint. The start state is an empty text with the pen,
  // so setting just that does nothing.
  if (text == _text && tool == _tool) return;
  _text = text;
  _tool = tool;
  setAccessibleName(text);
  updateGeometry();
  adjustSize();
  update();
}

QSize MarkupHint::sizeHint() const {
  // The same size and weight as in paintEvent(). If the two differ, the measured width no longer
  // fits the drawn text.
  QFont font = this->font();
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  const int text = QFontMetrics(font).horizontalAdvance(_text);
  // Margin, icon, gap, text, margin: a text 60 pixels wide gives 105 by 30. paintEvent() places
  // the icon and text by the same numbers.
  return QSize(12 + 13 + 8 + text + 12, 30);
}

void MarkupHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(touchHintFill);
  // The radius is half of the 30 pixel height, which makes the ends round.
  painter.drawRoundedRect(pill, 15, 15);
  paintIcon(painter, QRectF(12, (height() - 13) / 2.0, 13, 13), touchHintIcon(_tool), 13, touchHintInk);
  QFont font = this->font();
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(touchHintInk);
  painter.drawText(QRectF(12 + 13 + 8, 0, width() - 33, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}

TouchPageOverlay::TouchPageOverlay(ReaderController& reader, ReaderSurfaceController& surface,
                                   PdfDocumentView* view, PageFrame frame, mobile::FormFactor form,
                                   const PageLayerCallbacks& callbacks, bool mayMarkUp, QWidget* parent)
    : QWidget(parent),
      _reader(reader),
      _surface(surface),
      _view(view),
      _frame(frame),
      _form(form),
      _callbacks(callbacks),
      _mayMarkUp(mayMarkUp) {
  // The overlay itself takes no pointer: its pins and markup layer do, and
  // what lands beside them goes on to the page view under it (see event()).
  // It is not transparent for mouse events: that would hide its children
  // from hit testing too.
  setAttribute(Qt::WA_NoSystemBackground);
  // The flags are a set of bits and one match is enough. Other parts of the reader change without
  // a rebuild.
  connect(&reader, &ReaderController::partsChanged, this, [this](quint32 flags) {
    if (flags & (ReaderController::marksChanged | ReaderController::toolChanged |
                 ReaderController::noteChanged | ReaderController::filterChanged))
      rebuild();
  });
  rebuild();
}

// The pointers are good only until the next rebuild(), which deletes these buttons and makes new
// ones.
QList<NotePinButton*> TouchPageOverlay::pins() const {
  QList<NotePinButton*> out;
  for (const auto& pin : _pins) {
    if (pin) out.append(pin.data());
  }
  return out;
}

void TouchPageOverlay::rebuild() {
  const QList<AnnotationMark> marks = _reader.filtersPart().marksOnPage(_frame.page());
  // The painter gets a fresh shared list each time rather than a change to the old one.
  _painter.marks = std::make_shared<const QList<AnnotationMark>>(marks);
  _painter.frame = _frame;
  _painter.colour = touchColourLookup(_reader);
  _painter.colourSource = &_reader;
  _painter.selectedId = _reader.selectionPart().focusId();
  update();

  // Both are needed: leave to mark up this paper and a tool that does so.
  const bool markup = _mayMarkUp && isMarkupTool(_reader.toolsPart().tool());
  // A layer that is already there is kept, so going from one markup tool to another, or a change
  // of marks, doesn't throw away a stroke in progress.
  if (markup && !_markup) {
    _markup = new MarkupLayer(_reader, _surface, _view, _frame, _form, _callbacks, this);
    _markup->setGeometry(rect());
    _markup->show();
  } else if (!markup && _markup) {
    // A stroke in progress when markup is put away is dropped unsaved.
    delete _markup.data();
  }
  // The pins are made anew each time, since a mark's place, colour and focus are fixed in its
  // button when it is built.
  for (const auto& pin : std::as_const(_pins)) delete pin.data();
  _pins.clear();
  for (const LaidOutPin& laid : pinsOn(marks, _frame)) {
    const HighlightLabel label = _reader.palettePart().colour(laid.mark.colourKey());
    auto* pin = new NotePinButton(QColor::fromRgba(label.dot),
                                  _reader.selectionPart().focusId() == laid.mark.id(), this);
    pin->setObjectName(QStringLiteral("pin-") + laid.mark.id());
    // Rounds outward to whole pixels; the fixed size set in the button's constructor still bounds
    // the result.
    pin->setGeometry(laid.rect.toAlignedRect());
    // While marking up, strokes pass over the pins.
    pin->setAttribute(Qt::WA_TransparentForMouseEvents, markup);
    // The handler needs its own copy, as the laid-out list is gone after this loop.
    const AnnotationMark mark = laid.mark;
    connect(pin, &QAbstractButton::clicked, this, [this, mark] {
      if (_callbacks.onOpen) _callbacks.onOpen(mark);
    });
    pin->show();
    _pins.append(pin);
  }
  // New children land on top of older ones, so a layer kept from before would now lie under the
  // pins.
  if (_markup) _markup->raise();
}

bool TouchPageOverlay::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      // Ignored, so Qt hands it to the page view beneath, in its coordinates.
      event->ignore();
      return false;
    default:
      // All else, such as painting and resizing, takes the usual way and reaches the handlers
      // below.
      return QWidget::event(event);
  }
}

void TouchPageOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _painter.paint(painter, size());
}

void TouchPageOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layer is in no layout, so it has to be sized by hand. The pins stay where rebuild() put
  // them from the page frame.
  if (_markup) _markup->setGeometry(rect());
}

}  // namespace quorvel

#include "moc_touch_page_overlay.cpp"
