#include "desktop/pages/notes/note_rich_editor.h"

#include <QTimer>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "features/notes/note_markdown.h"
#include "features/notes/notes_controller.h"
#include "services/local_error_log.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

// Enough text before the caret for any open query ("[[" and 60 characters).
constexpr int kQueryReach = 120;

// The blocks move out of the reader's array: a copy of every block cost about
// half as much again as reading the note.
QList<Json> blockList(Json blocks) {
  QList<Json> out;
  if (blocks.is_array()) {
    auto& array = blocks.get_ref<Json::array_t&>();
    out.reserve(qsizetype(array.size()));
    for (Json& block : array) out << std::move(block);
  }
  return out;
}

Json blockArray(const QList<Json>& blocks) {
  Json out = Json::array();
  for (const Json& block : blocks) out.push_back(block);
  return out;
}

}  // namespace

std::optional<QString> noteLinkQueryBefore(const QString& beforeCaret) {
  const auto open = openWikiLinkQuery(beforeCaret, int(beforeCaret.size()));
  if (!open) return std::nullopt;
  return open->first;
}

std::optional<NoteRichRange> noteRichLinkRange(const PlainLayout& layout, qint64 head, const QString& query) {
  const PlainTextblock* textblock = layout.textblockFor(head);
  if (!textblock) return std::nullopt;
  const qint64 offset = head - textblock->start();
  const qint64 length = query.size() + 2;
  if (offset < length || offset > textblock->length()) return std::nullopt;
  // The textblock's own text counts a citation as one character, as the
  // document does, so what stands before the caret here is what gets deleted.
  if (textblock->text().mid(offset - length, length) != QStringLiteral("[[") + query) return std::nullopt;
  return NoteRichRange{head - length, head};
}

Json noteRichLinkChain(const NoteRichRange& range, const NoteLinkTarget& target) {
  const QString href = QStringLiteral("quorvel://") + target.kind + u'/' + target.id;
  const QString text = target.title.isEmpty() ? target.id : target.title;
  // Text typed at a link's end takes the link, and removing the mark at a
  // caret removes it from the whole link just made: a plain space after the
  // link leaves the caret outside it.
  const Json link{
      {"type", "text"},
      {"text", text.toStdString()},
      {"marks", Json::array({Json{{"type", "link"}, {"attrs", {{"href", href.toStdString()}}}}})}};
  return Json::array(
      {Json::array({"deleteRange", Json{{"from", range.from}, {"to", range.to}}}),
       Json::array({"insertContent", Json::array({link, Json{{"type", "text"}, {"text", " "}}})})});
}

NoteRichEditor::NoteRichEditor(QString noteId, QString markdown, QList<NoteLink> links,
                               PlainEditorController* controller, Actions actions, BridgeLoader loadBridge,
                               QWidget* parent)
    : QWidget(parent),
      _noteId(std::move(noteId)),
      _markdown(std::move(markdown)),
      _links(std::move(links)),
      _controller(controller),
      _actions(std::move(actions)),
      _loadBridge(std::move(loadBridge)),
      _written(_markdown) {
  setObjectName(QStringLiteral("rich-") + _noteId);
  if (!_loadBridge) _loadBridge = [] { return YjsBridge::shared(); };
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  reopen();
}

NoteRichEditor::~NoteRichEditor() {
  // The editor goes before the hosts it reads.
  if (_editor) {
    _editor->setHost(nullptr);
    delete _editor;
    _editor = nullptr;
  }
  closeDocument();
}

QWidget* NoteRichEditor::failureBanner() const { return _banner; }

void NoteRichEditor::setInputs(const QString& noteId, const QString& markdown, const QList<NoteLink>& links) {
  _links = links;
  if (noteId == _noteId && (markdown == _written || markdown == _markdown)) {
    _markdown = markdown;
    return;
  }
  // Another note, or a body replaced from outside: what is still queued
  // belongs to the text being replaced.
  _writeQueued = false;
  _noteId = noteId;
  _markdown = markdown;
  _written = markdown;
  setObjectName(QStringLiteral("rich-") + _noteId);
  reopen();
}

void NoteRichEditor::reopen() {
  const QList<Json> blocks = blockList(markdownToBlocks(_markdown, _links));
  std::unique_ptr<PlainStaticHost> previousStatic = std::move(_staticHost);
  _staticHost = std::make_unique<PlainStaticHost>(blocks);
  _failed = false;
  // The editor leaves the local host before that host and its document go.
  std::unique_ptr<PlainLocalHost> previousLocal = std::move(_localHost);
  showEditor();
  _localHost = std::move(previousLocal);
  closeDocument();
  previousStatic.reset();
  startDetached(open(blocks));
}

