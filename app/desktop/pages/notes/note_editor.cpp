/*
 * Shows one note in a pane and lets the user edit it as Markdown or in a block editor. Edits go
 * from the widgets to NotesController, which holds the draft, and refresh() reads the controller
 * back into the widgets. The _seeding flag marks text that the pane itself puts into a field, so
 * that it is not reported as typing. The title, rows and word count exist once and move between a
 * scroll layout and a rich layout. The block editor holds back its latest edits, so it has to be
 * flushed before the draft is read for a mode switch or the editor is dropped.
 */
#include "desktop/pages/notes/note_editor.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/pages/notes/note_conflict_banner.h"
#include "desktop/pages/notes/note_editor_placeholder.h"
#include "desktop/pages/notes/note_formatting.h"
#include "desktop/pages/notes/note_link_picker.h"
#include "desktop/pages/notes/note_links_row.h"
#include "desktop/pages/notes/note_rich_editor.h"
#include "desktop/pages/notes/note_surfaces.h"
#include "desktop/pages/notes/note_tags_row.h"
#include "desktop/pages/notes/note_toolbar.h"
#include "desktop/shell/toast_host.h"
#include "desktop/widgets/d_fields.h"
#include "features/notes/notes_controller.h"
#include "services/local_error_log.h"
#include "widgets/markdown_view.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A draft body that contains this prefix counts as having inline images, which keeps refresh()
// from offering the rich editor.
const QString kAssetScheme = QStringLiteral("quorvel://note-asset/");

// The bytes of a note image for the rendered body.
QCoro::Task<QByteArray> notesAsset(QPointer<NotesController> notes, QString id) {
  // The pointer is a copy held by the coroutine, so a controller that went away is noticed here.
  // The exception reaches whoever awaits the task.
  if (!notes) throw std::runtime_error("The note is closed.");
  co_return co_await notes->noteAsset(std::move(id));
}

// The project's writings for the draft picker; none once the notes went.
QCoro::Task<QList<WritingSummary>> notesDrafts(QPointer<NotesController> notes) {
  if (!notes) co_return {};
  co_return co_await notes->drafts();
}

}  // namespace

// Decides whether the fields may be filled again from the controller. The first note and a note
// with another id are taken at once. The same note with the same raw data is skipped. The same
// note with new data is taken just when nothing is opening and the status is "SAVED", because
// otherwise a refresh could replace text the user is still typing.
bool noteSeedWanted(const std::optional<ProjectNote>& seeded, const ProjectNote& note, int opening,
                    const QString& saveStatus) {
  if (!seeded) return true;
  if (seeded->raw() == note.raw() && seeded->id() == note.id()) return false;
  if (seeded->id() == note.id()) return opening == 0 && saveStatus == QStringLiteral("SAVED");
  return true;
}

NoteEditor::NoteEditor(NotesController& notes, QString noteId, QString folderLabel, Actions actions,
                       QWidget* parent)
    : QWidget(parent),
      _notes(notes),
      _notesAlive(&notes),
      _noteId(std::move(noteId)),
      _folderLabel(std::move(folderLabel)),
      _actions(std::move(actions)) {
  setObjectName(QStringLiteral("note-") + _noteId);
  // Created before build(), since the toolbar takes a reference to it, and handed to the block
  // editor that showRich() makes later.
  _editorController = new PlainEditorController(this);
  // The rich editor writes its edits out once per frame: a switch to another
  // note asks for the ones still waiting first.
  _pendingEdits = _notes.addPendingEdits(guardCallback(this, [this] {
    if (_richEditor) _richEditor->flush();
  }));
  // refresh() uses the widgets without null checks, so build() has to come first.
  build();
  refresh();
}

NoteEditor::~NoteEditor() {
  // The controller can be gone before this pane, hence the check through the guarded pointer
  // instead of the _notes reference.
  if (_notesAlive) _notesAlive->removePendingEdits(_pendingEdits);
  // Edits of the last frame reach the note before the rich editor goes; the
  // refresh that the write causes finds the pane closing.
  _closing = true;
  dropRich();
}

