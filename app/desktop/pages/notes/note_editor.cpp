#include "desktop/pages/notes/note_editor.h"

#include <QDateTime>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/format_icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/pages/notes/note_rich_editor.h"
#include "desktop/pages/paper_detail/note_paper_picker.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "desktop/widgets/text_prompt.h"
#include "features/notes/notes_controller.h"
#include "features/paper/paper_text_format.h"
#include "models/safe_href.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/markdown_view.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

const QString kSaved = QStringLiteral("SAVED");
const QString kSaving = QStringLiteral("SAVING");
const QString kUnsaved = QStringLiteral("UNSAVED");
const QString kAssetScheme = QStringLiteral("quorvel://note-asset/");

QuorvelTextStyle micro(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkSecondary, .height = 1.25, .weight = 600});
}

QuorvelTextStyle muted12(const QuorvelType& type) { return type.sans(12, {.colour = type.tokens().inkMeta}); }

// A hairline in the theme's border colour.
class Rule : public KitWidget {
 public:
  Rule(QSize size, QWidget* parent) : KitWidget(parent) {
    if (size.width() > 0) setFixedWidth(size.width());
    setFixedHeight(size.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().border);
  }
};

QWidget* sheetRule(QWidget* parent) { return new Rule(QSize(0, 1), parent); }

// The bytes of a note image for the rendered body.
QCoro::Task<QByteArray> notesAsset(QPointer<NotesController> notes, QString id) {
  if (!notes) throw std::runtime_error("The note is closed.");
  co_return co_await notes->noteAsset(std::move(id));
}

// The project's writings for the draft picker; none once the notes went.
QCoro::Task<QList<WritingSummary>> notesDrafts(QPointer<NotesController> notes) {
  if (!notes) co_return {};
  co_return co_await notes->drafts();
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
    painter.fillRect(QRect(0, height() - 1, width(), 1), colours.border);
  }

 private:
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
  QColor QuorvelTokens::*_fill;
  QColor QuorvelTokens::*_border;
  double _radius;
};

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

QList<ProjectNote> notesInView(const QList<ProjectNote>& notes, std::optional<qint64> folderId,
                               bool plainScope, bool filtering, const QString& search) {
  if (filtering || !plainScope) return {};
  const QString query = search.trimmed().toLower();
  QList<ProjectNote> out;
  for (const ProjectNote& note : notes) {
    if (note.folderId() != folderId) continue;
    if (!query.isEmpty()) {
      const std::optional<QString> own = note.title();
      const QString title = own && !own->trimmed().isEmpty() ? *own : note.displayTitle();
      if (!(title + u' ' + note.bodyMd()).toLower().contains(query)) continue;
    }
    out.append(note);
  }
  static const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
  std::stable_sort(out.begin(), out.end(), [](const ProjectNote& a, const ProjectNote& b) {
    if (a.isPinned() != b.isPinned()) return a.isPinned();
    return a.updatedAt().value_or(epoch) > b.updatedAt().value_or(epoch);
  });
  return out;
}

int noteWordCount(const QString& markdown) {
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
  out += text.mid(at);
  const QString trimmed = out.trimmed();
  if (trimmed.isEmpty()) return 0;
  static const QRegularExpression space(QStringLiteral(R"(\s+)"));
  return int(trimmed.split(space).size());
}

QString noteWordCountText(const QString& markdown) {
  const int count = noteWordCount(markdown);
  return QString::number(count) + (count == 1 ? QStringLiteral(" WORD") : QStringLiteral(" WORDS"));
}

NoteStatusText noteStatusText(const ProjectNote& note, const QString& saveStatus, const QDateTime& now,
                              bool savedLocally) {
  const Json* raw = note.raw() ? note.raw().get() : nullptr;
  if (raw && raw->contains("is_mine") && (*raw)["is_mine"].is_boolean() && !(*raw)["is_mine"].get<bool>())
    return {QStringLiteral("SHARED BY ") + note.authorName().toUpper(), NoteStatusText::Tone::muted};
  if (saveStatus == kSaving) return {QStringLiteral("SAVING…"), NoteStatusText::Tone::muted};
  if (saveStatus == kUnsaved) return {kUnsaved, NoteStatusText::Tone::warning};
  if (savedLocally)
    return {QStringLiteral("SAVED ON THIS COMPUTER · SENDS WHEN ONLINE"), NoteStatusText::Tone::warning};
  return {QStringLiteral("SAVED · ") + timeAgo(note.updatedAt(), now).toUpper(),
          NoteStatusText::Tone::success};
}

bool noteSeedWanted(const std::optional<ProjectNote>& seeded, const ProjectNote& note, int opening,
                    const QString& saveStatus) {
  if (!seeded) return true;
  if (seeded->raw() == note.raw() && seeded->id() == note.id()) return false;
  if (seeded->id() == note.id()) return opening == 0 && saveStatus == kSaved;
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
  _editorController = new PlainEditorController(this);
  build();
  refresh();
}

