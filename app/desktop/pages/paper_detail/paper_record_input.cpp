/*
 * Edits one record value in place, with a row below it for Cancel, Save and the state of a save; a
 * copy button and a tint function follow. _value is the stored text, _drafted tells that the
 * editor was left holding something else, and _status goes from idle through saving to saved or
 * error. Typing goes through userEdited, which reports the draft and refreshes the row. save hands
 * the text to _onSave, while cancel returns to _value through showValue, which raises _settingText
 * so that its own change is not taken for typing.
 */
#include "desktop/pages/paper_detail/paper_record_input.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
constexpr double kInputRowGap = 4;
const QString kSaving = QStringLiteral("Saving…");
const QString kSaved = QStringLiteral("Saved");
const QString kFailed = QStringLiteral("Couldn’t save. Try again.");
}  // namespace

RecordInput::RecordInput(QString value, SaveFn onSave, Options options, QWidget* parent)
    : KitWidget(parent), _value(std::move(value)), _onSave(std::move(onSave)), _options(std::move(options)) {
  setAttribute(Qt::WA_Hover);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _box = new QWidget(this);
  _box->setCursor(Qt::IBeamCursor);
  _box->setMinimumHeight(int(std::ceil(_options.minHeight)));
  auto* boxLayout = new QHBoxLayout(_box);
  // Either _plain or _line is made, not both; editor() and text() test _plain to tell which one is
  // in use.
  if (_options.multiline) {
    _plain = new QPlainTextEdit(_box);
    _plain->setPlainText(_value);
    _plain->setFrameShape(QFrame::NoFrame);
    _plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _plain->setTabChangesFocus(true);
    _plain->viewport()->setAutoFillBackground(false);
    _plain->setPlaceholderText(_options.hint);
    _plain->document()->setDocumentMargin(0);
    boxLayout->addWidget(_plain);
    // Connected after the first text is set, so that text is not taken for an edit. textChanged
    // also fires for changes made by code, which is why userEdited checks _settingText.
    connect(_plain, &QPlainTextEdit::textChanged, this, [this] { userEdited(); });
  } else {
    _line = new QLineEdit(_value, _box);
    _line->setFrame(false);
    _line->setPlaceholderText(_options.hint);
    _line->setTextMargins(0, 0, 0, 0);
    _line->setCursorPosition(0);
    boxLayout->addWidget(_line, 1, Qt::AlignVCenter);
    // textEdited fires for the user's typing only, so setText has to call userEdited itself for
    // this editor.
    connect(_line, &QLineEdit::textEdited, this, [this] { userEdited(); });
  }
  editor()->setAccessibleName(_options.label);
  editor()->setAttribute(Qt::WA_TranslucentBackground);
  editor()->setAutoFillBackground(false);
  editor()->installEventFilter(this);
  _box->installEventFilter(this);
  column->addWidget(_box);

  _row = new QWidget(this);
  auto* row = new QHBoxLayout(_row);
  row->setContentsMargins(0, int(kInputRowGap), 0, 0);
  row->setSpacing(12);
  const auto small = [](const QuorvelType& t) {
    return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.3});
  };
  _error = new TextLabel(
      kFailed, [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().danger, .height = 1.3}); });
  _error->setWrap(false);
  row->addWidget(_error, 1);
  row->addStretch(0);
  _state = new TextLabel({}, small);
  _state->setWrap(false);
  row->addWidget(_state);
  _cancel = new DLink(QStringLiteral("Cancel"), [this] { cancel(); });
  _cancel->setFontWeight(400);
  _cancel->setColour(&QuorvelTokens::inkSecondary);
  _cancel->setFontSize(12);
  _cancel->setAccessibleName(QStringLiteral("Cancel ") + _options.label);
  row->addWidget(_cancel);
  // A click handler cannot await, so the save runs on its own and reports back through the status.
  _save = new DLink(QStringLiteral("Save"), [this] { startDetached(save()); });
  _save->setFontWeight(600);
  _save->setColour(&QuorvelTokens::accent);
  _save->setFontSize(12);
  _save->setAccessibleName(QStringLiteral("Save ") + _options.label);
  row->addWidget(_save);
  column->addWidget(_row);
  // Both calls reach into the widgets and layouts made above, so they come last.
  restyle();
  refreshRow();
}

