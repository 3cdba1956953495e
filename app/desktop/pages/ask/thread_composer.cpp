/*
 * Decides whether a question may be sent and draws the input area that shows the decision. Inputs
 * arrive through setInputs, the typed text lives in a document handed in by the caller, and
 * decideComposer turns both into a reason, a disabled flag and a button label. refresh runs after
 * changed inputs and after edits, and spreads that decision over the notice, field, button, price
 * and error line. The button and the Enter key both obey the same decision before calling the send
 * callback. The constructor builds the fixed widgets first, because the closing setInputs creates
 * the field and refreshes them.
 */
#include "desktop/pages/ask/thread_composer.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_fields.h"
#include "models/wire/ask_wire.h"
#include "widgets/text_label.h"

namespace quorvel {

// The first matching case wins: offline, then a block, then the quote, then a quote still loading.
// A quote already at hand therefore outranks quoteLoading, so fetching a newer one does not stop
// the user from asking.
ComposerDecision decideComposer(const ComposerInputs& inputs, const QString& text) {
  ComposerDecision out;
  if (!inputs.online) {
    out.reason = QStringLiteral(
        "Asking needs a connection. Saved papers and queued library edits still work offline.");
  } else if (inputs.blockedReason) {
    out.reason = inputs.blockedReason;
  } else if (inputs.quote) {
    const AskQuoteWire quote(inputs.quote->raw());
    // Only an explicit false blocks here. An answer that is absent differs from false and lets the
    // question through, and the same holds for canAfford below.
    if (quote.canSpend() == std::optional<bool>(false)) {
      out.reason = quote.reason().value_or(
          QStringLiteral("Only members allowed to spend the owner’s credits can ask."));
    } else if (quote.canAfford() == std::optional<bool>(false)) {
      // With a price of 5, no payer name and a balance of 2 this reads "a question needs 5, and
      // the owner’s balance has 2". A missing balance is shown as 0.
      out.reason = QStringLiteral("Needs credits: a question needs ") +
                   QString::number(inputs.quote->credits()) + QStringLiteral(", and ") +
                   quote.payerName().value_or(QStringLiteral("the owner")) +
                   QStringLiteral("’s balance has ") + QString::number(quote.balance().value_or(0)) +
                   QStringLiteral(". Your question is kept.");
    }
  } else if (inputs.quoteLoading) {
    out.reason = QStringLiteral("Checking the question cost…");
  }
  // Blank text and a busy state disable sending without setting a reason, so neither brings up the
  // notice. Text of spaces or line breaks counts as blank.
  out.disabled = text.trimmed().isEmpty() || inputs.busy || out.reason.has_value();
  if (!inputs.online) {
    out.sendLabel = QStringLiteral("Asking needs a connection");
  } else if (out.reason) {
    out.sendLabel = *out.reason;
  } else if (inputs.quote) {
    out.sendLabel =
        QStringLiteral("Ask · ") + QString::number(inputs.quote->credits()) + QStringLiteral(" credits");
  } else {
    out.sendLabel = QStringLiteral("Ask");
  }
  return out;
}

// ---- SendButton --------------------------------------------------------------------------

SendButton::SendButton(QWidget* parent) : HoverTap(parent) {
  setObjectName(QStringLiteral("threads-composer-send"));
  setSemanticLabel(QStringLiteral("Send"));
  setFixedSize(30, 30);
}

// An empty action means the button cannot send, and why then becomes its accessible description.
// The flag is taken before the move, since action must not be tested afterwards. The focus policy
// is set in both cases, so Tab still reaches a button that cannot send and the description can be
// read.
void SendButton::setAction(std::function<void()> action, const QString& why) {
  const bool sends = bool(action);
  setOnTap(std::move(action));
  setFocusPolicy(Qt::TabFocus);
  setAccessibleDescription(sends ? QString() : why);
}

void SendButton::setBusy(bool busy) {
  _busy = busy;
  update();
}

void SendButton::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  // A busy button has no action either, because the decision is disabled then, yet it keeps full
  // opacity so the ring stays clear. Only an idle button without an action is dimmed.
  painter.setOpacity(!enabledTap() && !_busy ? 0.45 : 1.0);
  paintBox(painter, QRectF(rect()), 8, hovered ? t.accentHover : t.accent);
  const QRectF centre(QPointF(width() / 2.0 - 8, height() / 2.0 - 8), QSizeF(16, 16));
  if (_busy) {
    const QRectF ring(QPointF(width() / 2.0 - 6, height() / 2.0 - 6), QSizeF(12, 12));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(t.onAccent, 0.3), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(t.onAccent, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This one
    // starts at the top and runs 100 degrees clockwise, ending 10 degrees past three o'clock.
    painter.drawArc(ring, 90 * 16, -100 * 16);
  } else {
    paintIcon(painter, centre, icons::arrowUp, 16, t.onAccent);
  }
}

// ---- ThreadComposer ----------------------------------------------------------------------

namespace {

// The frame of the input: subtle surface, a strong border, the field and the
// send button inside.
class ComposerBox : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of a one-pixel outline in the middle of the edge
    // pixels, so antialiasing does not smear it over two rows.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().fill, tokens().borderStrong);
  }
};

