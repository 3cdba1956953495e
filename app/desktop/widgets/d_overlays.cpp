/*
 * Shows dialogs and drop-down menus over a window, both through a ModalRoute that reports when it
 * finishes. A dialog builder receives the open route, returns the content, and the awaiting
 * coroutine resumes with whatever value the route was closed with. A menu keeps its items and
 * options in DMenu, while DMenuPanel turns them into a list of positioned entries that painting,
 * hit testing and keyboard focus share. Those entries are stored unscrolled, and the scroll offset
 * is subtracted when they are read. A choice made by mouse, key or screen reader returns to
 * DMenu::chosen, which closes the menu before it runs the action.
 */
#include "desktop/widgets/d_overlays.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "design/paint.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// --- DDialog ---------------------------------------------------------------------------------

DDialog::DDialog(const QString& title, QWidget* body, QList<QWidget*> actions, double width, QMargins padding,
                 QWidget* parent)
    : KitWidget(parent), _body(body), _hasFooter(!actions.isEmpty()) {
  // Rounds up so that a fractional width never cuts the content short: 300.5 becomes 301.
  setFixedWidth(int(std::ceil(width)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding);
  // No size constraint: the layout keeps the fixed width (a minimum-size
  // constraint would shrink the panel to its content's narrowest width).
  column->setSpacing(0);
  auto* heading = new TextLabel(
      title, [](const QuorvelType& t) { return t.sans(18, {.weight = 600}); }, this);
  heading->setObjectName(QStringLiteral("title"));
  heading->setAccessibleRole(QAccessible::Heading);
  column->addWidget(heading);
  if (body) column->addWidget(body);
  if (_hasFooter) {
    // The gap belongs to the footer, so a dialog without actions ends at its body plus the bottom
    // padding.
    column->addSpacing(20);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    // The stretch takes the spare width on the left and pushes the actions to the right padding
    // edge.
    footer->addStretch(1);
    for (QWidget* action : actions) footer->addWidget(action);
    column->addLayout(footer);
  }
  setAccessibleName(title);
}

void DDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBox(painter, QRectF(rect()), tokens().radii.dialog, tokens().surface);
}

QCoro::Task<std::optional<QVariant>> showDDialogRoute(QWidget* context, DialogBuilder builder,
                                                      bool dismissible) {
  // The route is opened before the content exists because the builder needs it: its buttons close
  // the dialog through this route. A QCoro task starts running at the call, so route and content
  // are in place when the caller gets the task back, and it suspends at the result.
  ModalRoute* route = ModalRoute::open(context, dismissible);
  QWidget* content = builder(*route);
  route->setContent(content);
  // Content of another type gets no shadow here, since the shadow is meant to follow the frame
  // that DDialog paints.
  if (qobject_cast<DDialog*>(content)) route->setContentShadow(QuorvelTokens::of(route).shadows.modal, 12);
  co_return co_await route->result();
}

QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                bool danger, double width) {
  // Capturing by reference works because the parameters are taken by value and live in this
  // coroutine's frame, which stays alive while it awaits showDDialog below. Taking them by
  // reference in the signature would leave them dangling once the caller's temporaries are gone.
  auto dialog = [&](ModalRoute& route) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 10, 0, 0);
    column->addWidget(new TextLabel(message, [](const QuorvelType& t) {
      return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.55});
    }));
    const auto sized = [](DButton* button) {
      button->setHeight(36);
      button->setFontSize(13);
      button->setIconSize(14);
      button->setHorizontalInset(14);
      return button;
    };
    // The buttons hold a guarded pointer, so a click that arrives after the route is destroyed
    // does nothing.
    QPointer<ModalRoute> target(&route);
    auto* cancel = sized(new DButton(QStringLiteral("Cancel"), [target] {
      if (target) target->closeWith(false);
    }));
    auto* confirm = sized(new DButton(confirmLabel, [target] {
      if (target) target->closeWith(true);
    }));
    confirm->setVariant(danger ? DButtonVariant::danger : DButtonVariant::primary);
    // Cancel comes first in the list, so the confirming button ends up at the far right.
    return new DDialog(title, body, {cancel, confirm}, width);
  };
  const auto result = co_await showDDialog<bool>(context, dialog);
  // Cancel stores false, while Escape and the barrier close the route with no value. Both come out
  // as false here, so the caller cannot tell them apart.
  co_return result.value_or(false);
}

// --- DMenu -----------------------------------------------------------------------------------

