// The editor column of the writing page: from the top the action bar, the
// note strip, the banners, the editor area with its overlays (find strip,
// cite picker) and the warning strips. Each part keeps a key of what it
// shows and is rebuilt only when that moves, so a keystroke in a live file
// touches none of them.

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/pages/writing/citation_hover_card.h"
#include "desktop/pages/writing/cite_picker.h"
#include "desktop/pages/writing/find_strip.h"
#include "desktop/pages/writing/ghost_hint.h"
#include "desktop/pages/writing/plain_editor_surface.h"
#include "desktop/pages/writing/plain_session_host.h"
#include "desktop/pages/writing/plain_toolbar.h"
#include "desktop/pages/writing/plain_view.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/pages/writing/writing_citation_peek.h"
#include "desktop/pages/writing/writing_editor.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_page_actions.h"
#include "desktop/pages/writing/writing_page_assistant.h"
#include "desktop/pages/writing/writing_page_counts.h"
#include "desktop/pages/writing/writing_page_find.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "desktop/widgets/plain_editor/plain_layout.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_texts.h"
#include "models/json_helpers.h"
#include "models/wire/writing_wire.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/outside_image.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

TextLabel* smallText(const QString& text, bool secondary = true) {
  auto* label = new TextLabel(text, [secondary](const QuorvelType& type) {
    return type.sans(12,
                     {.colour = secondary ? type.tokens().inkSecondary : type.tokens().ink, .height = 1.6});
  });
  label->setWrap(true);
  return label;
}

// A full-width band with a message and, when given, a button on its right.
class NoteStrip : public KitWidget {
 public:
  // The text takes the spare width and the button keeps its own size, centred vertically. A null
  // button leaves a strip of text alone.
  NoteStrip(const QString& text, QWidget* button) {
    setObjectName(QStringLiteral("writing-note-strip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(smallText(text), 1);
    if (button) row->addWidget(button, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().canvas);
    // The divider is the strip's last pixel row, drawn over the canvas fill, so the fill has to
    // come first.
    painter.fillRect(QRect(0, height() - 1, width(), 1), tokens().divider);
  }
};

// A rounded pill under the editor: a warning icon, one line that moves the
// editor on a click, and an optional bold action.
class WarningStrip : public KitWidget {
 public:
  // The icon is painted, not laid out: it covers x from 10 to 24, and the left margin of 30 keeps
  // the text 6 pixels clear of it. A change of either number needs the other checked.
  WarningStrip(const StripRow& row, std::function<void()> onTap, std::function<void()> onAction)
      : _danger(row.danger), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("writing-warning-strip"));
    setAccessibleName(row.text);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(30, 5, 10, 5);
    line->setSpacing(8);
    _text = new TextLabel(row.text, [this](const QuorvelType& type) {
      return type.sans(12, {.colour = _danger ? type.tokens().dangerInk : type.tokens().warningInk});
    });
    _text->setMaxLines(1);
    _text->setCursor(Qt::PointingHandCursor);
    line->addWidget(_text, 1);
    // Without an action label no button is made and onAction is dropped, so callers may pass a
    // callback for rows that have no action.
    if (!row.actionLabel.isEmpty()) {
      auto* action = new DButton(row.actionLabel, std::move(onAction));
      action->setVariant(DButtonVariant::ghost);
      action->setHeight(24);
      line->addWidget(action);
    }
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    QPainterPath pill;
    // The half-pixel inset puts the middle of the 1 pixel pen on pixel centres. Drawn on the bare
    // rect, half of the border would fall outside the widget and be cut off.
    pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(pill, _danger ? t.dangerTint : t.warningTint);
    painter.setPen(QPen(_danger ? t.dangerBorder : t.warningBorder, 1));
    painter.drawPath(pill);
    paintIcon(painter, QRectF(10, (height() - 14) / 2.0, 14, 14), icons::triangleAlert, 14,
              _danger ? t.danger : t.warning);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (_onTap) _onTap();
  }

 private:
  bool _danger;
  std::function<void()> _onTap;
  TextLabel* _text = nullptr;
};

// Empties a box for a rebuild; the box must already have a layout. The layout items go at once,
// but the widgets go through deleteLater(), because the rebuild may have been set off by a click
// on a button in this very box, whose handler is still running.
void clearBox(QWidget* box) {
  QLayout* layout = box->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

// Catches presses over the editor area while the cite picker is open.
class CiteShield : public QWidget {
 public:
  CiteShield(std::function<void()> onPress, QWidget* parent)
      : QWidget(parent), _onPress(std::move(onPress)) {}

 protected:
  // The base handler is not called, so the press stays accepted here and is not passed on to the
  // parent. The editor under the shield does not see it either, and its caret stays where the
  // citation is to go.
  void mousePressEvent(QMouseEvent*) override {
    if (_onPress) _onPress();
  }

 private:
  std::function<void()> _onPress;
};

// Writes an address as hexadecimal text for use in a rebuild key; null gives "0". It tells objects
// apart by where they live, not by what they hold.
QString identity(const void* pointer) { return QString::number(quintptr(pointer), 16); }

}  // namespace

