/*
 * Connects the writing assistant's state to the page's dock, suggestion margin and status bar, and
 * carries what the user does there back to the assistant, the view and the editor handle. A change
 * in the assistant first yields its messages as toasts, then schedules a page update. Refreshing
 * the dock and margin builds a text key of what each shows, and new inputs go out only when that
 * key differs from the last one. Work that waits on the assistant checks again afterwards that the
 * page is still shown before it touches the view or the editor.
 */
#include "desktop/pages/writing/writing_page_assistant.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_draft_confirmation.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_page_actions.h"
#include "desktop/pages/writing/writing_page_rules.h"
#include "desktop/pages/writing/writing_suggestions.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_sheet.h"
#include "features/writing/margin_suggestions.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "features/writing/writing_texts.h"
#include "features/writing/writing_view.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

// A pause in typing this long asks for suggestions at the caret's line...
constexpr auto kPassPause = std::chrono::seconds(4);
// ...unless that line of that file was checked this recently.
constexpr auto kPassRepeat = std::chrono::seconds(120);
// What suggest-as-you-type sends of the text before the caret.
constexpr int kPassContext = 400;

}  // namespace

WritingPageAssistant::WritingPageAssistant(WritingPage& page, DesktopServices& services,
                                           WritingController& writing, WritingView& view,
                                           WritingEditorHandle& handle, QWidget& area)
    : _page(page),
      _services(services),
      _writing(&writing),
      _view(&view),
      _handle(handle),
      _clock(services.clock()),
      _area(&area) {
  _placement = std::make_unique<SuggestionPlacementCache>();
  // The dock starts with empty inputs; updateDockInputs() fills them once the writing's detail is
  // there and the page is shown.
  _dock = new WritingDock(_writing->assistant(), {});
  _dock->setObjectName(QStringLiteral("writing-assistant"));
  _dock->bindView(*_view);
  // The first callback only passes the width to the view. The second has the view keep its width
  // and stores the new one in the preferences.
  _resizer =
      new PaneResizer(_dock, 380, paneBounds(WritingPane::assist).min, paneBounds(WritingPane::assist).max,
                      PaneEdge::left, QStringLiteral("Resize the assistant"),
                      guardCallback(this,
                                    [this](double width) {
                                      if (_view) _view->drag(panekeys::assistant, width);
                                    }),
                      guardCallback(this, [this](double width) {
                        if (!_view) return;
                        _view->keep(panekeys::assistant);
                        startDetached(_services.preferences().setPaneWidth(panekeys::assistant, width));
                      }));
  _resizer->hide();

  _margin = new SuggestionMargin(_handle, &area);
  _margin->setObjectName(QStringLiteral("writing-suggestion-margin"));
  _margin->hide();

  // The top section is passed as a callback, so it is read from the caret when asked for, not
  // fixed at construction.
  _confirmation = std::make_unique<WritingDraftConfirmation>(
      _writing->assistant(), _page,
      WritingDraftConfirmation::Inputs{.topSection = [this] { return _page.caretTopSection(); },
                                       .onWhyCredits = guardCallback(this, [this] {
                                         _services.navigator().go(AccountRoute{AccountTab::credits});
                                       })});

  connect(&_writing->assistant(), &ChangeNotifier::changed, this, &WritingPageAssistant::onAssistant);
  connect(&_handle, &WritingEditorHandle::cursorChanged, this, &WritingPageAssistant::updateDockInputs);
}

// While the page is not shown this returns before takeMessages(), so the messages are not taken
// and no toast appears over another page.
void WritingPageAssistant::onAssistant() {
  if (!_page.shown() || !_writing) return;
  for (const WritingAssistant::Message& message : _writing->assistant().takeMessages()) {
    if (message.error)
      _services.toasts().error(message.text);
    else
      _services.toasts().show(message.text);
  }
  _page.scheduleUpdate();
}

// Needs a pane layout to be present, since it is dereferenced at once. The margin is refreshed
// even when the assistant column is hidden, because pins lie over the editor and not in the dock.
void WritingPageAssistant::update() {
  const PaneLayout& layout = *_page.paneLayoutShown();
  _resizer->setVisible(layout.assistShown);
  if (layout.assistShown) {
    // The upper limit depends on the current layout, so it is worked out again on each update, and
    // the limits are set before the width they bound.
    _resizer->setLimits(paneBounds(WritingPane::assist).min,
                        paneMaximum(WritingPane::assist, layout.assistW, layout));
    _resizer->setPaneWidth(layout.assistW);
  }
  updateDockInputs();
  updateMargin();
}

