#include "desktop/widgets/plain_editor/plain_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "data/async/guard_callback.h"
#include "data/store/background_task.h"
#include "design/frame_clock.h"
#include "design/quorvel_appearance.h"
#include "desktop/widgets/plain_editor/plain_context_menu.h"
#include "desktop/widgets/plain_editor/plain_html.h"
#include "services/local_error_log.h"

namespace quorvel {
namespace {

constexpr double kPadLeft = 44;
constexpr double kPadTop = 42;
constexpr double kPadRight = 44;
constexpr double kPadBottom = 210;
constexpr double kMaxColumn = 808;

QString editorNodeType(const Json& node) {
  if (!node.is_object()) return {};
  const auto it = node.find("type");
  return it != node.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

const Json& editorContent(const Json& node) {
  static const Json none = Json::array();
  if (!node.is_object()) return none;
  const auto it = node.find("content");
  return it != node.end() && it->is_array() ? *it : none;
}

Json editorAttrs(const Json& node) {
  if (node.is_object() && node.contains("attrs") && node["attrs"].is_object()) return node["attrs"];
  return Json::object();
}

QString textAttr(const Json& attrs, const char* key) {
  const auto it = attrs.find(key);
  if (it == attrs.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer()) return QString::number(it->get<qint64>());
  if (it->is_number()) return QString::number(it->get<double>());
  return {};
}

std::optional<double> numberAttr(const Json& attrs, const char* key) {
  const auto it = attrs.find(key);
  if (it == attrs.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

struct KeyName {
  QString key;
  int code;
};

std::optional<KeyName> keyName(const QKeyEvent* event) {
  const int k = event->key();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) {
    const QChar letter(char16_t('a' + (k - Qt::Key_A)));
    return KeyName{shift ? letter.toUpper() : letter, 65 + (k - Qt::Key_A)};
  }
  if (k >= Qt::Key_0 && k <= Qt::Key_9 && !(event->modifiers() & Qt::KeypadModifier))
    return KeyName{QString(QChar(char16_t('0' + (k - Qt::Key_0)))), 48 + (k - Qt::Key_0)};
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return KeyName{QStringLiteral("Enter"), 13};
    case Qt::Key_Backspace:
      return KeyName{QStringLiteral("Backspace"), 8};
    case Qt::Key_Delete:
      return KeyName{QStringLiteral("Delete"), 46};
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return KeyName{QStringLiteral("Tab"), 9};
    case Qt::Key_Escape:
      return KeyName{QStringLiteral("Escape"), 27};
    case Qt::Key_Left:
      return KeyName{QStringLiteral("ArrowLeft"), 37};
    case Qt::Key_Up:
      return KeyName{QStringLiteral("ArrowUp"), 38};
    case Qt::Key_Right:
      return KeyName{QStringLiteral("ArrowRight"), 39};
    case Qt::Key_Down:
      return KeyName{QStringLiteral("ArrowDown"), 40};
    case Qt::Key_Space:
      return KeyName{QStringLiteral(" "), 32};
    case Qt::Key_Minus:
      return KeyName{QStringLiteral("-"), 189};
    case Qt::Key_Equal:
      return KeyName{QStringLiteral("="), 187};
    case Qt::Key_BracketLeft:
      return KeyName{QStringLiteral("["), 219};
    case Qt::Key_BracketRight:
      return KeyName{QStringLiteral("]"), 221};
    case Qt::Key_Backslash:
      return KeyName{QStringLiteral("\\"), 220};
    case Qt::Key_Period:
      return KeyName{QStringLiteral("."), 190};
    case Qt::Key_Comma:
      return KeyName{QStringLiteral(","), 188};
    case Qt::Key_Slash:
      return KeyName{QStringLiteral("/"), 191};
    default:
      return std::nullopt;
  }
}

bool isArrow(int k) {
  return k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
}

QStringList splitList(const QString& text) {
  QStringList out;
  for (const QString& part : text.split(QChar(','))) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) out << trimmed;
  }
  return out;
}

QString escapeHtml(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

// --- hosts and controller --------------------------------------------------------------

PlainLocalHost::PlainLocalHost(std::unique_ptr<PlainLocalDocument> document, std::function<void()> onChanged,
                               QObject* parent)
    : _document(std::move(document)), _onChanged(std::move(onChanged)) {
  setParent(parent);
}

PlainLocalHost::~PlainLocalHost() {
  // The host owns the document: the bundle lets go of it with the host.
  try {
    if (_document) _document->destroy();
  } catch (const std::exception&) {
    // The bundle is gone or never had it; nothing is left to free.
  }
}

std::optional<PlainChangeResult> PlainLocalHost::edit(const Change& change) {
  try {
    PlainChangeResult result = change(*_document);
    if (!result.changes.isEmpty() && _onChanged) _onChanged();
    return result;
  } catch (const YjsBridgeException&) {
    return std::nullopt;
  }
}

std::optional<PlainSelection> PlainLocalHost::select(const PlainSelection& selection) {
  return _document->select(selection);
}

std::optional<PlainClip> PlainLocalHost::copy(qint64 from, qint64 to) { return _document->copy(from, to); }

PlainActive PlainEditorController::active() const { return _editor ? _editor->active() : PlainActive{}; }

void PlainEditorController::setCursor(PlainCursorPlace place) {
  if (place == _cursor) return;
  _cursor = place;
  emit cursorChanged();
}
void PlainEditorController::raiseGeometry() {
  ++_geometry;
  emit geometryChanged();
}
void PlainEditorController::setFindStatus(std::optional<PlainFindStatus> status) {
  if (status == _findStatus) return;
  _findStatus = status;
  emit findStatusChanged();
}
void PlainEditorController::setGhostVisible(bool visible) {
  if (visible == _ghostVisible) return;
  _ghostVisible = visible;
  emit ghostVisibleChanged();
}

void PlainEditorController::focus() {
  if (_editor) _editor->focusSelection();
}
bool PlainEditorController::command(const QString& name, const Json& args) {
  return _editor ? _editor->command(name, args) : false;
}
bool PlainEditorController::chain(const Json& commands) { return _editor ? _editor->chain(commands) : false; }
bool PlainEditorController::hasSelection() const {
  return _editor && _editor->selection().anchor != _editor->selection().head;
}
QString PlainEditorController::selectedText() const { return _editor ? _editor->selectedText() : QString(); }
std::optional<QPointF> PlainEditorController::caretPoint() const {
  return _editor ? _editor->caretPoint() : std::nullopt;
}
QString PlainEditorController::beforeCursor(int count) const {
  return _editor ? _editor->beforeCursor(count) : QString();
}
bool PlainEditorController::insertText(const QString& text) {
  return _editor ? _editor->insertText(text) : false;
}
bool PlainEditorController::insertBlock(const QString& html) {
  return _editor ? _editor->insertBlock(html) : false;
}
bool PlainEditorController::insertHtml(const QString& html) {
  return _editor ? _editor->insertHtml(html) : false;
}
void PlainEditorController::goToBlock(int number) {
  if (_editor) _editor->goToBlock(number);
}
void PlainEditorController::revealBlock(int number) {
  if (_editor) _editor->revealBlock(number);
}
std::optional<PlainBlockAnchor> PlainEditorController::blockAnchor(int number) const {
  return _editor ? _editor->blockAnchor(number) : std::nullopt;
}
bool PlainEditorController::setGhost(const std::optional<QString>& text) {
  return _editor ? _editor->setGhost(text) : false;
}
std::optional<int> PlainEditorController::ghostBlock() const {
  return _editor ? _editor->ghostBlock() : std::nullopt;
}
std::optional<QRectF> PlainEditorController::ghostHintRect() const {
  return _editor ? _editor->ghostHintRect() : std::nullopt;
}
void PlainEditorController::find(const QString& query) {
  if (_editor) _editor->find(query);
}
void PlainEditorController::findStep(int step) {
  if (_editor) _editor->findStep(step);
}

// --- the view's pieces -------------------------------------------------------------------

struct PlainEditor::Item {
  enum Kind { kField, kRule, kImage, kMarker, kBox, kBar, kGrid, kText };
  Kind kind = kBox;
  QRectF rect;
  PlainField* fieldPtr = nullptr;
  QString text;
  QuorvelTextStyle style;
  int align = Qt::AlignLeft;
  QColor colour;
  double radius = 0;
  QString atomPath;  // rules and images: the atom's path key
  Json attrs;
  QString imageKey;
  QList<QLineF> lines;
  int tableBlock = -1;  // a table's background: the top-level block it stands for
};

struct PlainEditor::BlockView {
  int id = -1;
  double top = 0;
  double height = 0;
  double width = -1;
  bool real = false;  // laid out with its fields' real heights
  QList<Item> items;
  PlainBlockMargins margins;       // as any block but the first
  PlainBlockMargins firstMargins;  // as the first block
  double placedTop = -1;           // where its fields were last placed
  double placedLeft = -1;
};

// --- data --------------------------------------------------------------------------------

PlainEditor::PlainEditor(PlainEditorHost* host, PlainEditorController* controller, PlainEditorOptions options,
                         QWidget* parent)
    : QAbstractScrollArea(parent),
      _host(host),
      _controller(controller),
      _options(std::move(options)),
      _layout(std::make_shared<const PlainLayout>(PlainLayout::of({}))),
      _views(new QList<BlockView>()) {
  setObjectName(QStringLiteral("Plain editor"));
  setAccessibleName(QStringLiteral("Plain editor"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setAttribute(Qt::WA_InputMethodEnabled);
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
  if (_menu) delete _menu;
  _fields.clear();
  delete _views;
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
  _layout = std::make_shared<const PlainLayout>(PlainLayout::of(blocks));
  _positionsStale = true;  // the views follow the new ids
  _pendingField = nullptr;
  _ghost.reset();
  _active = _host->active();
  _selection = clamp(_selection);
  _spansFields = computeSpans(_selection);
  syncFields({}, true);
  refind(false);
  rebuild();
  afterChange(false);
  // Every field is new: the caret takes its place in one, so that typing goes on.
  if (isVisible() && hasFocus()) placeCaret(true);
}

QString PlainEditor::fieldIdOf(const PlainTextblock& textblock) const {
  const int block = textblock.block();
  const int id = block >= 0 && block < _blockIds.size() ? _blockIds[block] : -1;
  QString out = QString::number(id) + QChar('/');
  const QList<int>& path = textblock.path();
  for (int i = 1; i < path.size(); ++i) {
    if (i > 1) out += QChar('.');
    out += QString::number(path[i]);
  }
  return out;
}

PlainField* PlainEditor::field(const QString& id) const {
  const auto it = _fields.find(id);
  return it == _fields.end() ? nullptr : it->second.get();
}

PlainField* PlainEditor::fieldFor(qint64 position) const {
  const PlainTextblock* textblock = _layout->textblockFor(position);
  return textblock ? field(fieldIdOf(*textblock)) : nullptr;
}

// Every textblock of the layout gets its field; a field whose block keeps its
// id and place keeps its state. Blocks outside `changedBlocks` are known to
// hold the same text; they only learn their new place.
void PlainEditor::syncFields(const QSet<int>& changedBlocks, bool all) {
  const bool readOnly = !editable();
  const auto& textblocks = _layout->textblocks();
  std::unordered_map<int, std::vector<PlainField*>> next;
  next.reserve(size_t(_blockIds.size()));
  std::unordered_set<const PlainField*> dropped;
  for (qsizetype block = 0; block < _layout->blockCount() && block < _blockIds.size(); ++block) {
    const int id = _blockIds[block];
    const auto [first, count] = _layout->textblocksOf(block);
    auto known = _blockFields.find(id);
    // A block that did not change keeps its fields in order: they only learn their new place.
    if (!all && !changedBlocks.contains(int(block)) && known != _blockFields.end() &&
        qsizetype(known->second.size()) == count) {
      for (qsizetype k = 0; k < count; ++k) {
        PlainField* f = known->second[size_t(k)];
        const auto& textblock = textblocks[size_t(first + k)];
        if (f->textblockPtr() != textblock) f->update(textblock, readOnly);
      }
      next.emplace(id, std::move(known->second));
      _blockFields.erase(known);
      continue;
    }
    std::vector<PlainField*> fields;
    for (qsizetype k = 0; k < count; ++k) {
      const auto& textblock = textblocks[size_t(first + k)];
      const QString fieldId = fieldIdOf(*textblock);
      auto it = _fields.find(fieldId);
      if (it != _fields.end()) {
        it->second->update(textblock, readOnly);
      } else {
        it = _fields
                 .emplace(fieldId, std::make_unique<PlainField>(this, fieldId, textblock,
                                                                &PlainSpellChecker::platform(), readOnly))
                 .first;
      }
      fields.push_back(it->second.get());
    }
    if (known != _blockFields.end()) {
      for (PlainField* old : known->second) {
        if (std::find(fields.begin(), fields.end(), old) == fields.end()) dropped.insert(old);
      }
      _blockFields.erase(known);
    }
    next.emplace(id, std::move(fields));
  }
  // Blocks that went take their fields with them.
  for (auto& [id, fields] : _blockFields) {
    for (PlainField* old : fields) dropped.insert(old);
  }
  _blockFields = std::move(next);
  if (dropped.empty()) return;
  for (auto it = _fields.begin(); it != _fields.end();) {
    if (!dropped.contains(it->second.get())) {
      ++it;
      continue;
    }
    if (it->second.get() == _pendingField) _pendingField = nullptr;
    if (it->second.get() == _focusField) _focusField = nullptr;
    if (it->second.get() == _dragField) _dragField = nullptr;
    it = _fields.erase(it);
  }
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
  if (_views != nullptr) {
    for (BlockView& view : *_views) view.width = -1;
  }
}

void PlainEditor::rebuild() {
  refreshStyles();
  if (_ghost || (_controller && _controller->ghostVisible())) {
    afterFrame(_ghostScheduled, [this] {
      measureHint();
      if (_controller) _controller->setGhostVisible(bool(_ghost));
    });
  }
  viewport()->update();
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
  viewport()->update();
  if (!_frameFallback->isActive()) _frameFallback->start();
}

void PlainEditor::runFrameJobs() {
  _frameFallback->stop();
  // Jobs may queue more; those wait for the next frame.
  const auto jobs = std::move(_frameJobs);
  _frameJobs.clear();
  for (const auto& job : jobs) job();
}

// --- input ----------------------------------------------------------------------------------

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
// block is laid out again at the next paint.
void PlainEditor::invalidateBlockOf(const PlainField* f) {
  const int block = f->textblock().block();
  if (block >= 0 && block < _blockIds.size()) {
    const int id = _blockIds[block];
    for (BlockView& view : *_views) {
      if (view.id == id) view.width = -1;
    }
  }
  _positionsStale = true;
  viewport()->update();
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
    scheduleFlush();
    invalidateBlockOf(f);
    viewport()->update();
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
  std::optional<PlainChangeResult> result;
  if (inserted.contains(QChar('\n')) && !f->isCode()) {
    result = edit([range, inserted](PlainEditingDocument& doc) { return doc.paste(range, inserted); });
  } else {
    result = edit([from, to, inserted,
                   range](PlainEditingDocument& doc) { return doc.textInput(from, to, inserted, range); },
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
  {
    // Only the changed blocks are read again; the rest is shared.
    PlainLayout next = *_layout;
    for (const PlainBlockChange& change : result.changes)
      next = PlainLayout::updated(next, change.from, change.to, change.blocks);
    if (next.blockCount() != _host->blocks().size()) next = PlainLayout::of(_host->blocks());
    _layout = std::make_shared<const PlainLayout>(std::move(next));
  }
  bool all = false;
  if (_blockIds.size() != _layout->blockCount()) {
    _blockIds.clear();
    for (int i = 0; i < _layout->blockCount(); ++i) _blockIds << _nextBlockId++;
    all = true;
  }
  _positionsStale = true;  // the views follow the spliced ids
  QSet<int> changedBlocks;
  for (int i = 0; i < _blockIds.size(); ++i) {
    if (changedIds.contains(_blockIds[i])) changedBlocks.insert(i);
  }
  // Views of changed blocks are laid out again; the rest keep theirs.
  for (BlockView& view : *_views) {
    if (changedIds.contains(view.id)) view.width = -1;
  }
  syncFields(changedBlocks, all);
  if (result.active) _active = *result.active;
  PlainField* focused = _focusField;
  if (keepFieldSelection && !_spansFields && focused && hasFocus()) {
    const PlainTextblock* textblock = _layout->textblockAt(focused->textblock().path());
    if (textblock && textblock->text() == focused->text() && field(fieldIdOf(*textblock)) == focused) {
      const qint64 start = textblock->start();
      _selection = PlainSelection::text(start + focused->selectionBase(), start + focused->selectionExtent());
      _spansFields = false;
      if (!result.changes.isEmpty()) ghostAfterEdit(result);
      rebuild();
      afterChange(local);
      if (_selection != result.selection) scheduleSelection();
      return;
    }
  }
  _selection = clamp(result.selection);
  _spansFields = computeSpans(_selection);
  if (!result.changes.isEmpty()) ghostAfterEdit(result);
  rebuild();
  afterChange(local);
  // The caret is in its field at once, so that keys typed before the frame
  // ends (after Enter, or a Backspace that joined blocks) go where it now
  // is; only scrolling it into view waits for the laid-out frame.
  if (isVisible()) placeCaret(local);
  afterFrame(_showScheduled, [this] { reveal(_selection.head); });
}

void PlainEditor::afterChange(bool local) {
  if (!_findQuery.isEmpty()) refind(false);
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

void PlainEditor::selectAll() {
  flushAll();
  setSelection(PlainSelection::text(0, _layout->size()));
}

bool PlainEditor::sendKey(QKeyEvent* event, bool withoutModifiers) {
  const auto name = keyName(event);
  if (!name) return false;
  flushAll();
  const PlainSelection selection = _selection;
  const auto mods = event->modifiers();
  PlainKey key{name->key, name->code};
  if (!withoutModifiers) {
    key.shift = mods & Qt::ShiftModifier;
    key.mod = mods & Qt::ControlModifier;
    key.alt = mods & Qt::AltModifier;
  }
  const bool closeStep = key.mod || event->key() == Qt::Key_Return || name->code == 9;
  const auto result = edit([key, selection, closeStep](PlainEditingDocument& doc) {
    if (closeStep) doc.stopCapturing();
    return doc.key(key, selection);
  });
  return result && result->handled;
}

bool PlainEditor::decideKey(PlainField* f, QKeyEvent* event) {
  const int k = event->key();
  const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // AltGr arrives as Ctrl+Alt: with a character it is typing, not a command.
  const bool ctrl = (mods & Qt::ControlModifier) && !plainAltGrText(event);
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool ctrlAlone = mods == Qt::ControlModifier;
  if (k == Qt::Key_Escape && _options.onEscape && _options.onEscape()) return true;
  if (_ghost) {
    if (k == Qt::Key_Tab && !shift && acceptGhost()) return true;
    if (k == Qt::Key_Escape) {
      dropGhost();
      return true;
    }
  }
  if (ctrlAlone && k == Qt::Key_F) {
    if (!_options.onFind) return false;
    _options.onFind();
    return true;
  }
  if (ctrlAlone && k == Qt::Key_S) {
    if (!_options.onSave) return false;
    _options.onSave();
    return true;
  }
  if (ctrlAlone && k == Qt::Key_C) {
    startDetached(copy());
    return true;
  }
  if (!editable()) {
    if (ctrl && k == Qt::Key_A) {
      selectAll();
      return true;
    }
    if (isArrow(k)) return arrow(f, k, shift);
    return false;
  }
  if (ctrl && !alt && k == Qt::Key_Z) {
    undo(shift);
    return true;
  }
  if (ctrlAlone && k == Qt::Key_Y) {
    undo(true);
    return true;
  }
  if (ctrlAlone && k == Qt::Key_X) {
    startDetached(cut());
    return true;
  }
  if (ctrl && !alt && k == Qt::Key_V) {
    startDetached(paste());
    return true;
  }
  const bool enterOrTab =
      k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab;
  if (!isArrow(k) || ctrl || alt) {
    if (_spansFields && !ctrl) {
      const QString text = event->text();
      if (!text.isEmpty() && text.at(0).unicode() > 31 && text.at(0).unicode() != 127 && !enterOrTab) {
        replaceSelection(text);
        return true;
      }
      if (k == Qt::Key_Escape) {
        collapse(false);
        return true;
      }
    }
    const bool forwarded = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Backspace ||
                           k == Qt::Key_Delete || k == Qt::Key_Tab || k == Qt::Key_Backtab ||
                           (ctrl && keyName(event).has_value());
    if (!forwarded) return false;
    const bool handled = sendKey(event);
    if (handled || enterOrTab) return true;
    if (_spansFields && (k == Qt::Key_Backspace || k == Qt::Key_Delete)) return true;
    return false;
  }
  if ((k == Qt::Key_Right || k == Qt::Key_Down) && !shift && !_spansFields && f && f->collapsed() &&
      f->selectionExtent() == f->text().size()) {
    const QPointer<PlainField> guard(f);
    if (sendKey(event, true)) return true;
    f = guard;  // none when a refused edit reloaded every field
  }
  return arrow(f, k, shift);
}

void PlainEditor::keyPressEvent(QKeyEvent* event) {
  PlainField* f = _focusField;
  if (f && f->composing()) return;
  if (_menuKeys.key(event)) return;
  if (_menu && event->key() == Qt::Key_Escape) {
    _menu->deleteLater();
    return;
  }
  if (decideKey(f, event)) {
    event->accept();
    return;
  }
  // What the document left goes to the field that holds the caret now: the
  // decision may have sent an edit that replaced the fields.
  if (PlainField* now = _focusField; now && now->key(event)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool PlainEditor::event(QEvent* event) {
  // Tab and Backtab are the document's, never focus movement.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // Only the keys the editor itself uses are kept from the window's
    // shortcuts; every other one (search, palette, sync, ...) still fires,
    // and a key no shortcut takes reaches the editor as a key press anyway.
    if (usesKey(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

bool PlainEditor::usesKey(const QKeyEvent* event) const {
  const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (!(mods & Qt::ControlModifier)) return false;
  const bool editing = editable();
  if (plainAltGrText(event)) return editing;
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool ctrlAlone = mods == Qt::ControlModifier;
  const int k = event->key();
  // Moving and deleting by words and to the ends inside a field.
  const bool fieldKey = !alt && (isArrow(k) || k == Qt::Key_Home || k == Qt::Key_End ||
                                 (editing && (k == Qt::Key_Backspace || k == Qt::Key_Delete)));
  if (fieldKey) return true;
  if (ctrlAlone && k == Qt::Key_F) return bool(_options.onFind);
  if (ctrlAlone && k == Qt::Key_S) return bool(_options.onSave);
  if (ctrlAlone && k == Qt::Key_C) return true;
  if (!editing) return !alt && k == Qt::Key_A;
  if (alt) return false;
  switch (k) {
    case Qt::Key_Z:  // undo, and redo with Shift
    case Qt::Key_V:  // paste, and with Shift too
      return true;
    case Qt::Key_Y:
    case Qt::Key_X:
      return !shift;
    // The document's own: select all, bold, italic, underline, code.
    case Qt::Key_A:
    case Qt::Key_B:
    case Qt::Key_I:
    case Qt::Key_U:
    case Qt::Key_E:
      return !shift;
    default:
      return false;
  }
}

void PlainEditor::inputMethodEvent(QInputMethodEvent* event) {
  PlainField* f = _focusField;
  if (f == nullptr || !editable()) {
    event->ignore();
    return;
  }
  int cursor = int(event->preeditString().size());
  for (const auto& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) cursor = attribute.start;
  }
  f->inputMethod(event->commitString(), event->preeditString(), cursor, event->replacementStart(),
                 event->replacementLength());
  if (!f->composing() && f == _pendingField) scheduleFlush();
  invalidateBlockOf(f);
  viewport()->update();
  event->accept();
}

QVariant PlainEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  PlainField* f = _focusField;
  switch (query) {
    case Qt::ImEnabled:
      return editable();
    case Qt::ImCursorRectangle:
      if (f) {
        if (auto rect = fieldViewportRect(f)) {
          if (auto caret = const_cast<PlainField*>(f)->caretRect(f->selectionExtent()))
            return caret->translated(rect->topLeft()).toRect();
        }
      }
      return QRect();
    case Qt::ImSurroundingText:
      return f ? f->text() : QString();
    case Qt::ImCursorPosition:
      return f ? int(f->selectionExtent()) : 0;
    case Qt::ImAnchorPosition:
      return f ? int(f->selectionBase()) : 0;
    case Qt::ImHints:
      return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void PlainEditor::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  afterFrame(_reportScheduled, [this] { report(); });
  viewport()->update();
}

void PlainEditor::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (_pendingField) flush();
  if (_focusField) _focusField->focusChanged(false);
  afterFrame(_reportScheduled, [this] { report(); });
  viewport()->update();
}

// --- selection ----------------------------------------------------------------------------

PlainSelection PlainEditor::clamp(const PlainSelection& s) const {
  const qint64 size = _layout->size();
  if (s.type == QLatin1String("all")) return s;
  if (s.type == QLatin1String("node")) {
    if (_layout->atomAt(s.anchor) || _layout->textblockFor(s.anchor)) return s;
    return PlainSelection::caret(std::clamp<qint64>(s.anchor, 0, size));
  }
  return PlainSelection::text(std::clamp<qint64>(s.anchor, 0, size), std::clamp<qint64>(s.head, 0, size));
}

bool PlainEditor::computeSpans(const PlainSelection& s) const {
  if (s.type == QLatin1String("all")) return true;
  if (s.type == QLatin1String("node")) return _layout->atomAt(s.anchor) != nullptr;
  const PlainTextblock* a = _layout->textblockFor(s.anchor);
  const PlainTextblock* b = _layout->textblockFor(s.head);
  return a == nullptr || a != b;
}

void PlainEditor::setSelection(const PlainSelection& selection) {
  flush();
  _selection = clamp(selection);
  _spansFields = computeSpans(_selection);
  dropGhostUnlessAt(_selection);
  rebuild();
  showSelection(true);
  syncSelection();
}

void PlainEditor::focusSelection() { showSelection(true); }

void PlainEditor::showSelection(bool focus) {
  if (placeCaret(focus)) reveal(_selection.head);
  viewport()->update();
}

bool PlainEditor::placeCaret(bool focus) {
  if (!_spansFields) {
    PlainField* f = fieldFor(_selection.head);
    if (f == nullptr) return false;
    const qint64 start = f->textblock().start();
    f->setSelection(_selection.anchor - start, _selection.head - start);
    if (focus) {
      if (!hasFocus()) setFocus(Qt::OtherFocusReason);
      setFocusField(f);
    }
    return true;
  }
  PlainField* chosen = fieldFor(_selection.head);
  if (chosen == nullptr && _selection.type != QLatin1String("node")) chosen = fieldFor(_selection.anchor);
  if (_selection.type == QLatin1String("node")) chosen = nullptr;
  if (chosen) {
    const qint64 start = chosen->textblock().start();
    const qint64 length = chosen->text().size();
    chosen->setSelection(std::clamp<qint64>(_selection.anchor - start, 0, length),
                         std::clamp<qint64>(_selection.head - start, 0, length));
  }
  if (focus && editable()) {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    const bool keep = _spansFields;
    _focusField = chosen;  // no selection of its own is taken from it
    _spansFields = keep;
  }
  return true;
}

void PlainEditor::scrollTo(int value, int durationMs) {
  value = std::clamp(value, 0, verticalScrollBar()->maximum());
  _scrollTarget = value;
  _scrollAnimation->stop();
  if (durationMs <= 0 || FrameClock::instance().reducedMotion()) {
    verticalScrollBar()->setValue(value);
    return;
  }
  _scrollAnimation->setDuration(durationMs);
  _scrollAnimation->setStartValue(verticalScrollBar()->value());
  _scrollAnimation->setEndValue(value);
  _scrollAnimation->start();
}

void PlainEditor::reveal(qint64 position) {
  ensureLayout();
  PlainField* f = fieldFor(position);
  if (f == nullptr) return;
  if (!f->laidOut()) f->height(f->rect().width(), true);
  const auto caret = f->caretRect(position - f->textblock().start());
  const QRectF fieldRect = f->rect();
  const double top = verticalScrollBar()->value();
  const QRectF visible(0, top, viewport()->width(), viewport()->height());
  if (caret && visible.contains(caret->translated(fieldRect.topLeft()).center())) return;
  const double target = fieldRect.top() - 0.3 * std::max(0.0, viewport()->height() - fieldRect.height());
  scrollTo(int(std::round(target)), 120);
}

void PlainEditor::collapse(bool toStart) {
  const qint64 at =
      toStart ? std::min(_selection.anchor, _selection.head) : std::max(_selection.anchor, _selection.head);
  setSelection(PlainSelection::caret(at));
}

const PlainTextblock* PlainEditor::textblockAfter(qint64 p) const {
  for (const auto& tb : _layout->textblocks()) {
    if (tb->start() > p) return tb.get();
  }
  return nullptr;
}

const PlainTextblock* PlainEditor::textblockBefore(qint64 p) const {
  const PlainTextblock* out = nullptr;
  for (const auto& tb : _layout->textblocks()) {
    if (tb->start() + tb->length() < p) out = tb.get();
  }
  return out;
}

const PlainAtomBlock* PlainEditor::atomAfter(qint64 p) const {
  const PlainTextblock* next = textblockAfter(p);
  for (const PlainAtomBlock& atom : _layout->atoms()) {
    if (atom.pos >= p && (next == nullptr || atom.pos < next->start())) return &atom;
  }
  return nullptr;
}

const PlainAtomBlock* PlainEditor::atomBefore(qint64 p) const {
  const PlainTextblock* before = textblockBefore(p);
  const qint64 floor = before ? before->start() + before->length() : -1;
  const PlainAtomBlock* out = nullptr;
  for (const PlainAtomBlock& atom : _layout->atoms()) {
    if (atom.pos < p && atom.pos > floor) out = &atom;
  }
  return out;
}

bool PlainEditor::arrow(PlainField* f, int key, bool extend) {
  const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
  if (_spansFields && !extend) {
    if (_selection.type != QLatin1String("node")) {
      collapse(back);
      return true;
    }
    const qint64 lo = std::min(_selection.anchor, _selection.head);
    const qint64 hi = std::max(_selection.anchor, _selection.head);
    if (back) {
      if (const PlainTextblock* tb = textblockBefore(lo))
        setSelection(PlainSelection::caret(tb->start() + tb->length()));
    } else {
      if (const PlainTextblock* tb = textblockAfter(hi)) setSelection(PlainSelection::caret(tb->start()));
    }
    return true;
  }
  if (f == nullptr) f = fieldFor(_selection.head);
  if (f == nullptr) return false;
  const qint64 start = f->textblock().start();
  const qint64 length = f->text().size();
  const qint64 head = _selection.head;
  const qint64 anchor = _selection.anchor;
  const auto moveTo = [&](qint64 newHead) {
    setSelection(PlainSelection::text(extend ? anchor : newHead, newHead));
    return true;
  };
  if (key == Qt::Key_Left && head == start && (extend || f->collapsed())) {
    if (!extend) {
      if (const PlainAtomBlock* atom = atomBefore(start)) {
        setSelection(PlainSelection{QStringLiteral("node"), atom->pos, atom->pos + 1});
        return true;
      }
    }
    const PlainTextblock* tb = textblockBefore(start);
    if (tb == nullptr) return extend;
    return moveTo(tb->start() + tb->length());
  }
  if (key == Qt::Key_Right && head == start + length && (extend || f->collapsed())) {
    if (!extend) {
      if (const PlainAtomBlock* atom = atomAfter(start + length)) {
        setSelection(PlainSelection{QStringLiteral("node"), atom->pos, atom->pos + 1});
        return true;
      }
    }
    const PlainTextblock* tb = textblockAfter(start + length);
    if (tb == nullptr) return extend;
    return moveTo(tb->start());
  }
  if (key == Qt::Key_Left || key == Qt::Key_Right) return false;
  const bool down = key == Qt::Key_Down;
  if (!f->onEdgeLine(head - start, down)) return false;
  const auto caret = f->caretRect(head - start);
  PlainField* other = fieldBeside(f, caret, down);
  if (other == nullptr) {
    const qint64 target = down ? start + length : start;
    if (head == target && !extend) return true;
    return moveTo(target);
  }
  if (!extend) {
    const qint64 otherStart = other->textblock().start();
    const PlainAtomBlock* atom = down ? atomAfter(start + length) : atomBefore(start);
    if (atom && atom->pos > std::min(start, otherStart) && atom->pos < std::max(start, otherStart)) {
      setSelection(PlainSelection{QStringLiteral("node"), atom->pos, atom->pos + 1});
      return true;
    }
  }
  const QRectF otherRect = other->rect();
  const double x = caret ? caret->center().x() + f->rect().left() : 0;
  const double y = down ? otherRect.top() + 4 : otherRect.bottom() - 4;
  const qint64 offset = other->offsetAt(QPointF(x, y) - otherRect.topLeft());
  return moveTo(other->textblock().start() + offset);
}

PlainField* PlainEditor::fieldBeside(PlainField* f, std::optional<QRectF> caret, bool down) {
  const QRectF own = f->rect();
  if (own.isEmpty() && !f->laidOut()) return nullptr;
  const double x = caret ? caret->center().x() + own.left() : own.left();
  PlainField* best = nullptr;
  double bestScore = 0;
  for (const auto& tb : _layout->textblocks()) {
    PlainField* other = field(fieldIdOf(*tb));
    if (other == nullptr || other == f || !other->laidOut()) continue;
    const QRectF r = other->rect();
    const double gap = down ? r.top() - own.bottom() : own.top() - r.bottom();
    if (gap < -1) continue;
    const double dx =
        (x >= r.left() && x <= r.right()) ? 0 : std::min(std::abs(x - r.left()), std::abs(x - r.right()));
    const double score = 4 * gap + dx;
    if (best == nullptr || score < bestScore) {
      best = other;
      bestScore = score;
    }
  }
  return best;
}

std::optional<qint64> PlainEditor::positionAt(QPointF p) {
  PlainField* best = nullptr;
  double bestScore = 0;
  for (const auto& tb : _layout->textblocks()) {
    PlainField* f = field(fieldIdOf(*tb));
    if (f == nullptr || !f->laidOut()) continue;
    const QRectF r = f->rect();
    const double dy = (p.y() >= r.top() && p.y() <= r.bottom())
                          ? 0
                          : std::min(std::abs(p.y() - r.top()), std::abs(p.y() - r.bottom()));
    const double dx = (p.x() >= r.left() && p.x() <= r.right())
                          ? 0
                          : std::min(std::abs(p.x() - r.left()), std::abs(p.x() - r.right()));
    const double score = dy * 4 + dx;
    if (best == nullptr || score < bestScore) {
      best = f;
      bestScore = score;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->textblock().start() + best->offsetAt(p - best->rect().topLeft());
}

QPointF PlainEditor::toContent(QPointF point) const {
  return point + QPointF(0, verticalScrollBar()->value());
}

void PlainEditor::selectAtom(const PlainAtomBlock& atom) {
  setSelection(PlainSelection{QStringLiteral("node"), atom.pos, atom.pos + 1});
}

void PlainEditor::mousePressEvent(QMouseEvent* event) {
  if (_menu) {
    _menu->deleteLater();
    _menu = nullptr;
  }
  ensureLayout();
  const QPointF p = toContent(event->position());
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  // Atoms are selected as a whole.
  for (const BlockView& view : *_views) {
    if (p.y() < view.top || p.y() > view.top + view.height) continue;
    for (const Item& item : view.items) {
      if ((item.kind != Item::kRule && item.kind != Item::kImage) || item.atomPath.isEmpty()) continue;
      const QRectF r = item.rect.translated(columnRect().left() + kPadLeft, view.top);
      if (!r.contains(p)) continue;
      for (const PlainAtomBlock& atom : _layout->atoms()) {
        if (PlainLayout::pathKey(atom.path) == item.atomPath && event->button() == Qt::LeftButton) {
          selectAtom(atom);
          return;
        }
      }
    }
  }
  PlainField* under = nullptr;
  for (auto& [id, f] : _fields) {
    if (f->laidOut() && f->rect().contains(p)) under = f.get();
  }
  if (event->button() == Qt::RightButton) {
    const auto pos = positionAt(p);
    if (!pos) return;
    PlainField* f = under ? under : fieldFor(*pos);
    if (f == nullptr) return;
    const qint64 offset = *pos - f->textblock().start();
    const qint64 lo = std::min(f->selectionBase(), f->selectionExtent());
    const qint64 hi = std::max(f->selectionBase(), f->selectionExtent());
    if (f != _focusField && !setFocusField(f)) return;
    if (f->collapsed() || offset < lo || offset >= hi || _spansFields) {
      if (!_spansFields || offset < lo || offset >= hi) {
        _spansFields = false;
        f->selectWordAt(offset);
      }
    }
    openContextMenu(f, event->position().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) return;
  if (under) {
    if (const PlainRun* run = under->citationAt(p - under->rect().topLeft())) {
      citationTapped(under, *run);
      return;
    }
  }
  const auto pos = positionAt(p);
  if (!pos) return;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const PlainTextblock* anchorBlock = _layout->textblockFor(_selection.anchor);
  const PlainTextblock* pressedBlock = _layout->textblockFor(*pos);
  if (shift && anchorBlock != pressedBlock) {
    _dragAnchor = _selection.anchor;
    _dragAcross = true;
    const PlainSelection next = PlainSelection::text(_selection.anchor, *pos);
    _selection = next;
    _spansFields = computeSpans(next);
    viewport()->update();
    afterFrame(_showScheduled, [this, next] { setSelection(next); });
    return;
  }
  _dragAnchor = *pos;
  _dragAcross = false;
  PlainField* f = fieldFor(*pos);
  if (f == nullptr) return;
  _dragField = f;
  const qint64 offset = *pos - f->textblock().start();
  if (f != _focusField) {
    _spansFields = false;
    if (!setFocusField(f)) return;  // a refused edit reloaded every field
  }
  if (shift)
    f->setValue(f->text(), f->selectionBase(), offset);
  else
    f->setValue(f->text(), offset, offset);
  if (shift) _dragAnchor = f->textblock().start() + f->selectionBase();
  fieldChanged(f);
}

void PlainEditor::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) {
    hoverCitation(event->position());
    return;
  }
  if (!_dragAnchor || event->buttons() != Qt::LeftButton) return;
  const auto pos = positionAt(toContent(event->position()));
  if (!pos) return;
  const PlainTextblock* a = _layout->textblockFor(*_dragAnchor);
  const PlainTextblock* b = _layout->textblockFor(*pos);
  const bool across = a == nullptr || b == nullptr || a != b;
  if (across || _dragAcross) {
    _dragAcross = across;
    const PlainSelection next = PlainSelection::text(*_dragAnchor, *pos);
    if (next != _selection) {
      _selection = next;
      _spansFields = across;
      viewport()->update();
    }
    if (!across) {
      if (PlainField* f = fieldFor(*pos)) {
        const qint64 start = f->textblock().start();
        if (f != _focusField) _focusField = f;
        f->setValue(f->text(), *_dragAnchor - start, *pos - start);
      }
    }
    return;
  }
  if (PlainField* f = fieldFor(*pos)) {
    const qint64 start = f->textblock().start();
    f->setValue(f->text(), *_dragAnchor - start, *pos - start);
  }
}

void PlainEditor::mouseReleaseEvent(QMouseEvent*) {
  if (!_dragAnchor) return;
  const bool wasAcross = _dragAcross;
  _dragAnchor.reset();
  _dragAcross = false;
  if (wasAcross) {
    afterFrame(_showScheduled, [this] { setSelection(_selection); });
  }
}

void PlainEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPointF p = toContent(event->position());
  const auto pos = positionAt(p);
  if (!pos) return;
  if (PlainField* f = fieldFor(*pos)) {
    if (setFocusField(f)) f->selectWordAt(*pos - f->textblock().start());
  }
}

// --- rendering --------------------------------------------------------------------------

QRectF PlainEditor::columnRect() const {
  const double width = std::min<double>(kMaxColumn, viewport()->width());
  const double left = std::max(0.0, (viewport()->width() - width) / 2);
  return {left, 0, width, 0};
}

bool PlainEditor::atomSelected(const PlainAtomBlock& atom) const {
  if (_selection.type == QLatin1String("node") && _selection.anchor == atom.pos) return true;
  if (!_spansFields) return false;
  const qint64 lo = std::min(_selection.anchor, _selection.head);
  const qint64 hi = std::max(_selection.anchor, _selection.head);
  return atom.pos >= lo && atom.pos < hi;
}

const QImage* PlainEditor::imageFor(const Json& attrs, const QString& key) {
  if (!_options.loadImage || key.isEmpty()) return nullptr;
  auto it = _imageLoads.find(key);
  if (it == _imageLoads.end()) {
    auto load = std::make_shared<ImageLoad>();
    it = _imageLoads.emplace(key, load).first;
    // The one load of this key: the host fetches, never the editor.
    auto run = [](QPointer<PlainEditor> owner, std::shared_ptr<ImageLoad> pending,
                  std::function<QCoro::Task<std::optional<QByteArray>>(Json)> loader,
                  Json nodeAttrs) -> QCoro::Task<> {
      std::optional<QByteArray> bytes;
      try {
        bytes = co_await loader(nodeAttrs);
      } catch (...) {
        bytes.reset();
      }
      pending->done = true;
      if (bytes) {
        QImage image;
        if (image.loadFromData(*bytes)) pending->image = std::move(image);
      }
      if (!owner) co_return;
      for (BlockView& view : *owner->_views) view.width = -1;
      owner->rebuild();
    };
    startDetached(run(QPointer<PlainEditor>(this), load, _options.loadImage, attrs));
  }
  const auto& load = it->second;
  return load->done && load->image ? &*load->image : nullptr;
}

double PlainEditor::layoutChildren(const Json& node, const QList<int>& path, const QuorvelTextStyle& style,
                                   bool compact, double x, double y, double width, bool layOut,
                                   QList<Item>& out) {
  const Json& children = editorContent(node);
  double top = y;
  for (size_t k = 0; k < children.size(); ++k) {
    if (k > 0 && !compact) {
      const double gap = std::max(plainBlockMargins(children[k - 1], k - 1 == 0, compact).after,
                                  plainBlockMargins(children[k], k == 0, compact).before);
      if (gap > 0) top += gap;
    }
    QList<int> childPath = path;
    childPath << int(k);
    top += layoutNode(children[k], childPath, style, compact, x, top, width, layOut, out);
  }
  return top - y;
}

double PlainEditor::layoutNode(const Json& node, const QList<int>& path, const QuorvelTextStyle& style,
                               bool compact, double x, double y, double width, bool layOut,
                               QList<Item>& out) {
  const PlainEditorStyles& styles = *_styles;
  const QuorvelTokens& tokens = styles.tokens();
  const QString type = editorNodeType(node);
  if (type == QLatin1String("paragraph")) return placeField(path, style, x, y, width, layOut, out);
  if (type == QLatin1String("heading")) {
    const auto attrs = editorAttrs(node);
    const int level = int(numberAttr(attrs, "level").value_or(1));
    return placeField(path, styles.heading(level, style.colour), x, y, width, layOut, out);
  }
  if (type == QLatin1String("codeBlock")) {
    Item box;
    box.kind = Item::kBox;
    box.colour = tokens.canvas;
    box.radius = 8;
    const int index = int(out.size());
    out << box;
    const double h =
        placeField(path, styles.code(), x + 12, y + 10, std::max(1.0, width - 24), layOut, out) + 20;
    out[index].rect = QRectF(x, y, width, h);
    return h;
  }
  if (type == QLatin1String("bulletList") || type == QLatin1String("orderedList"))
    return layoutList(node, path, style, compact, x, y, width, layOut, out);
  if (type == QLatin1String("blockquote")) {
    Item bar;
    bar.kind = Item::kBar;
    bar.colour = tokens.borderStrong;
    const int index = int(out.size());
    out << bar;
    const double h = layoutChildren(node, path, style.withColour(tokens.inkSecondary), compact, x + 16, y,
                                    std::max(1.0, width - 16), layOut, out);
    out[index].rect = QRectF(x, y, 2, h);
    return h;
  }
  if (type == QLatin1String("table")) return layoutTable(node, path, x, y, width, layOut, out);
  if (type == QLatin1String("horizontalRule")) {
    Item rule;
    rule.kind = Item::kRule;
    rule.rect = QRectF(x, y, width, 17);
    rule.atomPath = PlainLayout::pathKey(path);
    out << rule;
    return 17;
  }
  if (type == QLatin1String("writingImage")) return layoutImage(node, path, x, y, width, out);
  return layoutChildren(node, path, style, compact, x, y, width, layOut, out);
}

// A textblock's field at (fx, fy), fw wide; gives its height.
double PlainEditor::placeField(const QList<int>& path, const QuorvelTextStyle& fieldStyle, double fx,
                               double fy, double fw, bool layOut, QList<Item>& out) {
  const PlainTextblock* textblock = _layout->textblockAt(path);
  if (textblock == nullptr) return 0;
  PlainField* f = field(fieldIdOf(*textblock));
  if (f == nullptr) return 0;
  f->setStyle(fieldStyle, _styles);
  if (layOut) f->setDecorations(decorationsFor(*textblock));
  const double h = f->height(fw, layOut);
  Item item;
  item.kind = Item::kField;
  item.rect = QRectF(fx, fy, fw, h);
  item.fieldPtr = f;
  out << item;
  return h;
}

// A bulleted or numbered list: a marker, then each item's children beside it.
double PlainEditor::layoutList(const Json& node, const QList<int>& path, const QuorvelTextStyle& style,
                               bool compact, double x, double y, double width, bool layOut,
                               QList<Item>& out) {
  const QString type = editorNodeType(node);
  const bool ordered = type == QLatin1String("orderedList");
  const int start = int(numberAttr(editorAttrs(node), "start").value_or(1));
  static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
  const QString bullet = bullets[(path.size() / 2) % 3];
  const Json& items = editorContent(node);
  double top = y;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && !compact) top += 16;
    Item marker;
    marker.kind = Item::kMarker;
    marker.text = ordered ? QString::number(start + int(i)) + QChar('.') : bullet;
    marker.style = style;
    marker.rect = QRectF(x, top, 24, style.lineHeight());
    out << marker;
    QList<int> itemPath = path;
    itemPath << int(i);
    const double h = layoutChildren(items[i], itemPath, style, compact, x + 30, top,
                                    std::max(1.0, width - 30), layOut, out);
    top += std::max(h, style.lineHeight());
  }
  return top - y;
}

// A table: its caption, then the rows of cells on one grid, header cells filled.
double PlainEditor::layoutTable(const Json& node, const QList<int>& path, double x, double y, double width,
                                bool layOut, QList<Item>& out) {
  const PlainEditorStyles& styles = *_styles;
  const QuorvelTokens& tokens = styles.tokens();
  double top = y;
  const QString caption = textAttr(editorAttrs(node), "caption");
  if (!caption.isEmpty()) {
    Item text;
    text.kind = Item::kText;
    text.text = caption;
    text.style = styles.caption();
    text.rect = QRectF(x, top, width, styles.caption().lineHeight());
    out << text;
    top += text.rect.height() + 6;
  }
  const Json& rows = editorContent(node);
  size_t columns = 0;
  for (const Json& row : rows) columns = std::max(columns, editorContent(row).size());
  if (columns == 0) return top - y;
  const double cellWidth = std::max(72.0, (width - double(columns + 1)) / double(columns));
  Item background;
  background.kind = Item::kBox;
  const int bgIndex = int(out.size());
  out << background;
  Item grid;
  grid.kind = Item::kGrid;
  grid.colour = tokens.borderStrong;
  double rowTop = top + 1;
  QList<double> rowLines{top};
  for (size_t r = 0; r < rows.size(); ++r) {
    const Json& cells = editorContent(rows[r]);
    double rowHeight = 0;
    const int rowStart = int(out.size());
    for (size_t j = 0; j < columns; ++j) {
      const double cx = x + 1 + double(j) * (cellWidth + 1);
      if (j >= cells.size() || !cells[j].is_object()) continue;
      const bool header = editorNodeType(cells[j]) == QLatin1String("tableHeader");
      QuorvelTextStyle cellStyle = styles.cell();
      if (header) {
        Item fill;
        fill.kind = Item::kBox;
        fill.colour = tokens.canvas;
        fill.rect = QRectF(cx, rowTop, cellWidth, 0);
        fill.align = 1;  // grows to the row
        out << fill;
        cellStyle = cellStyle.withWeight(600);
      }
      QList<int> cellPath = path;
      cellPath << int(r) << int(j);
      const double h = layoutChildren(cells[j], cellPath, cellStyle, true, cx + 9, rowTop + 7, cellWidth - 18,
                                      layOut, out);
      rowHeight = std::max(rowHeight, h + 14);
    }
    rowHeight = std::max(rowHeight, styles.cell().lineHeight() + 14);
    for (int i = rowStart; i < out.size(); ++i) {
      if (out[i].kind == Item::kBox && out[i].align == 1) out[i].rect.setHeight(rowHeight);
    }
    rowTop += rowHeight + 1;
    rowLines << rowTop - 1;
  }
  const double tableWidth = double(columns) * (cellWidth + 1) + 1;
  for (double ly : rowLines) grid.lines << QLineF(x, ly + 0.5, x + tableWidth - 1, ly + 0.5);
  for (size_t j = 0; j <= columns; ++j) {
    const double lx = x + double(j) * (cellWidth + 1) + 0.5;
    grid.lines << QLineF(lx, top, lx, rowTop);
  }
  out << grid;
  // Painted in the selection colour while a selection covers the table's block.
  out[bgIndex].tableBlock = path.isEmpty() ? 0 : path.first();
  out[bgIndex].rect = QRectF(x, top, tableWidth, rowTop - top);
  return rowTop - y;
}

// An image at its width share and alignment, with its caption below.
double PlainEditor::layoutImage(const Json& node, const QList<int>& path, double x, double y, double width,
                                QList<Item>& out) {
  const PlainEditorStyles& styles = *_styles;
  const Json attrs = editorAttrs(node);
  const double percent = std::clamp(numberAttr(attrs, "width").value_or(100), 10.0, 100.0);
  const double w = width * percent / 100;
  const QString align = textAttr(attrs, "align");
  const double left = align == QLatin1String("left")    ? x
                      : align == QLatin1String("right") ? x + width - w
                                                        : x + (width - w) / 2;
  QString key = textAttr(attrs, "fileId");
  if (key.isEmpty()) key = textAttr(attrs, "src");
  const QImage* image = imageFor(attrs, key);
  const double h = image && image->width() > 0 ? w * image->height() / image->width() : 120;
  Item item;
  item.kind = Item::kImage;
  item.rect = QRectF(left, y, w, h);
  item.atomPath = PlainLayout::pathKey(path);
  item.attrs = attrs;
  item.imageKey = key;
  out << item;
  double total = h;
  const QString caption = textAttr(attrs, "caption");
  if (!caption.isEmpty()) {
    Item text;
    text.kind = Item::kText;
    text.text = caption;
    text.style = styles.caption();
    text.align = Qt::AlignHCenter;
    text.rect = QRectF(x, y + h + 6, width, styles.caption().lineHeight());
    if (align == QLatin1String("left")) text.align = Qt::AlignLeft;
    if (align == QLatin1String("right")) text.align = Qt::AlignRight;
    out << text;
    total += 6 + text.rect.height();
  }
  return total;
}

void PlainEditor::layoutBlock(int index, bool layOut) {
  ++_blockLayouts;
  BlockView& view = (*_views)[index];
  const double width = std::max(1.0, columnRect().width() - kPadLeft - kPadRight);
  view.items.clear();
  QList<int> path{index};
  view.height =
      layoutNode(_layout->block(index), path, _styles->body(), false, 0, 0, width, layOut, view.items);
  view.width = width;
  view.real = layOut;
  view.margins = plainBlockMargins(_layout->block(index), false, false);
  view.firstMargins = plainBlockMargins(_layout->block(index), true, false);
  view.placedTop = -1;
}

void PlainEditor::ensureLayout() {
  if (!_styles) return;
  const double width = std::max(1.0, columnRect().width() - kPadLeft - kPadRight);
  // The views follow the block ids: a kept id keeps its laid-out view.
  if (_views->size() != _blockIds.size() || _positionsStale) {
    QHash<int, int> byId;
    for (int i = 0; i < _views->size(); ++i) byId.insert((*_views)[i].id, i);
    QList<BlockView> next;
    next.reserve(_blockIds.size());
    for (int id : _blockIds) {
      const auto it = byId.find(id);
      if (it != byId.end()) {
        next << std::move((*_views)[*it]);
      } else {
        BlockView view;
        view.id = id;
        next << std::move(view);
      }
    }
    *_views = std::move(next);
  }
  const auto positions = [&] {
    double y = kPadTop;
    double previousAfter = 0;
    const QRectF column = columnRect();
    for (int i = 0; i < _views->size(); ++i) {
      BlockView& view = (*_views)[i];
      // A block that was on screen keeps its real layout.
      if (view.width != width) layoutBlock(i, view.real);
      const PlainBlockMargins& m = i == 0 ? view.firstMargins : view.margins;
      y += i == 0 ? 0 : std::max(0.0, m.before - previousAfter);
      view.top = y;
      if (view.placedTop != y || view.placedLeft != column.left()) {
        for (const Item& item : view.items) {
          if (item.kind == Item::kField)
            item.fieldPtr->setRect(item.rect.translated(column.left() + kPadLeft, y));
        }
        view.placedTop = y;
        view.placedLeft = column.left();
      }
      y += view.height + m.after;
      previousAfter = m.after;
    }
    _contentHeight = y + kPadBottom;
  };
  positions();
  // The blocks on screen get their real layout; heights may move the rest.
  for (int round = 0; round < 3; ++round) {
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    bool moved = false;
    bool relaid = false;
    for (int i = 0; i < _views->size(); ++i) {
      BlockView& view = (*_views)[i];
      if (view.top > bottom) break;
      if (view.top + view.height < top) continue;
      if (view.real && view.width == width) continue;
      const double before = view.height;
      layoutBlock(i, true);
      relaid = true;
      if (std::abs(view.height - before) > 0.5) moved = true;
    }
    if (relaid && !moved) positions();  // places the fields of the blocks laid out again
    if (!moved) break;
    positions();
  }
  _positionsStale = false;
  const int maximum = std::max(0, int(std::ceil(_contentHeight - viewport()->height())));
  if (verticalScrollBar()->maximum() != maximum) verticalScrollBar()->setRange(0, maximum);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(40);
}

QRectF PlainEditor::blockRect(int index) const {
  if (index < 0 || index >= _views->size()) return {};
  const BlockView& view = (*_views)[index];
  const QRectF column = columnRect();
  return {column.left() + kPadLeft, view.top, column.width() - kPadLeft - kPadRight, view.height};
}

std::optional<QRectF> PlainEditor::fieldViewportRect(const PlainField* f) const {
  if (f == nullptr || !f->laidOut()) return std::nullopt;
  return f->rect().translated(0, -verticalScrollBar()->value());
}

int PlainEditor::laidOutFieldCount() const {
  int count = 0;
  for (const auto& [id, f] : _fields) count += f->laidOut() ? 1 : 0;
  return count;
}

void PlainEditor::paintItem(QPainter& painter, const Item& item, const BlockView& view) {
  const PlainEditorStyles& styles = *_styles;
  const QuorvelTokens& tokens = styles.tokens();
  const QRectF r = item.rect.translated(columnRect().left() + kPadLeft, view.top);
  switch (item.kind) {
    case Item::kField: {
      PlainField* f = item.fieldPtr;
      f->setDecorations(decorationsFor(f->textblock()));
      painter.save();
      painter.translate(f->rect().topLeft());
      f->paint(painter, fieldHasFocus(f), hasFocus() && !_spansFields);
      painter.restore();
      break;
    }
    case Item::kBox:
      paintBox(painter, item, r);
      break;
    case Item::kBar:
      painter.fillRect(r, item.colour);
      break;
    case Item::kGrid:
      painter.setPen(QPen(item.colour, 1));
      for (const QLineF& line : item.lines)
        painter.drawLine(line.translated(r.topLeft() - item.rect.topLeft()));
      break;
    case Item::kMarker:
      paintMarker(painter, item, r);
      break;
    case Item::kText:
      painter.setFont(item.style.font());
      painter.setPen(item.style.colour);
      painter.drawText(r, int(item.align) | Qt::AlignVCenter, item.text);
      break;
    case Item::kRule: {
      bool selected = false;
      for (const PlainAtomBlock& atom : _layout->atoms())
        if (PlainLayout::pathKey(atom.path) == item.atomPath) selected = atomSelected(atom);
      if (selected) painter.fillRect(r, styles.selection());
      painter.fillRect(QRectF(r.left(), r.center().y() - 0.5, r.width(), 1), tokens.border);
      break;
    }
    case Item::kImage:
      paintImage(painter, item, r);
      break;
  }
}

// A filled box, or a table's background in the selection colour while a
// selection covers the table's block.
void PlainEditor::paintBox(QPainter& painter, const Item& item, const QRectF& r) {
  const PlainEditorStyles& styles = *_styles;
  if (item.tableBlock >= 0) {
    const auto& starts = _layout->blockStarts();
    const qint64 lo = std::min(_selection.anchor, _selection.head);
    const qint64 hi = std::max(_selection.anchor, _selection.head);
    if (_spansFields && _selection.type != QLatin1String("node") && item.tableBlock + 1 < starts.size() &&
        lo <= starts[item.tableBlock] && hi >= starts[item.tableBlock + 1])
      painter.fillRect(r, styles.selection());
    return;
  }
  if (!item.colour.isValid()) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(item.colour);
  if (item.radius > 0)
    painter.drawRoundedRect(r, item.radius, item.radius);
  else
    painter.drawRect(r);
}

// A list marker, laid out as the item's first line is, so both share a baseline.
void PlainEditor::paintMarker(QPainter& painter, const Item& item, const QRectF& r) {
  QTextDocument marker;
  marker.setDocumentMargin(0);
  marker.setDefaultFont(item.style.font());
  QTextCursor cursor(&marker);
  QTextBlockFormat block;
  block.setLineHeight(item.style.lineHeight(), QTextBlockFormat::FixedHeight);
  block.setAlignment(Qt::AlignRight);
  cursor.setBlockFormat(block);
  cursor.insertText(item.text, plainCharFormat(item.style));
  marker.setTextWidth(r.width());
  painter.save();
  painter.translate(r.topLeft());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, item.style.colour);
  marker.documentLayout()->draw(&painter, context);
  painter.restore();
}

// An image, or its alt text on the canvas colour until it loads; ringed when selected.
void PlainEditor::paintImage(QPainter& painter, const Item& item, const QRectF& r) {
  const PlainEditorStyles& styles = *_styles;
  const QuorvelTokens& tokens = styles.tokens();
  bool selected = false;
  for (const PlainAtomBlock& atom : _layout->atoms())
    if (PlainLayout::pathKey(atom.path) == item.atomPath) selected = atomSelected(atom);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(styles.selectedRing());
    painter.drawRoundedRect(r.adjusted(-3, -3, 3, 3), 7, 7);
  }
  QPainterPath clip;
  clip.addRoundedRect(r, 4, 4);
  painter.setClipPath(clip);
  const QImage* image = nullptr;
  if (_options.loadImage && !item.imageKey.isEmpty()) {
    const auto it = _imageLoads.find(item.imageKey);
    if (it != _imageLoads.end() && it->second->done && it->second->image) image = &*it->second->image;
  }
  if (image) {
    painter.drawImage(r, *image);
  } else {
    painter.fillRect(r, tokens.canvas);
    QString label = textAttr(item.attrs, "alt");
    if (label.isEmpty()) label = textAttr(item.attrs, "path");
    if (label.isEmpty()) label = QStringLiteral("Image");
    painter.setFont(styles.caption().font());
    painter.setPen(styles.caption().colour);
    painter.drawText(r, Qt::AlignCenter, label);
  }
  painter.restore();
}

void PlainEditor::paintEvent(QPaintEvent*) {
  _painting = true;
  refreshStyles();
  ensureLayout();
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), _styles->tokens().surface);
  const double top = verticalScrollBar()->value();
  const double bottom = top + viewport()->height();
  painter.translate(0, -top);
  for (const BlockView& view : *_views) {
    if (view.top > bottom) break;
    if (view.top + view.height < top) continue;
    for (const Item& item : view.items) paintItem(painter, item, view);
  }
  painter.end();
  _painting = false;
  if (!_frameJobs.isEmpty()) QTimer::singleShot(0, this, &PlainEditor::runFrameJobs);
}

void PlainEditor::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  _positionsStale = true;
  if (_ghost) measureHint();
  if (_controller) _controller->raiseGeometry();
}

void PlainEditor::scrollContentsBy(int, int) {
  viewport()->update();
  if (_ghost) measureHint();
  if (_controller) _controller->raiseGeometry();
}

// --- decorations, ghost and find ---------------------------------------------------------

PlainFieldDecorations PlainEditor::decorationsFor(const PlainTextblock& textblock) const {
  PlainFieldDecorations out;
  const qint64 s = textblock.start();
  const qint64 L = textblock.length();
  const auto clampL = [L](qint64 v) { return std::clamp<qint64>(v, 0, L); };
  const QColor fallback = _styles ? _styles->tokens().focusRing : QuorvelTokens::light().focusRing;
  const QList<RemoteCursor> cursors = _host ? _host->cursors() : QList<RemoteCursor>{};
  for (const RemoteCursor& cursor : cursors) {
    if (!cursor.anchor || !cursor.head || *cursor.anchor == *cursor.head) continue;
    const qint64 lo = std::min(*cursor.anchor, *cursor.head);
    const qint64 hi = std::max(*cursor.anchor, *cursor.head);
    if (hi < s || s + L < lo) continue;
    QColor colour = parseHexColour(cursor.color).value_or(fallback);
    colour.setAlpha(112);
    out.highlights << PlainFieldDecorations::Highlight{colour, clampL(lo - s), clampL(hi - s)};
  }
  if (_spansFields && _selection.type != QLatin1String("node")) {
    const PlainField* own = field(fieldIdOf(textblock));
    if (!fieldHasFocus(own)) {
      const qint64 lo = std::min(_selection.anchor, _selection.head);
      const qint64 hi = std::max(_selection.anchor, _selection.head);
      if (!(hi < s || s + L < lo)) {
        const qint64 d = clampL(lo - s);
        const qint64 e = clampL(hi - s);
        if (d < e || (s >= lo && s + L <= hi))
          out.highlights << PlainFieldDecorations::Highlight{withAlpha(fallback, 0.22), d, e};
      }
    }
  }
  for (int i = 0; i < _matches.size(); ++i) {
    const PlainMatch& m = _matches[i];
    if (m.to <= s || m.from >= s + L) continue;
    const QColor colour = _styles ? (i == _findIndex ? withAlpha(_styles->tokens().warning, 0.45)
                                                     : _styles->tokens().warningTint)
                                  : QColor();
    out.highlights << PlainFieldDecorations::Highlight{colour, clampL(m.from - s), clampL(m.to - s)};
  }
  for (const RemoteCursor& cursor : cursors) {
    if (!cursor.head || *cursor.head < s || *cursor.head > s + L) continue;
    const QColor colour = parseHexColour(cursor.color).value_or(fallback);
    out.cursors << PlainFieldDecorations::Cursor{colour, cursorTag(cursor), *cursor.head - s};
  }
  const qint64 lo = std::min(_selection.anchor, _selection.head);
  const qint64 hi = std::max(_selection.anchor, _selection.head);
  if (!_spansFields && hi - lo == 1 && lo - s >= 0 && lo - s < L &&
      textblock.text().at(lo - s) == QChar(0xFFFC))
    out.selectedAtom = lo - s;
  if (_ghost && _ghost->position == s + L) out.ghost = _ghost->text;
  return out;
}

std::optional<QString> PlainEditor::ghostText() const {
  return _ghost ? std::optional(_ghost->text) : std::nullopt;
}
std::optional<qint64> PlainEditor::ghostPosition() const {
  return _ghost ? std::optional(_ghost->position) : std::nullopt;
}

bool PlainEditor::setGhost(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) {
    if (_ghost) {
      _ghost.reset();
      _positionsStale = true;
      for (BlockView& view : *_views) view.width = -1;
      rebuild();
    }
    return true;
  }
  if (!editable()) return false;
  if (_selection.anchor != _selection.head || _spansFields) return false;
  const PlainTextblock* textblock = _layout->textblockFor(_selection.head);
  if (textblock == nullptr || _selection.head != textblock->start() + textblock->length()) return false;
  _ghost = Ghost{*text, _selection.head, plainTextFromHtml(*text), {}};
  for (BlockView& view : *_views) view.width = -1;
  rebuild();
  afterFrame(_afterScheduled, [this] {
    if (_controller) _controller->raiseGeometry();
  });
  return true;
}

std::optional<int> PlainEditor::ghostBlock() const {
  if (!_ghost) return std::nullopt;
  return 1 + _layout->blockIndexFor(_ghost->position);
}

std::optional<QRectF> PlainEditor::ghostHintRect() const { return _ghost ? _ghostHint : std::nullopt; }

void PlainEditor::ghostWhileTyping(PlainField* f) {
  if (!_ghost) return;
  const bool atEnd = _ghost->position == f->textblock().start() + f->textblock().length();
  const QString& base = f->baseText();
  const QString& text = f->text();
  bool keep = atEnd && text.size() > base.size() && text.startsWith(base);
  if (keep) {
    const QString appended = text.mid(base.size());
    keep = _ghost->text.startsWith(appended) && appended.size() < _ghost->text.size();
  }
  if (!keep) {
    _ghost.reset();
    for (BlockView& view : *_views) view.width = -1;
    rebuild();
  }
}

void PlainEditor::ghostAfterEdit(const PlainChangeResult& result) {
  if (!_ghost) return;
  const qint64 h = result.selection.head;
  const PlainTextblock* textblock = _layout->textblockFor(h);
  const qint64 k = h - _ghost->position;
  if (textblock && h == textblock->start() + textblock->length() && k >= 1 && k <= _ghost->text.size() - 1 &&
      textblock->text().endsWith(_ghost->text.left(k))) {
    _ghost->typed += _ghost->text.left(k);
    _ghost->text = _ghost->text.mid(k);
    _ghost->position = h;
    return;
  }
  _ghost.reset();
}

bool PlainEditor::acceptGhost() {
  if (!_ghost || !editable()) return false;
  const Ghost ghost = *_ghost;
  _ghost.reset();
  for (BlockView& view : *_views) view.width = -1;
  rebuild();
  setSelection(PlainSelection::caret(ghost.position));
  // Once the user typed its beginning, only the rest goes in (as text: the
  // formatting of a half-typed suggestion is not kept).
  const QString html = ghost.typed.isEmpty() ? ghost.html : escapeHtml(ghost.text);
  return insertHtml(html);
}

void PlainEditor::dropGhost() {
  if (!_ghost) return;
  _ghost.reset();
  for (BlockView& view : *_views) view.width = -1;
  rebuild();
  afterFrame(_afterScheduled, [this] {
    if (_controller) _controller->raiseGeometry();
  });
}

void PlainEditor::dropGhostUnlessAt(const PlainSelection& selection) {
  if (_ghost && (selection.anchor != selection.head || selection.head != _ghost->position)) dropGhost();
}

void PlainEditor::measureHint() {
  std::optional<QRectF> next;
  if (_ghost) {
    if (PlainField* f = fieldFor(_ghost->position)) {
      if (auto rect = fieldViewportRect(f)) next = QRectF(rect->left(), rect->bottom() + 4, rect->width(), 0);
    }
  }
  if (next != _ghostHint) {
    _ghostHint = next;
    if (_controller) _controller->raiseGeometry();
  }
}

void PlainEditor::find(const QString& query) {
  _findQuery = query;
  refind(true);
  rebuild();
}

void PlainEditor::refind(bool move) {
  std::optional<qint64> previous;
  if (_findIndex >= 0 && _findIndex < _matches.size()) previous = _matches[_findIndex].from;
  _matches.clear();
  const QString q = _findQuery.toLower();
  if (!q.isEmpty()) {
    for (const auto& tb : _layout->textblocks()) {
      const QString text = tb->text().toLower();
      // Lower-casing that changes the length would shift offsets: those
      // blocks are searched letter by letter instead.
      const bool sameLength = text.size() == tb->text().size();
      qsizetype at = 0;
      while (true) {
        const qsizetype found =
            sameLength ? text.indexOf(q, at) : tb->text().indexOf(_findQuery, at, Qt::CaseInsensitive);
        if (found < 0) break;
        _matches << PlainMatch{tb->start() + found, tb->start() + found + q.size()};
        at = found + q.size();
      }
    }
  }
  int index = -1;
  if (!_matches.isEmpty()) {
    index = 0;
    const std::optional<qint64> from =
        move ? std::optional(std::min(_selection.anchor, _selection.head)) : previous;
    if (from) {
      index = -1;
      for (int i = 0; i < _matches.size(); ++i) {
        if (_matches[i].from >= *from) {
          index = i;
          break;
        }
      }
      if (index < 0) index = 0;
    }
  }
  _findIndex = index;
  afterFrame(_findScheduled, [this] { publishFindStatus(); });
  if (move && _findIndex >= 0) selectMatch();
}

void PlainEditor::publishFindStatus() {
  if (!_controller) return;
  if (_findQuery.isEmpty())
    _controller->setFindStatus(std::nullopt);
  else
    _controller->setFindStatus(PlainFindStatus{int(_matches.size()), _findIndex});
}

void PlainEditor::findStep(int step) {
  if (_matches.isEmpty()) return;
  const int count = int(_matches.size());
  _findIndex = ((_findIndex + step) % count + count) % count;
  if (_controller) _controller->setFindStatus(PlainFindStatus{count, _findIndex});
  selectMatch();
  rebuild();
}

void PlainEditor::selectMatch() {
  const PlainMatch match = _matches[_findIndex];
  _selection = PlainSelection::text(match.from, match.to);
  _spansFields = false;
  afterFrame(_showScheduled, [this] {
    showSelection(false);
    syncSelection();
  });
}

// --- clipboard and inserts ------------------------------------------------------------

std::optional<PlainClip>& PlainEditor::lastClip() {
  static std::optional<PlainClip> clip;
  return clip;
}

QCoro::Task<> PlainEditor::copy() {
  flushAll();
  if (_selection.anchor == _selection.head) co_return;
  const qint64 lo = std::min(_selection.anchor, _selection.head);
  const qint64 hi = std::max(_selection.anchor, _selection.head);
  std::optional<PlainClip> clip = _host ? _host->copy(lo, hi) : std::nullopt;
  if (!clip) clip = PlainClip{_layout->textBetween(lo, hi, QStringLiteral("\n\n")), std::nullopt};
  lastClip() = clip;
  QGuiApplication::clipboard()->setText(clip->text);
  co_return;
}

QCoro::Task<> PlainEditor::cut() {
  if (_selection.anchor == _selection.head) co_return;
  QPointer<PlainEditor> self(this);
  co_await copy();
  if (!self || !self->isVisible()) co_return;
  command(QStringLiteral("deleteSelection"), Json::array());
}

QCoro::Task<> PlainEditor::paste() {
  QPointer<PlainEditor> self(this);
  const qint64 generation = _host ? _host->generation() : -1;
  QPointer<PlainEditorHost> host = _host;
  const QString clipText = QGuiApplication::clipboard()->text();
  std::optional<QString> text;
  if (!clipText.isEmpty()) text = clipText;
  std::optional<QString> html;
  if (_options.readClipboardHtml) {
    auto reader = _options.readClipboardHtml;
    html = co_await reader();
  }
  // The clipboard read (and the import below) may outlive the editor, or the
  // editor may have moved to another document meanwhile.
  const auto stillHere = [&self, &host, generation] {
    return self && self->isVisible() && self->editable() && self->_host == host && host &&
           host->generation() == generation;
  };
  const auto moved = [&self] {
    if (self && self->isVisible())
      self->tell(QStringLiteral("Nothing was pasted: the document changed while the clipboard was read."));
  };
  if (!stillHere()) {
    moved();
    co_return;
  }
  if (html && !html->trimmed().isEmpty()) {
    // Pasted HTML can be large and nest without end: it is read off the
    // event loop, on its own copy, and nested no deeper than the document
    // takes at the caret.
    const QString source = *html;
    const int nesting = self->pasteNesting();
    auto work = [source, nesting] { return plainImportHtml(source, true, nesting); };
    PlainImportedHtml imported = co_await runInBackground(work);
    if (!stillHere()) {
      moved();
      co_return;
    }
    // The caret may have moved deeper while the HTML was read.
    if (const int now = self->pasteNesting(); now < nesting) {
      const PlainImportedHtml again = plainCapNesting(std::move(imported.nodes), now);
      imported = PlainImportedHtml{again.nodes, imported.flattened || again.flattened};
    }
    if (!imported.nodes.isEmpty()) {
      const QList<Json> nodes = std::move(imported.nodes);
      const std::optional<QString> plain = text;
      const auto result = self->runEdit([nodes, plain](PlainEditingDocument& doc, const PlainSelection& s) {
        return doc.paste(s, plain, std::nullopt, nodes);
      });
      if (!self) co_return;
      if (!result)
        self->tell(QStringLiteral("Nothing was pasted: the document could not take the pasted content."));
      else if (imported.flattened)
        self->tell(QStringLiteral(
            "The pasted content was nested too deeply; its innermost quotes, lists and tables were "
            "pasted as plain paragraphs."));
      co_return;
    }
  }
  if (!text || text->isEmpty()) co_return;
  const auto& clip = lastClip();
  std::optional<PlainChangeResult> result;
  if (clip && clip->text == *text && clip->slice) {
    const Json slice = *clip->slice;
    result = self->runEdit([slice](PlainEditingDocument& doc, const PlainSelection& s) {
      return doc.paste(s, std::nullopt, slice);
    });
  } else {
    const QString plain = *text;
    result = self->runEdit(
        [plain](PlainEditingDocument& doc, const PlainSelection& s) { return doc.paste(s, plain); });
  }
  if (self && !result)
    self->tell(QStringLiteral("Nothing was pasted: the document could not take the pasted content."));
}

int PlainEditor::pasteNesting() const {
  // Pasted blocks land beside the caret's textblock, as deep as it is.
  const PlainTextblock* textblock = _layout->textblockFor(_selection.head);
  const int depth = textblock ? int(textblock->path().size()) - 1 : 0;
  return std::max(0, kPlainMaxNesting - depth - 1);
}

void PlainEditor::tell(const QString& message) const {
  if (_options.showMessage) _options.showMessage(message);
}

bool PlainEditor::insertText(const QString& text) {
  if (text.isEmpty()) return false;
  if (text.contains(QChar('\n')))
    return runCommand(
        [text](PlainEditingDocument& doc, const PlainSelection& s) { return doc.paste(s, text); });
  Json node{{"type", "text"}, {"text", text.toStdString()}};
  return command(QStringLiteral("insertContent"), Json::array({node}));
}

bool PlainEditor::insertHtml(const QString& html) {
  const QList<Json> nodes = plainImportHtml(html, false, pasteNesting()).nodes;
  if (nodes.isEmpty()) return false;
  Json list = Json::array();
  for (const Json& node : nodes) list.push_back(node);
  return command(QStringLiteral("insertContent"), Json::array({list}));
}

bool PlainEditor::insertBlock(const QString& html) {
  const QList<Json> nodes = plainImportHtml(html, false, pasteNesting()).nodes;
  if (nodes.isEmpty()) return false;
  Json list = Json::array();
  for (const Json& node : nodes) list.push_back(node);
  if (const PlainTextblock* tb = _layout->textblockFor(_selection.head)) {
    const int block = tb->block();
    if (editorNodeType(_layout->block(block)) == QLatin1String("table") &&
        block + 1 < _layout->blockStarts().size()) {
      const qint64 end = _layout->blockStarts()[block + 1];
      return chain(Json::array({Json::array({"insertContentAt", end, list})}));
    }
  }
  return command(QStringLiteral("insertContent"), Json::array({list}));
}

void PlainEditor::goToBlock(int number) {
  const int count = int(_layout->blockCount());
  if (count == 0) return;
  const int index = std::clamp(number - 1, 0, count - 1);
  if (const PlainTextblock* tb = _layout->textblockNear(_layout->blockStarts()[index] + 1))
    setSelection(PlainSelection::caret(tb->start()));
}

void PlainEditor::revealBlock(int number) {
  const int count = int(_layout->blockCount());
  if (count == 0) return;
  ensureLayout();
  const int index = std::clamp(number - 1, 0, count - 1);
  const QRectF r = blockRect(index);
  scrollTo(int(r.center().y() - viewport()->height() / 2.0), 200);
}

std::optional<PlainBlockAnchor> PlainEditor::blockAnchor(int number) const {
  const int count = int(_layout->blockCount());
  if (count == 0 || !isVisible() || _views->size() != count) return std::nullopt;
  const int index = std::clamp(number - 1, 0, count - 1);
  const QRectF r = blockRect(index).translated(0, -verticalScrollBar()->value());
  double top = r.top();
  double height = 24;
  for (const auto& tb : _layout->textblocks()) {
    if (tb->block() != index) continue;
    if (PlainField* f = field(fieldIdOf(*tb))) {
      if (auto caret = f->caretRect(0)) {
        top = caret->top() + f->rect().top() - verticalScrollBar()->value();
        height = caret->height();
      }
    }
    break;
  }
  return PlainBlockAnchor{r.left() + r.width() + kPadRight - 40, top, height};
}

std::optional<QPointF> PlainEditor::caretPoint() const {
  PlainField* f = fieldFor(_selection.head);
  if (f == nullptr) return std::nullopt;
  const auto caret = f->caretRect(_selection.head - f->textblock().start());
  const auto rect = fieldViewportRect(f);
  if (!caret || !rect) return std::nullopt;
  return caret->topLeft() + rect->topLeft();
}

QString PlainEditor::selectedText() const {
  if (_selection.anchor == _selection.head) return {};
  return _layout->textBetween(std::min(_selection.anchor, _selection.head),
                              std::max(_selection.anchor, _selection.head));
}

QString PlainEditor::beforeCursor(int count) const {
  const QString t = _layout->textBetween(0, _selection.head);
  return count < t.size() ? t.right(count) : t;
}

void PlainEditor::citationTapped(PlainField* f, const PlainRun& run) {
  const qint64 at = f->textblock().start() + run.offset;
  setSelection(PlainSelection::text(at, at + 1));
}

// The pointer entering a citation chip offers its papers (the writing page's
// hover card); elsewhere the text cursor shows.
void PlainEditor::hoverCitation(QPointF viewportPoint) {
  const QPointF p = toContent(viewportPoint);
  PlainField* under = nullptr;
  for (const auto& [id, f] : _fields) {
    if (f->laidOut() && f->rect().contains(p)) under = f.get();
  }
  const PlainRun* run = under ? under->citationAt(p - under->rect().topLeft()) : nullptr;
  viewport()->setCursor(run ? Qt::PointingHandCursor : Qt::IBeamCursor);
  const std::optional<qint64> chip =
      run ? std::optional(under->textblock().start() + run->offset) : std::nullopt;
  if (chip == _hoveredChip) return;
  _hoveredChip = chip;
  if (!run || !_options.onCitationPeek) return;
  const Json attrs = run->attrs();
  _options.onCitationPeek(splitList(textAttr(attrs, "paperIds")), splitList(textAttr(attrs, "keys")),
                          viewportPoint + viewport()->pos());
}

// --- context menu ------------------------------------------------------------------------

void PlainEditor::openContextMenu(PlainField* f, QPoint at) {
  if (_menu) _menu->deleteLater();
  QList<PlainMenuEntry> entries;
  const bool canEdit = editable();
  QPointer<PlainField> target(f);
  if (canEdit) {
    if (auto misspelling = f->misspellingAtSelection()) {
      const PlainMisspelling m = *misspelling;
      for (int i = 0; i < std::min<qsizetype>(5, m.suggestions.size()); ++i) {
        const QString suggestion = m.suggestions[i];
        entries << PlainMenuEntry{suggestion, [target, m, suggestion] {
                                    if (target) target->replaceMisspelling(m, suggestion);
                                  }};
      }
      entries << PlainMenuEntry{QStringLiteral("Ignore spelling"), [target, m] {
                                  if (target) target->acceptSpelling(m, true);
                                }};
      entries << PlainMenuEntry{QStringLiteral("Learn spelling"), [target, m] {
                                  if (target) target->acceptSpelling(m, false);
                                }};
    }
  }
  const bool selected = _selection.anchor != _selection.head;
  if (canEdit && selected)
    entries << PlainMenuEntry{QStringLiteral("Cut"), guardCallback(this, [this] { startDetached(cut()); })};
  if (selected)
    entries << PlainMenuEntry{QStringLiteral("Copy"), guardCallback(this, [this] { startDetached(copy()); })};
  if (canEdit)
    entries << PlainMenuEntry{QStringLiteral("Paste"),
                              guardCallback(this, [this] { startDetached(paste()); })};
  entries << PlainMenuEntry{QStringLiteral("Select all"), guardCallback(this, [this] { selectAll(); })};
  auto* menu = new PlainContextMenu(std::move(entries), _menuKeys, viewport());
  menu->resize(menu->sizeHint());
  QPoint place = at;
  place.setX(std::min(place.x(), viewport()->width() - menu->width() - 4));
  place.setY(std::min(place.y(), viewport()->height() - menu->height() - 4));
  menu->move(place);
  menu->show();
  menu->raise();
  _menu = menu;
}

PlainContextMenu* PlainEditor::contextMenuWidget() const { return _menu; }

// --- for tests ----------------------------------------------------------------

int PlainEditorTestAccess::blockLayouts(const PlainEditor& editor) { return editor._blockLayouts; }

QStringList PlainEditorTestAccess::markers(PlainEditor& editor) {
  editor.ensureLayout();
  QStringList out;
  for (const auto& view : *editor._views) {
    for (const auto& item : view.items) {
      if (item.kind == PlainEditor::Item::kMarker) out << item.text;
    }
  }
  return out;
}
int PlainEditorTestAccess::gridColumns(PlainEditor& editor) {
  editor.ensureLayout();
  for (const auto& view : *editor._views) {
    for (const auto& item : view.items) {
      if (item.kind == PlainEditor::Item::kGrid) {
        int vertical = 0;
        for (const QLineF& line : item.lines) vertical += line.x1() == line.x2() ? 1 : 0;
        return vertical - 1;
      }
    }
  }
  return -1;
}
QList<double> PlainEditorTestAccess::blockTops(PlainEditor& editor) {
  editor.ensureLayout();
  QList<double> out;
  for (const auto& view : *editor._views) out << view.top;
  return out;
}
std::optional<QColor> PlainEditorTestAccess::tableBackground(PlainEditor& editor) {
  editor.ensureLayout();
  for (int index = 0; index < editor._views->size(); ++index) {
    const auto& view = (*editor._views)[index];
    for (const auto& item : view.items) {
      if (item.tableBlock < 0) continue;
      QImage image(editor.viewport()->size(), QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.translate(0, -editor.verticalScrollBar()->value());
      editor.paintItem(painter, item, view);
      painter.end();
      const QRectF r = item.rect.translated(editor.columnRect().left() + 44,
                                            view.top - editor.verticalScrollBar()->value());
      const QColor colour = image.pixelColor(r.center().toPoint());
      return colour == QColor(Qt::white) ? std::nullopt : std::optional(colour);
    }
  }
  return std::nullopt;
}

}  // namespace quorvel
