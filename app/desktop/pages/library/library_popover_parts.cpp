#include "desktop/pages/library/library_popover_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

LibraryPopoverButton::LibraryPopoverButton(const Icon& icon, const QString& tooltip, QWidget* parent)
    : DIconButton(icon, tooltip, {}, parent) {
  setOnPressed([this] {
    if (isOpen())
      _popover->close();
    else
      open();
  });
}

// The open panel goes with the popover, a child of this button, only once
// this button is half destroyed: its closing must not refresh the button then.
LibraryPopoverButton::~LibraryPopoverButton() {
  if (_popover && _popover->panel()) _popover->panel()->disconnect(this);
}

bool LibraryPopoverButton::isOpen() const { return _popover && _popover->isOpen(); }

void LibraryPopoverButton::open() {
  if (isOpen()) return;
  if (!_popover) _popover = makePopover();
  _popover->open();
  if (QWidget* panel = _popover->panel()) {
    connect(panel, &QObject::destroyed, this, [this] { refresh(); });
  }
  refresh();
}

namespace {

class FootBar : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    // Halfway between the page background and the panel surface.
    const QColor bar = QColor::fromRgbF((t.canvas.redF() + t.surface.redF()) / 2,
                                        (t.canvas.greenF() + t.surface.greenF()) / 2,
                                        (t.canvas.blueF() + t.surface.blueF()) / 2);
    painter.fillRect(rect(), bar);
    painter.fillRect(QRect(0, 0, width(), 1), t.divider);
  }
};

// What names a control across a redraw: its kind and its accessible name.
QString focusKey(QWidget* widget) {
  QString name = widget->accessibleName();
  if (name.isEmpty()) {
    if (auto* kit = qobject_cast<KitWidget*>(widget)) name = kit->accessibleFallbackName();
  }
  return QString::fromLatin1(widget->metaObject()->className()) + u'|' + name;
}

// The panel property that names the control waiting for the focus back.
constexpr const char* kPendingFocus = "quorvelPendingFocus";

}  // namespace

void redrawPopoverPanel(QWidget* panel, QLayout* layout, const std::function<void()>& fill) {
  QWidget* focused = QApplication::focusWidget();
  const bool focusInside = focused != nullptr && (focused == panel || panel->isAncestorOf(focused));
  // A choice often redraws twice in a row (the value, then the reload it
  // starts) before the new controls show: the panel holds the focus then,
  // and the control named at the first redraw is still the one to return to.
  const QString pending = panel->property(kPendingFocus).toString();
  const QString key = !focusInside ? QString() : (focused == panel ? pending : focusKey(focused));
  // The old controls go now, before their deletion: a destroyed focus widget
  // would leave the focus nowhere, outside the popover.
  if (focusInside) panel->setFocus(Qt::OtherFocusReason);
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  fill();
  // The new controls show now, with the old ones gone: left to the next turn
  // of the event loop, the panel would be measured, and its popover placed,
  // as an empty one for a moment, and a press there would fall outside it.
  for (int index = 0; index < layout->count(); ++index) {
    QWidget* widget = layout->itemAt(index)->widget();
    if (widget != nullptr && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) widget->show();
  }
  if (!focusInside || key.isEmpty()) return;
  panel->setProperty(kPendingFocus, key);
  // The focus follows on the next turn of the event loop, unless it has
  // moved on meanwhile.
  const QPointer<QWidget> guard(panel);
  QTimer::singleShot(0, panel, [guard, key] {
    if (!guard || QApplication::focusWidget() != guard) return;
    for (QWidget* each : guard->findChildren<QWidget*>()) {
      if (each->isVisible() && each->isEnabled() && (each->focusPolicy() & Qt::TabFocus) &&
          focusKey(each) == key) {
        guard->setProperty(kPendingFocus, QVariant());
        each->setFocus(Qt::TabFocusReason);
        return;
      }
    }
  });
}

QMargins libraryPopoverPadding() { return {1, 1, 1, 10}; }

QWidget* popoverHead(QWidget* content, std::function<void()> onClose) {
  auto* head = new QWidget;
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(14, 10, 8, 10);
  row->addWidget(content, 1);
  row->addWidget(new DIconButton(icons::x, QStringLiteral("Close"), std::move(onClose), head));
  return head;
}

QWidget* popoverMicro(const QString& caption) {
  return new TextLabel(caption, [](const QuorvelType& type) {
    return type.mono(10.5, {.colour = type.tokens().inkSecondary});
  });
}

QWidget* popoverFoot(QWidget* content) {
  auto* foot = new FootBar;
  auto* row = new QHBoxLayout(foot);
  row->setContentsMargins(14, 10, 14, 10);
  row->addWidget(content);
  return foot;
}

QWidget* popoverSwitchRow(const QString& title, const QString& description, bool value,
                          std::function<void(bool)> onChanged) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new TextLabel(title, {}, row));
  texts->addWidget(new TextLabel(
      description, [](const QuorvelType& type) { return type.sans(11.5, {.colour = type.tokens().inkMeta}); },
      row));
  line->addLayout(texts, 1);
  auto* toggle = new DToggle(value, std::move(onChanged), row);
  toggle->setAccessibleName(title);
  line->addWidget(toggle);
  return row;
}

