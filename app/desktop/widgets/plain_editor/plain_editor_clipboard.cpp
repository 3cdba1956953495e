#include "desktop/widgets/plain_editor/plain_editor.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

#include "data/store/background_task.h"
#include "desktop/widgets/plain_editor/plain_html.h"
#include "desktop/widgets/plain_editor/plain_node_attrs.h"

namespace quorvel {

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
    if (plainNodeType(_layout->block(block)) == QLatin1String("table") &&
        block + 1 < _layout->blockStarts().size()) {
      const qint64 end = _layout->blockStarts()[block + 1];
      return chain(Json::array({Json::array({"insertContentAt", end, list})}));
    }
  }
  return command(QStringLiteral("insertContent"), Json::array({list}));
}

}  // namespace quorvel