void NoteEditor::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _stack = new QStackedWidget(this);
  outer->addWidget(_stack);
  _placeholder = new NoteEditorPlaceholder(guardCallback(this, [this] {
    if (_actions.close) _actions.close();
  }));
  _stack->addWidget(_placeholder);

  // The pane: its top bar, the toolbar, the conflict banner and the body's
  // two layouts, with the link picker over them.
  _pane = new NotePage;
  auto* column = new QVBoxLayout(_pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _topBar = buildTopBar();
  column->addWidget(_topBar);
  NoteToolbar::Actions toolbar;
  toolbar.setMode = guardCallback(this, [this](const QString& mode) { setMode(mode); });
  toolbar.setPreviewTab = guardCallback(this, [this](bool preview) { setPreviewTab(preview); });
  toolbar.message = _actions.message;
  _toolbar = new NoteToolbar(*_editorController, std::move(toolbar), _pane);
  column->addWidget(_toolbar);
  _topBar->setObjectName(QStringLiteral("note-top-bar"));
  _toolbar->setObjectName(QStringLiteral("note-toolbar"));
  // The note's save status and its tools stay readable while a toast shows.
  keepClearOfToasts(_topBar);
  keepClearOfToasts(_toolbar);
  // The controller does the work of both choices. The banner itself stays until a refresh() finds
  // no conflict left.
  _banner =
      new NoteConflictBanner(guardCallback(this, [this] { startDetached(_notes.keepBoth()); }),
                             guardCallback(this, [this] { startDetached(_notes.keepNewest()); }), _pane);
  column->addWidget(_banner);
  _recoveredBanner = new NoteRecoveredBanner(NotesController::recoveredNoticeText(), _pane);
  column->addWidget(_recoveredBanner);
  // Two layouts share the header and the word count: the scroll layout
  // (Markdown, rendered or read-only notes) scrolls them with the body; the
  // rich layout keeps the header above the block editor, which scrolls
  // itself.
  _pages = new QStackedWidget(_pane);
  column->addWidget(_pages, 1);

  buildScrollPage();
  buildRichPage();
  // The target is inserted by a different route in each mode: Markdown replaces text in the field,
  // the rich editor runs an editing command. The picker has no place in the column layout, so
  // placePicker() has to position it by hand.
  _picker = new NoteLinkPicker(guardCallback(this,
                                             [this](const NoteLinkTarget& target) {
                                               if (_notes.mode() == QStringLiteral("markdown"))
                                                 insertLink(target);
                                               else
                                                 insertRichLink(target);
                                             }),
                               _pane);
  _picker->hide();
  _stack->addWidget(_pane);
}

// Callbacks that use this pane go through guardCallback. Those that need just the controller carry
// their own QPointer and test it when they run, so neither kind reaches a destroyed object.
NoteTopBar* NoteEditor::buildTopBar() {
  const QPointer<NotesController> notes(&_notes);
  NoteTopBar::Actions actions;
  actions.close = guardCallback(this, [this] {
    if (_actions.close) _actions.close();
  });
  actions.togglePin = guardCallback(this, [this] {
    if (_notes.openNote()) startDetached(_notes.togglePinned(*_notes.openNote()));
  });
  actions.remove = guardCallback(this, [this] {
    if (_notes.openNote()) startDetached(deleteOpen(*_notes.openNote()));
  });
  actions.move = [notes](std::optional<qint64> folder) {
    if (notes) startDetached(notes->moveTo(folder));
  };
  actions.setVisibility = [notes](const QString& visibility) {
    if (notes) startDetached(notes->setVisibility(visibility));
  };
  actions.loadDrafts = [notes] { return notesDrafts(notes); };
  actions.insertInto = [notes](const WritingSummary& writing) {
    if (notes) startDetached(notes->insertIntoDraft(writing.id(), writing.title()));
  };
  actions.openWriting = guardCallback(this, [this] {
    if (_actions.openWriting) _actions.openWriting();
  });
  return new NoteTopBar(std::move(actions), _pane);
}