// Runs on each caret move as well as on page updates, so the usual call must end at the key
// comparison.
void WritingPageAssistant::updateDockInputs() {
  if (!_dock || !_writing || !_writing->detail() || !_page.shown()) return;
  const auto file = _writing->activeFile();
  const bool canInsert = _page.livEditable() && _writing->canEdit();
  // Identifies a section by the address of its underlying object, in hex, or by an empty string
  // when there is none. Sections are thus compared by identity: a newly built object counts as a
  // change even if its title is the same.
  const auto raw = [](const std::optional<OutlineSection>& section) {
    return section ? QString::number(quintptr(section->raw().get()), 16) : QString();
  };
  // The pane builds its composer again on new inputs, so they are handed
  // over only when something it shows moved: the starters follow the caret
  // only through the selection.
  const QString key = QStringList{file ? file->path() : QString(),
                                  QString::number(canInsert),
                                  _writing->format().label(),
                                  raw(_page.caretSection()),
                                  raw(_page.caretTopSection()),
                                  raw(_page.caretNextSection()),
                                  QString::number(!_handle.selection().trimmed().isEmpty())}
                          .join(QLatin1Char('|'));
  if (key == _dockKey) return;
  // From here on the key stands for what the dock holds. Anything new the dock shows must also go
  // into the key, or a change to it would not reach the dock.
  _dockKey = key;
  WritingDockInputs in;
  // Keeps the part after the last slash: "chapters/intro.tex" gives "intro.tex", and a path with
  // no slash stays whole.
  in.fileName = file ? file->path().section(u'/', -1) : QString();
  in.canInsert = canInsert;
  in.format = _writing->format();
  in.section = _page.caretSection();
  in.topSection = _page.caretTopSection();
  in.nextSection = _page.caretNextSection();
  WritingEditorHandle* handle = &_handle;
  // Read when called, not stored: the key records only whether something is selected, so a
  // selection that changes from one word to another hands over no new inputs.
  in.selection = [handle] { return handle->selection(); };
  in.contextText = [handle] {
    // A selection of nothing but spaces counts as none, and the text before the caret is used
    // instead.
    const QString selected = handle->selection();
    return selected.trimmed().isEmpty() ? handle->beforeCursor(1500) : selected;
  };
  in.onInsertCited = guardCallback(
      this, [this](const QString& text, const QList<qint64>& paperIds, std::optional<QString> style) {
        insertCited(text, paperIds, std::move(style));
      });
  in.onOpenPaper = guardCallback(this, [this](qint64 paperId, std::optional<qint64> page) {
    _page.openPaper(paperId, page ? std::optional<int>(int(*page)) : std::nullopt);
  });
  in.onCopy = guardCallback(this, [this](const QString& text, const QString& label) { copy(text, label); });
  in.onCollapse = guardCallback(this, [this] { _page.toggleAssistant(); });
  in.onWhyCredits =
      guardCallback(this, [this] { _services.navigator().go(AccountRoute{AccountTab::credits}); });
  _dock->setInputs(std::move(in));
  // A section draft's confirmation is titled by the section at the caret.
  _confirmation->follow();
}

WritingPageAssistant::~WritingPageAssistant() = default;

// The resizer built around the dock is the column, and it is the widget that update() shows, hides
// and sizes.
QWidget* WritingPageAssistant::column() const { return _resizer; }

// ---- the margin ---------------------------------------------------------------------------

