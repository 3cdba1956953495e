/*
 * Shows one note of a NotesController as a pane with title, chips, body and link picker, or a
 * placeholder until that note is open. build makes the fixed widgets once; refresh then reads the
 * controller and sets their text and visibility, calling seed, rebuildChips and rebuildPicker on
 * the way. Edits go the other way, from the field callbacks to the controller, which holds the
 * draft. _seeding is raised while code writes into a field, so that the write is not taken for
 * typing. The free functions choose, sort and describe notes without any widget.
 */
#include "desktop/pages/library/note_editor.h"

#include <QDateTime>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "features/notes/notes_controller.h"
#include "features/paper/paper_text_format.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/markdown_view.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// These are compared with the controller's saveStatus(), so they must match its strings exactly.
// kUnsaved is also shown as it stands, and kSaved decides whether an open note may be seeded
// again.
const QString kSaved = QStringLiteral("SAVED");
const QString kSaving = QStringLiteral("SAVING");
const QString kUnsaved = QStringLiteral("UNSAVED");
// A draft that contains this prefix counts as having inline images, which brings up the notice in
// refresh.
const QString kAssetScheme = QStringLiteral("quorvel://note-asset/");

// Passed to TextLabel as a function and not as a finished style, so the colour comes from
// whichever type it is called with.
QuorvelTextStyle micro(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkSecondary, .height = 1.25, .weight = 600});
}

QuorvelTextStyle muted12(const QuorvelType& type) { return type.sans(12, {.colour = type.tokens().inkMeta}); }

QWidget* rule(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain QWidget paints no background of its own, so the line shows only because its palette is
  // filled in.
  line->setAutoFillBackground(true);
  line->setObjectName(QStringLiteral("note-rule"));
  return line;
}

// The pane's own surfaces follow the theme through the palette, so a theme
// switch repaints them without the pane being made again.
class Surface : public KitWidget {
 public:
  Surface(bool panel, QWidget* parent = nullptr) : KitWidget(parent), _panel(panel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& colours = tokens();
    painter.fillRect(rect(), _panel ? colours.chrome : colours.surface);
    // The bottom border is the last row inside the widget, drawn over the fill: on the 42 pixel
    // bar that is y = 41.
    painter.fillRect(QRect(0, height() - 1, width(), 1), colours.border);
  }

 private:
  // Picks the chrome colour when true and the surface colour when false.
  bool _panel;
};

// A rounded box in two of the theme's colours, read at each paint so a
// theme switch shows at once.
class Box : public KitWidget {
 public:
  Box(QColor QuorvelTokens::*fill, QColor QuorvelTokens::*border, double radius, QWidget* parent)
      : KitWidget(parent), _fill(fill), _border(border), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& colours = tokens();
    paintBox(painter, QRectF(rect()), _radius, colours.*_fill, colours.*_border);
  }

 private:
  // A pointer to a member names a colour field, such as dangerTint, and not a colour. It is
  // resolved against the current tokens in paintEvent.
  QColor QuorvelTokens::*_fill;
  QColor QuorvelTokens::*_border;
  double _radius;
};

// A plain background in the surface colour with no border, used for the pane and for the content
// of its scroll area.
class Page : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().surface);
  }
};

}  // namespace

// Lists the notes that belong beside the papers in the current view: none at all under a filter or
// outside a plain scope, otherwise those of exactly this folder that match the search. The result
// is a sorted copy; the input keeps its order.
QList<ProjectNote> notesInView(const QList<ProjectNote>& notes, std::optional<qint64> folderId,
                               bool plainScope, bool filtering, const QString& search) {
  if (filtering || !plainScope) return {};
  const QString query = search.trimmed().toLower();
  QList<ProjectNote> out;
  for (const ProjectNote& note : notes) {
    if (note.folderId() != folderId) continue;
    if (!query.isEmpty()) {
      // A blank title of the note's own is treated like none, so the search runs on the title from
      // displayTitle instead.
      const std::optional<QString> own = note.title();
      const QString title = own && !own->trimmed().isEmpty() ? *own : note.displayTitle();
      // Title and body are searched as one text joined by a space, so a query may span the two:
      // "nets for" finds a note titled "Deep nets" whose body starts with "for vision".
      if (!(title + u' ' + note.bodyMd()).toLower().contains(query)) continue;
    }
    out.append(note);
  }
  // Stands in for a missing update time, so undated notes sort below those dated after 1970 within
  // the same pinned group.
  static const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
  // Pinned notes come first, then the newest. A pinned note from March stands above an unpinned
  // one from May, and notes that tie on both keep their incoming order because the sort is stable.
  std::stable_sort(out.begin(), out.end(), [](const ProjectNote& a, const ProjectNote& b) {
    if (a.isPinned() != b.isPinned()) return a.isPinned();
    return a.updatedAt().value_or(epoch) > b.updatedAt().value_or(epoch);
  });
  return out;
}

