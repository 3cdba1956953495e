/*
 * Builds the feedback form once, in the constructor, and from then on shows its state through
 * refresh(), which reads the draft, the host and the sheet's flags and binds the buttons anew.
 * What the user enters goes into the draft, and the draft's change signal comes back through
 * draftChanged(), so changes made elsewhere show up as well. attach() and send() are coroutines:
 * they raise a busy flag, wait for the host's operation, and then record the outcome and refresh.
 * The sheet can be destroyed during such a wait, so both test a guarded pointer before touching a
 * member again. checkValid() asks the host to close the form once its account is gone.
 */
#include "widgets/feedback_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "data/request_failure.h"
#include "design/paint.h"
#include "models/change_notifier.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Used by the check alone: the error text and the counter spell out "5,000" themselves and have to
// be changed along with it.
constexpr qsizetype kMaxCodePoints = 5000;

// The sheet's two small styles: its notes and its error lines.
constexpr auto smallText = [](const QuorvelType& t) { return t.small(); };
constexpr auto dangerText = [](const QuorvelType& t) { return t.small().withColour(t.tokens().danger); };

// Counts code points, not UTF-16 units: an emoji stored as a surrogate pair has size() 2 but
// counts as 1 here.
qsizetype codePoints(const QString& text) { return text.toUcs4().size(); }

// Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
// 1234,567 and then 1,234,567. Up to three digits stay as they are. n must not be negative, since
// a minus sign would be counted as a digit.
QString withThousands(qsizetype n) {
  QString digits = QString::number(n);
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return digits;
}

// The box of what is sent automatically.
class ContextBox final : public KitWidget {
 public:
  ContextBox(const QStringList& lines, QWidget* parent) : KitWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(2);
    column->addWidget(new TextLabel(
        QStringLiteral("Included automatically"), [](const QuorvelType& t) { return t.body(); }, this));
    for (const QString& line : lines)
      column->addWidget(new TextLabel(
          line, [](const QuorvelType& t) { return t.small(); }, this));
  }

 protected:
  // The box is painted before the child labels, which therefore appear on top of it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 12, tokens().fill, tokens().borderStrong);
  }
};

// A multi-line field in an outlined frame.
class OutlinedEditor final : public KitWidget {
 public:
  OutlinedEditor(QPlainTextEdit* editor, QWidget* parent) : KitWidget(parent), _editor(editor) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    // Adding the editor to the layout makes it a child of this frame, so the kept pointer needs no
    // ownership of its own.
    layout->addWidget(editor);
    // Focus goes to the editor and not to the frame, so the frame has to watch the editor's events
    // to redraw its outline.
    editor->installEventFilter(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto& t = tokens();
    const bool focused = _editor->hasFocus();
    paintBox(painter, QRectF(rect()), 8, _editor->isEnabled() ? t.surface : t.canvas,
             focused ? t.accent : t.borderStrong, focused ? 2 : 1);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // update() only schedules the painting, so by the time paintEvent() asks hasFocus() the focus
    // has already changed. The event itself is passed on.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    return KitWidget::eventFilter(watched, event);
  }

 private:
  QPlainTextEdit* _editor;
};

}  // namespace

// Returns nothing when the message may be sent. Text made only of spaces counts as empty; 5,000
// code points pass and 5,001 do not.
std::optional<QString> feedbackMessageError(const QString& message) {
  if (message.trimmed().isEmpty())
    return QStringLiteral("Tell us what happened or what you would like to see.");
  // The limit counts what is sent: the trimmed text.
  if (codePoints(message.trimmed()) > kMaxCodePoints)
    return QStringLiteral("Feedback can contain up to 5,000 characters.");
  return std::nullopt;
}

void clearFeedbackDraft(FeedbackDraft& draft) {
  draft.setMessage(QString());
  draft.removeImage();
  // The log is set to no value and not to an empty array, because an empty array still counts as
  // an attached log in refresh().
  draft.setErrorLog(std::nullopt);
}

