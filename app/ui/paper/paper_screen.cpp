/*
 * Draws one paper as a screen: a top bar, a scrolled page with a header and one of three sections,
 * and below it either the comment composer or an actions bar. Changes in the application state and
 * in the paper's controllers arrive at onChange, which compares a signature of what is shown with
 * the last one and calls rebuild when they differ. A rebuild first makes the discussion controller
 * match the current session and route, then replaces its widgets; only the composer bar lives
 * through it. Taps that need the service start detached coroutines, which hold guarded pointers
 * because the screen may go while they wait.
 */
#include "ui/paper/paper_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/comments/discussion_texts.h"
#include "features/comments/paper_discussion_controller.h"
#include "features/device/device_preferences.h"
#include "features/library/library_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "features/mobile_library/paper_screen_texts.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_regeneration.h"
#include "features/paper/summary_presets.h"
#include "features/projects/project_controllers.h"
#include "models/offline_scope.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/paper/regenerate_sheet.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

using namespace mobile;

namespace {

// The label lets mouse events through, so a tap on text reaches the widget behind it: a tap on a
// highlight's quote passes the label, then the card, and ends at the TPressable around them.
TextLabel* paperScreenText(const QString& text, StyleFn style, bool wrap = true) {
  auto* label = new TextLabel(text, std::move(style));
  label->setWrap(wrap);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A rounded card in the surface colour, with an optional coloured bar at its
// left edge (a highlight's colour label).
class PaperScreenCard : public KitWidget {
 public:
  // Not transparent for mouse events: that would hide the buttons inside
  // (the summary's Regenerate) from hit testing. A press beside them goes on
  // to the parent anyway, as the card takes none.
  explicit PaperScreenCard(std::optional<QColor> bar = std::nullopt, ColourRef fill = &QuorvelTokens::surface)
      : _bar(bar), _fill(std::move(fill)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // The half-pixel inset puts the middle of the 1-pixel pen on pixel centres, so the border is
    // sharp and stays inside the widget. A card of 100 by 40 draws its box from (0.5, 0.5) to
    // (99.5, 39.5).
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(t.border, 1));
    // The fill is resolved at each paint against the current tokens, so the card holds a reference
    // to a colour and no fixed value.
    painter.setBrush(_fill.resolve(t, &QuorvelTokens::surface));
    painter.drawRoundedRect(box, 12, 12);
    if (_bar) {
      // The bar is a plain rectangle 4 pixels wide; clipping it to the card's own rounded shape
      // makes it follow the left corners. It comes after the box, as the fill would cover it
      // otherwise.
      QPainterPath clip;
      clip.addRoundedRect(box, 12, 12);
      painter.setClipPath(clip);
      painter.fillRect(QRectF(0, 0, 4, height()), *_bar);
    }
  }

 private:
  std::optional<QColor> _bar;
  ColourRef _fill;
};

// The line between two rows: a plain widget painting the divider colour.
class PaperScreenDivider : public KitWidget {
 public:
  PaperScreenDivider() {
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().divider); }
};

// The round accent bullet of a key finding.
class PaperScreenBullet : public KitWidget {
 public:
  PaperScreenBullet() {
    // The dot takes 8 to 14 of the 16 pixels of height. Rows align the bullet to their top, so the
    // dot stays beside the first line of a finding however many lines the text wraps to.
    setFixedSize(6, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().accent);
    painter.drawEllipse(QRectF(0, 8, 6, 6));
  }
};

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores: 0x80FF0000
// becomes a half-transparent red here and would be opaque there.
QColor paperScreenArgb(quint32 argb) { return QColor::fromRgba(argb); }

}  // namespace

// The section shown is read from _route and not from the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so _route has to be declared
// ahead of _view.
PaperScreen::PaperScreen(MobileServices& services, SessionSource session, PaperRoute route, bool pane,
                         bool tablet, Clock& clock, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _sessionSource(std::move(session)),
      _clock(clock),
      _route(std::move(route)),
      _pane(pane),
      _tablet(tablet),
      _view(_route.paperTab) {
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);

  // The composer is made once, as a child of the screen and outside any layout. Later rebuilds
  // only add it to the layout or take it out, so the field keeps its widget, and with it the
  // cursor, while the page around it changes.
  _composerBar = new QWidget(this);
  auto* composerRow = new QHBoxLayout(_composerBar);
  composerRow->setContentsMargins(16, 10, 16, 12);
  composerRow->setSpacing(8);
  _composer =
      new TTextField(QStringLiteral("Add a comment"), {.onChanged =
                                                           [this](const QString& text) {
                                                             // Text that syncComposer puts into the field must
                                                             // not return to the controller as if it had been
                                                             // typed; the flag is set for just that call.
                                                             if (_syncingComposer || !_discussion) return;
                                                             _discussion->setDraft(text);
                                                           },
                                                       .onSubmitted = [this](const QString&) { send(); },
                                                       .height = 44});
  composerRow->addWidget(_composer, 1);
  // The button starts without a callback; syncComposer gives it one when the draft can be sent.
  _send = new TIconButton(icons::send, QStringLiteral("Send"), {}, {.size = 44, .iconSize = 20});
  _send->setSemanticLabel(QStringLiteral("Send"));
  composerRow->addWidget(_send);
  _composerBar->hide();

  connect(&_services.core(), &AppController::changed, this, &PaperScreen::onChange);
  // Last, because rebuild uses the layout, the composer bar, the field and the send button made
  // above.
  rebuild();
}