// Counts words as a reader sees them, by replacing each wiki link with its label before splitting
// on white space. "See [[paper:12|Deep nets]] now" becomes "See Deep nets now" and counts 4.
int noteWordCount(const QString& markdown) {
  // The label after the bar is optional. Without one the captured text is empty, so "See
  // [[paper:12]] now" counts 2.
  static const QRegularExpression wiki(QStringLiteral(R"(\[\[(?:paper|note):[^|\]]+(?:\|([^\]]+))?\]\])"));
  QString text = markdown;
  QString out;
  qsizetype at = 0;
  for (auto it = wiki.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += text.mid(at, match.capturedStart() - at);
    out += match.captured(1);
    at = match.capturedEnd();
  }
  // The text after the last link, or the whole text when there was no link.
  out += text.mid(at);
  const QString trimmed = out.trimmed();
  // Splitting an empty string would still give one part and count as one word. The trim also keeps
  // spaces at either end from adding empty parts.
  if (trimmed.isEmpty()) return 0;
  static const QRegularExpression space(QStringLiteral(R"(\s+)"));
  return int(trimmed.split(space).size());
}

QString noteWordCountText(const QString& markdown) {
  const int count = noteWordCount(markdown);
  return QString::number(count) + (count == 1 ? QStringLiteral(" WORD") : QStringLiteral(" WORDS"));
}

// Gives the status line its words and tone. The checks run in order of precedence: someone else's
// note first, then saving, then unsaved; whatever is left reads as saved.
NoteStatusText noteStatusText(const ProjectNote& note, const QString& saveStatus, const QDateTime& now) {
  const Json* raw = note.raw() ? note.raw().get() : nullptr;
  // Only an explicit boolean false marks the note as shared. A missing field, or one of another
  // type, is treated as the user's own note.
  if (raw && raw->contains("is_mine") && (*raw)["is_mine"].is_boolean() && !(*raw)["is_mine"].get<bool>())
    return {QStringLiteral("SHARED BY ") + note.authorName().toUpper(), NoteStatusText::Tone::muted};
  if (saveStatus == kSaving) return {QStringLiteral("SAVING…"), NoteStatusText::Tone::muted};
  if (saveStatus == kUnsaved) return {kUnsaved, NoteStatusText::Tone::warning};
  return {QStringLiteral("SAVED · ") + timeAgo(note.updatedAt(), now).toUpper(),
          NoteStatusText::Tone::success};
}

// Decides whether the fields may be overwritten with the controller's draft. The aim is to take in
// new content without replacing text that is still being typed or saved.
bool noteSeedWanted(const std::optional<ProjectNote>& seeded, const ProjectNote& note, int opening,
                    const QString& saveStatus) {
  if (!seeded) return true;
  // The raw data is compared before anything else, so a refresh that brings nothing new leaves the
  // fields alone.
  if (seeded->raw() == note.raw() && seeded->id() == note.id()) return false;
  // The same note with new data is taken in only when no opening is under way and nothing waits to
  // be saved. While the status is SAVING or UNSAVED the fields keep what was typed.
  if (seeded->id() == note.id()) return opening == 0 && saveStatus == kSaved;
  // A different note replaces the fields whatever the save status is.
  return true;
}

NoteEditor::NoteEditor(NotesController& notes, QString noteId, QString folderLabel, Actions actions,
                       QWidget* parent)
    : QWidget(parent),
      _notes(notes),
      _noteId(std::move(noteId)),
      _folderLabel(std::move(folderLabel)),
      _actions(std::move(actions)) {
  setObjectName(QStringLiteral("note-") + _noteId);
  // refresh uses the widgets without checking most of them, so build has to run first.
  build();
  refresh();
}

NoteEditor::~NoteEditor() = default;

