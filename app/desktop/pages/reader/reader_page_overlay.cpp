#include "desktop/pages/reader/reader_page_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <utility>

#include "data/async/guard_callback.h"
#include "design/icons.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/reader/note_popover.h"
#include "desktop/pages/reader/reader_layout.h"
#include "desktop/pages/reader/reader_tool_layer.h"
#include "features/reader/reader_controller.h"
#include "models/pdf/mark_reveal.h"
#include "models/pdf/mark_shapes.h"
#include "services/local_error_log.h"
#include "widgets/pdf/page_marks_painter.h"

namespace quorvel {

namespace {

// The geometry of what the overlay draws on a page. The page stays paper
// white in both themes, so what is drawn on it takes the paper's ink (the
// same role in both), not the theme's surface colours.
struct ReaderOverlayStyle {
  // A note's pin: a rounded tag with one square corner pointing at the spot,
  // over a soft drop of the paper's ink.
  QMarginsF pinInset{1, 1, 1, 2};
  double pinRadius = 7;
  double pinCorner = 9;
  double pinCornerRadius = 2;
  double pinGlyph = 14;
  double pinDrop = 1.5;
  double pinDropAlpha = 40.0 / 255;
  // The cited passage's frame.
  double passageFillAlpha = 0.08;
  double passageRadius = 2;
  double passageDash = 3;
  // The flash around a linked mark.
  double flashPen = 2;
  double flashRadius = 8;
  double flashOutset = 3;
  double passageOutset = 2;
  // How near a mark a click still touches it.
  double hitTolerance = 4;
  int flashPulseMs = 700;
  double flashDimmest = 0.5;
};
constexpr ReaderOverlayStyle kOverlayStyle;

// A note's tag at its point: the label's colour, the note glyph, the body as
// its tooltip. The label's colour takes the dark ink in both themes; a tag
// the colour filter leaves out is greyed, with the theme's own ink on it.
class NotePinTag : public QWidget {
 public:
  NotePinTag(QColor label, bool dimmed, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _label(label), _dimmed(dimmed), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ReaderOverlayStyle& style = kOverlayStyle;
    const QuorvelTokens& tokens = QuorvelTokens::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()) - style.pinInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tokens.inkDark, style.pinDropAlpha));
    painter.drawRoundedRect(box.translated(0, style.pinDrop), style.pinRadius, style.pinRadius);
    QPainterPath tag;
    // Rounded everywhere but the bottom-left corner, which points at the spot.
    tag.addRoundedRect(box, style.pinRadius, style.pinRadius);
    QPainterPath corner;
    corner.addRoundedRect(
        QRectF(box.left(), box.bottom() - style.pinCorner, style.pinCorner, style.pinCorner),
        style.pinCornerRadius, style.pinCornerRadius);
    tag = tag.united(corner);
    painter.setBrush(_dimmed ? tokens.borderHeavy : _label);
    painter.drawPath(tag);
    const double g = style.pinGlyph;
    const QPixmap glyph =
        iconPixmap(icons::stickyNote, g, _dimmed ? tokens.ink : tokens.inkDark, devicePixelRatioF());
    painter.drawPixmap(QRectF(box.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), glyph, glyph.rect());
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  QColor _label;
  bool _dimmed = false;
  std::function<void()> _onTap;
};

// The frame around the cited passage: a faint accent fill and a dashed
// outline, letting the pointer through.
class PassageBox : public QWidget {
 public:
  explicit PassageBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("reader-passage-box"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& tokens = QuorvelTokens::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ReaderOverlayStyle& style = kOverlayStyle;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tokens.accent, style.passageFillAlpha));
    painter.drawRoundedRect(QRectF(rect()), style.passageRadius, style.passageRadius);
    QPen dashes(tokens.highlight, 1);
    dashes.setDashPattern({style.passageDash, style.passageDash});
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.passageRadius,
                            style.passageRadius);
  }
};

}  // namespace

ReaderMarkFlash::ReaderMarkFlash(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _pulse.setStartValue(1.0);
  _pulse.setEndValue(kOverlayStyle.flashDimmest);
  _pulse.setDuration(kOverlayStyle.flashPulseMs);
  _pulse.setLoopCount(-1);
  connect(&_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _opacity = value.toDouble();
    update();
  });
  // Forwards then backwards without end: flip the direction at each loop.
  connect(&_pulse, &QVariantAnimation::currentLoopChanged, this, [this] {
    _pulse.setDirection(_pulse.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                          : QAbstractAnimation::Forward);
  });
  _pulse.start();
}

