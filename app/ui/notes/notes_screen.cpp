/*
 * Shows a project's notes as a fixed-width list column beside a right-hand pane holding the open
 * note, the quick-note composer or a placeholder. Page changes and controller changes both end in
 * refresh(), which redraws chips, rows, list state and right pane from what the controller holds
 * at that moment. Choosing a row does not fill the pane itself: it pushes a route, and follow()
 * later reads from the page what is open. Keys built from the shown content let the chips and the
 * right pane stand while nothing in them has changed, so text being typed in the composer survives
 * a refresh. A saved quick note is remembered by its write id until the send queue no longer lists
 * it; then the notes are loaded again and the new one is opened.
 */
#include "ui/notes/notes_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/paint.h"
#include "features/account/app_controllers.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_library/mobile_library_texts.h"
#include "features/mobile_library/mobile_notes_texts.h"
#include "features/notes/notes_controller.h"
#include "features/notes/quick_note.h"
#include "features/projects/project_controllers.h"
#include "models/queued_write.h"
#include "state/app_controller.h"
#include "state/offline_library.h"
#include "state/project_session.h"
#include "state/sync_status.h"
#include "state/toasts.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/shell/account_actions.h"
#include "widgets/display.h"
#include "widgets/markdown_view.h"
#include "widgets/text_label.h"

namespace quorvel {

using namespace mobile;

namespace {

constexpr int kNotesListWidth = 320;
// Must hold what the delegate paints: 12 above and 10 below leave 44 for the title line, a gap of
// 4 and the meta line.
constexpr int kNoteRowHeight = 66;

// A note without a file id belongs to no paper and reads "Inbox". Without a controller to look the
// title up, the id stands in for it: file 12 reads "Paper #12".
QString notesPaperLabel(const NotesController* notes, const ProjectNote& note) {
  const std::optional<qint64> paper = note.fileId();
  if (!paper) return QStringLiteral("Inbox");
  return notes ? notes->paperTitleFor(*paper) : QStringLiteral("Paper #") + QString::number(*paper);
}

// Both arguments are taken by value, so the coroutine keeps its own copies after the caller's have
// gone. A controller that is already destroyed gives empty bytes.
QCoro::Task<QByteArray> notesScreenAsset(QPointer<NotesController> notes, QString id) {
  if (!notes) co_return QByteArray();
  co_return co_await notes->noteAsset(std::move(id));
}

// A rule one pixel wide or high in the divider colour.
class NotesRule : public KitWidget {
 public:
  explicit NotesRule(Qt::Orientation orientation) {
    // Only the thin side is fixed; the layout stretches the other one.
    if (orientation == Qt::Vertical)
      setFixedWidth(1);
    else
      setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().divider);
  }
};

// Holds which token to fill with, not a colour: the member pointer is resolved at each paint, so a
// pane repainted under another theme takes that theme's colour.
class NotesPaneBackground : public KitWidget {
 public:
  explicit NotesPaneBackground(ColourRole fill) : _fill(fill) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().*_fill);
  }

 private:
  ColourRole _fill;
};

// Equal stretches above and below keep the child in the middle at its own width. The holder comes
// back without a parent, so the caller must put it in a layout to give it an owner.
QWidget* notesCentred(QWidget* child) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->addStretch(1);
  column->addWidget(child, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return holder;
}

// The content is resized to the viewport's width, so text wraps to the pane; with the horizontal
// bar off, nothing wider could be scrolled to. The scroll area takes ownership of the content.
QScrollArea* notesScroll(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(scroll);
  enableTouchScrolling(scroll);
  scroll->setWidget(content);
  return scroll;
}

// Turns the tone into a string that buildDetail() stores as the label's "tone" property. Neutral
// leaves the switch for the last return.
QString notesSaveColourName(NoteSaveTone tone) {
  switch (tone) {
    case NoteSaveTone::success:
      return QStringLiteral("success");
    case NoteSaveTone::warning:
      return QStringLiteral("warning");
    case NoteSaveTone::danger:
      return QStringLiteral("danger");
    case NoteSaveTone::neutral:
      break;
  }
  return QStringLiteral("neutral");
}

}  // namespace

// ---- List

NoteListModel::NoteListModel(NotesController& notes, QObject* parent)
    : QAbstractListModel(parent), _controller(&notes) {}

// Replaces rows and selection together in one model reset, so no view sees new rows with the old
// selection. A reset clears a view's own selection, which is why the open note is marked through
// SelectedRole instead.
void NoteListModel::setNotes(const QList<ProjectNote>& notes, const std::optional<QString>& selected) {
  beginResetModel();
  _notes = notes;
  _selected = selected;
  endResetModel();
}

