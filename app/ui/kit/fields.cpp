/*
 * Draws the kit's one-line fields around a frameless QLineEdit and dresses a QPlainTextEdit for
 * longer notes. The wrapper paints outline, halo and icon while the child does the editing, and
 * resizeEvent() and paintEvent() work out the same box so that the text lands inside the outline.
 * Focus events on the child go through eventFilter() to focusMoved(), which moves the tween that
 * paintEvent() and borderColour() read. Fonts and colours are set in restyle(), at construction
 * and again when the theme changes.
 */
#include "ui/kit/fields.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"

namespace quorvel {

// --- TTextField ----------------------------------------------------------------

TTextField::TTextField(const QString& hint, TTextFieldOptions options, QWidget* parent)
    : KitWidget(parent), _edit(new QLineEdit(this)), _options(std::move(options)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _edit->setFrame(false);
  _edit->setPlaceholderText(hint);
  _edit->setEnabled(_options.enabled);
  _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  _edit->setAccessibleName(hint);
  if (!_options.accessibilityNote.isEmpty()) _edit->setAccessibleDescription(_options.accessibilityNote);
  if (!_options.autocorrect) _edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  // The child holds the keyboard focus, so its focus events have to be watched from here for the
  // outline to follow.
  _edit->installEventFilter(this);
  setFocusProxy(_edit);
  // textEdited reports typing but not setText(), so filling the field from code doesn't call
  // onChanged. Empty callbacks are left unconnected, since calling an empty std::function throws.
  if (_options.onChanged)
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString& text) { _options.onChanged(text); });
  if (_options.onSubmitted)
    connect(_edit, &QLineEdit::returnPressed, this, [this] { _options.onSubmitted(_edit->text()); });
  _focus.jumpTo(0.0);
  restyle();
}

QString TTextField::text() const { return _edit->text(); }
void TTextField::setText(const QString& text) { _edit->setText(text); }

double TTextField::radius() const { return _options.shape == TFieldShape::pill ? _options.height / 2 : 12; }

QColor TTextField::restingBorder() const {
  return _options.shape == TFieldShape::pill ? tokens().borderStrong : tokens().border;
}

QColor TTextField::borderColour() const { return lerp(restingBorder(), tokens().focusRing, _focus.value()); }

// Adds the 3 pixels of halo above and below: a height of 46 asks for 52. A fractional height is
// rounded up first, so 40.5 gives 47.
QSize TTextField::sizeHint() const { return QSize(280, int(std::ceil(_options.height)) + 6); }

void TTextField::restyle() {
  const QuorvelType t = type();
  const QuorvelTextStyle style = t.sans(15, {.height = 1.2});
  _edit->setFont(style.font());
  QPalette palette = _edit->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, t.tokens().ink);
  palette.setColor(QPalette::PlaceholderText, t.tokens().inkTertiary);
  _edit->setPalette(palette);
  _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
}

void TTextField::themeChanged() { restyle(); }

// The filter sees the event before the line edit does, so the check waits for the next turn of the
// event loop, when the focus has settled. With this as context, the timer is dropped if the field
// is destroyed first.
bool TTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    QTimer::singleShot(0, this, [this] { focusMoved(); });
  return KitWidget::eventFilter(watched, event);
}

void TTextField::focusMoved() {
  // Redraw only on a real change of focus.
  const bool now = _edit->hasFocus();
  // A loss and return of focus within one turn ends here, and no fade starts.
  if (now == _focused) return;
  _focused = now;
  animate(_focus, now ? 1.0 : 0.0);
  update();
}

void TTextField::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  const double h = _options.height;
  // Must match the box in paintEvent(). At 280 by 52 with a height of 46 it starts at (3, 3) and
  // is 274 wide.
  const QRectF box(3, (height() - h) / 2, width() - 6, h);
  double left = box.left() + 14;
  // Room for the 17 pixel icon and a gap of 8: the text then starts at 3 + 14 + 25 = 42 instead of
  // 17.
  if (!_options.icon.isNull()) left += 17 + 8;
  _edit->setGeometry(QRectF(left, box.top() + 1, box.right() - 14 - left, h - 2).toRect());
}

void TTextField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const double h = _options.height;
  // Three pixels of room on every side for the halo.
  const QRectF box(3, (height() - h) / 2, width() - 6, h);
  const double focus = _focus.value();
  // The halo goes first so that the box covers its middle. Growing the rectangle and the radius by
  // the same 3 pixels keeps the corners concentric.
  if (focus > 0) {
    paintBox(painter, box.adjusted(-3, -3, 3, 3), radius() + 3, withAlpha(t.focusRing, 0.12 * focus));
  }
  paintBox(painter, box, radius(), t.surface, borderColour());
  if (!_options.icon.isNull())
    paintIcon(painter, QRectF(box.left() + 14, box.center().y() - 8.5, 17, 17), _options.icon, 17,
              t.inkTertiary);
}

// --- TSearchField --------------------------------------------------------------

TSearchField::TSearchField(const QString& hint, std::function<void(const QString&)> onChanged, double height,
                           QWidget* parent)
    : TTextField(hint,
                 {.icon = icons::search,
                  .onChanged = std::move(onChanged),
                  .height = height,
                  .shape = TFieldShape::box,
                  .enabled = true,
                  .autocorrect = true},
                 parent) {
  lineEdit()->setInputMethodHints(Qt::ImhNone);
  lineEdit()->setClearButtonEnabled(false);
}

// --- TTextArea -----------------------------------------------------------------

TTextArea::TTextArea(const QString& hint, QWidget* parent)
    : KitWidget(parent), _edit(new QPlainTextEdit(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_edit);
  _edit->setFrameShape(QFrame::NoFrame);
  _edit->setPlaceholderText(hint);
  _edit->setAccessibleName(hint);
  _edit->setCursorWidth(2);
  // Drops the document's own margin, so the text starts at the editor's edge.
  _edit->document()->setDocumentMargin(0);
  _edit->setInputMethodHints(Qt::ImhMultiLine);
  setFocusProxy(_edit);
  restyle();
}

void TTextArea::restyle() {
  const QuorvelType t = type();
  _edit->setFont(t.serif(17, {.height = 1.6}).font());
  QPalette palette = _edit->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, t.tokens().ink);
  palette.setColor(QPalette::PlaceholderText, t.tokens().inkTertiary);
  _edit->setPalette(palette);
  _edit->viewport()->setAutoFillBackground(false);
}

void TTextArea::themeChanged() { restyle(); }

// A widget gets a show event each time it reappears, so the flag keeps later ones from pulling the
// focus back.
void TTextArea::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (!_focusedOnce) {
    _focusedOnce = true;
    _edit->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace quorvel

#include "moc_fields.cpp"
