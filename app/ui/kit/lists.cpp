/*
 * Draws the list pieces of the kit: rows, the cards that group them, section labels, icon tiles
 * and empty states. A row measures its text in contentSize and contentHeightForWidth, which
 * TPressable turns into size hints and the box it paints, and later draws into that box from
 * paintContent. Measuring and painting use the same styles, gaps and line limits, and a change to
 * one must be made in the other or text is cut or sits off centre. A group stacks its children
 * without gaps and rewrites the corner radii of the pressable ones whenever a child is added.
 * Colours and type are read from the current tokens at the time of use.
 */
#include "ui/kit/lists.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "widgets/text_label.h"

namespace quorvel {

namespace {
// The gap after the leading widget, after the icon and before the trailing widget. The chevron
// stands closer, at 8.
constexpr double kRowGap = 12;
constexpr double kChevron = 16;
}  // namespace

// --- TListRow ------------------------------------------------------------------

TListRow::TListRow(const QString& title, std::function<void()> onTap, TListRowOptions options,
                   QWidget* parent)
    : TPressable(nullptr, std::move(onTap), parent), _title(title), _options(options) {
  TPressableLook look;
  // Only the pressed colour is set. At rest the row is transparent and the card behind it shows
  // through.
  look.pressedFill = &QuorvelTokens::canvas;
  setLook(look);
  setMinimumBox(QSizeF(kFullWidth, options.minHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (QWidget* part : {_options.leading, _options.trailing})
    if (part) part->setParent(this);
  // The policy set just above is a fresh one without the height-for-width flag that setMinimumBox
  // had raised. Layouts ask a row for its height at a given width only while that flag is set.
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Measuring, the ellipsis test and painting all take the title's style from here, so the space
// reserved is that of the text drawn.
QuorvelTextStyle TListRow::titleStyle() const {
  return type().sans(15, {.colour = _options.titleColor.resolve(tokens(), &QuorvelTokens::ink),
                          .height = 1.3,
                          .weight = _options.titleWeight});
}

QuorvelTextStyle TListRow::subtitleStyle() const {
  return type().sans(
      13, {.colour = _options.subtitleColor.resolve(tokens(), &QuorvelTokens::inkTertiary), .height = 1.45});
}

// With a leading widget 36 wide and an icon this is 16 + 36 + 12 + 18 + 12 = 94; with neither it
// is the padding of 16.
double TListRow::leftOfText() const {
  double x = kPaddingX;
  if (_options.leading) x += _options.leading->sizeHint().width() + kRowGap;
  if (!_options.icon.isNull()) x += 18 + kRowGap;
  return x;
}

// With a trailing widget 24 wide and a chevron this is 16 + 24 + 12 + 16 + 8 = 76; with a chevron
// alone, 40.
double TListRow::rightOfText() const {
  double x = kPaddingX;
  if (_options.trailing) x += _options.trailing->sizeHint().width() + kRowGap;
  if (_options.chevron) x += kChevron + 8;
  return x;
}

// A 390-wide row with only a chevron leaves 390 - 16 - 40 = 334 for text. The floor of 20 keeps
// the wrapping width positive when the parts take up the whole row.
double TListRow::textWidthAt(double rowWidth) const {
  return std::max(20.0, rowWidth - leftOfText() - rightOfText());
}

QSizeF TListRow::contentSize() const {
  // As wide as its longer line: measured at the title's width alone, a longer
  // subtitle would wrap, and the row's least height would be that of two lines.
  double text = textWidth(_title, titleStyle());
  if (!_options.subtitle.isEmpty()) text = std::max(text, textWidth(_options.subtitle, subtitleStyle()));
  // A pixel to spare, so a line measured at exactly its own width stays one.
  const double w = std::ceil(leftOfText() + text + rightOfText()) + 1;
  return {w, contentHeightForWidth(w).value_or(_options.minHeight)};
}

// Always has a value, which is what makes TPressable treat a row as having a height for its width.
// A title measuring 20 and a subtitle measuring 19 give 20 + 2 + 19 + 20 = 61; the title alone
// gives 40, which the default least height raises to 52.
std::optional<double> TListRow::contentHeightForWidth(double width) const {
  const double textW = textWidthAt(width);
  double h = measureText(_title, titleStyle(), textW, {.maxLines = _options.maxLines}).height();
  if (!_options.subtitle.isEmpty())
    h += 2 + measureText(_options.subtitle, subtitleStyle(), textW, {.maxLines = 2}).height();
  h += 2 * kPaddingY;
  // The side parts need the same vertical padding as the text: a leading widget 40 high makes the
  // row at least 60.
  for (QWidget* part : {_options.leading, _options.trailing})
    if (part) h = std::max(h, part->sizeHint().height() + 2 * kPaddingY);
  return std::ceil(std::max(h, _options.minHeight));
}

// Spans the full height of the box. Only its left edge and width describe the text, which
// paintContent centres vertically by itself.
QRectF TListRow::textRect() const {
  const QRectF box = boxRect();
  return QRectF(box.left() + leftOfText(), box.top(), textWidthAt(box.width()), box.height());
}

QRectF TListRow::chevronRect() const {
  if (!_options.chevron) return {};
  const QRectF box = boxRect();
  // In a box 390 wide that starts at 0, the chevron runs from 358 to 374.
  return QRectF(box.right() - kPaddingX - kChevron, box.center().y() - kChevron / 2, kChevron, kChevron);
}

bool TListRow::titleElided() const {
  return textElides(_title, titleStyle(), textRect().width(), {.maxLines = _options.maxLines});
}

QString TListRow::accessibleFallbackName() const {
  return _options.subtitle.isEmpty() ? _title : _title + QStringLiteral(", ") + _options.subtitle;
}

void TListRow::resizeEvent(QResizeEvent* event) {
  TPressable::resizeEvent(event);
  placeParts();
}

void TListRow::placeParts() {
  const QRectF box = boxRect();
  if (QWidget* leading = _options.leading) {
    const QSize hint = leading->sizeHint();
    leading->setGeometry(int(box.left() + kPaddingX), int(box.center().y() - hint.height() / 2.0),
                         hint.width(), hint.height());
  }
  if (QWidget* trailing = _options.trailing) {
    const QSize hint = trailing->sizeHint();
    // Follows the arithmetic of rightOfText. In a box 390 wide with a chevron the trailing widget
    // ends at 390 - 16 - 24 = 350, 8 short of the chevron.
    double right = box.right() - kPaddingX;
    if (_options.chevron) right -= kChevron + 8;
    trailing->setGeometry(int(right - hint.width()), int(box.center().y() - hint.height() / 2.0),
                          hint.width(), hint.height());
  }
}

// TPressable calls this after it has painted the fill and border, so the divider and text lie on
// top of the pressed colour.
void TListRow::paintContent(QPainter& painter, const QRectF& box) {
  const QuorvelTokens& t = tokens();
  if (_options.divider) {
    painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), t.divider);
  }
  // Steps through the same widths as leftOfText, so x ends where the text begins. A new part at
  // the left has to be added in both places.
  double x = box.left() + kPaddingX;
  if (_options.leading) x += _options.leading->sizeHint().width() + kRowGap;
  if (!_options.icon.isNull()) {
    paintIcon(painter, QRectF(x, box.center().y() - 9, 18, 18), _options.icon, 18, t.inkSecondary);
    x += 18 + kRowGap;
  }
  const QRectF text = textRect();
  const QuorvelTextStyle title = titleStyle();
  const QSizeF titleSize = measureText(_title, title, text.width(), {.maxLines = _options.maxLines});
  double textHeight = titleSize.height();
  QSizeF subSize;
  if (!_options.subtitle.isEmpty()) {
    subSize = measureText(_options.subtitle, subtitleStyle(), text.width(), {.maxLines = 2});
    textHeight += 2 + subSize.height();
  }
  // Title and subtitle are centred as one block. In a 61-high box a block of 20 + 2 + 19 = 41
  // starts 10 down, exactly the vertical padding.
  double y = box.center().y() - textHeight / 2;
  paintText(painter, QRectF(text.left(), y, text.width(), titleSize.height()), _title, title,
            {.maxLines = _options.maxLines});
  if (!_options.subtitle.isEmpty())
    paintText(painter, QRectF(text.left(), y + titleSize.height() + 2, text.width(), subSize.height()),
              _options.subtitle, subtitleStyle(), {.maxLines = 2});
  if (_options.chevron) paintIcon(painter, chevronRect(), _options.chevronIcon, kChevron, t.inkFaint);
}

// --- TGroup --------------------------------------------------------------------

TGroup::TGroup(QList<QWidget*> children, QWidget* parent)
    : KitWidget(parent), _layout(new QVBoxLayout(this)) {
  // Child widgets paint over their parent, so this one pixel on each side keeps the border
  // visible.
  _layout->setContentsMargins(1, 1, 1, 1);
  _layout->setSpacing(0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  for (QWidget* child : children) addChild(child);
}

// The layout makes the group the child's parent, and with that its owner. All corners are worked
// out again because the row that was last until now must lose its rounded bottom.
void TGroup::addChild(QWidget* child) {
  _children.append(child);
  _layout->addWidget(child);
  roundEnds();
}

void TGroup::roundEnds() {
  // Rows that show a pressed colour keep it inside the card's border: the
  // first rounds its top corners, the last its bottom ones, to 11.
  for (qsizetype i = 0; i < _children.size(); ++i) {
    auto* pressable = qobject_cast<TPressable*>(_children[i]);
    // A child that is not pressable is skipped but keeps its place in the count: if it comes
    // first, the row after it gets no rounded top.
    if (!pressable) continue;
    TPressableLook look = pressable->look();
    // The card's radius of 12 less its 1-pixel border. Of three rows the first gets 11 at the top,
    // the middle none and the last 11 at the bottom; a single row gets all four.
    const double top = i == 0 ? 11 : 0;
    const double bottom = i == _children.size() - 1 ? 11 : 0;
    look.radii = Radii{top, top, bottom, bottom};
    pressable->setLook(look);
  }
}

void TGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF(rect()), 12, tokens().surface, tokens().border);
}

// --- TCard ----------------------------------------------------------------------

TCard::TCard(QWidget* child, QMargins padding, QWidget* parent) : KitWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->addWidget(child);
}

void TCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, tokens().surface, tokens().border);
}

// --- TSectionLabel -------------------------------------------------------------

TSectionLabel::TSectionLabel(const QString& text, QMargins insets, QWidget* trailing, QWidget* parent)
    : KitWidget(parent), _text(text), _insets(insets), _trailing(trailing) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (_trailing) _trailing->setParent(this);
}

QuorvelTextStyle TSectionLabel::style() const {
  return type().mono(10, {.height = 1.0, .letterSpacing = 0.08, .weight = 600});
}

QSize TSectionLabel::sizeHint() const {
  double h = style().lineHeight();
  // Measured in upper case because it is painted so, and capitals are usually wider. With the
  // default insets, text 100 wide and a trailing widget 24 wide ask for 100 + 8 + 24 + 40 = 172.
  double w = textWidth(_text.toUpper(), style());
  if (_trailing) {
    h = std::max<double>(h, _trailing->sizeHint().height());
    w += 8 + _trailing->sizeHint().width();
  }
  return QSize(int(std::ceil(w)) + _insets.left() + _insets.right(),
               int(std::ceil(h)) + _insets.top() + _insets.bottom());
}

void TSectionLabel::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  if (!_trailing) return;
  const QSize hint = _trailing->sizeHint();
  const QRect inner = rect().marginsRemoved(_insets);
  // QRect::right() is the last column inside, hence the + 1. At a width of 390 with insets of 20
  // the inner edge is 370, and a widget 24 wide starts at 346.
  _trailing->setGeometry(inner.right() + 1 - hint.width(), inner.center().y() - hint.height() / 2,
                         hint.width(), hint.height());
}

void TSectionLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(_insets));
  // Reads where resizeEvent has put the trailing widget, so the text stops 8 before it.
  if (_trailing) inner.setRight(_trailing->geometry().left() - 8);
  paintText(painter, inner, _text.toUpper(), style(),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// --- TIconTile -----------------------------------------------------------------

TIconTile::TIconTile(const Icon& icon, double size, ColourRef color, QWidget* parent)
    : KitWidget(parent), _icon(icon), _size(size), _color(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TIconTile::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void TIconTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The tile keeps its size and sits in the middle when a layout gives it more room: 52 in a
  // widget 60 wide starts at 4.
  const QRectF square((width() - _size) / 2, (height() - _size) / 2, _size, _size);
  paintBox(painter, square, radiusFor(_size), tokens().fill);
  paintIcon(painter, square, _icon, iconSizeFor(_size), _color.resolve(tokens(), &QuorvelTokens::accent));
}

// --- TEmpty --------------------------------------------------------------------

TEmpty::TEmpty(const Icon& icon, const QString& title, const QString& message, QWidget* action,
               QWidget* parent)
    : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 40, 28, 40);
  column->setSpacing(0);
  // This stretch and its twin at the end share the spare height, which centres the column
  // vertically.
  column->addStretch(1);
  auto* tile = new TIconTile(icon, 52, &QuorvelTokens::inkTertiary);
  column->addWidget(tile, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  _title =
      new TextLabel(title, [](const QuorvelType& t) { return t.sans(18, {.height = 1.25, .weight = 600}); });
  _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(_title);
  // Without a message _message stays null, and messageLabel() returns null.
  if (!message.isEmpty()) {
    column->addSpacing(6);
    _message = new TextLabel(message, [](const QuorvelType& t) {
      return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.5});
    });
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _message->setMaximumWidth(260);
    column->addWidget(_message, 0, Qt::AlignHCenter);
  }
  if (action) {
    column->addSpacing(18);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
}

const QString TNoProject::kTitle = QStringLiteral("No projects yet");
const QString TNoProject::kMessage =
    QStringLiteral("Create a project on the web. It appears here after the next sync.");

// Passes no action, so the column ends with the message.
TNoProject::TNoProject(QWidget* parent) : TEmpty(icons::folder, kTitle, kMessage, nullptr, parent) {}

}  // namespace quorvel

#include "moc_lists.cpp"
