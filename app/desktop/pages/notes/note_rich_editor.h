#pragma once

// A note's body edited as blocks. The body stays Markdown: it is read into
// blocks, kept in a rich document that lives only in this process, shown in
// the block editor, and after each edit that changes blocks written back as
// Markdown through `onChanged`. Nothing of the rich document is stored or
// sent; a body that changes from outside (a fresher copy from the service)
// rebuilds the document from the new text.
//
// While the document opens, and for good when the collaboration engine
// cannot start, the note shows read-only through a static host.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/widgets/plain_editor/plain_editor.h"
#include "features/notes/note_markdown.h"
#include "models/project_note.h"

class QVBoxLayout;

namespace quorvel {

class DBanner;

// The open "[[" query in the plain text before a caret: what follows the
// last "[[" up to the end, or none (see openWikiLinkQuery).
std::optional<QString> noteLinkQueryBefore(const QString& beforeCaret);

// Where a picked link replaces "[[" and its query in a rich document, or none
// when the textblock at `head` does not hold "[[" + `query` right before it.
// Positions are the document's: a citation counts one though it reads as its
// whole label, so the range is checked against the textblock's own text.
struct NoteRichRange {
  qint64 from = 0;
  qint64 to = 0;
  bool operator==(const NoteRichRange&) const = default;
};
std::optional<NoteRichRange> noteRichLinkRange(const PlainLayout& layout, qint64 head, const QString& query);

// The command chain that puts a link to `target` over `range`, followed by a
// space so that what is typed next is not linked.
Json noteRichLinkChain(const NoteRichRange& range, const NoteLinkTarget& target);

class NoteRichEditor final : public QWidget {
  Q_OBJECT
 public:
  using BridgeLoader = std::function<QCoro::Task<std::shared_ptr<YjsBridge>>()>;

  struct Actions {
    // Each new Markdown text of the document.
    std::function<void(const QString&)> changed;
    // The link query after each edit, and after each selection change.
    std::function<void(std::optional<QString>)> linkQuery;
    std::function<void(std::optional<QString>)> linkQueryUpdate;
    // The block editor's Escape: true when it was used.
    std::function<bool()> escape;
    std::function<QCoro::Task<std::optional<QString>>()> readClipboardHtml;
    // Shows a short message (what became of a paste).
    std::function<void(const QString&)> message;
  };

  // `loadBridge` defaults to the process's one bridge.
  NoteRichEditor(QString noteId, QString markdown, QList<NoteLink> links, PlainEditorController* controller,
                 Actions actions, BridgeLoader loadBridge = {}, QWidget* parent = nullptr);
  ~NoteRichEditor() override;

  // New inputs from the pane. The text this editor just wrote, or the same
  // text again, keeps the document, its caret and its undo history.
  void setInputs(const QString& noteId, const QString& markdown, const QList<NoteLink>& links);

  // Writes out at once what the last edits changed (before a switch to
  // Markdown, or before the pane goes): typed text still in a field first.
  void flush();

  [[nodiscard]] PlainEditor* editor() const { return _editor; }
  [[nodiscard]] bool opened() const { return _localHost != nullptr; }
  [[nodiscard]] bool failed() const { return _failed; }
  [[nodiscard]] qint64 generation() const { return _generation; }
  // The id of the open document, empty while none is open.
  [[nodiscard]] QString documentId() const { return _documentId; }
  [[nodiscard]] const QString& written() const { return _written; }
  [[nodiscard]] QWidget* failureBanner() const;

 private:
  void reopen();
  QCoro::Task<> open(QList<Json> blocks);
  void closeDocument();
  void changed();
  void writeOut();
  void edited();
  void selectionChanged(const PlainSelection& selection);
  [[nodiscard]] std::optional<QString> linkQuery() const;
  void showEditor();

  QString _noteId;
  QString _markdown;
  QList<NoteLink> _links;
  QPointer<PlainEditorController> _controller;
  Actions _actions;
  BridgeLoader _loadBridge;

  QString _written;
  QString _documentId;
  std::unique_ptr<PlainLocalHost> _localHost;
  std::unique_ptr<PlainStaticHost> _staticHost;
  bool _failed = false;
  qint64 _generation = 0;
  bool _writeQueued = false;
  NoteMarkdownCache _writeCache;

  QVBoxLayout* _column = nullptr;
  DBanner* _banner = nullptr;
  PlainEditor* _editor = nullptr;
};

}  // namespace quorvel