// The draft is not owned. It is held by a QPointer that turns null when the draft is deleted,
// which is why the handlers test it before use.
FeedbackSheet::FeedbackSheet(FeedbackDraft* draft, FeedbackContext context, ChangeNotifier* app,
                             FeedbackSheetHost host, QWidget* parent)
    : KitWidget(parent), _draft(draft), _context(std::move(context)), _host(std::move(host)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new TextLabel(
      QStringLiteral("Share an idea, report something confusing, or tell us what is not working."),
      [](const QuorvelType& t) { return t.body(); }, this));
  column->addSpacing(16);
  // The sections in reading order; each adds its own rows and spacing below.
  addMessageSection(column);
  addScreenshotSection(column);
  addErrorLogSection(column);
  addSendSection(column);

  // Connected after the sections are built, since both handlers end up using the widgets. With the
  // sheet as context, the connections end with it.
  if (draft) connect(draft, &ChangeNotifier::changed, this, [this] { draftChanged(); });
  if (app) connect(app, &ChangeNotifier::changed, this, [this] { checkValid(); });
  // The buttons were created with empty callbacks; this first call binds them.
  refresh();
}

// The message field, which writes every change into the draft, and its counter.
void FeedbackSheet::addMessageSection(QVBoxLayout* column) {
  column->addWidget(new TextLabel(QStringLiteral("Your feedback"), smallText, this));
  column->addSpacing(4);
  _message = new QPlainTextEdit(this);
  _message->setPlaceholderText(QStringLiteral("What happened? What would make this better?"));
  _message->setFrameShape(QFrame::NoFrame);
  // Tab moves on to the next control, so the keyboard can leave the field.
  _message->setTabChangesFocus(true);
  _message->setAccessibleName(QStringLiteral("Your feedback"));
  _message->setFont(type().body().font());
  // The field's own frame and background are off, so that the box painted by OutlinedEditor shows
  // through.
  _message->viewport()->setAutoFillBackground(false);
  // Read after the font is set, because the field's height is derived from it: between four and
  // six lines, rounded up so that no line loses a fraction of a pixel.
  const QFontMetricsF metrics(_message->font());
  _message->setMinimumHeight(int(std::ceil(4 * metrics.lineSpacing())));
  _message->setMaximumHeight(int(std::ceil(6 * metrics.lineSpacing())));
  // Filled before the signal is connected: the handler calls refresh(), which needs widgets that
  // the later sections have yet to create.
  _message->setPlainText(_draft->message());
  // Comparing the texts first keeps field and draft from chasing each other: when the draft
  // reports the change, draftChanged() finds both equal and leaves the field and its cursor alone.
  connect(_message, &QPlainTextEdit::textChanged, this, [this] {
    // Every change goes into the draft and clears the error.
    if (_draft && _draft->message() != _message->toPlainText()) _draft->setMessage(_message->toPlainText());
    _error.reset();
    refresh();
  });
  column->addWidget(new OutlinedEditor(_message, this));
  _counter = new TextLabel(QString(), smallText, this);
  _counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
  column->addWidget(_counter);
  column->addSpacing(12);
}

// The optional screenshot: the attached image's line and the ways to attach one.
void FeedbackSheet::addScreenshotSection(QVBoxLayout* column) {
  column->addWidget(
      new TextLabel(QStringLiteral("Screenshot (optional) · PNG, JPEG or WebP · 5 MB max"), smallText, this));
  // A widget of its own around the line lets refresh() show or hide the file name and its remove
  // button together.
  _imageRow = new QWidget(this);
  auto* imageLine = new QHBoxLayout(_imageRow);
  imageLine->setContentsMargins(0, 4, 0, 4);
  _imageLabel = new TextLabel(QString(), smallText, _imageRow);
  imageLine->addWidget(_imageLabel, 1);
  _removeImage = new StandardButton(QStringLiteral("✕"), StandardButton::Kind::text, {}, _imageRow);
  _removeImage->setToolTip(QStringLiteral("Remove screenshot"));
  _removeImage->setAccessibleName(QStringLiteral("Remove screenshot"));
  imageLine->addWidget(_removeImage);
  column->addWidget(_imageRow);
  auto* attachRow = new QHBoxLayout;
  attachRow->setSpacing(8);
  const auto attachButton = [&](const QString& label, ImageOperation operation) {
    auto* button = new StandardButton(label, StandardButton::Kind::outlined, {}, this);
    _attachButtons.append(button);
    attachRow->addWidget(button);
    button->setObjectName(label);
    // The operation is bound when the button is enabled in refresh().
    _operations.insert(button, std::move(operation));
  };
  // The first button is there in every case, and its label depends on whether the host can capture
  // the screen. The other two exist only if the host supplies their operation.
  attachButton(_host.captureScreen ? QStringLiteral("Photo library") : QStringLiteral("Choose file"),
               _host.pickImage);
  if (_host.captureScreen) attachButton(QStringLiteral("Capture screen"), _host.captureScreen);
  if (_host.pasteImage) attachButton(QStringLiteral("Paste screenshot"), _host.pasteImage);
  attachRow->addStretch(1);
  column->addSpacing(6);
  column->addLayout(attachRow);
  _attachErrorLabel = new TextLabel(QString(), dangerText, this);
  column->addWidget(_attachErrorLabel);
  column->addSpacing(12);
}

