/*
 * Draws a one-line card for a ghost suggestion and keeps it placed over the editor. The card's
 * constructor builds the row once, then passes its arguments to setGrounding, which fills in text,
 * tooltip and button, so first values and later updates share one path. The layer holds one card
 * at a time and asks the editor handle where it belongs. It asks again when the hint is set, when
 * the layer is resized and when the handle reports a geometry change.
 */
#include "desktop/pages/writing/ghost_hint.h"

#include <QHBoxLayout>
#include <QPainter>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A key name in a small bordered box.
class KeyChip : public QWidget {
 public:
  // The name is read from the member, because the parameter has already been moved from when the
  // body runs.
  KeyChip(QString key, QWidget* parent) : QWidget(parent), _key(std::move(key)) { setAccessibleName(_key); }
  [[nodiscard]] QSize sizeHint() const override {
    const QuorvelTextStyle style = QuorvelType::of(this).mono(11);
    // The text width is cut to whole pixels before the padding is added: 18.6 gives 18 + 10 = 28.
    return QSize(int(textWidth(_key, style)) + 10, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = QuorvelTokens::of(this);
    // The half-pixel inset puts the outline on pixel centres, where an antialiased one-pixel line
    // stays sharp. A chip of 28 by 18 is drawn as 27 by 17 from (0.5, 0.5).
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, t.surface, t.borderStrong);
    const QuorvelTextStyle style = QuorvelType::of(this).mono(11, TextArgs{.colour = t.inkSecondary});
    painter.setFont(style.font());
    painter.setPen(style.colour);
    painter.drawText(rect(), Qt::AlignCenter, _key);
  }

 private:
  QString _key;
};

// The icon of the card, in the accent.
class AccentIcon : public QWidget {
 public:
  explicit AccentIcon(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintIcon(painter, QRectF(rect()), icons::sparkles, 14, QuorvelTokens::of(this).accent);
  }
};

TextLabel* word(const QString& text, QWidget* parent) {
  auto* label = new TextLabel(
      text,
      [](const QuorvelType& type) { return type.sans(11, TextArgs{.colour = type.tokens().inkTertiary}); },
      parent);
  label->setWrap(false);
  return label;
}

}  // namespace

// Zero and negative counts take the first wording. 1 gives "Grounded in 1 library paper", 3 gives
// "Grounded in 3 library papers".
QString GhostHint::labelFor(int grounding) {
  if (grounding < 1) return QStringLiteral("Suggested from your text");
  return QStringLiteral("Grounded in ") + QString::number(grounding) + QStringLiteral(" library paper") +
         (grounding == 1 ? QString() : QStringLiteral("s"));
}

GhostHint::GhostHint(int grounding, std::function<void()> openInAssistant, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 5, 6, 5);
  row->setSpacing(6);
  row->addWidget(new AccentIcon(this));
  _label = new TextLabel(
      {},
      [](const QuorvelType& type) {
        return type.mono(11, TextArgs{.colour = type.tokens().inkSecondary, .weight = 600});
      },
      this);
  _label->setWrap(false);
  _label->setMaxLines(1);
  _label->setMinimumWidth(40);
  // This is the one item with a stretch factor, so it takes the spare width and gives way first,
  // down to its minimum of 40.
  row->addWidget(_label, 1);
  row->addWidget(new KeyChip(QStringLiteral("Tab"), this));
  row->addWidget(word(QStringLiteral("accept"), this));
  row->addSpacing(4);
  row->addWidget(new KeyChip(QStringLiteral("Esc"), this));
  row->addWidget(word(QStringLiteral("dismiss"), this));
  _open = new DIconButton(icons::arrowUpRight, QStringLiteral("Open in assistant"), {}, this);
  _open->setButtonSize(22);
  _open->setIconSize(12);
  row->addWidget(_open);
  // Has to come last: it dereferences both the label and the button created above.
  setGrounding(grounding, std::move(openInAssistant));
}

void GhostHint::setGrounding(int grounding, std::function<void()> openInAssistant) {
  const QString text = labelFor(grounding);
  _label->setText(text.toUpper());
  _label->setToolTip(plainToolTip(text));
  // Tested before the move on the next line, since a moved-from std::function may be empty or not.
  _open->setVisible(bool(openInAssistant));
  _open->setOnPressed(std::move(openInAssistant));
}

void GhostHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radii.control, t.canvas, t.border);
}

GhostHintLayout::GhostHintLayout(WritingEditorHandle& handle, QWidget* parent)
    : QWidget(parent), _handle(handle) {
  connect(&_handle, &WritingEditorHandle::geometryChanged, this, &GhostHintLayout::place);
}

void GhostHintLayout::setHint(QWidget* hint) {
  // Setting the same hint again must not delete it, hence the comparison. A replaced one goes
  // through deleteLater, so it survives until control returns to the event loop.
  if (_hint && _hint != hint) _hint->deleteLater();
  _hint = hint;
  if (_hint) _hint->setParent(this);
  // A widget is hidden when it gets a new parent, so placing has to follow to show it again.
  place();
}

std::optional<QRect> GhostHintLayout::hintGeometry() const {
  if (!_hint) return std::nullopt;
  const int height = _hint->sizeHint().height();
  if (const auto rect = _handle.ghostHintRect()) {
    // The width is limited to the layer's own: a rect 420 wide in a layer of 300 gives 300.
    const int w = std::clamp(int(rect->width()), 0, width());
    return QRect(rect->topLeft().toPoint(), QSize(w, height));
  }
  // Without a rect from the handle, the card keeps 44 free on the left and 36 on the right: a
  // layer of 600 gives 520, and one under 80 gives 0.
  const int w = std::max(0, width() - 44 - 36);
  const auto line = _handle.ghostLine();
  if (!line) return std::nullopt;
  const auto anchor = _handle.lineAnchor(*line);
  if (!anchor) return std::nullopt;
  // Four pixels below the line: top 100 and height 20 put the card at 124.
  return QRect(44, int(anchor->top + anchor->height + 4), w, height);
}

void GhostHintLayout::place() {
  if (!_hint) return;
  const auto geometry = hintGeometry();
  _hint->setVisible(geometry.has_value());
  if (geometry) {
    _hint->setGeometry(*geometry);
    // The layer covers the editor: only the card takes the pointer.
    setMask(QRegion(*geometry));
  } else {
    // One pixel rather than an empty region, because Qt takes an empty mask as no mask and the
    // whole layer would catch the pointer.
    setMask(QRegion(0, 0, 1, 1));
  }
}

void GhostHintLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

}  // namespace quorvel

#include "moc_ghost_hint.cpp"