// Builds the fixed frame of the column once; the update methods fill it later. The order of the
// addWidget() calls is the order from top to bottom. _plainController and _find are dereferenced
// here, so both must exist before this runs.
void WritingPage::buildColumn() {
  _column = new QWidget;
  _column->setObjectName(QStringLiteral("writing-editor-column"));
  // The pane rule gives the editor what the sidebar, the preview and the
  // assistant leave, below its usual minimum on a narrow window. What its
  // bars would like must not widen the row: the page would grow past the
  // window, lay out again for the larger width, give the panes more and
  // grow again.
  _column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _columnLayout = new QVBoxLayout(_column);
  _columnLayout->setContentsMargins(0, 0, 0, 0);
  _columnLayout->setSpacing(0);

  _topBar = new WritingTopBar;
  _columnLayout->addWidget(_topBar);

  // Above the notes and banners, so that the editor area below keeps the
  // editor's own coordinates for the overlays it places.
  _plainToolbar = new PlainToolbar(*_plainController, {});
  _plainToolbar->hide();
  _columnLayout->addWidget(_plainToolbar);

  _note = new QWidget;
  new QVBoxLayout(_note);
  // With zero margins the box takes no height while it holds no strip, so it need not be hidden
  // when there is no note.
  _note->layout()->setContentsMargins(0, 0, 0, 0);
  _columnLayout->addWidget(_note);

  _banners = new QWidget;
  _banners->setObjectName(QStringLiteral("writing-banners"));
  auto* banners = new QVBoxLayout(_banners);
  banners->setContentsMargins(12, 0, 12, 0);
  banners->setSpacing(6);
  _columnLayout->addWidget(_banners);

  _area = new QWidget;
  _area->setObjectName(QStringLiteral("writing-editor-area"));
  _area->installEventFilter(this);
  // The area has the only stretch factor in the column, so it takes the height the bars, banners
  // and strips leave.
  _columnLayout->addWidget(_area, 1);

  // The find strip is a child of the area but in no layout. It floats over the editor and gets its
  // place from placeOverlays().
  auto* findStrip = new FindStrip(_area);
  findStrip->hide();
  _find->attachStrip(findStrip);

  _strips = new QWidget;
  _strips->setObjectName(QStringLiteral("writing-strips"));
  auto* strips = new QVBoxLayout(_strips);
  strips->setContentsMargins(12, 6, 12, 0);
  strips->setSpacing(6);
  _columnLayout->addWidget(_strips);

  _columnLayout->addSpacing(8);
  _statusBar = new WritingStatusBar;
  _columnLayout->addWidget(_statusBar);
}

// Brings the whole column in line with the controller. The writing's detail must be present, as
// the action bar and the status bar dereference it unchecked. The body comes before the ghost
// hint, the find strip and the cite picker, because a new body is put under the overlays and they
// are then placed against it.
void WritingPage::updateColumn() {
  updateActionBar();
  updatePlainToolbar();
  updateNote();
  updateBanners();
  updateBody();
  updateStrips();
  updateGhostHint();
  _find->updateStrip();
  updateCitePicker();
  updateStatusBar();
}