// The notice of the reason: announced when it shows up or changes, as a live
// region is.
class ComposerNotice : public KitWidget {
 public:
  ComposerNotice() {
    setObjectName(QStringLiteral("threads-composer-notice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    _label = new TextLabel(QString(), [](const QuorvelType& type) {
      return type.sans(12, {.colour = AskColours::of(type.tokens()).noticeText, .height = 1.6});
    });
    row->addWidget(_label);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StatusBar; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label->text(); }
  [[nodiscard]] TextLabel* label() const { return _label; }
  // A notice that was hidden is announced even when its text is unchanged, since it is new to the
  // listener. The label is set before the event goes out because accessibleFallbackName reads the
  // label.
  void announce(const QString& text, bool appearing) {
    if (text == _label->text() && !appearing) return;
    _label->setText(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AskColours colours = AskColours::of(tokens());
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, colours.noticeFill,
             colours.noticeBorder);
  }

 private:
  TextLabel* _label = nullptr;
};

class PriceChip : public KitWidget {
 public:
  explicit PriceChip(QWidget* parent = nullptr) : KitWidget(parent) {
    setObjectName(QStringLiteral("threads-composer-price"));
  }
  void setCredits(qint64 credits) {
    _text = QString::number(credits) + QStringLiteral(" CR");
    setToolTip(plainToolTip(QStringLiteral("Each question costs ") + QString::number(credits) +
                            QStringLiteral(" credits")));
    // The size hint depends on the text, so the layout has to ask again when a price gains or
    // loses a digit.
    updateGeometry();
    update();
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _text; }
  [[nodiscard]] QSize sizeHint() const override {
    const QuorvelTextStyle style = ThreadsType::monoMeta(type(), tokens().ink, 0.04);
    // The width is left padding 6, icon 10, gap 4, text, right padding 6. paintEvent starts the
    // text at 20, the sum of the first three, so change both together. Rounding up keeps a
    // fractional text width from being cut: 41.3 gives 67.3, hence 68.
    return {int(std::ceil(6 + 10 + 4 + textWidth(_text, style) + 6)), int(std::ceil(style.lineHeight() + 4))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.fill, t.border);
    paintIcon(painter, QRectF(6, (height() - 10) / 2.0, 10, 10), icons::coins, 10, t.inkTertiary);
    paintText(painter, QRectF(20, 0, width() - 20, height()), _text,
              ThreadsType::monoMeta(type(), t.ink, 0.04), {Qt::AlignVCenter, 1, false});
  }

 private:
  QString _text;
};

}  // namespace