PaperScreen::~PaperScreen() {
  // Work still running on these controllers checks its guards; they go once
  // this turn is over.
  if (_regeneration) _regeneration.release()->deleteLater();
  // The regeneration controller was made from this one in buildSummaryFooter, so it is let go
  // first, and this one after it.
  if (_detail) {
    _detail->dispose();
    _detail.release()->deleteLater();
  }
  if (_discussion) {
    _discussion->dispose();
    _discussion.release()->deleteLater();
  }
}

void PaperScreen::setRoute(const PaperRoute& route) {
  if (route == _route) return;
  // The old route is kept for the comparisons below. With the highlights shown, going from paper 5
  // to paper 6 on the summary tab stays on the highlights; going to paper 6 on the comments tab
  // opens the comments. A route for paper 5 again that differs only in its anchor leaves the
  // section as it is.
  const PaperRoute before = _route;
  _route = route;
  // The same paper follows a new tab. Another paper keeps the section shown,
  // so stepping through the list stays on the highlights, unless its route
  // names a section of its own (an activity row or a notification opening
  // the comments): a list tap routes to the summary.
  if (route.paperId == before.paperId ? route.paperTab != before.paperTab
                                      : route.paperTab != PaperTab::summary)
    _view = route.paperTab;
  // A changed anchor becomes pending again. Without the reset, a route that went from an anchor to
  // none and back to the same anchor would find it already handled and not scroll the second time.
  if (route.anchor != before.anchor) _handledAnchor.reset();
  rebuild();
}

// Changes only the section shown and leaves _route alone, so setRoute goes on comparing a new tab
// with the last routed one, not with the one the user picked here.
void PaperScreen::setView(PaperTab view) {
  if (view == _view) return;
  _view = view;
  rebuild();
}

// Makes _discussion fit the current session and the routed paper. With no session it ends up null,
// which rebuild takes as the sign to show the no-project page; with the same session and paper
// nothing happens; otherwise the old controllers go and a new discussion is loaded.
void PaperScreen::ensureController() {
  ProjectSession* session = _sessionSource ? _sessionSource() : nullptr;
  if (!session) {
    if (_discussion) {
      _discussion->dispose();
      _discussion.release()->deleteLater();
    }
    _discussionSession = nullptr;
    return;
  }
  // rebuild comes through here every time, so this exit is what keeps a rebuild from loading the
  // paper again and losing the draft.
  if (_discussion && _discussionSession == session && _discussion->paperId() == _route.paperId) return;
  if (_discussion) {
    _discussion->dispose();
    _discussion.release()->deleteLater();
  }
  // These two belong to the paper being left. They are not replaced here: buildSummaryFooter makes
  // them when it next needs them.
  if (_regeneration) _regeneration.release()->deleteLater();
  if (_detail) {
    _detail->dispose();
    _detail.release()->deleteLater();
  }
  _discussionSession = session;
  _discussion = ProjectControllers(*session).paperDiscussion(_route.paperId);
  // Connected before the load starts, so that changes reported during the load reach onChange.
  connect(_discussion.get(), &ChangeNotifier::changed, this, &PaperScreen::onChange);
  _composer->setText(QString());
  startDetached(_discussion->load());
}

void PaperScreen::onChange() {
  // Keystrokes change only the draft: the composer follows at once, and the
  // content is made again only when something it shows changed.
  syncComposer();
  if (_rebuildQueued) return;
  // An unchanged signature leaves the widgets alone. The anchor is still tried, as rebuild does at
  // its own end, so both ways out of here look for it.
  if (contentSignature() == _shownSignature) {
    maybeScrollToAnchor();
    return;
  }
  rebuild();
}

// Lists, as strings, what the page is drawn from; onChange rebuilds when two lists differ.
// Something newly drawn has to be added here, or its change alone will not reach the screen. The
// view must stay at index 1, because rebuild reads that place to learn which section was shown
// before.
QStringList PaperScreen::contentSignature() const {
  QStringList parts;
  parts << QString::number(quintptr(_discussionSession.data())) << QString::number(int(_view))
        << QString::number(_services.core().online()) << QString::number(kept())
        << QString::number(keptDirectly()) << downloadFailure().value_or(QStringLiteral("-"))
        << QString::number(_retryingDownload);
  // Without a discussion the list ends after the seven common parts, so gaining or losing one
  // changes its length and leads to a rebuild.
  if (!_discussion) return parts;
  const PaperDiscussionController& d = *_discussion;
  parts << QString::number(d.loading()) << d.error().value_or(QStringLiteral("-"));
  if (d.paper()) {
    const Paper& paper = *d.paper();
    // The address of the raw data stands for the whole paper: a paper read anew with another raw
    // object counts as changed without comparing its fields. The summary below is treated alike.
    parts << QString::number(quintptr(paper.raw().get())) << paper.title();
  }
  if (d.summary()) parts << QString::number(quintptr(d.summary()->raw().get()));
  parts << d.location() << QString::number(d.palette().size());
  for (const DiscussionRow& row : d.discussion())
    parts << row.id << row.body << row.authorName << row.quote.value_or(QString());
  for (const HighlightRow& row : d.highlights())
    parts << row.mark.id() << row.label() << row.mark.quote().value_or(QString())
          << row.note().value_or(QString());
  // The regeneration controller is made during a rebuild, by the summary's footer, so these parts
  // can first appear while the page is being built.
  if (_regeneration) {
    parts << QString::number(_regeneration->running()) << QString::number(_regeneration->maySpend())
          << _regeneration->payerName().value_or(QString());
  }
  return parts;
}

bool PaperScreen::keptDirectly() const {
  return _services.core().hasScope(QStringLiteral("paper"), QString::number(_route.paperId));
}

// True for the paper's own scope or for anything else that keeps it offline. The second test needs
// the loaded paper, so until then only the paper's own scope counts.
bool PaperScreen::kept() const {
  if (keptDirectly()) return true;
  return _discussion && _discussion->paper() && _services.core().keepsOffline(*_discussion->paper());
}