void WritingPageAssistant::updateMargin() {
  WritingAssistant& assistant = _writing->assistant();
  const FileMode mode = _writing->mode();
  const auto file = _writing->activeFile();
  const bool plain = _writing->format() == WritingFormat::plain;
  // Pins are placed over a text file's lines; a Plain document's blocks
  // are not lines of its stored text, so it gets none here.
  const bool placing = _view->suggestionsOn() && file && file->isText() && !plain &&
                       (mode == FileMode::live || mode == FileMode::readOnly) &&
                       !assistant.suggestions().isEmpty();
  // Stays empty when nothing may be placed, which hides the margin and drops the pins from the key
  // below.
  QList<PlacedSuggestion> placed;
  if (placing) {
    const QString text = _writing->text();
    QList<OutlineSection> sections;
    // Pins are placed on this file's lines, so sections of the writing's other files are left out.
    for (const OutlineSection& section : _writing->sections())
      if (section.fileId() == file->id()) sections.append(section);
    // A live file says by its change count whether its text moved, so a key
    // that moves nothing the margin shows costs no walk of the whole text; a
    // stored file's text changes only when it is read again.
    // A set that reads no words is placed by the number of lines alone, so a
    // key that adds or removes no line places nothing again.
    // The live file's lines are counted by its editor's index as they are
    // typed, which costs a key no scan of the text either.
    const WritingCollabSession* live = mode == FileMode::live ? _writing->liveSession() : nullptr;
    // Tells the placement cache whether the text moved in a way that matters. The two branches
    // hash with different seeds, 1 for a line count and 0 for a live session's state.
    quint64 revision = 0;
    if (!placementReadsText(assistant.suggestions())) {
      // Without a count from the live editor the newlines are counted instead: "a\nb\nc" has two,
      // so three lines.
      const std::optional<qint64> lines = live ? _handle.lineCount() : std::nullopt;
      revision = qHashMulti(1, lines ? *lines : text.count(u'\n') + 1);
    } else {
      // The session's address and generation are hashed with the change count, so that an equal
      // count in another session does not pass for the same text.
      revision = live ? qHashMulti(0, quintptr(live), live->generation(), live->changeCount()) : qHash(text);
    }
    // The text is split only if the cache calls the lambda. It refers to the local string, so it
    // must not be kept beyond this call.
    placed = _placement->place(
        assistant.suggestions(), revision, [&text] { return text.split(u'\n'); }, sections);
  }
  _margin->setVisible(!placed.isEmpty());
  const bool canApply = _writing->canEdit() && _page.livEditable();
  const std::optional<QString> block = assistant.spendBlock();
  // An unknown cost enters the key as -1, which keeps it apart from a cost of 0.
  const std::optional<qint64> rephraseCost = assistant.costOf(WritingAssistant::rewriteKey);
  // The margin is handed new inputs only when what it shows moved: a new set
  // builds the open card again, which would take the keys from its buttons.
  QStringList key{_view->openSuggestion().value_or(QString()), assistant.busyId().value_or(QString()),
                  QString::number(canApply), block.value_or(QString()),
                  QString::number(rephraseCost.value_or(-1))};
  // Each pin adds its line and its suggestion's address, as in "12:5581c0", so a pin that moves to
  // another line changes the key even if the suggestion is the same.
  for (const PlacedSuggestion& entry : placed)
    key << QString::number(entry.line) + u':' + QString::number(quintptr(entry.suggestion.raw().get()), 16);
  const QString joined = key.join(QLatin1Char('|'));
  if (joined == _marginKey) return;
  _marginKey = joined;
  SuggestionMarginInputs in;
  in.placed = placed;
  in.openId = _view->openSuggestion();
  in.busyId = assistant.busyId();
  in.canApply = canApply;
  in.spendBlock = block;
  in.rephraseCost = rephraseCost;
  // Apply and dismiss go through settleSuggestion(), which closes the card on success. Rephrase
  // does not, so its card stays open.
  in.actions.apply =
      guardCallback(this, [this](const WritingSuggestion& suggestion, std::optional<QString> choice) {
        if (_writing)
          startDetached(settleSuggestion(_writing->assistant().apply(suggestion, std::move(choice))));
      });
  in.actions.dismiss = guardCallback(this, [this](const WritingSuggestion& suggestion) {
    if (_writing) startDetached(settleSuggestion(_writing->assistant().dismiss(suggestion)));
  });
  in.actions.rephrase = guardCallback(this, [this](const WritingSuggestion& suggestion) {
    if (_writing) startDetached(_writing->assistant().rephrase(suggestion));
  });
  in.actions.openPaper = guardCallback(this, [this](qint64 paperId, std::optional<qint64> page) {
    _page.openPaper(paperId, page ? std::optional<int>(int(*page)) : std::nullopt);
  });
  in.actions.draftFromGap =
      guardCallback(this, [this](const WritingSuggestion& suggestion) { draftFromGap(suggestion); });
  // The margin calls these from inside its own widgets, which a new set of
  // inputs may replace: they run after the event.
  in.onOpen = guardCallback(this, [this](std::optional<QString> id) {
    _page.later([this, id] {
      if (!_view) return;
      _view->setOpenSuggestion(id);
      // Closing a card returns the keys to the editor; opening one leaves the focus alone.
      if (!id) _handle.focus();
    });
  });
  in.onStep = guardCallback(this, [this](const WritingSuggestion& from, int step) {
    _page.later([this, from, step] { stepSuggestion(from, step); });
  });
  _margin->setInputs(std::move(in));
  placeMargin();
}