NoteEditor::~NoteEditor() {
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
  buildPlaceholder();

  // The pane: its top bar, the mode bar, the conflict banner and the body's
  // two layouts, with the link picker over them.
  _pane = new Page;
  auto* column = new QVBoxLayout(_pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  buildTopBar(column);
  buildModeBar(column);
  buildConflictBanner(column);
  // Two layouts share the header and the word count: the scroll layout
  // (Markdown, rendered or read-only notes) scrolls them with the body; the
  // rich layout keeps the header above the block editor, which scrolls
  // itself.
  _pages = new QStackedWidget(_pane);
  column->addWidget(_pages, 1);

  buildScrollPage();
  buildRichPage();
  buildPicker();
  _stack->addWidget(_pane);
}

// Opening, or missing.
void NoteEditor::buildPlaceholder() {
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
  _placeholderClose = new DButton(QStringLiteral("Close note"), guardCallback(this, [this] {
                                    if (_actions.close) _actions.close();
                                  }));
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
}

// Where the note lives, its status and its own buttons.
void NoteEditor::buildTopBar(QVBoxLayout* column) {
  auto* top = new Surface(false, _pane);
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(14, 6, 8, 7);
  topRow->setSpacing(6);
  _where = new TextLabel({}, micro, top);
  _where->setWrap(false);
  _where->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _where->setMaxLines(1);
  topRow->addWidget(_where, 1);
  _folderButton = new DButton({}, guardCallback(this, [this] {
                                if (_folderButton) _folderMenu->toggle(_folderButton);
                              }));
  _folderButton->setObjectName(QStringLiteral("note-folder-menu"));
  _folderButton->setVariant(DButtonVariant::ghost);
  _folderButton->setTrailingIcon(icons::chevronDown);
  _folderButton->setHeight(26);
  _folderButton->setFontSize(12);
  _folderButton->setForeground(&QuorvelTokens::inkSecondary);
  _folderButton->setTooltip(QStringLiteral("Move this note to another folder"));
  _folderButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  topRow->addWidget(_folderButton);
  topRow->addStretch(1);
  _status = new TextLabel({}, {}, top);
  _status->setWrap(false);
  _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  topRow->addWidget(_status);
  buildTopControls(top, topRow);
  _pin = new DIconButton(icons::pin, QStringLiteral("Pin note"), guardCallback(this, [this] {
                           if (_notes.openNote()) startDetached(_notes.togglePinned(*_notes.openNote()));
                         }));
  _delete = new DIconButton(icons::trash2, QStringLiteral("Delete note"), guardCallback(this, [this] {
                              if (_notes.openNote()) startDetached(deleteOpen(*_notes.openNote()));
                            }));
  auto* close = new DIconButton(icons::x, QStringLiteral("Close note"), guardCallback(this, [this] {
                                  if (_actions.close) _actions.close();
                                }));
  for (DIconButton* button : {_pin, _delete, close}) {
    button->setButtonSize(28);
    button->setIconSize(15);
    topRow->addWidget(button);
  }
  column->addWidget(top);
}

// Rich or Markdown, Write or Preview, and the formatting buttons.
void NoteEditor::buildModeBar(QVBoxLayout* column) {
  auto* bar = new Surface(true, _pane);
  bar->setFixedHeight(42);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(14, 0, 14, 0);
  barRow->setSpacing(4);
  _rich =
      new DButton(QStringLiteral("Rich"), guardCallback(this, [this] { setMode(QStringLiteral("rich")); }));
  _markdown = new DButton(QStringLiteral("Markdown"),
                          guardCallback(this, [this] { setMode(QStringLiteral("markdown")); }));
  _write = new DButton(QStringLiteral("Write"), guardCallback(this, [this] { setPreviewTab(false); }));
  _previewButton =
      new DButton(QStringLiteral("Preview"), guardCallback(this, [this] { setPreviewTab(true); }));
  for (DButton* button : {_rich, _markdown}) {
    button->setHeight(26);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    barRow->addWidget(button);
  }
  _modeSeparator = new Rule(QSize(1, 18), bar);
  barRow->addSpacing(4);
  barRow->addWidget(_modeSeparator);
  barRow->addSpacing(4);
  for (DButton* button : {_write, _previewButton}) {
    button->setHeight(26);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    barRow->addWidget(button);
  }
  buildFormatting(bar, barRow);
  barRow->addStretch(1);
  auto* hint = new TextLabel(
      QStringLiteral("TYPE [[ TO LINK"), [](const QuorvelType& type) { return type.mono(10); }, bar);
  hint->setToolTip(QStringLiteral("Type [[ to link a paper or note"));
  hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The reminder gives way first when the bar is narrow.
  hint->setWrap(false);
  hint->setMaxLines(1);
  hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  hint->setMinimumWidth(0);
  barRow->addWidget(hint, 1);
  column->addWidget(bar);
}

// Shown when the note changed elsewhere while it was edited here.
void NoteEditor::buildConflictBanner(QVBoxLayout* column) {
  _banner = new Box(&QuorvelTokens::dangerTint, &QuorvelTokens::dangerBorder, 8, _pane);
  auto* bannerRow = new QHBoxLayout(_banner);
  bannerRow->setContentsMargins(12, 8, 8, 8);
  auto* bannerText = new TextLabel(
      QStringLiteral("This note changed on another device while you were editing. Keep both, or keep the "
                     "newest and overwrite it with what you have here."),
      [](const QuorvelType& type) { return type.sans(12.5, {.colour = type.tokens().dangerInk}); }, _banner);
  bannerText->setWrap(true);
  bannerRow->addWidget(bannerText, 1);
  auto* keepBoth = new DButton(QStringLiteral("Keep both"),
                               guardCallback(this, [this] { startDetached(_notes.keepBoth()); }));
  keepBoth->setVariant(DButtonVariant::secondary);
  auto* keepNewest = new DButton(QStringLiteral("Keep newest"),
                                 guardCallback(this, [this] { startDetached(_notes.keepNewest()); }));
  keepNewest->setVariant(DButtonVariant::danger);
  for (DButton* button : {keepBoth, keepNewest}) {
    button->setHeight(28);
    bannerRow->addWidget(button);
  }
  auto* bannerHolder = new QWidget(_pane);
  auto* bannerInset = new QVBoxLayout(bannerHolder);
  bannerInset->setContentsMargins(26, 10, 26, 0);
  bannerInset->addWidget(_banner);
  _banner->setObjectName(QStringLiteral("note-conflict-banner"));
  column->addWidget(bannerHolder);
}

// The Markdown, rendered and read-only layout: header and body scroll together.
void NoteEditor::buildScrollPage() {
  auto* scroll = new QScrollArea(_pages);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  _scrollPage = scroll;
  auto* content = new Page;
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(26, 22, 26, 26);
  auto* sheet = new QWidget(content);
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
  _sheetColumn->addWidget(sheetRule(sheet));
  _sheetColumn->addSpacing(19);
  _assetsNotice =
      new TextLabel(QStringLiteral("This note has inline images. Use Markdown to edit safely. Upload "
                                   "images in the web editor."),
                    muted12, sheet);
  _assetsNotice->setWrap(true);
  _sheetColumn->addWidget(_assetsNotice);
  buildBodyEditor(sheet);
  _sheetColumn->addWidget(_body);
  _preview = new QuorvelMarkdown(
      {}, {},
      guardCallback(this,
                    [this](const QString& kind, const QString& id) {
                      if (kind == QStringLiteral("paper")) {
                        bool ok = false;
                        const qint64 paper = id.toLongLong(&ok);
                        if (ok && _actions.openPaper) _actions.openPaper(paper);
                      } else if (_actions.openNote) {
                        _actions.openNote(id);
                      }
                    }),
      true, [notes = QPointer<NotesController>(&_notes)](const QString& id) { return notesAsset(notes, id); },
      sheet);
  _sheetColumn->addWidget(_preview);
  _empty = new TextLabel({}, muted12, sheet);
  _sheetColumn->addWidget(_empty);
  _sheetColumn->addSpacing(11);
  _words = new TextLabel({}, muted12, sheet);
  _sheetColumn->addWidget(_words);
  _sheetColumn->addStretch(1);
  scroll->setWidget(content);
  _pages->addWidget(_scrollPage);
}

// The rich layout: the header above the block editor, which scrolls itself.
// The title and the chips, which the rich layout moves above its editor.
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
    if (!_seeding) _notes.setTitle(text);
  }));
  headerColumn->addWidget(_title);
  headerColumn->addSpacing(15);
  _chips = new QWidget(_header);
  _chipRows = new QVBoxLayout(_chips);
  _chipRows->setContentsMargins(0, 0, 0, 0);
  _chipRows->setSpacing(8);
  headerColumn->addWidget(_chips);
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
    edit->setAcceptRichText(false);
    connect(edit, &QTextEdit::cursorPositionChanged, this, [this] {
      if (_seeding || _notes.mode() != QStringLiteral("markdown") || !_notes.linkPickerOpen()) return;
      // A caret move, not an edit: the picker follows the query at the caret.
      QTextEdit* field = _body->textEdit();
      if (field->toPlainText() != _notes.draftBody()) return;
      const QTextCursor cursor = field->textCursor();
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
    });
  }
  _body->setOnChanged(guardCallback(this, [this](const QString&) {
    if (!_seeding) bodyEdited();
  }));
}