// The Markdown, rendered and read-only layout: header and body scroll together.
void NoteEditor::buildScrollPage() {
  auto* scroll = new QScrollArea(_pages);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  _scrollPage = scroll;
  auto* content = new NotePage;
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(26, 22, 26, 26);
  auto* sheet = new QWidget(content);
  // In a wide pane the sheet stops growing at 640 and the stretches on both sides share the rest,
  // which centres it.
  sheet->setMaximumWidth(640);
  centre->addStretch(0);
  centre->addWidget(sheet, 1);
  centre->addStretch(0);
  _sheetColumn = new QVBoxLayout(sheet);
  _sheetColumn->setContentsMargins(0, 0, 0, 0);
  _sheetColumn->setSpacing(0);

  buildNoteHeader(sheet);
  _sheetColumn->addWidget(_header);
  _sheetColumn->addSpacing(23);
  _sheetColumn->addWidget(new NoteRule(QSize(0, 1), sheet));
  _sheetColumn->addSpacing(19);
  _assetsNotice =
      new TextLabel(QStringLiteral("This note has inline images. Use Markdown to edit safely. Upload "
                                   "images in the web editor."),
                    noteMutedStyle, sheet);
  _assetsNotice->setWrap(true);
  _sheetColumn->addWidget(_assetsNotice);
  buildBodyEditor(sheet);
  _sheetColumn->addWidget(_body);
  _preview = new QuorvelMarkdown(
      {}, {}, guardCallback(this, [this](const QString& kind, const QString& id) { openLink(kind, id); }),
      true, [notes = QPointer<NotesController>(&_notes)](const QString& id) { return notesAsset(notes, id); },
      sheet);
  _sheetColumn->addWidget(_preview);
  _empty = new TextLabel({}, noteMutedStyle, sheet);
  _sheetColumn->addWidget(_empty);
  _sheetColumn->addSpacing(11);
  _words = new TextLabel({}, noteMutedStyle, sheet);
  _sheetColumn->addWidget(_words);
  // This stretch must stay the last item of the column, because placeHeader() puts the word count
  // back directly before it.
  _sheetColumn->addStretch(1);
  scroll->setWidget(content);
  _pages->addWidget(_scrollPage);
}