namespace {
constexpr double kPanelPadding = 4;
constexpr double kBorder = 1;
constexpr double kRowHeight = 32;
// 4 above the line, 1 for the line, 4 below. Painting draws it at an offset of 4, so the two must
// change together.
constexpr double kRuleHeight = 9;
// 6 above the label, 12 for its line and 4 below, 22 in all.
constexpr double kSectionHeight = 6 + 12 + 4;
// A described row: its label, then the description below it.
constexpr double kDescribedPadding = 8;
constexpr double kDescriptionGap = 2;

// Shared by rowHeight and paintEvent. Measuring with one style and painting with another would let
// the label run into the description.
QuorvelTextStyle menuLabelStyle(const QuorvelType& scale, const DMenuItem& item, const QColor& ink) {
  return scale.sans(13, {.colour = ink, .weight = item.description.isEmpty() ? 400 : 600});
}

QuorvelTextStyle menuDescriptionStyle(const QuorvelType& scale, const QColor& ink) {
  return scale.sans(11.5, {.colour = ink, .height = 1.35});
}
}  // namespace

// The section label sits in its own field and gets its own entry in the panel. Setting divider
// makes the item unchoosable, so focus and clicks pass it by.
DMenuItem DMenuItem::rule(const QString& sectionLabel) {
  DMenuItem item;
  item.divider = true;
  item.sectionLabel = sectionLabel;
  return item;
}

DMenuDivider::DMenuDivider(QWidget* parent) : KitWidget(parent) { setFixedHeight(9); }

void DMenuDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 4, width(), 1), tokens().border);
}

DMenu::DMenu(QList<DMenuItem> items, Options options, QObject* parent)
    : QObject(parent), _items(std::move(items)), _options(std::move(options)) {}

// The panel keeps a plain pointer to this menu, so an open route must be closed before the menu
// goes. Doing it in the destructor body means the members still exist if the finished handler runs
// now.
DMenu::~DMenu() { close(); }

// An open panel needs no new list handed to it: it reads the items through the menu, and both
// sizeHint and paintEvent rebuild the entries from them.
void DMenu::setItems(QList<DMenuItem> items) {
  _items = std::move(items);
  if (_panel) {
    _panel->updateGeometry();
    _panel->update();
  }
}

// The window's height less 24, but at least 480: a 900 window gives 876 and a 400 window gives
// 480. The result can therefore exceed the window, and open() limits the panel once more.
double DMenu::maxHeight(double windowHeight) { return std::max(480.0, windowHeight - 24); }

void DMenu::open(QWidget* anchor) {
  // A second open while the panel exists is ignored, so a menu has one panel at a time.
  if (_panel || !anchor) return;
  ModalRoute* route = ModalRoute::open(anchor, true, QColor(Qt::transparent));
  _overlay = route;
  auto* panel = new DMenuPanel(this, nullptr);
  _panel = panel;
  // The placement callback outlives this call, so it captures copies and a guarded anchor instead
  // of the menu or a plain pointer.
  QPointer<QWidget> anchorRef(anchor);
  const QPoint offset = _options.alignmentOffset;
  const bool alignRight = _options.alignRight;
  route->setPlacement([anchorRef, offset, alignRight](const QSize& window, QWidget* content) {
    // The limit may exceed a short window; the panel still stays inside it.
    const QSize size(content->sizeHint().width(),
                     int(std::min<double>({double(content->sizeHint().height()),
                                           DMenu::maxHeight(window.height()), double(window.height())})));
    // Stays a default QRect if the anchor is gone. Its right and bottom are -1, so the sums below
    // start from 0 and the panel lands near the window's top left corner.
    QRect anchorRect;
    if (anchorRef) anchorRect = QRect(anchorRef->mapTo(anchorRef->window(), QPoint(0, 0)), anchorRef->size());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. The horizontal offset
    // is subtracted here, so a positive one moves the panel inwards from either side.
    const int rightHung = anchorRect.right() + 1 - offset.x() - size.width();
    int x = alignRight ? rightHung : anchorRect.left() + offset.x();
    int y = anchorRect.bottom() + 1 + offset.y();
    // A menu that would run past the window's right edge hangs from the
    // anchor's right edge instead, so it stays beside its button rather than
    // sliding over the edge (and the scroll bar there).
    if (x + size.width() > window.width()) x = rightHung;
    // The inner max keeps the upper bound from going below 0 when the menu is wider than the
    // window, which std::clamp does not allow. Such a menu starts at the left edge.
    x = std::clamp(x, 0, std::max(0, window.width() - size.width()));
    // Without room below, the panel flips above the anchor with the same gap. If it does not fit
    // there either, it is pushed up from the window's bottom edge: a 400 high panel in a 400 high
    // window with the anchor at 300 gives 300 - 6 - 400, below zero, so y becomes 0.
    if (y + size.height() > window.height()) {
      const int above = anchorRect.top() - offset.y() - size.height();
      y = above >= 0 ? above : std::max(0, window.height() - size.height());
    }
    return QRect(QPoint(x, y), size);
  });
  route->setContent(panel);
  route->setContentShadow(QuorvelTokens::of(route).shadows.popover, 12);
  // Arrow keys, Return and Escape are handled by the panel, so it needs the keyboard focus as soon
  // as it is shown.
  panel->setFocus(Qt::PopupFocusReason);
  connect(route, &ModalRoute::finished, this, [this] {
    // Cleared before the handler runs, so isOpen() is already false there and the handler can open
    // the menu again.
    _panel = nullptr;
    _overlay = nullptr;
    if (_onClose) {
      // The local copy keeps the function alive while it runs, even if it deletes the menu or sets
      // another handler.
      const Action action = _onClose;
      action();
    }
  });
  // Runs last, when the panel is in place and the finished handler is connected, so a handler that
  // closes the menu at once still gets its close notice.
  if (_onOpen) {
    const Action action = _onOpen;
    action();
  }
}