// The caller's document holds the question, so the text outlives any one field widget. With a null
// document text() is empty and the decision stays disabled.
ThreadComposer::ThreadComposer(QTextDocument* text, std::function<void()> onSend, QWidget* parent)
    : KitWidget(parent), _text(text), _onSend(std::move(onSend)) {
  setObjectName(QStringLiteral("threads-composer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _notice = new ComposerNotice;
  _notice->hide();
  column->addWidget(_notice);
  // This empty spacer must stay the second item of the column: refresh finds it by index 1 and
  // gives it height only while the notice shows.
  column->addSpacing(0);

  _box = new ComposerBox;
  column->addWidget(_box);
  _captionRow = new QWidget;
  auto* caption = new QHBoxLayout(_captionRow);
  caption->setContentsMargins(0, 9, 0, 0);
  caption->setSpacing(9);
  _caption =
      new TextLabel(QStringLiteral("⏎ SEND · ANSWERS CITE THIS PROJECT ONLY"),
                    [](const QuorvelType& type) { return ThreadsType::monoMeta(type, std::nullopt, 0.04); });
  _caption->setMaxLines(1);
  _caption->setWrap(false);
  // Ignoring the width hint lets a narrow column squeeze the caption instead of being held open by
  // its single unwrapped line.
  _caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  caption->addWidget(_caption, 1);
  _price = new PriceChip;
  caption->addWidget(_price);
  column->addWidget(_captionRow);

  _error = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().danger, .height = 1.5});
  });
  _error->setObjectName(QStringLiteral("threads-composer-error"));
  _error->setContentsMargins(0, 8, 0, 0);
  _error->hide();
  column->addWidget(_error);

  _send = new SendButton(_box);
  _box->installEventFilter(this);
  setInputs(ComposerInputs{});
}

namespace {

// Quotes are shared records that are never changed: a new quote is a new record.
bool sameInputs(const ComposerInputs& a, const ComposerInputs& b) {
  const auto quoteOf = [](const ComposerInputs& inputs) {
    return inputs.quote ? inputs.quote->raw().get() : nullptr;
  };
  // A field added to ComposerInputs has to be compared here too, or a change in it alone would be
  // dropped by setInputs.
  return a.hint == b.hint && quoteOf(a) == quoteOf(b) && a.quoteLoading == b.quoteLoading &&
         a.online == b.online && a.blockedReason == b.blockedReason && a.error == b.error &&
         a.busy == b.busy && a.large == b.large && a.minLines == b.minLines;
}

}  // namespace

void ThreadComposer::setInputs(ComposerInputs inputs) {
  // Hint, size and line counts are fixed when the field is built, so a change in one of them
  // replaces the widget. Pointers to the earlier field or its editor are dead afterwards.
  const bool reshape = !_field || inputs.large != _inputs.large || inputs.minLines != _inputs.minLines ||
                       inputs.hint != _inputs.hint;
  // The host asks on every change of the thread, each streamed piece too:
  // the same inputs leave the box and its layout alone.
  if (!reshape && sameInputs(inputs, _inputs)) return;
  _inputs = std::move(inputs);
  if (reshape) {
    delete _field;
    DTextField::Options options;
    options.hint = _inputs.hint;
    options.fontSize = 14;
    options.height = 36;
    options.bare = true;
    options.minLines = _inputs.minLines;
    // The field may grow by four lines over its minimum: a minimum of 2 allows 6.
    options.maxLines = _inputs.minLines + 4;
    options.semanticLabel = QStringLiteral("Your question");
    _field = new DTextField(options, _box);
    _field->setObjectName(QStringLiteral("threads-composer-field"));
    if (QTextEdit* edit = _field->textEdit()) {
      // QTextEdit does not take ownership of a document set this way, so deleting the field on the
      // next reshape leaves the question intact.
      if (_text) edit->setDocument(_text);
      edit->installEventFilter(this);
      connect(edit, &QTextEdit::textChanged, this, [this] { refresh(); });
    }
    // A widget holds one layout at a time, so the old one must go before the new one is attached.
    // The send button is not in this layout and is unaffected.
    delete _box->layout();
    auto* inside = new QHBoxLayout(_box);
    const int vertical = _inputs.large ? 13 : 12;
    // The right margin clears the send button: 30 for its width and 8 for its inset leave a gap of
    // 12 beside the text.
    inside->setContentsMargins(15, vertical, 50, vertical);
    inside->addWidget(_field);
  }
  refresh();
}

