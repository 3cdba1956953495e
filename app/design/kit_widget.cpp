/*
 * Gives the kit's painted widgets their hover, focus ring and theme handling, and builds the nodes
 * assistive technology reads for them. Qt asks kitFactory for a node; a KitWidget gets one that
 * puts its questions to the widget's virtual methods, and a plain container gets a filtering one
 * while it holds hidden children. Hidden state, cover counts and the container's role are kept as
 * dynamic properties on the widgets themselves, so the factory, the nodes and the page covers
 * share them without a registry. A property therefore has to be written before a node is dropped
 * or an event sent, because the next query reads it. The last part speaks live regions, once each
 * and only when on screen.
 */
#include "design/kit_widget.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>

#include <functional>

#include "design/focus_highlight.h"

namespace quorvel {

bool isActivationKey(const QKeyEvent* event) {
  // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out first;
  // Shift+Space or Ctrl+Return still fails here.
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

KitWidget::KitWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  installFocusHighlightTracker();
  installKitAccessibility();
  // Passing this as context ends the connection with the widget. Only the focused widget can look
  // different after a mode change, so the others skip the work.
  connect(&FocusHighlightNotifier::instance(), &FocusHighlightNotifier::modeChanged, this, [this] {
    if (hasFocus()) {
      refreshFocusRing();
      interactionChanged();
      update();
    }
  });
}

KitWidget::~KitWidget() = default;

bool KitWidget::focusShown() const { return showsFocusRing(this); }

// An alpha of 0, which is also the default, keeps the ring off whatever the focus state.
void KitWidget::setFocusRingShape(double radius, double spread, double alpha) {
  _ringRadius = radius;
  _ringSpread = spread;
  _ringAlpha = alpha;
  refreshFocusRing();
}

void KitWidget::refreshFocusRing() {
  const bool show = _ringAlpha > 0 && ringShown() && isVisible();
  // The ring is made on first need, so a widget that never shows one never owns one. Once made it
  // is kept and only hidden, which is why a hide has to go on past this test.
  if (!show && !_ring) return;
  if (!_ring) _ring = new FocusRing(this);
  // The colour is read from the tokens on each refresh, so a theme change needs no more than
  // another call.
  _ring->setShape(_ringRadius, _ringSpread, withAlpha(tokens().focusRing, _ringAlpha));
  _ring->setVisible(show);
}

QStringList KitWidget::pressActionWhile(bool enabled) {
  return enabled ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList();
}

bool KitWidget::event(QEvent* event) {
  if (event->type() == ThemeChangeEvent::eventType()) {
    // The subclass goes first, so that sizes it recomputes for the new theme are in place when
    // updateGeometry() makes the layout ask again.
    themeChanged();
    refreshFocusRing();
    updateGeometry();
    update();
    return true;
  }
  return QWidget::event(event);
}

void KitWidget::enterEvent(QEnterEvent* event) {
  // Set before interactionChanged(), whose overrides may read isHovered() to choose what to
  // animate towards.
  _hovered = true;
  interactionChanged();
  update();
  QWidget::enterEvent(event);
}

void KitWidget::leaveEvent(QEvent* event) {
  _hovered = false;
  interactionChanged();
  update();
  QWidget::leaveEvent(event);
}

void KitWidget::focusInEvent(QFocusEvent* event) {
  refreshFocusRing();
  interactionChanged();
  update();
  QWidget::focusInEvent(event);
}

void KitWidget::focusOutEvent(QFocusEvent* event) {
  refreshFocusRing();
  interactionChanged();
  update();
  QWidget::focusOutEvent(event);
}

namespace {

class KitAccessible;

// A painted part of a kit widget. It holds the widget weakly and reads the
// part afresh on every question, so a list that changed never shows stale text.
class KitItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // The node stands for a position, not for a certain entry: if the entries are reordered, index 0
  // speaks for whatever is now first.
  KitItemAccessible(KitWidget* widget, int index) : _widget(widget), _index(index) {}

