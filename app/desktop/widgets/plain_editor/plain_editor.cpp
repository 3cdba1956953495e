#include "desktop/widgets/plain_editor/plain_editor.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/clock.h"
#include "design/frame_clock.h"
#include "design/quorvel_appearance.h"
#include "desktop/widgets/plain_editor/plain_block_views.h"
#include "desktop/widgets/plain_editor/plain_context_menu.h"
#include "desktop/widgets/plain_editor/plain_editor_accessible.h"
#include "desktop/widgets/plain_editor/plain_fields.h"
#include "desktop/widgets/plain_editor/plain_images.h"
#include "desktop/widgets/plain_editor/plain_selection_model.h"
#include "desktop/widgets/plain_editor/plain_styles.h"

namespace quorvel {

PlainEditor::PlainEditor(PlainEditorHost* host, PlainEditorController* controller, PlainEditorOptions options,
                         QWidget* parent)
    : QAbstractScrollArea(parent),
      _host(host),
      _controller(controller),
      _options(std::move(options)),
      _layout(std::make_unique<PlainLayout>(PlainLayout::of({}))),
      _fields(std::make_unique<PlainFieldSet>(this)),
      _images(std::make_unique<PlainImages>()),
      _menuKeys(std::make_unique<PlainMenuKeys>()),
      _viewSource(makeViewSource(*this)),
      _views(std::make_unique<PlainBlockViews>(*_viewSource)) {
  installPlainEditorAccessibility();
  setObjectName(QStringLiteral("Plain editor"));
  setAccessibleName(QStringLiteral("Plain editor"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setAttribute(Qt::WA_InputMethodEnabled);
  // The editor paints every pixel of what a frame repaints in the surface
  // colour first: Qt's own fill of the viewport would only be painted over.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _frameFallback = new QTimer(this);
  _frameFallback->setSingleShot(true);
  _frameFallback->setInterval(int(FrameClock::kFrame.count()) * 2);
  connect(_frameFallback, &QTimer::timeout, this, &PlainEditor::runFrameJobs);
  _scrollAnimation = new QVariantAnimation(this);
  connect(_scrollAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
  refreshStyles();
  if (_controller) _controller->attach(this);
  bind();
  reload();
}

PlainEditor::~PlainEditor() {
  unbind();
  if (_controller) _controller->detach(this);
  if (_host) _host->reportSelection(std::nullopt);
  // The menu's entries run the editor's commands: it goes first.
  delete _menu.data();
  _fields->clear();
}

bool PlainEditor::editable() const { return !_options.readOnly && _host && _host->editable(); }

void PlainEditor::bind() {
  if (!_host) return;
  connect(_host, &PlainEditorHost::changed, this, &PlainEditor::onHostChanged);
  _host->onExternalChange =
      guardCallback(this, [this](const PlainChangeResult& result) { onExternal(result); });
  _host->beforeExternalChange = guardCallback(this, [this] { flushAll(); });
}

void PlainEditor::unbind() {
  if (!_host) return;
  disconnect(_host, nullptr, this, nullptr);
  _host->onExternalChange = nullptr;
  _host->beforeExternalChange = nullptr;
}

void PlainEditor::setHost(PlainEditorHost* host) {
  if (host == _host) {
    if (_host && _host->generation() != _seenGeneration) reload();
    return;
  }
  unbind();
  _host = host;
  bind();
  reload();
}

void PlainEditor::setController(PlainEditorController* controller) {
  if (controller == _controller) return;
  if (_controller) _controller->detach(this);
  _controller = controller;
  if (_controller) _controller->attach(this);
}

void PlainEditor::setReadOnly(bool readOnly) {
  if (readOnly == _options.readOnly) return;
  _options.readOnly = readOnly;
  syncFields({}, true);
  rebuild();
}

void PlainEditor::onHostChanged() {
  if (!isVisible() && !testAttribute(Qt::WA_WState_Created)) {
    // Not shown yet: the next reload reads the host anyway.
  }
  if (!_host) return;
  if (_host->generation() == _seenGeneration)
    rebuild();
  else
    reload();
}

void PlainEditor::reload() {
  if (!_host) return;
  _seenGeneration = _host->generation();
  const QList<Json>& blocks = _host->blocks();
  _blockIds.clear();
  for (int i = 0; i < blocks.size(); ++i) _blockIds << _nextBlockId++;
  _layout = std::make_unique<PlainLayout>(PlainLayout::of(blocks));
  _views->markMoved();  // the views follow the new ids
  _pendingField = nullptr;
  _ghost.reset();
  _active = _host->active();
  _selection = plainClampSelection(*_layout, _selection);
  _spansFields = plainSelectionSpans(*_layout, _selection);
  syncFields({}, true);
  refind(false);
  rebuild();
  afterChange(false);
  // Every field is new: the caret takes its place in one, so that typing goes on.
  if (isVisible() && hasFocus()) placeCaret(true);
}

QString PlainEditor::fieldIdOf(const PlainTextblock& textblock) const {
  return PlainFieldSet::idOf(textblock, _blockIds);
}

PlainField* PlainEditor::field(const QString& id) const { return _fields->find(id); }

PlainField* PlainEditor::fieldFor(qint64 position) const {
  const PlainTextblock* textblock = _layout->textblockFor(position);
  return textblock ? field(fieldIdOf(*textblock)) : nullptr;
}

// The fields the editor holds (focused, pending, dragged) are QPointers: a
// field that goes lets go of them itself.
void PlainEditor::syncFields(const QSet<int>& changedBlocks, bool all) {
  _fields->sync(*_layout, _blockIds, changedBlocks, all, !editable());
}

void PlainEditor::refreshStyles() {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  if (_styles && _stylesTokens == &tokens && _styles->tokens().brightness == tokens.brightness &&
      _styles->tokens().ink == tokens.ink && _styles->tokens().accent == tokens.accent &&
      _styles->tokens().surface == tokens.surface && _styles->tokens().readingFont == tokens.readingFont)
    return;
  _styles = std::make_shared<const PlainEditorStyles>(tokens);
  _stylesTokens = &tokens;
  // Every block takes the new theme at its next layout.
  if (_views) _views->invalidateAll();
}

void PlainEditor::rebuild() {
  refreshStyles();
  measureGhostAfterFrame();
  viewport()->update();
}

void PlainEditor::measureGhostAfterFrame() {
  if (_ghost || (_controller && _controller->ghostVisible())) {
    afterFrame(_ghostScheduled, [this] {
      measureHint();
      if (_controller) _controller->setGhostVisible(bool(_ghost));
    });
  }
}

// --- frame jobs -----------------------------------------------------------------------------

void PlainEditor::afterFrame(bool& guard, std::function<void()> job) {
  if (guard) return;
  guard = true;
  bool* flag = &guard;
  _frameJobs << [this, flag, job = std::move(job)] {
    *flag = false;
    if (!isVisible()) return;
    job();
  };
  // A frame that is coming anyway (a change asked for part of the viewport)
  // runs the job as well as one of the whole viewport would.
  if (!_frameRequested) viewport()->update();
  if (!_frameFallback->isActive()) _frameFallback->start();
}

void PlainEditor::runFrameJobs() {
  _frameFallback->stop();
  // Jobs may queue more; those wait for the next frame.
  const auto jobs = std::move(_frameJobs);
  _frameJobs.clear();
  for (const auto& job : jobs) job();
}

// --- fields ---------------------------------------------------------------------------------

bool PlainEditor::fieldHasFocus(const PlainField* f) const {
  return f != nullptr && f == _focusField && hasFocus();
}

bool PlainEditor::setFocusField(PlainField* f) {
  if (f == _focusField) return true;
  // Sending the old field's text may be refused, and the reload that follows
  // replaces every field: both fields are looked at again afterwards.
  const QPointer<PlainField> next(f);
  const QPointer<PlainField> old = _focusField;
  _focusField = f;
  if (old && old == _pendingField) flush();
  if (old) old->focusChanged(false);
  if (f && !next) {
    afterFrame(_reportScheduled, [this] { report(); });
    return false;
  }
  if (f && !_spansFields) {
    const qint64 start = f->textblock().start();
    _selection = PlainSelection::text(start + f->selectionBase(), start + f->selectionExtent());
    scheduleSelection();
  }
  afterFrame(_reportScheduled, [this] { report(); });
  viewport()->update();
  return true;
}

void PlainEditor::fieldRepaint(PlainField*) { viewport()->update(); }

// The field's text or composition changed before the document knows: its
// block is laid out again, and the frame repaints it (all of the viewport
// when the block moved others).
void PlainEditor::invalidateBlockOf(const PlainField* f) {
  const int block = f->textblock().block();
  if (block < 0 || block >= _blockIds.size()) {
    viewport()->update();
    return;
  }
  _views->invalidate(_blockIds[block], block);
  updateBlocks({block});
}

void PlainEditor::fieldChanged(PlainField* f) {
  if (!editable() && f->text() != f->baseText()) {
    f->setSelection(f->selectionBase(), f->selectionExtent());
    const qint64 base = f->selectionBase();
    const qint64 extent = f->selectionExtent();
    f->update(f->textblockPtr(), true);
    f->setValue(f->baseText(), base, extent);
    return;
  }
  if (f->text() != f->baseText()) {
    if (_pendingField && _pendingField != f) {
      const QPointer<PlainField> guard(f);
      flush();
      if (!guard) return;  // refused and reloaded: the field's text went with it
    }
    _pendingField = f;
    ghostWhileTyping(f);
    invalidateBlockOf(f);
    scheduleFlush();
    return;
  }
  if (_dragAcross || f->selectionBase() < 0 || f->selectionExtent() < 0) {
    viewport()->update();
    return;
  }
  const qint64 start = f->textblock().start();
  const PlainSelection next = PlainSelection::text(start + f->selectionBase(), start + f->selectionExtent());
  if (next != _selection || _spansFields) {
    _selection = next;
    _spansFields = false;
    dropGhostUnlessAt(next);
    scheduleSelection();
  }
  viewport()->update();
}

void PlainEditor::scheduleFlush() {
  afterFrame(_flushScheduled, [this] { flush(); });
}

void PlainEditor::scheduleSelection() {
  afterFrame(_selectionScheduled, [this] { syncSelection(); });
}

namespace {
// A pause in typing this long ends the undo step.
constexpr std::chrono::milliseconds kTypingPause{1000};
}  // namespace

void PlainEditor::flush() {
  PlainField* f = _pendingField;
  if (f == nullptr) return;
  if (f->composing()) return;
  _pendingField = nullptr;
  if (f->text() == f->baseText()) return;
  // A refused edit reloads, and the reload replaces every field: the field is
  // found again by its id afterwards, never read through the old pointer.
  const QPointer<PlainField> guard(f);
  const QString id = f->id();
  const QString before = f->baseText();
  const PlainDiff diff = plainDiff(before, f->text(), f->selectionExtent());
  const qint64 from = f->textblock().start() + diff.start;
  const qint64 to = from + diff.removed;
  const PlainSelection range = PlainSelection::text(from, to);
  f->setBaseText(f->text());
  const QString inserted = diff.inserted;
  Clock& clock = _options.clock ? *_options.clock : Clock::system();
  const std::chrono::milliseconds now = clock.elapsed();
  const bool newStep = _stepEnded || id != _typingField || now - _typedAt >= kTypingPause;
  _typingField = id;
  _typedAt = now;
  _stepEnded = false;
  std::optional<PlainChangeResult> result;
  if (inserted.contains(QChar('\n')) && !f->isCode()) {
    result = edit([range, inserted](PlainEditingDocument& doc) {
      doc.stopCapturing();
      return doc.paste(range, inserted);
    });
    _stepEnded = true;
  } else {
    result = edit(
        [from, to, inserted, range, newStep](PlainEditingDocument& doc) {
          if (newStep) doc.stopCapturing();
          return doc.textInput(from, to, inserted, range);
        },
        true);
  }
  if (!result && guard && field(id) == guard) guard->setBaseText(before);
}

void PlainEditor::flushAll() {
  flush();
  syncSelection();
}

std::optional<PlainChangeResult> PlainEditor::edit(const PlainEditorHost::Change& change,
                                                   bool keepFieldSelection) {
  if (!editable()) return std::nullopt;
  std::optional<PlainChangeResult> result = _host->edit(change);
  if (!result) {
    reload();
    return std::nullopt;
  }
  if (result->changes.isEmpty() && result->selection == _selection) {
    if (result->active) {
      _active = *result->active;
      if (_controller) _controller->notify();
    }
    return result;
  }
  apply(*result, keepFieldSelection, true);
  return result;
}

void PlainEditor::spliceIds(const PlainChangeResult& result, QSet<int>& changed) {
  for (const PlainBlockChange& change : result.changes) {
    const qint64 from = std::clamp<qint64>(change.from, 0, _blockIds.size());
    const qint64 to = std::clamp<qint64>(change.to, from, _blockIds.size());
    const qint64 kept = std::min<qint64>(to - from, change.blocks.size());
    QList<int> ids = _blockIds.mid(from, kept);
    while (ids.size() < change.blocks.size()) ids << _nextBlockId++;
    _blockIds.remove(from, to - from);
    for (int i = 0; i < ids.size(); ++i) _blockIds.insert(from + i, ids[i]);
    for (int i = 0; i < ids.size(); ++i) changed.insert(ids[i]);
  }
}

void PlainEditor::apply(const PlainChangeResult& result, bool keepFieldSelection, bool local) {
  QSet<int> changedIds;
  spliceIds(result, changedIds);
  // Changes that each replace blocks by as many keep every block's id and
  // place: the changed blocks are those they name.
  bool structural = false;
  for (const PlainBlockChange& change : result.changes)
    structural = structural || change.to - change.from != change.blocks.size();
  // Only the changed blocks are read again; the others keep their
  // textblocks (and so their fields), moved to their new places.
  for (const PlainBlockChange& change : result.changes)
    _layout->replace(change.from, change.to, change.blocks);
  if (_layout->blockCount() != _host->blocks().size()) *_layout = PlainLayout::of(_host->blocks());
  bool all = false;
  if (_blockIds.size() != _layout->blockCount()) {
    _blockIds.clear();
    for (int i = 0; i < _layout->blockCount(); ++i) _blockIds << _nextBlockId++;
    all = true;
  }
  QSet<int> changedBlocks;
  QList<int> changedIndexes;
  if (structural || all) {
    _views->markMoved();  // the views follow the spliced ids
    for (int i = 0; i < _blockIds.size(); ++i) {
      if (changedIds.contains(_blockIds[i])) changedBlocks.insert(i);
    }
  } else {
    for (const PlainBlockChange& change : result.changes) {
      for (qsizetype i = 0; i < change.blocks.size(); ++i) changedBlocks.insert(int(change.from + i));
    }
  }
  // Views of changed blocks are laid out again; the rest keep theirs.
  for (const int index : std::as_const(changedBlocks)) {
    changedIndexes << index;
    _views->invalidate(_blockIds[index], index);
  }
  syncFields(changedBlocks, all);
  // Only the changed blocks look different when no block came or went, the
  // caret stays in the field it was in and nothing spans blocks.
  const PlainField* focusedBefore = _focusField;
  const bool onlyBlocks = !structural && !all && onlyBlocksChange();
  if (result.active) _active = *result.active;
  PlainField* focused = _focusField;
  if (keepFieldSelection && !_spansFields && focused && hasFocus()) {
    const PlainTextblock* textblock = _layout->textblockAt(focused->textblock().path());
    if (textblock && textblock->text() == focused->text() && field(fieldIdOf(*textblock)) == focused) {
      const qint64 start = textblock->start();
      _selection = PlainSelection::text(start + focused->selectionBase(), start + focused->selectionExtent());
      _spansFields = false;
      if (!result.changes.isEmpty()) ghostAfterEdit(result);
      if (onlyBlocks && onlyBlocksChange()) {
        refreshStyles();
        changedIndexes << textblock->block();
        updateBlocks(changedIndexes);
      } else {
        rebuild();
      }
      afterChange(local);
      if (_selection != result.selection) scheduleSelection();
      return;
    }
  }
  _selection = plainClampSelection(*_layout, result.selection);
  _spansFields = plainSelectionSpans(*_layout, _selection);
  if (!result.changes.isEmpty()) ghostAfterEdit(result);
  if (onlyBlocks && onlyBlocksChange() && focusedBefore && fieldFor(_selection.head) == focusedBefore) {
    // The caret may move inside its field: its block is painted too.
    refreshStyles();
    changedIndexes << focusedBefore->textblock().block();
    updateBlocks(changedIndexes);
  } else {
    rebuild();
  }
  afterChange(local);
  // The caret is in its field at once, so that keys typed before the frame
  // ends (after Enter, or a Backspace that joined blocks) go where it now
  // is; only scrolling it into view waits for the laid-out frame.
  if (isVisible()) placeCaret(local);
  afterFrame(_showScheduled, [this] { reveal(_selection.head); });
}

void PlainEditor::afterChange(bool local) {
  if (_find.active()) refind(false);
  const int line = _layout->blockIndexFor(_selection.head) + 1;
  afterFrame(_afterScheduled, [this, line] {
    if (!_controller) return;
    _controller->setCursor({std::max(1, line), 1});
    _controller->raiseGeometry();
    _controller->notify();
  });
  report();
  if (local && _options.onEdited) _options.onEdited();
}

void PlainEditor::syncSelection() {
  if (editable() && _host) {
    if (_host->select(_selection)) {
      PlainActive next = _host->active();
      if (!(next == _active)) {
        _active = next;
        if (_controller) _controller->notify();
      }
    }
  }
  const int line = _layout->blockIndexFor(_selection.head) + 1;
  if (_controller && _controller->cursor().line != line) _controller->setCursor({std::max(1, line), 1});
  report();
}

void PlainEditor::report() {
  const bool focus = hasFocus();
  const std::optional<PlainSelection> reported = focus ? std::optional(_selection) : std::nullopt;
  if (_hasReported && reported == _lastReportedSelection && focus == _lastReportedFocus) return;
  _hasReported = true;
  _lastReportedSelection = reported;
  _lastReportedFocus = focus;
  if (_host) _host->reportSelection(reported);
  if (reported && _options.onSelectionChanged) _options.onSelectionChanged(*reported);
  // A screen reader follows the caret.
  if (reported && QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, plainAccessibleOffset(*_layout, _selection.head).value_or(0));
    QAccessible::updateAccessibility(&moved);
  }
}

void PlainEditor::onExternal(const PlainChangeResult& result) {
  if (result.changes.isEmpty() && result.selection == _selection) return;
  apply(result, false, false);
}

bool PlainEditor::runCommand(
    const std::function<PlainChangeResult(PlainEditingDocument&, const PlainSelection&)>& change) {
  const auto result = runEdit(change);
  return result ? result->handled : false;
}

std::optional<PlainChangeResult> PlainEditor::runEdit(
    const std::function<PlainChangeResult(PlainEditingDocument&, const PlainSelection&)>& change) {
  flushAll();
  const PlainSelection selection = _selection;
  return edit([change, selection](PlainEditingDocument& doc) {
    doc.stopCapturing();
    PlainChangeResult out = change(doc, selection);
    doc.stopCapturing();
    return out;
  });
}

bool PlainEditor::command(const QString& name, const Json& args) {
  return runCommand([name, args](PlainEditingDocument& doc, const PlainSelection& s) {
    return doc.command(name, s, args);
  });
}

bool PlainEditor::chain(const Json& commands) {
  return runCommand(
      [commands](PlainEditingDocument& doc, const PlainSelection& s) { return doc.chain(commands, s); });
}

void PlainEditor::undo(bool redo) {
  flushAll();
  edit([redo](PlainEditingDocument& doc) { return redo ? doc.redo() : doc.undo(); });
}

void PlainEditor::replaceSelection(const QString& character) {
  flushAll();
  const PlainSelection selection = _selection;
  edit([character, selection](PlainEditingDocument& doc) {
    return doc.replaceSelection(character, selection);
  });
}

void PlainEditor::tell(const QString& message) const {
  if (_options.showMessage) _options.showMessage(message);
}

}  // namespace quorvel

#include "moc_plain_editor.cpp"