void WritingPage::updateActionBar() {
  const auto& detail = _writing->detail();
  const bool plain = detail->format() == WritingFormat::plain;
  const bool live = livEditable();
  // Turns a member function of the page into a guarded callback, so a bar that outlasts a step of
  // the page's teardown holds no bare pointer to it.
  const auto act = [this](void (WritingPage::*member)()) -> Action {
    return guardCallback(this, [this, member] { (this->*member)(); });
  };
  // Does the same for coroutines of the actions object. The guard is on that object and not on the
  // page, since it is the one the coroutine runs on; the task is started detached, so the click
  // does not wait for its end.
  const auto task = [this](QCoro::Task<> (WritingPageActions::*member)()) -> Action {
    WritingPageActions* actions = _actions.get();
    return guardCallback(actions, [actions, member] { startDetached((actions->*member)()); });
  };
  const auto file = _writing->activeFile();
  const bool canCreate = _writing->canCreate();
  WritingTopBarInputs in;
  in.writing = *detail;
  in.writings = _writing->writings();
  if (file) in.activePath = file->path();
  in.activeIsText = file && file->isText();
  in.wide = _layout && _layout->editorWide;
  in.compileLabel = _layout && _layout->editorMedium;
  in.online = online();
  in.canCreate = canCreate;
  in.canEdit = _writing->canEdit();
  in.canExport = _writing->canExport();
  in.canDelete = _writing->canDelete();
  in.openWriting = guardCallback(this, [this](const QString& id) { _actions->openWriting(id); });
  // Here and below, an action that is not possible now is left unset rather than set to something
  // that does nothing. The bar is given fresh inputs on each update, so an action returns once its
  // condition holds again.
  if (online() && canCreate) in.newWriting = task(&WritingPageActions::newWriting);
  in.duplicate = task(&WritingPageActions::duplicateWriting);
  in.rename = task(&WritingPageActions::renameWriting);
  in.editDetails = task(&WritingPageActions::editDetails);
  in.downloadSource =
      guardCallback(this, [this] { startDetached(_actions->exportWriting(QStringLiteral("zip"))); });
  in.deleteWriting = task(&WritingPageActions::deleteWriting);
  in.presence = presence();
  in.suggestionCount = int(_writing->assistant().suggestions().size());
  in.suggestionsShown = _view->suggestionsOn();
  in.toggleSuggestions = guardCallback(this, [this] {
    if (_view) _view->setSuggestionsOn(!_view->suggestionsOn());
  });
  if (online()) in.history = task(&WritingPageActions::history);
  in.historyTooltip = historyTooltip(online());
  if (live) in.cite = act(&WritingPage::openCite);
  in.citeTooltip = citeTooltip(canCite());
  if (live && !plain) in.comment = guardCallback(this, [this] { _actions->comment(); });
  in.showCompile = !plain && _writing->canEdit();
  // True from either source: the controller's own flag, or a last known status that still says it
  // is running.
  in.compiling = _writing->compiling() || (_writing->compileStatus() && _writing->compileStatus()->running());
  if (_writing->canCompile()) in.compile = act(&WritingPage::compile);
  const WritingEngine engine = detail->engine();
  in.compileTooltip = compileTooltip(detail->format(), engine.available(), engine.message(), online());
  in.showExport = plain && _writing->canExport();
  if (online())
    in.exportAs = guardCallback(this, [this](const QString& format, bool all) {
      if (!_writing) return;
      const auto open = _writing->activeFile();
      if (all || !open)
        startDetached(_actions->exportWriting(format));
      else
        startDetached(_actions->exportWriting(format, open->id(), safeFileName(open->name())));
    });
  in.exportTooltip = exportTooltip(online());
  // The ways back to the preview and the assistant are offered only while the layout has them out
  // of sight. Before the first layout neither is set.
  if (_layout && _layout->previewHidden) in.showPreview = act(&WritingPage::showPreview);
  if (_layout && !_layout->assistShown) in.showAssistant = act(&WritingPage::openAssistant);
  _topBar->setInputs(std::move(in));
}

void WritingPage::updateStatusBar() {
  const auto& detail = _writing->detail();
  const bool plain = detail->format() == WritingFormat::plain;
  WritingStatusBarInputs in;
  const FileCounts shown = _counts->shown();
  in.words = shown.words;
  // A plain writing shows the outline's citations moved by the typing since, other formats the
  // open file's own. With 40 in the outline, 12 in the file and nothing typed since the base was
  // taken, a plain writing shows 40 and another format 12. The words come from shown() in both
  // cases.
  in.cited = plain ? shown.citations : _counts->counts().citations;
  in.caret = _handle.get();
  in.compact = _layout && _layout->editorW < 640;
  _assistant->statusInputs(in);
  const WritingEngine engine = detail->engine();
  // Three cases, tested in this order: a plain writing has no build to report, a missing engine is
  // named by the format it would be for, and otherwise the label tells of the last build. The
  // order matters, as a plain writing must not reach the engine test.
  QString note;
  if (plain)
    note = QStringLiteral("AUTOSAVED");
  else if (!engine.available())
    note =
        QStringLiteral("NO ") + detail->format().label().toUpper() + QStringLiteral(" ENGINE ON THIS SERVER");
  else {
    const auto& status = _writing->compileStatus();
    // A duration is passed on only from a status that succeeded. After a failed or still running
    // compile, or before the first one, the label is made without a time.
    note = builtLabel(detail->format(), status && status->succeeded()
                                            ? CompileStatusWire(status->raw()).durationMs()
                                            : std::nullopt);
  }
  in.buildNote = note;
  if (plain || !engine.available()) {
    in.buildTooltip = note;
  } else {
    const auto& status = _writing->compileStatus();
    QString label = status ? status->engineLabel() : QString();
    // The engine named by the compile status wins over the one the writing reports, as it belongs
    // to that compile. If both labels are empty the tooltip starts with the note.
    if (label.isEmpty()) label = engine.label();
    QStringList parts;
    if (!label.isEmpty()) parts << label.toUpper();
    parts << note;
    if (const auto& at = _writing->pdfAt())
      parts << QStringLiteral("COMPILED ") + at->toLocalTime().toString(QStringLiteral("HH:mm"));
    // Missing parts leave no stray separator, because the list is joined at the end. With an
    // engine label X and a PDF from 14:05 this reads "X", the note and "COMPILED 14:05" with dots
    // between; with neither it is the note alone.
    in.buildTooltip = parts.join(QStringLiteral(" \u00b7 "));
  }
  _statusBar->setInputs(std::move(in));
}