void DMenu::close() {
  // The guarded pointer is null when the menu is not open, so closing twice or before opening does
  // nothing.
  if (auto* route = qobject_cast<ModalRoute*>(_overlay.data())) route->close();
}

void DMenu::toggle(QWidget* anchor) {
  if (isOpen())
    close();
  else
    open(anchor);
}

void DMenu::chosen(int index) {
  // A click on a disabled row or one without an action ends here, and the menu stays open.
  if (index < 0 || index >= _items.size() || !_items.at(index).choosable()) return;
  // Copied before closing, because the close handler may replace the items or delete the menu that
  // holds this one.
  const Action action = _items.at(index).onSelected;
  QPointer<DMenu> self(this);
  close();
  // Closing runs the menu's close handler, which may delete the menu.
  if (self) action();
}

DMenuPanel::DMenuPanel(DMenu* menu, QWidget* parent) : KitWidget(parent), _menu(menu) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would not
  // highlight rows.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The width has to be set before the entries are laid out, because headerHeight wraps the title
  // to width().
  setFixedWidth(int(std::ceil(menu->options().width)));
  layoutEntries();
}

// Must add up to what paintEvent draws for the header. A title line of 17.4 with a caption gives 6
// + 17.4 + 16 + 14 = 53.4, a caption alone gives 26, and neither gives 0, which makes
// layoutEntries skip the header.
double DMenuPanel::headerHeight() const {
  const auto& o = _menu->options();
  if (!o.title.isEmpty()) {
    const auto style = type().sans(12, {.height = 1.45, .weight = 600});
    const double titleHeight =
        measureText(o.title, style, width() - 2 * (kPanelPadding + kBorder) - 24, {.maxLines = 2}).height();
    return 6 + titleHeight + (o.caption.isEmpty() ? 0 : 4 + 12) + 8 + 1 + 5;
  }
  if (!o.caption.isEmpty()) return 8 + 12 + 6;
  return 0;
}

std::pair<double, double> DMenuPanel::rowTextSpan(const DMenuItem& item, double rowLeft,
                                                  double rowWidth) const {
  double x = rowLeft + 12;
  // A checkable menu reserves the mark's column in each row, checked or not, so the labels line
  // up. Otherwise only rows with an icon are indented. In a checkable row 290 wide without
  // trailing text, the text starts at 36 and may run 242.
  if (_menu->options().checkable || !item.icon.isNull()) x += _menu->options().checkable ? 14 + 10 : 15 + 10;
  double right = rowLeft + rowWidth - 12;
  if (!item.trailing.isEmpty()) {
    const auto trailing = type().mono(10, {.height = 1.0});
    right -= textWidth(item.trailing, trailing) + 12;
  }
  // A long trailing text can use up the row, and the width then stops at 0 instead of going
  // negative.
  return {x, std::max(0.0, right - x)};
}