// The reason this paper has no offline copy, or nothing. A failure listed for a paper that is not
// kept is left out, so the banner and the warning mark appear only for kept papers.
std::optional<QString> PaperScreen::downloadFailure() const {
  if (!kept()) return std::nullopt;
  const auto failure = _services.core().library().failedPaper(_route.paperId);
  if (!failure) return std::nullopt;
  return failure->reason;
}

QString PaperScreen::backLabel() const {
  return paperBackLabel(_services.navigator().stack(_route.tab), MobileRoute(_route));
}

// The controller's draft is the truth and the field follows it. Typing \"ab\" stores \"ab\"
// through onChanged first, so the texts are equal here and the cursor stays put; only a draft
// changed elsewhere, such as by starting a reply, is written into the field.
void PaperScreen::syncComposer() {
  if (!_discussion) return;
  const QString draft = _discussion->draft();
  if (_composer->text() != draft) {
    _syncingComposer = true;
    _composer->setText(draft);
    // The cursor goes to the end, so typing continues after the text just put in.
    _composer->lineEdit()->setCursorPosition(int(draft.size()));
    _syncingComposer = false;
  }
  _composer->lineEdit()->setPlaceholderText(_discussion->draftPlaceholder());
  // A draft of blanks alone counts as empty, the same test send makes. The button loses its
  // callback for an empty draft and while a comment is being sent, but its colour follows the text
  // only, so it stays in the accent colour during sending.
  const bool hasText = !draft.trimmed().isEmpty();
  if (hasText && !_discussion->sending()) {
    _send->setOnPressed([this] { send(); });
  } else {
    _send->setOnPressed({});
  }
  _send->setLook({hasText ? ColourRef(&QuorvelTokens::accent) : ColourRef(&QuorvelTokens::fill),
                  &QuorvelTokens::accentHover,
                  Radii::all(22),
                  {},
                  {}});
}