void WritingPage::updateNote() {
  const auto& notice = _writing->fileNotice();
  // The key joins the notice and a 0 or 1 for the browser button, since either can change alone.
  // The notice "Read only" gives "Read only1" with the button and "Read only0" without.
  const QString key = notice.value_or(QString()) +
                      QString::number(_writing->plainReason() == PlainReadOnlyReason::needsBrowser);
  if (key == _noteKey) return;
  _noteKey = key;
  // The box is cleared before the test for a notice, so a notice that went away takes its strip
  // with it.
  clearBox(_note);
  if (!notice) return;
  DButton* button = nullptr;
  if (_writing->plainReason() == PlainReadOnlyReason::needsBrowser) {
    button = new DButton(QStringLiteral("Edit in browser"),
                         guardCallback(this, [this] { _actions->editInBrowser(); }));
    button->setVariant(DButtonVariant::secondary);
    button->setHeight(28);
    button->setIcon(icons::externalLink);
  }
  _note->layout()->addWidget(new NoteStrip(*notice, button));
}

// Copies the session's state into plain facts and lets bannerRows() decide what they mean. Without
// a live session the session's facts keep their defaults and the file error is the one fact filled
// in.
void WritingPage::updateBanners() {
  BannerFacts facts;
  if (const WritingCollabSession* session = _writing->liveSession()) {
    facts.hasSession = true;
    facts.state = session->state();
    facts.storeError = session->storeError();
    facts.error = session->error();
    facts.storedLocally = session->storedLocally();
    facts.blocked = session->blocked();
    facts.skippedEdit = session->skippedEdit();
    facts.dirty = session->dirty();
    facts.tooLarge = session->updateTooLarge();
    facts.openedFromCopy = session->openedFromCopy();
  }
  facts.fileError = _writing->fileError();
  QList<BannerRow> rows = bannerRows(facts);
  // Rows are compared by value, so a banner and the focus on its button survive updates that
  // change nothing. The flag lets the first call through even when there are no rows, which would
  // otherwise look unchanged.
  if (_bannersBuilt && rows == _bannerRows) return;
  _bannersBuilt = true;
  _bannerRows = rows;
  clearBox(_banners);
  // The box has space above and below only while it holds a banner; with no rows all of it
  // collapses to nothing.
  _banners->layout()->setContentsMargins(12, rows.isEmpty() ? 0 : 8, 12, rows.isEmpty() ? 0 : 4);
  for (const BannerRow& row : rows) {
    DButton* button = nullptr;
    if (row.button == BannerButton::recover) {
      button = new DButton(QStringLiteral("Compare and recover"),
                           guardCallback(this, [this] { startDetached(_actions->recoverDraft()); }));
    } else if (row.button == BannerButton::retry) {
      button = new DButton(QStringLiteral("Retry"), guardCallback(this, [this] {
                             // The controller is tested again at the click, as it may have gone
                             // since the banner was built.
                             if (_writing) startDetached(_writing->retryFile());
                           }));
    }
    if (button) {
      button->setVariant(DButtonVariant::secondary);
      button->setHeight(28);
    }
    auto* banner = new DBanner(row.text, row.danger, icons::triangleAlert, button);
    banner->setObjectName(QStringLiteral("writing-banner"));
    _banners->layout()->addWidget(banner);
  }
}

