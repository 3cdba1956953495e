/*
 * Draws the rounded search pill and hosts inside it a line edit that may belong to a page, next to
 * a round button for advanced search. setField takes a field in, wires its signals to the given
 * callbacks and hands the previous field back; placeField then fits the field between the icon and
 * the shortcut caption. The pill paints the background and focus ring itself, so it watches the
 * field's focus events to know when to repaint.
 */
#include "desktop/chrome/search_pill.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_theme.h"

namespace quorvel {

namespace {

// Shared by placeField and paintEvent, which each work out the caption's width from these values.
// Both have to use the same ones, or the field would overlap the icon or the caption.
struct SearchPillStyle {
  double height = 36;
  double padding = 14;
  double iconSize = 15;
  double gap = 9;
  double captionSize = 10.5;
  double captionPadding = 6;
  double captionHeight = 20;
  double textSize = 13;
};
constexpr SearchPillStyle kSearchPillStyle;

QString caption() { return shortcutLabel(QStringLiteral("K")); }

}  // namespace

SearchPill::SearchPill(QWidget* parent) : KitWidget(parent) {
  setCursor(Qt::IBeamCursor);
  // The pill takes no focus of its own; the field inside it does.
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SearchPill::setField(QLineEdit* field, const QString& placeholder, TextAction onChanged,
                          TextAction onSubmitted) {
  // The callbacks are replaced even when the field is the same one. The connections below read
  // these members when a signal fires, so they need no rewiring.
  _onChanged = std::move(onChanged);
  _onSubmitted = std::move(onSubmitted);
  if (_field != field) {
    if (_field) {
      // The old field may live on in its page, so its connections and event filter are removed
      // first; otherwise typing there would still reach this pill's callbacks.
      disconnect(_edited);
      disconnect(_returned);
      _field->removeEventFilter(this);
      _watched = nullptr;
      // A page's field goes back to the page; one whose page is gone goes too.
      if (_fieldHome) {
        _field->hide();
        _field->setParent(_fieldHome);
      } else if (_fieldOwned) {
        // An owned field is only hidden and stays a child of the pill, so it can be passed in
        // again later.
        _field->hide();
      } else {
        _field->deleteLater();
      }
    }
    _field = field;
    if (_field) {
      // Must be read before setParent, which overwrites the parent. A field that has no parent, or
      // is already the pill's child, counts as owned; any other remembers its parent as the home
      // to return to.
      _fieldOwned = _field->parentWidget() == nullptr || _field->parentWidget() == this;
      _fieldHome = _fieldOwned ? nullptr : _field->parentWidget();
      _field->setParent(this);
      _field->setFrame(false);
      _field->setAttribute(Qt::WA_MacShowFocusRect, false);
      _field->setStyleSheet(QStringLiteral("background: transparent;"));
      _field->setAccessibleName(QStringLiteral("Search"));
      _field->installEventFilter(this);
      _watched = _field;
      // textEdited fires for the user's typing but not for setText, so text set by the program
      // does not call onChanged.
      _edited = connect(_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (_onChanged) _onChanged(text);
      });
      _returned = connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_onSubmitted && _field) _onSubmitted(_field->text());
      });
      // setParent hides a widget, so the field has to be shown again.
      _field->show();
    }
  }
  // Runs for an unchanged field too, so a new placeholder takes effect without swapping fields.
  if (_field) {
    _field->setPlaceholderText(placeholder);
    _field->setFont(type().sans(kSearchPillStyle.textSize).font());
  }
  placeField();
  update();
}

QSize SearchPill::sizeHint() const { return {381, static_cast<int>(kSearchPillStyle.height)}; }

void SearchPill::placeField() {
  if (!_field) return;
  const QuorvelTextStyle captionStyle = type().mono(kSearchPillStyle.captionSize);
  const double captionWidth = textWidth(caption(), captionStyle) + 2 * kSearchPillStyle.captionPadding;
  const double left = kSearchPillStyle.padding + kSearchPillStyle.iconSize + kSearchPillStyle.gap;
  // The left edge is 14 + 15 + 9 = 38. At a width of 381 the right edge is 358 less the caption's
  // width. In a very narrow pill the right edge can fall below the left, and the field's width is
  // then held at 0.
  const double right = width() - kSearchPillStyle.padding - captionWidth - kSearchPillStyle.gap;
  _field->setGeometry(QRectF(left, (height() - kSearchPillStyle.height) / 2, std::max(0.0, right - left),
                             kSearchPillStyle.height)
                          .toRect());
}

void SearchPill::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeField();
}

void SearchPill::mousePressEvent(QMouseEvent* event) {
  // A press that lands beside the field, on the icon or the caption, still puts the cursor in the
  // field.
  if (_field) _field->setFocus(Qt::MouseFocusReason);
  event->accept();
}

bool SearchPill::eventFilter(QObject* watched, QEvent* event) {
  // Focus changes happen on the field, not on the pill, so without this the ring would not follow
  // them. The event is only observed and goes on to the base class.
  if (watched == _watched && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    update();
  return KitWidget::eventFilter(watched, event);
}

void SearchPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // Insetting by half a pixel keeps the border stroke inside the widget's edges.
  const QRectF box = QRectF(0, (height() - kSearchPillStyle.height) / 2, width(), kSearchPillStyle.height)
                         .adjusted(0.5, 0.5, -0.5, -0.5);
  const bool focused = _field && _field->hasFocus();
  // Focus outranks hover, so a focused field keeps its ring while the pointer is over the pill.
  const QColor border = focused ? t.focusRing : isHovered() ? t.inkFaint : QColor(Qt::transparent);
  paintBox(painter, box, box.height() / 2, t.chromeField, border);
  paintIcon(painter,
            QRectF(kSearchPillStyle.padding, (height() - kSearchPillStyle.iconSize) / 2,
                   kSearchPillStyle.iconSize, kSearchPillStyle.iconSize),
            icons::search, kSearchPillStyle.iconSize, t.inkTertiary);
  const QuorvelTextStyle captionStyle = type().mono(kSearchPillStyle.captionSize, {.colour = t.inkTertiary});
  const double captionWidth = textWidth(caption(), captionStyle) + 2 * kSearchPillStyle.captionPadding;
  const QRectF captionBox(width() - kSearchPillStyle.padding - captionWidth,
                          (height() - kSearchPillStyle.captionHeight) / 2, captionWidth,
                          kSearchPillStyle.captionHeight);
  paintBox(painter, captionBox, captionBox.height() / 2, t.chromeHover);
  paintText(painter, captionBox, caption(), captionStyle, TextOptions{Qt::AlignCenter, 1, false});
}

AdvancedSearchButton::AdvancedSearchButton(std::function<void()> onPressed, QWidget* parent)
    : DPressable(parent), _onPressed(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(QStringLiteral("Advanced search"));
  setAccessibleName(QStringLiteral("Advanced search"));
  setFixedSize(size, size);
}

void AdvancedSearchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The button has no background at rest; only the icon is drawn until the pointer is over it.
  if (isHovered()) paintBox(painter, box, box.height() / 2, t.chromeHover, t.inkFaint);
  paintIcon(painter, QRectF(rect()), icons::listFilter, 15, t.inkSecondary);
}

// Calls the callback without a check, and an empty std::function throws when called, so it relies
// on pressable() being true.
void AdvancedSearchButton::pressed() { _onPressed(); }

bool AdvancedSearchButton::pressable() const { return bool(_onPressed); }

}  // namespace quorvel

#include "moc_search_pill.cpp"