// The title and the two rows, which the rich layout moves above its editor.
void NoteEditor::buildNoteHeader(QWidget* sheet) {
  _header = new QWidget(sheet);
  auto* headerColumn = new QVBoxLayout(_header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(0);
  _title = new DTextField(DTextField::Options{.hint = QStringLiteral("Untitled note"),
                                              .height = 44,
                                              .fontSize = 22,
                                              .strongBorder = false,
                                              .bare = true,
                                              .maxLength = 240,
                                              .semanticLabel = QStringLiteral("Note title")},
                          _header);
  _title->setObjectName(QStringLiteral("notes-title"));
  _title->setOnChanged(guardCallback(this, [this](const QString& text) {
    // Setting the text from code can raise this callback as well. Without the check, loading a
    // note would count as an edit of its title.
    if (!_seeding) _notes.setTitle(text);
  }));
  headerColumn->addWidget(_title);
  headerColumn->addSpacing(15);
  auto* rows = new QWidget(_header);
  auto* rowsColumn = new QVBoxLayout(rows);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  rowsColumn->setSpacing(8);
  const QPointer<NotesController> notes(&_notes);
  NoteLinksRow::Actions links;
  links.openPaper = guardCallback(this, [this](qint64 id) {
    if (_actions.openPaper) _actions.openPaper(id);
  });
  links.unlink = [notes](qint64 id) {
    if (notes) startDetached(notes->unlinkPaper(id));
  };
  links.link = [notes](const NoteLinkTarget& target) {
    // Link targets carry their id as text while papers are linked by number, so a target whose id
    // is not a number is ignored.
    bool ok = false;
    const qint64 id = target.id.toLongLong(&ok);
    if (notes && ok) startDetached(notes->linkPaper(id));
  };
  links.search = notesPaperSearch(notes);
  _linksRow = new NoteLinksRow(std::move(links), rows);
  rowsColumn->addWidget(_linksRow);
  NoteTagsRow::Actions tags;
  tags.add = [notes](const QString& tag) {
    if (notes) startDetached(notes->addTag(tag));
  };
  tags.remove = [notes](const QString& tag) {
    if (notes) startDetached(notes->removeTag(tag));
  };
  // Runs a full refresh, which also refits the header, as the tag row may have changed its height.
  tags.changed = guardCallback(this, [this] { refresh(); });
  _tagsRow = new NoteTagsRow(std::move(tags), rows);
  rowsColumn->addWidget(_tagsRow);
  headerColumn->addWidget(rows);
}

// The Markdown text, whose caret moves the open link picker's query.
void NoteEditor::buildBodyEditor(QWidget* sheet) {
  _body = new DTextField(
      DTextField::Options{
          .hint = QStringLiteral("Write freely. Link papers with [[ so this note shows up on them."),
          .fontSize = 12,
          .mono = true,
          .strongBorder = false,
          .maxLines = std::nullopt,
          .minLines = 18,
          .bare = true,
          .semanticLabel = QStringLiteral("Note text")},
      sheet);
  _body->setObjectName(QStringLiteral("notes-body-editor"));
  if (QTextEdit* edit = _body->textEdit()) {
    // Pasted formatting is dropped, since the field's plain text is what becomes the note's
    // Markdown.
    edit->setAcceptRichText(false);
    connect(edit, &QTextEdit::cursorPositionChanged, this, &NoteEditor::bodyCaretMoved);
  }
  _body->setOnChanged(guardCallback(this, [this](const QString& text) {
    if (!_seeding) bodyEdited(text);
  }));
}

// The rich layout: the header above the block editor, which scrolls itself.
void NoteEditor::buildRichPage() {
  // The three holders made here start empty. placeHeader() moves the header and the word count
  // into theirs, and showRich() adds the block editor to _richHolder.
  _richPage = new NotePage;
  auto* richColumn = new QVBoxLayout(_richPage);
  richColumn->setContentsMargins(0, 0, 0, 0);
  richColumn->setSpacing(0);
  _headerScroll = new QScrollArea(_richPage);
  _headerScroll->setFrameShape(QFrame::NoFrame);
  _headerScroll->setWidgetResizable(true);
  _headerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* headerContent = new NotePage;
  auto* headerCentre = new QHBoxLayout(headerContent);
  // In line with the block editor's text.
  headerCentre->setContentsMargins(42, 22, 42, 16);
  auto* headerSheet = new QWidget(headerContent);
  headerSheet->setMaximumWidth(720);
  headerCentre->addWidget(headerSheet, 1);
  _headerHolder = new QVBoxLayout(headerSheet);
  _headerHolder->setContentsMargins(0, 0, 0, 0);
  _headerScroll->setWidget(headerContent);
  richColumn->addWidget(_headerScroll);
  richColumn->addWidget(new NoteRule(QSize(0, 1), _richPage));
  _richHolder = new QVBoxLayout;
  _richHolder->setContentsMargins(0, 0, 0, 0);
  richColumn->addLayout(_richHolder, 1);
  _richWords = new QVBoxLayout;
  _richWords->setContentsMargins(44, 8, 44, 10);
  richColumn->addLayout(_richWords);
  _pages->addWidget(_richPage);
}

// The order matters: the targets come first because the picker's height follows from its content,
// and show() comes before placePicker(), which does nothing for a hidden picker.
void NoteEditor::refreshPicker() {
  if (!_notes.linkPickerOpen()) {
    _picker->hide();
    _picker->clear();
    return;
  }
  _picker->setTargets(_notes.linkTargets());
  _picker->show();
  _picker->raise();
  placePicker();
}

void NoteEditor::placePicker() {
  if (!_picker || !_picker->isVisible()) return;
  // Centred near the bottom edge, at most 360 by 300. In a pane of 800 by 600, a picker that wants
  // 400 in height gets 300 and sits at x = 220, y = 268.
  const int width = std::min(360, _pane->width() - 16);
  const int height = std::min(300, _picker->sizeHint().height());
  _picker->setGeometry((_pane->width() - width) / 2, _pane->height() - 32 - height, width, height);
}

void NoteEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePicker();
  fitHeader();
}

