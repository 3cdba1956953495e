/*
 * Shows a popup menu whose rows can be picked by mouse or by keys handed over from elsewhere. The
 * menu shares a list of callbacks, one per row, with a PlainMenuKeys that holds the highlighted
 * row and signals each change so the menu repaints. Mouse and Enter both end in choose(), which
 * closes the menu before the entry's action runs.
 */
#include "desktop/widgets/plain_editor/plain_context_menu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"

namespace quorvel {
namespace {
constexpr double kRow = 30;
constexpr double kPad = 5;
}  // namespace

void PlainMenuKeys::attach(Actions actions) {
  _actions = std::move(actions);
  _highlighted = -1;
  emit changed();
}

// Compares list identity, so a menu going away late can't clear the list of one attached after it.
// A second detach by the same menu does nothing.
void PlainMenuKeys::detach(const Actions& actions) {
  if (_actions != actions) return;
  _actions.reset();
  _highlighted = -1;
  emit changed();
}

void PlainMenuKeys::move(int step) {
  const int n = _actions ? int(_actions->size()) : 0;
  // With no highlight, down starts before the first row and up starts past the last.
  int index = _highlighted >= 0 ? _highlighted : (step < 0 ? n : -1);
  for (int i = 0; i < n; ++i) {
    // The added n keeps the index from going negative: up from row 0 of 3 gives (-1 + 3) % 3 = 2.
    // Rows with an empty callback are passed over.
    index = ((index + step) % n + n) % n;
    if ((*_actions)[index]) {
      _highlighted = index;
      emit changed();
      return;
    }
  }
}

bool PlainMenuKeys::key(QKeyEvent* event) {
  if (!open() || event->type() != QEvent::KeyPress) return false;
  switch (event->key()) {
    case Qt::Key_Down:
      move(1);
      return true;
    case Qt::Key_Up:
      move(-1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (_highlighted < 0) return false;
      // Running the action detaches the list, so local copies keep it and the callback alive
      // during the call.
      const auto actions = _actions;
      const auto action = (*actions)[_highlighted];
      if (action) action();
      return true;
    }
    default:
      return false;
  }
}

PlainContextMenu::PlainContextMenu(QList<PlainMenuEntry> entries, PlainMenuKeys& keys, QWidget* parent)
    : KitWidget(parent), _entries(std::move(entries)), _keys(keys) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  QList<std::function<void()>> actions;
  for (int i = 0; i < _entries.size(); ++i) {
    // A row without an action still gets an empty slot, so list indexes match rows.
    if (_entries[i].action)
      actions << [this, i] { choose(i); };
    else
      actions << std::function<void()>();
  }
  _actions = std::make_shared<const QList<std::function<void()>>>(std::move(actions));
  _keys.attach(_actions);
  connect(&_keys, &PlainMenuKeys::changed, this, qOverload<>(&QWidget::update));
}

PlainContextMenu::~PlainContextMenu() { _keys.detach(_actions); }

QStringList PlainContextMenu::labels() const {
  QStringList out;
  for (const auto& entry : _entries) out << entry.label;
  return out;
}

QSize PlainContextMenu::sizeHint() const {
  const QFontMetricsF metrics(QuorvelType::of(this).sans(13).font());
  double width = 120;
  for (const auto& entry : _entries) width = std::max(width, metrics.horizontalAdvance(entry.label) + 32);
  return {int(width), int(_entries.size() * kRow + 2 * kPad)};
}

int PlainContextMenu::rowAt(QPointF point) const {
  const int row = int((point.y() - kPad) / kRow);
  // The cast truncates towards zero, so y = 0 would give row 0 without the kPad test; y = 70 gives
  // 65 / 30, row 2.
  return point.y() >= kPad && row >= 0 && row < _entries.size() ? row : -1;
}

void PlainContextMenu::choose(int index) {
  if (index < 0 || index >= _entries.size()) return;
  // Copied first and run last, so the action doesn't depend on the menu, which is already hidden
  // and detached.
  const auto action = _entries[index].action;
  hide();
  _keys.detach(_actions);
  deleteLater();
  if (action) action();
}

void PlainContextMenu::paintEvent(QPaintEvent*) {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QuorvelType type = QuorvelType::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(tokens.border, 1));
  painter.setBrush(tokens.surface);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.setFont(type.sans(13).font());
  for (int i = 0; i < _entries.size(); ++i) {
    const QRectF row(kPad, kPad + i * kRow, width() - 2 * kPad, kRow);
    // The key highlight wins over hover on the same row.
    if (i == _keys.highlighted()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withAlpha(tokens.accent, 0.16));
      painter.drawRoundedRect(row, 4, 4);
    } else if (i == _hover) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(tokens.rowHover);
      painter.drawRoundedRect(row, 4, 4);
    }
    painter.setPen(tokens.ink);
    painter.drawText(row.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, _entries[i].label);
  }
}

void PlainContextMenu::mousePressEvent(QMouseEvent* event) { choose(rowAt(event->position())); }

void PlainContextMenu::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position());
  if (row != _hover) {
    _hover = row;
    update();
  }
}

}  // namespace quorvel

#include "moc_plain_context_menu.cpp"