// Makes both pages of the stack, the placeholder and the pane, and wires their callbacks. It runs
// once, from the constructor; what depends on the note is left to refresh.
void NoteEditor::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _stack = new QStackedWidget(this);
  outer->addWidget(_stack);

  // ---- The placeholder: opening, or missing.
  _placeholder = new Surface(true);
  auto* holder = new QVBoxLayout(_placeholder);
  holder->addStretch(1);
  _placeholderTitle = new TextLabel(
      {}, [](const QuorvelType& type) { return type.titleLarge(); }, _placeholder);
  _placeholderTitle->setAlignment(Qt::AlignHCenter);
  _placeholderText = new TextLabel(
      {}, [](const QuorvelType& type) { return type.sans(13, {.colour = type.tokens().inkMeta}); },
      _placeholder);
  _placeholderText->setAlignment(Qt::AlignHCenter);
  _placeholderText->setWrap(true);
  // The callbacks capture this guarded pointer and not this, since an action such as close may
  // lead the host to delete the editor.
  const QPointer<NoteEditor> self(this);
  _placeholderClose = new DButton(QStringLiteral("Close note"), [self] {
    if (self && self->_actions.close) self->_actions.close();
  });
  _placeholderClose->setVariant(DButtonVariant::secondary);
  _placeholderClose->setHeight(32);
  holder->addWidget(_placeholderTitle);
  holder->addWidget(_placeholderText);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(_placeholderClose);
  closeRow->addStretch(1);
  holder->addLayout(closeRow);
  holder->addStretch(1);
  _stack->addWidget(_placeholder);

  // ---- The pane.
  _pane = new Page;
  auto* column = new QVBoxLayout(_pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new Surface(false, _pane);
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(14, 6, 8, 7);
  topRow->setSpacing(6);
  _where = new TextLabel({}, micro, top);
  _where->setWrap(false);
  _where->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _where->setMaxLines(1);
  topRow->addWidget(_where, 1);
  _status = new TextLabel({}, {}, top);
  _status->setWrap(false);
  _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  topRow->addWidget(_status);
  // The note is looked up at the click, as the open one may have changed since the button was
  // made. The task is started detached because a click handler cannot wait for it.
  _pin = new DIconButton(icons::pin, QStringLiteral("Pin note"), [self] {
    if (self && self->_notes.openNote()) startDetached(self->_notes.togglePinned(*self->_notes.openNote()));
  });
  _delete = new DIconButton(icons::trash2, QStringLiteral("Delete note"), [self] {
    if (self && self->_notes.openNote()) startDetached(self->deleteOpen(*self->_notes.openNote()));
  });
  auto* close = new DIconButton(icons::x, QStringLiteral("Close note"), [self] {
    if (self && self->_actions.close) self->_actions.close();
  });
  for (DIconButton* button : {_pin, _delete, close}) topRow->addWidget(button);
  column->addWidget(top);

  auto* bar = new Surface(true, _pane);
  bar->setFixedHeight(42);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(14, 0, 14, 0);
  barRow->setSpacing(4);
  _rich = new DButton(QStringLiteral("Rich"), [self] {
    if (self) self->setMode(QStringLiteral("rich"));
  });
  _markdown = new DButton(QStringLiteral("Markdown"), [self] {
    if (self) self->setMode(QStringLiteral("markdown"));
  });
  _write = new DButton(QStringLiteral("Write"), [self] {
    if (self) self->setPreviewTab(false);
  });
  _previewButton = new DButton(QStringLiteral("Preview"), [self] {
    if (self) self->setPreviewTab(true);
  });
  for (DButton* button : {_rich, _markdown, _write, _previewButton}) {
    button->setHeight(26);
    barRow->addWidget(button);
  }
  barRow->addStretch(1);
  auto* hint = new TextLabel(
      QStringLiteral("TYPE [[ TO LINK"), [](const QuorvelType& type) { return type.mono(10); }, bar);
  hint->setToolTip(QStringLiteral("Type [[ to link a paper or note"));
  hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  barRow->addWidget(hint);
  column->addWidget(bar);

  _banner = new Box(&QuorvelTokens::dangerTint, &QuorvelTokens::dangerBorder, 8, _pane);
  auto* bannerRow = new QHBoxLayout(_banner);
  bannerRow->setContentsMargins(12, 8, 8, 8);
  auto* bannerText = new TextLabel(
      QStringLiteral("This note changed on another device while you were editing. Keep both, or keep the "
                     "newest and overwrite it with what you have here."),
      [](const QuorvelType& type) { return type.sans(12.5, {.colour = type.tokens().dangerInk}); }, _banner);
  bannerText->setWrap(true);
  bannerRow->addWidget(bannerText, 1);
  auto* keepBoth = new DButton(QStringLiteral("Keep both"), [self] {
    if (self) startDetached(self->_notes.keepBoth());
  });
  keepBoth->setVariant(DButtonVariant::secondary);
  auto* keepNewest = new DButton(QStringLiteral("Keep newest"), [self] {
    if (self) startDetached(self->_notes.keepNewest());
  });
  keepNewest->setVariant(DButtonVariant::danger);
  for (DButton* button : {keepBoth, keepNewest}) {
    button->setHeight(28);
    bannerRow->addWidget(button);
  }
  // The banner gets a holder of its own for the outer margins. Adding it to the holder's layout
  // also makes the holder its parent, and refresh hides that parent, so the 10 pixels above the
  // banner go with it.
  auto* bannerHolder = new QWidget(_pane);
  auto* bannerInset = new QVBoxLayout(bannerHolder);
  bannerInset->setContentsMargins(26, 10, 26, 0);
  bannerInset->addWidget(_banner);
  _banner->setObjectName(QStringLiteral("note-conflict-banner"));
  column->addWidget(bannerHolder);

  auto* scroll = new QScrollArea(_pane);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new Page;
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(26, 22, 26, 26);
  auto* sheet = new QWidget(content);
  // Keeps the lines readable by holding the text to 640 pixels however wide the pane gets.
  sheet->setMaximumWidth(640);
  centre->addStretch(0);
  centre->addWidget(sheet, 1);
  centre->addStretch(0);
  auto* sheetColumn = new QVBoxLayout(sheet);
  sheetColumn->setContentsMargins(0, 0, 0, 0);
  sheetColumn->setSpacing(0);

  _title = new DTextField(DTextField::Options{.hint = QStringLiteral("Untitled note"),
                                              .height = 44,
                                              .fontSize = 22,
                                              .strongBorder = false,
                                              .bare = true,
                                              .maxLength = 240,
                                              .semanticLabel = QStringLiteral("Note title")},
                          sheet);
  _title->setObjectName(QStringLiteral("notes-title"));
  // Text put in by seed also ends up in this field, so the flag keeps it from going back to the
  // controller as an edit.
  _title->setOnChanged([self](const QString& text) {
    if (self && !self->_seeding) self->_notes.setTitle(text);
  });
  sheetColumn->addWidget(_title);
  sheetColumn->addSpacing(15);
  _chips = new QWidget(sheet);
  _chipRows = new QVBoxLayout(_chips);
  _chipRows->setContentsMargins(0, 0, 0, 0);
  _chipRows->setSpacing(8);
  sheetColumn->addWidget(_chips);
  sheetColumn->addSpacing(23);
  sheetColumn->addWidget(rule(sheet));
  sheetColumn->addSpacing(19);
  _assetsNotice =
      new TextLabel(QStringLiteral("This note has inline images. Use Markdown to edit safely. Upload "
                                   "images in the web editor."),
                    muted12, sheet);
  _assetsNotice->setWrap(true);
  sheetColumn->addWidget(_assetsNotice);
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
    // Pasted formatting is dropped, so the plain text read from the field is the whole of what the
    // user sees.
    edit->setAcceptRichText(false);
    connect(edit, &QTextEdit::cursorPositionChanged, this, [self] {
      // Nothing to follow unless the picker is open in Markdown. While _seeding is up the caret
      // moves because code has set the text, and the query must not follow it.
      if (!self || self->_seeding || self->_notes.mode() != QStringLiteral("markdown") ||
          !self->_notes.linkPickerOpen())
        return;
      // A caret move, not an edit: the picker follows the query at the caret.
      QTextEdit* field = self->_body->textEdit();
      // Typing moves the caret as well, and then the field is ahead of the draft. That case is
      // left to bodyEdited, which passes the text and the caret together.
      if (field->toPlainText() != self->_notes.draftBody()) return;
      const QTextCursor cursor = field->textCursor();
      // A selection has no single place where a link is being typed, so the query is dropped.
      if (cursor.hasSelection()) {
        self->_notes.followLinkQuery(std::nullopt);
        return;
      }
      const auto query = openWikiLinkQuery(field->toPlainText(), cursor.position());
      if (!query) {
        self->_notes.followLinkQuery(std::nullopt);
        return;
      }
      self->_notes.followLinkQuery(query->first, query->second);
    });
  }
  _body->setOnChanged([self](const QString&) {
    if (self && !self->_seeding) self->bodyEdited();
  });
  sheetColumn->addWidget(_body);
  _preview = new QuorvelMarkdown(
      {}, {},
      [self](const QString& kind, const QString& id) {
        if (!self) return;
        // Paper ids must be whole numbers: "12" opens paper 12, while "12a" fails to parse and
        // does nothing. Links of other kinds go to openNote with the id as text.
        if (kind == QStringLiteral("paper")) {
          bool ok = false;
          const qint64 paper = id.toLongLong(&ok);
          if (ok && self->_actions.openPaper) self->_actions.openPaper(paper);
        } else if (self->_actions.openNote) {
          self->_actions.openNote(id);
        }
      },
      true, {}, sheet);
  sheetColumn->addWidget(_preview);
  _empty = new TextLabel({}, muted12, sheet);
  sheetColumn->addWidget(_empty);
  sheetColumn->addSpacing(11);
  _words = new TextLabel({}, muted12, sheet);
  sheetColumn->addWidget(_words);
  sheetColumn->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
  // The picker is a child of the pane but in none of its layouts, so it floats over the content.
  // placePicker gives it its geometry.
  _picker = new Box(&QuorvelTokens::surface, &QuorvelTokens::borderStrong, 12, _pane);
  _picker->setObjectName(QStringLiteral("note-link-picker"));
  _pickerRows = new QVBoxLayout(_picker);
  _pickerRows->setContentsMargins(8, 8, 8, 8);
  _pickerRows->setSpacing(2);
  _picker->hide();
  _stack->addWidget(_pane);
}

