#include "ui/ask/ask_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/ask/ask_controller.h"
#include "features/ask/ask_text.h"
#include "state/app_host.h"
#include "state/session_host.h"
#include "ui/ask/ask_answer_views.h"
#include "ui/ask/ask_thread_rail.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A plain block with a fill and, optionally, a line on one edge.
class AskPane : public KitWidget {
 public:
  AskPane(ColourRef fill, Qt::Edge line) : _fill(fill), _line(line) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), _fill.resolve(tokens()));
    painter.setPen(tokens().border);
    const QRect r = rect();
    if (_line == Qt::RightEdge) painter.drawLine(r.topRight(), r.bottomRight());
    if (_line == Qt::LeftEdge) painter.drawLine(r.topLeft(), r.bottomLeft());
    if (_line == Qt::BottomEdge) painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (_line == Qt::TopEdge) painter.drawLine(r.topLeft(), r.topRight());
  }

 private:
  ColourRef _fill;
  Qt::Edge _line;
};

// The question's bubble: three round corners and a tight one at the bottom right.
class AskBubble : public KitWidget {
 public:
  explicit AskBubble(const QString& text) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    auto* label = new TextLabel(text, [](const QuorvelType& t) { return t.sans(15, {.height = 1.45}); });
    label->setWrap(true);
    column->addWidget(label);
    setMaximumWidth(480);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), Radii{14, 14, 4, 14}, tokens().fill, QColor());
  }
};

// Centres a child at most `maxWidth` wide with side margins.
QWidget* askCentred(QWidget* child, int maxWidth, int margin) {
  auto* box = new QWidget;
  box->setAttribute(Qt::WA_StaticContents);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(margin, 0, margin, 0);
  row->addStretch(0);
  child->setMaximumWidth(maxWidth);
  row->addWidget(child, 1);
  row->addStretch(0);
  return box;
}

QString askThreadSubline(const ConversationSummary& thread) {
  const QString scope = thread.scopeShort().trimmed();
  return scope.isEmpty() ? thread.scopeLabel() : scope;
}

std::optional<double> askDetailScore(const CitationDetail& detail) {
  const JsonPtr& raw = detail.raw();
  if (!raw || !raw->is_object()) return std::nullopt;
  const auto score = raw->find("score");
  if (score == raw->end() || !score->is_number()) return std::nullopt;
  return score->get<double>();
}

}  // namespace

AskScreen::AskScreen(AskController& controller, SessionHost& app, AppHost& host, std::optional<QString> item,
                     QWidget* parent)
    : KitWidget(parent), _controller(&controller), _app(app), _host(host), _item(std::move(item)) {
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(0);
  _main = new QWidget;
  _mainColumn = new QVBoxLayout(_main);
  _mainColumn->setContentsMargins(0, 0, 0, 0);
  _mainColumn->setSpacing(0);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(_scroll);
  enableTouchScrolling(_scroll);
  _mainColumn->addWidget(_scroll, 1);

  // The composer: the offline notice, the field with its send button, the message.
  _composer = new AskPane(&QuorvelTokens::canvas, Qt::TopEdge);
  _composerRow = new QHBoxLayout(_composer);
  auto* composerInner = new QWidget;
  composerInner->setMaximumWidth(600);
  _composerRow->addStretch(0);
  _composerRow->addWidget(composerInner, 1);
  _composerRow->addStretch(0);
  _composerColumn = new QVBoxLayout(composerInner);
  _composerColumn->setContentsMargins(0, 0, 0, 0);
  _composerColumn->setSpacing(6);
  _offline = new QWidget;
  auto* offlineRow = new QHBoxLayout(_offline);
  offlineRow->setContentsMargins(0, 0, 0, 0);
  offlineRow->addWidget(new TIconTile(icons::cloudOff, 24, &QuorvelTokens::warningInk));
  offlineRow->addWidget(
      new TextLabel(kOfflineNotice,
                    [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().warningInk}); }),
      1);
  _composerColumn->addWidget(_offline);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->setSpacing(8);
  TTextFieldOptions options;
  options.shape = TFieldShape::pill;
  options.height = 46;
  options.onChanged = [this](const QString& text) {
    if (!_controller || _ownEdit) return;
    if (const std::optional<QString> key = _controller->draftKey()) _controller->setDraft(*key, text);
  };
  options.onSubmitted = [this](const QString&) { startDetached(send()); };
  _field = new TTextField(QStringLiteral("Ask about these papers…"), options);
  _field->setAccessibleName(QStringLiteral("Question"));
  _field->lineEdit()->setMaxLength(4000);
  fieldRow->addWidget(_field, 1);
  _send = new TIconButton(icons::send, QStringLiteral("Send"), [this] { startDetached(send()); });
  fieldRow->addWidget(_send);
  _composerColumn->addLayout(fieldRow);
  _message = new TextLabel(QString(),
                           [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().danger}); });
  _message->setWrap(true);
  _composerColumn->addWidget(_message);
  _mainColumn->addWidget(_composer);

  connect(&controller, &ChangeNotifier::changed, this, &AskScreen::queueRebuild);
  connect(&app, &ChangeNotifier::changed, this, &AskScreen::refreshComposer);
  // The bootstrap runs once the present synchronous work is done.
  QTimer::singleShot(0, this, [this] { startDetached(bootstrap()); });
  rebuild();
}