  // False once the widget is gone or the list has shrunk past the index: with 3 parts left, index
  // 3 is invalid. It turns true again if the list grows back.
  [[nodiscard]] bool isValid() const override { return _widget && _index < _widget->accessibleItemCount(); }
  // With no QObject behind it, Qt cannot find this node through an object; KitAccessible registers
  // it by id instead.
  [[nodiscard]] QObject* object() const override { return nullptr; }
  [[nodiscard]] QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
  [[nodiscard]] QAccessibleInterface* focusChild() const override { return nullptr; }
  [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  [[nodiscard]] QAccessibleInterface* parent() const override {
    return _widget ? QAccessible::queryAccessibleInterface(_widget.data()) : nullptr;
  }
  [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
  [[nodiscard]] int childCount() const override { return 0; }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  [[nodiscard]] QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return item().name;
    if (t == QAccessible::Value) return item().value;
    return t == QAccessible::Description ? item().description : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  [[nodiscard]] QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = item().rect;
    // Only the corner is mapped to the screen; the size carries over unchanged.
    return QRect(_widget->mapToGlobal(local.topLeft()), local.size());
  }
  [[nodiscard]] QAccessible::Role role() const override {
    return isValid() ? item().role : QAccessible::NoRole;
  }
  [[nodiscard]] QAccessible::State state() const override {
    if (!isValid()) {
      QAccessible::State gone;
      gone.invalid = true;
      return gone;
    }
    return item().state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  [[nodiscard]] QStringList actionNames() const override {
    return isValid() && !item().state.disabled ? QStringList{pressAction()} : QStringList();
  }
  void doAction(const QString& name) override {
    // Checked again here, since a client may act on an action list it fetched before the part was
    // disabled or removed.
    if (name == pressAction() && isValid() && !item().state.disabled) _widget->activateAccessibleItem(_index);
  }
  [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Dereferences the widget, so callers must have seen isValid() return true first.
  [[nodiscard]] AccessibleItem item() const { return _widget->accessibleItem(_index); }

  QPointer<KitWidget> _widget;
  int _index;
};

const char* const kHiddenProperty = "quorvelAccessibleHidden";
// Set on a widget that is no KitWidget while one of its children is hidden:
// the role its own node had, which the filtering node keeps.
const char* const kFilterRoleProperty = "quorvelAccessibleFilterRole";

// The child widgets' nodes that assistive technology sees: hidden ones left out.
QList<QAccessibleInterface*> shownChildren(const QAccessibleWidget& node, int count) {
  QList<QAccessibleInterface*> children;
  for (int i = 0; i < count; ++i) {
    // The qualified call skips the virtual override. Both filtering nodes answer child() from this
    // list, so a virtual call would recurse without end. For the same reason count must be the
    // base class's unfiltered count. With 3 children and the middle one hidden, the list has 2
    // entries and index 1 is the third child.
    QAccessibleInterface* child = node.QAccessibleWidget::child(i);
    if (child && !isAccessibleHidden(child->object())) children.append(child);
  }
  return children;
}

// The node of a plain container that holds hidden children: the container's
// own node less those children.
class FilteringAccessible final : public QAccessibleWidget {
 public:
  FilteringAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  [[nodiscard]] int childCount() const override { return int(children().size()); }
  // value() yields null for an index out of range, where at() would assert.
  [[nodiscard]] QAccessibleInterface* child(int index) const override { return children().value(index); }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
    return int(children().indexOf(const_cast<QAccessibleInterface*>(child)));
  }
  [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* found = QAccessibleWidget::childAt(x, y);
    return found && isAccessibleHidden(found->object()) ? nullptr : found;
  }

 private:
  [[nodiscard]] QList<QAccessibleInterface*> children() const {
    return shownChildren(*this, QAccessibleWidget::childCount());
  }
};

// Children share one index space: shown child widgets first, then painted parts. childCount(),
// child() and indexOfChild() must agree on that order.
class KitAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit KitAccessible(KitWidget* widget) : QAccessibleWidget(widget, widget->accessibleRole()) {}
  ~KitAccessible() override {
    // The part nodes were handed to QAccessible's registry, so they are removed there by id, not
    // deleted directly.
    for (const QAccessible::Id id : std::as_const(_items)) QAccessible::deleteAccessibleInterface(id);
  }

  [[nodiscard]] KitWidget* kit() const { return static_cast<KitWidget*>(widget()); }
  // Asked afresh each time; the role given to the base constructor is only the one at creation.
  [[nodiscard]] QAccessible::Role role() const override { return kit()->accessibleRole(); }
  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const QAccessible::State own = kit()->accessibleState();
    // These flags replace the base's answer even when false, so an accessibleState() override has
    // to report disabled itself. Focus, visibility and the rest stay as the base class found them,
    // and other flags set in the override are not taken over.
    state.disabled = own.disabled;
    state.checkable = own.checkable;
    state.checked = own.checked;
    state.selected = own.selected;
    state.selectable = own.selectable;
    state.pressed = own.pressed;
    state.focusable = kit()->accessibleFocusable();
    return state;
  }
  [[nodiscard]] QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = kit()->accessibleName();
      return name.isEmpty() ? kit()->accessibleFallbackName() : name;
    }
    if (t == QAccessible::Value) return kit()->accessibleValue();
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // Answers null for a widget without a number instead of asking the base class, so clients do
    // not offer a value control for it.
    if (type == QAccessible::ValueInterface)
      return kit()->accessibleNumber() ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    return QAccessibleWidget::interface_cast(type);
  }

  // Actions: the widget's own while it is enabled, then moving focus to it.
  [[nodiscard]] QStringList actionNames() const override {
    QStringList names = ownActions();
    if (kit()->isEnabled() && kit()->accessibleFocusable() && !names.contains(setFocusAction()))
      names.append(setFocusAction());
    return names;
  }
  void doAction(const QString& name) override {
    // The widget's own actions win: if it lists the focus action itself, its handler runs and the
    // branch below is not reached.
    if (ownActions().contains(name)) {
      kit()->doAccessibleAction(name);
    } else if (name == setFocusAction() && kit()->isEnabled() && kit()->accessibleFocusable()) {
      kit()->setFocus(Qt::OtherFocusReason);
    }
  }
  [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // The value of a widget that stands for a number.
  [[nodiscard]] QVariant currentValue() const override { return number().value; }
  void setCurrentValue(const QVariant& value) override {
    // The number is passed on as given, without a check against the range reported below. A value
    // that does not convert arrives as 0.
    if (kit()->isEnabled() && kit()->accessibleNumber()) kit()->setAccessibleNumber(value.toDouble());
  }
  [[nodiscard]] QVariant maximumValue() const override { return number().maximum; }
  [[nodiscard]] QVariant minimumValue() const override { return number().minimum; }
  [[nodiscard]] QVariant minimumStepSize() const override { return number().step; }

  [[nodiscard]] int childCount() const override {
    return int(widgetChildren().size()) + kit()->accessibleItemCount();
  }
  [[nodiscard]] QAccessibleInterface* child(int index) const override {
    const QList<QAccessibleInterface*> widgets = widgetChildren();
    if (index < widgets.size()) return widgets.value(index);
    // With 2 shown widgets and 3 parts, index 3 becomes part 1; index 5 becomes part 3, for which
    // item() returns null.
    return item(index - int(widgets.size()));
  }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
    const QList<QAccessibleInterface*> widgets = widgetChildren();
    // The reverse of child(). Only parts already asked for have a node, so searching the kept ids
    // is enough; one whose index is past the current count answers -1.
    for (auto it = _items.cbegin(); it != _items.cend(); ++it) {
      if (QAccessible::accessibleInterface(it.value()) == child) {
        return it.key() < kit()->accessibleItemCount() ? int(widgets.size()) + it.key() : -1;
      }
    }
    return int(widgets.indexOf(const_cast<QAccessibleInterface*>(child)));
  }
  [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
    // Clients ask in screen coordinates, while the parts' rects are in the widget's own. Parts are
    // tried before child widgets, and the first match wins where rects overlap.
    const QPoint local = kit()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < kit()->accessibleItemCount(); ++i) {
      if (kit()->accessibleItem(i).rect.contains(local)) return item(i);
    }
    QAccessibleInterface* found = QAccessibleWidget::childAt(x, y);
    return found && isAccessibleHidden(found->object()) ? nullptr : found;
  }

  // The node of one painted part, made once and kept while the widget lives.
  [[nodiscard]] QAccessibleInterface* item(int index) const {
    if (index < 0 || index >= kit()->accessibleItemCount()) return nullptr;
    auto found = _items.constFind(index);
    if (found != _items.cend()) return QAccessible::accessibleInterface(found.value());
    auto* node = new KitItemAccessible(kit(), index);
    // Registering hands the node to QAccessible, so the id is kept, not the pointer. An entry
    // stays when the list shrinks and serves again if it grows back.
    _items.insert(index, QAccessible::registerAccessibleInterface(node));
    return node;
  }

 private:
  [[nodiscard]] QStringList ownActions() const {
    return kit()->isEnabled() ? kit()->accessibleActionNames() : QStringList();
  }
  [[nodiscard]] AccessibleNumber number() const {
    return kit()->accessibleNumber().value_or(AccessibleNumber{});
  }
  [[nodiscard]] QList<QAccessibleInterface*> widgetChildren() const {
    return shownChildren(*this, QAccessibleWidget::childCount());
  }

  // Part index to registered id; mutable because nodes are made during const queries.
  mutable QHash<int, QAccessible::Id> _items;
};