RecordInput::~RecordInput() = default;

QWidget* RecordInput::editor() const { return _plain ? static_cast<QWidget*>(_plain) : _line; }

QString RecordInput::text() const { return _plain ? _plain->toPlainText() : _line->text(); }

void RecordInput::setText(const QString& text) {
  if (_plain)
    _plain->setPlainText(text);  // textChanged counts as an edit
  else {
    _line->setText(text);
    userEdited();
  }
}

void RecordInput::setValue(const QString& value) {
  if (value == _value) return;
  // Typed text stays until a save takes it or the user cancels it. While a
  // save runs, or after one was refused, the value may move under it (the
  // record shows the edit at once and puts the old value back when the
  // service refuses it, and the caller may redraw with either at any later
  // turn): the box keeps the draft and compares it against the new value.
  const bool untouched = _status != Status::saving && !_drafted;
  _value = value;
  // With "B" typed over a stored "A", a new value "C" leaves "B" in the box, and Cancel then goes
  // to "C".
  if (untouched) showValue();
  refreshRow();
  update();
}

void RecordInput::setTrailingInset(double inset) {
  _options.trailingInset = inset;
  restyle();
}

void RecordInput::userEdited() {
  if (_settingText) return;
  // Typing back to the stored value leaves nothing to keep.
  const bool had = std::exchange(_drafted, text() != _value);
  // Typing after a finished or refused save clears its message. A running save keeps its status,
  // as its result is still to come.
  if (_status != Status::idle && _status != Status::saving) _status = Status::idle;
  // `had` covers the step back to the stored value: that change is told once, with no text, so the
  // listener can drop the draft.
  if (_drafted || had) tellDraft();
  refreshRow();
  update();
}

void RecordInput::tellDraft() {
  if (_onDraft) _onDraft(_drafted ? std::optional<QString>(text()) : std::nullopt);
}

void RecordInput::setStatus(Status status) {
  _status = status;
  // The editor is locked while a save runs, so the user cannot type past the text that was sent.
  if (_line) _line->setReadOnly(status == Status::saving);
  if (_plain) _plain->setReadOnly(status == Status::saving);
  refreshRow();
  update();
}

QCoro::Task<> RecordInput::save() {
  if (!changed() || _status == Status::saving || !_onSave) co_return;
  const OwnerGuard guard(this);
  // Copied because the wait below may outlast the text in the box; it is compared again when the
  // answer comes.
  const QString typed = text();
  // Set before the wait, so a second Enter or click finds the save running and returns at the
  // check above.
  setStatus(Status::saving);
  // save never assigns _value itself. The caller must bring the stored form through setValue
  // before the save ends, or showValue below puts the old text back.
  auto outcome = co_await awaitFor(guard, _onSave(typed));
  // An empty outcome ends the save before any member is touched, since this editor may be gone
  // after the wait.
  if (!outcome) co_return;
  // Saved, the box shows the stored form of the text (trimmed, say), so the
  // save ends as "Saved" rather than as an edit.
  if (outcome->ok() && text() == typed) showValue();
  // Comes after showValue, so the row is refreshed with the text already at rest and can read
  // "Saved". A refused save leaves the typed text in the box.
  setStatus(outcome->ok() ? Status::saved : Status::error);
}

void RecordInput::showValue() {
  const bool had = std::exchange(_drafted, false);
  // setPlainText emits textChanged during the call, and userEdited ignores it while this flag is
  // up.
  _settingText = true;
  if (_plain)
    _plain->setPlainText(_value);
  else {
    _line->setText(_value);
    // setText leaves the cursor at the end, which scrolls a long value so
    // that its beginning is cut off; a value at rest shows how it starts.
    if (!_line->hasFocus()) _line->setCursorPosition(0);
  }
  _settingText = false;
  if (had) tellDraft();
}