// Replaces the text from the "[[" up to the caret with the chosen link. If the anchor or the caret
// no longer fits the text, nothing is inserted, yet the picker still closes and the field gets the
// focus back.
void NoteEditor::insertLink(const NoteLinkTarget& target) {
  QTextEdit* edit = _body->textEdit();
  // A closed picker may leave its last anchor behind: only an open one
  // names the "[[" being typed.
  const std::optional<int> anchor = _notes.linkPickerOpen() ? _notes.linkAnchor() : std::nullopt;
  if (edit && anchor) {
    const QString text = edit->toPlainText();
    const int caret = edit->textCursor().position();
    if (caret >= 0 && caret <= text.size() && caret >= *anchor && *anchor >= 0) {
      const QString link = target.toWikiLink();
      // With "see [[att" the anchor is 4 and the caret 9: "see " stays, the link follows, then
      // whatever stood behind the caret. The caret ends at 4 plus the length of the link.
      const QString next = text.left(*anchor) + link + text.mid(caret);
      // Keeps the text change and the caret moves below from being handled as typing. The
      // controller gets the finished body once, through setBody().
      _seeding = true;
      _body->setText(next);
      QTextCursor cursor = edit->textCursor();
      cursor.setPosition(*anchor + int(link.size()));
      edit->setTextCursor(cursor);
      _seeding = false;
      _notes.setBody(next);
    }
  }
  _notes.closeLinkPicker();
  if (edit) edit->setFocus(Qt::OtherFocusReason);
}

// The id the controller has open and the note it holds are tested separately, so the pane shows
// its placeholder while either one belongs to another note.
bool NoteEditor::showsNote() const {
  return _notes.openNote() && _notes.openId() == _noteId && _notes.openNote()->id() == _noteId;
}

void NoteEditor::setFolderLabel(const QString& label) {
  if (label == _folderLabel) return;
  _folderLabel = label;
  refresh();
}

// Brings the whole pane in line with the controller and is safe to repeat with unchanged data. The
// fields are seeded first, then the layout is chosen, and the header and picker are fitted last,
// when the contents are in place.
void NoteEditor::refresh() {
  if (_closing) return;
  if (!showsNote()) {
    // A note being made is never missing: it waits for its id.
    _placeholder->setMissing(_noteId != QStringLiteral("new") && _notes.error().has_value() &&
                             !_notes.loading() && _notes.opening() == 0);
    _stack->setCurrentWidget(_placeholder);
    _picker->hide();
    return;
  }
  // A copy, so the rest of this pass works on one value even if dropRich() below flushes edits
  // into the controller.
  const ProjectNote note = *_notes.openNote();
  seed(note);
  const bool editable = _notes.canEdit(note);
  const bool markdown = _notes.mode() == QStringLiteral("markdown");
  // Inline images change what the pane offers only outside Markdown mode,
  // where the body is not being typed key by key.
  const bool hasAssets = !markdown && _notes.draftBody().contains(kAssetScheme);
  // Rich editing and its formatting run only on an editable note without
  // inline images.
  const bool rich = !markdown && editable && !hasAssets;

  _topBar->setValues(NoteTopBar::Values{
      .note = note,
      .folderLabel = _folderLabel,
      .status = noteStatusText(note, _notes.saveStatus(), QDateTime::currentDateTime(), _notes.savedLocally(),
                               _notes.openNoteHeldByConflict()),
      .editable = editable,
      .canShare = _notes.canShare(),
      .folderRows = editable && _actions.folderRows ? _actions.folderRows() : QList<FolderRow>{}});
  _toolbar->setValues(markdown, _previewTab, rich);
  _banner->setVisible(_notes.conflict().has_value());
  _recoveredBanner->setVisible(_notes.recoveredNotice().has_value());

  if (QLineEdit* line = _title->lineEdit()) line->setReadOnly(!editable);
  if (QTextEdit* edit = _body->textEdit()) edit->setReadOnly(!editable);
  _linksRow->setLinks(notePaperLinks(
                          note, [this](qint64 id) { return _notes.paperTitleFor(id); },
                          [this](qint64 id) { return _notes.highlightsLinkedFor(id); }),
                      editable);
  _tagsRow->setTags(_notes.draftTags(), editable);

  _words->setText(noteWordCountText(_notes.draftWordCount()));

  placeHeader(rich);
  if (rich) {
    showRich(note);
  } else {
    dropRich();
    const bool writing = markdown && !_previewTab;
    // Read after dropRich(), whose flush can still change the draft.
    const QString& body = _notes.draftBody();
    const bool blank = std::all_of(body.begin(), body.end(), [](QChar c) { return c.isSpace(); });
    _assetsNotice->setVisible(hasAssets && !markdown && editable);
    // Exactly one of the three is visible: the field while writing Markdown, the rendered text
    // when there is something to render, or the empty label when the body is blank or just white
    // space.
    _body->setVisible(writing);
    _preview->setVisible(!writing && !blank);
    if (!writing && !blank) _preview->setMarkdown(_notes.draftBody(), note.links());
    _empty->setVisible(!writing && blank);
    _empty->setText(editable ? QStringLiteral("Empty note. Switch to Rich or Markdown to write it.")
                             : QStringLiteral("Empty note."));
  }
  _toolbar->formatting()->refresh();
  _stack->setCurrentWidget(_pane);
  fitHeader();
  refreshPicker();
}

