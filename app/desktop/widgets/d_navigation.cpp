#include "desktop/widgets/d_navigation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

QuorvelTextStyle pillStyle(const QuorvelType& type) { return type.mono(10, {.height = 1.6}); }

}  // namespace

// --- CountPill ---------------------------------------------------------------------------------

CountPill::CountPill(std::optional<QString> text, int count, QWidget* parent)
    : KitWidget(parent), _text(std::move(text)), _count(count) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSizeF CountPill::measure(const QuorvelType& type, const QString& text) {
  const auto style = pillStyle(type);
  return {6 + textWidth(text, style) + 6, 1 + style.lineHeight() + 1};
}

void CountPill::paint(QPainter& painter, const QRectF& box, const QuorvelType& type, const QString& text) {
  paintBox(painter, box, 12, type.tokens().fill);
  paintText(painter, box, text, pillStyle(type), {.alignment = Qt::AlignCenter, .wrap = false});
}

QSize CountPill::sizeHint() const { return measure(type(), shown()).toSize() + QSize(1, 0); }

void CountPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), type(), shown());
}

// --- SideNav ---------------------------------------------------------------------------------

namespace {
constexpr double kNavRowHeight = 36;
constexpr double kNavRowGap = 2;
}  // namespace

class SideNavBase::List final : public KitWidget {
 public:
  explicit List(SideNavBase* nav) : KitWidget(nav), _nav(nav) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  [[nodiscard]] QSize sizeHint() const override {
    const int n = _nav->count();
    return {100, int(n * kNavRowHeight + std::max(0, n - 1) * kNavRowGap)};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] int accessibleItemCount() const override { return _nav->count(); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override {
    AccessibleItem item;
    item.name = _nav->_items.at(index).label;
    item.role = QAccessible::ListItem;
    item.state.selectable = true;
    item.state.selected = index == _nav->_selected;
    item.state.focusable = true;
    item.state.focused = hasFocus() && index == _nav->_focus;
    item.rect = _nav->rowRect(index).toAlignedRect();
    return item;
  }
  void activateAccessibleItem(int index) override { _nav->select(index); }

  int rowAt(QPointF point) const {
    for (int i = 0; i < _nav->count(); ++i)
      if (_nav->rowRect(i).contains(point)) return i;
    return -1;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto t = type();
    for (int i = 0; i < _nav->count(); ++i) {
      const QRectF row = _nav->rowRect(i);
      paintBox(painter, row, 8, _nav->_fills[i].value());
      const bool selected = i == _nav->_selected;
      const QColor ink = selected ? t.tokens().ink : t.tokens().inkSecondary;
      const auto& item = _nav->_items.at(i);
      double x = row.left() + 11;
      if (!item.icon.isNull()) {
        paintIcon(painter, QRectF(x, row.center().y() - 7.5, 15, 15), item.icon, 15, ink);
        x += 15 + 11;
      }
      paintText(painter, QRectF(x, row.top(), row.right() - 11 - x, row.height()), item.label,
                t.sans(13, {.colour = ink, .weight = 500}),
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const int row = rowAt(event->position());
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (row != _nav->_hovered) {
      _nav->_hovered = row;
      _nav->refresh();
    }
  }
  void leaveEvent(QEvent* event) override {
    _nav->_hovered = -1;
    _nav->refresh();
    KitWidget::leaveEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    const int row = rowAt(event->position());
    if (event->button() == Qt::LeftButton && row >= 0) _nav->select(row);
  }
  void focusInEvent(QFocusEvent* event) override {
    if (_nav->_focus < 0) _nav->_focus = _nav->_selected;
    KitWidget::focusInEvent(event);
    _nav->refresh();
  }
  void focusOutEvent(QFocusEvent* event) override {
    KitWidget::focusOutEvent(event);
    _nav->refresh();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int n = _nav->count();
    switch (event->key()) {
      case Qt::Key_Down:
        _nav->step(+1);
        break;
      case Qt::Key_Up:
        _nav->step(-1);
        break;
      case Qt::Key_Home:
        if (n > 0) _nav->select(0);
        break;
      case Qt::Key_End:
        if (n > 0) _nav->select(n - 1);
        break;
      default:
        if (isActivationKey(event) && _nav->_focus >= 0) {
          _nav->select(_nav->_focus);
          break;
        }
        KitWidget::keyPressEvent(event);
        return;
    }
    event->accept();
  }

 private:
  SideNavBase* _nav;
};

SideNavBase::SideNavBase(const QString& title, const QString& subtitle, QWidget* footer, double width,
                         QWidget* parent)
    : KitWidget(parent) {
  setFixedWidth(int(std::ceil(width)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = new TextLabel(
      title,
      [](const QuorvelType& t) { return t.serif(20, {.height = 1.3, .letterSpacing = -0.2, .weight = 600}); },
      this);
  heading->setAccessibleName(title);
  heading->setAccessibleRole(QAccessible::Heading);
  column->addWidget(heading);
  column->addSpacing(4);
  column->addWidget(new TextLabel(
      subtitle,
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary, .height = 1.5}); },
      this));
  column->addSpacing(16);
  _list = new List(this);
  column->addWidget(_list);
  if (footer) {
    column->addSpacing(16);
    footer->setParent(this);
    column->addWidget(footer);
  }
  column->addStretch(1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
}

QWidget* SideNavBase::list() const { return _list; }

QRectF SideNavBase::rowRect(int index) const {
  return {0, index * (kNavRowHeight + kNavRowGap), double(_list->width()), kNavRowHeight};
}

void SideNavBase::setItemViews(QList<Item> items) {
  _items = std::move(items);
  while (_fills.size() < _items.size()) _fills.append(Tween<QColor>(Millis(150)));
  while (_fills.size() > _items.size()) _fills.removeLast();
  if (_focus >= count()) _focus = count() - 1;
  if (_hovered >= count()) _hovered = -1;
  _list->updateGeometry();
  refresh();
}

void SideNavBase::setSelectedIndex(int index) {
  _selected = index;
  refresh();
}

void SideNavBase::select(int index) {
  if (index < 0 || index >= count()) return;
  _focus = index;
  if (!_list->hasFocus()) _list->setFocus(Qt::OtherFocusReason);
  _list->notifyAccessibleItemFocus(index);
  refresh();
  if (!isCurrent(index) && _choose) {
    const auto choose = _choose;
    choose(index);
  }
}

void SideNavBase::step(int delta) {
  const int n = count();
  if (n == 0) return;
  select(((_selected + delta + n) % n + n) % n);
}

void SideNavBase::refresh() {
  // Only the current item's row is a Tab stop; with no match there is none.
  _list->setFocusPolicy(_selected >= 0 ? Qt::StrongFocus : Qt::ClickFocus);
  const auto& t = tokens();
  const bool focused = _list->focusShown();
  for (int i = 0; i < count(); ++i) {
    const QColor fill =
        i == _selected ? t.fillStrong
                       : ((i == _hovered || (focused && i == _focus)) ? t.fill : QColor(Qt::transparent));
    animate(_fills[i], fill);
  }
  _list->update();
}

void SideNavBase::themeChanged() {
  // A new theme is no interaction: the rows take its fills at once, or the
  // selected row would keep the old theme's fill until the pointer passed.
  refresh();
  for (Tween<QColor>& fill : _fills) fill.jumpTo(fill.target());
}

// --- UnderlineTabs -----------------------------------------------------------------------------

namespace {
constexpr double kTabGap = 2;
QuorvelTextStyle tabStyle(const QuorvelType& type, const QColor& colour) {
  return type.sans(13, {.colour = colour, .height = 1.5, .weight = 500});
}
}  // namespace

class UnderlineTabsBase::Strip final : public KitWidget {
 public:
  explicit Strip(UnderlineTabsBase* bar) : KitWidget(nullptr), _bar(bar) { setMouseTracking(true); }
  [[nodiscard]] double tabWidth(int index) const {
    const auto t = type();
    const auto& tab = _bar->_tabs.at(index);
    double w = 13 + textWidth(tab.label, tabStyle(t, QColor())) + 13;
    if (!tab.icon.isNull()) w += 15 + 7;
    if (tab.pill) w += 7 + CountPill::measure(t, *tab.pill).width();
    return w;
  }
  [[nodiscard]] QSize sizeHint() const override {
    double w = 0;
    for (int i = 0; i < _bar->count(); ++i) w += tabWidth(i) + (i > 0 ? kTabGap : 0);
    return {int(std::ceil(w)), int(std::ceil(9 + 13 * 1.5 * type().textScale() + 9))};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }
  [[nodiscard]] int accessibleItemCount() const override { return _bar->count(); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override {
    const auto& tab = _bar->_tabs.at(index);
    AccessibleItem item;
    item.name = tab.pill ? tab.label + QStringLiteral(", ") + *tab.pill : tab.label;
    item.role = QAccessible::PageTab;
    item.state.selectable = tab.enabled;
    item.state.selected = index == _bar->_selected;
    item.state.focusable = tab.enabled;
    item.state.focused = hasFocus() && index == _bar->_focus;
    item.state.disabled = !tab.enabled;
    item.rect = _bar->tabRect(index).toAlignedRect();
    return item;
  }
  void activateAccessibleItem(int index) override { _bar->select(index); }
  int tabAt(QPointF point) const {
    for (int i = 0; i < _bar->count(); ++i)
      if (_bar->tabRect(i).contains(point)) return i;
    return -1;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto t = type();
    const auto& k = t.tokens();
    const bool focused = focusShown();
    for (int i = 0; i < _bar->count(); ++i) {
      const auto& tab = _bar->_tabs.at(i);
      const QRectF box = _bar->tabRect(i);
      const bool selected = i == _bar->_selected;
      QColor ink = k.inkTertiary;
      if (selected)
        ink = k.accentHover;
      else if (tab.enabled && (i == _bar->_hovered || (focused && i == _bar->_focus)))
        ink = k.ink;
      painter.save();
      painter.setOpacity(tab.enabled ? 1.0 : 0.45);
      if (selected) painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), k.accent);
      double x = box.left() + 13;
      if (!tab.icon.isNull()) {
        paintIcon(painter, QRectF(x, box.center().y() - 7.5, 15, 15), tab.icon, 15, ink);
        x += 15 + 7;
      }
      const auto style = tabStyle(t, ink);
      const double labelWidth = textWidth(tab.label, style);
      paintText(painter, QRectF(x, box.top(), labelWidth + 1, box.height()), tab.label, style,
                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
      x += labelWidth;
      if (tab.pill) {
        const QSizeF pill = CountPill::measure(t, *tab.pill);
        CountPill::paint(painter, QRectF(QPointF(x + 7, box.center().y() - pill.height() / 2), pill), t,
                         *tab.pill);
      }
      painter.restore();
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const int tab = tabAt(event->position());
    if (tab >= 0)
      setCursor(_bar->_tabs.at(tab).enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    else
      unsetCursor();
    if (tab != _bar->_hovered) {
      _bar->_hovered = tab;
      update();
    }
  }
  void leaveEvent(QEvent* event) override {
    _bar->_hovered = -1;
    update();
    KitWidget::leaveEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    const int tab = tabAt(event->position());
    if (event->button() == Qt::LeftButton && tab >= 0 && _bar->_tabs.at(tab).enabled) _bar->select(tab);
  }
  void focusInEvent(QFocusEvent* event) override {
    _bar->_focus = _bar->_selected;
    KitWidget::focusInEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Right:
        _bar->step(+1);
        break;
      case Qt::Key_Left:
        _bar->step(-1);
        break;
      case Qt::Key_Home:
        _bar->selectEnd(false);
        break;
      case Qt::Key_End:
        _bar->selectEnd(true);
        break;
      default:
        if (isActivationKey(event) && _bar->_focus >= 0 && _bar->_tabs.at(_bar->_focus).enabled) {
          _bar->select(_bar->_focus);
          break;
        }
        KitWidget::keyPressEvent(event);
        return;
    }
    event->accept();
  }

 private:
  UnderlineTabsBase* _bar;
};

// Clips the strip and scrolls it by whole tabs. A free scroll offset (what a
// scroll area keeps) leaves the tab at the left edge cut in half after a
// scroll to a tab further right; here the strip is only ever placed at a
// tab's left edge, and a wheel turn steps by one tab.
class UnderlineTabsBase::Viewport final : public QWidget {
 public:
  explicit Viewport(UnderlineTabsBase* bar) : QWidget(bar), _bar(bar) {}
  [[nodiscard]] QSize sizeHint() const override { return _bar->_strip->sizeHint(); }
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, _bar->_strip->sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _bar->placeStrip(_bar->_placedFor);
  }
  void wheelEvent(QWheelEvent* event) override {
    const QPoint delta = event->angleDelta();
    const int along = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    _wheel += along;
    const int steps = _wheel / QWheelEvent::DefaultDeltasPerStep;
    _wheel -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0) _bar->scrollByTabs(-steps);
    event->accept();
  }

 private:
  UnderlineTabsBase* _bar;
  int _wheel = 0;
};

UnderlineTabsBase::UnderlineTabsBase(QWidget* trailing, QWidget* parent) : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 1);
  row->setSpacing(0);
  _viewport = new Viewport(this);
  _viewport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _viewport->setMinimumWidth(0);
  _strip = new Strip(this);
  _strip->setParent(_viewport);
  row->addWidget(_viewport, 1);
  _more = new DIconButton(
      icons::chevronDown, QStringLiteral("More tabs"), [this] { toggleMoreMenu(); }, this);
  _more->setObjectName(QStringLiteral("tabs-more"));
  _more->setButtonSize(28);
  _more->setIconSize(15);
  _more->hide();
  row->addWidget(_more, 0, Qt::AlignVCenter);
  _moreMenu = new DMenu({}, {.width = 200, .checkable = true}, this);
  if (trailing) {
    trailing->setParent(this);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<int> UnderlineTabsBase::hiddenTabs() const {
  QList<int> hidden;
  const double left = _offset;
  const double right = left + _viewport->width();
  for (int i = 0; i < count(); ++i) {
    const QRectF box = tabRect(i);
    if (box.left() < left - 0.5 || box.right() > right + 0.5) hidden.append(i);
  }
  return hidden;
}

void UnderlineTabsBase::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  updateOverflow();
}

void UnderlineTabsBase::updateOverflow() {
  // Whether the strip fits is judged against the whole row, not the scroll
  // area, whose width already shrinks by the button while it is shown.
  int room = contentsRect().width();
  if (const auto* trailing = layout()->count() > 2 ? layout()->itemAt(2)->widget() : nullptr)
    room -= trailing->isVisible() ? trailing->width() : 0;
  const bool overflows = _strip->sizeHint().width() > room;
  if (!overflows && _moreMenu->isOpen()) _moreMenu->close();
  if (_more->isVisibleTo(this) != overflows) _more->setVisible(overflows);
}

void UnderlineTabsBase::toggleMoreMenu() {
  if (_moreMenu->isOpen()) {
    _moreMenu->close();
    return;
  }
  QList<DMenuItem> items;
  for (const int index : hiddenTabs()) {
    const auto& tab = _tabs.at(index);
    DMenuItem item;
    item.label = tab.label;
    item.icon = tab.icon;
    item.trailing = tab.pill.value_or(QString());
    item.enabled = tab.enabled;
    item.checked = index == _selected;
    item.onSelected = [this, index] { select(index); };
    items.append(std::move(item));
  }
  if (items.isEmpty()) return;
  _moreMenu->setItems(std::move(items));
  _moreMenu->open(_more);
}

QWidget* UnderlineTabsBase::strip() const { return _strip; }

QWidget* UnderlineTabsBase::viewport() const { return _viewport; }

double UnderlineTabsBase::lastOffset() const {
  // The first tab from which every later tab fits: scrolling further would
  // only show empty bar.
  const double total = _strip->sizeHint().width();
  const double room = _viewport->width();
  for (int i = 0; i < count(); ++i) {
    const double left = tabRect(i).left();
    if (total - left <= room + 0.5) return left;
  }
  return count() > 0 ? tabRect(count() - 1).left() : 0;
}

void UnderlineTabsBase::placeStrip(int current) {
  if (current >= 0 && current < count()) {
    // As far left as the current tab allows: the first tab edge from which
    // it shows whole (its own edge when it is wider than the bar). Decided by
    // the tab and the width alone, so a narrow first layout leaves nothing
    // behind once the bar has its room.
    const QRectF box = tabRect(current);
    const double room = _viewport->width();
    _offset = box.left();
    for (int i = 0; i < current; ++i) {
      const double left = tabRect(i).left();
      if (box.right() - left <= room + 0.5) {
        _offset = left;
        break;
      }
    }
    _placedFor = current;
  }
  _offset = std::clamp(_offset, 0.0, std::max(lastOffset(), 0.0));
  const int height = _strip->sizeHint().height();
  _strip->setGeometry(-int(std::lround(_offset)), 0, std::max(_strip->sizeHint().width(), 1), height);
}

void UnderlineTabsBase::scrollByTabs(int steps) {
  if (count() == 0) return;
  int first = 0;  // the tab at the left edge now
  while (first + 1 < count() && tabRect(first + 1).left() <= _offset + 0.5) ++first;
  const int target = std::clamp(first + steps, 0, count() - 1);
  _offset = tabRect(target).left();
  placeStrip(-1);
}

QRectF UnderlineTabsBase::tabRect(int index) const {
  double x = 0;
  for (int i = 0; i < index; ++i) x += _strip->tabWidth(i) + kTabGap;
  return {x, 0, _strip->tabWidth(index), double(_strip->height())};
}

void UnderlineTabsBase::setTabViews(QList<Tab> tabs) {
  _tabs = std::move(tabs);
  if (_focus >= count()) _focus = count() - 1;
  if (_hovered >= count()) _hovered = -1;
  refresh();
}

void UnderlineTabsBase::setSelectedIndex(int index) {
  _selected = index;
  refresh();
}

void UnderlineTabsBase::refresh() {
  const bool stop = _selected >= 0 && _tabs.at(_selected).enabled;
  _strip->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
  _viewport->setFixedHeight(_strip->sizeHint().height());
  updateOverflow();
  // A new badge or count keeps where the user scrolled the strip to; a new
  // current tab is brought into sight.
  placeStrip(_selected != _placedFor ? _selected : -1);
  updateGeometry();
  _strip->update();
  update();
}

void UnderlineTabsBase::select(int index) {
  if (index < 0 || index >= count() || !_tabs.at(index).enabled) return;
  _focus = index;
  if (!_strip->hasFocus()) _strip->setFocus(Qt::OtherFocusReason);
  placeStrip(index);  // the caller may not take the choice yet
  _strip->notifyAccessibleItemFocus(index);
  _strip->update();
  if (!isCurrent(index) && _choose) {
    const auto choose = _choose;
    choose(index);
  }
}

void UnderlineTabsBase::step(int delta) {
  QList<int> enabled;
  for (int i = 0; i < count(); ++i)
    if (_tabs.at(i).enabled) enabled.append(i);
  if (enabled.isEmpty()) return;
  const int n = int(enabled.size());
  const int k = enabled.indexOf(_selected);  // -1 when none or disabled
  select(enabled.at(((k + delta + n) % n + n) % n));
}

void UnderlineTabsBase::selectEnd(bool last) {
  for (int i = 0; i < count(); ++i) {
    const int index = last ? count() - 1 - i : i;
    if (_tabs.at(index).enabled) {
      select(index);
      return;
    }
  }
}

void UnderlineTabsBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - 1, width(), 1), tokens().border);
}