// Brings the picker in line with the controller: hidden unless it is open in Markdown mode, and
// its rows made again only when the targets have changed.
void NoteEditor::rebuildPicker() {
  const bool open = _notes.linkPickerOpen() && _notes.mode() == QStringLiteral("markdown");
  if (!open) {
    _picker->hide();
    // Clearing the key makes the next opening build its rows afresh.
    _shownTargets.clear();
    return;
  }
  // A key of what the rows show. It starts with "open" so that an open picker without targets
  // still differs from the empty key of a closed one, and gets its "No matching" line.
  QString shown = QStringLiteral("open");
  for (const NoteLinkTarget& target : _notes.linkTargets())
    shown += u'\n' + target.kind + u':' + target.id + u'|' + target.title;
  if (shown != _shownTargets) {
    _shownTargets = shown;
    while (QLayoutItem* item = _pickerRows->takeAt(0)) {
      if (QWidget* widget = item->widget()) {
        // deleteLater leaves the old row alive until the event loop runs again, so it is hidden
        // now to keep it from showing among the new ones.
        widget->hide();
        widget->deleteLater();
      }
      delete item;
    }
    _pickerRows->addWidget(new TextLabel(QStringLiteral("Link a paper or note"), micro, _picker));
    if (_notes.linkTargets().isEmpty())
      _pickerRows->addWidget(new TextLabel(QStringLiteral("No matching papers or notes."), muted12, _picker));
    const QPointer<NoteEditor> self(this);
    int rows = 0;
    for (const NoteLinkTarget& target : _notes.linkTargets()) {
      // At most eight rows: the ninth target ends the loop.
      if (++rows > 8) break;
      // The handler holds its own copy of the target, as the controller's list may have changed by
      // the time of the click. A target without a title is shown by its id.
      auto* row = new DButton(target.title.isEmpty() ? target.id : target.title, [self, target] {
        if (self) self->insertLink(target);
      });
      row->setVariant(DButtonVariant::ghost);
      row->setIcon(target.kind == QStringLiteral("note") ? icons::stickyNote : icons::fileText);
      if (!target.detail.isEmpty()) row->setToolTip(plainToolTip(target.detail));
      _pickerRows->addWidget(row);
    }
  }
  // Shown before it is placed, because placePicker returns early for a picker that is not visible.
  _picker->show();
  _picker->raise();
  placePicker();
}

