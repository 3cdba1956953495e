/*
 * Draws a row of mode pills of which one is selected, with a close button beside a selected
 * closable one. setOptions matches the pills to the options and relayout puts them in order and
 * marks the selection. Clicks arrive through press and arrow keys through the event filter and
 * move; both report the wanted mode by callback and leave the stored value alone. The capsule
 * behind a closable pill is painted by the switch, not by the pill.
 */
#include "desktop/chrome/mode_switch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "desktop/widgets/d_button.h"

namespace quorvel {

namespace {

// Shared by the size hint and the painting, which must agree or the label would be cut off or sit
// off centre.
struct ModePillStyle {
  double height = 34;
  double padding = 16;
  double iconSize = 15;
  double iconGap = 7;
  double textSize = 13;
  int spacing = 4;
  double closeSize = 20;
  double closeIcon = 12;
};
constexpr ModePillStyle kModePillStyle;

Icon modeIcon(WorkspaceMode mode) {
  switch (mode) {
    case WorkspaceMode::library:
      return icons::bookOpen;
    case WorkspaceMode::discover:
      return icons::sparkles;
    case WorkspaceMode::ask:
      return icons::messageSquare;
    case WorkspaceMode::writing:
      return icons::pencil;
    case WorkspaceMode::overview:
      return icons::layoutGrid;
    case WorkspaceMode::people:
      return icons::users;
    case WorkspaceMode::settings:
      return icons::settings;
  }
  // Reached only by a value outside the enumerators above; with no default case, a compiler can
  // warn when a new mode lacks an icon.
  return icons::bookOpen;
}

}  // namespace

// The five fixed modes are listed in display order. A current mode that isDetour accepts is
// appended as a sixth, closable option.
QList<ModeOption> workspaceModeOptions(WorkspaceMode current) {
  QList<ModeOption> options;
  for (WorkspaceMode mode : {WorkspaceMode::library, WorkspaceMode::discover, WorkspaceMode::ask,
                             WorkspaceMode::writing, WorkspaceMode::overview}) {
    options << ModeOption{mode, workspaceModeLabel(mode), modeIcon(mode), false};
  }
  if (isDetour(current)) options << ModeOption{current, workspaceModeLabel(current), modeIcon(current), true};
  return options;
}

// Starts outside the Tab order, in step with being unselected, until setSelected changes that.
ModePill::ModePill(const ModeOption& option, QWidget* parent) : DPressable(parent), _option(option) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(option.label);
  setFocusPolicy(Qt::NoFocus);
}

void ModePill::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  // Only the selected pill is a stop of Tab; the arrow keys reach the others.
  setFocusPolicy(selected ? Qt::StrongFocus : Qt::NoFocus);
  // The selection can change the label weight and the end padding, so the layout has to ask for
  // the size again.
  updateGeometry();
  update();
}

QSize ModePill::sizeHint() const {
  const QuorvelTextStyle style = type().sans(kModePillStyle.textSize, {.weight = labelWeight()});
  // A selected closable pill drops its end padding because the close button follows directly.
  const double endPadding = _selected && _option.closable ? 0 : kModePillStyle.padding;
  const double width = kModePillStyle.padding + kModePillStyle.iconSize + kModePillStyle.iconGap +
                       textWidth(_option.label, style) + endPadding;
  // Rounded up so the label keeps its full width. A label 50.3 wide gives 16 + 15 + 7 + 50.3 + 16
  // = 104.3, so 105; selected and closable it gives 88.3, so 89.
  return {static_cast<int>(std::ceil(width)), static_cast<int>(kModePillStyle.height)};
}

QAccessible::State ModePill::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  return state;
}

void ModePill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // The half pixel inset keeps the antialiased edge within the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = box.height() / 2;
  if (filled()) {
    paintBox(painter, box, radius, t.chromeSelected);
  } else if (!_selected && isHovered()) {
    paintBox(painter, box, radius, t.chromeHover);
  }
  const QColor ink = _selected || isHovered() ? t.ink : t.inkSecondary;
  const QRectF iconBox(kModePillStyle.padding, (height() - kModePillStyle.iconSize) / 2,
                       kModePillStyle.iconSize, kModePillStyle.iconSize);
  // The icon darkens only with selection, while the label also darkens on hover.
  paintIcon(painter, iconBox, _option.icon, kModePillStyle.iconSize, _selected ? t.ink : t.inkSecondary);
  const QuorvelTextStyle style =
      type().sans(kModePillStyle.textSize, {.colour = ink, .weight = labelWeight()});
  const double left = iconBox.right() + kModePillStyle.iconGap;
  paintText(painter, QRectF(left, 0, width() - left, height()), _option.label, style,
            TextOptions{Qt::AlignVCenter | Qt::AlignLeft, 1, false});
}

ModeSwitch::ModeSwitch(QString label, QWidget* parent) : QWidget(parent) {
  setAccessibleName(label);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kModePillStyle.spacing);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Gives null for a mode without a pill; callers that may ask for one have to check.