// The choice to attach the local error log, its size and its review.
void FeedbackSheet::addErrorLogSection(QVBoxLayout* column) {
  // Starts unchecked and without a handler; refresh() sets both from the draft.
  _logRow = new StandardCheckRow(
      QStringLiteral("Attach local error log"),
      QStringLiteral(
          "Optional. Contains error types, times and app source locations. No paper text, messages or access "
          "tokens. Sent only with this feedback."),
      false, {}, this);
  column->addWidget(_logRow);
  _logSize = new TextLabel(QString(), smallText, this);
  column->addWidget(_logSize);
  _reviewToggle = new StandardButton(
      QStringLiteral("Review error log"), StandardButton::Kind::text,
      [this] {
        // Only the view is toggled, so this callback is bound once and stays active while the
        // sheet is busy. The choice is remembered if the log is detached and attached again.
        _reviewOpen = !_reviewOpen;
        refresh();
      },
      this);
  column->addWidget(_reviewToggle, 0, Qt::AlignLeft);
  _logView = new QPlainTextEdit(this);
  _logView->setReadOnly(true);
  _logView->setMaximumHeight(180);
  _logView->setFont(type().small().font());
  column->addWidget(_logView);
  column->addSpacing(12);
}

// What is sent automatically, the offline and error notes, and the buttons.
void FeedbackSheet::addSendSection(QVBoxLayout* column) {
  // The lines are taken once, from the context given to the constructor.
  column->addWidget(new ContextBox(contextLines(), this));
  _offline =
      new TextLabel(QStringLiteral("Feedback needs a connection. Your draft is kept here."), smallText, this);
  column->addSpacing(12);
  column->addWidget(_offline);
  _errorLabel = new TextLabel(QString(), dangerText, this);
  column->addWidget(_errorLabel);
  column->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  _closeButton = new StandardButton(QStringLiteral("Close"), StandardButton::Kind::text, {}, this);
  _primary = new StandardButton(QStringLiteral("Send feedback"), StandardButton::Kind::filled, {}, this);
  buttons->addWidget(_closeButton);
  buttons->addWidget(_primary);
  column->addLayout(buttons);
}

FeedbackSheet::~FeedbackSheet() = default;

QStringList FeedbackSheet::contextLines() const {
  QString client = QStringLiteral("windows");
  // "windows" stands unless the context's fields name a client. The project and paper lines appear
  // only when their ids are set.
  for (const auto& [key, value] : _context.fields())
    if (key == QLatin1String("client")) client = value;
  QStringList lines{QStringLiteral("App ") + _context.appVersion,
                    client + QStringLiteral(" · ") + _context.osVersion,
                    QStringLiteral("Screen: ") + _context.page};
  if (_context.projectId) lines << QStringLiteral("Project ID: ") + *_context.projectId;
  if (_context.paperId) lines << QStringLiteral("Paper ID: ") + QString::number(*_context.paperId);
  return lines;
}

// Measures the trimmed text, as feedbackMessageError() does, so counter and limit agree: 1234 code
// points read "1,234 / 5,000". Typing past the limit is not blocked; the count simply goes above
// it.
QString FeedbackSheet::counterText() const {
  return withThousands(codePoints(_message->toPlainText().trimmed())) + QStringLiteral(" / 5,000");
}

// Compares with the label shown at the moment. The main button changes its label with the state,
// so "Send feedback" finds nothing while it reads "Sending…" or "Reconnect".
StandardButton* FeedbackSheet::button(const QString& label) const {
  for (auto* button : findChildren<StandardButton*>())
    if (button->label() == label) return button;
  return nullptr;
}

// isVisibleTo() tells whether the button would show inside the sheet, so the answer also holds
// while the sheet itself is not on screen.
bool FeedbackSheet::showsErrorLogReview() const { return _reviewToggle->isVisibleTo(this); }