void ReaderMarkFlash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(_opacity);
  const ReaderOverlayStyle& style = kOverlayStyle;
  painter.setPen(QPen(QuorvelTokens::of(this).accent, style.flashPen));
  painter.setBrush(Qt::NoBrush);
  const double inset = style.flashPen / 2;
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), style.flashRadius,
                          style.flashRadius);
}

ReaderPageOverlay::ReaderPageOverlay(ReaderController& reader, PageFrame frame, ReaderOverlayInputs inputs,
                                     QWidget* parent)
    : QWidget(parent), _reader(&reader), _frame(frame), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("reader-page-overlay-%1").arg(frame.page()));
  // The overlay itself lets the pointer through to the page's text; only its
  // children take it.
  setAttribute(Qt::WA_NoSystemBackground);
  _visible = QRectF(QPointF(0, 0), frame.size());
  rebuild();
}

void ReaderPageOverlay::touch(const AnnotationMark& mark) {
  if (!_reader) return;
  if (_reader->toolsPart().tool() == ReaderTool::eraser) {
    if (_reader->isMine(mark)) {
      if (_inputs.onWrite) {
        _inputs.onWrite(_reader->erase(mark));
      } else {
        startDetached(_reader->erase(mark));
      }
    } else if (_inputs.onToast) {
      _inputs.onToast(ReaderToolLayer::kNotYours);
    }
    return;
  }
  _reader->selectionPart().openNote(mark);
}

void ReaderPageOverlay::rebuild() {
  if (!_reader) return;
  const QList<AnnotationMark> marks = _reader->filtersPart().marksOnPage(_frame.page(), true);
  updateMarksLayer(marks);
  for (QWidget* child : std::exchange(_children, {})) delete child;
  makePins(marks);
  updateFlash(marks);
  makePassageFrames();
  updateToolLayer();
  for (QWidget* child : _children) child->show();
  placePopover();
}

// The marks themselves, painted by one layer over the page.
void ReaderPageOverlay::updateMarksLayer(const QList<AnnotationMark>& marks) {
  ReaderController& reader = *_reader;
  PageMarksPainter painter;
  painter.marks = std::make_shared<const QList<AnnotationMark>>(marks);
  painter.frame = _frame;
  painter.colour = readerColourLookup(reader);
  painter.colourSource = &reader;
  painter.selectedId = reader.selectionPart().focusId();
  if (const std::optional<QString> filter = reader.filtersPart().colourFilter())
    painter.dimming = MarkDimming{*filter};
  painter.hitTolerance = kOverlayStyle.hitTolerance;
  painter.darkPaper = _inputs.darkPaper;
  if (_marks == nullptr) {
    _marks = new PageMarksLayer(
        painter, guardCallback(this, [this](const AnnotationMark& mark) { touch(mark); }), this);
    _marks->setObjectName(QStringLiteral("reader-page-marks"));
  } else {
    _marks->setPainter(painter);
  }
  _marks->setGeometry(rect());
}

// A tag for each note at its point, in its label's colour.
void ReaderPageOverlay::makePins(const QList<AnnotationMark>& marks) {
  const std::optional<QString> filter = _reader->filtersPart().colourFilter();
  for (const NotePin& pin : notePins(marks, _frame)) {
    const QColor label = QColor::fromRgba(_reader->palettePart().colour(pin.mark.colourKey()).dot);
    const bool dimmed = filter && pin.mark.colourKey() != *filter;
    const AnnotationMark mark = pin.mark;
    auto* tag = new NotePinTag(label, dimmed, guardCallback(this, [this, mark] { touch(mark); }), this);
    tag->setObjectName(QStringLiteral("reader-pin-") + mark.id());
    tag->setToolTip(plainToolTip(mark.body().value_or(QStringLiteral("Note"))));
    tag->setAccessibleName(QStringLiteral("Note"));
    tag->setGeometry(pin.rect().toRect());
    _children << tag;
  }
}

// The flash outlives rebuilds while it flashes the same mark, so a change of
// the marks does not start its pulse over.
void ReaderPageOverlay::updateFlash(const QList<AnnotationMark>& marks) {
  std::optional<QRect> flashAt;
  if (_inputs.flashMarkId) {
    const double out = kOverlayStyle.flashOutset;
    for (const AnnotationMark& mark : marks) {
      if (mark.id() != *_inputs.flashMarkId) continue;
      if (const auto bounds = markBounds(mark, _frame))
        flashAt = (*bounds + QMarginsF(out, out, out, out)).toAlignedRect();
      break;
    }
  }
  const QString flashName = flashAt ? QStringLiteral("reader-mark-flash-") + *_inputs.flashMarkId : QString();
  if (_flash && (!flashAt || _flash->objectName() != flashName)) {
    delete _flash;
    _flash = nullptr;
  }
  if (!flashAt) return;
  if (!_flash) {
    _flash = new ReaderMarkFlash(this);
    _flash->setObjectName(flashName);
  }
  _flash->setGeometry(*flashAt);
  _flash->show();
}

