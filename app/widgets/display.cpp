/*
 * Draws the small display pieces: labels, chips, avatars, banners, cards, list boxes and a dashed
 * border. Child widgets are placed by Qt layouts, while backgrounds, borders and icons are painted
 * by hand, so the margins set in a constructor and the offsets used in the matching paintEvent
 * have to change together. Colours are looked up in the current tokens when a style is asked for
 * or a widget is painted, not fixed at construction. DashedBorderPainter is no widget and paints
 * with the painter, size and tokens its caller passes in.
 */
#include "widgets/display.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

// --- MonoLabel ------------------------------------------------------------------

MonoLabel::MonoLabel(const QString& text, ColourRef colour, double letterSpacingEm, QWidget* parent)
    : TextLabel(text, {}, parent), _colour(colour), _spacing(letterSpacingEm) {
  setOptions({.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  // The style is a callback that reads the colour member each time, which is how setColour() takes
  // effect; inkTertiary is the fallback colour.
  setStyle([this](const QuorvelType& t) {
    return t.mono(10, {.colour = _colour.resolve(t.tokens(), &QuorvelTokens::inkTertiary),
                       .height = 1.2,
                       .letterSpacing = _spacing,
                       .weight = 600});
  });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MonoLabel::setColour(ColourRef colour) {
  _colour = colour;
  // A colour does not change the size of the text, so a repaint is enough and the layout is left
  // alone.
  update();
}

// --- StatusChip --------------------------------------------------------------------

namespace {
// Shared by sizeHint() and paintEvent(), so the text is measured in the font it is painted in.
QuorvelTextStyle chipStyle(const QuorvelType& t, const QColor& colour) {
  return t.mono(10, {.colour = colour, .height = 1.0, .weight = 600});
}
}  // namespace

StatusChip::StatusChip(const QString& label, ColourRef background, ColourRef foreground, QWidget* parent)
    : KitWidget(parent), _label(label), _background(background), _foreground(foreground) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The accessible name keeps the label as given, while the painted text is in capitals.
  setAccessibleName(label);
}

StatusChip* StatusChip::danger(const QString& label, QWidget* parent) {
  return new StatusChip(label, &QuorvelTokens::dangerTint, &QuorvelTokens::danger, parent);
}

QSize StatusChip::sizeHint() const {
  const auto style = chipStyle(type(), QColor());
  // The 12 and 8 are the insets paintEvent() takes off: 6 on the left and right, 4 at the top and
  // bottom. The label is measured in capitals because it is painted so, and rounding up keeps it
  // from being cut: a text 30.4 wide gives 43.
  return {int(std::ceil(textWidth(_label.toUpper(), style) + 12)), int(std::ceil(style.lineHeight() + 8))};
}

void StatusChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  paintBox(painter, QRectF(rect()), 8, _background.resolve(t));
  paintText(painter, QRectF(rect()).adjusted(6, 4, -6, -4), _label.toUpper(),
            chipStyle(type(), _foreground.resolve(t)), {.alignment = Qt::AlignCenter, .wrap = false});
}

// --- OfflinePill --------------------------------------------------------------------

const QString OfflinePill::kLabel = QStringLiteral("OFFLINE");

namespace {
QuorvelTextStyle offlineStyle(const QuorvelType& t) {
  return t.mono(10, {.colour = t.tokens().offlineInk, .height = 1.0, .letterSpacing = 0.06, .weight = 600});
}
}  // namespace

OfflinePill::OfflinePill(QWidget* parent) : KitWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(kLabel);
}

QSize OfflinePill::sizeHint() const {
  // From the left: inset 8, icon 12, gap 6, the text, inset 8. The text therefore starts at 26 in
  // paintEvent() and has width() - 34 to itself.
  return {int(std::ceil(8 + 12 + 6 + textWidth(kLabel, offlineStyle(type())) + 8)), 22};
}