AskScreen::~AskScreen() = default;

QCoro::Task<> AskScreen::bootstrap() {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  auto threads = _controller->loadThreads();
  if (_item) {
    _controller->open(*_item);
    co_await std::move(threads);
    co_return;
  }
  co_await std::move(threads);
  if (!guard || !_controller) co_return;
  _controller->open(initialAskItemId(_controller->state().threads));
}

void AskScreen::pageChanged(const mobile::MobilePage& page) {
  const std::optional<QString> item = page.threadId();
  if (item == _item) return;
  _item = item;
  // Another thread starts as a fresh screen would: the panel closed and
  // the composer empty, the thread left behind keeping its draft.
  _panelOpen = false;
  _ownEdit = true;
  _field->setText(QString());
  _ownEdit = false;
  if (!_controller) return;
  _controller->open(_item ? *_item : initialAskItemId(_controller->state().threads));
  queueRebuild();
}

bool AskScreen::panelShown() const { return _panelOpen && _controller && _controller->state().selection; }

void AskScreen::closePanel() {
  _panelOpen = false;
  queueRebuild();
}

QString AskScreen::titleText() const {
  if (!_controller) return {};
  const AskState& state = _controller->state();
  if (state.isNew) return QStringLiteral("New question");
  if (!state.conversation) return {};
  if (!state.conversation->questions().isEmpty()) return state.conversation->questions().first().text();
  return state.conversation->title();
}

void AskScreen::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  if (_builtCompact != compact()) rebuild();
}

void AskScreen::queueRebuild() {
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    _rebuildQueued = false;
    rebuild();
  });
}

void AskScreen::refreshComposer() {
  const bool online = _app.isOnline();
  _offline->setVisible(!online);
  _field->setEnabled(online);
  _field->lineEdit()->setEnabled(online);
  _send->setOnPressed(online ? std::function<void()>([this] { startDetached(send()); })
                             : std::function<void()>());
  const std::optional<QString>& message = _controller ? _controller->state().actionError : std::nullopt;
  _message->setText(message.value_or(QString()));
  _message->setVisible(message.has_value());
  // A question given back by a refused send returns to an empty field.
  if (_controller && _field->text().isEmpty()) {
    if (const std::optional<QString> key = _controller->draftKey()) {
      const QString kept = _controller->draft(*key);
      if (!kept.isEmpty()) _field->setText(kept);
    }
  }
}

QCoro::Task<> AskScreen::send() {
  if (!_controller) co_return;
  const QString text = _field->text();
  // Offline the question stays where it was typed, as the notice says.
  if (text.trimmed().isEmpty() || !_app.isOnline()) co_return;
  const OwnerGuard guard(this);
  _panelOpen = false;
  auto sending = _controller->send(text);
  // The controller took the question: it leaves the field now; a refusal
  // later gives it back through the controller's draft.
  if (_controller->state().sending) _field->setText(QString());
  co_await std::move(sending);
  if (!guard) co_return;
  refreshComposer();
  _field->lineEdit()->setFocus();
}