// Moves the single header and word count to the page that is about to show. Adding a widget to
// another layout takes it out of its former one, so no explicit removal is needed.
void NoteEditor::placeHeader(bool rich) {
  // The pane starts in the scroll layout, where build() put the header.
  if (rich == _richLayout) return;
  _richLayout = rich;
  if (rich) {
    _headerHolder->addWidget(_header);
    _richWords->addWidget(_words);
    _pages->setCurrentWidget(_richPage);
  } else {
    _sheetColumn->insertWidget(0, _header);
    // After the body, its spacing, and before the closing stretch.
    _sheetColumn->insertWidget(_sheetColumn->count() - 1, _words);
    _pages->setCurrentWidget(_scrollPage);
  }
  // A change of parent can leave a widget hidden, so both are shown explicitly.
  _header->show();
  _words->show();
  fitHeader();
}

void NoteEditor::fitHeader() {
  if (!_richLayout || !_headerScroll->widget()) return;
  // As tall as the header at the pane's width, but never more than two
  // fifths of the page.
  QWidget* content = _headerScroll->widget();
  // The rows fill their own layouts in place: each layout on the way up
  // settles first, so the header's height is the one the rows give it now.
  for (QWidget* row : {static_cast<QWidget*>(_linksRow), static_cast<QWidget*>(_tagsRow)}) {
    for (QWidget* at = row; at && at != content; at = at->parentWidget())
      if (at->layout()) at->layout()->activate();
  }
  if (content->layout()) content->layout()->activate();
  const int width = std::max(1, _pane->width());
  // Wrapped rows need more height in a narrow pane, so the height is asked for the actual width
  // where the layout supports that.
  const int wanted =
      content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  // Before the first layout the pages may have no height yet, so the pane's own height serves
  // instead.
  const int page = _pages->height() > 0 ? _pages->height() : height();
  // On a page of 700 the limit is 280: a header that wants 350 gets 280 and scrolls, one that
  // wants 180 gets 180.
  _headerScroll->setFixedHeight(std::max(0, std::min(wanted, int(page * 0.4))));
}