void OfflinePill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  paintBox(painter, QRectF(rect()), 8, t.offlineTint, t.warningBorder);
  paintIcon(painter, QRectF(8, (height() - 12) / 2.0, 12, 12), icons::cloudOff, 12, t.offlineInk);
  paintText(painter, QRectF(26, 0, width() - 34, height()), kLabel, offlineStyle(type()),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

// --- DAvatar ---------------------------------------------------------------------------

DAvatar::DAvatar(const QString& initials, double size, ColourRef background, ColourRef ink, ColourRef ring,
                 const QImage& image, QWidget* parent)
    : KitWidget(parent),
      _initials(initials),
      _size(size),
      _background(background),
      _ink(ink),
      _ring(ring),
      _image(image) {
  // A widget has whole pixels, so a size of 25.5 takes 26, while the circle is still painted at
  // 25.5.
  setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  setAccessibleName(initials);
}

DAvatar* DAvatar::forName(const QString& name, double size, const std::optional<QString>& colour,
                          const QImage& image, ColourRef ring, QWidget* parent) {
  // No colour, or one that does not parse as hex, falls back to colours seeded by the name.
  const auto colours = AvatarColours::fromHex(colour).value_or(AvatarColours::forSeed(name));
  auto* avatar = new DAvatar(initialsOf(name), size, colours.background, colours.ink, ring, image, parent);
  // Replaces the initials that the constructor set as the accessible name with the full name.
  avatar->setAccessibleName(name);
  return avatar;
}

// A null image brings the initials back.
void DAvatar::setImage(const QImage& image) {
  _image = image;
  update();
}

// Small avatars use fixed steps, larger ones scale: 26 gives 9, 32 gives 10 and 40 gives 11.6.
double DAvatar::initialsFontSize(double size) {
  if (size <= 26) return 9;
  if (size <= 32) return 10;
  return 0.29 * size;
}

QSize DAvatar::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

void DAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const auto& t = tokens();
  const QRectF circle(0, 0, _size, _size);
  QPainterPath clip;
  clip.addEllipse(circle);
  // Filled under an image too, so its transparent parts show the avatar's background.
  painter.fillPath(clip, _background.resolve(t, &QuorvelTokens::accent));
  if (!_image.isNull()) {
    // Cover: scale to fill the circle, cropping the longer side.
    const QSizeF scaled = QSizeF(_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    // Centred on the circle: a 200 by 100 image in a circle of 40 scales to 80 by 40 and starts at
    // x = -20, so 20 is cut off on each side.
    const QRectF target(circle.center().x() - scaled.width() / 2, circle.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    // The clip is undone by restore(), so it does not cut into the ring painted afterwards.
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(target, _image);
    painter.restore();
  } else {
    const auto style =
        type().mono(initialsFontSize(_size),
                    {.colour = _ink.resolve(t, &QuorvelTokens::onAccent), .height = 1.0, .weight = 600});
    paintText(painter, circle, _initials, style, {.alignment = Qt::AlignCenter, .wrap = false});
  }
  if (!_ring.isNull()) {
    painter.setPen(QPen(_ring.resolve(t), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the ring within the
    // circle.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
  }
}

// --- EmptyState -----------------------------------------------------------------------

EmptyState::EmptyState(const QString& title, const QString& message, QWidget* action, const Icon& icon,
                       QMargins padding, QWidget* parent)
    : KitWidget(parent), _icon(icon) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding);
  column->setSpacing(0);
  column->addStretch(1);
  // The icon is painted, not laid out, so its height of 22 and the gap of 10 are reserved above
  // the title here.
  if (!icon.isNull()) column->addSpacing(22 + 10);
  _title = new TextLabel(
      title, [](const QuorvelType& t) { return t.sans(16, {.height = 1.2, .weight = 600}); }, this);
  _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(_title);
  if (!message.isEmpty()) {
    column->addSpacing(6);
    _message = new TextLabel(
        message, [](const QuorvelType& t) { return t.bodySecondary(); }, this);
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_message);
  }
  // The action is optional; its gap is added only together with it.
  if (action) {
    column->addSpacing(14);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
}

void EmptyState::paintEvent(QPaintEvent*) {
  if (_icon.isNull()) return;
  QPainter painter(this);
  const QRect titleRect = _title->geometry();
  // Measured upwards from the title, whose place depends on the stretches: a title at 100 puts the
  // icon from 68 to 90, which leaves the gap of 10.
  paintIcon(painter, QRectF(width() / 2.0 - 11, titleRect.top() - 10 - 22, 22, 22), _icon, 22,
            tokens().inkTertiary);
}

// --- StatCard ------------------------------------------------------------------------

StatCard::StatCard(const QString& label, const QString& value, const QString& caption, QWidget* parent)
    : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(0);
  column->addWidget(new MonoLabel(label, {}, 0.08, this));
  column->addSpacing(10);
  _value = new TextLabel(
      value, [](const QuorvelType& t) { return t.mono(24, {.colour = t.tokens().ink, .height = 1.0}); },
      this);
  _value->setOptions({.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  _value->setFixedHeight(24);
  column->addWidget(_value);
  column->addSpacing(6);
  _caption = new TextLabel(
      caption, [](const QuorvelType& t) { return t.small(); }, this);
  _caption->setOptions({.maxLines = 1, .wrap = false});
  column->addWidget(_caption);
}

// Gives both lines as soon as either is cut short, and an empty string when both fit, which
// event() takes as nothing to show.
QString StatCard::cutText() const {
  if (!_value->isElided() && !_caption->isElided()) return {};
  return _value->text() + QLatin1Char('\n') + _caption->text();
}

bool StatCard::event(QEvent* event) {
  // A narrow card cuts its caption short; hovering it tells the rest.
  if (event->type() == QEvent::ToolTip) {
    const QString text = cutText();
    if (text.isEmpty()) {
      QToolTip::hideText();
      // An ignored tooltip event goes on to the parent widget, which may have a tooltip of its
      // own.
      event->ignore();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(text), this);
    }
    return true;
  }
  return KitWidget::event(event);
}

void StatCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBox(painter, QRectF(rect()), 12, tokens().canvas, tokens().border);
}

// --- DBanner -----------------------------------------------------------------------------

DBanner::DBanner(const QString& message, bool danger, const Icon& icon, QWidget* trailing, QWidget* parent)
    : KitWidget(parent), _danger(danger), _icon(icon) {
  // The label has no parent yet; the layout made in build() takes it into the banner.
  auto* label = new TextLabel(message, [this](const QuorvelType& t) {
    return t.sans(13, {.colour = _danger ? t.tokens().dangerInk : t.tokens().warningInk, .height = 1.45});
  });
  build(label, trailing);
  setAccessibleName(message);
}

DBanner::DBanner(QWidget* message, bool danger, const Icon& icon, QWidget* trailing, QWidget* parent)
    : KitWidget(parent), _danger(danger), _icon(icon) {
  // No accessible name is set here, as this form has no message string to take it from.
  build(message, trailing);
}

void DBanner::build(QWidget* message, QWidget* trailing) {
  auto* row = new QHBoxLayout(this);
  // The left margin of 38 is the inset 12, the icon 16 and the gap 10; paintEvent() draws the icon
  // into that space.
  row->setContentsMargins(12 + 16 + 10, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(message, 1, Qt::AlignTop);
  if (trailing) row->addWidget(trailing, 0, Qt::AlignTop);
}

void DBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  paintBox(painter, QRectF(rect()), 12, _danger ? t.dangerTint : t.warningTint,
           _danger ? t.dangerBorder : t.warningBorder);
  // The icon sits on the message's first line.
  const double lineHeight = 13 * 1.45 * type().textScale();
  // At a text scale of 1 the line is 18.85 high, so the icon's top is at 10 + 1.425. The scale is
  // part of the sum so that the icon stays level with enlarged text.
  paintIcon(painter, QRectF(12, 10 + (lineHeight - 16) / 2, 16, 16), _icon, 16,
            _danger ? t.danger : t.warning);
}

// --- DListBox -------------------------------------------------------------------------

DListBox::DListBox(QWidget* parent) : KitWidget(parent) {
  _column = new QVBoxLayout(this);
  // The margin keeps the rows off the painted border, and the spacing of 1 is the gap that the
  // dividers are painted into.
  _column->setContentsMargins(1, 1, 1, 1);
  _column->setSpacing(1);
}

void DListBox::addRow(QWidget* row) {
  _rows.append(row);
  _column->addWidget(row);
  update();
}

// Null entries are left out, but hidden rows count, unlike in paintEvent().
int DListBox::rowCount() const {
  int count = 0;
  for (const auto& row : _rows)
    if (row) ++count;
  return count;
}

void DListBox::resizeEvent(QResizeEvent* event) {
  // The mask is cut from the current rectangle, so it has to be made again on each resize.
  KitWidget::resizeEvent(event);
  // Rows are clipped to the rounded shape.
  setMask(QRegion(roundedPath(QRectF(rect()), 12).toFillPolygon().toPolygon()));
}

void DListBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  paintBox(painter, QRectF(rect()), 12, t.surface, t.border);
  // Dividers belong between visible rows only, so hidden ones are left out first; otherwise a line
  // would appear at a hidden row's old place.
  QList<QWidget*> shown;
  for (const auto& row : _rows)
    if (row && row->isVisibleTo(this)) shown.append(row);
  // Stops before the last row: three visible rows get two dividers, one row or none gets no
  // divider.
  for (int i = 0; i + 1 < shown.size(); ++i) {
    const QRect g = shown[i]->geometry();
    // QRect's bottom() is the last row of pixels inside, so a list row at 1 with height 40 ends at
    // 40 and its divider lies at 41, in the gap before the next row at 42.
    painter.fillRect(QRect(1, g.bottom() + 1, width() - 2, 1), t.divider);
  }
}