void NoteEditor::buildRichPage() {
  _richPage = new Page;
  auto* richColumn = new QVBoxLayout(_richPage);
  richColumn->setContentsMargins(0, 0, 0, 0);
  richColumn->setSpacing(0);
  _headerScroll = new QScrollArea(_richPage);
  _headerScroll->setFrameShape(QFrame::NoFrame);
  _headerScroll->setWidgetResizable(true);
  _headerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* headerContent = new Page;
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
  richColumn->addWidget(sheetRule(_richPage));
  _richHolder = new QVBoxLayout;
  _richHolder->setContentsMargins(0, 0, 0, 0);
  richColumn->addLayout(_richHolder, 1);
  _richWords = new QVBoxLayout;
  _richWords->setContentsMargins(44, 8, 44, 10);
  richColumn->addLayout(_richWords);
  _pages->addWidget(_richPage);
}

void NoteEditor::buildPicker() {
  _picker = new Box(&QuorvelTokens::surface, &QuorvelTokens::borderStrong, 12, _pane);
  _picker->setObjectName(QStringLiteral("note-link-picker"));
  _pickerRows = new QVBoxLayout(_picker);
  _pickerRows->setContentsMargins(8, 8, 8, 8);
  _pickerRows->setSpacing(2);
  _picker->hide();
}