// Replaces the whole page in a fixed order: controllers first, then the old widgets out, then the
// new ones in, and the signature last. The two early returns record the signature as well;
// otherwise the next change would compare with an older page.
void PaperScreen::rebuild() {
  _rebuildQueued = false;
  ensureController();
  // Read before the old scroll area is dropped below, and put back at the end when the section is
  // the same. On the first build the shown signature is empty, so nothing is restored.
  const int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
  const bool sameTab = !_shownSignature.isEmpty() && _shownSignature.value(1) == QString::number(int(_view));

  // The old parts are hidden at once and deleted later, as a rebuild can run inside a tap on one
  // of them: the Retry button calls retryDownload, which calls onChange, which comes here while
  // the button's handler is still running.
  for (QWidget* gone : {_top, _content, _actions}) {
    if (gone) {
      _layout->removeWidget(gone);
      gone->hide();
      gone->deleteLater();
    }
  }
  // These pointers and the two maps refer to widgets inside the parts just dropped, so they are
  // all emptied before anything can look a row up again.
  _top = _content = _actions = nullptr;
  _scroll = nullptr;
  _offline = nullptr;
  _regenerate = nullptr;
  _read = nullptr;
  _items.clear();
  _replies.clear();
  // The composer bar leaves the layout but stays a child of the screen, ready to be added again
  // under the comments.
  _layout->removeWidget(_composerBar);
  _composerBar->hide();

  if (!_discussion) {
    _content = new TNoProject;
    _layout->addWidget(_content, 1);
    _shownSignature = contentSignature();
    return;
  }
  _top = buildTopBar();
  _layout->addWidget(_top);

  const PaperDiscussionController& d = *_discussion;
  // Without a paper there is a spinner while loading, then the error, or a plain text when there
  // is none. The top bar is already in place, so the way back remains. Past this block the paper
  // is present, which the builders below rely on.
  if (!d.paper()) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    if (d.loading()) {
      column->addWidget(new DSpinner(22, 2), 0, Qt::AlignHCenter);
    } else {
      auto* message =
          paperScreenText(d.error().value_or(QStringLiteral("Paper not found")), [](const QuorvelType& t) {
            return t.sans(15, {.colour = t.tokens().inkSecondary, .height = 1.5});
          });
      message->setAlignment(Qt::AlignHCenter);
      column->addWidget(message);
    }
    column->addStretch(1);
    _content = holder;
    _layout->addWidget(_content, 1);
    _shownSignature = contentSignature();
    return;
  }

  _scroll = new QScrollArea;
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  enableTouchScrolling(_scroll);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  // A paper reads in a column: on a wide page the text keeps a line length
  // that can be read, centred.
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  body->setMaximumWidth(kReadingWidth);
  centre->addStretch(1);
  // The factor 1000 against the two stretches of 1 gives the body nearly the whole width: on a
  // page 501 wide each side gets about half a pixel. Once the body reaches its maximum width, the
  // rest is shared equally and the column is centred.
  centre->addWidget(body, 1000);
  centre->addStretch(1);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 8, 20, 24);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  if (const std::optional<QString> failure = downloadFailure()) {
    column->addSpacing(12);
    TButtonOptions retryLook;
    retryLook.variant = TButtonVariant::outline;
    retryLook.height = 36;
    retryLook.inset = 14;
    retryLook.busy = _retryingDownload;
    // Offline the button has no callback. The online state is part of the signature, so the banner
    // is made again with a working button when the connection returns.
    auto* retry = new TButton(QStringLiteral("Retry"),
                              _services.core().online() ? std::function<void()>([this] { retryDownload(); })
                                                        : std::function<void()>(),
                              retryLook);
    retry->setObjectName(QStringLiteral("retryDownload"));
    auto* banner = new DBanner(QStringLiteral("Not downloaded for offline reading — ") + *failure, false,
                               icons::triangleAlert, retry);
    banner->setObjectName(QStringLiteral("notDownloaded"));
    column->addWidget(banner);
  }
  column->addSpacing(16);
  column->addWidget(buildTabBar());
  column->addSpacing(18);
  switch (_view) {
    case PaperTab::summary:
      buildSummary(column);
      break;
    case PaperTab::comments:
      buildComments(column);
      break;
    case PaperTab::highlights:
      buildHighlights(column);
      break;
  }
  // The page is resized to at least the viewport's height; this stretch takes the spare room, so
  // short content stays at the top.
  column->addStretch(1);
  _scroll->setWidget(page);
  _content = _scroll;
  _layout->addWidget(_content, 1);

  // The composer and the actions bar share the place under the page. In the comments section
  // _actions stays null and the kept composer is brought up to date with the draft.
  if (_view == PaperTab::comments) {
    _layout->addWidget(_composerBar);
    _composerBar->show();
    syncComposer();
  } else {
    _actions = buildActionsBar();
    _layout->addWidget(_actions);
  }
  if (sameTab) {
    QScrollArea* scroll = _scroll;
    // The new page has no layout yet, so its scroll bar would cut the value down to a range that
    // is not set; the next turn of the event loop comes after that. The scroll area is the timer's
    // context, so the call is dropped if another rebuild has deleted it.
    QTimer::singleShot(0, scroll, [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
  }
  // Taken after the sections are built. The summary's footer may have just created the
  // regeneration controller, which adds parts to the signature; taken earlier, it would differ at
  // the next change and cause a needless rebuild.
  _shownSignature = contentSignature();
  maybeScrollToAnchor();
}

QWidget* PaperScreen::buildTopBar() {
  QList<QWidget*> actions;
  const bool isKept = kept();
  const bool direct = keptDirectly();
  const bool loaded = _discussion && _discussion->paper();
  std::function<void()> onTap;
  // Until the paper is loaded the button has no callback. Then a paper that is not kept is
  // switched on and one kept by its own scope is switched off, while one kept only through another
  // scope gets a notice, as there is no scope of its own to remove.
  if (loaded) {
    if (!isKept || direct) {
      onTap = [this] { toggleOffline(); };
    } else {
      onTap = [this] {
        const OfflineNotice notice = paperKeptThroughScopeNotice(_tablet);
        _services.notify(notice.title, notice.text, false);
      };
    }
  }
  // A kept paper whose copy could not be made is not readable offline: its
  // mark says so rather than wearing the kept check.
  const bool missing = isKept && downloadFailure().has_value();
  const QString label = missing  ? QStringLiteral("Not downloaded")
                        : isKept ? QStringLiteral("Kept offline")
                                 : QStringLiteral("Keep offline");
  _offline = new TIconButton(missing  ? icons::triangleAlert
                             : isKept ? icons::circleCheck
                                      : icons::download,
                             label, std::move(onTap),
                             {.size = 44,
                              .iconSize = 22,
                              .color = missing  ? ColourRef(&QuorvelTokens::warningInk)
                                       : isKept ? ColourRef(&QuorvelTokens::success)
                                                : ColourRef(&QuorvelTokens::inkTertiary)});
  _offline->setSemanticLabel(label);
  actions.append(_offline);
  MobileNavigator* navigator = &_services.navigator();
  // In a pane there is no back button. Elsewhere the callback holds the navigator and not the
  // screen, so it does not depend on this widget while the route is popped.
  if (_pane) return new TTopBar(QString(), {}, QString(), actions);
  return new TTopBar(
      backLabel(), [navigator] { navigator->pop(); }, QString(), actions);
}

// Needs a loaded paper; rebuild returns before this call without one. An empty location or facts
// line gets no label at all, so the column's spacing leaves no gap for it.
QWidget* PaperScreen::buildHeader() {
  const PaperDiscussionController& d = *_discussion;
  const Paper& paper = *d.paper();
  auto* header = new QWidget;
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const QString location = d.location();
  if (!location.isEmpty()) column->addWidget(new MonoLabel(location, &QuorvelTokens::inkMeta));
  auto* title = paperScreenText(paper.title(), [](const QuorvelType& t) {
    return t.serif(22, {.height = 1.25, .letterSpacing = -0.22, .weight = 600});
  });
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  column->addWidget(paperScreenText(paperAuthorsLine(paper.authors()), [](const QuorvelType& t) {
    return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.4});
  }));
  const QString facts = paperFactsLine(paper);
  if (!facts.isEmpty()) {
    column->addWidget(paperScreenText(
        facts, [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkMeta}); }, false));
  }
  return header;
}

QWidget* PaperScreen::buildTabBar() {
  const PaperDiscussionController& d = *_discussion;
  // The counts are of rows, and replies are rows too: one thread with two replies reads \"Comments
  // · 3\".
  QList<TSegment<PaperTab>> segments{
      {PaperTab::summary, QStringLiteral("Summary")},
      {PaperTab::comments, QStringLiteral("Comments · ") + QString::number(d.discussion().size())},
      {PaperTab::highlights, QStringLiteral("Highlights · ") + QString::number(d.highlights().size())}};
  QPointer<PaperScreen> self(this);
  return new TSegmented<PaperTab>(segments, _view, [self](PaperTab tab) {
    // The bar itself goes with the rebuild: change the tab after its tap.
    QTimer::singleShot(0, self, [self, tab] {
      if (self) self->setView(tab);
    });
  });
}