void FeedbackSheet::draftChanged() {
  // The draft was changed or cleared elsewhere: the field follows it.
  if (_draft && _message->toPlainText() != _draft->message()) {
    // Without the block, textChanged would run the typing handler, which clears the error although
    // the user typed nothing.
    const QSignalBlocker block(_message);
    _message->setPlainText(_draft->message());
  }
  refresh();
  checkValid();
}

void FeedbackSheet::checkValid() {
  // Without a stillValid callback the sheet counts as valid. _closing makes sure that the host is
  // asked to close only once, however many changes follow. A running send or attach does not hold
  // this back.
  if (_closing || !_host.stillValid || _host.stillValid()) return;
  _closing = true;
  // Queued, because closing may destroy the sheet, and this can be running inside a signal from
  // the draft or the app. The call is made after that handler has returned.
  QMetaObject::invokeMethod(this,
                            guardCallback(this,
                                          [this] {
                                            if (_host.close) _host.close();
                                          }),
                            Qt::QueuedConnection);
}

// Must follow every change to the flags, the errors or the draft, as nothing else updates the
// controls. An empty callback stands for a control that is off, which is how the buttons are
// blocked while the sheet is busy.
void FeedbackSheet::refresh() {
  const bool busy = isBusy();
  // A host that gives no isOnline counts as online.
  const bool online = !_host.isOnline || _host.isOnline();
  _message->setEnabled(!busy);
  _counter->setText(counterText());

  // The conditional yields a temporary, which the reference keeps alive to the end of the
  // function. A draft that is gone reads as one without an image.
  const auto& image = _draft ? _draft->image() : std::optional<FeedbackImage>();
  _imageRow->setVisible(bool(image));
  if (image) {
    // Rounds up to whole kilobytes: 1 byte gives 1 KB and 1025 bytes give 2 KB.
    const qint64 kb = (image->bytes.size() + 1023) / 1024;
    _imageLabel->setText(image->fileName + QStringLiteral(" · ") + QString::number(kb) +
                         QStringLiteral(" KB"));
  }
  _removeImage->setOnPressed(busy ? std::function<void()>()
                                  : std::function<void()>(guardCallback(this, [this] {
                                      if (_draft) _draft->removeImage();
                                    })));
  for (StandardButton* button : _attachButtons) {
    const ImageOperation operation = _operations.value(button);
    button->setOnPressed(busy || !operation ? std::function<void()>()
                                            : std::function<void()>(guardCallback(this, [this, operation] {
                                                startDetached(attach(operation));
                                              })));
  }
  _attachErrorLabel->setText(_attachError.value_or(QString()));
  _attachErrorLabel->setVisible(bool(_attachError));

  const auto& log = _draft ? _draft->errorLog() : std::optional<QByteArray>();
  _logRow->setValue(bool(log));
  // The handler only writes to the draft; the tick shown is always read back from there. If the
  // host has no errorLog, ticking attaches an empty log, which shows as 0 bytes and "No errors
  // recorded."
  _logRow->setOnChanged(busy ? std::function<void(bool)>()
                             : std::function<void(bool)>(guardCallback(this, [this](bool checked) {
                                 if (!_draft) return;
                                 // Checking takes a fresh snapshot each time.
                                 if (checked)
                                   _draft->setErrorLog(_host.errorLog ? _host.errorLog() : QByteArray());
                                 else
                                   _draft->setErrorLog(std::nullopt);
                               })));
  _logSize->setVisible(bool(log));
  _reviewToggle->setVisible(bool(log));
  _logView->setVisible(log && _reviewOpen);
  if (log) {
    _logSize->setText(QString::number(log->size()) + QStringLiteral(" bytes attached"));
    _logView->setPlainText(log->isEmpty() ? QStringLiteral("No errors recorded.") : QString::fromUtf8(*log));
  }

  _offline->setVisible(!online);
  _errorLabel->setText(_error.value_or(QString()));
  _errorLabel->setVisible(bool(_error));
  _closeButton->setOnPressed(busy ? std::function<void()>()
                                  : std::function<void()>(guardCallback(this, [this] {
                                      if (_host.close) _host.close();
                                    })));
  // Reconnecting takes the place of sending on the same button, and it stays bound while offline,
  // unlike sending.
  if (_needsReconnect) {
    _primary->setLabel(QStringLiteral("Reconnect"));
    _primary->setOnPressed(busy ? std::function<void()>() : std::function<void()>(guardCallback(this, [this] {
      if (_host.reconnect) _host.reconnect();
    })));
  } else {
    // While an image is being attached the label stays "Send feedback", but the button is unbound
    // all the same.
    _primary->setLabel(_sending ? QStringLiteral("Sending…") : QStringLiteral("Send feedback"));
    _primary->setOnPressed(
        busy || !online ? std::function<void()>()
                        : std::function<void()>(guardCallback(this, [this] { startDetached(send()); })));
  }
  // Rows have appeared or gone, so the surrounding layout has to ask for the sheet's size again.
  updateGeometry();
}