// --- DCard ------------------------------------------------------------------------------

DCard::DCard(QWidget* child, QMargins padding, bool raised, QWidget* parent)
    : KitWidget(parent), _raised(raised) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding);
  if (child) column->addWidget(child);
}

void DCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const QRectF box(rect());
  // The shadow goes first, so that the box covers the part of it that falls inside.
  if (_raised) paintShadows(painter, box, Radii::all(12), t.shadows.resting);
  paintBox(painter, box, 12, t.surface, t.border);
}

// --- DashedBorderPainter ----------------------------------------------------------------

void DashedBorderPainter::paint(QPainter& painter, const QSizeF& size, const QuorvelTokens& tokens) const {
  // A stroke spreads half its width to each side of the path, so the path is moved in by that half
  // and the radius shrinks with it. For a size of 100 by 40, a stroke of 2 and a radius of 12, the
  // path is 98 by 38 starting at 1, 1 with a radius of 11.
  const double half = strokeWidth / 2;
  const QPainterPath path =
      roundedPath(QRectF(half, half, size.width() - strokeWidth, size.height() - strokeWidth),
                  std::max(0.0, radius - half));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour.resolve(tokens), strokeWidth);
  // A flat cap ends exactly at the dash; a square or round one would reach into the gap.
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const double length = path.length();
  // Walks the outline by length. With length 20, dash 5 and gap 4 the dashes are 0 to 5, 9 to 14
  // and 18 to 20, the last cut short at the end. The sum of dash and gap has to be above zero, or
  // the loop would not advance.
  for (double distance = 0; distance < length; distance += dash + gap) {
    const double end = std::min(distance + dash, length);
    QPainterPath piece;
    // Each dash is a chain of short lines so that it follows the rounded corners. The steps are at
    // most 0.5 long: a dash of 5 takes 10, and a very short remainder still gets 2.
    const int steps = std::max(2, int(std::ceil((end - distance) / 0.5)));
    for (int i = 0; i <= steps; ++i) {
      const double at = distance + (end - distance) * i / steps;
      // Equal percentages are not equal lengths on a curve, so the length is converted first to
      // keep the dashes even.
      const QPointF point = path.pointAtPercent(path.percentAtLength(at));
      if (i == 0)
        piece.moveTo(point);
      else
        piece.lineTo(point);
    }
    painter.drawPath(piece);
  }
  painter.restore();
}

bool DashedBorderPainter::shouldRepaint(const DashedBorderPainter& previous) const {
  return !(colour == previous.colour) || radius != previous.radius;
}

}  // namespace quorvel

#include "moc_display.cpp"