void PaperScreen::buildSummary(QVBoxLayout* column) {
  const PaperDiscussionController& d = *_discussion;
  const Paper& paper = *d.paper();
  // The summary's overview comes first, then the abstract, and a blank text counts as missing. An
  // overview of spaces with an abstract shows the abstract; when both are blank the text is reset
  // and the message below takes its place.
  std::optional<QString> text;
  if (d.summary()) text = d.summary()->overview();
  if (!text || text->trimmed().isEmpty()) text = paper.abstract();
  if (text && text->trimmed().isEmpty()) text.reset();
  auto secondary = [](const QuorvelType& t) {
    return t.sans(15, {.colour = t.tokens().inkSecondary, .height = 1.5});
  };

  // The processing row does not replace the text: a paper being processed again shows this row
  // and, under it, the text it already has.
  if (paper.isProcessing()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new DSpinner(16, 2), 0, Qt::AlignTop);
    row->addWidget(paperScreenText(processingMessage(paper), secondary), 1);
    column->addLayout(row);
    column->addSpacing(14);
  }
  if (!text) {
    // While the paper is processing, the row above already explains the missing text, so no second
    // message is added.
    if (!paper.isProcessing()) {
      column->addWidget(paperScreenText(noSummaryMessage(paper), secondary));
      column->addSpacing(14);
    }
  } else {
    auto* card = new PaperScreenCard;
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 14, 16, 16);
    inner->setSpacing(8);
    inner->addWidget(new MonoLabel(QStringLiteral("In one line"), &QuorvelTokens::inkMeta));
    inner->addWidget(
        paperScreenText(*text, [](const QuorvelType& t) { return t.sans(16, {.height = 1.55}); }));
    column->addWidget(card);
    column->addSpacing(18);
  }
  const QList<QString> findings = d.summary() ? d.summary()->findings() : QList<QString>();
  if (!findings.isEmpty()) {
    column->addWidget(new MonoLabel(QStringLiteral("Key findings"), &QuorvelTokens::inkMeta));
    column->addSpacing(8);
    for (const QString& finding : findings) {
      auto* row = new QHBoxLayout;
      row->setSpacing(10);
      row->addWidget(new PaperScreenBullet, 0, Qt::AlignTop);
      row->addWidget(
          paperScreenText(finding, [](const QuorvelType& t) { return t.sans(15, {.height = 1.5}); }), 1);
      column->addLayout(row);
      column->addSpacing(8);
    }
    column->addSpacing(10);
  }
  // The footer is the only place that makes the detail and regeneration controllers, so on a
  // phone, or without a summary, neither is created.
  if (_tablet && d.summary()) buildSummaryFooter(column);

  const QList<std::pair<QString, QString>> details{
      {QStringLiteral("Folder"), d.folderName().value_or(QStringLiteral("—"))},
      {QStringLiteral("Added by"), d.addedByLine()},
      {QStringLiteral("DOI"), paper.doi().value_or(QStringLiteral("—"))},
      {QStringLiteral("Pages"), d.pageCount() ? QString::number(*d.pageCount()) : QStringLiteral("—")}};
  for (qsizetype i = 0; i < details.size(); ++i) {
    auto* row = new QWidget;
    row->setMinimumHeight(48);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 12, 0, 12);
    auto* label = paperScreenText(details[i].first, [](const QuorvelType& t) {
      return t.sans(14, {.colour = t.tokens().inkTertiary});
    });
    // One width for the labels of all rows makes the values start at the same place.
    label->setFixedWidth(84);
    line->addWidget(label, 0, Qt::AlignTop);
    line->addWidget(paperScreenText(details[i].second, [](const QuorvelType& t) { return t.sans(14); }), 1);
    column->addWidget(row);
    // Dividers go between rows only: four rows, three lines.
    if (i + 1 < details.size()) column->addWidget(new PaperScreenDivider);
  }
  column->addSpacing(12);
  column->addWidget(
      paperScreenText(QStringLiteral("Details, tags and folders are edited on the web or desktop."),
                      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); }));
}

// Shows when and how the summary was made, with the button to make it again. It needs both the
// paper and its summary, which buildSummary checks before the call.
void PaperScreen::buildSummaryFooter(QVBoxLayout* column) {
  PaperDiscussionController& d = *_discussion;
  ProjectSession* session = _discussionSession.data();
  if (!session) return;
  // The controllers are kept while the paper is the same, so a regeneration that is running
  // survives the rebuilds its own changes cause; the detail is only handed the newest paper. For
  // another paper both are replaced, as the second is built on the first.
  if (_detail && _regeneration && _detail->paper().id() == d.paperId()) {
    _detail->update(*d.paper());
  } else {
    if (_regeneration) _regeneration.release()->deleteLater();
    if (_detail) {
      _detail->dispose();
      _detail.release()->deleteLater();
    }
    ProjectControllers controllers(*session);
    LibraryController& library = controllers.mobileLibrary();
    _detail = controllers.paperDetail(library, *d.paper());
    _regeneration = controllers.regeneration(library, *_detail);
    connect(_regeneration.get(), &ChangeNotifier::changed, this, &PaperScreen::onChange);
    connect(_detail.get(), &ChangeNotifier::changed, this, &PaperScreen::onChange);
  }
  const bool running = _regeneration->running();
  // Busy covers a run started from here and a paper that is processing for another reason. Both
  // read \"Regenerating\" and take no tap, but only a run from here sets the button's own busy
  // look.
  const bool busy = running || d.paper()->isProcessing();
  const std::optional<QString> reason = regenerateFooterReason(
      _services.core().online(), _regeneration->maySpend(), _regeneration->payerName());

  auto* card = new PaperScreenCard(std::nullopt, &QuorvelTokens::canvas);
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(16, 12, 12, 12);
  inner->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(
      paperScreenText(summaryReceiptLine(d.summary()->summarizedAt(), d.summary()->presetName()),
                      [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); }),
      1);
  std::function<void()> onTap;
  // Any reason blocks the tap and is written under the row, so a button that does nothing comes
  // with its explanation.
  if (!reason && !busy) onTap = [this] { openRegenerateSheet(); };
  _regenerate = new TButton(
      busy ? QStringLiteral("Regenerating") : QStringLiteral("Regenerate"), std::move(onTap),
      {.icon = icons::refreshCw, .variant = TButtonVariant::outline, .height = 40, .busy = running});
  row->addWidget(_regenerate, 0, Qt::AlignVCenter);
  inner->addLayout(row);
  if (reason) {
    inner->addWidget(paperScreenText(*reason, [](const QuorvelType& t) {
      return t.sans(12, {.colour = t.tokens().inkTertiary, .height = 1.4});
    }));
  }
  column->addWidget(card);
  column->addSpacing(18);
}