QAccessibleInterface* kitFactory(const QString&, QObject* object) {
  // Tested before QWidget, which a KitWidget also is. Returning null at the end leaves the object
  // to other factories and Qt's own nodes.
  if (auto* kit = qobject_cast<KitWidget*>(object)) return new KitAccessible(kit);
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    const QVariant role = widget->property(kFilterRoleProperty);
    if (role.isValid()) return new FilteringAccessible(widget, QAccessible::Role(role.toInt()));
  }
  return nullptr;
}

// Makes the container's node be asked for again, so the filtering node takes
// its place while it holds hidden children and leaves once it holds none.
void refreshContainer(QWidget* container) {
  if (!container || qobject_cast<KitWidget*>(container)) return;  // kit nodes filter as they go
  bool anyHidden = false;
  for (QObject* child : container->children()) anyHidden = anyHidden || isAccessibleHidden(child);
  const bool filtering = container->property(kFilterRoleProperty).isValid();
  // Only a change between none and some hidden needs a new node. Hiding a first child swaps it, a
  // second changes nothing, and showing the last one swaps back.
  if (anyHidden == filtering) return;
  QAccessibleInterface* current = QAccessible::queryAccessibleInterface(container);
  // The role has to be read while the old node still exists, as the filtering node takes it over.
  const QAccessible::Role role = current ? current->role() : QAccessible::Client;
  // Stored before the node is deleted, so the query that follows finds the new setting in
  // kitFactory. An invalid QVariant removes the property.
  container->setProperty(kFilterRoleProperty, anyHidden ? QVariant(int(role)) : QVariant());
  if (current) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

}  // namespace