void NoteEditor::rebuildPicker() {
  const bool open = _notes.linkPickerOpen();
  if (!open) {
    _picker->hide();
    _shownTargets.clear();
    return;
  }
  QString shown = QStringLiteral("open");
  for (const NoteLinkTarget& target : _notes.linkTargets())
    shown += u'\n' + target.kind + u':' + target.id + u'|' + target.title;
  if (shown != _shownTargets) {
    _shownTargets = shown;
    while (QLayoutItem* item = _pickerRows->takeAt(0)) {
      if (QWidget* widget = item->widget()) {
        widget->hide();
        widget->deleteLater();
      }
      delete item;
    }
    _pickerRows->addWidget(new TextLabel(QStringLiteral("Link a paper or note"), micro, _picker));
    if (_notes.linkTargets().isEmpty())
      _pickerRows->addWidget(new TextLabel(QStringLiteral("No matching papers or notes."), muted12, _picker));
    int rows = 0;
    for (const NoteLinkTarget& target : _notes.linkTargets()) {
      if (++rows > 8) break;
      auto* row =
          new DButton(target.title.isEmpty() ? target.id : target.title, guardCallback(this, [this, target] {
                        if (_notes.mode() == QStringLiteral("markdown"))
                          insertLink(target);
                        else
                          insertRichLink(target);
                      }));
      row->setVariant(DButtonVariant::ghost);
      row->setIcon(target.kind == QStringLiteral("note") ? icons::stickyNote : icons::fileText);
      if (!target.detail.isEmpty()) row->setToolTip(plainToolTip(target.detail));
      _pickerRows->addWidget(row);
    }
  }
  _picker->show();
  _picker->raise();
  placePicker();
}

void NoteEditor::placePicker() {
  if (!_picker || !_picker->isVisible()) return;
  const int width = std::min(360, _pane->width() - 16);
  const int height = std::min(300, _picker->sizeHint().height());
  _picker->setGeometry((_pane->width() - width) / 2, _pane->height() - 32 - height, width, height);
}

void NoteEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePicker();
  fitHeader();
  placeVisibility();
}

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
      const QString next = text.left(*anchor) + link + text.mid(caret);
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

bool NoteEditor::showsNote() const {
  return _notes.openNote() && _notes.openId() == _noteId && _notes.openNote()->id() == _noteId;
}

void NoteEditor::setFolderLabel(const QString& label) {
  if (label == _folderLabel) return;
  _folderLabel = label;
  refresh();
}

void NoteEditor::refresh() {
  if (_closing) return;
  if (!showsNote()) {
    // A note being made is never missing: it waits for its id.
    const bool missing = _noteId != QStringLiteral("new") && _notes.error().has_value() &&
                         !_notes.loading() && _notes.opening() == 0;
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
  const ProjectNote note = *_notes.openNote();
  seed(note);
  const bool editable = _notes.canEdit(note);
  const bool markdown = _notes.mode() == QStringLiteral("markdown");
  const bool hasAssets = _notes.draftBody().contains(kAssetScheme);

  refreshTopControls(note, editable);
  const NoteStatusText status =
      noteStatusText(note, _notes.saveStatus(), QDateTime::currentDateTime(), _notes.savedLocally());
  _status->setText(status.text);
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
  _banner->parentWidget()->setVisible(_notes.conflict().has_value());

  if (QLineEdit* line = _title->lineEdit()) line->setReadOnly(!editable);
  if (QTextEdit* edit = _body->textEdit()) edit->setReadOnly(!editable);
  rebuildChips(note, editable);

  // The word count reads the whole body: counted again only when it changed.
  if (_countedText.isEmpty() || _countedBody != _notes.draftBody()) {
    _countedBody = _notes.draftBody();
    _countedText = noteWordCountText(_countedBody);
  }
  _words->setText(_countedText);

  const bool rich = !markdown && editable && !hasAssets;
  // Formatting runs only on an editable note without inline images.
  const bool formatting = !markdown && editable && !hasAssets;
  _modeSeparator->setVisible(markdown || formatting);
  _formatting->setVisible(formatting);
  placeHeader(rich);
  if (rich) {
    showRich(note);
  } else {
    dropRich();
    const bool writing = markdown && !_previewTab;
    const bool blank = _notes.draftBody().trimmed().isEmpty();
    _assetsNotice->setVisible(hasAssets && !markdown && editable);
    _body->setVisible(writing);
    _preview->setVisible(!writing && !blank);
    if (!writing && !blank) _preview->setMarkdown(_notes.draftBody(), note.links());
    _empty->setVisible(!writing && blank);
    _empty->setText(editable ? QStringLiteral("Empty note. Switch to Rich or Markdown to write it.")
                             : QStringLiteral("Empty note."));
  }
  refreshFormatting();
  _stack->setCurrentWidget(_pane);
  fitHeader();
  rebuildPicker();
}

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
  _header->show();
  _words->show();
  fitHeader();
}