QString ThreadComposer::text() const { return _text ? _text->toPlainText() : QString(); }

ComposerDecision ThreadComposer::decision() const { return decideComposer(_inputs, text()); }

// isHidden reads the notice's own flag, so the answer is right even while the composer or a parent
// is not on screen yet.
KitWidget* ThreadComposer::notice() const { return _notice->isHidden() ? nullptr : _notice; }

void ThreadComposer::focusField() {
  if (_field && _field->editor()) _field->editor()->setFocus(Qt::OtherFocusReason);
}

void ThreadComposer::refresh() {
  const ComposerDecision decided = decision();
  auto* notice = static_cast<ComposerNotice*>(_notice);
  if (decided.reason) {
    // This has to be read before show(), which clears the flag that tells a new notice from one
    // already up.
    const bool appearing = _notice->isHidden();
    _notice->show();
    notice->announce(*decided.reason, appearing);
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
      if (auto* spacer = column->itemAt(1)->spacerItem()) spacer->changeSize(0, 8);
    }
  } else {
    _notice->hide();
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
      if (auto* spacer = column->itemAt(1)->spacerItem()) spacer->changeSize(0, 0);
    }
  }
  // A lack of credits, a pending quote or a busy state leaves the field editable, so the question
  // can still be written. Being offline or blocked locks it.
  _field->setFieldEnabled(_inputs.online && !_inputs.blockedReason);
  _send->setBusy(_inputs.busy);
  _send->setToolTip(plainToolTip(decided.sendLabel));
  const bool empty = text().trimmed().isEmpty();
  // Blank text gets its own hint only when nothing else stands in the way. Otherwise the
  // description repeats the label, which carries the reason if there is one.
  const QString why = empty && _inputs.online && !decided.reason ? QStringLiteral("Type a question first")
                                                                 : decided.sendLabel;
  _send->setAction(decided.disabled ? std::function<void()>() : [this] {
    if (_onSend) _onSend();
  },
                   why);
  // The price chip sits in this row, so the large form hides it as well, whatever the next line
  // sets.
  _captionRow->setVisible(!_inputs.large);
  _price->setVisible(_inputs.quote.has_value());
  if (_inputs.quote) static_cast<PriceChip*>(_price)->setCredits(_inputs.quote->credits());
  _error->setVisible(_inputs.error.has_value());
  _error->setText(_inputs.error.value_or(QString()));
  // Qt does not notice changeSize on a spacer already in a layout, so without this the gap under
  // the notice could keep its old height.
  layout()->invalidate();
  update();
}

// Watches two objects: the box, to keep the button placed by hand, and the inner editor, to catch
// Enter before it inserts a line break. With Shift held the key passes on to the editor.
bool ThreadComposer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _box && event->type() == QEvent::Resize) {
    // The send button sits in the box's bottom right corner.
    _send->move(_box->width() - 8 - _send->width(), _box->height() - 10 - _send->height());
    // The field is created after the button as a child of the same box, so it would otherwise
    // stack above it.
    _send->raise();
  }
  if (event->type() == QEvent::KeyPress && _field && watched == _field->textEdit()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
      // Every Enter is taken, a held one too: Enter never breaks a line here.
      if (!key->isAutoRepeat() && !decision().disabled && _onSend) _onSend();
      return true;
    }
  }
  return KitWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_thread_composer.cpp"
