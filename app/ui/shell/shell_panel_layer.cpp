#include "ui/shell/shell_panel_layer.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/quorvel_appearance.h"

namespace quorvel {

ShellPanelLayer::ShellPanelLayer(Side side, QWidget* parent) : KitWidget(parent), _side(side) {
  _progress.jumpTo(1);
  hide();
}

double ShellPanelLayer::shown() const {
  const double t = 1 - std::pow(1 - _progress.value(), 3);
  return _slideFrom + (_target - _slideFrom) * t;
}

double ShellPanelLayer::scrim() const { return _scrimFrom + (_target - _scrimFrom) * _progress.value(); }

void ShellPanelLayer::moveTo(double target) {
  _slideFrom = shown();
  _scrimFrom = scrim();
  _target = target;
  _progress.jumpTo(0);
  _progress.animateTo(1, this);
}

ShellPanelLayer::~ShellPanelLayer() = default;

void ShellPanelLayer::open(QWidget* panel) {
  if (_panel) _panel->deleteLater();
  _panel = panel;
  _panel->setParent(this);
  _open = true;
  show();
  raise();
  _panel->show();
  place();
  moveTo(1);
  follow();
  _panel->setFocus();
}

void ShellPanelLayer::close() {
  if (!_open) return;
  _open = false;
  moveTo(0);
  follow();
}

void ShellPanelLayer::follow() {
  _frames = FrameClock::instance().subscribe(this, [this] {
    place();
    update();
    if (_progress.running()) return;
    _frames.reset();
    if (!_open) {
      // Closed: the content goes and the layer takes no touches.
      if (_panel) _panel->deleteLater();
      _panel = nullptr;
      hide();
    }
  });
  place();
  update();
}

void ShellPanelLayer::place() {
  if (!_panel) return;
  const double t = shown();
  if (_side == Side::left) {
    const int w = std::min(_panel->sizeHint().width() > 0 ? _panel->sizeHint().width() : 360, width());
    _panel->setGeometry(int(-w * (1 - t)), 0, w, height());
  } else {
    const int h =
        std::min(_panel->sizeHint().height() > 0 ? _panel->sizeHint().height() : height() / 2, height());
    // A panel with a maximum width (the project switcher) sits centred.
    const int w = std::min(width(), _panel->maximumWidth());
    _panel->setGeometry((width() - w) / 2, height() - int(h * t), w, h);
  }
}

void ShellPanelLayer::resizeEvent(QResizeEvent*) { place(); }

void ShellPanelLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The ink darkens the light theme; the dark theme's ink is light and would
  // wash the page out, so there the scrim is black, and deeper, as a dark
  // panel stands apart from a dark page only by how far the page recedes.
  QColor colour = tokens().panelScrim;
  colour.setAlphaF(float(colour.alphaF() * scrim()));
  painter.fillRect(rect(), colour);
  // The drawer's shadow falls to the right of a left panel, fading with it;
  // the panel cannot draw it itself, outside its own box.
  if (_side == Side::left && _panel && _panel->isVisible()) {
    QuorvelShadows shadows = TouchShadows::drawer(tokens().brightness);
    for (QuorvelShadow& shadow : shadows) shadow.colour.setAlphaF(float(shadow.colour.alphaF() * scrim()));
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadows(painter, QRectF(_panel->geometry()), Radii{0, 16, 16, 0}, shadows);
  }
}

void ShellPanelLayer::mousePressEvent(QMouseEvent* event) {
  if (_panel && _panel->geometry().contains(event->position().toPoint())) return;
  event->accept();
  if (_open && _onClose) _onClose();
}

}  // namespace quorvel

#include "moc_shell_panel_layer.cpp"