void PaperScreen::buildComments(QVBoxLayout* column) {
  const QList<DiscussionRow> rows = _discussion->discussion();
  if (rows.isEmpty()) {
    auto* empty = paperScreenText(
        QStringLiteral("No comments yet. Start the discussion below."),
        [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkTertiary, .height = 1.5}); });
    empty->setAlignment(Qt::AlignHCenter);
    column->addSpacing(32);
    column->addWidget(empty);
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i)
    column->addWidget(buildCommentRow(rows[i], i + 1 == rows.size()));
}

QWidget* PaperScreen::buildCommentRow(const DiscussionRow& row, bool last) {
  auto* widget = new QWidget;
  auto* outer = new QVBoxLayout(widget);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* line = new QHBoxLayout;
  // The first comment of a thread has its own id as the thread id and starts at the left edge; a
  // reply differs in the two and is indented by 28.
  line->setContentsMargins(row.id == row.threadId ? 0 : 28, 12, 0, 8);
  line->setSpacing(12);
  line->addWidget(new TAvatar(row.authorName, 34, row.authorColour), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* name = paperScreenText(
      row.authorName, [](const QuorvelType& t) { return t.sans(14, {.weight = 600}); }, false);
  name->setMaxLines(1);
  head->addWidget(name);
  // The age is worked out once, from the clock at build time, and moves on only when the row is
  // built again.
  head->addWidget(paperScreenText(
      relativeCommentTime(row.createdAt, _clock.now()),
      [](const QuorvelType& t) { return t.mono(10, {.colour = t.tokens().inkMeta}); }, false));
  head->addStretch(1);
  column->addLayout(head);
  if (row.quote && !row.quote->trimmed().isEmpty()) {
    auto* box = new PaperScreenCard(std::nullopt, &QuorvelTokens::fill);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 8, 12, 8);
    boxColumn->addWidget(paperScreenText(*row.quote, [](const QuorvelType& t) {
      return t.serif(14, {.colour = t.tokens().inkSecondary, .height = 1.45, .italic = true});
    }));
    column->addWidget(box);
  }
  column->addWidget(
      paperScreenText(row.body, [](const QuorvelType& t) { return t.sans(15, {.height = 1.5}); }));
  // The row belongs to a list local to buildComments, which is gone by the time of a tap, so the
  // callback holds its own copy.
  const DiscussionRow copy = row;
  auto* replyButton = new TButton(QStringLiteral("Reply"), [this, copy] { reply(copy); },
                                  {.variant = TButtonVariant::ghost, .height = 32, .inset = 0});
  auto* replyRow = new QHBoxLayout;
  replyRow->addWidget(replyButton);
  replyRow->addStretch(1);
  column->addLayout(replyRow);
  line->addLayout(column, 1);
  outer->addLayout(line);
  if (!last) outer->addWidget(new PaperScreenDivider);
  // Kept by id so that scrollTo can find the row of an anchor; rebuild clears the map before these
  // widgets go.
  _items.insert(row.id, widget);
  _replies.insert(row.id, replyButton);
  return widget;
}

void PaperScreen::buildHighlights(QVBoxLayout* column) {
  const QList<HighlightRow> rows = _discussion->highlights();
  if (rows.isEmpty()) {
    auto* empty = paperScreenText(
        QStringLiteral("No highlights yet. Open the PDF and tap a sentence."),
        [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkTertiary, .height = 1.5}); });
    empty->setAlignment(Qt::AlignHCenter);
    column->addSpacing(32);
    column->addWidget(empty);
    return;
  }
  MobileNavigator* navigator = &_services.navigator();
  bool first = true;
  for (const HighlightRow& row : rows) {
    if (!first) column->addSpacing(8);
    first = false;
    const HighlightLabel& label = _discussion->colourFor(row.mark.colourKey());
    // The label's colour becomes the bar at the card's left edge, which is why the left margin
    // below is wider than the right one.
    auto* card = new PaperScreenCard(paperScreenArgb(label.dot));
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(18, 12, 14, 12);
    inner->setSpacing(6);
    inner->addWidget(new MonoLabel(row.label(), &QuorvelTokens::inkMeta));
    auto* quote = paperScreenText(row.mark.quote().value_or(QString()),
                                  [](const QuorvelType& t) { return t.serif(15, {.height = 1.45}); });
    quote->setMaxLines(3);
    inner->addWidget(quote);
    if (const std::optional<QString> note = row.note()) {
      inner->addWidget(paperScreenText(*note, [](const QuorvelType& t) {
        return t.sans(14, {.colour = t.tokens().inkSecondary, .height = 1.45});
      }));
    }
    // The reader is sent to the page of this mark and to the mark itself; the Read PDF button
    // makes the same route with both left empty.
    const ReaderRoute target{_route.paperId, _route.tab, int(row.mark.page()), row.mark.id()};
    auto* pressable = new TPressable(card, [navigator, target] { navigator->push(target); });
    pressable->setMinimumBox({TPressable::kFullWidth, 0});
    pressable->setLook({{}, &QuorvelTokens::fill, Radii::all(12), {}, {}});
    pressable->setSemanticLabel(row.label());
    column->addWidget(pressable);
    // The pressable is registered, not the card, as it is the outer widget that takes the row's
    // place in the column.
    _items.insert(row.mark.id(), pressable);
  }
}