void KitWidget::notifyAccessibleItemFocus(int index) {
  if (!QAccessible::isActive() || !hasFocus()) return;
  // The cast fails if the widget's node did not come from kitFactory, and then nothing is sent. An
  // index out of range also ends quietly, through item() returning null.
  auto* node = dynamic_cast<KitAccessible*>(QAccessible::queryAccessibleInterface(this));
  if (node == nullptr) return;
  if (QAccessibleInterface* part = node->item(index)) {
    QAccessibleEvent event(part, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

bool isAccessibleHidden(const QObject* object) {
  return object && object->property(kHiddenProperty).toBool();
}

void setAccessibleHidden(QWidget* widget, bool hidden) {
  if (!widget || isAccessibleHidden(widget) == hidden) return;
  // A plain widget can be hidden before any KitWidget was built, and without the factory its
  // container would never get a filtering node.
  installKitAccessibility();
  // Must come before refreshContainer(), which reads this property on each child to decide.
  widget->setProperty(kHiddenProperty, hidden ? QVariant(true) : QVariant());
  QWidget* container = widget->parentWidget();
  refreshContainer(container);
  if (container && QAccessible::isActive()) {
    QAccessibleEvent event(container, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
}

namespace {

// How many covers hold a widget out of the tree; it comes back with the last.
constexpr char kCoverCount[] = "quorvelAccessibleCovers";

int coverCount(const QWidget* widget) { return widget->property(kCoverCount).toInt(); }

}  // namespace

void AccessiblePageCover::cover(QWidget* layer) {
  // Releases an earlier cover first, so calling this twice does not count the same widgets twice
  // from one object.
  uncover();
  if (!layer || !layer->parentWidget()) return;
  for (QObject* child : layer->parentWidget()->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Separate windows are left alone though they are children here. The list is taken once:
    // siblings added later are not covered.
    if (!widget || widget == layer || widget->isWindow()) continue;
    const int covers = coverCount(widget);
    // Hidden for a reason of its own: not ours to put back.
    if (covers == 0 && isAccessibleHidden(widget)) continue;
    // Two covers over one widget count 1, then 2; the first to go leaves 1 and the widget stays
    // hidden, and the second brings it back.
    widget->setProperty(kCoverCount, covers + 1);
    setAccessibleHidden(widget, true);
    _hidden.append(widget);
  }
}

void AccessiblePageCover::uncover() {
  for (const auto& widget : std::as_const(_hidden)) {
    // A sibling may have been deleted while covered; its QPointer is then null.
    if (!widget) continue;
    const int covers = coverCount(widget) - 1;
    widget->setProperty(kCoverCount, covers > 0 ? QVariant(covers) : QVariant());
    if (covers <= 0) setAccessibleHidden(widget, false);
  }
  // Makes a second call harmless, such as the destructor's after an explicit uncover().
  _hidden.clear();
}

namespace {
AccessibleAnnouncementListener announcementListener = nullptr;
}  // namespace

void setAccessibleAnnouncementListener(AccessibleAnnouncementListener listener) {
  announcementListener = listener;
}

void announceAccessibleName(QWidget* widget) {
  // A hidden widget is not announced at all, and the listener is not told either.
  if (!widget || !widget->isVisible()) return;
  if (announcementListener) announcementListener(widget);
  QAccessibleEvent event(widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

namespace {
// Says a live region once it is first on screen: a region built and added
// to a layout is shown with the layout's next pass.
class LiveRegionShowHook final : public QObject {
 public:
  // The region becomes the hook's parent, so a region deleted before it is shown takes the hook
  // and its callback along.
  LiveRegionShowHook(QWidget* region, std::function<void()> say) : QObject(region), _say(std::move(say)) {
    region->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      // Moved out and the filter removed before the call, so the news is said once even if the
      // region is shown again before deleteLater() takes effect.
      const auto say = std::move(_say);
      deleteLater();
      watched->removeEventFilter(this);
      if (say) say();
    }
    // The event is only observed; the region still handles its own Show.
    return false;
  }

 private:
  std::function<void()> _say;
};
}  // namespace

void LiveRegionMemo::announce(QWidget* region) {
  // A new memo holds an empty string, so a region without a name is not announced.
  if (!region || region->accessibleName() == _said) return;
  // The memo belongs to the view that holds the region, so it outlives the
  // region and the hook on it. A region built again before it showed goes
  // unheard, and its successor says the news.
  const auto say = [this, region] {
    // Read again when the call runs: the name may have changed since, or another region may have
    // said it already.
    const QString name = region->accessibleName();
    if (name == _said || !region->isVisible()) return;
    // Recorded only when really spoken, so a region that never showed does not silence the next
    // one with the same name.
    _said = name;
    announceAccessibleName(region);
  };
  if (region->isVisible()) {
    // Queued with the region as context: it runs after the current work is done, and is dropped if
    // the region is deleted first.
    QMetaObject::invokeMethod(region, say, Qt::QueuedConnection);
    return;
  }
  new LiveRegionShowHook(region, say);
}

// Called from each KitWidget constructor and from setAccessibleHidden(); the flag makes all calls
// but the first return at once.
void installKitAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(kitFactory);
}

}  // namespace quorvel

#include "moc_kit_widget.cpp"