void WritingPage::updateStrips() {
  const QList<StripRow> rows = warningStrips(_writing->fileClaims(), _writing->diagnostics());
  // The same scheme as for the banners: the flag lets the first build through, and later calls
  // rebuild only when the rows differ.
  if (_stripsBuilt && rows == _stripRows) return;
  _stripsBuilt = true;
  _stripRows = rows;
  clearBox(_strips);
  // This box keeps a top margin of 6 in its layout, so when empty it has to be hidden or it would
  // still take those 6 pixels.
  _strips->setVisible(!rows.isEmpty());
  for (const StripRow& row : rows) {
    // The line number is copied into the callback, because the list the row refers to ends with
    // this method while the strip lives on.
    const int line = row.line;
    _strips->layout()->addWidget(
        new WarningStrip(row, guardCallback(this, [this, line] { _handle->goToLine(line); }),
                         guardCallback(this, [this] { _actions->findSource(); })));
  }
}

void WritingPage::updateBody() {
  const FileMode mode = _writing->mode();
  const auto file = _writing->activeFile();
  const auto& content = _writing->content();
  // A new session, file, content or mode starts a new editor. A live file's
  // editor reads its session alone: the opening may end after the session
  // became editable and the user began typing, and a new editor then would
  // throw the caret, the selection and the undo steps away.
  const bool live = mode == FileMode::live;
  // For a live file the content and loading parts are fixed at an empty text and "0". When its
  // opening ends and the loading flag falls from true to false, the key stays the same and so does
  // the editor; a read-only file gets a new one. The title of the empty state counts only with no
  // file open.
  const QString key = QStringList{toString(mode),
                                  file ? file->id() : QString(),
                                  identity(_writing->liveSession()),
                                  content && !live ? identity(content->raw().get()) : QString(),
                                  QString::number(_writing->fileLoading() && !live),
                                  QString::number(bool(_writing->image())),
                                  _writing->imageError().value_or(QString()),
                                  file ? QString() : emptyEditorCopy(*_writing->detail()).title}
                          .join(QLatin1Char('|'));
  // A missing body is built even if the key has not moved, as the area would stay blank otherwise.
  if (key == _bodyKey && _body) return;
  _bodyKey = key;
  // The surface is made once and serves one plain editor after another, so it lets go of the old
  // one before that is destroyed.
  if (_plainSurface) _plainSurface->detach();
  // The old body is destroyed at once, not through deleteLater(), and before makeBody() runs.
  // Making a plain body may dispose of the host the old editor read from, so that editor has to be
  // gone by then.
  delete _body;
  _body = makeBody();
  // setParent() leaves a widget hidden and on top of its siblings. Hence show() to bring it back
  // and lower() to put it under the find strip, the hint and the picker, which share this parent.
  _body->setParent(_area);
  _body->setGeometry(_area->rect());
  _body->show();
  _body->lower();
  placeOverlays();
}