// A valid parent is a row of this flat list, and rows have no children.
int NoteListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_notes.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
  // An invalid index or one past the end gives an empty value, as an unknown role does.
  if (!index.isValid() || index.row() >= _notes.size()) return {};
  const ProjectNote& note = _notes.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return note.displayTitle();
    case Qt::AccessibleTextRole:
      return note.displayTitle() + QStringLiteral(", ") + notesPaperLabel(_controller, note);
    case IdRole:
      return note.id();
    case TagRole:
      return noteRowTag(note);
    case PaperRole:
      return notesPaperLabel(_controller, note);
    case WhenRole:
      return shortWhen(note.updatedAt());
    case SelectedRole:
      // With nothing selected this is false for every row.
      return _selected && *_selected == note.id();
    default:
      return {};
  }
}

NoteRowDelegate::NoteRowDelegate(QWidget* view) : QStyledItemDelegate(view), _view(view) {}

// The same height for every row is what lets the list be set to uniform item sizes; rows of
// differing height would need that setting dropped.
QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kNoteRowHeight};
}

// Paints from the back forwards: fill, pressed tint, accent strip, divider, focus ring, then text.
// The strip comes after the tint so that a press does not dull it.
void NoteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const QuorvelTokens& t = QuorvelTokens::of(_view);
  const QuorvelType type = QuorvelType::of(_view);
  const bool selected = index.data(NoteListModel::SelectedRole).toBool();
  painter->save();
  const QRectF box = option.rect;
  painter->fillRect(box, selected ? withAlpha(t.accent, 0.08) : t.surface);
  if (option.state & QStyle::State_Sunken) painter->fillRect(box, t.rowHover);
  painter->fillRect(QRectF(box.left(), box.top(), 3, box.height()), selected ? t.accent : Qt::transparent);
  painter->fillRect(QRectF(box.left(), box.bottom(), box.width(), 1), t.divider);
  // The ring needs both the row's focus state and the view's own focus. Its pen is 2 wide and
  // straddles the line, so the inset of 1 keeps it inside the row.
  if (option.state & QStyle::State_HasFocus && _view->hasFocus()) {
    painter->setPen(QPen(t.focusRing, 2));
    painter->drawRect(box.adjusted(1, 1, -2, -2));
  }
  // The left inset is the 3 pixel strip plus 16, which matches the 16 on the right. A row 320 wide
  // leaves 285 for text.
  const QRectF inner = box.adjusted(19, 12, -16, -10);
  const QuorvelTextStyle title = type.sans(15, {.weight = 600});
  painter->setFont(title.font());
  painter->setPen(t.ink);
  const QFontMetricsF titleMetrics(title.font());
  painter->drawText(
      QRectF(inner.left(), inner.top(), inner.width(), title.lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, inner.width()));
  const double y = inner.top() + title.lineHeight() + 4;
  const QuorvelTextStyle tag = type.mono(10, {.weight = 600});
  const QuorvelTextStyle meta = type.sans(13);
  // The two fonts differ in height; centring both in the taller one's line keeps the tag and the
  // text beside it on one level.
  const double lineHeight = std::max(tag.lineHeight(), meta.lineHeight());
  const QString when = index.data(NoteListModel::WhenRole).toString();
  painter->setFont(meta.font());
  const QFontMetricsF metaMetrics(meta.font());
  // The time and the tag are measured and drawn whole; the paper's title gets what is left between
  // them and is the part that is shortened.
  const double whenWidth = metaMetrics.horizontalAdvance(when);
  painter->setPen(t.inkTertiary);
  painter->drawText(QRectF(inner.right() - whenWidth, y, whenWidth, lineHeight),
                    Qt::AlignRight | Qt::AlignVCenter, when);
  painter->setFont(tag.font());
  painter->setPen(t.inkSecondary);
  const QString tagText = index.data(NoteListModel::TagRole).toString();
  const double tagWidth = QFontMetricsF(tag.font()).horizontalAdvance(tagText);
  painter->drawText(QRectF(inner.left(), y, tagWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, tagText);
  const double paperLeft = inner.left() + tagWidth + 8;
  // With 285 to share, a tag of 60 and a time of 40, the paper starts at 68 and gets 285 - 40 - 8
  // - 68 = 169. The floor of 0 keeps long texts in a narrow row from giving a negative width.
  const double paperWidth = std::max(0.0, inner.right() - whenWidth - 8 - paperLeft);
  painter->setFont(meta.font());
  painter->setPen(t.inkMeta);
  painter->drawText(
      QRectF(paperLeft, y, paperWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
      metaMetrics.elidedText(index.data(NoteListModel::PaperRole).toString(), Qt::ElideRight, paperWidth));
  painter->restore();
}

// ---- Quick note

QuickNotePane::QuickNotePane(MobileServices& services, ProjectSession& session, std::optional<qint64> paperId,
                             std::function<void(std::optional<QString> writeId)> onDone, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _session(&session),
      _paperId(paperId),
      _onDone(std::move(onDone)),
      _context(new TextLabel(
          {}, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().accent, .weight = 600}); })),
      _text(new TTextArea(QStringLiteral("Write a note… Markdown works."))),
      _save(nullptr) {
  setAccessibleName(QStringLiteral("Quick note"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget;
  bar->setFixedHeight(56);
  auto* line = new QHBoxLayout(bar);
  line->setContentsMargins(12, 0, 16, 0);
  TButtonOptions cancelLook;
  cancelLook.variant = TButtonVariant::ghost;
  cancelLook.height = 40;
  QPointer<QuickNotePane> self(this);
  line->addWidget(new TButton(
      QStringLiteral("Cancel"),
      [self] {
        // No write id tells the owner that nothing was saved.
        if (self && self->_onDone) self->_onDone(std::nullopt);
      },
      cancelLook));
  line->addStretch(1);
  auto* title = new TextLabel(QStringLiteral("Quick note"),
                              [](const QuorvelType& t) { return t.sans(16, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  title->setObjectName(QStringLiteral("quick-note-title"));
  // Centred on the bar's line with its buttons, not drawn at the top of it.
  line->addWidget(title, 0, Qt::AlignVCenter);
  line->addStretch(1);
  _save = new TChip(
      QStringLiteral("Save"), true,
      [self] {
        if (self) self->save();
      },
      icons::check, 34);
  line->addWidget(_save);
  column->addWidget(bar);
  column->addWidget(new NotesRule(Qt::Horizontal));

  auto* fields = new QWidget;
  auto* stack = new QVBoxLayout(fields);
  stack->setContentsMargins(40, 20, 40, 20);
  stack->setSpacing(0);
  auto* pill = new QWidget;
  pill->setFixedHeight(32);
  auto* pillLine = new QHBoxLayout(pill);
  pillLine->setContentsMargins(0, 0, 0, 0);
  pillLine->setSpacing(6);
  pillLine->addWidget(new TIconTile(_paperId ? icons::fileText : icons::inbox, 24, &QuorvelTokens::accent));
  _context->setWrap(false);
  _context->setMaxLines(1);
  // Centred on its icon, which stands taller than the line.
  pillLine->addWidget(_context, 1, Qt::AlignVCenter);
  stack->addWidget(pill);
  stack->addSpacing(14);
  _text->editor()->setObjectName(QStringLiteral("note-compose-body"));
  stack->addWidget(_text, 1);
  stack->addSpacing(10);
  stack->addWidget(
      new TextLabel(QStringLiteral("SAVES OFFLINE · SYNCS ON RECONNECT"), [](const QuorvelType& t) {
        return t.mono(10, {.colour = t.tokens().inkTertiary, .letterSpacing = 0.08, .weight = 600});
      }));
  column->addWidget(fields, 1);

  // The label is set at once from what is known, then again by fetchTitle() when the paper's title
  // arrives.
  _context->setText(contextLabel());
  if (_paperId) startDetached(fetchTitle(*_paperId));
}

// Reads the project's name at each call, and leaves it out when the session is gone or has no
// project yet.
QString QuickNotePane::contextLabel() const {
  std::optional<QString> projectName;
  if (_session && _session->project()) projectName = _session->project()->name();
  return quickNoteContextLabel(_paperId, _paperTitle, projectName);
}

// The pane can be closed during the wait, so the outcome is tested before any member is touched. A
// failed lookup is silent: the label set in the constructor simply stays.
QCoro::Task<> QuickNotePane::fetchTitle(qint64 paperId) {
  const OwnerGuard guard(this);
  auto reading = _services.controllers().quickNotePaperTitle(paperId);
  const auto outcome = co_await awaitFor(guard, std::move(reading));
  if (!outcome || !outcome->ok()) co_return;
  _paperTitle = outcome->value();
  _context->setText(contextLabel());
}

void QuickNotePane::save() {
  // A second tap while a save runs is dropped, so the same text is not queued twice. QCoro tasks
  // start running at the call, so runSave() has set the flag before this method returns.
  if (_saving) return;
  startDetached(runSave());
}

QCoro::Task<> QuickNotePane::runSave() {
  // Leaves before the flag is set, so the pane is not locked by a save that never began.
  if (!_session) co_return;
  _saving = true;
  _save->setEnabled(false);
  const OwnerGuard guard(this);
  AppController& app = _services.core();
  // Read before the wait, because the message below speaks of the connection as it was when Save
  // was tapped; it may have changed by the time the outcome is there.
  const bool online = app.online();
  auto saving = saveQuickNote(app, _session->projectId(), _text->editor()->toPlainText(), _paperId);
  const auto outcome = co_await awaitFor(guard, std::move(saving));
  // No outcome means the wait ended without a result for this pane, so no member is touched from
  // here on.
  if (!outcome) co_return;
  if (!outcome->ok()) {
    // The queue refused the note: the text stays, and Save can be tried again.
    _services.showMessage(apiErrorMessage(outcome->error()), {.error = true});
    _saving = false;
    _save->setEnabled(true);
    co_return;
  }
  // An accepted save may carry no write id. Then no message is shown, and the owner is told the
  // same as on Cancel.
  if (outcome->value()) {
    _services.showMessage(
        online ? QStringLiteral("Quick note saved.")
               : QStringLiteral("Quick note kept on this tablet. It sends when you reconnect."));
  }
  // The saving flag stays set and Save stays disabled after success, so the note cannot be queued
  // again while the pane is on its way out.
  if (_onDone) _onDone(outcome->value());
}

// ---- Page

NotesScreen::NotesScreen(MobileServices& services, ProjectSession& session, const MobilePage& page,
                         QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _session(&session),
      _controller(&ProjectControllers(session).notes()) {
  setAccessibleName(QStringLiteral("Notes"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  _listColumn = new NotesPaneBackground(&QuorvelTokens::surface);
  _listColumn->setFixedWidth(kNotesListWidth);
  auto* column = new QVBoxLayout(_listColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget;
  auto* head = new QVBoxLayout(header);
  head->setContentsMargins(16, 16, 16, 10);
  head->setSpacing(10);
  auto* titleLine = new QHBoxLayout;
  auto* title = new TextLabel(QStringLiteral("Notes"),
                              [](const QuorvelType& t) { return t.serif(22, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  titleLine->addWidget(title, 1);
  QPointer<NotesScreen> self(this);
  titleLine->addWidget(new TChip(
      QStringLiteral("Quick note"), true,
      [self] {
        if (self) self->composeQuickNote();
      },
      icons::penLine, 32));
  head->addLayout(titleLine);
  QPointer<NotesController> notes(_controller);
  // Typing only changes the controller's query; the rows follow when the controller signals its
  // change and refresh() runs.
  _search = new TSearchField(QStringLiteral("Search notes"), [notes](const QString& text) {
    if (notes) notes->setQuery(text);
  });
  // The controller can already hold a query when the screen is built. Without this line the field
  // would look empty above a filtered list.
  _search->setText(_controller->query());
  head->addWidget(_search);
  _chipHolder = new QWidget;
  auto* chipLine = new QVBoxLayout(_chipHolder);
  chipLine->setContentsMargins(0, 0, 0, 0);
  head->addWidget(_chipHolder);
  column->addWidget(header);
  column->addWidget(new NotesRule(Qt::Horizontal));

  _model = new NoteListModel(*_controller, this);
  _list = new QListView;
  _list->setModel(_model);
  _list->setItemDelegate(new NoteRowDelegate(_list));
  _list->setFrameShape(QFrame::NoFrame);
  _list->setUniformItemSizes(true);
  _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setAccessibleName(QStringLiteral("Notes"));
  enableTouchScrolling(_list);
  clearScrollBackground(_list);
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
  // Covers opening a row from the keyboard, which sends no click.
  connect(_list, &QListView::activated, this, [this](const QModelIndex& index) { openRow(index.row()); });
  column->addWidget(_list, 1);
  row->addWidget(_listColumn);
  row->addWidget(new NotesRule(Qt::Vertical));

  // Connected before load() starts below, so that changes it signals reach refresh().
  connect(_controller, &ChangeNotifier::changed, this, &NotesScreen::refresh);
  connect(&_services.core(), &ChangeNotifier::changed, this, &NotesScreen::onCore);
  // follow() must come first, since refresh() reads the open id and the composing flag it sets.
  // The refresh then gives the screen its first content without waiting for the load.
  follow(page);
  refresh();
  startDetached(_controller->load());
}

// The page's state is taken over before the redraw, or the right pane would be built for the
// previous page.
void NotesScreen::pageChanged(const MobilePage& page) {
  follow(page);
  refresh();
}

// Copies from the page what is open or being composed. _lastOpened is set only when the page names
// a note, so it outlasts the composer's page and lets returnFromCompose() go back to the note that
// was read before.
void NotesScreen::follow(const MobilePage& page) {
  if (!_controller) return;
  _openId = page.noteId();
  _composing = page.composing();
  _composePaperId = page.composePaperId();
  if (_openId) {
    _lastOpened = _openId;
    // Opening the note that is already open does nothing in the controller.
    if (_controller->openId() != _openId) startDetached(_controller->open(*_openId));
  }
}

// An empty tag counts as no tag, so both nullopt and "" show all notes and mark the "All" chip.
void NotesScreen::chooseTag(const std::optional<QString>& tag) {
  _activeTag = tag && !tag->isEmpty() ? tag : std::nullopt;
  refresh();
}

void NotesScreen::openRow(int row) {
  // The row comes from a view's index, which gives -1 when invalid, and the model may have been
  // refilled with fewer rows since.
  if (row < 0 || row >= _model->notes().size()) return;
  showNotesDetail(NoteRoute{_model->notes().at(row).id()});
}

// Files the new note under the paper found in the library tab's stack, whichever tab is current;
// with none found there the composer is opened without a paper.
void NotesScreen::composeQuickNote() {
  MobileNavigator& navigator = _services.navigator();
  showNotesDetail(NoteComposeRoute{openPaperIdFrom(navigator.stack(MobileTab::library))});
}

// Returns true to hold the user on the composer. A save under way holds without a question, text
// that is only blanks, such as two spaces and a line break, lets go, and any other text holds and
// asks. Pressing back again while the question is open starts no second one.
bool NotesScreen::refuseBack() {
  QuickNotePane* pane = _composing ? composePane() : nullptr;
  if (pane == nullptr) return false;
  if (pane->saving()) return true;
  if (pane->textArea()->editor()->toPlainText().trimmed().isEmpty()) return false;
  if (!_askingToLeave) startDetached(askBeforeLeavingCompose());
  return true;
}

QCoro::Task<> NotesScreen::askBeforeLeavingCompose() {
  _askingToLeave = true;
  const OwnerGuard guard(this);
  const auto discard = co_await awaitFor(
      guard, askToDiscardUnsaved(_services, QStringLiteral("Discard this note?"),
                                 QStringLiteral("What you wrote in this quick note has not been saved.")));
  // Without an answer the screen may be gone, so not even the flag is reset.
  if (!discard) co_return;
  _askingToLeave = false;
  // The composer is looked up again because it may have been closed while the question was open;
  // going back then would leave some other page.
  if (discard->ok() && discard->value() && composePane()) _services.navigator().handleBack();
}

// Runs after Cancel and after a save alike. It returns to the note read before composing, or pops
// the composer when none was, and goes on only for a save that gave a write id.
void NotesScreen::returnFromCompose(const std::optional<QString>& writeId) {
  if (_lastOpened) {
    showNotesDetail(NoteRoute{*_lastOpened});
  } else {
    _services.navigator().pop();
  }
  if (!writeId) return;
  // The note went through the send queue, which the list is not read from:
  // online it has normally been sent by now, so the service lists it;
  // otherwise it is listed once the queue has sent it.
  _keptQuickNote = writeId;
  // The queue may have sent the note already, and then no further change need come from the core,
  // so the check is made once right away.
  onCore();
}

// Runs on each change of the core and does nothing until the kept note can be listed: it waits
// while offline, while a sync is running, and while the queue still holds the write.
void NotesScreen::onCore() {
  if (!_keptQuickNote || !_controller) return;
  AppController& core = _services.core();
  if (!core.online() || core.syncing()) return;
  const QList<QueuedWrite>& waiting = core.library().pendingWrites();
  if (std::any_of(waiting.begin(), waiting.end(),
                  [this](const QueuedWrite& write) { return write.id == *_keptQuickNote; }))
    return;
  // Cleared before the load starts, so core changes during the load do not start another one.
  _keptQuickNote.reset();
  startDetached(showSavedQuickNote());
}

// A write id does not tell which note came of it, so the new note is found by comparison: with a
// and b listed before and c, a, b after the load, c is opened. If several are new, the first in
// the list's order is taken; if none is, the page stays as it is.
QCoro::Task<> NotesScreen::showSavedQuickNote() {
  const OwnerGuard guard(this);
  // onCore() has just tested the controller and the task starts at once, so it is used untested up
  // to the wait. The wait may outlast it, hence the test afterwards.
  QPointer<NotesController> notes(_controller);
  QSet<QString> before;
  for (const ProjectNote& listed : notes->notes()) before.insert(listed.id());
  MobileNavigator& navigator = _services.navigator();
  // Kept as a value to compare with the page that is current after the load.
  const MobileRoute cameBackTo = navigator.current();
  const auto loaded = co_await awaitFor(guard, notes->load());
  if (!loaded || !notes || !loaded->ok()) co_return;
  // The user may have gone on meanwhile: only the page they came back to
  // opens the new note.
  if (!(navigator.current() == cameBackTo)) co_return;
  for (const ProjectNote& listed : notes->notes()) {
    if (before.contains(listed.id())) continue;
    showNotesDetail(NoteRoute{listed.id()});
    co_return;
  }
}

void NotesScreen::showNotesDetail(const MobileRoute& route) {
  // The detail goes right above the notes list, so the list stays beneath it
  // as one page: cutting the tab back to its root would leave the notes
  // behind, and a pop from the composer would land outside them.
  MobileNavigator& navigator = _services.navigator();
  const MobileTab tab = navigator.currentTab();
  const RouteStack stack = navigator.stack(tab);
  // The last match wins, so with several notes lists in the stack the topmost one is kept.
  qsizetype notesAt = -1;
  for (qsizetype at = 0; at < stack.size(); ++at)
    if (stack.at(at).is<NotesRoute>()) notesAt = at;
  if (notesAt < 0) {
    navigator.showDetail(route);
    return;
  }
  // Reads the navigator's stack anew each round, since the copy above does not shrink. From
  // library, notes, note 5 the list is at 1, so pages go until 2 remain, and the push makes it
  // three again. A pop that returns false ends the loop, which would otherwise never finish.
  while (navigator.stack(tab).size() > notesAt + 1 && navigator.pop()) {
  }
  navigator.push(route);
}

// The model is filled before rebuildListState(), which decides by its row count whether a
// placeholder is needed.
void NotesScreen::refresh() {
  if (!_controller) return;
  rebuildChips();
  const QList<ProjectNote> shown = filterNotesByTag(_controller->notes(), _activeTag);
  _model->setNotes(shown, _openId);
  rebuildListState();
  rebuildRight();
}

void NotesScreen::rebuildChips() {
  // Taken from the controller's notes before the tag filter, so choosing one tag does not make the
  // other chips vanish.
  const QList<QString> tags = projectNoteTags(_controller->notes());
  // Control characters part the tags from each other and from the chosen one, so neighbouring
  // names cannot run together. The closing "1" marks that a tag is chosen: tags a and b give one
  // key with b chosen and another with none. An unchanged key leaves the chips standing.
  const QString key = QStringList(tags).join(QChar(0x1F)) + QChar(0x1E) + _activeTag.value_or(QString()) +
                      (_activeTag ? QStringLiteral("1") : QString());
  if (key == _chipKey) return;
  _chipKey = key;
  for (TChip* chip : _chips) {
    chip->hide();
    // Deleted later, not here: a tap on a chip runs chooseTag(), refresh() and this loop while
    // that chip's own handler is still on the call stack.
    chip->deleteLater();
  }
  _chips.clear();
  _chipTags.clear();
  if (QWidget* old = _chipHolder->findChild<TChipStrip*>(QString(), Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
  }
  QPointer<NotesScreen> self(this);
  QList<QWidget*> widgets;
  auto* all = new TChip(
      QStringLiteral("All"), !_activeTag,
      [self] {
        if (self) self->chooseTag(std::nullopt);
      },
      {}, 30);
  _chips << all;
  // "All" has an empty entry so that _chipTags and _chips keep matching positions.
  _chipTags << QString();
  widgets << all;
  for (const QString& tag : tags) {
    // Offered once whatever the letter case; drawn chosen only for the very
    // spelling that was chosen.
    auto* chip = new TChip(
        tag, _activeTag && *_activeTag == tag,
        [self, tag] {
          if (self) self->chooseTag(tag);
        },
        {}, 30);
    _chips << chip;
    _chipTags << tag;
    widgets << chip;
  }
  auto* strip = new TChipStrip(widgets);
  strip->setFrameShape(QFrame::NoFrame);
  clearScrollBackground(strip);
  _chipHolder->layout()->addWidget(strip);
  strip->show();
}

// Puts a placeholder where the list stands when there is nothing to list. A spinner or an error
// shows only while the controller has no notes at all; notes already loaded stay in view during a
// reload or after a failed one.
void NotesScreen::rebuildListState() {
  auto* column = static_cast<QVBoxLayout*>(_listColumn->layout());
  if (_listState) {
    column->removeWidget(_listState);
    _listState->hide();
    _listState->deleteLater();
    _listState = nullptr;
  }
  const QList<ProjectNote>& all = _controller->notes();
  QWidget* state = nullptr;
  if (_controller->loading() && all.isEmpty()) {
    state = notesCentred(new DSpinner(18, 2));
  } else if (_controller->error() && all.isEmpty()) {
    auto* holder = new QWidget;
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->addWidget(new DBanner(*_controller->error(), true));
    inner->addStretch(1);
    state = holder;
  } else if (_model->rowCount() == 0) {
    // A query of blanks counts as no query.
    state = _controller->query().trimmed().isEmpty()
                ? new TEmpty(icons::stickyNote, QStringLiteral("No notes yet"),
                             QStringLiteral("Save an answer from Ask, or write one from scratch."))
                : new TEmpty(icons::search, QStringLiteral("No matching notes"));
  }
  _list->setVisible(state == nullptr);
  if (state) {
    _listState = state;
    // Placed at the list's index with the same stretch, so it fills the space the hidden list
    // gives up.
    column->insertWidget(column->indexOf(_list), state, 1);
    state->show();
  }
}

void NotesScreen::rebuildRight() {
  // The controller may still hold the previous note while another is being opened, so its id is
  // compared with _openId before it is shown. Until they agree the pane shows the error or a
  // spinner.
  const std::optional<ProjectNote>& open = _controller->openNote();
  QString key;
  if (_composing) {
    // Names only the paper, so refreshes that come while the user writes keep the same composer
    // and its text. Another paper gives a new, empty one.
    key = QStringLiteral("compose:") + (_composePaperId ? QString::number(*_composePaperId) : QString());
  } else if (!_openId) {
    key = QStringLiteral("empty");
  } else if (open && open->id() == *_openId) {
    const NoteSaveBadge badge = noteSaveBadge(_controller->saveStatus(), _controller->savedLocally());
    // Holds the note's whole raw data, the save badge, the paper's title, which may become known
    // later, and the recovered draft while its notice stands. Whatever else buildDetail() comes to
    // show must be added here, or a change in it alone will not be drawn.
    key = QStringLiteral("note:") + open->id() + QString::fromStdString(open->raw()->dump()) + badge.text +
          _controller->paperTitleFor(open->fileId().value_or(0)) +
          (_controller->recoveredNotice() ? QStringLiteral("recovered:") + _controller->draftBody()
                                          : QString());
  } else {
    // The error text is part of the key, so a failure replaces the spinner with its banner.
    key = QStringLiteral("wait:") + _controller->error().value_or(QString());
  }
  if (key == _rightKey && _right) return;
  _rightKey = key;
  auto* row = static_cast<QHBoxLayout*>(layout());
  if (_right) {
    row->removeWidget(_right);
    _right->hide();
    // The pane leaves the layout and the screen now but is deleted later, since the call that led
    // here can come from a button inside it.
    _right->deleteLater();
  }
  QPointer<NotesScreen> self(this);
  if (_composing) {
    _right = new QuickNotePane(_services, *_session, _composePaperId, [self](std::optional<QString> writeId) {
      if (self) self->returnFromCompose(writeId);
    });
  } else if (!_openId) {
    _right = notesCentred(new TEmpty(icons::stickyNote, QStringLiteral("Select a note"),
                                     QStringLiteral("Choose a note from the list to read it.")));
  } else if (open && open->id() == *_openId) {
    _right = buildDetail(*open);
  } else if (_controller->error()) {
    auto* banner = new DBanner(*_controller->error(), true);
    banner->setMaximumWidth(520);
    _right = notesCentred(banner);
  } else {
    _right = notesCentred(new DSpinner(18, 2));
  }
  row->addWidget(_right, 1);
  _right->show();
}

// Builds a fixed picture of the note: nothing in it follows the controller, and rebuildRight()
// replaces the whole pane when its key changes.
QWidget* NotesScreen::buildDetail(const ProjectNote& note) {
  auto* pane = new QWidget;
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget;
  bar->setFixedHeight(56);
  auto* line = new QHBoxLayout(bar);
  line->setContentsMargins(24, 0, 24, 0);
  line->setSpacing(10);
  line->addWidget(new TBadge(noteRowTag(note)), 0, Qt::AlignVCenter);
  auto* edited =
      new TextLabel(QStringLiteral("Edited ") + shortWhen(note.updatedAt()),
                    [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkMeta}); });
  edited->setWrap(false);
  line->addWidget(edited, 0, Qt::AlignVCenter);
  line->addStretch(1);
  const NoteSaveBadge badge = noteSaveBadge(_controller->saveStatus(), _controller->savedLocally());
  auto* status = new TextLabel(badge.text, [tone = badge.tone](const QuorvelType& t) {
    const QuorvelTokens& k = t.tokens();
    const QColor colour = tone == NoteSaveTone::success   ? k.success
                          : tone == NoteSaveTone::warning ? k.warningInk
                          : tone == NoteSaveTone::danger  ? k.danger
                                                          : k.inkTertiary;
    return t.mono(10, {.colour = colour, .letterSpacing = 0.08, .weight = 600});
  });
  status->setObjectName(QStringLiteral("note-save-status"));
  status->setProperty("tone", notesSaveColourName(badge.tone));
  status->setWrap(false);
  line->addWidget(status, 0, Qt::AlignVCenter);
  column->addWidget(bar);
  column->addWidget(new NotesRule(Qt::Horizontal));

  auto* content = new QWidget;
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(40, 24, 40, 32);
  auto* body = new QWidget;
  body->setMaximumWidth(600);
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  auto* title =
      new TextLabel(note.displayTitle(), [](const QuorvelType& t) { return t.sans(22, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  stack->addWidget(title);
  // Text a stopped program left here shows in its note, said to be unsent.
  const std::optional<QString> recovered = _controller->recoveredNotice();
  if (recovered) {
    auto* banner = new DBanner(*recovered, false);
    banner->setObjectName(QStringLiteral("note-recovered-banner"));
    stack->addWidget(banner);
  }
  // The handlers below live in widgets and can run after the controller has gone, so each tests
  // this pointer first.
  QPointer<NotesController> notes(_controller);
  if (const std::optional<qint64> paper = note.fileId()) {
    const qint64 paperId = *paper;
    auto* pill = new TChip(
        _controller->paperTitleFor(paperId), false,
        [notes, paperId] {
          if (notes) notes->openSourceInReader(paperId);
        },
        icons::fileText, 32);
    pill->setObjectName(QStringLiteral("note-paper"));
    stack->addWidget(pill, 0, Qt::AlignLeft);
  }
  // Other members write these notes: the view escapes whatever markup they hold.
  auto* markdown = new QuorvelMarkdown(
      recovered ? _controller->draftBody() : note.bodyMd(), note.links(),
      [notes](const QString& kind, const QString& id) {
        if (notes) notes->openWikiTarget(kind, id);
      },
      false, [notes](const QString& id) { return notesScreenAsset(notes, id); });
  markdown->setObjectName(QStringLiteral("note-body"));
  stack->addWidget(markdown);
  stack->addStretch(1);
  outer->addWidget(body, 1, Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(notesScroll(content), 1);
  return pane;
}

// Needs a living controller: the pointer is dereferenced without a test.
NotesController& NotesScreen::controller() const { return *_controller; }

// Null when the right pane is empty or shows something other than the composer, which callers use
// to tell whether one is open.
QuickNotePane* NotesScreen::composePane() const { return qobject_cast<QuickNotePane*>(_right); }

// In the order drawn, with "All" first.
QStringList NotesScreen::chipLabels() const {
  QStringList labels;
  for (const TChip* chip : _chips) labels << chip->accessibleFallbackName();
  return labels;
}

QStringList NotesScreen::selectedChips() const {
  QStringList labels;
  for (const TChip* chip : _chips)
    if (chip->chipSelected()) labels << chip->accessibleFallbackName();
  return labels;
}

// Grouped by kind of widget, not in reading order: labels, then chips, badges and the note's text,
// each searched through all levels of the pane.
QStringList NotesScreen::rightTexts() const {
  QStringList texts;
  if (!_right) return texts;
  for (const TextLabel* label : _right->findChildren<TextLabel*>()) texts << label->text();
  for (const TChip* chip : _right->findChildren<TChip*>()) texts << chip->accessibleFallbackName();
  for (const TBadge* badge : _right->findChildren<TBadge*>()) texts << badge->accessibleFallbackName();
  for (const QuorvelMarkdown* view : _right->findChildren<QuorvelMarkdown*>()) texts << view->plainText();
  return texts;
}

// Gives the placeholder's labels, and nothing while rows are shown: those are painted by the
// delegate and have no labels to find.
QStringList NotesScreen::listTexts() const {
  QStringList texts;
  if (_listState) {
    for (const TextLabel* label : _listState->findChildren<TextLabel*>()) texts << label->text();
  }
  return texts;
}

}  // namespace quorvel

#include "moc_notes_screen.cpp"