void AskScreen::selectMarker(qint64 number, const Answer& answer) {
  if (!_controller) return;
  startDetached(_controller->selectMarker(number, answer));
  _panelOpen = true;
  queueRebuild();
}

QString AskScreen::shapeSignature() const {
  // Everything the screen shows but the text being streamed.
  const AskState& state = _controller->state();
  const bool panel = panelShown();
  QStringList parts{compact() ? QStringLiteral("c") : QStringLiteral("w"),
                    panel ? QStringLiteral("p") : QString(),
                    state.isNew ? QStringLiteral("n") : QString(),
                    state.conversationLoading ? QStringLiteral("l") : QString(),
                    state.conversationError.value_or(QString()),
                    state.streamingAnswerId.value_or(QString()),
                    state.streamingQuestionId.value_or(QString()),
                    state.streamingText.isEmpty() ? QStringLiteral("e") : QString(),
                    state.actionError.value_or(QString()),
                    _controller->scopeLabel(),
                    titleText()};
  // The selected source shows only in the panel: a settled answer selects
  // its first citation, which changes nothing on screen while the panel is
  // closed.
  if (panel) {
    parts << (state.citationLoading ? QStringLiteral("cl") : QString())
          << (state.citation ? state.citation->paperTitle() : QString())
          << (_controller->activeSource().paperId ? QStringLiteral("s") : QString());
    if (const auto* marker = std::get_if<MarkerSelection>(&*state.selection))
      parts << QString::number(marker->marker);
  }
  if (state.conversation) {
    parts << state.conversation->id() << state.conversation->scopeLabel();
    for (const AskQuestion& question : state.conversation->questions()) {
      parts << question.id() << question.text();
      if (const std::optional<Answer>& answer = question.answer())
        parts << answer->id() << answer->status() << answer->text()
              << QString::number(answer->citations().size()) << answer->error().value_or(QString())
              << QString::number(answer->citedPaperCount()) << QString::number(answer->creditsCharged());
    }
  }
  return parts.join(QLatin1Char('\x1e'));
}

void AskScreen::rebuild() {
  if (!_controller) return;
  const bool isCompact = compact();
  const QString shape = shapeSignature();
  const QString railKey = railSignature(isCompact);
  // A new thread list (a reload, the answered thread moving up) changes the
  // rail alone, a delta of the streamed answer its text alone, and a notice
  // about what the screen does not show (the balance, a retrieval, a
  // source while the panel is closed) nothing: only what changed follows.
  if (shape == _shape) {
    placeRail(isCompact, !(isCompact && panelShown()), railKey);
    if (_liveParagraphs) {
      _liveParagraphs->setText(_controller->state().streamingText);
      growPage();
    } else {
      refreshComposer();
    }
    return;
  }
  _shape = shape;
  // The streamed paragraphs leave the page before it goes, for the new one.
  if (_keptParagraphs) {
    _spareParagraphs.reset();
    // Held in a hidden box of this screen: moved within its window, the
    // words keep their fonts and need no window of their own.
    if (!_spareHolder) {
      _spareHolder = new QWidget(this);
      _spareHolder->hide();
    }
    _keptParagraphs->setParent(_spareHolder);
    _spareParagraphs.reset(_keptParagraphs.data());
    _spareQuestionId = _keptQuestionId;
    _spareThreadId = _controller->state().conversation ? _controller->state().conversation->id() : QString();
  }
  _liveParagraphs = nullptr;
  _keptParagraphs = nullptr;
  if (_spareParagraphs &&
      (!_controller->state().conversation || _controller->state().conversation->id() != _spareThreadId))
    _spareParagraphs.reset();
  _builtCompact = isCompact;
  const int scrolled = _scroll->verticalScrollBar()->value();
  const bool atEnd = scrolled >= _scroll->verticalScrollBar()->maximum() - 4;

  delete _panel;
  delete _topBar;
  const bool panel = panelShown();
  const bool withRail = !(isCompact && panel);
  placeRail(isCompact, withRail, railKey);
  if (_row->indexOf(_main) < 0) _row->addWidget(_main, 1);
  if (panel) {
    _panel = buildPanel();
    _panel->setFixedWidth(isCompact ? 280 : 290);
    _row->addWidget(_panel);
  }
  _topBar = buildTopBar();
  _mainColumn->insertWidget(0, _topBar);

  const int margin = isCompact ? 20 : 28;
  _conversation = buildConversation();
  // The page only grows or shrinks at its end while an answer streams: what
  // it uncovers is painted, what stays in place is not.
  auto* page = new QWidget;
  page->setAttribute(Qt::WA_StaticContents);
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(0, 20, 0, 20);
  pageColumn->addWidget(askCentred(_conversation, 600, margin));
  pageColumn->addStretch(1);
  delete _scroll->takeWidget();
  _scroll->setWidget(page);
  _composerRow->setContentsMargins(margin, 10, margin, 14);
  refreshComposer();
  // Follow a growing answer when the reader was at its end.
  QTimer::singleShot(0, this, [this, atEnd, scrolled] {
    QScrollBar* bar = _scroll->verticalScrollBar();
    bar->setValue(atEnd ? bar->maximum() : scrolled);
  });
}