void RecordInput::cancel() {
  // The text has already been sent, so there is nothing to take back until the answer comes.
  if (_status == Status::saving) return;
  showValue();
  setStatus(Status::idle);
  // The callback may replace this editor's owner.
  const auto onCancel = _options.onCancel;
  // Calls the local copy, because destroying the editor would destroy _options with it. No member
  // may be used after this call.
  if (onCancel) onCancel();
}

QString RecordInput::statusText() const {
  // isHidden looks at the row's own flag, so the text is right even while the window is not shown.
  if (_row->isHidden()) return {};
  if (_status == Status::saving) return kSaving;
  // The words follow the row's order: after a refused save this gives the error, then "Cancel
  // Save".
  if (_status != Status::saved || changed())
    return (_status == Status::error ? kFailed + QLatin1Char(' ') : QString()) +
           QStringLiteral("Cancel Save");
  return kSaved;
}

void RecordInput::refreshRow() {
  const bool dirty = changed();
  // A refused save keeps its error in sight even while the value the caller
  // redrew with still equals the draft (the edit shown at once).
  const bool shown = dirty || _status != Status::idle;
  _row->setVisible(shown);
  // The links give way to the state label in two cases only: while a save runs, and after one is
  // saved with nothing changed since.
  const bool links = _status != Status::saving && (_status != Status::saved || dirty);
  _state->setVisible(!links);
  _state->setText(_status == Status::saving ? kSaving : kSaved);
  _error->setVisible(links && _status == Status::error);
  _cancel->setVisible(links);
  _save->setVisible(links);
}

bool RecordInput::editorFocused() const { return editor()->hasFocus(); }

void RecordInput::restyle() {
  const auto t = type();
  const auto& tokens = t.tokens();
  // A colour given in the options wins over the theme's ink.
  const QColor ink = _options.colour.isValid() ? _options.colour : tokens.ink;
  auto style =
      _options.mono
          ? t.mono(_options.fontSize, {.colour = ink, .height = 1.4, .weight = _options.fontWeight})
          : t.sans(_options.fontSize, {.colour = ink, .height = 1.45, .weight = _options.fontWeight});
  QWidget* e = editor();
  e->setFont(style.font());
  QPalette palette = e->palette();
  palette.setColor(QPalette::Text, ink);
  palette.setColor(QPalette::PlaceholderText, tokens.inkFaint);
  // The editor draws no ground of its own, so the box painted in paintEvent shows through.
  palette.setColor(QPalette::Base, Qt::transparent);
  e->setPalette(palette);
  const int left = _options.style == RecordInputStyle::field ? 10 : 6;
  // A trailing inset replaces the usual margin and is not added to it: 24 gives 24, and 0 gives
  // 10.
  const int right = _options.trailingInset > 0 ? int(_options.trailingInset) : 10;
  const int vertical = _options.multiline ? 8 : 0;
  _box->layout()->setContentsMargins(left, vertical, right, vertical);
  if (_plain) {
    const int lines = 4;
    // Room for four lines, rounded up so the last is not cut: a line height of 20.3 gives 81.2, so
    // 82.
    _plain->setMinimumHeight(int(std::ceil(style.lineHeight() * lines)));
    _plain->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
}

QRect RecordInput::boxRect() const { return _box->geometry(); }

void RecordInput::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const bool field = _options.style == RecordInputStyle::field;
  const double radius = field ? 8 : 6;
  const bool hovered = _box->underMouse() || isHovered();
  // The half-pixel inset puts a line one pixel wide on pixel centres, which keeps the straight
  // edges sharp.
  const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Focus comes before everything else. Without it, the plain style shows an outline only under
  // the pointer, and an empty field gets a dashed one.
  if (editorFocused()) {
    paintBox(painter, box, radius, t.surface, t.focusRing);
  } else if (!field) {
    paintBox(painter, box, radius, Qt::transparent, hovered ? t.borderStrong : QColor(Qt::transparent));
  } else if (hasText()) {
    paintBox(painter, box, radius, t.fill, hovered ? t.borderHeavy : t.border);
  } else {
    QPen pen(hovered ? t.borderHeavy : t.borderStrong, 1);
    // Dashes are counted in pen widths; with a pen of 1 they are 5 long with gaps of 4.
    pen.setDashPattern({5, 4});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(box, radius));
  }
}