PopoverSegments::PopoverSegments(QStringList labels, int selected, std::function<void(int)> onChanged,
                                 bool fill)
    : _labels(std::move(labels)), _selected(selected), _onChanged(std::move(onChanged)), _fill(fill) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(fill ? 32 : 28);
}

QSize PopoverSegments::sizeHint() const {
  double width = 4;
  for (const QString& label : _labels)
    width += std::ceil(textWidth(label, type().sans(_fill ? 12 : 11))) + 16;
  return {int(width), _fill ? 32 : 28};
}

QRectF PopoverSegments::segmentRect(int index) const {
  const QRectF track = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (_fill) {
    const double w = track.width() / std::max<qsizetype>(1, _labels.size());
    return QRectF(track.left() + w * index, track.top(), w, track.height());
  }
  double x = track.left();
  for (int i = 0; i < index; ++i) x += std::ceil(textWidth(_labels.at(i), type().sans(11))) + 16;
  return QRectF(x, track.top(), std::ceil(textWidth(_labels.at(index), type().sans(11))) + 16,
                track.height());
}

AccessibleItem PopoverSegments::accessibleItem(int index) const {
  AccessibleItem item;
  item.name = _labels.value(index);
  item.role = QAccessible::Button;
  item.state.selected = index == _selected;
  item.rect = segmentRect(index).toRect();
  return item;
}

void PopoverSegments::activateAccessibleItem(int index) {
  if (_onChanged) _onChanged(index);
}

void PopoverSegments::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  paintBox(painter, QRectF(rect()), 8, t.fill);
  for (int i = 0; i < _labels.size(); ++i) {
    const QRectF r = segmentRect(i);
    if (i == _selected) {
      paintShadows(painter, r, Radii::all(6), t.shadows.raised);
      paintBox(painter, r, 6, t.surface, t.border);
    }
    paintText(
        painter, r, _labels.at(i),
        type().sans(_fill ? 12 : 11, {.colour = i == _selected ? t.ink : t.inkSecondary, .weight = 500}),
        {.alignment = Qt::AlignCenter, .wrap = false});
  }
}

void PopoverSegments::keyPressEvent(QKeyEvent* event) {
  // Left and right choose the neighbouring segment; up and down stay the
  // popover's, which moves between its controls with them.
  const int key = event->key();
  const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
  const int next = _selected + step;
  if (step != 0 && next >= 0 && next < _labels.size()) {
    event->accept();
    if (_onChanged) _onChanged(next);
    return;
  }
  KitWidget::keyPressEvent(event);
}

void PopoverSegments::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < _labels.size(); ++i) {
    if (segmentRect(i).contains(event->position()) && _onChanged) {
      _onChanged(i);
      return;
    }
  }
}

PopoverChip::PopoverChip(QString label, bool selected, std::function<void()> onTap,
                         std::optional<qint64> count, bool quiet)
    : _label(std::move(label)), _selected(selected), _onTap(std::move(onTap)), _count(count), _quiet(quiet) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // A pill keeps its padding: rows wrap rather than squeeze it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PopoverChip::sizeHint() const {
  double width = std::ceil(textWidth(_label, type().sans(12))) + 20;
  if (_count) width += std::ceil(textWidth(QString::number(*_count), type().mono(11))) + 6;
  return {int(width), 26};
}

QAccessible::State PopoverChip::accessibleState() const {
  QAccessible::State state;
  state.selected = _selected;
  return state;
}

void PopoverChip::doAccessibleAction(const QString& name) {
  Q_UNUSED(name);
  if (_onTap) _onTap();
}

void PopoverChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  QColor fill, border, ink, countInk = t.inkMeta;
  if (!_quiet) {
    if (_selected) {
      fill = t.accent;
      border = t.accent;
      ink = t.onAccent;
      countInk = withAlpha(t.onAccent, 0.8);
    } else {
      fill = isHovered() ? t.fill : t.surface;
      border = t.border;
      ink = t.inkSecondary;
    }
  } else if (_selected) {
    fill = t.fillStrong;
    border = t.borderStrong;
    ink = t.accentHover;
  } else {
    fill = isHovered() ? t.fill : QColor(Qt::transparent);
    border = t.border;
    ink = isHovered() ? t.ink : t.inkMeta;
  }
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, box.height() / 2, fill, border);
  QRectF text = box.adjusted(10, 0, -10, 0);
  if (_count) {
    const QString count = QString::number(*_count);
    const double w = std::ceil(textWidth(count, type().mono(11)));
    paintText(painter, QRectF(text.right() - w, text.top(), w, text.height()), count,
              type().mono(11, {.colour = countInk}),
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
    text.setRight(text.right() - w - 6);
  }
  paintText(painter, text, _label, type().sans(12, {.colour = ink}),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

void PopoverChip::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && _onTap) {
    event->accept();
    _onTap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void PopoverChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

}  // namespace quorvel

#include "moc_library_popover_parts.cpp"