// Centres the picker 32 pixels above the pane's bottom edge. In a 500 by 600 pane, with a height
// hint of 200, it is 360 wide at x = 70 and y = 368. A pane 300 wide leaves 284, with 8 on each
// side.
void NoteEditor::placePicker() {
  if (!_picker || !_picker->isVisible()) return;
  const int width = std::min(360, _pane->width() - 16);
  const int height = std::min(300, _picker->sizeHint().height());
  _picker->setGeometry((_pane->width() - width) / 2, _pane->height() - 32 - height, width, height);
}

void NoteEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout moves the picker, so it is placed again whenever the editor changes size.
  placePicker();
}

// Replaces the text from the link's anchor up to the caret with the finished link. In "See [[dee
// now", with the anchor at 4 and the caret at 9, "See " and " now" stay and the link goes between
// them.
void NoteEditor::insertLink(const NoteLinkTarget& target) {
  QTextEdit* edit = _body->textEdit();
  // A closed picker may leave its last anchor behind: only an open one
  // names the "[[" being typed.
  const std::optional<int> anchor = _notes.linkPickerOpen() ? _notes.linkAnchor() : std::nullopt;
  if (edit && anchor) {
    const QString text = edit->toPlainText();
    const int caret = edit->textCursor().position();
    // The anchor comes from the controller and the caret from the field, so they are checked
    // against each other and the text before cutting. If they do not fit, nothing is inserted and
    // the picker just closes.
    if (caret >= 0 && caret <= text.size() && caret >= *anchor && *anchor >= 0) {
      const QString link = target.toWikiLink();
      const QString next = text.left(*anchor) + link + text.mid(caret);
      // Setting the text and then the caret would set off the edit and caret callbacks halfway
      // through. They are held back, and the finished text goes to the controller once, through
      // setBody.
      _seeding = true;
      _body->setText(next);
      QTextCursor cursor = edit->textCursor();
      // The caret goes right behind the link, so typing carries on from there.
      cursor.setPosition(*anchor + int(link.size()));
      edit->setTextCursor(cursor);
      _seeding = false;
      _notes.setBody(next);
    }
  }
  _notes.closeLinkPicker();
  if (edit) edit->setFocus(Qt::OtherFocusReason);
}

bool NoteEditor::showsNote() const {
  // Both the open id and the id of the note held must be this editor's. If they differ, the pane
  // would show one note under another's name.
  return _notes.openNote() && _notes.openId() == _noteId && _notes.openNote()->id() == _noteId;
}