// Must use the same text width, styles and limit of three lines as paintEvent, or the description
// would be cut off or leave a gap. The sum is 8 + label + 2 + description + 8, rounded up.
double DMenuPanel::rowHeight(const DMenuItem& item) const {
  if (item.description.isEmpty()) return kRowHeight;
  const double inner = _menu->options().width - 2 * (kBorder + kPanelPadding);
  const double width = rowTextSpan(item, 0, inner).second;
  const QuorvelType scale = type();
  const double label = menuLabelStyle(scale, item, {}).lineHeight();
  const double description =
      measureText(item.description, menuDescriptionStyle(scale, {}), width, {.maxLines = 3}).height();
  return std::ceil(kDescribedPadding + label + kDescriptionGap + description + kDescribedPadding);
}

// Rebuilds the entries from the menu's current items, with tops measured from the panel's top edge
// before scrolling. Nothing is cached between calls, so a changed item list shows at the next size
// query or paint.
void DMenuPanel::layoutEntries() {
  _entries.clear();
  double y = kBorder + kPanelPadding;
  const double header = headerHeight();
  if (header > 0) {
    _entries.append({Entry::header, -1, y, header});
    y += header;
  }
  const auto& items = _menu->items();
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].divider) {
      _entries.append({Entry::rule, i, y, kRuleHeight});
      y += kRuleHeight;
      // A labelled rule makes two entries with the same item index, 9 and then 22 high, so the row
      // after it starts 31 lower.
      if (!items[i].sectionLabel.isEmpty()) {
        _entries.append({Entry::section, i, y, kSectionHeight});
        y += kSectionHeight;
      }
    } else {
      const double height = rowHeight(items[i]);
      _entries.append({Entry::row, i, y, height});
      y += height;
    }
  }
}

// An empty menu is still 10 high: 5 of border and padding at each end.
double DMenuPanel::contentHeight() const {
  const double last =
      _entries.isEmpty() ? kBorder + kPanelPadding : _entries.last().top + _entries.last().height;
  return last + kPanelPadding + kBorder;
}

QSize DMenuPanel::sizeHint() const {
  // The size is asked for when the route places the panel, which can be before a paint has
  // refreshed the entries, so they are rebuilt here.
  const_cast<DMenuPanel*>(this)->layoutEntries();
  return {int(std::ceil(_menu->options().width)), int(std::ceil(contentHeight()))};
}

// The index is a position in the menu's items, with rules counted. A rule or an unknown index
// gives an empty rectangle, and a row scrolled out of view gives one outside the panel.
QRectF DMenuPanel::rowRect(int index) const {
  for (const auto& entry : _entries) {
    if (entry.kind == Entry::row && entry.item == index) {
      const double inset = kBorder + kPanelPadding;
      return {inset, entry.top - _scroll, width() - 2 * inset, entry.height};
    }
  }
  return {};
}

// Gives -1 over the header, rules, section labels and padding.
int DMenuPanel::rowAt(QPointF point) const {
  for (const auto& entry : _entries) {
    if (entry.kind != Entry::row) continue;
    if (rowRect(entry.item).contains(point)) return entry.item;
  }
  return -1;
}

QString DMenuPanel::accessibleFallbackName() const {
  const auto& o = _menu->options();
  return o.title.isEmpty() ? o.caption : o.title;
}

// Translates between the two numberings: accessibility counts rows alone, while the menu counts
// rules too. Items of row, row, rule, row give {0, 1, 3}, so accessible index 2 is item 3.
QList<int> DMenuPanel::rowItems() const {
  QList<int> rows;
  const auto& items = _menu->items();
  for (int i = 0; i < items.size(); ++i)
    if (!items.at(i).divider) rows.append(i);
  return rows;
}

int DMenuPanel::accessibleItemCount() const { return int(rowItems().size()); }

AccessibleItem DMenuPanel::accessibleItem(int index) const {
  // An index past the end yields -1 and then an empty description, as the list may have shrunk
  // since the caller counted it.
  const int item = rowItems().value(index, -1);
  if (item < 0) return {};
  const DMenuItem& entry = _menu->items().at(item);
  AccessibleItem part;
  part.name = entry.label;
  part.description = entry.description;
  part.role = QAccessible::MenuItem;
  part.state.disabled = !entry.choosable();
  part.state.focused = item == _focus;
  part.state.selected = entry.current;
  part.state.checkable = _menu->options().checkable && entry.checkable;
  part.state.checked = part.state.checkable && entry.checked;
  part.rect = rowRect(item).toAlignedRect();
  return part;
}