QCoro::Task<> NoteRichEditor::open(QList<Json> blocks) {
  const qint64 generation = ++_generation;
  const OwnerGuard guard(this, _generation);
  std::shared_ptr<YjsBridge> bridge;
  try {
    auto loading = _loadBridge();
    bridge = co_await std::move(loading);
  } catch (const YjsBridgeException&) {
    if (guard) {
      _failed = true;
      showEditor();
    }
    co_return;
  }
  if (!guard || !bridge) co_return;
  const QString id = QStringLiteral("note:") + _noteId + u':' + QString::number(generation);
  std::unique_ptr<PlainLocalDocument> document;
  try {
    document = PlainLocalDocument::open(bridge, id, blocks);
  } catch (const YjsBridgeException&) {
    _failed = true;
    showEditor();
    co_return;
  }
  _localHost =
      std::make_unique<PlainLocalHost>(std::move(document), guardCallback(this, [this] { changed(); }));
  _documentId = id;
  showEditor();
}

void NoteRichEditor::closeDocument() {
  // The host destroys its document in the engine; a failure there leaves
  // nothing to free.
  _localHost.reset();
  _documentId.clear();
}

void NoteRichEditor::changed() {
  if (!_localHost || _writeQueued) return;
  // Writing a long note out takes longer than a keystroke may: it runs once
  // the frame that shows the edit is done, once for all edits of that frame.
  _writeQueued = true;
  QTimer::singleShot(0, this, [this] {
    if (_writeQueued) writeOut();
  });
}

void NoteRichEditor::writeOut() {
  _writeQueued = false;
  if (!_localHost) return;
  // The editor's layout shares the blocks an edit left alone: only the
  // changed ones are written again.
  const QString text = _editor && _editor->host() == _localHost.get()
                           ? blocksToMarkdown(_editor->layout().blocks(), _writeCache)
                           : blocksToMarkdown(blockArray(_localHost->blocks()));
  if (text == _written) return;
  _written = text;
  if (_actions.changed) _actions.changed(text);
}

void NoteRichEditor::flush() {
  if (_editor && _localHost) _editor->runFrameJobs();
  if (_writeQueued) writeOut();
}

std::optional<QString> NoteRichEditor::linkQuery() const {
  if (!_controller) return std::nullopt;
  return noteLinkQueryBefore(_controller->beforeCursor(kQueryReach));
}

void NoteRichEditor::edited() {
  if (_actions.linkQuery) _actions.linkQuery(linkQuery());
}

void NoteRichEditor::selectionChanged(const PlainSelection& selection) {
  if (!_actions.linkQueryUpdate) return;
  _actions.linkQueryUpdate(selection.anchor == selection.head ? linkQuery() : std::nullopt);
}

void NoteRichEditor::showEditor() {
  PlainEditorHost* host = _localHost ? static_cast<PlainEditorHost*>(_localHost.get()) : _staticHost.get();
  if (_failed && !_banner) {
    auto* inset = new QWidget(this);
    auto* insetColumn = new QVBoxLayout(inset);
    insetColumn->setContentsMargins(26, 10, 26, 4);
    _banner = new DBanner(QStringLiteral("The rich editor could not start on this computer, so the note is "
                                         "shown as it reads. Write it in Markdown instead."),
                          true, icons::triangleAlert, nullptr, inset);
    _banner->setObjectName(QStringLiteral("note-rich-failure"));
    insetColumn->addWidget(_banner);
    _column->insertWidget(0, inset);
  } else if (!_failed && _banner) {
    QWidget* inset = _banner->parentWidget();
    inset->hide();
    inset->deleteLater();
    _banner = nullptr;
  }
  if (_editor && _editor->host() == host) return;
  if (_editor) {
    // A new document starts a new editor: new block ids, the caret at the start.
    _editor->setHost(nullptr);
    _editor->hide();
    _editor->deleteLater();
  }
  PlainEditorOptions options;
  options.readOnly = !_localHost;
  options.onEdited = guardCallback(this, [this] { edited(); });
  options.onSelectionChanged =
      guardCallback(this, [this](const PlainSelection& selection) { selectionChanged(selection); });
  options.onEscape = guardCallback(this, [this] { return _actions.escape ? _actions.escape() : false; });
  options.readClipboardHtml = _actions.readClipboardHtml;
  options.showMessage = _actions.message;
  _editor = new PlainEditor(host, _controller, std::move(options), this);
  _editor->setObjectName(_localHost ? QStringLiteral("note-rich-editor")
                                    : QStringLiteral("note-rich-static"));
  _column->addWidget(_editor, 1);
  if (_controller) _controller->notify();
}

}  // namespace quorvel

#include "moc_note_rich_editor.cpp"
