/*
 * Holds the text styles, colours and icons of the Ask page and three small widgets that paint
 * themselves. HoverTap is a pressable base whose focus, cursor and accessible role depend on
 * whether it has an action; it leaves the drawing to paintContent. MarkerDot draws a numbered
 * circle, and MicroRule a label and an optional trailing text with a line between them. The
 * widgets take their colours and fonts from the current tokens and type each time they paint.
 */
#include "desktop/pages/ask/ask_styles.h"

#include <QPainter>

#include "design/paint.h"

namespace quorvel {

namespace ThreadsType {

QuorvelTextStyle micro(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkSecondary, .height = 1.25, .weight = 600});
}

QuorvelTextStyle monoMeta(const QuorvelType& type, std::optional<QColor> colour, double letterSpacingEm) {
  TextArgs args{.height = 1.4, .letterSpacing = letterSpacingEm};
  // Without a colour the default of TextArgs stays in force.
  if (colour) args.colour = *colour;
  return type.mono(11, args);
}

}  // namespace ThreadsType

AskColours AskColours::of(const QuorvelTokens& tokens) {
  // Filled by position, so the order has to follow the fields of AskColours.
  return {tokens.accent,
          withAlpha(tokens.accent, 0.10),
          withAlpha(tokens.accent, 0.35),
          tokens.warningInk,
          tokens.warningTint,
          tokens.warningBorder};
}

ScopeGlyph scopeGlyphOf(const QString& kind) {
  if (kind == QStringLiteral("library")) return ScopeGlyph::library;
  if (kind == QStringLiteral("folder")) return ScopeGlyph::folder;
  // Any other kind, an empty one included, is shown as a paper.
  return ScopeGlyph::paper;
}

Icon scopeGlyphIcon(ScopeGlyph glyph) {
  switch (glyph) {
    case ScopeGlyph::library:
      return icons::library;
    case ScopeGlyph::folder:
      return icons::folder;
    case ScopeGlyph::paper:
      break;
  }
  return icons::fileText;
}

// ---- HoverTap ----------------------------------------------------------------------------

HoverTap::HoverTap(QWidget* parent) : DPressable(parent) {
  // A tap area without an action stays out of the tab order; setOnTap changes that.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
}

// An empty function takes the action away again, and focus and cursor follow. With TabFocus the
// widget can be reached by keyboard, while a click does not move the focus to it.
void HoverTap::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  setFocusPolicy(_onTap ? Qt::TabFocus : Qt::NoFocus);
  if (_onTap) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();  // what lies beneath decides
  }
  update();
}

void HoverTap::setSemanticLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
}

void HoverTap::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

QAccessible::Role HoverTap::accessibleRole() const {
  return enabledTap() ? QAccessible::Button : QAccessible::StaticText;
}

QAccessible::State HoverTap::accessibleState() const {
  QAccessible::State state;
  state.disabled = !enabledTap();
  state.selected = _selected;
  state.selectable = _selected;
  return state;
}

void HoverTap::pressed() {
  if (!_onTap) return;
  const auto copy = _onTap;  // the action may rebuild the view that holds this
  copy();
}

void HoverTap::interactionChanged() { update(); }

void HoverTap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintContent(painter, hoveredLook());
}

// ---- MarkerDot ---------------------------------------------------------------------------

MarkerDot::MarkerDot(qint64 number, QWidget* parent) : KitWidget(parent), _number(number) {
  setFixedSize(20, 20);
}

// Takes all it needs as arguments, so the same dot can be drawn with another widget's painter.
void MarkerDot::paint(QPainter& painter, const QRectF& rect, qint64 number, const QuorvelTokens& tokens,
                      const QuorvelType& type) {
  const AskColours colours = AskColours::of(tokens);
  painter.setPen(QPen(colours.markerBorder, 1));
  painter.setBrush(colours.markerFill);
  // A pen one pixel wide is centred on the outline. Drawing a 20 pixel dot from 0.5 to 19.5 keeps
  // the whole border inside the widget and not cut at its edges.
  painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
  paintText(painter, rect, QString::number(number),
            type.mono(11, {.colour = colours.markerText, .height = 1.0, .weight = 600}),
            {Qt::AlignCenter, 1, false});
}

void MarkerDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, QRectF(rect()), _number, tokens(), type());
}

// ---- MicroRule ---------------------------------------------------------------------------

MicroRule::MicroRule(const QString& label, std::optional<QString> trailing, QWidget* parent)
    : KitWidget(parent), _label(label), _trailing(std::move(trailing)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MicroRule::sizeHint() const {
  // Both styles count even without a trailing text, so rules with and without one are equally
  // high. Rounding up keeps a fractional line height from being cut.
  const double height =
      std::max(ThreadsType::micro(type()).lineHeight(), ThreadsType::monoMeta(type()).lineHeight());
  return {200, int(std::ceil(height))};
}

void MicroRule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTextStyle caption = ThreadsType::micro(type());
  const QuorvelTextStyle meta = ThreadsType::monoMeta(type());
  const double labelWidth = textWidth(_label, caption);
  paintText(painter, QRectF(0, 0, labelWidth + 1, height()), _label, caption, {Qt::AlignVCenter, 1, false});
  double right = width();
  if (_trailing) {
    const double trailingWidth = textWidth(*_trailing, meta);
    // With a width of 200, a label of 50 and a trailing text of 30, that text starts at 169. The
    // line then runs from 59 to 160, nine pixels clear of either text.
    right = width() - trailingWidth - 1;
    paintText(painter, QRectF(right, 0, trailingWidth + 1, height()), *_trailing, meta,
              {Qt::AlignVCenter, 1, false});
    right -= 9;
  }
  const double left = labelWidth + 9;
  // When the texts leave no room between them, the line is left out.
  if (right > left)
    painter.fillRect(QRectF(left, std::floor(height() / 2.0), right - left, 1), tokens().divider);
}

}  // namespace quorvel

#include "moc_ask_styles.cpp"