// Keeps an existing editor for the same note and passes it the current draft and links. An editor
// whose object name belongs to another note is dropped first, which writes its edits out.
void NoteEditor::showRich(const ProjectNote& note) {
  const QString key = QStringLiteral("rich-") + _noteId;
  if (_richEditor && _richEditor->objectName() != key) dropRich();
  if (_richEditor) {
    _richEditor->setInputs(_noteId, _notes.draftBody(), note.links());
    return;
  }
  const QPointer<NotesController> notes(&_notes);
  NoteRichEditor::Actions actions;
  // The id is captured with the callback, so a late flush is written to the note it was typed in,
  // even if the controller has opened another one since.
  actions.changed = [notes, id = _noteId](const QString& text) {
    if (notes) notes->setBodyOf(id, text);
  };
  actions.linkQuery = [notes](std::optional<QString> query) {
    if (notes) notes->followLinkQuery(std::move(query));
  };
  actions.linkQueryUpdate = [notes](std::optional<QString> query) {
    // Moving the caret follows an open picker; it never opens one.
    if (notes && notes->linkPickerOpen()) notes->followLinkQuery(std::move(query));
  };
  actions.escape = guardCallback(this, [this] { return dismissLinkPicker(); });
  actions.readClipboardHtml = _actions.readClipboardHtml;
  actions.message = _actions.message;
  _richEditor = new NoteRichEditor(_noteId, _notes.draftBody(), note.links(), _editorController,
                                   std::move(actions), _actions.loadBridge, _richPage);
  _richHolder->addWidget(_richEditor, 1);
  fitHeader();
}

// The member is cleared before the flush, because the write can lead back here through refresh(),
// and that nested call must find nothing to drop. Deletion is deferred, so an editor that is still
// running one of its own callbacks is not destroyed under it.
void NoteEditor::dropRich() {
  if (!_richEditor) return;
  NoteRichEditor* leaving = _richEditor;
  _richEditor = nullptr;
  leaving->flush();
  leaving->hide();
  leaving->deleteLater();
}

// Returns true just when a picker was open and is now closed. Escape then counts as used;
// otherwise the key keeps its normal effect.
bool NoteEditor::dismissLinkPicker() {
  if (!_notes.linkPickerOpen()) return false;
  _notes.closeLinkPicker();
  return true;
}

void NoteEditor::insertRichLink(const NoteLinkTarget& target) {
  PlainEditor* editor = _editorController->editor();
  // Copied before the picker closes, since the search for the range to replace needs the query. If
  // no range is found, nothing is inserted, but the picker closes and the editor gets the focus
  // all the same.
  const QString query = _notes.linkQuery();
  if (editor && _notes.linkPickerOpen()) {
    const PlainSelection& selection = editor->selection();
    // The range is checked against the textblock's own text: a citation
    // before the caret counts one position however long its label reads.
    if (const auto range = noteRichLinkRange(editor->layout(), selection.head, query))
      _editorController->chain(noteRichLinkChain(*range, target));
  }
  _notes.closeLinkPicker();
  _editorController->focus();
}

// Fills the fields from the controller's drafts, not from the note's stored text. A field that
// already holds the draft is left alone, because setting its text could move the caret.
void NoteEditor::seed(const ProjectNote& note) {
  if (!noteSeedWanted(_seeded, note, _notes.opening(), _notes.saveStatus())) return;
  _seeded = note;
  _seeding = true;
  if (_body->text() != _notes.draftBody()) _body->setText(_notes.draftBody());
  if (_title->text() != _notes.draftTitle()) _title->setText(_notes.draftTitle());
  _seeding = false;
}

// The caret position goes along with the text, so that the controller can tell whether a link is
// being typed there.
void NoteEditor::bodyEdited(const QString& text) {
  QTextEdit* edit = _body->textEdit();
  if (!edit) return;
  _notes.onBodyChanged(text, edit->textCursor().position());
}