// The margin covers the whole editor area, so it must be placed again when that area changes size.
void WritingPageAssistant::placeMargin() {
  if (!_margin || !_area) return;
  if (_margin->geometry() != _area->rect()) _margin->setGeometry(_area->rect());
  // Above the editor, under the strips, cards and picker the page lays over it.
  if (_page.editorBody()) _margin->stackUnder(_page.findStrip());
}

// Opens the suggestion a number of steps away from the given one and scrolls to its line, wrapping
// round at both ends.
void WritingPageAssistant::stepSuggestion(const WritingSuggestion& from, int step) {
  if (!_placement || !_view) return;
  // The margin shows the last placement.
  const QList<PlacedSuggestion> placed = _placement->last();
  if (placed.isEmpty()) return;
  const qsizetype count = placed.size();
  // Stays -1 if the suggestion has since left the placement; a step of 1 then opens the first one.
  qsizetype at = -1;
  for (qsizetype i = 0; i < count; ++i)
    if (placed[i].suggestion.id() == from.id()) at = i;
  // The remainder is taken twice because in C++ it can be negative. With three pins, a step of -1
  // from index 0 gives -1, then 2, the last pin; a step of 1 from index 2 gives 0.
  const PlacedSuggestion& next = placed[((at + step) % count + count) % count];
  _view->setOpenSuggestion(next.suggestion.id());
  _handle.revealLine(int(next.line));
}

// Waits for an apply or dismiss to end, then closes the open card and focuses the editor. A
// failure or a false result leaves the card open.
QCoro::Task<> WritingPageAssistant::settleSuggestion(QCoro::Task<bool> outcome) {
  OwnerGuard guard(this);
  const auto done = co_await awaitFor(guard, std::move(outcome));
  if (!done || !done->ok() || !done->value() || !_page.shown() || !_view) co_return;
  _view->setOpenSuggestion(std::nullopt);
  _handle.focus();
}

void WritingPageAssistant::draftFromGap(const WritingSuggestion& suggestion) {
  if (!_writing || !_view || !_dock) return;
  WritingAssistant& assistant = _writing->assistant();
  // The qualified name is needed: inside this method the plain name finds the member, not the free
  // function. It returns the prompt text and a request built from the current one.
  const auto [steer, request] = quorvel::draftFromGap(suggestion, assistant.draftRequest());
  assistant.setDraftRequest(request);
  _dock->setIntent(DockIntent::draft);
  _view->setOpenSuggestion(std::nullopt);
  _dock->setPrompt(steer);
  _page.openAssistant();
}

void WritingPageAssistant::insertCited(const QString& text, const QList<qint64>& paperIds,
                                       std::optional<QString> style) {
  if (!_writing) return;
  // The lambda captures nothing and takes what it needs as parameters, since a coroutine's
  // parameters live in its frame while captures would die with the temporary lambda. The QPointer
  // shows after the wait whether this object still exists.
  startDetached([](QPointer<WritingPageAssistant> self,
                   QCoro::Task<std::optional<QString>> citing) -> QCoro::Task<> {
    const std::optional<QString> cited = co_await std::move(citing);
    if (!cited || !self || !self->_page.shown()) co_return;
    if (!self->_handle.insertBlock(*cited))
      self->_services.toasts().show(QStringLiteral("Open an editable file to place it."));
  }(QPointer<WritingPageAssistant>(this), _writing->assistant().citedText(text, paperIds, std::move(style))));
}

void WritingPageAssistant::copy(const QString& text, const QString& label) {
  // The text is copied even if the page is no longer shown; only the toast depends on that.
  QApplication::clipboard()->setText(text);
  if (_page.shown()) _services.toasts().show(label + QStringLiteral(" copied"));
}

// ---- suggest as you type --------------------------------------------------------------------

