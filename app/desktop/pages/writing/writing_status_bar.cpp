/*
 * Draws the status bar of the writing editor: word, citation and caret counts on the left, the
 * live-suggestion switch, the check button and the build note on the right. New inputs enter
 * through setInputs(), which attaches the bar to the given editor's caret and then calls refresh()
 * to set the texts; refresh() ends in fit(), which picks long or short labels for the width. A
 * resize runs fit() alone, and a caret move runs showCaret() alone. The parts get texts and
 * actions through setters and report their width in sizeHint(), and fit() adds those widths up.
 */
#include "desktop/pages/writing/writing_bars.h"

#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "design/surface_colours.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "models/wire/writing_wire.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// ---- the status bar's parts

namespace {

// Label and value differ only in colour, so a text measured in one ink has the same width in the
// other.
QuorvelTextStyle captionStyle(const QuorvelType& type, const QColor& colour) {
  return type.mono(10.5, {.colour = colour, .letterSpacing = 0.04, .weight = 500});
}

// A caption's label and value, painted from `x` on the vertical middle.
double paintCaption(QPainter& painter, double x, double height, const QuorvelType& type, const QString& label,
                    const QString& value) {
  const QuorvelTokens& t = type.tokens();
  const QuorvelTextStyle labelStyle = captionStyle(type, t.inkTertiary);
  const QuorvelTextStyle valueStyle = captionStyle(type, t.ink);
  // Kept unrounded, because the value starts exactly where the label ends. The gap between them is
  // a space inside the texts themselves, as in "WORDS " or " 12 CR".
  const double lw = textWidth(label, labelStyle);
  // The rectangle is a pixel wider than the measured text to leave room for rounding; that pixel
  // is not in the returned width.
  paintText(painter, QRectF(x, 0, lw + 1, height), label, labelStyle,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  const double vw = textWidth(value, valueStyle);
  paintText(painter, QRectF(x + lw, 0, vw + 1, height), value, valueStyle,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  return lw + vw;
}

// Measures what paintCaption() would draw, without a painter, so that sizeHint() can use it. Both
// must keep the same styles, or captions are cut or leave a gap.
double captionWidth(const QuorvelType& type, const QString& label, const QString& value) {
  const QuorvelTokens& t = type.tokens();
  return textWidth(label, captionStyle(type, t.inkTertiary)) + textWidth(value, captionStyle(type, t.ink));
}

}  // namespace

// "WORDS 12,345": a label in the tertiary ink and its value in the primary ink.
class WritingStatusBar::Caption : public KitWidget {
 public:
  explicit Caption(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setTexts(const QString& label, const QString& value) {
    // showCaret() comes here at each caret move, so texts that did not change must not cost a new
    // layout and repaint.
    if (label == _label && value == _value) return;
    _label = label;
    _value = value;
    // The Fixed policy makes the layout use exactly sizeHint(), so it has to be told when the hint
    // changes.
    updateGeometry();
    update();
  }
  [[nodiscard]] QString text() const { return _label + _value; }
  [[nodiscard]] QSize sizeHint() const override {
    // Rounded up, then one more for the spare pixel of paintCaption(): a text 83.2 wide asks for
    // 84 + 1 = 85.
    return {int(std::ceil(captionWidth(type(), _label, _value))) + 1, barHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintCaption(painter, 0, height(), type(), _label, _value);
  }

 private:
  QString _label, _value;
};

// A caption that works as a check box. Whether _toggle is set decides everything about its use:
// without it the switch still shows its state, but is dimmed, takes no focus and offers no
// accessible action.
class WritingStatusBar::SuggestSwitch : public KitWidget {
 public:
  explicit SuggestSwitch(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusRingShape(4, 2, 0.22);
  }
  // fit() calls this two or three times in a row while it tries label lengths, so it may only
  // store and restyle; it must not run the action.
  void set(bool compact, bool on, Action toggle, const QString& tooltip) {
    _compact = compact;
    _on = on;
    _toggle = std::move(toggle);
    setToolTip(plainToolTip(tooltip));
    setFocusPolicy(_toggle ? Qt::StrongFocus : Qt::NoFocus);
    // NoFocus only keeps the switch from gaining the focus. One it already holds has to be dropped
    // here, or keys would go on arriving at a switch that does nothing.
    if (!_toggle && hasFocus()) clearFocus();
    setCursor(_toggle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
  }
  [[nodiscard]] QString label() const {
    return _compact ? QStringLiteral("LIVE ") : QStringLiteral("SUGGEST AS I TYPE ");
  }
  [[nodiscard]] QString text() const {
    return label() + (_on ? QStringLiteral("ON") : QStringLiteral("OFF"));
  }
  [[nodiscard]] QSize sizeHint() const override {
    // Measured as one text in the label's ink, even when paintEvent() draws "ON" apart as a value.
    return {int(std::ceil(captionWidth(type(), text(), QString()))) + 1, barHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Suggest as I type");
  }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _on;
    state.disabled = !_toggle;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return _toggle ? QStringList{QAccessibleActionInterface::toggleAction()} : QStringList();
  }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::toggleAction()) press();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(_toggle ? 1.0 : 0.6);
    // "ON" reads as a value; "OFF" stays in the label's ink.
    if (_on)
      paintCaption(painter, 0, height(), type(), label(), QStringLiteral("ON"));
    else
      paintCaption(painter, 0, height(), type(), text(), QString());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Accepted for any mouse button, so that the release does not travel on to the bar.
    event->accept();
    // Letting go outside the switch cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (_toggle && isActivationKey(event)) {
      event->accept();
      press();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  void press() {
    // Mouse, keys and accessible actions all end here, so this one test covers a toggle that is
    // missing.
    if (_toggle) runAction(_toggle);
  }
  bool _compact = false;
  bool _on = false;
  Action _toggle;
};

// A button with three states: ready, dimmed for want of an action, and checking with a spinner in
// front. reacts() is the single test behind its focus, cursor, opacity and accessible state.
class WritingStatusBar::CheckButton : public KitWidget {
 public:
  explicit CheckButton(QWidget* parent) : KitWidget(parent) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusRingShape(4, 2, 0.22);
  }
  void set(bool compact, bool checking, std::optional<qint64> price, Action check, const QString& tooltip) {
    _compact = compact;
    _price = price;
    _check = std::move(check);
    setToolTip(plainToolTip(tooltip));
    // The subscription changes only when the state flips. The repeated calls from fit() during a
    // check therefore leave the running spinner alone.
    if (checking != _checking) {
      _checking = checking;
      if (_checking) {
        // As long as _spin is held, the frame clock repaints the button, and paintEvent() reads
        // the spinner's phase from the same clock. Resetting _spin ends the repaints.
        _spin = FrameClock::instance().subscribe(this, [this] { update(); });
      } else {
        _spin.reset();
      }
    }
    // Read only now, because reacts() depends on the _check and _checking set above.
    const bool live = reacts();
    setFocusPolicy(live ? Qt::StrongFocus : Qt::NoFocus);
    if (!live && hasFocus()) clearFocus();
    setCursor(live ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
  }
  [[nodiscard]] bool reacts() const { return _check && !_checking; }
  [[nodiscard]] QString label() const {
    if (_checking) return QStringLiteral("CHECKING…");
    return _compact ? QStringLiteral("CHECK") : QStringLiteral("CHECK SECTION");
  }
  [[nodiscard]] QString value() const {
    // A price shows only on the long label, outside a check, and when there is something to pay:
    // 12 gives "CHECK SECTION 12 CR", while no price or 0 gives "CHECK SECTION".
    if (_checking || _compact || !_price || *_price <= 0) return {};
    return QStringLiteral(" %1 CR").arg(*_price);
  }
  [[nodiscard]] QString text() const { return label() + value(); }
  [[nodiscard]] QSize sizeHint() const override {
    // Ten for the spinner and five for the gap. paintEvent() starts the text at the same 15, so
    // the two must change together.
    const double spinner = _checking ? 10 + 5 : 0;
    return {int(std::ceil(spinner + captionWidth(type(), label(), value()))) + 1, barHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return text(); }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.disabled = !reacts();
    state.busy = _checking;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(reacts()); }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) press();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(reacts() ? 1.0 : 0.6);
    double x = 0;
    if (_checking) {
      paintSpinner(painter, QRectF(0, height() / 2.0 - 5, 10, 10), 1.5, tokens().inkTertiary, Qt::transparent,
                   FrameClock::instance().now());
      x = 15;
    }
    paintCaption(painter, x, height(), type(), label(), value());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (reacts() && isActivationKey(event)) {
      event->accept();
      press();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  void press() {
    if (reacts()) runAction(_check);
  }
  bool _compact = false;
  bool _checking = false;
  std::optional<qint64> _price;
  Action _check;
  std::unique_ptr<FrameClock::Subscription> _spin;
};

// The build note folded to an icon: hovering shows the note and its detail.
class WritingStatusBar::NoteIcon : public KitWidget {
 public:
  static constexpr int side = 14;
  explicit NoteIcon(QWidget* parent) : KitWidget(parent) {
    // A pixel is left on each side of the icon, which is why paintEvent() draws it from x = 1.
    // fit() counts this fixed width of 16.
    setFixedSize(side + 2, barHeight);
    setFocusPolicy(Qt::NoFocus);
  }
  void setNote(const QString& note, const QString& detail) {
    _note = note;
    // The detail goes on a second line only when it says something the note does not.
    setToolTip(
        plainToolTip(detail.isEmpty() || detail == note ? note : note + QStringLiteral("\n") + detail));
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _note; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(1, (height() - side) / 2.0, side, side), icons::info, side,
              tokens().inkTertiary);
  }

 private:
  QString _note;
};

// ---- WritingStatusBar

WritingStatusBar::WritingStatusBar(QWidget* parent) : KitWidget(parent) {
  setFixedHeight(barHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _words = new Caption(this);
  _cited = new Caption(this);
  _line = new Caption(this);
  _switch = new SuggestSwitch(this);
  _check = new CheckButton(this);
  _note = new TextLabel(
      QString(), [](const QuorvelType& type) { return captionStyle(type, type.tokens().inkTertiary); }, this);
  _note->setWrap(false);
  _note->setMaxLines(1);
  _note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The note gives way when the row is short: it is cut down to its
  // ellipsis, so that the counts and the switch keep their texts.
  _note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  auto* row = new QHBoxLayout(this);
  _row = row;
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(16);
  row->addWidget(_words);
  row->addWidget(_cited);
  row->addWidget(_line);
  // Takes up the spare width, which keeps the counts at the left edge and the controls at the
  // right.
  row->addStretch(1);
  row->addWidget(_switch);
  row->addWidget(_check);
  row->addWidget(_note);
  // The note and its icon both live in the row, but fit() shows at most one of them, and a hidden
  // widget takes no room in the layout.
  _noteIcon = new NoteIcon(this);
  _noteIcon->setObjectName(QStringLiteral("writing-build-note-icon"));
  row->addWidget(_noteIcon);
  // Has to come last: it writes to every part and to _row.
  refresh();
}

WritingStatusBar::~WritingStatusBar() = default;

QWidget* WritingStatusBar::buildNoteIcon() const { return _noteIcon; }

void WritingStatusBar::setInputs(WritingStatusBarInputs inputs) {
  _inputs = std::move(inputs);
  // Before refresh(), whose showCaret() reads the position from the editor followed here.
  followCaret(_inputs.caret);
  refresh();
}

void WritingStatusBar::followCaret(WritingEditorHandle* handle) {
  // A connection that has ended tests false. An editor at the same address as a former one is
  // therefore connected anew instead of being taken for the old one.
  if (_caret == handle && (handle == nullptr || _caretConnection)) return;
  disconnect(_caretConnection);
  _caretConnection = {};
  _caret = handle;
  if (handle)
    _caretConnection = connect(handle, &WritingEditorHandle::cursorChanged, this, [this] { showCaret(); });
}

QString WritingStatusBar::wordsText() const { return _words->text(); }
QString WritingStatusBar::citedText() const { return _cited->text(); }
QString WritingStatusBar::caretText() const { return _line->text(); }
QString WritingStatusBar::caretTooltip() const { return _line->toolTip(); }
QString WritingStatusBar::switchText() const { return _switch->text(); }
QString WritingStatusBar::checkText() const { return _check->text(); }
QWidget* WritingStatusBar::suggestSwitch() const { return _switch; }
QWidget* WritingStatusBar::checkButton() const { return _check; }

void WritingStatusBar::showCaret() {
  // With no editor the caption shows the default position, so it never stands empty.
  const CursorPosition at = _caret ? _caret->cursor() : CursorPosition{};
  _line->setTexts(QStringLiteral("LN "), QStringLiteral("%1:%2").arg(at.line).arg(at.column));
  _line->setToolTip(plainToolTip(QStringLiteral("Line %1, column %2").arg(at.line).arg(at.column)));
}

void WritingStatusBar::refresh() {
  const WritingStatusBarInputs& in = _inputs;
  // The fixed locale gives 12,345 its comma whatever the system's language is.
  _words->setTexts(QStringLiteral("WORDS "),
                   QLocale(QLocale::English, QLocale::UnitedStates).toString(in.words));
  _cited->setTexts(QStringLiteral("CITED "), QString::number(in.cited));
  showCaret();
  // A compact bar sits under an editor a third of the window wide, where the
  // wide gaps would push the captions into each other.
  const int margin = in.compact ? 10 : 12;
  _row->setContentsMargins(margin, 0, margin, 0);
  _row->setSpacing(in.compact ? 10 : 16);
  _note->setText(in.buildNote);
  _note->setToolTip(plainToolTip(in.buildTooltip));
  _noteIcon->setNote(in.buildNote, in.buildTooltip);
  // Last, as it reads the margins, the spacing and the note set above.
  fit();
}

void WritingStatusBar::fit() {
  // Changing labels and visibility can resize the bar and lead back here, where a nested run would
  // measure a row that is only half set.
  if (_fitting) return;
  _fitting = true;
  const WritingStatusBarInputs& in = _inputs;
  const QMargins margins = _row->contentsMargins();
  const int spacing = _row->spacing();
  const int room = width() - margins.left() - margins.right();
  const bool hasNote = !in.buildNote.isEmpty();
  // Measures by doing: it puts the switch and the button into the given form and then reads their
  // hints. Each trial thus leaves its labels behind.
  const auto rowWidth = [&](bool shortLabels, bool noteIcon) {
    _switch->set(shortLabels, in.suggestOn, in.toggleSuggest, in.suggestTooltip);
    _check->set(shortLabels, in.checking, in.price, in.check, in.checkTooltip);
    // Five parts are in the row at all times, which makes four gaps; the note or its icon adds a
    // fifth.
    int total = _words->sizeHint().width() + _cited->sizeHint().width() + _line->sizeHint().width() +
                _switch->sizeHint().width() + _check->sizeHint().width() + 4 * spacing;
    if (hasNote) total += spacing + (noteIcon ? _noteIcon->width() : _note->sizeHint().width());
    return total;
  };
  // The note is cut only when even the icon does not fit; the counts and
  // the caret never give way.
  bool noteIcon = false;
  // For example, a bar 600 wide with margins of 12 has room for 576. A row of 610 with long labels
  // goes short; if that brings it to 520 the note keeps its text, and if it still needs 590 the
  // note folds to its icon.
  _short = in.compact || rowWidth(false, false) > room;
  if (_short && rowWidth(true, false) > room) noteIcon = true;
  rowWidth(_short, noteIcon);
  // Without a note both stay hidden, even if the row was too wide and noteIcon was set.
  _note->setVisible(hasNote && !noteIcon);
  _noteIcon->setVisible(hasNote && noteIcon);
  _fitting = false;
}

void WritingStatusBar::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // The inputs are the same, so only the choice of labels and note is made again.
  fit();
}

void WritingStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = tokens();
  painter.fillRect(rect(), t.fill);
  // Drawn over the top row of the fill, so the border adds nothing to the bar's height.
  painter.fillRect(QRect(0, 0, width(), 1), t.border);
}

}  // namespace quorvel
