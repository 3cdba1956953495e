/*
 * Builds the strip as one row of mark, menu bar, stretch, sync pill and window buttons, with the
 * title laid by hand across the strip instead of in the row. Window actions go to the platform
 * while it exists and otherwise to window(). The look of the maximise button is read back from the
 * real state in refreshButtons, which runs after a toggle, on show or reparenting, and on platform
 * or window-state events. For the window-state events the strip keeps an event filter on the
 * window it sits in, and watchWindow moves the filter when that window changes.
 */
#include "desktop/shell/native_title_strip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <functional>

#include "data/async/guard_callback.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/shell/window_chrome.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The strip's measures, in logical pixels.
struct TitleStripStyle {
  int titleInset = 14;
  double titleSize = 12;
  // The product mark at the strip's start, and the room after it.
  double markSize = 16;
  int markGap = 10;
  // Only sizeHint reads this, as 3 * 46 = 138 pixels; the row takes each button's size from the
  // button itself.
  int buttonWidth = 46;
};
constexpr TitleStripStyle kTitleStripStyle;

}  // namespace

NativeTitleStrip::NativeTitleStrip(DesktopPlatform* platform, const QString& title, QWidget* parent)
    : KitWidget(parent), _platform(platform) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  _row = row;
  // No right margin, so the close button ends at the strip's edge.
  row->setContentsMargins(kTitleStripStyle.titleInset, 0, 0, 0);
  row->setSpacing(0);
  // A child of the strip but not an item of the row, so menus and buttons cannot push it off
  // centre; placeTitle sets its geometry.
  _title = new TextLabel(
      title,
      [](const QuorvelType& t) {
        return t.sans(kTitleStripStyle.titleSize, {.colour = t.tokens().inkSecondary, .height = 1.0});
      },
      this);
  _title->setOptions({.alignment = Qt::AlignCenter, .maxLines = 1, .wrap = false});
  // Presses on the title move the window like presses on the empty strip.
  _title->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The product mark leads the row; like the title it lets presses through
  // to the strip, so it moves the window too.
  _mark = new QuorvelMark(kTitleStripStyle.markSize, this);
  _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(_mark, 0, Qt::AlignVCenter);
  row->addSpacing(kTitleStripStyle.markGap);
  row->addStretch(1);
  _minimise =
      new CaptionButton(CaptionButton::Kind::minimise, guardCallback(this, [this] { minimise(); }), this);
  _maximise = new CaptionButton(CaptionButton::Kind::maximise,
                                guardCallback(this, [this] { toggleMaximised(); }), this);
  // A close request, not an exit: the window's close handler decides.
  _close =
      new CaptionButton(CaptionButton::Kind::close, guardCallback(this, [this] { window()->close(); }), this);
  row->addWidget(_minimise);
  row->addWidget(_maximise);
  row->addWidget(_close);
  if (_platform) {
    connect(_platform.data(), &DesktopPlatform::windowEvent, this, [this](WindowEventKind kind) {
      // Without a platform, the window's own WindowStateChange in eventFilter does this work.
      if (kind == WindowEventKind::maximize || kind == WindowEventKind::unmaximize) refreshButtons();
    });
  }
  watchWindow();
}

NativeTitleStrip::~NativeTitleStrip() {
  if (_window) _window->removeEventFilter(this);
}

QString NativeTitleStrip::title() const { return _title->text(); }

void NativeTitleStrip::setTitle(const QString& title) {
  _title->setText(title);
  placeTitle();
}

// The row starts with the mark at 0 and its gap at 1, so the menu bar lands at 2, ahead of the
// stretch. Null only takes the old one out of the row.
void NativeTitleStrip::setMenuBar(QWidget* menuBar) {
  if (_menuBar == menuBar) return;
  if (_menuBar) _row->removeWidget(_menuBar);
  _menuBar = menuBar;
  // After the mark and its gap.
  if (menuBar) _row->insertWidget(_row->indexOf(_mark) + 2, menuBar, 0, Qt::AlignVCenter);
}

void NativeTitleStrip::setSyncPill(QWidget* syncPill) {
  if (_syncPill == syncPill) return;
  if (_syncPill) _row->removeWidget(_syncPill);
  _syncPill = syncPill;
  // Inserting at the minimise button's index puts the pill after the stretch, with or without a
  // menu bar.
  if (syncPill) _row->insertWidget(_row->indexOf(_minimise), syncPill, 0, Qt::AlignVCenter);
}

// The side margin shrinks on narrow windows: at 1600 wide it is 300 and the title gets 1000, at
// 1000 wide it is 250 and the title gets 500.
void NativeTitleStrip::placeTitle() {
  // Centred in the strip, clear of both edges, under the row's controls.
  const int side = std::min(kTitleClearance, width() / 4);
  _title->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
  // The title's box can overlap the menus or the pill, so it goes to the bottom of the stack and
  // they stay on top.
  _title->lower();
}

CaptionButton* NativeTitleStrip::button(Button which) const {
  switch (which) {
    case Button::minimise:
      return _minimise;
    case Button::maximise:
      return _maximise;
    case Button::close:
      return _close;
  }
  return nullptr;
}

bool NativeTitleStrip::showsRestore() const { return _maximise->restore(); }

// The menu bar and the sync pill are not counted.
QSize NativeTitleStrip::sizeHint() const {
  return {kTitleStripStyle.titleInset + _mark->sizeHint().width() + kTitleStripStyle.markGap +
              _title->sizeHint().width() + 3 * kTitleStripStyle.buttonWidth,
          kHeight};
}

void NativeTitleStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRect(0, height() - 1, width(), 1), tokens().border);
}

void NativeTitleStrip::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeTitle();
}

void NativeTitleStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return KitWidget::mousePressEvent(event);
  // The system moves the window, with its snapping and multi-screen rules.
  if (_platform)
    _platform->startDragging();
  else if (QWindow* handle = window()->windowHandle())
    handle->startSystemMove();
  event->accept();
}

// The first press of the pair has already gone through mousePressEvent.
void NativeTitleStrip::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return KitWidget::mouseDoubleClickEvent(event);
  toggleMaximised();
  event->accept();
}

void NativeTitleStrip::minimise() {
  if (_platform)
    _platform->minimize();
  else
    window()->showMinimized();
}

void NativeTitleStrip::toggleMaximised() {
  if (_platform) {
    _platform->toggleMaximize();
  } else {
    QWidget* top = window();
    if (top->isMaximized())
      top->showNormal();
    else
      top->showMaximized();
  }
  // Reads the state back instead of flipping the icon; a change that lands later arrives through
  // the events.
  refreshButtons();
}

bool NativeTitleStrip::windowMaximised() const {
  return _platform ? _platform->isMaximized() : window()->isMaximized();
}

void NativeTitleStrip::refreshButtons() { _maximise->setRestore(windowMaximised()); }

bool NativeTitleStrip::event(QEvent* event) {
  // Moving an ancestor to another window sends no ParentChange here, so Show checks the window as
  // well.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    watchWindow();
    refreshButtons();
  }
  return KitWidget::event(event);
}

void NativeTitleStrip::watchWindow() {
  QWidget* current = window();
  if (current == _window) return;
  // The old window must lose the filter, or its state changes would still reach this strip.
  if (_window) _window->removeEventFilter(this);
  _window = current;
  _window->installEventFilter(this);
}

bool NativeTitleStrip::eventFilter(QObject* watched, QEvent* event) {
  // Only observes: the event goes on to the base class and is not swallowed here.
  if (watched == _window && event->type() == QEvent::WindowStateChange) refreshButtons();
  return KitWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_native_title_strip.cpp"