// --- DSectionCard -------------------------------------------------------------------------------

namespace {

class RuleLine final : public KitWidget {
 public:
  RuleLine(ColourRole role, QWidget* parent) : KitWidget(parent), _role(role) {
    setFixedHeight(1);
    setObjectName(QStringLiteral("card-rule"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().*_role);
  }

 private:
  ColourRole _role;
};

constexpr int kCardShadowRoom = 2;

}  // namespace

DSectionCard::DSectionCard(const QString& title, QList<QWidget*> rows, QWidget* trailing, QWidget* footer,
                           QMargins headerInset, QWidget* parent)
    : KitWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  // Room for the resting shadow under the card.
  outer->setContentsMargins(0, 0, 0, kCardShadowRoom);
  _content = new QWidget(this);
  outer->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  auto* header = new QWidget(_content);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(headerInset);
  headerRow->setSpacing(12);
  auto* heading = new TextLabel(
      title,
      [](const QuorvelType& t) {
        return t.mono(
            10, {.colour = t.tokens().inkTertiary, .height = 1.2, .letterSpacing = 0.08, .weight = 600});
      },
      header);
  heading->setText(title.toUpper());
  heading->setOptions({.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  heading->setAccessibleName(title);
  heading->setAccessibleRole(QAccessible::Heading);
  headerRow->addWidget(heading, 1);
  if (trailing) headerRow->addWidget(trailing);
  column->addWidget(header);
  column->addWidget(new RuleLine(&QuorvelTokens::border, _content));
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) column->addWidget(new RuleLine(&QuorvelTokens::divider, _content));
    column->addWidget(rows[i]);
  }
  if (footer) {
    column->addWidget(new RuleLine(&QuorvelTokens::divider, _content));
    column->addWidget(footer);
  }
}