void DMenuPanel::activateAccessibleItem(int index) {
  const int item = rowItems().value(index, -1);
  // Goes through chosen() like a click, so disabled rows are refused here too.
  if (item >= 0) _menu->chosen(item);
}

void DMenuPanel::paintEvent(QPaintEvent*) {
  layoutEntries();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const auto scale = type();
  const QRectF box(rect());
  paintBox(painter, box, 12, t.surface, t.borderStrong);
  // Keeps scrolled rows off the border. The inner radius is the outer 12 less the 1 pixel border.
  painter.setClipPath(roundedPath(box.adjusted(kBorder, kBorder, -kBorder, -kBorder), 11));
  const auto& o = _menu->options();
  const auto& items = _menu->items();
  const double inset = kBorder + kPanelPadding;
  const double innerWidth = width() - 2 * inset;
  const auto mono = [&](const QColor& colour) {
    return scale.mono(10, {.colour = colour, .height = 1.2, .letterSpacing = 0.08, .weight = 600});
  };
  for (const auto& entry : _entries) {
    const double top = entry.top - _scroll;
    switch (entry.kind) {
      case Entry::header: {
        if (!o.title.isEmpty()) {
          const auto style = scale.sans(12, {.height = 1.45, .weight = 600});
          const QRectF titleRect(inset + 12, top + 6, innerWidth - 24, entry.height);
          const QSizeF titleSize = measureText(o.title, style, titleRect.width(), {.maxLines = 2});
          paintText(painter, titleRect, o.title, style, {.maxLines = 2});
          if (!o.caption.isEmpty())
            paintText(painter, QRectF(inset + 12, top + 6 + titleSize.height() + 4, innerWidth - 24, 12),
                      o.caption.toUpper(), mono(t.inkTertiary), {.wrap = false});
          // Counted from the entry's bottom, matching the 8 + 1 + 5 that headerHeight adds after
          // the text.
          painter.fillRect(QRectF(inset, top + entry.height - 5 - 1, innerWidth, 1), t.fill);
        } else {
          paintText(painter, QRectF(inset + 12, top + 8, innerWidth - 24, 12), o.caption.toUpper(),
                    mono(t.inkTertiary), {.wrap = false});
        }
        break;
      }
      case Entry::rule:
        painter.fillRect(QRectF(inset, top + 4, innerWidth, 1), t.border);
        break;
      case Entry::section:
        paintText(painter, QRectF(inset + 12, top + 6, innerWidth - 24, 12),
                  items[entry.item].sectionLabel.toUpper(), mono(t.inkTertiary), {.wrap = false});
        break;
      case Entry::row: {
        const DMenuItem& item = items[entry.item];
        const QRectF row(inset, top, innerWidth, entry.height);
        // The current row keeps its fill even when it is disabled, while focus shows on choosable
        // rows only.
        const bool highlighted = (item.choosable() && entry.item == _focus) || item.current;
        if (highlighted) paintBox(painter, row, 8, t.fill);
        // Disabled wins over danger, so an unavailable delete is faint and not red.
        const QColor ink = !item.enabled ? t.inkFaint : (item.danger ? t.danger : t.ink);
        const bool described = !item.description.isEmpty();
        const QuorvelTextStyle labelStyle = menuLabelStyle(scale, item, ink);
        // A described row's marks sit on its label's line, not its middle.
        const double markY =
            described ? row.top() + kDescribedPadding + labelStyle.lineHeight() / 2 : row.center().y();
        const double x = row.left() + 12;
        // In a checkable menu the mark's place holds the check, or for an
        // action below the choices its icon.
        if (o.checkable && item.checked) {
          paintIcon(painter, QRectF(x, markY - 7, 14, 14), icons::check, 13,
                    item.enabled ? t.accentHover : t.inkFaint);
        } else if (!item.icon.isNull() && (!o.checkable || !item.checkable)) {
          const QColor iconColour = !item.enabled ? t.inkFaint : (item.danger ? t.danger : t.inkSecondary);
          paintIcon(painter, QRectF(x, markY - 7.5, 15, 15), item.icon, 15, iconColour);
        }
        // The same span that rowHeight measured with, so the description wraps into the lines it
        // was given.
        const auto [textLeft, textWidth_] = rowTextSpan(item, row.left(), row.width());
        if (!item.trailing.isEmpty()) {
          const auto trailing =
              scale.mono(10, {.colour = item.enabled ? t.inkTertiary : t.inkFaint, .height = 1.0});
          const double w = textWidth(item.trailing, trailing);
          const double right = row.right() - 12;
          // In a described row the box is twice as tall as the distance from the row's top to the
          // mark, so its vertical centre falls on the label's line. With a label line of 16 the
          // mark is at 8 + 8 = 16 and the box is 32 high.
          paintText(painter,
                    QRectF(right - w, row.top(), w + 1, described ? 2 * (markY - row.top()) : row.height()),
                    item.trailing, trailing, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        }
        if (!described) {
          paintText(painter, QRectF(textLeft, row.top(), textWidth_, row.height()), item.label, labelStyle,
                    {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
          break;
        }
        const double labelTop = row.top() + kDescribedPadding;
        paintText(painter, QRectF(textLeft, labelTop, textWidth_, labelStyle.lineHeight()), item.label,
                  labelStyle, {.wrap = false});
        const double descriptionTop = labelTop + labelStyle.lineHeight() + kDescriptionGap;
        paintText(painter,
                  QRectF(textLeft, descriptionTop, textWidth_,
                         row.bottom() - kDescribedPadding - descriptionTop + 1),
                  item.description, menuDescriptionStyle(scale, item.enabled ? t.inkTertiary : t.inkFaint),
                  {.maxLines = 3});
        break;
      }
    }
  }
}

void DMenuPanel::mouseMoveEvent(QMouseEvent* event) {
  // Hovering a row gives it focus.
  const int row = rowAt(event->position());
  // Mouse and keyboard share one focus index, so the arrow keys continue from the hovered row.
  // Over an inert row or a rule it becomes -1.
  const int focus = row >= 0 && _menu->items().at(row).choosable() ? row : -1;
  if (focus != _focus) {
    _focus = focus;
    update();
  }
  setCursor(focus >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DMenuPanel::leaveEvent(QEvent* event) {
  // Leaving also drops a focus set by keys, and the next Down starts again from the first
  // choosable row.
  _focus = -1;
  update();
  KitWidget::leaveEvent(event);
}

// Accepting stops Qt from passing the press on to the parent widget, and makes this panel the
// receiver of the matching release.
void DMenuPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DMenuPanel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  // The row under the release counts, not the one pressed, so dragging off the rows before letting
  // go chooses nothing.
  const int row = rowAt(event->position());
  if (row >= 0) _menu->chosen(row);
}

// Steps past rows that cannot be chosen. With no focus, Down starts at the first item and Up at
// the last. Running off either end leaves the focus where it was, and the guard limits the search
// to one pass over the items.
void DMenuPanel::moveFocus(int delta) {
  const auto& items = _menu->items();
  int index = _focus;
  for (int guard = 0; guard < items.size(); ++guard) {
    index = index < 0 ? (delta > 0 ? 0 : int(items.size()) - 1) : index + delta;
    if (index < 0 || index >= items.size()) return;  // no wrap at the ends
    if (items.at(index).choosable()) {
      _focus = index;
      // Keep the focused row in view.
      const QRectF row = rowRect(index);
      // Scrolls by just the part that is out of view. In a panel 400 high the visible area ends at
      // 395, so a row from 389 to 421 adds 26 to the scroll.
      if (row.top() < kBorder + kPanelPadding) _scroll -= kBorder + kPanelPadding - row.top();
      if (row.bottom() > height() - kBorder - kPanelPadding)
        _scroll += row.bottom() - (height() - kBorder - kPanelPadding);
      update();
      return;
    }
  }
}

void DMenuPanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down:
      moveFocus(+1);
      break;
    case Qt::Key_Up:
      moveFocus(-1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Without a focused row the key is still accepted but chooses nothing.
      if (_focus >= 0) _menu->chosen(_focus);
      break;
    case Qt::Key_Escape:
      _menu->close();
      break;
    default:
      KitWidget::keyPressEvent(event);
      // Returns before the accept below, so the base class decides what happens to other keys.
      return;
  }
  event->accept();
}

void DMenuPanel::wheelEvent(QWheelEvent* event) {
  const double overflow = std::max(0.0, contentHeight() - height());
  // A usual wheel notch reports 120, which moves the list by 30 pixels. Turning the wheel up gives
  // a positive delta and so lowers the offset. When the content fits, the range is 0 to 0 and the
  // list stays put.
  _scroll = std::clamp(_scroll - event->angleDelta().y() / 4.0, 0.0, overflow);
  update();
  event->accept();
}

}  // namespace quorvel

#include "moc_d_overlays.cpp"