void NoteEditor::setFolderLabel(const QString& label) {
  if (label == _folderLabel) return;
  _folderLabel = label;
  refresh();
}

// Reads everything anew from the controller and can be called at any time after build. Without the
// right note it shows the placeholder and stops there.
void NoteEditor::refresh() {
  if (!showsNote()) {
    // A note being made is never missing: it waits for its id.
    const bool missing = _noteId != QStringLiteral("new") && _notes.error().has_value() &&
                         !_notes.loading() && _notes.opening() == 0;
    // Anything short of missing reads as still opening: no error reported, a load or an opening
    // under way, or a new note without its id.
    _placeholderTitle->setText(missing ? QStringLiteral("This note is no longer available")
                                       : QStringLiteral("Opening note…"));
    _placeholderText->setText(
        missing ? QStringLiteral("It may have been deleted, or it is private to someone else.") : QString());
    _placeholderText->setVisible(missing);
    _placeholderClose->setVisible(missing);
    _stack->setCurrentWidget(_placeholder);
    _picker->hide();
    return;
  }
  // A copy, so the rest of the refresh works on one state of the note.
  const ProjectNote note = *_notes.openNote();
  seed(note);
  const bool editable = _notes.canEdit(note);
  const bool markdown = _notes.mode() == QStringLiteral("markdown");
  const bool hasAssets = _notes.draftBody().contains(kAssetScheme);

  _where->setText(QStringLiteral("Note · ") + _folderLabel);
  const NoteStatusText status = noteStatusText(note, _notes.saveStatus(), QDateTime::currentDateTime());
  _status->setText(status.text);
  // Takes only the tone into the style function, and the colour is looked up in the tokens of the
  // type it is called with.
  _status->setStyle([tone = status.tone](const QuorvelType& type) {
    const QuorvelTokens& colours = type.tokens();
    const QColor colour = tone == NoteStatusText::Tone::warning   ? colours.warning
                          : tone == NoteStatusText::Tone::success ? colours.success
                                                                  : colours.inkMeta;
    return type.mono(10, {.colour = colour, .letterSpacing = 0.06, .weight = 600});
  });
  _pin->setVisible(editable);
  _pin->setToolTip(note.isPinned() ? QStringLiteral("Unpin note") : QStringLiteral("Pin note"));
  _delete->setVisible(editable);

  _rich->setVariant(markdown ? DButtonVariant::ghost : DButtonVariant::primary);
  _markdown->setVariant(markdown ? DButtonVariant::primary : DButtonVariant::ghost);
  _write->setVisible(markdown);
  _previewButton->setVisible(markdown);
  _write->setVariant(_previewTab ? DButtonVariant::ghost : DButtonVariant::subtle);
  _previewButton->setVariant(_previewTab ? DButtonVariant::subtle : DButtonVariant::ghost);
  // Hides the holder around the banner and not just the banner, so its margins take no room.
  _banner->parentWidget()->setVisible(_notes.conflict().has_value());

  if (QLineEdit* line = _title->lineEdit()) line->setReadOnly(!editable);
  if (QTextEdit* edit = _body->textEdit()) edit->setReadOnly(!editable);
  rebuildChips(note, editable);

  // Exactly one of the body field, the preview and the empty line is visible: the field while
  // writing, otherwise the preview, or the empty line if the draft is blank.
  const bool writing = markdown && !_previewTab;
  const bool blank = _notes.draftBody().trimmed().isEmpty();
  _assetsNotice->setVisible(hasAssets && !markdown && editable);
  _body->setVisible(writing);
  _preview->setVisible(!writing && !blank);
  if (!writing && !blank) _preview->setMarkdown(_notes.draftBody(), note.links());
  _empty->setVisible(!writing && blank);
  _empty->setText(editable ? QStringLiteral("Empty note. Switch to Rich or Markdown to write it.")
                           : QStringLiteral("Empty note."));
  _words->setText(noteWordCountText(_notes.draftBody()));
  _stack->setCurrentWidget(_pane);
  // Comes after the pane is made current, since the picker is a child of the pane and cannot be
  // visible or placed while the placeholder is in front.
  rebuildPicker();
}

// Copies the controller's draft into the fields when noteSeedWanted allows it, and remembers the
// note so that the next refresh can tell whether anything is new.
void NoteEditor::seed(const ProjectNote& note) {
  if (!noteSeedWanted(_seeded, note, _notes.opening(), _notes.saveStatus())) return;
  _seeded = note;
  _seeding = true;
  // Text that is already equal is not set again, so the field is left undisturbed.
  if (_body->text() != _notes.draftBody()) _body->setText(_notes.draftBody());
  if (_title->text() != _notes.draftTitle()) _title->setText(_notes.draftTitle());
  _seeding = false;
}