void AskScreen::placeRail(bool isCompact, bool shown, const QString& railKey) {
  // The rail stays for the screen's life, hidden while the compact panel
  // takes its place, so its rows and scroll position are kept. A streamed
  // answer notifies at every delta: the rail looks at its threads again only
  // when what it shows changed.
  if (!_rail) {
    _rail = new AskThreadRail(*_controller);
    _row->insertWidget(0, _rail);
  }
  _rail->setFixedWidth(isCompact ? 240 : 270);
  _rail->setVisible(shown);
  if (shown && railKey != _railKey) {
    _railKey = railKey;
    _rail->refresh();
  }
}

void AskScreen::growPage() {
  QWidget* page = _scroll->widget();
  if (!page || !_liveParagraphs || !page->isAncestorOf(_liveParagraphs)) return;
  // Left to the posted layout requests, each box from the paragraphs up
  // would lay out its children in its old height first, squeezing and
  // moving every paragraph above the one that grew, and paint them all
  // twice. Laid out from the page down instead, each box already has its
  // new height when it places its children.
  QList<QLayout*> chain;
  for (QWidget* box = _liveParagraphs; box && box != page->parentWidget(); box = box->parentWidget()) {
    if (QLayout* layout = box->layout()) chain.prepend(layout);
    // Forgets the heights its parent's layout keeps for it.
    if (box != page) box->updateGeometry();
  }
  const int height = std::max(_scroll->viewport()->height(), page->heightForWidth(page->width()));
  if (height != page->height()) page->resize(page->width(), height);
  for (QLayout* layout : chain) layout->activate();
}

QString AskScreen::railSignature(bool isCompact) const {
  const AskState& state = _controller->state();
  QStringList parts{isCompact ? QStringLiteral("c") : QStringLiteral("w"),
                    state.threadsLoading ? QStringLiteral("l") : QString(),
                    state.threadsError.value_or(QString()),
                    !state.isNew && state.conversation ? state.conversation->id() : QString(),
                    state.query,
                    QString::number(_controller->hasMoreThreads()) + QString::number(state.loadingMore) +
                        QString::number(state.loadMoreFailed),
                    QDate::currentDate().toString(Qt::ISODate)};
  // Every delta of a streamed answer asks for this: the threads' part is
  // told again only when another record stands in the list (records do not
  // change; a changed thread is a new one).
  QList<JsonPtr> records;
  records.reserve(state.threads.size());
  for (const ConversationSummary& thread : state.threads) records << thread.raw();
  const bool allRecords =
      std::all_of(records.begin(), records.end(), [](const JsonPtr& r) { return bool(r); });
  if (!allRecords || records != _railRecords) {
    QStringList threads;
    for (const ConversationSummary& thread : state.threads)
      threads << thread.id() + QLatin1Char('\x1f') + thread.title() + QLatin1Char('\x1f') +
                     askThreadSubline(thread) + QLatin1Char('\x1f') +
                     (thread.pinned() ? QStringLiteral("p") : QString()) +
                     thread.sortTime().toString(Qt::ISODate);
    _railThreadsText = threads.join(QLatin1Char('\x1e'));
    _railRecords = allRecords ? records : QList<JsonPtr>();
  }
  parts << _railThreadsText;
  return parts.join(QLatin1Char('\x1e'));
}