// A frame around each rect of the cited passage on this page.
void ReaderPageOverlay::makePassageFrames() {
  const auto& passage = _reader->passage();
  if (!passage || passage->page() != _frame.page() || !passage->rects()) return;
  const double out = kOverlayStyle.passageOutset;
  for (const Json& map : *passage->rects()) {
    const PageRect rect = rectMapOf(map, 0);
    if (rect.page != _frame.page()) continue;
    auto* frameBox = new PassageBox(this);
    frameBox->setGeometry((_frame.toPixels(rect.box) + QMarginsF(out, out, out, out)).toAlignedRect());
    _children << frameBox;
  }
}

// A tool layer survives a rebuild while its tool stays, so a drag under way
// is not cut off by a change of the marks.
void ReaderPageOverlay::updateToolLayer() {
  const ReaderTool tool = _reader->toolsPart().tool();
  const bool textTool = tool == ReaderTool::select || tool == ReaderTool::highlight ||
                        tool == ReaderTool::underline || tool == ReaderTool::strike;
  if (_tool && (textTool || _tool->tool() != tool)) {
    delete _tool;
    _tool = nullptr;
  }
  if (!textTool && !_tool) {
    _tool = new ReaderToolLayer(*_reader, _frame, _inputs.onToast, _inputs.onWrite, this);
    _tool->setGeometry(rect());
    _tool->show();
  }
  if (_tool) _tool->raise();
}

void ReaderPageOverlay::setFlashMarkId(std::optional<QString> id) {
  if (_inputs.flashMarkId == id) return;
  _inputs.flashMarkId = std::move(id);
  rebuild();
}

void ReaderPageOverlay::setDarkPaper(bool dark) {
  if (_inputs.darkPaper == dark) return;
  _inputs.darkPaper = dark;
  rebuild();
}

void ReaderPageOverlay::setVisibleBounds(const QRectF& bounds) {
  if (bounds == _visible) return;
  _visible = bounds;
  placePopover();
}

void ReaderPageOverlay::placePopover() {
  std::optional<AnnotationMark> open = _reader ? _reader->selectionPart().openNoteMark() : std::nullopt;
  if (open && (open->page() != _frame.page() || !popoverCanFit(_visible) || !_inputs.popover)) open.reset();
  const QString key =
      open ? QStringLiteral("note-popover-") + open->clientId().value_or(open->id()) : QString();
  if (key != _popoverKey) {
    delete _popover.data();
    _popoverKey = key;
    _popoverMark = open ? open->raw() : nullptr;
    if (open) {
      _popover = _inputs.popover(this, *open);
      if (_popover) {
        _popover->setObjectName(key);
        _popover->installEventFilter(this);
      }
    }
  }
  if (!_popover || !open) return;
  // The open card follows the reloads of its mark (a reply posted, a change
  // synced), which keep its key.
  const JsonPtr& raw = open->raw();
  if (raw != _popoverMark && !(raw && _popoverMark && *raw == *_popoverMark)) {
    _popoverMark = raw;
    if (auto* card = qobject_cast<NotePopover*>(_popover.data())) card->setMark(*open);
  }
  _popoverAnchor = markBottomOn(*open, _frame) + 10;
  const QSizeF wanted = _popover->sizeHint();
  const PopoverPlacement placement = quorvel::placePopover(_popoverAnchor, _visible, wanted);
  _popover->setMaximumSize(placement.maxSize.toSize());
  const QSize size(int(std::min(wanted.width(), placement.maxSize.width())),
                   int(std::min(wanted.height(), placement.maxSize.height())));
  _popover->setGeometry(QRect(placement.topLeft.toPoint(), size));
  _popover->show();
  _popover->raise();
}

bool ReaderPageOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The card's content changed size (a reply came in, a tag went): it is
  // measured and placed again once its layout has settled.
  if (watched == _popover.data() && event->type() == QEvent::LayoutRequest) {
    QTimer::singleShot(0, this, [this] { placePopover(); });
  }
  return QWidget::eventFilter(watched, event);
}

void ReaderPageOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_marks) _marks->setGeometry(rect());
  if (_tool) _tool->setGeometry(rect());
}

}  // namespace quorvel

#include "moc_reader_page_overlay.cpp"