// The operation is taken by value so that it lives in the coroutine's own frame: refresh()
// replaces the button's callback, and the copy held there, while the operation is still running.
QCoro::Task<> FeedbackSheet::attach(ImageOperation operation) {
  QPointer<FeedbackSheet> self(this);
  _attaching = true;
  _attachError.reset();
  refresh();
  std::optional<QString> failure;
  try {
    const std::optional<FeedbackImage> image = co_await operation();
    // The pointer is tested before any member is read. A picture that arrives after the sheet or
    // its account is gone is dropped and does not reach the draft.
    if (!self || (self->_host.stillValid && !self->_host.stillValid())) co_return;
    // No image means that nothing was chosen, which is not an error. Attaching happens inside the
    // try, so an exception from the draft is reported like one from the operation.
    if (image && self->_draft) self->_draft->attach(*image);
  } catch (const FeedbackImageError& error) {
    failure = error.userMessage();
  } catch (...) {
    failure = apiErrorMessage(std::current_exception());
  }
  // Tested again because a failed operation jumps past the check inside the try.
  if (!self) co_return;
  // After a success or a cancelled choice, failure is empty, so no error line is shown.
  _attachError = failure;
  _attaching = false;
  refresh();
}

QCoro::Task<> FeedbackSheet::send() {
  QPointer<FeedbackSheet> self(this);
  // Ends without a message. This and the next two checks are made here although refresh() unbinds
  // the button when offline, because send() is public and the state may have changed since the
  // last refresh.
  if (_host.stillValid && !_host.stillValid()) co_return;
  if (const auto problem = feedbackMessageError(_draft ? _draft->message() : QString())) {
    _error = problem;
    refresh();
    co_return;
  }
  if (_host.isOnline && !_host.isOnline()) {
    _error = QStringLiteral("Feedback needs a connection. Your draft is kept here.");
    refresh();
    co_return;
  }
  // Set before the wait, so that refresh() unbinds the button and a second press cannot send the
  // same feedback twice.
  _sending = true;
  _error.reset();
  refresh();
  std::exception_ptr failure;
  try {
    co_await _host.send();
  } catch (...) {
    // The exception is kept for later, so that the one pointer test below covers success and
    // failure alike before a member is touched.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    // The feedback went out but the account is gone: the sheet stops being busy, the draft is left
    // as it is and onSent is not called.
    if (_host.stillValid && !_host.stillValid()) {
      _sending = false;
      refresh();
      co_return;
    }
    if (_draft) clearFeedbackDraft(*_draft);
    // Clearing the draft notifies its listeners, and one of them may have destroyed the sheet.
    if (!self) co_return;
    _sending = false;
    refresh();
    // Comes last because the host may close the sheet here; nothing after it uses a member.
    if (_host.onSent) _host.onSent();
    co_return;
  }
  // The draft is kept for another try.
  const bool scope = failureHasCode(failure, QStringLiteral("insufficient_scope"));
  // With this code another try would fail the same way, so refresh() turns the main button into
  // "Reconnect". Any other failure leaves it ready to send again.
  _needsReconnect = scope;
  _error = scope ? QStringLiteral("Reconnect to send feedback with this device.") : apiErrorMessage(failure);
  _sending = false;
  refresh();
}

void FeedbackSheet::keyPressEvent(QKeyEvent* event) {
  // While busy the sheet refuses to be closed by Escape.
  if (event->key() == Qt::Key_Escape && isBusy()) {
    // An accepted key is not passed on to the parent, such as a dialog that closes on Escape.
    event->accept();
    return;
  }
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_feedback_sheet.cpp"
