/*
 * Shows a line of names cut to a limit with a count of the rest, and switches between the short
 * and full form when pressed. The whole behaviour hangs on hidden(), the number of names minus the
 * limit: above zero the widget acts as a button, otherwise as plain text. toggle() flips the one
 * changing field, from which text, wrapping, size and accessible state are worked out afresh.
 * Painting draws the short form in two pieces so that the count can have its own style.
 */
#include "desktop/pages/discover/discover_authors_disclosure.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/discover/discover_detail_style.h"

namespace quorvel {

DiscoverAuthorsDisclosure::DiscoverAuthorsDisclosure(QList<QString> authors, QString fallback,
                                                     int collapsedLimit, double size, QWidget* parent)
    : KitWidget(parent),
      _authors(std::move(authors)),
      _fallback(std::move(fallback)),
      _limit(collapsedLimit),
      _size(size) {
  // With 5 names and a limit of 3, hidden() is 2; with 2 names it is -1, which is why the tests
  // compare with zero by order and not by equality. Without hidden names the line takes no focus.
  if (hidden() > 0) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }
  // The tooltip carries every name, so a shortened line can be read in full without opening it.
  setToolTip(plainToolTip(_authors.isEmpty() ? _fallback : allNames()));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString DiscoverAuthorsDisclosure::allNames() const {
  return QStringList(_authors).join(QStringLiteral(", "));
}

QString DiscoverAuthorsDisclosure::shownText() const {
  if (hidden() <= 0) return _authors.isEmpty() ? _fallback : allNames();
  if (_expanded) return allNames();
  // Five names with a limit of 3 give the first three joined by commas, then " +2".
  return QStringList(_authors.mid(0, _limit)).join(QStringLiteral(", ")) + QStringLiteral(" +") +
         QString::number(hidden());
}

void DiscoverAuthorsDisclosure::toggle() {
  // Mouse and accessibility actions come here unchecked, so the plain line is turned away here.
  if (hidden() <= 0) return;
  _expanded = !_expanded;
  // The text and its wrapping have changed, so the layout must ask for the size again; update()
  // alone would repaint within the old height.
  updateGeometry();
  update();
}

QSize DiscoverAuthorsDisclosure::sizeHint() const {
  const auto style = type().sans(_size, {.colour = tokens().inkSecondary});
  // The width fits the text on one line, while the height is measured at a fixed width, since the
  // real one is not known yet.
  return {int(std::ceil(textWidth(shownText(), style) + 2 * kDiscoverDetailParts.authorsPadX)),
          heightForWidth(kDiscoverDetailParts.authorsMeasureWidth)};
}

int DiscoverAuthorsDisclosure::heightForWidth(int width) const {
  const auto style = type().sans(_size);
  TextOptions options;
  // Only the open form wraps; the short form stays on one line at every width.
  options.wrap = _expanded;
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  // The padding comes off the width before measuring and is added back to the height. The minimum
  // keeps a very narrow widget from measuring at zero or less.
  return int(std::ceil(
      measureText(shownText(), style, std::max(s.authorsMinWidth, width - 2 * s.authorsPadX), options)
          .height() +
      2 * s.authorsPadY));
}

QAccessible::Role DiscoverAuthorsDisclosure::accessibleRole() const {
  return hidden() > 0 ? QAccessible::Button : QAccessible::StaticText;
}

QAccessible::State DiscoverAuthorsDisclosure::accessibleState() const {
  QAccessible::State state;
  // A line that cannot open reports none of these states, in keeping with its static text role.
  if (hidden() > 0) state.expanded = _expanded, state.collapsed = !_expanded, state.expandable = true;
  return state;
}

QString discoverAuthorsAccessibleName(const QList<QString>& authors, const QString& fallback, int limit,
                                      bool expanded) {
  const QString all = QStringList(authors).join(QStringLiteral(", "));
  // This is the same condition as hidden() <= 0, written for a function that has no widget to ask.
  if (authors.size() <= limit) return authors.isEmpty() ? fallback : all;
  if (expanded) return QStringLiteral("Show fewer authors: ") + all;
  return QStringLiteral("Show all %1 authors: ").arg(authors.size()) + all;
}

QString DiscoverAuthorsDisclosure::accessibleFallbackName() const {
  return discoverAuthorsAccessibleName(_authors, _fallback, _limit, _expanded);
}

void DiscoverAuthorsDisclosure::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // The accent on hover marks a line that can be pressed, so the plain line does not react.
  const QColor ink = hidden() > 0 && isHovered() ? t.accent : t.inkSecondary;
  const auto style = type().sans(_size, {.colour = ink});
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  const QRectF area = QRectF(rect()).adjusted(s.authorsPadX, s.authorsPadY, -s.authorsPadX, -s.authorsPadY);
  if (focusShown())
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, Qt::transparent, t.accent);
  if (hidden() > 0 && !_expanded) {
    const QString more = QStringLiteral(" +") + QString::number(hidden());
    const auto moreStyle =
        type().sans(_size, {.colour = t.accent, .weight = kDiscoverDetailParts.mediumWeight});

    const double moreWidth = textWidth(more, moreStyle) + 1;
    const QString first = QStringList(_authors.mid(0, _limit)).join(QStringLiteral(", "));
    // The count's width is set aside first: in an area 200 wide with a count of 24, the names get
    // at most 176, so the count stays in view.
    const double firstWidth = std::min(area.width() - moreWidth, textWidth(first, style) + 1);
    paintText(painter, QRectF(area.left(), area.top(), firstWidth, area.height()), first, style,
              {.wrap = false});
    paintText(painter, QRectF(area.left() + firstWidth, area.top(), moreWidth, area.height()), more,
              moreStyle, {.wrap = false});
    return;
  }
  // Reached when open or when nothing is hidden; only the open form may wrap, to match
  // heightForWidth.
  paintText(painter, area, shownText(), style, {.wrap = _expanded});
}

void DiscoverAuthorsDisclosure::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

void DiscoverAuthorsDisclosure::keyPressEvent(QKeyEvent* event) {
  // Without hidden names the keys are not consumed and pass on to the base class.
  if (hidden() > 0 &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    toggle();
    return;
  }
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_discover_authors_disclosure.cpp"