void RecordInput::mousePressEvent(QMouseEvent* event) {
  if (boxRect().contains(event->position().toPoint())) editor()->setFocus(Qt::MouseFocusReason);
  KitWidget::mousePressEvent(event);
}

bool RecordInput::eventFilter(QObject* watched, QEvent* event) {
  // A press on the margin around the editor lands on the box, so the focus is passed on from here.
  if (watched == _box && event->type() == QEvent::MouseButtonPress) {
    editor()->setFocus(Qt::MouseFocusReason);
  } else if (watched == _box && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    // The box's border is painted by this widget, so the pointer entering or leaving the box has
    // to repaint it.
    update();
  } else if (watched == editor()) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
      if (key->key() == Qt::Key_Escape) {
        // Escape is used up only when there is text to discard; otherwise it goes on, so that
        // whatever surrounds the editor can act on it.
        if (changed()) {
          cancel();
          return true;
        }
        return false;
      }
      // In a multiline editor plain Enter stays a line break, and only the chord saves.
      if (enter && (!_options.multiline || chord)) {
        if (changed()) startDetached(save());
        // Enter is used up even with nothing to save, so it does not travel on to the
        // surroundings.
        return true;
      }
    }
  }
  return KitWidget::eventFilter(watched, event);
}

void RecordInput::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  restyle();
  // The flag limits this to the first show; showing the editor again must not pull the focus from
  // elsewhere.
  if (_options.autofocus && !_autofocused) {
    _autofocused = true;
    editor()->setFocus(Qt::OtherFocusReason);
  }
}

// --- RecordCopyButton -----------------------------------------------------------------------

RecordCopyButton::RecordCopyButton(const QString& label, bool copied, std::function<void()> onCopy,
                                   QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _button = new DIconButton(icons::copy, QStringLiteral("Copy ") + label, std::move(onCopy), this);
  _button->setButtonSize(26);
  _button->setIconSize(13);
  _button->setRadius(6);
  layout->addWidget(_button);
  setFixedSize(26, 26);
  // Starts as the opposite on purpose: setCopied returns early when nothing changes, and would
  // then leave the icon and colour unset.
  _copied = !copied;
  setCopied(copied);
}

void RecordCopyButton::setCopied(bool copied) {
  if (_copied == copied) return;
  _copied = copied;
  _button->setIcon(copied ? icons::check : icons::copy);
  _button->setColour(copied ? ColourRef(&QuorvelTokens::success) : ColourRef(&QuorvelTokens::inkMeta));
}

// --- recordTint -----------------------------------------------------------------------------

namespace {
// Goes from `from` at 0 to `to` at 1, channel by channel; the result is opaque whatever alpha the
// inputs have.
QColor mix(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t), 1.0f);
}
}  // namespace

RecordTint recordTint(const QuorvelTokens& tokens, int index) {
  // The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
  // again: -1 becomes 11.
  const int step = ((index % 12) + 12) % 12;
  // Steps of 150 degrees keep neighbours far apart, 20, 170, 320, 110, and come back to the start
  // only after all 12 hues.
  const int hue = (step * 150 + 20) % 360;
  const QColor bright = QColor::fromHslF(float(hue / 360.0), 0.5f, 0.55f);
  const QColor dark = QColor::fromHslF(float(hue / 360.0), 0.45f, 0.34f);
  // Mixing into the theme's own surface and ink lets the same index suit a light and a dark theme.
  return {mix(tokens.surface, bright, 0.27), mix(tokens.surface, bright, 0.07),
          mix(tokens.surface, bright, 0.2), mix(tokens.ink, dark, 0.55)};
}

}  // namespace quorvel

#include "moc_paper_record_input.cpp"