int DSectionCard::separatorCount() const {
  // The header's own line is not a separator between rows.
  return int(_content->findChildren<QWidget*>(QStringLiteral("card-rule"), Qt::FindDirectChildrenOnly)
                 .size()) -
         1;
}

void DSectionCard::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // Rows are clipped to the card's rounded shape.
  _content->setMask(QRegion(roundedPath(QRectF(_content->rect()), 12).toFillPolygon().toPolygon()));
}

void DSectionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const QRectF card(_content->geometry());
  paintShadows(painter, card, Radii::all(12), t.shadows.resting);
  paintBox(painter, card, 12, t.surface, t.border);
}

// --- SectionDivider ------------------------------------------------------------------------------

namespace {
QuorvelTextStyle dividerStyle(const QuorvelType& t) {
  return t.mono(11, {.height = 1.0, .letterSpacing = 0.07, .weight = 600});
}
}  // namespace

SectionDivider::SectionDivider(const QString& label, QWidget* parent) : KitWidget(parent), _label(label) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SectionDivider::sizeHint() const {
  const auto style = dividerStyle(type());
  return {int(std::ceil(textWidth(_label.toUpper(), style) + 11 + 40)), int(std::ceil(style.lineHeight()))};
}

void SectionDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto style = dividerStyle(type());
  const QString text = _label.toUpper();
  const double w = textWidth(text, style);
  paintText(painter, QRectF(0, 0, w + 1, height()), text, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  painter.fillRect(QRectF(w + 11, std::floor(height() / 2.0), std::max(0.0, width() - w - 11), 1),
                   tokens().fillStrong);
}

}  // namespace quorvel

#include "moc_d_navigation.cpp"