QWidget* AskScreen::buildTopBar() {
  AskController* controller = _controller;
  auto* bar = new AskPane(&QuorvelTokens::canvas, Qt::BottomEdge);
  bar->setFixedHeight(60);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(20, 0, 16, 0);
  auto* title = new TextLabel(titleText(), [](const QuorvelType& t) { return t.sans(16, {.weight = 600}); });
  title->setMaxLines(1);
  row->addWidget(title, 1, Qt::AlignVCenter);
  const QString label = controller->scopeLabel();
  row->addWidget(new TChip(
      label.isEmpty() ? QStringLiteral("Whole library") : label, false,
      [controller] {
        const AskState& state = controller->state();
        startDetached(controller->setPendingScope(nextAskScope(state.pendingScope, state.scopeOptions)));
      },
      icons::library, 34));
  return bar;
}

QWidget* AskScreen::buildConversation() {
  const AskState& state = _controller->state();
  auto* body = new QWidget;
  body->setAttribute(Qt::WA_StaticContents);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  if (state.isNew && !state.conversation) {
    column->addWidget(
        new TEmpty(icons::sparkles, QStringLiteral("Ask this library"),
                   QStringLiteral("Answers are built only from your papers and cite the passage they "
                                  "came from.")));
  } else if (state.conversationLoading && !state.conversation) {
    column->addWidget(new DSpinner(18, 2), 0, Qt::AlignHCenter);
  } else if (state.conversationError && !state.conversation) {
    column->addWidget(new DBanner(*state.conversationError, true));
  } else if (state.conversation) {
    for (const AskQuestion& question : state.conversation->questions())
      column->addWidget(buildQuestion(question));
  }
  return body;
}

QWidget* AskScreen::buildQuestion(const AskQuestion& question) {
  const AskState& state = _controller->state();
  auto* block = new QWidget;
  block->setAttribute(Qt::WA_StaticContents);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new AskBubble(question.text()), 0, Qt::AlignRight);
  const std::optional<Answer>& answer = question.answer();
  const bool live = state.streamingQuestionId == question.id() ||
                    (answer && state.streamingAnswerId && *state.streamingAnswerId == answer->id());
  if (live || (answer && answer->isWriting())) {
    column->addWidget(buildStreaming(question, live));
  } else if (answer && answer->isFailed()) {
    column->addWidget(new DBanner(answer->error().value_or(QStringLiteral("This answer failed.")), true));
    AskController* controller = _controller;
    const AskQuestion asked = question;
    column->addWidget(
        new TButton(QStringLiteral("Regenerate"),
                    [controller, asked] { startDetached(controller->regenerateAnswer(asked)); },
                    {.icon = icons::rotateCcw, .variant = TButtonVariant::outline, .height = 36}),
        0, Qt::AlignLeft);
  } else if (answer) {
    column->addWidget(buildAnswer(question.id(), *answer));
  }
  return block;
}

QWidget* AskScreen::buildStreaming(const AskQuestion& question, bool live) {
  const AskState& state = _controller->state();
  const QString text = live ? state.streamingText : question.answer() ? question.answer()->text() : QString();
  auto* block = new QWidget;
  block->setAttribute(Qt::WA_StaticContents);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The chips of a text still being written lead nowhere yet. Without a
  // text yet (a reconnection starts it again) the kept paragraphs wait.
  if (!text.isEmpty()) {
    AskAnswerParagraphs* paragraphs = paragraphsFor(question.id(), text, {}, {}, true);
    column->addWidget(paragraphs);
    if (live) _liveParagraphs = paragraphs;
  }
  auto* status = new QHBoxLayout;
  status->setSpacing(8);
  status->addWidget(new DSpinner(14, 2));
  status->addWidget(
      new TextLabel(QStringLiteral("READING PASSAGES…"), [](const QuorvelType& t) { return t.meta(); }));
  AskController* controller = _controller;
  const std::optional<Answer> answer = question.answer();
  status->addWidget(new TChip(
      QStringLiteral("Stop"), false,
      [controller, live, answer] {
        if (live) {
          startDetached(controller->stopStreaming());
        } else if (answer) {
          startDetached(controller->stopAnswer(*answer));
        }
      },
      {}, 30));
  status->addStretch(1);
  column->addLayout(status);
  return block;
}