void NoteEditor::fitHeader() {
  if (!_richLayout || !_headerScroll->widget()) return;
  // As tall as the header at the pane's width, but never more than two
  // fifths of the page.
  QWidget* content = _headerScroll->widget();
  if (content->layout()) content->layout()->activate();
  const int width = std::max(1, _pane->width());
  const int wanted =
      content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  const int page = _pages->height() > 0 ? _pages->height() : height();
  _headerScroll->setFixedHeight(std::max(0, std::min(wanted, int(page * 0.4))));
}

void NoteEditor::showRich(const ProjectNote& note) {
  const QString key = QStringLiteral("rich-") + _noteId;
  if (_richEditor && _richEditor->objectName() != key) dropRich();
  if (_richEditor) {
    _richEditor->setInputs(_noteId, _notes.draftBody(), note.links());
    return;
  }
  const QPointer<NotesController> notes(&_notes);
  NoteRichEditor::Actions actions;
  actions.changed = [notes](const QString& text) {
    if (notes) notes->setBody(text);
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

void NoteEditor::dropRich() {
  if (!_richEditor) return;
  NoteRichEditor* leaving = _richEditor;
  _richEditor = nullptr;
  leaving->flush();
  leaving->hide();
  leaving->deleteLater();
}

bool NoteEditor::dismissLinkPicker() {
  if (!_notes.linkPickerOpen()) return false;
  _notes.closeLinkPicker();
  return true;
}

void NoteEditor::insertRichLink(const NoteLinkTarget& target) {
  PlainEditor* editor = _editorController->editor();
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

QList<DMenuItem> NoteEditor::folderMenuItems(const QList<FolderRow>& rows, std::optional<qint64> current,
                                             std::function<void(std::optional<qint64>)> move) {
  QList<DMenuItem> items;
  DMenuItem root;
  root.label = QStringLiteral("All papers (no folder)");
  root.checked = !current.has_value();
  root.onSelected = [move] { move(std::nullopt); };
  items << root;
  items << DMenuItem::rule(QStringLiteral("Folders"));
  for (const FolderRow& row : rows) {
    DMenuItem item;
    item.label = QString(row.depth * 2, u' ') + row.node.name();
    item.checked = current == row.node.id();
    item.onSelected = [move, id = row.node.id()] { move(id); };
    items << item;
  }
  return items;
}

void NoteEditor::buildTopControls(QWidget* bar, QHBoxLayout* row) {
  _folderMenu = new DMenu({}, DMenuOptions{.width = 240, .checkable = true}, this);
  _visibilityMenu = new DMenu({}, DMenuOptions{.width = 180, .checkable = true}, this);
  const auto toggleVisibility = guardCallback(this, [this] { _visibilityMenu->toggle(visibilityControl()); });
  _visibilityButton = new DButton(QStringLiteral("Private"), toggleVisibility, bar);
  _visibilityButton->setObjectName(QStringLiteral("note-visibility"));
  _visibilityButton->setVariant(DButtonVariant::secondary);
  _visibilityButton->setHeight(28);
  _visibilityButton->setTrailingIcon(icons::chevronDown);
  _visibilityButton->setTooltip(QStringLiteral("Note visibility"));
  _visibilityIcon = new DIconButton(icons::lock, QStringLiteral("Note visibility"), toggleVisibility, bar);
  _visibilityIcon->setObjectName(QStringLiteral("note-visibility"));
  _visibilityIcon->setButtonSize(28);
  _visibilityIcon->setIconSize(15);
  row->addWidget(_visibilityButton);
  row->addWidget(_visibilityIcon);

  _insertButton = new DIconButton(icons::filePlus, QStringLiteral("Insert into draft"), {}, bar);
  _insertButton->setObjectName(QStringLiteral("note-insert-into"));
  _insertButton->setButtonSize(28);
  _insertButton->setIconSize(15);
  _insertButton->setColour(&QuorvelTokens::inkMeta);
  DraftPickerOptions options;
  options.title = QStringLiteral("Insert into");
  options.alignEnd = true;
  const QPointer<NotesController> notes(&_notes);
  options.loadDrafts = [notes] { return notesDrafts(notes); };
  options.onPick = [notes](const WritingSummary& writing) {
    if (notes) startDetached(notes->insertIntoDraft(writing.id(), writing.title()));
  };
  options.onStartDraft = guardCallback(this, [this] {
    if (_actions.openWriting) _actions.openWriting();
  });
  // The trigger reads as pressed while its list is open.
  options.onOpenChanged = [trigger = QPointer<DIconButton>(_insertButton)](bool open) {
    if (trigger) trigger->setColour(open ? &QuorvelTokens::ink : &QuorvelTokens::inkMeta);
  };
  _draftPicker = new DraftPicker(_insertButton, options, _insertButton);
  _insertButton->setOnPressed(guardCallback(this, [this] { _draftPicker->toggle(); }));
  row->addWidget(_insertButton);
}

QWidget* NoteEditor::visibilityControl() const {
  if (!_visibilityOffered) return nullptr;
  return _visibilityIcon->isVisibleTo(_pane) ? static_cast<QWidget*>(_visibilityIcon)
                                             : static_cast<QWidget*>(_visibilityButton);
}

void NoteEditor::placeVisibility() {
  // The bar's side paddings (14 and 8) are not room for the control.
  const bool narrow = _pane->width() - 22 < kVisibilityLabelWidth;
  _visibilityButton->setVisible(_visibilityOffered && !narrow);
  _visibilityIcon->setVisible(_visibilityOffered && narrow);
}

void NoteEditor::refreshTopControls(const ProjectNote& note, bool editable) {
  const QString where = QStringLiteral("Note · ") + _folderLabel;
  _where->setText(where);
  _where->setVisible(!editable);
  _folderButton->setVisible(editable);
  _folderButton->setLabel(where);
  const QPointer<NotesController> notes(&_notes);
  if (editable) {
    _folderMenu->setItems(folderMenuItems(_actions.folderRows ? _actions.folderRows() : QList<FolderRow>{},
                                          note.folderId(), [notes](std::optional<qint64> folder) {
                                            if (notes) startDetached(notes->moveTo(folder));
                                          }));
  }
  const bool shared = note.visibility() == QStringLiteral("project");
  _visibilityOffered = editable;
  _visibilityButton->setLabel(shared ? QStringLiteral("Shared") : QStringLiteral("Private"));
  _visibilityIcon->setIcon(shared ? icons::users : icons::lock);
  DMenuItem privately;
  privately.label = QStringLiteral("Private");
  privately.checked = !shared;
  privately.onSelected = [notes] {
    if (notes) startDetached(notes->setVisibility(QStringLiteral("private")));
  };
  DMenuItem project;
  project.label = QStringLiteral("Shared");
  project.checked = shared;
  project.enabled = _notes.canShare();
  project.onSelected = [notes] {
    if (notes) startDetached(notes->setVisibility(QStringLiteral("project")));
  };
  _visibilityMenu->setItems({privately, project});
  placeVisibility();
}

void NoteEditor::buildFormatting(QWidget* bar, QHBoxLayout* row) {
  _formatting = new QWidget(bar);
  _formatting->setObjectName(QStringLiteral("note-formatting"));
  auto* buttons = new QHBoxLayout(_formatting);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(2);
  const auto command = [this](QString name, Json args) {
    return guardCallback(this, [this, name = std::move(name), args = std::move(args)] {
      _editorController->command(name, args);
      _editorController->focus();
    });
  };
  const struct {
    Icon icon;
    const char* tooltip;
    std::function<void()> run;
  } entries[] = {
      {icons::heading2, "Heading",
       command(QStringLiteral("toggleHeading"), Json::array({Json{{"level", 2}}}))},
      {icons::bold, "Bold", command(QStringLiteral("toggleBold"), Json::array())},
      {icons::italic, "Italic", command(QStringLiteral("toggleItalic"), Json::array())},
      {icons::list, "Bulleted list", command(QStringLiteral("toggleBulletList"), Json::array())},
      {icons::listOrdered, "Numbered list", command(QStringLiteral("toggleOrderedList"), Json::array())},
      {icons::link, "Link", guardCallback(this, [this] { startDetached(promptLink()); })},
  };
  for (const auto& entry : entries) {
    auto* button = new DIconButton(entry.icon, QString::fromUtf8(entry.tooltip), entry.run, _formatting);
    button->setButtonSize(28);
    button->setIconSize(15);
    buttons->addWidget(button);
    _formatButtons << button;
  }
  row->addWidget(_formatting);
  connect(_editorController, &PlainEditorController::changed, this, &NoteEditor::refreshFormatting);
}

void NoteEditor::refreshFormatting() {
  if (!_formatting || !_formatting->isVisibleTo(this)) return;
  const PlainActive active = _editorController->active();
  const bool pressed[] = {active.heading == 2,
                          active.has(QStringLiteral("bold")),
                          active.has(QStringLiteral("italic")),
                          active.bulletList,
                          active.orderedList,
                          active.has(QStringLiteral("link"))};
  for (int i = 0; i < _formatButtons.size(); ++i) {
    DIconButton* button = _formatButtons[i];
    button->setColour(pressed[i] ? ColourRef(&QuorvelTokens::ink) : ColourRef(&QuorvelTokens::inkMeta));
    button->setBackground(pressed[i] ? ColourRef(&QuorvelTokens::chromeSelected) : ColourRef());
    button->setAccessibleDescription(pressed[i] ? QStringLiteral("on") : QString());
  }
}

QCoro::Task<> NoteEditor::promptLink() {
  const OwnerGuard guard(this);
  const QString current = _editorController->active().link.value_or(QString());
  auto asking =
      promptText(this, QStringLiteral("Link to"), QStringLiteral("Address"),
                 current.isEmpty() ? QStringLiteral("https://") : current, QStringLiteral("Apply"), true);
  const std::optional<QString> answer = co_await std::move(asking);
  if (!guard.alive()) co_return;
  if (answer) {
    const QString address = answer->trimmed();
    if (address.isEmpty()) {
      _editorController->chain(
          Json::array({Json::array({"extendMarkRange", "link"}), Json::array({"unsetLink"})}));
    } else if (!isSafeHref(address)) {
      if (_actions.message)
        _actions.message(QStringLiteral("A link can go to an http, https or mailto address."));
    } else {
      _editorController->chain(
          Json::array({Json::array({"extendMarkRange", "link"}),
                       Json::array({"setLink", Json{{"href", address.toStdString()}}})}));
    }
  }
  _editorController->focus();
}

void NoteEditor::seed(const ProjectNote& note) {
  if (!noteSeedWanted(_seeded, note, _notes.opening(), _notes.saveStatus())) return;
  _seeded = note;
  _seeding = true;
  if (_body->text() != _notes.draftBody()) _body->setText(_notes.draftBody());
  if (_title->text() != _notes.draftTitle()) _title->setText(_notes.draftTitle());
  _seeding = false;
}

void NoteEditor::bodyEdited() {
  QTextEdit* edit = _body->textEdit();
  if (!edit) return;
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
  // The rich editor's last edits become the body the Markdown field shows.
  if (_richEditor) _richEditor->flush();
  if (mode == QStringLiteral("markdown") && _body->text() != _notes.draftBody()) {
    _seeding = true;
    _body->setText(_notes.draftBody());
    _seeding = false;
  }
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

QList<NoteEditor::LinkedPaper> NoteEditor::linkedPapers(const ProjectNote& note) const {
  QList<LinkedPaper> papers;
  const auto titleOf = [&](qint64 id) {
    for (const NoteLink& link : note.links())
      if (link.kind() == QStringLiteral("paper") && link.id() == QString::number(id)) return link.title();
    return _notes.paperTitleFor(id);
  };
  const auto merge = [&](const LinkedPaper& chip) {
    for (LinkedPaper& kept : papers) {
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
  if (note.fileId())
    merge({*note.fileId(), titleOf(*note.fileId()), _notes.highlightsLinkedFor(*note.fileId()), true});
  for (qint64 id : note.citedFileIds()) merge({id, titleOf(id), citedCount(id), false});
  for (const NoteLink& link : note.links()) {
    bool ok = false;
    const qint64 id = link.id().toLongLong(&ok);
    if (link.kind() == QStringLiteral("paper") && ok)
      merge({id, link.title(), 0, link.origin() == QStringLiteral("manual")});
  }
  return papers;
}

void NoteEditor::rebuildChips(const ProjectNote& note, bool editable) {
  // Papers first, then tags; made again only when what they show changes,
  // so the tag field keeps its focus while the pane refreshes.
  const QList<LinkedPaper> papers = linkedPapers(note);
  QString shown = QString::number(int(editable)) + u'|' + QString::number(int(_addingTag));
  for (const LinkedPaper& chip : papers)
    shown +=
        QStringLiteral("|p%1:%2:%3:%4").arg(chip.id).arg(chip.title).arg(chip.highlights).arg(chip.removable);
  for (const QString& tag : _notes.draftTags()) shown += QStringLiteral("|t") + tag;
  if (shown == _shownChips) return;
  _shownChips = shown;
  while (QLayoutItem* item = _chipRows->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  buildLinksRow(papers, editable);
  buildTagsRow(editable);
}

void NoteEditor::buildLinksRow(const QList<LinkedPaper>& papers, bool editable) {
  auto* linksRow = new QWidget(_chips);
  auto* links = new QHBoxLayout(linksRow);
  links->setContentsMargins(0, 0, 0, 0);
  links->setSpacing(6);
  links->addWidget(new TextLabel(QStringLiteral("Links"), micro, linksRow), 0, Qt::AlignVCenter);
  for (const LinkedPaper& chip : papers) {
    auto* button = new DButton(chip.title, guardCallback(this, [this, id = chip.id] {
                                 if (_actions.openPaper) _actions.openPaper(id);
                               }));
    button->setVariant(DButtonVariant::subtle);
    button->setHeight(26);
    button->setIcon(icons::fileText);
    button->setToolTip(plainToolTip(
        chip.highlights != 0
            ? QStringLiteral("Open paper · %1 %2 quoted")
                  .arg(chip.highlights)
                  .arg(chip.highlights == 1 ? QStringLiteral("highlight") : QStringLiteral("highlights"))
        : chip.removable ? QStringLiteral("Open paper")
                         : QStringLiteral("Open paper · linked in the text")));
    links->addWidget(button);
    if (editable && chip.removable) {
      links->addWidget(new DIconButton(
          icons::x, QStringLiteral("Remove link"),
          guardCallback(this, [this, id = chip.id] { startDetached(_notes.unlinkPaper(id)); })));
    }
  }
  if (editable) {
    links->addWidget(linkPaperButton(papers));
  } else if (papers.isEmpty()) {
    links->addWidget(new TextLabel(QStringLiteral("No linked papers."), muted12));
  }
  links->addStretch(1);
  _chipRows->addWidget(linksRow);
}

// "Link paper" opens the paper picker, which leaves out the papers linked already.
DButton* NoteEditor::linkPaperButton(const QList<LinkedPaper>& papers) {
  auto* linkPaper = new DButton(QStringLiteral("Link paper"));
  linkPaper->setObjectName(QStringLiteral("note-link-paper"));
  linkPaper->setVariant(DButtonVariant::secondary);
  linkPaper->setHeight(26);
  linkPaper->setIcon(icons::link);
  const QPointer<NotesController> notes(&_notes);
  QSet<qint64> shownIds;
  for (const LinkedPaper& chip : papers) shownIds.insert(chip.id);
  NotePaperPicker::Inputs inputs;
  inputs.search = notesPaperSearch(notes);
  inputs.onPick = [notes](const NoteLinkTarget& target) {
    bool ok = false;
    const qint64 id = target.id.toLongLong(&ok);
    if (notes && ok) startDetached(notes->linkPaper(id));
  };
  inputs.excluded = shownIds;
  inputs.label = QStringLiteral("Link a paper");
  const QPointer<DButton> trigger(linkPaper);
  inputs.onOpenChanged = [trigger](bool open) {
    if (trigger) trigger->setSelected(open);
  };
  auto* picker = new NotePaperPicker(linkPaper, std::move(inputs), linkPaper);
  linkPaper->setOnPressed([picker] { picker->toggle(); });
  return linkPaper;
}

void NoteEditor::buildTagsRow(bool editable) {
  auto* tagsRow = new QWidget(_chips);
  auto* tags = new QHBoxLayout(tagsRow);
  tags->setContentsMargins(0, 0, 0, 0);
  tags->setSpacing(6);
  tags->addWidget(new TextLabel(QStringLiteral("Tags"), micro, tagsRow), 0, Qt::AlignVCenter);
  for (const QString& tag : _notes.draftTags()) {
    auto* chip = new DTagChip(tag, std::nullopt, tagsRow);
    if (editable) {
      chip->setOnRemove(guardCallback(this, [this, tag] { startDetached(_notes.removeTag(tag)); }),
                        QStringLiteral("Remove tag ") + tag);
    }
    tags->addWidget(chip);
  }
  if (editable && _addingTag) {
    auto* field = new DTextField(
        DTextField::Options{
            .hint = QStringLiteral("New tag"), .height = 24, .fontSize = 11, .autofocus = true},
        tagsRow);
    field->setObjectName(QStringLiteral("notes-tag-input"));
    field->setFixedWidth(112);
    field->setOnSubmitted(guardCallback(this, [this](const QString& text) {
      const QString tag = text.trimmed().toLower();
      _addingTag = false;
      if (!tag.isEmpty() && !_notes.draftTags().contains(tag)) startDetached(_notes.addTag(tag));
      refresh();
    }));
    tags->addWidget(field);
  } else if (editable) {
    auto* add = new DButton(QStringLiteral("Tag"), guardCallback(this, [this] {
                              _addingTag = true;
                              refresh();
                            }));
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

QCoro::Task<> NoteEditor::deleteOpen(ProjectNote note) {
  const OwnerGuard guard(this);
  bool confirmed = true;
  if (_actions.confirmDelete) {
    auto asking = _actions.confirmDelete(this);
    confirmed = co_await std::move(asking);
  }
  if (!guard.alive() || !confirmed) co_return;
  co_await _notes.deleteNote(note);
  if (!guard.alive()) co_return;
  if (!_notes.openNote() || _notes.openNote()->id() != note.id()) {
    if (_actions.deleted) _actions.deleted();
  }
}

}  // namespace quorvel