void NoteEditor::bodyEdited() {
  QTextEdit* edit = _body->textEdit();
  if (!edit) return;
  // The caret goes along with the text so that the controller can tell which link, if any, is
  // being typed at that spot.
  _notes.onBodyChanged(edit->toPlainText(), edit->textCursor().position());
}

QString NoteEditor::statusText() const { return _status->text(); }

QString NoteEditor::wordCountText() const { return _words->text(); }

void NoteEditor::setPreviewTab(bool preview) {
  if (_previewTab == preview) return;
  _previewTab = preview;
  refresh();
}

void NoteEditor::setMode(const QString& mode) {
  if (mode == _notes.mode()) return;
  // seed may have held back a newer draft, so the field is brought level before it can be typed
  // in. Otherwise the first key press would send the old text back as the draft.
  if (mode == QStringLiteral("markdown") && _body->text() != _notes.draftBody()) {
    _seeding = true;
    _body->setText(_notes.draftBody());
    _seeding = false;
  }
  // The picker belongs to the text field being left or entered, so a change of mode closes it.
  _notes.closeLinkPicker();
  _notes.setMode(mode);
  if (_actions.rememberMode) _actions.rememberMode(mode);
  refresh();
}

void NoteEditor::keyPressEvent(QKeyEvent* event) {
  // Escape closes an open picker and goes no further, so a parent does not also act on it. With
  // the picker closed the key takes its usual way.
  if (event->key() == Qt::Key_Escape && _notes.linkPickerOpen()) {
    _notes.closeLinkPicker();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void NoteEditor::rebuildChips(const ProjectNote& note, bool editable) {
  // Papers first, then tags; made again only when what they show changes,
  // so the tag field keeps its focus while the pane refreshes.
  struct Chip {
    qint64 id;
    QString title;
    int highlights;
    // True for the note's own paper and for links made by hand, which get a remove button. Papers
    // known only from the text do not.
    bool removable;
  };
  QList<Chip> papers;
  // Prefers the title stored with the note's own link and asks the controller only when there is
  // no such link.
  const auto titleOf = [&](qint64 id) {
    for (const NoteLink& link : note.links())
      if (link.kind() == QStringLiteral("paper") && link.id() == QString::number(id)) return link.title();
    return _notes.paperTitleFor(id);
  };
  // Keeps one chip for each paper. The first one added sets title and count, and a later one can
  // only make it removable. Paper 7, cited with 2 highlights and then linked by hand, ends as one
  // removable chip with count 2.
  const auto merge = [&](const Chip& chip) {
    for (Chip& kept : papers) {
      if (kept.id != chip.id) continue;
      if (chip.removable && !kept.removable) kept.removable = true;
      return;
    }
    papers.append(chip);
  };
  const auto citedCount = [&](qint64 id) {
    int count = 0;
    for (const NoteCitation& citation : note.citations())
      if (citation.fileId() == id) ++count;
    return count;
  };
  // The order of these three steps is the order of the chips and decides whose title and count are
  // kept: the note's own paper, then the cited papers, then the links.
  if (note.fileId())
    merge({*note.fileId(), titleOf(*note.fileId()), _notes.highlightsLinkedFor(*note.fileId()), true});
  for (qint64 id : note.citedFileIds()) merge({id, titleOf(id), citedCount(id), false});
  for (const NoteLink& link : note.links()) {
    bool ok = false;
    const qint64 id = link.id().toLongLong(&ok);
    // A link whose id is not a whole number cannot name a paper and is passed over.
    if (link.kind() == QStringLiteral("paper") && ok)
      merge({id, link.title(), 0, link.origin() == QStringLiteral("manual")});
  }
  // A key of all that the rows show. An editable note with no tag field open, paper 7 "Deep nets"
  // with 2 highlights and removable, and the tag vision gives "1|0|p7:Deep nets:2:1|tvision".
  // Anything new shown in the rows has to go in here too, or a change to it will not appear.
  QString shown = QString::number(int(editable)) + u'|' + QString::number(int(_addingTag));
  for (const Chip& chip : papers)
    shown +=
        QStringLiteral("|p%1:%2:%3:%4").arg(chip.id).arg(chip.title).arg(chip.highlights).arg(chip.removable);
  for (const QString& tag : _notes.draftTags()) shown += QStringLiteral("|t") + tag;
  if (shown == _shownChips) return;
  _shownChips = shown;
  while (QLayoutItem* item = _chipRows->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // The rebuild can start from a callback of the tag field or the add button, so the old
      // widgets are deleted only once that callback has returned.
      widget->deleteLater();
    }
    delete item;
  }
  const QPointer<NoteEditor> self(this);
  auto* linksRow = new QWidget(_chips);
  auto* links = new QHBoxLayout(linksRow);
  links->setContentsMargins(0, 0, 0, 0);
  links->setSpacing(6);
  links->addWidget(new TextLabel(QStringLiteral("Links"), micro, linksRow));
  for (const Chip& chip : papers) {
    auto* button = new DButton(chip.title, [self, id = chip.id] {
      if (self && self->_actions.openPaper) self->_actions.openPaper(id);
    });
    button->setVariant(DButtonVariant::subtle);
    button->setHeight(26);
    button->setIcon(icons::fileText);
    // The count of quoted highlights wins over the other two texts: 1 gives "Open paper · 1
    // highlight quoted", and 2 gives "highlights".
    button->setToolTip(plainToolTip(
        chip.highlights != 0
            ? QStringLiteral("Open paper · %1 %2 quoted")
                  .arg(chip.highlights)
                  .arg(chip.highlights == 1 ? QStringLiteral("highlight") : QStringLiteral("highlights"))
        : chip.removable ? QStringLiteral("Open paper")
                         : QStringLiteral("Open paper · linked in the text")));
    links->addWidget(button);
    if (editable && chip.removable) {
      links->addWidget(new DIconButton(icons::x, QStringLiteral("Remove link"), [self, id = chip.id] {
        if (self) startDetached(self->_notes.unlinkPaper(id));
      }));
    }
  }
  if (!editable && papers.isEmpty())
    links->addWidget(new TextLabel(QStringLiteral("No linked papers."), muted12));
  links->addStretch(1);
  _chipRows->addWidget(linksRow);

  auto* tagsRow = new QWidget(_chips);
  auto* tags = new QHBoxLayout(tagsRow);
  tags->setContentsMargins(0, 0, 0, 0);
  tags->setSpacing(6);
  tags->addWidget(new TextLabel(QStringLiteral("Tags"), micro, tagsRow));
  for (const QString& tag : _notes.draftTags()) {
    auto* chip = new DTagChip(tag, std::nullopt, tagsRow);
    if (editable) {
      chip->setOnRemove(
          [self, tag] {
            if (self) startDetached(self->_notes.removeTag(tag));
          },
          QStringLiteral("Remove tag ") + tag);
    }
    tags->addWidget(chip);
  }
  // The tag row ends in one of three ways: the input field while a tag is being added, the button
  // that opens it, or, for a reader of a note without tags, a line saying so.
  if (editable && _addingTag) {
    auto* field = new DTextField(
        DTextField::Options{
            .hint = QStringLiteral("New tag"), .height = 24, .fontSize = 11, .autofocus = true},
        tagsRow);
    field->setObjectName(QStringLiteral("notes-tag-input"));
    field->setFixedWidth(112);
    field->setOnSubmitted([self](const QString& text) {
      if (!self) return;
      // Tags are stored trimmed and in lower case, so " Vision " is added as "vision". An empty
      // entry or a tag already there just closes the field.
      const QString tag = text.trimmed().toLower();
      // Lowered before the refresh below, which then puts the button back in place of the field.
      self->_addingTag = false;
      if (!tag.isEmpty() && !self->_notes.draftTags().contains(tag)) startDetached(self->_notes.addTag(tag));
      self->refresh();
    });
    tags->addWidget(field);
  } else if (editable) {
    auto* add = new DButton(QStringLiteral("Tag"), [self] {
      if (!self) return;
      self->_addingTag = true;
      self->refresh();
    });
    add->setVariant(DButtonVariant::ghost);
    add->setIcon(icons::plus);
    add->setHeight(22);
    add->setToolTip(QStringLiteral("Add tag"));
    tags->addWidget(add);
  } else if (_notes.draftTags().isEmpty()) {
    tags->addWidget(new TextLabel(QStringLiteral("No tags."), muted12));
  }
  tags->addStretch(1);
  _chipRows->addWidget(tagsRow);
}

// Takes the note by value: the coroutine goes on after the caller has returned, and by then the
// controller may hold another note or none.
QCoro::Task<> NoteEditor::deleteOpen(ProjectNote note) {
  const OwnerGuard guard(this);
  bool confirmed = true;
  // Without a confirmDelete action the deletion goes ahead unasked.
  if (_actions.confirmDelete) {
    auto asking = _actions.confirmDelete(this);
    confirmed = co_await std::move(asking);
  }
  // The editor may have been deleted while the question was open, so the guard is asked before any
  // member is used again. The same holds after the deletion below.
  if (!guard.alive() || !confirmed) co_return;
  co_await _notes.deleteNote(note);
  if (!guard.alive()) co_return;
  // The host is told only when this note is no longer the open one. If it is still open after the
  // call, the editor stays as it is.
  if (!_notes.openNote() || _notes.openNote()->id() != note.id()) {
    if (_actions.deleted) _actions.deleted();
  }
}

}  // namespace quorvel
