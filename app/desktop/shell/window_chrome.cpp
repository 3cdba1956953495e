/*
 * Provides the parts that stand in for a system title bar: app bars, areas that drag the window,
 * and caption buttons. A WindowChrome holds mode, insets and platform; provideTo hangs it on a
 * root widget, and widgets below find it by walking up their parents. An app bar looks it up when
 * built, reparented or shown, then follows its changed signal to keep its content clear of the
 * edges. So the chrome has to be on the root before the bar is shown. The overlay is given its
 * platform directly and places its children itself.
 */
#include "desktop/shell/window_chrome.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QVariant>
#include <QWindow>
#include <cmath>

#include "data/async/guard_callback.h"
#include "design/plain_text.h"
#include "desktop/native/desktop_platform.h"

namespace quorvel {

namespace {
constexpr const char* chromeProperty = "quorvelWindowChrome";
constexpr double kCaptionGlyph = 10;
// The back square of the restore glyph sits this far up and right.
constexpr double kRestoreOffset = 2;
}  // namespace

QString toString(WindowChromeMode mode) {
  return mode == WindowChromeMode::native ? QStringLiteral("WindowChromeMode.native")
                                          : QStringLiteral("WindowChromeMode.overlay");
}

WindowChromeInsets WindowChromeInsets::forMode(WindowChromeMode mode, bool showsSyncPill) {
  if (mode == WindowChromeMode::native) return {16, 16};
  return overlayFor(showsSyncPill);
}

WindowChromeInsets WindowChromeInsets::overlayFor(bool withSyncPill) {
  return {21, captionButtonsWidth + (withSyncPill ? syncPillRoom : 0)};
}

QString toString(const WindowChromeInsets& insets) {
  return QStringLiteral("WindowChromeInsets(%1, %2)").arg(insets.leading).arg(insets.trailing);
}

void WindowChrome::set(WindowChromeMode mode, WindowChromeInsets insets, DesktopPlatform* platform) {
  // All three values are stored before the one signal, so a listener never sees a mix of old and
  // new. Equal values emit nothing.
  if (_mode == mode && _insets == insets && _platform == platform) return;
  _mode = mode;
  _insets = insets;
  _platform = platform;
  emit changed();
}

DesktopPlatform* WindowChrome::platform() const { return _platform; }

// The property holds a plain pointer and owns nothing: the chrome must live as long as widgets
// below root may look it up.
void WindowChrome::provideTo(QWidget* root) { root->setProperty(chromeProperty, QVariant::fromValue(this)); }

// The search starts at the widget itself and the nearest holder wins, so a subtree can have a
// chrome of its own.
WindowChrome* WindowChrome::of(const QWidget* widget) {
  for (const QWidget* each = widget; each != nullptr; each = each->parentWidget()) {
    const QVariant held = each->property(chromeProperty);
    if (held.isValid()) return held.value<WindowChrome*>();
  }
  return nullptr;
}

// ---- Drag area

WindowDragArea::WindowDragArea(DesktopPlatform* platform, QWidget* parent)
    : QWidget(parent), _given(platform) {}

// Looked up at each event and not stored, so an area without a platform of its own follows a move
// to another parent or a changed chrome.
DesktopPlatform* WindowDragArea::platform() const {
  if (_given) return _given;
  const WindowChrome* chrome = WindowChrome::of(this);
  return chrome != nullptr ? chrome->platform() : nullptr;
}

void WindowDragArea::mousePressEvent(QMouseEvent* event) {
  DesktopPlatform* target = platform();
  if (event->button() != Qt::LeftButton || target == nullptr) return QWidget::mousePressEvent(event);
  target->startDragging();
  event->accept();
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* event) {
  DesktopPlatform* target = platform();
  if (event->button() != Qt::LeftButton || target == nullptr) return QWidget::mouseDoubleClickEvent(event);
  target->toggleMaximize();
  event->accept();
}

// ---- Caption buttons

CaptionButton::CaptionButton(Kind kind, std::function<void()> onPressed, QWidget* parent)
    : KitWidget(parent), _kind(kind), _onPressed(std::move(onPressed)) {
  setFocusPolicy(Qt::NoFocus);
  // Three cells of 46 make 138, while WindowControlsOverlay gives the row captionButtonsWidth;
  // change one and the other must follow.
  setFixedWidth(46);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setToolTip(plainToolTip(label()));
}

// Changes only the glyph and the label. A press runs the same toggle either way, so whoever knows
// the window state has to call this.
void CaptionButton::setRestore(bool restore) {
  if (_restore == restore) return;
  _restore = restore;
  setToolTip(plainToolTip(label()));
  update();
}

QString CaptionButton::label() const {
  switch (_kind) {
    case Kind::minimise:
      return QStringLiteral("Minimise");
    case Kind::maximise:
      return _restore ? QStringLiteral("Restore") : QStringLiteral("Maximise");
    case Kind::close:
      return QStringLiteral("Close");
  }
  return {};
}

void CaptionButton::run() {
  if (!_onPressed) return;
  const auto action = _onPressed;
  action();
}

void CaptionButton::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) run();
}

void CaptionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const bool closing = _kind == Kind::close;
  QColor ink = t.inkSecondary;
  if (isHovered() || _pressed) {
    // The system's own red for close, so the one destructive cell reads as such.
    painter.fillRect(rect(), closing ? QColor(0xC4, 0x2B, 0x1C) : t.fill);
    if (closing) ink = Qt::white;
  }
  painter.setRenderHint(QPainter::Antialiasing, closing);
  painter.setPen(QPen(ink, 1));
  painter.setBrush(Qt::NoBrush);
  // Rounding down first makes the half pixel hold for odd sizes too: a cell 33 high gives 11.5,
  // then 11, then 11.5, where adding alone would land on 12.
  const double g = kCaptionGlyph;
  // Half-pixel offsets keep one-pixel lines sharp.
  const QRectF box(std::floor((width() - g) / 2) + 0.5, std::floor((height() - g) / 2) + 0.5, g, g);
  switch (_kind) {
    case Kind::minimise:
      painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
      break;
    case Kind::maximise:
      if (_restore) {
        // The front square, and the back one showing above and to the right.
        const double o = kRestoreOffset;
        // Within the 10 by 10 box the front square covers 0 to 8 across and 2 to 10 down. The back
        // outline runs (2,2), (2,0), (10,0), (10,8), (8,8) and stops at the front square, so no
        // line crosses it.
        const QRectF front = box.adjusted(0, o, -o, 0);
        painter.drawRect(front);
        painter.drawPolyline(
            QPolygonF({QPointF(box.left() + o, front.top()), QPointF(box.left() + o, box.top()),
                       QPointF(box.right(), box.top()), QPointF(box.right(), front.bottom() - o),
                       QPointF(front.right(), front.bottom() - o)}));
      } else {
        painter.drawRect(box);
      }
      break;
    case Kind::close:
      painter.drawLine(box.topLeft(), box.bottomRight());
      painter.drawLine(box.topRight(), box.bottomLeft());
      break;
  }
}

void CaptionButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    KitWidget::mousePressEvent(event);
    return;
  }
  _pressed = true;
  update();
  event->accept();
}

void CaptionButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressed) {
    KitWidget::mouseReleaseEvent(event);
    return;
  }
  // The state is reset before run(), because the action may destroy the button. A release outside
  // the cell clears it too but runs nothing.
  _pressed = false;
  update();
  if (rect().contains(event->position().toPoint())) run();
}

// Qt reports the second press of a double click here, and QWidget would pass it on to
// mousePressEvent. Swallowing it leaves _pressed false, so the second release does nothing and a
// double click on maximise toggles once instead of there and back.
void CaptionButton::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