void NoteEditor::bodyCaretMoved() {
  if (_seeding || _notes.mode() != QStringLiteral("markdown") || !_notes.linkPickerOpen()) return;
  // A caret move, not an edit: the picker follows the query at the caret.
  QTextEdit* field = _body->textEdit();
  // While typing, the caret can move before the new text has reached the controller. The two then
  // differ, and bodyEdited() handles that change with its own caret position.
  if (field->toPlainText() != _notes.draftBody()) return;
  const QTextCursor cursor = field->textCursor();
  // A selection has no single place for a link, so the picker is told that there is no query, just
  // as when the caret stands outside an open link.
  if (cursor.hasSelection()) {
    _notes.followLinkQuery(std::nullopt);
    return;
  }
  const auto query = openWikiLinkQuery(field->toPlainText(), cursor.position());
  if (!query) {
    _notes.followLinkQuery(std::nullopt);
    return;
  }
  _notes.followLinkQuery(query->first, query->second);
}

// A paper link needs a numeric id and does nothing without one; it does not fall through to the
// note branch. Every other kind is opened as a note.
void NoteEditor::openLink(const QString& kind, const QString& id) {
  if (kind == QStringLiteral("paper")) {
    bool ok = false;
    const qint64 paper = id.toLongLong(&ok);
    if (ok && _actions.openPaper) _actions.openPaper(paper);
  } else if (_actions.openNote) {
    _actions.openNote(id);
  }
}

QString NoteEditor::statusText() const { return _topBar->statusText(); }

QString NoteEditor::wordCountText() const { return _words->text(); }

// Returns the inner box. refresh() shows and hides the outer widget around it.
QWidget* NoteEditor::conflictBanner() const { return _banner->banner(); }

QWidget* NoteEditor::recoveredBanner() const { return _recoveredBanner->banner(); }

QWidget* NoteEditor::placeholder() const { return _placeholder; }

QWidget* NoteEditor::linkPicker() const { return _picker; }

QWidget* NoteEditor::formatting() const { return _toolbar->formatting(); }

DMenu* NoteEditor::folderMenu() const { return _topBar->folderMenu(); }

DMenu* NoteEditor::visibilityMenu() const { return _topBar->visibilityMenu(); }

QWidget* NoteEditor::visibilityControl() const { return _topBar->visibilityControl(); }

DraftPicker* NoteEditor::draftPicker() const { return _topBar->draftPicker(); }

void NoteEditor::setPreviewTab(bool preview) {
  if (_previewTab == preview) return;
  _previewTab = preview;
  refresh();
}

void NoteEditor::setMode(const QString& mode) {
  if (mode == _notes.mode()) return;
  // The rich editor's last edits become the body the Markdown field shows.
  if (_richEditor) _richEditor->flush();
  // seed() would skip this: the note may have unchanged raw data, or a status other than "SAVED"
  // after the flush. The field is therefore brought up to the draft here.
  if (mode == QStringLiteral("markdown") && _body->text() != _notes.draftBody()) {
    _seeding = true;
    _body->setText(_notes.draftBody());
    _seeding = false;
  }
  // An open picker belongs to the editor being left, so it is closed before the mode changes.
  _notes.closeLinkPicker();
  _notes.setMode(mode);
  if (_actions.rememberMode) _actions.rememberMode(mode);
  refresh();
}

void NoteEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && dismissLinkPicker()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Takes the note by value: the caller passes the controller's open note, which can go away while
// this coroutine waits.
QCoro::Task<> NoteEditor::deleteOpen(ProjectNote note) {
  const OwnerGuard guard(this);
  bool confirmed = true;
  if (_actions.confirmDelete) {
    auto asking = _actions.confirmDelete(this);
    confirmed = co_await std::move(asking);
  }
  // The pane may be destroyed while the question is open, so the guard is tested before a member
  // is used again. Without a confirmDelete action the note is deleted without a question.
  if (!guard.alive() || !confirmed) co_return;
  co_await _notes.deleteNote(note);
  if (!guard.alive()) co_return;
  // The deletion is reported just when the note is no longer open. If it is still there, the pane
  // stays as it is.
  if (!_notes.openNote() || _notes.openNote()->id() != note.id()) {
    if (_actions.deleted) _actions.deleted();
  }
}

}  // namespace quorvel

#include "moc_note_editor.cpp"