void WritingPageAssistant::onEdited() {
  // Each edit drops the pending timer, so the pause counts from the last one: edits at 0 s and 3 s
  // lead to a check at 7 s.
  _passTimer.reset();
  if (!_view || !_view->live()) return;
  _passTimer = _clock.singleShot(
      kPassPause, guardCallback(this, [this] {
        // Four seconds have passed, so everything tested when the timer was set is tested again.
        if (!_page.shown() || !_writing || !_view || !_view->live()) return;
        _passTimer.reset();
        const auto file = _writing->openFileId();
        if (!file) return;
        const auto last =
            _writing->assistant().lastPassAt(WritingAssistant::passKey(*file, _handle.cursor().line));
        if (last && last->msecsTo(_clock.now()) <= std::chrono::milliseconds(kPassRepeat).count()) return;
        startDetached(runPass(true));
      }));
}

// Serves both the typing pause (automatic) and the status bar's check button. Only the live mode
// ends in ghost text at the caret.
QCoro::Task<> WritingPageAssistant::runPass(bool automatic) {
  if (!_writing || !_view) co_return;
  OwnerGuard guard(this);
  const bool live = _view->live();
  // Text before the caret is sent only in live mode; otherwise the pass gets none.
  const std::optional<QString> before =
      live ? std::optional(_handle.beforeCursor(kPassContext)) : std::nullopt;
  const auto pass =
      co_await awaitFor(guard, _writing->assistant().runPass(automatic, before, _handle.cursor().line));
  // Live mode is read again here, because the user may have turned it off during the wait, and
  // then no ghost may appear.
  if (!pass || !pass->ok() || !pass->value() || !_page.shown() || !_view || !_view->live()) co_return;
  const QString ghost = pass->value()->ghost();
  if (ghost.isEmpty()) co_return;
  if (_handle.setGhost(ghost)) _page.scheduleUpdate();
}

void WritingPageAssistant::toggleLive() {
  if (!_writing || !_view) return;
  // A spending block stops suggestions from being turned on, but never from being turned off.
  if (_writing->assistant().spendBlock() && !_view->live()) return;
  _view->setLive(!_view->live());
  if (!_view->live()) {
    // Turning off also cancels a check that is still waiting and clears the ghost text already
    // shown.
    _passTimer.reset();
    _handle.setGhost(std::nullopt);
  }
}

// Gives the reason a check can't run, or nothing when it can. A spending block is reported ahead
// of the lack of an editable file.
std::optional<QString> WritingPageAssistant::checkBlock() const {
  if (const auto block = _writing->assistant().spendBlock()) return block;
  if (_page.livEditable()) return std::nullopt;
  return QStringLiteral("Open an editable file to check it against the library");
}

void WritingPageAssistant::statusInputs(WritingStatusBarInputs& in) const {
  const WritingAssistant& assistant = _writing->assistant();
  const std::optional<QString> block = checkBlock();
  const qint64 price = assistant.costOf(WritingAssistant::suggestKey).value_or(0);
  // The status bar's buttons act on the page; filling them in changes nothing.
  auto* self = const_cast<WritingPageAssistant*>(this);
  // Names what the check covers: number "2.1" and title "Methods" give "§2.1 Methods", and
  // trimming drops the trailing space when the title is empty. With no section at the caret it is
  // the file's name, and with no file it stays unset.
  std::optional<QString> target;
  if (_page.caretSection())
    target = (QStringLiteral("\u00A7") + _page.caretSection()->number() + QLatin1Char(' ') +
              _page.caretSection()->title())
                 .trimmed();
  else if (const auto file = _writing->activeFile())
    target = file->path().section(u'/', -1);
  in.checking = assistant.passing();
  // Passed on as an optional, so an unknown price stays unknown here, while the tooltips get 0 for
  // it.
  in.price = assistant.costOf(WritingAssistant::suggestKey);
  in.checkTooltip = checkTooltip(block, target, price);
  // Left unset when blocked, so the bar has no check to call and the tooltip carries the reason.
  if (!block) in.check = guardCallback(self, [self] { startDetached(self->runPass(false)); });
  in.suggestOn = _view->live();
  // Kept while suggestions are on even if blocked, so they can still be turned off, in line with
  // toggleLive().
  if (!block || _view->live()) in.toggleSuggest = guardCallback(self, [self] { self->toggleLive(); });
  in.suggestTooltip = suggestTooltip(block, price);
}

}  // namespace quorvel

#include "moc_writing_page_assistant.cpp"