// Picks the widget for the file's mode and returns it without a parent; updateBody() adopts it.
// The live plain case is tested before the general live case, which would give it the source
// editor. What is left after the named modes is either a file still loading or no file at all.
QWidget* WritingPage::makeBody() {
  const FileMode mode = _writing->mode();
  const auto file = _writing->activeFile();
  const WritingFormat format = _writing->format();
  const auto centredText = [](const QString& text) {
    auto* label = new TextLabel(
        text, [](const QuorvelType& type) { return type.sans(13, {.colour = type.tokens().inkSecondary}); });
    label->setAlignment(Qt::AlignCenter);
    label->setWrap(true);
    return label;
  };
  if (mode == FileMode::live && format == WritingFormat::plain) {
    // A live file may have no session yet. An empty widget stands in, and since the session's
    // address is part of the body key, its arrival brings the real editor.
    if (!_writing->liveSession()) return new QWidget;
    return livePlainBody(_writing->liveSession());
  }
  if (mode == FileMode::live || mode == FileMode::readOnly) {
    if (mode == FileMode::live && !_writing->liveSession()) return new QWidget;
    WritingEditor::Inputs in;
    in.format = format;
    in.handle = _handle.get();
    in.onCursorLine = guardCallback(this, [this](int) { updateSection(); });
    in.onCitationHover = guardCallback(this, [this](const CitationPosition& citation, QPointF at) {
      startDetached(_peek->peekCitation(citation, at));
    });
    in.onFind = guardCallback(this, [this] { _find->focusFind(); });
    // A read-only file has no replace row: the key still takes the find field.
    in.onReplace = guardCallback(this, [this] { _find->openReplace(); });
    if (mode == FileMode::live) {
      // The editor gets either a session or a fixed text. The callbacks for saving, editing and
      // dropped suggestions go with the session, so a read-only editor has none of them.
      in.session = _writing->liveSession();
      in.onSave = guardCallback(this, [this] {
        if (_writing) startDetached(_writing->saveNow());
      });
      in.onGhostDropped = guardCallback(this, [this] { scheduleUpdate(); });
      in.onEdited = guardCallback(this, [this] { _assistant->onEdited(); });
    } else {
      // Content that has not arrived is shown as an empty text; its address is in the body key for
      // this mode, so the editor is made again when it comes.
      in.staticText = _writing->content() ? _writing->content()->content() : QString();
    }
    auto* editor = new WritingEditor(std::move(in));
    editor->setObjectName(QStringLiteral("writing-source-editor"));
    return editor;
  }
  if (mode == FileMode::plain) {
    const QString content = _writing->content() ? _writing->content()->content() : QString();
    // Content that can be read as blocks gets the full editor set to read only, with images and
    // citation cards. If it yields no blocks, the simpler view below shows the same content.
    if (PlainStaticHost* host = staticHostFor(content)) {
      PlainEditorOptions options;
      options.readOnly = true;
      options.loadImage = plainImageLoader();
      options.onFind = guardCallback(this, [this] { _find->focusFind(); });
      options.onCitationPeek =
          guardCallback(this, [this](const QStringList& paperIds, const QStringList& labels, QPointF at) {
            startDetached(_peek->peekPlainCitation(paperIds, labels, at));
          });
      auto* editor = new PlainEditor(host, _plainController.get(), std::move(options));
      // Whichever plain body comes first, read-only or live, makes the surface, and later ones use
      // it again.
      if (!_plainSurface) _plainSurface = std::make_unique<PlainEditorSurface>(*_plainController, *_handle);
      return new PlainEditorAttachment(_plainSurface.get(), editor);
    }
    auto* view = new PlainDocumentView(content);
    view->setObjectName(QStringLiteral("writing-plain-view"));
    return view;
  }
  if (mode == FileMode::binary) return binaryBody(file);
  if (_writing->fileLoading())
    return centredText(QStringLiteral("Opening ") + (file ? file->name() : QStringLiteral("the file")) +
                       QStringLiteral("\u2026"));
  const EmptyEditorCopy copy = emptyEditorCopy(*_writing->detail());
  auto* empty = new EmptyState(copy.title, copy.body);
  empty->setObjectName(QStringLiteral("writing-empty-editor"));
  return empty;
}