WindowsCaptionButtons::WindowsCaptionButtons(DesktopPlatform* platform, QWidget* parent)
    : QWidget(parent), _platform(platform) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto minimise = guardCallback(this, [this] {
    if (_platform) _platform->minimize();
  });
  const auto maximise = guardCallback(this, [this] {
    if (_platform) _platform->toggleMaximize();
  });
  // A close request, not an exit: the WindowCloseRequest above decides.
  const auto close = guardCallback(this, [this] { window()->close(); });
  // button() uses the Kind as an index, so this order has to match the enum.
  _buttons[0] = new CaptionButton(CaptionButton::Kind::minimise, minimise, this);
  _buttons[1] = new CaptionButton(CaptionButton::Kind::maximise, maximise, this);
  _buttons[2] = new CaptionButton(CaptionButton::Kind::close, close, this);
  for (CaptionButton* button : _buttons) row->addWidget(button);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

CaptionButton* WindowsCaptionButtons::button(CaptionButton::Kind kind) const {
  return _buttons[static_cast<int>(kind)];
}

// ---- App bar

DesktopAppBar::DesktopAppBar(QWidget* content, std::optional<QColor> background, QWidget* parent)
    : KitWidget(parent), _content(content), _background(std::move(background)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _drag = new WindowDragArea(nullptr, this);
  if (_content) {
    _content->setParent(this);
    _content->raise();
  }
  follow();
}

void DesktopAppBar::follow() {
  WindowChrome* chrome = WindowChrome::of(this);
  if (chrome == _chrome) return;
  // The old chrome may live on, and its signals must no longer move this bar.
  if (_chrome) disconnect(_chrome, nullptr, this, nullptr);
  _chrome = chrome;
  if (_chrome) connect(_chrome, &WindowChrome::changed, this, &DesktopAppBar::place);
  place();
}

void DesktopAppBar::place() {
  const WindowChromeInsets insets = _chrome ? _chrome->insets() : WindowChromeInsets{};
  _drag->setGeometry(rect());
  if (_content) {
    const int left = static_cast<int>(insets.leading);
    const int right = static_cast<int>(insets.trailing);
    // A bar 1120 wide with 16 on both sides leaves 1088 at x 16; one narrower than its insets
    // gives 0 and not a negative width.
    _content->setGeometry(left, 0, std::max(0, width() - left - right), height());
  }
}

bool DesktopAppBar::event(QEvent* event) {
  // A bar can be built before it sits under the root, so the lookup runs again here. Show covers a
  // moved ancestor, which sends this bar no ParentChange.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) follow();
  return KitWidget::event(event);
}

void DesktopAppBar::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  place();
}

void DesktopAppBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _background.value_or(tokens().chrome));
  painter.fillRect(QRect(0, height() - 1, width(), 1), tokens().border);
}

// ---- Overlay

WindowControlsOverlay::WindowControlsOverlay(DesktopPlatform* platform, QWidget* syncPill, QWidget* parent)
    : QWidget(parent), _pill(syncPill) {
  setFixedHeight(kHeight);
  // Later siblings lie on top, so the drag area has to be made first; pill and buttons then keep
  // their own clicks.
  _drag = new WindowDragArea(platform, this);
  if (_pill) _pill->setParent(this);
  _buttons = new WindowsCaptionButtons(platform, this);
}

QSize WindowControlsOverlay::sizeHint() const {
  // isHidden asks about the pill itself, so a pill told to show counts before the window is up,
  // when isVisible would still be false. The 10 is the gap to the buttons, the same as in
  // resizeEvent.
  const int pill = _pill && !_pill->isHidden() ? _pill->sizeHint().width() + 10 : 0;
  return {pill + static_cast<int>(WindowChromeInsets::captionButtonsWidth), kHeight};
}

void WindowControlsOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _drag->setGeometry(rect());
  const int buttons = static_cast<int>(WindowChromeInsets::captionButtonsWidth);
  _buttons->setGeometry(width() - buttons, 0, buttons, height());
  if (_pill && !_pill->isHidden()) {
    const QSize pill = _pill->sizeHint();
    _pill->setGeometry(width() - buttons - 10 - pill.width(), (height() - pill.height()) / 2, pill.width(),
                       pill.height());
  }
}

}  // namespace quorvel

#include "moc_window_chrome.cpp"
