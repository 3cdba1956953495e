/*
 * Supplies the view swap, divider and tap control that tab bodies are built from. Mouse, key and
 * accessible presses all end in tap(), and setOnTap is the one place that keeps the callback, the
 * pointer shape and the focus policy in step. replaceView leans on retireView, so an old view can
 * be swapped out from inside its own event handler.
 */
#include "desktop/pages/paper_detail/paper_content_parts.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "design/kit_widget.h"
#include "design/quorvel_tokens.h"

namespace quorvel {

namespace {
// Paints itself, so the colour follows a change of theme.
class Rule final : public KitWidget {
 public:
  Rule(bool vertical, QWidget* parent) : KitWidget(parent) {
    if (vertical)
      setFixedWidth(1);
    else
      setFixedHeight(1);
    setObjectName(QStringLiteral("paper-rule"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().divider);
  }
};
}  // namespace

void retireView(QWidget* view) {
  if (!view) return;
  view->hide();
  view->setParent(nullptr);
  view->deleteLater();
}

QVBoxLayout* replaceView(QWidget*& view, QWidget* host) {
  retireView(view);
  // The caller's pointer is taken by reference and moves to the new view here, so it does not go
  // on pointing at the retired one. The host must already have a layout, as the next line uses it
  // unchecked.
  view = new QWidget(host);
  host->layout()->addWidget(view);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

QWidget* paperRule(QWidget* parent, bool vertical) { return new Rule(vertical, parent); }

PaperTapTarget::PaperTapTarget(std::function<void()> onTap, QWidget* parent) : KitWidget(parent) {
  setOnTap(std::move(onTap));
}

void PaperTapTarget::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  // An empty callback makes the control inert: plain arrow, no keyboard focus.
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

void PaperTapTarget::tap() {
  // A copy: the action may delete this control.
  const auto action = _onTap;
  if (action) action();
}

void PaperTapTarget::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) tap();
}

void PaperTapTarget::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the control and released outside it does not count as a click; it
  // goes to the base class like the other buttons.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    tap();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void PaperTapTarget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    tap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

TextLabel* wrappingLabel(const QString& text, StyleFn style, QWidget* parent) {
  auto* label = new TextLabel(text, std::move(style), parent);
  label->setWrap(true);
  return label;
}

}  // namespace quorvel

#include "moc_paper_content_parts.cpp"