QWidget* PaperScreen::buildActionsBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 10, 16, 14);
  row->setSpacing(10);
  MobileNavigator* navigator = &_services.navigator();
  const ReaderRoute target{_route.paperId, _route.tab, std::nullopt, std::nullopt};
  _read = new TButton(QStringLiteral("Read PDF"), [navigator, target] { navigator->push(target); },
                      {.icon = icons::bookOpen, .height = 52, .expand = true});
  row->addWidget(_read, 1);
  QPointer<PaperScreen> self(this);
  auto* comments = new TIconButton(icons::messageSquare, QStringLiteral("Comments"),
                                   [self] {
                                     // Put off by one turn, as in the tab bar: setView rebuilds
                                     // the page and drops this bar, whose button would still be
                                     // handling the tap.
                                     QTimer::singleShot(0, self, [self] {
                                       if (self) self->setView(PaperTab::comments);
                                     });
                                   },
                                   {.size = 52, .iconSize = 22, .background = &QuorvelTokens::fill});
  comments->setSemanticLabel(QStringLiteral("Comments"));
  row->addWidget(comments);
  return bar;
}

// Opens the section that holds the routed comment or highlight and scrolls to it, once for each
// anchor. It can be called after any change, since it leaves early while loading or when the
// anchor is done.
void PaperScreen::maybeScrollToAnchor() {
  if (!_route.anchor || !_discussion || _discussion->loading()) return;
  const QString anchor = *_route.anchor;
  if (_handledAnchor == anchor) return;
  std::optional<PaperTab> target;
  QString rowId;
  for (const DiscussionRow& row : _discussion->discussion()) {
    if (row.id == anchor || row.threadId == anchor) {
      target = PaperTab::comments;
      // Either branch yields the anchor itself. With anchor 7, a reply whose thread id is 7
      // matches even when its own id is 9, and the row then sought is 7, the thread's first
      // comment.
      rowId = row.id == anchor ? row.id : row.threadId;
      break;
    }
  }
  if (!target) {
    for (const HighlightRow& row : _discussion->highlights()) {
      if (row.mark.id() == anchor) {
        target = PaperTab::highlights;
        rowId = anchor;
        break;
      }
    }
  }
  // An anchor not found is not marked as handled, so the next change looks for it again, for
  // example when its row arrives later.
  if (!target) return;
  // Marked before the jump: setView rebuilds, and rebuild calls this method again, which would
  // otherwise queue a second jump.
  _handledAnchor = anchor;
  QPointer<PaperScreen> self(this);
  const PaperTab tab = *target;
  // Two turns are needed. The first lets the rebuild that may have called this finish before the
  // section changes; the second lets the new section's page be laid out, so the row has a position
  // to scroll to.
  QTimer::singleShot(0, this, [self, tab, rowId] {
    if (!self || !self->isVisible()) return;
    if (self->_view != tab) self->setView(tab);
    QTimer::singleShot(0, self, [self, rowId] {
      if (self) self->scrollTo(rowId);
    });
  });
}