// Shows an image file's picture or one centred line of text. A picture at hand is tested first, so
// it shows even while the loading flag is set; then come loading, the error and, for other files,
// the advice to download.
QWidget* WritingPage::binaryBody(const std::optional<WritingFileNode>& node) {
  const QString name = node ? node->name() : QStringLiteral("This file");
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  const auto text = [&](const QString& line) {
    auto* label = new TextLabel(
        line, [](const QuorvelType& type) { return type.sans(13, {.colour = type.tokens().inkSecondary}); });
    label->setAlignment(Qt::AlignCenter);
    label->setWrap(true);
    // Equal stretches above and below hold the line in the middle of the height.
    column->addStretch(1);
    column->addWidget(label);
    column->addStretch(1);
  };
  if (node && node->isImage() && _writing->image()) {
    const QImage image = decodeOutsideImage(*_writing->image());
    // Bytes that do not decode end here with a message of their own, so the user is not told that
    // the file has no preview.
    if (image.isNull()) {
      text(name + QStringLiteral(" could not be shown."));
      return box;
    }
    QLabel* picture = plainLabel();
    picture->setAccessibleName(name);
    picture->setAlignment(Qt::AlignCenter);
    // A label's minimum size hint is the size of its pixmap, here up to 900 by 700. The explicit
    // minimum overrides that, so a large picture does not stop the column from shrinking.
    picture->setMinimumSize(1, 1);
    picture->setPixmap(
        QPixmap::fromImage(image.width() > 900 || image.height() > 700
                               ? image.scaled(900, 700, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : image));
    column->addWidget(picture, 1);
    return box;
  }
  if (node && node->isImage() && _writing->fileLoading()) {
    text(QStringLiteral("Opening ") + name + QStringLiteral("\u2026"));
    return box;
  }
  if (node && node->isImage() && _writing->imageError()) {
    text(*_writing->imageError());
    return box;
  }
  text(name + QStringLiteral(" has no preview here. Download it from its menu."));
  return box;
}

// Keeps one host for the session in use, so a body rebuilt for the same session goes on with the
// same host. A different session retires the old host first. Call it after the old body is gone,
// as updateBody() does.
PlainSessionHost* WritingPage::sessionHostFor(WritingCollabSession* session) {
  if (_sessionHost && _sessionHost->session() == session) return _sessionHost;
  if (_sessionHost) {
    // Its editor went with the last body; it may still be on the way out.
    _sessionHost->dispose();
    _sessionHost->deleteLater();
  }
  _sessionHost = new PlainSessionHost(session);
  return _sessionHost;
}

// Makes the loader a plain editor calls with an image's attributes. The captured pointer lives in
// the function object and not in the coroutine's frame, so it is read before the await and not
// after it. A page that has gone, or attributes without a fileId, give no bytes.
std::function<QCoro::Task<std::optional<QByteArray>>(Json)> WritingPage::plainImageLoader() {
  const QPointer<WritingPage> self(this);
  return [self](Json attrs) -> QCoro::Task<std::optional<QByteArray>> {
    const auto fileId = jsonString(attrs.value("fileId", Json()));
    if (!self || !self->_writing || !fileId) co_return std::nullopt;
    co_return co_await self->_writing->imageBytes(*fileId);
  };
}

// Builds the editable plain editor on a live session. It takes the session through
// sessionHostFor(), and the toolbar and the surface reach it through the shared _plainController.
QWidget* WritingPage::livePlainBody(WritingCollabSession* session) {
  const QPointer<WritingPage> self(this);
  PlainEditorOptions options;
  options.onFind = guardCallback(this, [this] { _find->focusFind(); });
  options.onSave = guardCallback(this, [this] {
    if (_writing) startDetached(_writing->saveNow());
  });
  // Typing and citation chips reach the assistant wiring as the source
  // editor's do: a suggestion pass after a pause, a peek card on a chip.
  options.onEdited = guardCallback(this, [this] { _assistant->onEdited(); });
  options.onCitationPeek =
      guardCallback(this, [this](const QStringList& paperIds, const QStringList& labels, QPointF at) {
        startDetached(_peek->peekPlainCitation(paperIds, labels, at));
      });
  options.loadImage = plainImageLoader();
  options.showMessage = guardCallback(this, [this](const QString& text) { _services.toasts().show(text); });
  options.readClipboardHtml = [self]() -> QCoro::Task<std::optional<QString>> {
    // The editor may ask for the clipboard when the page is gone or no platform is set up; both
    // answer with nothing instead of failing.
    if (!self || !self->_services.platform()) co_return std::nullopt;
    co_return co_await self->_services.platform()->readClipboardHtml();
  };
  auto* editor = new PlainEditor(sessionHostFor(session), _plainController.get(), std::move(options));
  editor->setObjectName(QStringLiteral("writing-plain-editor"));
  if (!_plainSurface) _plainSurface = std::make_unique<PlainEditorSurface>(*_plainController, *_handle);
  return new PlainEditorAttachment(_plainSurface.get(), editor);
}

void WritingPage::updatePlainToolbar() {
  const auto& detail = _writing->detail();
  const bool shown = detail && detail->format() == WritingFormat::plain && livEditable();
  // While hidden the toolbar keeps its last inputs. They are filled again on the update that shows
  // it, so it does not come back with an old list of images.
  _plainToolbar->setVisible(shown);
  if (!shown) return;
  PlainToolbarInputs in;
  for (const WritingFileNode& node : detail->files()) {
    if (node.isFolder() || node.isText() || !node.isImage()) continue;
    // An image without an address is left out, as the toolbar could list it but not show it.
    const auto url = _writing->rawFileAddress(node);
    if (!url) continue;
    QString name = node.name();
    // A node without a name goes by the last part of its path: in "figures/plot.png" the slash is
    // at 7, and the text from 8 is "plot.png". With no slash lastIndexOf() gives -1, so the whole
    // path is taken.
    if (name.isEmpty()) name = node.path().mid(node.path().lastIndexOf(u'/') + 1);
    in.images << PlainImageFile{node.id(), name, node.path(), *url};
  }
  in.onCite = guardCallback(this, [this] { openCite(); });
  in.citeTooltip =
      QStringLiteral("Insert citation (") + shortcutLabel(QStringLiteral("C"), true) + QLatin1Char(')');
  in.showMessage = guardCallback(this, [this](const QString& text) { _services.toasts().show(text); });
  _plainToolbar->setInputs(std::move(in));
}

// Returns the host for this content, or null when it gives no blocks. The page owns the host, and
// a call with other content frees the one returned before. The null result is remembered as well,
// so content that cannot be read is not parsed again on the next call.
PlainStaticHost* WritingPage::staticHostFor(const QString& content) {
  if (_staticContent && *_staticContent == content) return _staticHost.get();
  _staticContent = content;
  const auto blocks = plainBlocksOf(content);
  // The editor that read the old host goes with this build.
  _staticHost.reset(blocks && !blocks->isEmpty() ? new PlainStaticHost(*blocks) : nullptr);
  return _staticHost.get();
}

void WritingPage::updateCitePicker() {
  // Closing removes the picker and its shield together. The pointers are set to null because the
  // tests further down use them to tell whether a new one has to be made.
  if (!_actions->citeOpen() || !_area) {
    delete _citePicker;
    _citePicker = nullptr;
    delete _citeShield;
    _citeShield = nullptr;
    return;
  }
  CitePickerInputs in;
  in.results = _writing->citeResults();
  in.searching = _writing->citeSearching();
  in.message = _writing->citeError();
  in.onSearch = guardCallback(this, [this](const QString& query, bool immediate) {
    if (_writing) _writing->searchCitations(query, immediate);
  });
  in.onPick = guardCallback(
      this, [this](const CiteCandidate& candidate) { startDetached(_actions->pickCitation(candidate)); });
  in.onClose = guardCallback(this, [this] { closeCite(); });
  // The picker is closed first, so that it and its shield are not left over the editor when the
  // search for a source opens.
  in.onSearchOutside = guardCallback(this, [this] {
    closeCite();
    _actions->findSource();
  });
  if (!_citeShield) {
    // A press anywhere outside the picker closes it.
    _citeShield = new CiteShield(guardCallback(this, [this] { closeCite(); }), _area);
    _citeShield->show();
  }
  // An open picker gets its new inputs in place. Results come in while the user types a query, and
  // a new widget would take the field away under the keys.
  if (auto* picker = qobject_cast<CitePicker*>(_citePicker)) {
    picker->setInputs(std::move(in));
  } else {
    _citePicker = new CitePicker(std::move(in), _area);
    _citePicker->show();
  }
  placeOverlays();
}

// The hint under a ghost suggestion: where it comes from and the keys that
// act on it, with a way into the assistant while the assistant is closed.
void WritingPage::updateGhostHint() {
  // The hint lives as long as the suggestion: accepted, dropped or typed away, it goes on the next
  // update.
  if (!_area || !_handle->hasGhost()) {
    delete _ghostLayer;
    return;
  }
  // Left empty while the assistant is open, and also before the first layout, so the hint then
  // offers no way into it.
  std::function<void()> openInAssistant;
  if (_layout && !_layout->assistShown) openInAssistant = guardCallback(this, [this] { openAssistant(); });
  const int grounding = int(_writing->assistant().groundedCount());
  // Layer and hint are made once per suggestion. Later updates pass the new grounding count and
  // callback to the same hint, which spares it a rebuild while the user reads it.
  if (!_ghostLayer) {
    _ghostLayer = new GhostHintLayout(*_handle, _area);
    _ghostLayer->setObjectName(QStringLiteral("writing-ghost-hint"));
    _ghostHint = new GhostHint(grounding, std::move(openInAssistant));
    _ghostLayer->setHint(_ghostHint);
    _ghostLayer->show();
  } else if (_ghostHint) {
    _ghostHint->setGrounding(grounding, std::move(openInAssistant));
  }
  placeOverlays();
}

// Sizes and stacks what floats over the editor. What is raised later lies higher, so the order of
// the calls is the stacking order: ghost hint, find strip, the citation card's turn, shield,
// picker. It does nothing before buildColumn() has made the area.
void WritingPage::placeOverlays() {
  if (!_area) return;
  if (_body) _body->setGeometry(_area->rect());
  _assistant->placeMargin();
  if (_ghostLayer) {
    // Over the margin, under the cards; the layer takes the pointer only
    // where the hint is.
    _ghostLayer->setGeometry(_area->rect());
    _ghostLayer->raise();
  }
  if (FindStrip* strip = _find->strip(); strip && strip->isVisible()) {
    // The size is settled first, because the place is worked out from the right edge: an area 800
    // wide and a strip of 300 put it at x 488, which leaves 12 pixels free.
    strip->adjustSize();
    strip->move(_area->width() - 12 - strip->width(), 8);
    strip->raise();
  }
  _peek->place();
  // Raised after the find strip and before the picker, so a press on the strip closes the picker
  // too, while the picker itself still gets its own presses.
  if (_citeShield && _citeShield->isVisible()) {
    _citeShield->setGeometry(_area->rect());
    _citeShield->raise();
  }
  if (_citePicker && _citePicker->isVisible()) {
    // The picker follows the caret, and the area's size is passed along for the placing. The point
    // has fractions and is rounded to whole pixels for move().
    const QPointF at = citePickerPlace(_handle->caretPoint(), QSizeF(_area->size()));
    _citePicker->move(at.toPoint());
    _citePicker->raise();
  }
}

}  // namespace quorvel