ModePill* ModeSwitch::pill(WorkspaceMode mode) const {
  const auto found = _pills.find(mode);
  return found == _pills.end() ? nullptr : found->second.data();
}

// Follows the order of the options, since the map is not kept in display order.
QList<ModePill*> ModeSwitch::pills() const {
  QList<ModePill*> ordered;
  for (const ModeOption& option : _options) {
    if (ModePill* kept = pill(option.value)) ordered << kept;
  }
  return ordered;
}

// Pills whose value stays are reused, not remade, so keyboard focus on them survives an update.
void ModeSwitch::setOptions(QList<ModeOption> options, WorkspaceMode value) {
  _options = std::move(options);
  _value = value;
  // Pills of values that left go with their focus.
  for (auto it = _pills.begin(); it != _pills.end();) {
    const bool kept = std::any_of(_options.begin(), _options.end(),
                                  [&](const ModeOption& option) { return option.value == it->first; });
    // Hidden at once: until its deletion comes round it would still paint
    // over the pill that took its place.
    if (!kept && it->second) {
      it->second->hide();
      it->second->deleteLater();
    }
    it = kept ? std::next(it) : _pills.erase(it);
  }
  for (const ModeOption& option : _options) {
    if (pill(option.value)) continue;
    auto* made = new ModePill(option, this);
    made->installEventFilter(this);
    // Copied because the callback outlives the loop, where option is only a reference into the
    // list.
    const WorkspaceMode mode = option.value;
    made->setOnPressed([this, mode] { press(mode); });
    _pills[mode] = made;
  }
  relayout();
}

// Relies on setOptions having made a pill for each option, as the pointers are used unchecked.
void ModeSwitch::relayout() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // The items go, the buttons they hold are placed again below.
  while (QLayoutItem* item = row->takeAt(0)) delete item;
  // The close button is made anew at each pass, as it belongs to whichever option is selected now.
  delete _close;
  _close = nullptr;
  for (const ModeOption& option : _options) {
    ModePill* made = pill(option.value);
    const bool selected = option.value == _value;
    made->setSelected(selected);
    row->addWidget(made);
    if (selected && option.closable) {
      auto* close = new DIconButton(
          icons::x, QStringLiteral("Close ") + option.label,
          [this] {
            if (_onClose) _onClose();
          },
          this);
      close->setButtonSize(kModePillStyle.closeSize);
      close->setIconSize(kModePillStyle.closeIcon);
      close->setRadius(kModePillStyle.closeSize / 2);
      _close = close;
      row->addWidget(close);
      // Leaves room for the 7 pixels by which paintEvent extends the capsule beyond the close
      // button.
      row->addSpacing(7);
    }
  }
  updateGeometry();
  update();
}

// Pressing the current mode is reported as a reselect, not a change. The selection itself is not
// moved here.
void ModeSwitch::press(WorkspaceMode mode) {
  if (mode == _value) {
    if (_onReselect) _onReselect(mode);
    return;
  }
  if (_onChanged) _onChanged(mode);
}

void ModeSwitch::move(int step) {
  if (_options.isEmpty()) return;
  const qsizetype n = _options.size();
  // Stays at the first option if the current value is not among them.
  qsizetype index = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (_options[i].value == _value) index = i;
  }
  // Wraps at both ends. The extra n is needed because the remainder of a negative number is
  // negative in C++: with 5 options, index 0 and step -1 give -1, then 4.
  const qsizetype next = ((index + step) % n + n) % n;
  const WorkspaceMode target = _options[next].value;
  // setFocus works whatever the focus policy, so the target can take focus while it is still
  // unselected and outside the Tab order.
  if (ModePill* made = pill(target)) made->setFocus(Qt::TabFocusReason);
  if (target != _value && _onChanged) _onChanged(target);
}

// Installed on the pills, where key presses arrive. Handled arrows return true so that the pill
// does not act on them too.
bool ModeSwitch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Right || key == Qt::Key_Down) {
      move(1);
      return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
      move(-1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ModeSwitch::paintEvent(QPaintEvent*) {
  // A selected closable option sits in a capsule with its close button.
  if (!_close) return;
  ModePill* selected = pill(_value);
  // The value may have no pill, and then there is nothing to join the close button to.
  if (!selected) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Spans the pill and the close button plus the 7 pixels of spacing after it. A parent paints
  // before its children, so this lies beneath both.
  const QRectF capsule = QRectF(selected->geometry()).united(QRectF(_close->geometry()).adjusted(0, 0, 7, 0));
  paintBox(painter, capsule.adjusted(0.5, 0.5, -0.5, -0.5), capsule.height() / 2,
           QuorvelTokens::of(this).chromeSelected);
}

// Calls the callback unchecked, so it must be set; pressable tells whether it is.
void ModePill::pressed() { _onPressed(); }

bool ModePill::pressable() const { return bool(_onPressed); }

}  // namespace quorvel

#include "moc_mode_switch.cpp"
