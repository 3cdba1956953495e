#include "desktop/widgets/plain_editor/plain_editor.h"

#include <QClipboard>
#include <QCoroTimer>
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
  // One paste at a time: a second would put its text between the pieces of the first.
  if (_pasting) co_return;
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
    QString plain = *text;
    // Line ends as the document reads them.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const PlainField* at = self->fieldFor(self->_selection.head);
    // Code takes the text as it stands, line ends and all, into one block.
    if (!(at && at->isCode())) {
      QList<QStringList> groups =
          plainPasteGroups(plain, std::max<qsizetype>(1, self->_options.pastePieceChars));
      if (groups.size() > 1) {
        co_await self->pasteGroups(std::move(groups));
        co_return;
      }
    }
    result = self->runEdit(
        [plain](PlainEditingDocument& doc, const PlainSelection& s) { return doc.paste(s, plain); });
  }
  if (self && !result)
    self->tell(QStringLiteral("Nothing was pasted: the document could not take the pasted content."));
}

QList<QStringList> plainPasteGroups(const QString& text, qsizetype most) {
  const QStringList lines = text.split(u'\n');
  QList<QStringList> out;
  if (lines.size() < 3) return {lines};
  QStringList group;
  qsizetype size = 0;
  for (const QString& line : lines) {
    const bool firstNeedsMore = out.isEmpty() && group.size() < 2;
    if (!group.isEmpty() && !firstNeedsMore && size + line.size() > most) {
      out << group;
      group.clear();
      size = 0;
    }
    group << line;
    size += line.size() + 1;
  }
  out << group;
  return out;
}

namespace {

Json pastedParagraphs(const QStringList& lines) {
  Json out = Json::array();
  for (const QString& line : lines) {
    if (line.isEmpty())
      out.push_back(Json{{"type", "paragraph"}});
    else
      out.push_back(Json{{"type", "paragraph"},
                         {"content", Json::array({Json{{"type", "text"}, {"text", line.toStdString()}}})}});
  }
  return out;
}

}  // namespace

QCoro::Task<> PlainEditor::pasteGroups(QList<QStringList> groups) {
  // A long text pasted in one edit froze the window for seconds: each group
  // of lines is one edit in its own turn of the event loop, so the window
  // paints the text growing in between. The first group is pasted as any
  // text is (replacing the selection, splitting the paragraph at the
  // caret); it leaves the caret at the end of its last paragraph, and each
  // later group's paragraphs go in right after that one, which is where
  // the whole text would have put them. The groups make one undo step.
  QPointer<PlainEditor> self(this);
  const qint64 generation = _host ? _host->generation() : -1;
  QPointer<PlainEditorHost> host = _host;
  flushAll();
  _pasting = true;
  qsizetype done = 0;
  for (qsizetype i = 0; i < groups.size(); ++i) {
    const QStringList lines = groups[i];
    const bool first = i == 0;
    const bool last = i + 1 == groups.size();
    const PlainSelection selection = _selection;
    const auto result = edit([lines, selection, first, last](PlainEditingDocument& doc) {
      if (first) doc.stopCapturing();
      PlainChangeResult out = first
                                  ? doc.paste(selection, lines.join(u'\n'))
                                  : doc.chain(Json::array({Json::array({"insertContentAt", selection.head + 1,
                                                                        pastedParagraphs(lines)})}),
                                              selection);
      if (last) doc.stopCapturing();
      return out;
    });
    if (!result) break;
    done += lines.size();
    if (last) break;
    reveal(_selection.head);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) co_return;
    if (!isVisible() || _host != host || !host || host->generation() != generation) break;
  }
  _pasting = false;
  _stepEnded = true;
  qsizetype total = 0;
  for (const QStringList& lines : groups) total += lines.size();
  if (done == total) co_return;
  if (done == 0)
    tell(QStringLiteral("Nothing was pasted: the document could not take the pasted content."));
  else
    tell(QStringLiteral("Only part of the text was pasted (%1 of %2 lines): the document changed meanwhile. "
                        "The whole text is still on the clipboard.")
             .arg(done)
             .arg(total));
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