void PaperScreen::scrollTo(const QString& id) {
  QWidget* item = itemFor(id);
  if (!item || !_scroll || !_scroll->widget()) return;
  // Brings the page to its laid-out size first, as the row's position below is measured within it.
  _scroll->widget()->adjustSize();
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int y = item->mapTo(_scroll->widget(), QPoint(0, 0)).y();
  // Leaves a tenth of the viewport above the row and stays in the bar's range. With a viewport of
  // 600, a row at 900 gives 840, or 700 if the bar ends there; a row at 20 gives -40, which
  // becomes the minimum.
  const int goal = std::clamp(y - int(0.1 * _scroll->viewport()->height()), bar->minimum(), bar->maximum());
  // The animation is a child of the scroll bar, so it goes with it if the page is rebuilt
  // meanwhile. It has no start value and so begins at the current position.
  auto* animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(250);
  animation->setEndValue(goal);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PaperScreen::toggleOffline() {
  if (!_discussion || !_discussion->paper() || !_discussionSession) return;
  const OfflineScope scope{QStringLiteral("paper"), QString::number(_route.paperId),
                           _discussionSession->projectId()};
  // The lambda captures nothing and takes everything as parameters. Parameters are copied into the
  // coroutine's frame, while captures would go with the temporary lambda once the coroutine first
  // waits.
  startDetached([](QPointer<PaperScreen> self, OfflineScope changed, bool keptBefore) -> QCoro::Task<> {
    AppController& app = self->_services.core();
    QPointer<AppController> guard(&app);
    co_await app.toggleScope(changed);
    // Both the screen and the application may have gone during the wait, so both are checked
    // before either is used, and again after the second wait.
    if (!self || !guard) co_return;
    // A change is told only when the paper's own scope really moved; a
    // refused toggle shows the application's message as an error.
    const bool keptAfter = app.hasScope(changed.kind, changed.scopeId);
    bool waits = false;
    if (!keptBefore && keptAfter) {
      // Whether a download waits for Wi-Fi matters only when the paper has just become kept; in
      // the other cases the stored setting is not read.
      waits = co_await DevicePreferences(app.store()).wifiOnly();
      if (!self || !guard) co_return;
    }
    const OfflineNotice notice =
        paperOfflineToggleNotice(keptBefore, keptAfter, waits, app.message(), self->_tablet);
    if (notice.error) {
      AppHost::MessageOptions options;
      options.error = true;
      self->_services.showMessage(notice.text, options);
    } else {
      self->_services.notify(notice.title, notice.text, false);
    }
  }(this, scope, keptDirectly()));
}

void PaperScreen::retryDownload() {
  if (_retryingDownload) return;
  // The flag keeps a second tap out and is part of the signature, so the onChange that follows
  // redraws the banner with a busy button.
  _retryingDownload = true;
  onChange();
  startDetached([](QPointer<PaperScreen> self) -> QCoro::Task<> {
    AppController& app = self->_services.core();
    QPointer<AppController> guard(&app);
    // An error is held in the outcome instead of leaving the coroutine here, so the flag below is
    // cleared after a failure too.
    const Outcome<bool> retried = co_await capture(app.retryFailedPapers());
    if (!self || !guard) co_return;
    // Cleared before onChange, so that the banner, if it is still needed, is drawn with a button
    // that can be tapped again.
    self->_retryingDownload = false;
    self->onChange();
    if (!retried.ok()) {
      AppHost::MessageOptions options;
      options.error = true;
      self->_services.showMessage(apiErrorMessage(retried.error()), options);
    } else if (const std::optional<QString> failure = self->downloadFailure()) {
      AppHost::MessageOptions options;
      options.error = true;
      self->_services.showMessage(QStringLiteral("Still not downloaded — ") + *failure, options);
    } else {
      self->_services.notify(QStringLiteral("Downloaded"),
                             QStringLiteral("This paper opens without a connection now."), false);
    }
  }(this));
}

void PaperScreen::openRegenerateSheet() {
  if (!_regeneration || !_discussionSession) return;
  std::optional<QUrl> address =
      presetSettingsWebUri(_services.core().config(), _discussionSession->projectId());
  QPointer<PaperScreen> self(this);
  RegenerateSheet::confirm(
      window(), *_regeneration, _services.core(), _services, std::move(address),
      [self](std::optional<SummaryPreset> preset) {
        // The sheet may be answered after the screen has gone or its regeneration controller has
        // been dropped, and it may be closed without a preset; in each case nothing is started.
        if (!self || !preset || !self->_regeneration) return;
        startDetached([](QPointer<PaperScreen> owner, SummaryPreset chosen) -> QCoro::Task<> {
          QPointer<PaperRegeneration> regeneration(owner->_regeneration.get());
          const bool started = co_await regeneration->regenerate(chosen);
          // Only a run that started calls for reading the paper again. The discussion is looked up
          // anew on the screen, as it may have been dropped or replaced during the wait.
          if (!owner || !started || !owner->_discussion) co_return;
          co_await owner->_discussion->refreshPaper();
        }(self, *preset));
      });
}

void PaperScreen::send() {
  // The same conditions as for the send button, repeated because submitting from the text field
  // calls this directly, whatever state the button is in.
  if (!_discussion || _discussion->draft().trimmed().isEmpty() || _discussion->sending()) return;
  // The coroutine holds the discussion and the session, not the screen, so once the comment is
  // sent the library can be refreshed even if the user has already left.
  QPointer<PaperDiscussionController> discussion(_discussion.get());
  QPointer<ProjectSession> session(_discussionSession);
  startDetached(
      [](QPointer<PaperDiscussionController> target, QPointer<ProjectSession> project) -> QCoro::Task<> {
        if (!target) co_return;
        // Read before the wait, as the controller may be gone when the id is needed for the
        // library's row.
        const qint64 paperId = target->paperId();
        const bool sent = co_await target->send();
        // The library's row counts the paper's comments as the service does: it
        // is read again, so the list beside the pane (on a tablet) or under the
        // paper (on a phone) counts the one just written.
        if (!sent || !project) co_return;
        co_await ProjectControllers(*project).mobileLibrary().refreshPaper(paperId);
      }(discussion, session));
}

void PaperScreen::reply(const DiscussionRow& row) {
  if (!_discussion) return;
  // The controller records which comment is answered; syncComposer then brings its draft and
  // placeholder into the field before the focus moves there.
  _discussion->startReply(row);
  syncComposer();
  _composer->lineEdit()->setFocus();
}

// Collects the label texts of the top bar and the page, without the composer and the actions bar.
// isVisibleTo asks about visibility relative to this screen, so it also works while the screen
// itself is not shown.
QStringList PaperScreen::shownTexts() const {
  QStringList texts;
  for (QWidget* part : {_top, _content}) {
    if (!part) continue;
    for (const TextLabel* label : part->findChildren<TextLabel*>())
      if (label->isVisibleTo(this)) texts << label->shownText();
  }
  return texts;
}

// The scroll area's viewport and page do not fill their own background, so the canvas colour
// painted here is what shows behind the content.
void PaperScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().canvas); }

void PaperScreen::hideEvent(QHideEvent* event) {
  KitWidget::hideEvent(event);
  _hidden = true;
}

void PaperScreen::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // Only a show that follows a hide reads the marks again, and the exchange clears the flag, so
  // one hide leads to one read. A first show skips it, as ensureController has already started the
  // load.
  if (!std::exchange(_hidden, false) || !_discussion) return;
  // A mark made or changed in the reader on top of this screen reaches the
  // service with no event back to its own author, and a mark made offline
  // reaches only the store: both are read again here.
  startDetached(_discussion->refreshMarks());
}

}  // namespace quorvel

#include "moc_paper_screen.cpp"