AskAnswerParagraphs* AskScreen::paragraphsFor(const QString& questionId, const QString& text,
                                              QSet<qint64> cited, std::function<void(qint64)> onCite,
                                              bool streaming) {
  const bool reused = _spareParagraphs && _spareQuestionId == questionId;
  AskAnswerParagraphs* paragraphs = nullptr;
  if (reused) {
    paragraphs = _spareParagraphs.release();
    paragraphs->setCitations(std::move(cited), std::move(onCite));
    paragraphs->setText(text);
  } else {
    paragraphs = new AskAnswerParagraphs(text, std::move(cited), std::move(onCite));
  }
  if (reused || streaming) {
    _keptParagraphs = paragraphs;
    _keptQuestionId = questionId;
  }
  return paragraphs;
}

QWidget* AskScreen::buildAnswer(const QString& questionId, const Answer& answer) {
  const AskState& state = _controller->state();
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const QString scope = state.conversation ? state.conversation->scopeLabel() : QString();
  column->addWidget(new TextLabel(askAnswerMetaLine(answer.citedPaperCount(), answer.creditsCharged(), scope),
                                  [](const QuorvelType& t) { return t.meta(); }));
  QSet<qint64> cited;
  for (const AskCitation& citation : answer.citations()) cited.insert(citation.marker());
  // A chip selects its number in its own answer, however old.
  column->addWidget(paragraphsFor(
      questionId, answer.text(), cited, [this, answer](qint64 number) { selectMarker(number, answer); },
      false));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  AskController* controller = _controller;
  AppHost* host = &_host;
  chips->addWidget(new TChip(
      QStringLiteral("Save as note"), false,
      [controller, answer] { startDetached(controller->saveAsNote(answer)); }, {}, 36));
  chips->addWidget(new TChip(
      QStringLiteral("Share"), false,
      [host, answer] { host->shareText(answerForClipboard(answer.text(), answer.citations())); }, {}, 36));
  chips->addStretch(1);
  column->addLayout(chips);
  return block;
}

QWidget* AskScreen::buildPanel() {
  const AskState& state = _controller->state();
  auto* panel = new AskPane(&QuorvelTokens::surface, Qt::LeftEdge);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  qint64 number = 0;
  if (state.selection)
    if (const auto* marker = std::get_if<MarkerSelection>(&*state.selection)) number = marker->marker;
  // As high as the conversation's top bar and ruled like it, so the two
  // headers read as one band across the screen.
  auto* header = new AskPane(&QuorvelTokens::surface, Qt::BottomEdge);
  header->setFixedHeight(60);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 0, 8, 0);
  headerRow->addWidget(
      new TextLabel(QStringLiteral("Source [") + QString::number(number) + QStringLiteral("]"),
                    [](const QuorvelType& t) { return t.sans(16, {.weight = 600}); }),
      1, Qt::AlignVCenter);
  headerRow->addWidget(new TIconButton(icons::x, QStringLiteral("Close"), [this] { closePanel(); }));
  column->addWidget(header);

  AskSourceContent::Source source;
  source.number = number;
  source.loading = state.citationLoading;
  if (state.citation) {
    source.title = state.citation->paperTitle();
    source.page = state.citation->locus().page;
    source.score = askDetailScore(*state.citation);
    source.passage = state.citation->hit();
  }
  if (_controller->activeSource().paperId) {
    AskController* controller = _controller;
    source.onOpen = [this, controller] {
      controller->openInReader();
      closePanel();
    };
    source.onHighlight = [this, controller] {
      startDetached(controller->highlightIt());
      closePanel();
    };
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(scroll);
  enableTouchScrolling(scroll);
  auto* content = new QWidget;
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(16, 14, 16, 16);
  contentColumn->addWidget(new AskSourceContent(std::move(source)));
  contentColumn->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
  return panel;
}

}  // namespace quorvel

#include "moc_ask_screen.cpp"
