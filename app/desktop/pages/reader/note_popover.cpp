/*
 * Shows one mark of the reader as a card with its colours, quote, body, tags, author and replies,
 * and sends the user's changes back. The constructor builds the lasting widgets once; rebuild()
 * then fills and shows them from _mark, the permissions and the application's state. Edits start
 * detached coroutines on the reader and leave _mark alone, so their result appears when setMark()
 * brings the changed mark. Since a write may outlast the card, the coroutines check a guard or
 * QPointer after waiting before they touch it. The body is saved on focus loss, on closing and in
 * the destructor.
 */
#include "desktop/pages/reader/note_popover.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/reader/mark_list_entries.h"
#include "desktop/pages/reader/mark_row.h"
#include "desktop/pages/reader/reader_dialog_frame.h"
#include "desktop/pages/reader/reader_format.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_values.h"
#include "models/json_helpers.h"
#include "models/wire/annotations_wire.h"
#include "services/local_error_log.h"
#include "state/account_session.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
constexpr const NotePopoverStyle& kNote = kNotePopoverStyle;
}  // namespace

// The store is looked up among the session's direct children and made at first use, so popovers
// opened one after another in a session share it.
NoteDrafts& NoteDrafts::of(ProjectSession& session) {
  if (auto* kept = session.findChild<NoteDrafts*>(QString(), Qt::FindDirectChildrenOnly)) return *kept;
  return *new NoteDrafts(&session);
}

// An empty optional means that there is no draft, which differs from a draft with empty text. The
// latter stands for a body the user cleared, and the constructor then shows an empty field instead
// of the stored body.
std::optional<QString> NoteDrafts::draft(const QString& markKey) const {
  const auto it = _drafts.constFind(markKey);
  if (it == _drafts.constEnd()) return std::nullopt;
  return *it;
}

namespace {

// A note on the mark outranks its kind: a highlight with a note is titled "Note", one without is
// titled "Highlight". A kind that is not in the table reads "Mark".
QString kindTitle(const AnnotationMark& mark) {
  if (mark.hasNote()) return QStringLiteral("Note");
  static const QHash<QString, QString> labels = {{QStringLiteral("highlight"), QStringLiteral("Highlight")},
                                                 {QStringLiteral("underline"), QStringLiteral("Underline")},
                                                 {QStringLiteral("strike"), QStringLiteral("Strike-through")},
                                                 {QStringLiteral("note"), QStringLiteral("Note")},
                                                 {QStringLiteral("ink"), QStringLiteral("Drawing")},
                                                 {QStringLiteral("area"), QStringLiteral("Area")}};
  return labels.value(mark.kind(), QStringLiteral("Mark"));
}

// Empties a layout together with its widgets and nested layouts. The widgets go by deleteLater(),
// because the click that leads to a rebuild can come from one of them. A widget that is to be used
// again, like _tagField or _replyEdit, has to be taken out first or it is deleted too.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* child = item->layout()) {
      clearLayout(child);
      child->deleteLater();
    }
    delete item;
  }
}

// A round colour dot, selectable as a button.
class ColourSwatch : public KitWidget {
 public:
  ColourSwatch(QColor colour, int size, bool selected, QString label, std::function<void()> onPressed,
               QWidget* parent)
      : KitWidget(parent), _colour(colour), _selected(selected), _onPressed(std::move(onPressed)) {
    // The widget is larger than the dot by swatchRingRoom, the space in which paintEvent() draws
    // the ring.
    setFixedSize(size + kNote.swatchRingRoom, size + kNote.swatchRingRoom);
    setToolTip(plainToolTip(label));
    setAccessibleName(label);
    // Without a callback the dot is a mere picture: it takes no focus, shows no hand cursor, and
    // press() does nothing.
    if (_onPressed) {
      setFocusPolicy(Qt::StrongFocus);
      setCursor(Qt::PointingHandCursor);
    }
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.selectable = true;
    state.selected = _selected;
    return state;
  }
  // The action's name is not looked at; a request from an assistive tool presses the swatch just
  // as the mouse release, Space and Return do.
  void doAccessibleAction(const QString&) override { press(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner =
        QRectF(rect()).adjusted(kNote.swatchInset, kNote.swatchInset, -kNote.swatchInset, -kNote.swatchInset);
    // Selection and keyboard focus share one ring. Its rectangle is moved in by half a pixel, so
    // the one pixel line falls on whole pixels instead of being spread over two.
    if (_selected || focusShown())
      paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kNote.swatchRingRadius,
               Qt::transparent, tokens().focusRing, 1);
    paintBox(painter, inner, kNote.swatchRadius, _colour, QColor(0, 0, 0, 40));
  }
  void mouseReleaseEvent(QMouseEvent*) override { press(); }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
      press();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  void press() {
    if (_onPressed) _onPressed();
  }
  QColor _colour;
  bool _selected;
  std::function<void()> _onPressed;
};

}  // namespace

NotePopover::NotePopover(ReaderController& reader, AnnotationMark mark, ReaderPermissions permissions,
                         ReaderServices services, NoteDrafts& drafts, std::function<void()> onClose,
                         QWidget* parent)
    : KitWidget(parent),
      _reader(reader),
      _mark(std::move(mark)),
      _permissions(permissions),
      _services(std::move(services)),
      _drafts(&drafts),
      _onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("reader-note-popover"));
  setFixedWidth(kWidth);
  // Lets the card itself hold the focus, which escape() and changeReply() move here when the reply
  // editor goes away.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  // One pixel on each side stays free for the border that paintEvent() draws.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  // The three parts come before the code that fills them: setText() and rebuild() below use the
  // widgets made here.
  column->addWidget(buildHeader());
  column->addWidget(buildBody(), 1);
  column->addWidget(buildReplyBox());

  auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape reaches the card just while the focus is in it or in one of its children, so the key
  // stays free for the rest of the window.
  escapeKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escapeKey, &QShortcut::activated, this, &NotePopover::escape);
  // Of the application the popover shows only the connection and the
  // user's name: any other change leaves it as it is.
  _shownApp = appFacts();
  connect(&_services.app, &ChangeNotifier::changed, this, &NotePopover::followApp);

  // A body that failed to save last time comes back instead of the stored one.
  _bodyLastSeen = _mark.body().value_or(QString());
  const std::optional<QString> draft = _drafts ? _drafts->draft(markKey()) : std::nullopt;
  _bodyField->setText(draft.value_or(*_bodyLastSeen));
  rebuild();
  // An editable mark without a body is ready for typing at once. The focus waits for the next turn
  // of the event loop, since the card is not on screen while its constructor runs.
  if (editable() && _bodyField->text().isEmpty()) {
    QPointer<DTextField> field(_bodyField);
    QTimer::singleShot(0, this, [field] {
      if (field && field->editor()) field->editor()->setFocus(Qt::OtherFocusReason);
    });
  }
}

// The header strip: colour dot, title, resolve and close.
QWidget* NotePopover::buildHeader() {
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(kNote.headerMargins);
  headerRow->setSpacing(kNote.headerSpacing);
  // The dot, the title and the resolve button are left blank here; their contents depend on the
  // mark and come from rebuild().
  _dot = new QWidget(header);
  _dot->setFixedSize(kNote.dot, kNote.dot);
  _title = new MonoLabel({}, &QuorvelTokens::inkSecondary, kNote.capsSpacing, header);
  _title->setStyle([](const QuorvelType& t) {
    return t.mono(kNote.capsSize, {.colour = t.tokens().inkSecondary, .weight = kNote.strongWeight});
  });
  _resolve = new DIconButton(icons::circleCheck, QStringLiteral("Resolve"), {}, header);
  _resolve->setObjectName(QStringLiteral("note-resolve"));
  auto* closeButton = new DIconButton(
      icons::x, QStringLiteral("Close"), [this] { close(); }, header);
  closeButton->setObjectName(QStringLiteral("note-close"));
  headerRow->addWidget(_dot);
  headerRow->addWidget(_title, 1);
  headerRow->addWidget(_resolve);
  headerRow->addWidget(closeButton);
  return header;
}

// The body column: the owner's controls, the quote, the body as a field or
// as text, tags, author and replies.
QWidget* NotePopover::buildBody() {
  auto* body = new QWidget(this);
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(kNote.bodyMargins);
  bodyColumn->setSpacing(kNote.bodySpacing);
  _controls = new QWidget(body);
  auto* controlsRow = new QHBoxLayout(_controls);
  controlsRow->setContentsMargins(0, 0, 0, 0);
  controlsRow->setSpacing(0);
  _swatches = new QHBoxLayout;
  _swatches->setSpacing(kNote.swatchSpacing);
  controlsRow->addLayout(_swatches);
  controlsRow->addStretch(1);
  _visibility = new DButton({}, {}, _controls);
  _visibility->setObjectName(QStringLiteral("note-visibility"));
  _visibility->setVariant(DButtonVariant::secondary);
  _visibility->setHeight(kNote.visibilityHeight);
  _visibility->setFontSize(kNote.visibilitySize);
  controlsRow->addWidget(_visibility);
  bodyColumn->addWidget(_controls);

  _quote = new TextLabel(
      {},
      [](const QuorvelType& t) {
        return t.readingFont(kNote.quoteSize, kNote.quoteHeight, t.tokens().inkSecondary, true);
      },
      body);
  _quote->setMaxLines(kNote.quoteLines);
  bodyColumn->addWidget(_quote);

  // The field and the text label for the body both exist from the start. rebuild() shows the field
  // to someone who may edit, and otherwise the label, unless the body is empty.
  _bodyField = new DTextField({.hint = QStringLiteral("Write a note\u2026"),
                               .height = kNote.bodyFieldHeight,
                               .fontSize = kNote.bodySize,
                               .maxLines = kNote.bodyMaxLines,
                               .minLines = kNote.bodyMinLines,
                               .semanticLabel = QStringLiteral("Note body")},
                              body);
  _bodyField->setObjectName(QStringLiteral("note-body"));
  _bodyField->editor()->installEventFilter(this);
  bodyColumn->addWidget(_bodyField);
  _bodyText = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kNote.bodySize, {.height = kNote.bodyHeight}); }, body);
  bodyColumn->addWidget(_bodyText);

  _tags = new QWidget(body);
  new QHBoxLayout(_tags);
  _tags->layout()->setContentsMargins(0, 0, 0, 0);
  _tags->layout()->setSpacing(kNote.tagSpacing);
  bodyColumn->addWidget(_tags);
  // Not yet in a layout: for an editable mark rebuildTags() places it behind the chips.
  _tagField = new DTextField({.hint = QStringLiteral("#tag"),
                              .height = kNote.tagHeight,
                              .fontSize = kNote.tagSize,
                              .mono = true,
                              .bare = true,
                              .semanticLabel = QStringLiteral("Note tag")},
                             body);
  _tagField->setObjectName(QStringLiteral("note-tag"));
  _tagField->setFixedWidth(kNote.tagFieldWidth);
  _tagField->setOnSubmitted([this](const QString&) { addTag(); });
  _tagField->editor()->installEventFilter(this);

  _author = new QWidget(body);
  new QHBoxLayout(_author);
  _author->layout()->setContentsMargins(kNote.authorMargins);
  _author->layout()->setSpacing(kNote.authorSpacing);
  bodyColumn->addWidget(_author);

  _replies = new QWidget(body);
  _replyList = new QVBoxLayout(_replies);
  _replyList->setContentsMargins(0, 0, 0, 0);
  _replyList->setSpacing(kNote.replySpacing);
  bodyColumn->addWidget(_replies);
  // One editor serves whichever reply is being edited. It starts without a parent, and
  // rebuildReplies() moves it into the block of that reply and out again.
  _replyEdit = new DTextField({.height = kNote.replyEditHeight,
                               .fontSize = kNote.replySize,
                               .semanticLabel = QStringLiteral("Edit your reply")});
  _replyEdit->setOnSubmitted([this](const QString&) { saveReply(); });
  _replyEdit->hide();
  return body;
}

// The reply field and its send button.
QWidget* NotePopover::buildReplyBox() {
  _replyBox = new QWidget(this);
  auto* replyRow = new QHBoxLayout(_replyBox);
  replyRow->setContentsMargins(kNote.replyBoxMargins);
  replyRow->setSpacing(kNote.replyBoxSpacing);
  _replyField = new DTextField(
      {.hint = QStringLiteral("Reply\u2026"), .height = kNote.replyFieldHeight, .fontSize = kNote.replySize},
      _replyBox);
  _replyField->setObjectName(QStringLiteral("note-reply"));
  _replyField->setOnSubmitted([this](const QString&) { send(); });
  auto* sendButton = new DButton(
      {}, [this] { send(); }, _replyBox);
  sendButton->setObjectName(QStringLiteral("note-reply-send"));
  sendButton->setVariant(DButtonVariant::primary);
  sendButton->setIcon(icons::send);
  sendButton->setHeight(kNote.replyFieldHeight);
  sendButton->setAccessibleName(QStringLiteral("Send reply"));
  sendButton->setTooltip(QStringLiteral("Send reply"));
  replyRow->addWidget(_replyField, 1);
  replyRow->addWidget(sendButton);
  return _replyBox;
}

// These are the two facts that followApp() compares. A missing user name becomes an empty string,
// so a change from one to the other does not count.
NotePopover::AppFacts NotePopover::appFacts() const {
  return {_services.app.online(), _services.app.account().userName().value_or(QString())};
}

void NotePopover::followApp() {
  const AppFacts now = appFacts();
  // Without this test an unrelated change in the application would make the swatches, chips and
  // replies again and take the reply editor out of its block, which costs it the focus.
  if (now == _shownApp) return;
  _shownApp = now;
  rebuild();
}

NotePopover::~NotePopover() {
  // The flag and the removed filters come first, so a focus loss during teardown cannot start a
  // save through eventFilter(). The two explicit calls then write what is left. After their wait,
  // these writes reach the card through a QPointer or not at all.
  _discarding = true;
  _bodyField->editor()->removeEventFilter(this);
  _tagField->editor()->removeEventFilter(this);
  saveBody();
  if (!_tagField->text().trimmed().isEmpty()) addTag();
  delete _replyEdit;  // not parented while no reply is edited
}

// The client id is preferred to the id, so a mark that has one keeps its key even if its id
// changes. markKey() makes the same choice for the drafts.
QString NotePopover::keyFor(const AnnotationMark& mark) {
  return QStringLiteral("note-popover-") + mark.clientId().value_or(mark.id());
}

QString NotePopover::markKey() const { return _mark.clientId().value_or(_mark.id()); }

// Decides between the two forms of the card: with true it offers colours, visibility, the body
// field and tag editing, with false body and tags are read-only. Being the author is not enough;
// the permission to annotate is needed as well.
bool NotePopover::editable() const { return _reader.isMine(_mark) && _permissions.canAnnotate; }

// Covers resolving the mark as well as sending, editing and deleting replies. A queued mark is
// excluded even when the connection is there.
bool NotePopover::canChangeReply() const {
  return _permissions.canComment && _services.app.online() && !_mark.queued();
}

// A highlight without a note on page 3 gives "Highlight · page 3".
QString NotePopover::title() const {
  return kindTitle(_mark) + QStringLiteral(" \u00B7 page %1").arg(_mark.page());
}

void NotePopover::setMark(const AnnotationMark& mark) {
  _mark = mark;
  const QString body = mark.body().value_or(QString());
  // A reload that leaves the body as it was, say after a colour change, does not touch the field,
  // so unsaved typing stays.
  if (body != _bodyLastSeen) {
    // The user's typing wins over a reload: the field keeps what is being
    // written, and the next save compares it with the new stored body.
    const bool typing =
        _bodyField->editor()->hasFocus() && _bodyField->text() != _bodyLastSeen.value_or(QString());
    // Typing has to be judged before this line, as it compares with the previous stored body. Say
    // "a" was seen, the focused field holds "ab" and the reload brings "ac": the field keeps "ab",
    // and with _bodyLastSaved reset the next saveBody() compares it with "ac" and writes.
    _bodyLastSeen = body;
    _bodyLastSaved.reset();
    if (!typing) _bodyField->setText(body);
  }
  // An open edit ends here when its reply is gone, is not the user's, or commenting is no longer
  // permitted. A lost connection does not end it: rebuildReplies() keeps the editor and disables
  // it.
  if (_editingReply) {
    bool stillMine = false;
    for (const ReplyWire& reply : AnnotationWire(_mark.raw()).replies().value_or(QList<ReplyWire>()))
      if (reply.id() == _editingReply && reply.isMine().value_or(false)) stillMine = true;
    if (!stillMine || !_permissions.canComment) {
      _editingReply.reset();
      _replyEdit->setText({});
    }
  }
  rebuild();
}

void NotePopover::setPermissions(const ReaderPermissions& permissions) {
  _permissions = permissions;
  rebuild();
}

QSize NotePopover::sizeHint() const {
  return {kWidth, layout() ? layout()->sizeHint().height() : kNote.hintHeight};
}

// May run while the user is typing: the body, tag and reply fields are kept with their text,
// whereas swatches, chips, the author line and the reply blocks are made again.
void NotePopover::rebuild() {
  const auto& palette = _reader.palettePart().palette();
  // colour() returns a label whatever the key, so membership in the palette is tested separately.
  // A key that is not in it gives the dot the faint ink instead of that label's colour.
  const bool known = std::any_of(palette.begin(), palette.end(),
                                 [&](const HighlightLabel& c) { return c.key == _mark.colourKey(); });
  const HighlightLabel& colour = _reader.palettePart().colour(_mark.colourKey());
  _dot->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 5px; border: 1px solid rgba(0,0,0,0.16);")
          .arg(known ? QColor::fromRgba(colour.dot).name() : tokens().inkFaint.name()));
  _title->setText(title());
  setAccessibleName(title() + QStringLiteral(" popover"));

  const bool resolved = AnnotationWire(_mark.raw()).resolvedAt().has_value();
  _resolve->setVisible(canChangeReply());
  _resolve->setTooltip(resolved ? QStringLiteral("Reopen") : QStringLiteral("Resolve"));
  _resolve->setColour(resolved ? ColourRef(&QuorvelTokens::success) : ColourRef(&QuorvelTokens::inkTertiary));
  // The callback holds a copy of the mark as it is now, and the next rebuild replaces it. The
  // second argument of resolve() is the wanted state: a resolved mark passes false and is
  // reopened.
  const AnnotationMark target = _mark;
  _resolve->setOnPressed([this, target, resolved] { run(_reader.resolve(target, !resolved)); });

  _controls->setVisible(editable());
  if (editable()) rebuildControls();

  const std::optional<QString> quote = _mark.quote();
  _quote->setVisible(quote.has_value());
  if (quote) _quote->setText(QStringLiteral("\u201C") + *quote + QStringLiteral("\u201D"));

  _bodyField->setVisible(editable());
  const QString storedBody = _mark.body().value_or(QString());
  _bodyText->setVisible(!editable() && !storedBody.isEmpty());
  _bodyText->setText(storedBody);

  rebuildTags();
  rebuildAuthor();
  rebuildReplies();
  _replyBox->setVisible(canChangeReply());
  // Parts were shown or hidden, so the wanted height may have changed. A card with a parent
  // resizes itself to it at once.
  updateGeometry();
  if (parentWidget()) adjustSize();
}

void NotePopover::rebuildControls() {
  clearLayout(_swatches);
  for (const HighlightLabel& entry : _reader.palettePart().palette()) {
    const QString key = entry.key;
    const AnnotationMark target = _mark;
    _swatches->addWidget(new ColourSwatch(
        QColor::fromRgba(entry.dot), kNote.swatch, key == _mark.colourKey(),
        entry.name + QStringLiteral(" \u00B7 press ") + key,
        [this, key, target] {
          // Pressing the colour the mark already has writes nothing. The empty optional takes the
          // place of the body, which this update leaves out.
          if (key != target.colourKey()) run(_reader.updateNote(target, std::nullopt, key));
        },
        _controls));
  }
  // The label shows the present state, while the press asks for the other one: a shared mark reads
  // "Shared" and a press sends "private".
  const bool shared = _mark.visibility() == u"project";
  _visibility->setLabel(shared ? QStringLiteral("Shared") : QStringLiteral("Private"));
  _visibility->setIcon(shared ? icons::users : icons::lock);
  _visibility->setTooltip(shared ? QStringLiteral("Shared with the project; make it private")
                                 : QStringLiteral("Private to you; share it with the project"));
  const AnnotationMark target = _mark;
  _visibility->setOnPressed([this, target, shared] {
    run(_reader.setVisibility(target, shared ? QStringLiteral("private") : QStringLiteral("project")));
  });
}

void NotePopover::rebuildTags() {
  auto* row = static_cast<QHBoxLayout*>(_tags->layout());
  // The tag field has to leave the row before clearLayout(), which would delete it along with the
  // chips. As the same widget is put back, half-typed text survives a rebuild.
  row->removeWidget(_tagField);
  clearLayout(row);
  const QList<QString> tags = _mark.tags();
  for (const QString& tag : tags) {
    auto* chip = new DButton(QStringLiteral("#") + tag, {}, _tags);
    chip->setVariant(DButtonVariant::ghost);
    chip->setHeight(kNote.tagHeight);
    chip->setFontSize(kNote.tagSize);
    if (editable()) {
      chip->setTrailingIcon(icons::x);
      chip->setTrailingIconSize(kNote.tagRemoveIcon);
      chip->setAccessibleName(QStringLiteral("Remove #") + tag);
      // The whole chip is the button, so a press on its text removes the tag too.
      chip->setOnPressed([this, tag] { removeTag(tag); });
    }
    row->addWidget(chip);
  }
  if (editable()) {
    row->addWidget(_tagField);
    _tagField->show();
  } else {
    _tagField->hide();
  }
  // clearLayout() took the old stretch away as well. The new one keeps the chips and the field
  // together on the left.
  row->addStretch(1);
  // An editable mark without tags still shows the row, because the tag field is in it.
  _tags->setVisible(editable() || !tags.isEmpty());
}

void NotePopover::rebuildAuthor() {
  auto* row = static_cast<QHBoxLayout*>(_author->layout());
  clearLayout(row);
  const AnnotationWire wire(_mark.raw());
  const bool mine = _reader.isMine(_mark);
  const QString userName = _services.app.account().userName().value_or(QStringLiteral("You"));
  // The avatar of an own mark is made from the account's name, while the line beside it says
  // "You". "Someone" is used when another author's name is absent.
  const QString name = mine ? userName : wire.authorName().value_or(QStringLiteral("Someone"));
  row->addWidget(
      DAvatar::forName(name, kNote.avatar, mine ? std::nullopt : wire.authorColour(), {}, {}, _author));
  QString line = mine ? QStringLiteral("You") : name;
  if (const auto created = wire.createdAt()) {
    if (const auto time = parseTime(Json(created->toStdString())))
      line += QStringLiteral(" \u00B7 ") + relativeWhen(*time, _services.clock.now());
  }
  auto* who = new TextLabel(line, markMetaStyle, _author);
  who->setMaxLines(1);
  who->setWrap(false);
  row->addWidget(who, 1, Qt::AlignVCenter);
  auto* copyButton = new DIconButton(
      icons::copy, QStringLiteral("Copy"), [this] { copy(); }, _author);
  copyButton->setObjectName(QStringLiteral("note-copy"));
  row->addWidget(copyButton);
  const bool shared = _mark.visibility() == u"project";
  // The button appears in two cases: for a mark the user may edit, and for an owner when the mark
  // is shared. In the second case removeMark() asks for confirmation first.
  if (editable() || (_reader.isOwner() && shared)) {
    auto* remove = new DIconButton(
        icons::trash2,
        editable() ? QStringLiteral("Delete") : QStringLiteral("Remove this shared mark from the project"),
        [this] { startDetached(removeMark()); }, _author);
    remove->setObjectName(QStringLiteral("note-delete"));
    row->addWidget(remove);
  }
}

void NotePopover::rebuildReplies() {
  // The editor has to leave its old block first: the block is its parent, and clearLayout() below
  // would delete both. Taking it out costs it the focus, which is why focusReplyEditLater()
  // exists.
  if (_replyEdit->parentWidget()) {
    _replyEdit->parentWidget()->layout()->removeWidget(_replyEdit);
    _replyEdit->setParent(nullptr);
    _replyEdit->hide();
  }
  clearLayout(_replyList);
  const bool changeable = canChangeReply();
  for (const ReplyWire& reply : AnnotationWire(_mark.raw()).replies().value_or(QList<ReplyWire>())) {
    auto* block = new QWidget(_replies);
    block->setAutoFillBackground(true);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, tokens().canvas);
    block->setPalette(palette);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(kNote.replyMargins);
    blockColumn->setSpacing(kNote.replyLineSpacing);
    auto* head = new QHBoxLayout;
    const bool mine = reply.isMine().value_or(false);
    QString line = mine ? QStringLiteral("You") : reply.authorName().value_or(QStringLiteral("Someone"));
    const auto created = reply.createdAt() ? parseTime(Json(reply.createdAt()->toStdString())) : std::nullopt;
    const auto updated = reply.updatedAt() ? parseTime(Json(reply.updatedAt()->toStdString())) : std::nullopt;
    if (created) line += QStringLiteral(" \u00B7 ") + relativeWhen(*created, _services.clock.now());
    // Needs both times and a later second one: created at 10:00 and updated at 10:05 adds
    // "edited", equal times do not.
    if (created && updated && *updated > *created) line += QStringLiteral(" \u00B7 edited");
    head->addWidget(new TextLabel(line, markMetaStyle, block), 1);
    const std::optional<QString> id = reply.id();
    // The test for id matters: with no edit open, two empty optionals would compare equal, and a
    // reply without an id would get the editor.
    const bool editing = id && _editingReply == id;
    if (mine && id && changeable && !editing) {
      const QString replyId = *id;
      // While a change is running the buttons stay visible but have no action; changeReply()
      // rebuilds when it starts and again when the answer is in.
      auto* edit = new DButton({}, _busy ? Action() : Action([this, replyId] { editReply(replyId); }), block);
      edit->setVariant(DButtonVariant::ghost);
      edit->setIcon(icons::pencil);
      edit->setHeight(kNote.replyActionHeight);
      edit->setAccessibleName(QStringLiteral("Edit reply"));
      edit->setTooltip(QStringLiteral("Edit reply"));
      auto* remove =
          new DButton({}, _busy ? Action() : Action([this, replyId] { deleteReply(replyId); }), block);
      remove->setVariant(DButtonVariant::ghost);
      remove->setIcon(icons::trash2);
      remove->setHeight(kNote.replyActionHeight);
      remove->setAccessibleName(QStringLiteral("Delete reply"));
      remove->setTooltip(QStringLiteral("Delete reply"));
      head->addWidget(edit);
      head->addWidget(remove);
    }
    blockColumn->addLayout(head);
    if (editing) {
      _replyEdit->setObjectName(QStringLiteral("note-reply-edit-") + *id);
      _replyEdit->setParent(block);
      _replyEdit->setFieldEnabled(changeable && !_busy);
      // Giving a widget a new parent hides it, so it has to be shown again.
      _replyEdit->show();
      blockColumn->addWidget(_replyEdit);
    } else {
      blockColumn->addWidget(new TextLabel(
          reply.body().value_or(QString()),
          [](const QuorvelType& t) { return t.sans(kNote.replySize, {.height = kNote.replyHeight}); },
          block));
    }
    _replyList->addWidget(block);
  }
  _replies->setVisible(_replyList->count() > 0);
}

bool NotePopover::eventFilter(QObject* watched, QEvent* event) {
  // Leaving a field is what commits it. The event is still passed on below, and a tag field with
  // nothing but spaces is ignored.
  if (event->type() == QEvent::FocusOut && !_discarding) {
    if (watched == _bodyField->editor()) saveBody();
    if (watched == _tagField->editor() && !_tagField->text().trimmed().isEmpty()) addTag();
  }
  return KitWidget::eventFilter(watched, event);
}

// The common path for resolving, colour, visibility, tags and deletion: success is silent and a
// failure becomes a toast.
void NotePopover::run(QCoro::Task<> task) { startDetached(runGuarded(std::move(task))); }

QCoro::Task<> NotePopover::runGuarded(QCoro::Task<> task) {
  // The write is the reader's: its failure is told while the reader lives,
  // also when the card closed meanwhile (Delete closes it at once).
  const OwnerGuard guard(&_reader);
  // Taken before the wait, because _services belongs to the card and may be gone afterwards.
  ToastController& toasts = _services.toasts;
  const auto outcome = co_await awaitFor(guard, std::move(task));
  if (!outcome) co_return;
  if (!outcome->ok()) toasts.error(apiErrorMessage(outcome->error()));
}

// Works on its parameters and reaches the card through self, because the destructor can start it
// too and the card is then gone when the write returns. The strings are taken by value, so they
// last through the wait.
QCoro::Task<> NotePopover::writeBody(QCoro::Task<> task, OwnerGuard<ReaderController> guard,
                                     QPointer<NotePopover> self, QPointer<NoteDrafts> drafts, QString key,
                                     QString text, ToastController& toasts) {
  const auto result = co_await awaitFor(guard, std::move(task));
  if (!result) co_return;
  if (result->ok()) {
    // Drops the draft just when it is still the text that was written. If "ab" gets through while
    // "abc" has been kept in the meantime, the draft "abc" stays.
    if (drafts && drafts->draft(key) == text) drafts->drop(key);
    co_return;
  }
  toasts.error(apiErrorMessage(result->error()));
  // Saved again at the next focus loss or close; the popover may have gone while the save ran.
  if (self && self->_bodyLastSaved == text) self->_bodyLastSaved.reset();
}

void NotePopover::saveBody() {
  if (!editable()) return;
  const QString text = _bodyField->text().trimmed();
  // Compares with the text last sent, or with the stored body if there is none, so a body on its
  // way is not sent again while _mark still holds the old one. Both sides are trimmed: spaces
  // added around "abc" are no change.
  const QString against = _bodyLastSaved.value_or(_mark.body().value_or(QString()).trimmed());
  if (text == against) {
    if (_drafts) _drafts->drop(markKey());
    return;
  }
  // Set before the write starts, because writeBody() clears it on failure; setting it later could
  // undo that.
  _bodyLastSaved = text;
  const QString key = markKey();
  QPointer<NoteDrafts> drafts = _drafts;
  QPointer<NotePopover> self(this);
  ToastController& toasts = _services.toasts;
  // Kept until the write is through, so a failure — even after the card is
  // gone — finds it again when the mark opens next.
  if (drafts) drafts->keep(key, text);
  startDetached(writeBody(_reader.updateNote(_mark, text), OwnerGuard<ReaderController>(&_reader), self,
                          drafts, key, text, toasts));
}

QCoro::Task<> NotePopover::removeMark() {
  const OwnerGuard guard(this);
  // A copy, as setMark() can replace _mark while the confirmation is open.
  const AnnotationMark target = _mark;
  if (!editable()) {
    // Another member's mark leaves the project for everyone and has no undo.
    const bool confirmed = co_await confirmSharedMarkRemoval(this);
    if (!guard || !confirmed) co_return;
  }
  // Started before _onClose(), which may take the card away. The write is guarded by the reader,
  // so it can go on without the card.
  run(_reader.erase(target));
  if (_onClose) _onClose();
}

void NotePopover::addTag() {
  const QString tag = normaliseMarkTag(_tagField->text());
  // Emptied at once, so the focus loss that may follow Enter finds no text and does not add the
  // tag again. An empty or already present tag then ends here without a write.
  _tagField->setText({});
  const QList<QString> tags = _mark.tags();
  if (tag.isEmpty() || tags.contains(tag)) return;
  // The update carries the full list and not just the change: a and b with a new c are sent as a,
  // b, c.
  run(_reader.updateNote(_mark, std::nullopt, std::nullopt, tags + QList<QString>{tag}));
}

void NotePopover::removeTag(const QString& tag) {
  QList<QString> tags = _mark.tags();
  tags.removeAll(tag);
  run(_reader.updateNote(_mark, std::nullopt, std::nullopt, tags));
}

void NotePopover::copy() {
  // Nothing to copy leaves the clipboard as the user had it.
  const std::optional<QString> text = markCopyText(_mark);
  if (!text) {
    _services.toasts.show(QStringLiteral("Nothing to copy"));
    return;
  }
  _services.copyText(*text);
  _services.toasts.show(QStringLiteral("Copied"));
}

// Does not hide the card itself: it saves the body first, and _onClose() then leaves the closing
// to whoever passed that callback.
void NotePopover::close() {
  saveBody();
  if (_onClose) _onClose();
}

void NotePopover::escape() {
  // The first Escape ends an open reply edit without sending it, the next one closes the card. The
  // focus goes to the card because the editor has left it, and the shortcut needs the focus
  // inside.
  if (_editingReply) {
    _editingReply.reset();
    rebuild();
    setFocus(Qt::OtherFocusReason);
    return;
  }
  close();
}

void NotePopover::send() {
  const QString text = _replyField->text().trimmed();
  // Offline the box is gone; what it held waits there for the connection.
  if (text.isEmpty() || !canChangeReply()) return;
  // Emptied before the answer is in, so a second Enter does not send the same text again;
  // sendReply() can put it back after a failure.
  _replyField->setText({});
  startDetached(sendReply(text));
}

// The text is taken by value, so the coroutine has its own copy through the wait. The toasts are
// fetched beforehand, as a failure is reported even when the card has gone.
QCoro::Task<> NotePopover::sendReply(QString text) {
  const OwnerGuard guard(this);
  ToastController& toasts = _services.toasts;
  auto task = _reader.reply(_mark, text);
  const Outcome<> outcome = co_await capture(std::move(task));
  if (outcome.ok()) co_return;
  toasts.error(apiErrorMessage(outcome.error()));
  // The reply is not lost: it goes back into the box unless the user has
  // started another one meanwhile.
  if (guard && _replyField->text().isEmpty()) _replyField->setText(text);
}

void NotePopover::editReply(const QString& replyId) {
  if (_busy || !canChangeReply()) return;
  // The reply is looked up in the current mark; an unknown id or another member's reply opens
  // nothing. The editor gets its text before rebuild() moves it into the block.
  for (const ReplyWire& reply : AnnotationWire(_mark.raw()).replies().value_or(QList<ReplyWire>())) {
    if (reply.id() != replyId || !reply.isMine().value_or(false)) continue;
    _replyEdit->setText(reply.body().value_or(QString()));
    _editingReply = replyId;
    rebuild();
    focusReplyEditLater();
    return;
  }
}

void NotePopover::focusReplyEditLater() {
  // By the next turn of the event loop the edit may have ended or passed to another reply.
  // Comparing with the id kept here stops the focus from going to the wrong edit.
  const std::optional<QString> editing = _editingReply;
  QTimer::singleShot(0, this, [this, editing] {
    if (_editingReply == editing && canChangeReply() && _replyEdit->editor())
      _replyEdit->editor()->setFocus(Qt::OtherFocusReason);
  });
}

void NotePopover::saveReply() {
  if (!_editingReply || _busy || !canChangeReply()) return;
  const QString text = _replyEdit->text().trimmed();
  if (text.isEmpty()) {
    // An edit never empties a reply.
    if (_replyEdit->editor()) _replyEdit->editor()->setFocus(Qt::OtherFocusReason);
    return;
  }
  // A copy, since escape() or setMark() may reset _editingReply while the write runs.
  // changeReply() compares with this id to see whether the same edit is still open.
  const QString id = *_editingReply;
  startDetached(changeReply(_reader.editReply(id, text), id));
}

void NotePopover::deleteReply(const QString& replyId) {
  // The empty id tells changeReply() that no edit belongs to this change, so one open on another
  // reply stays open.
  startDetached(changeReply(_reader.deleteReply(replyId), std::nullopt));
}

QCoro::Task<> NotePopover::changeReply(QCoro::Task<> action, std::optional<QString> editingId) {
  if (_busy || !canChangeReply()) co_return;
  const OwnerGuard guard(this);
  ToastController& toasts = _services.toasts;
  // The rebuild after this makes the flag visible: the reply buttons lose their actions and an
  // open editor is disabled until the write is back.
  _busy = true;
  rebuild();
  const auto outcome = co_await awaitFor(guard, std::move(action));
  // An empty outcome means that the card is gone, so its members must not be touched.
  if (!outcome) co_return;
  _busy = false;
  if (outcome->ok()) {
    if (editingId && _editingReply == editingId) {
      _editingReply.reset();
      rebuild();
      setFocus(Qt::OtherFocusReason);
      co_return;
    }
  } else {
    toasts.error(apiErrorMessage(outcome->error()));
    rebuild();
    // After a failure the editor stays open with its text. The rebuild has moved it, so it needs
    // the focus again.
    if (editingId && _editingReply == editingId) focusReplyEditLater();
    co_return;
  }
  rebuild();
}

void NotePopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, kNote.radius, t.surface, t.borderStrong);
  // The card paints the ground of the reply strip and the line above it. The clip keeps the square
  // fill inside the rounded lower corners.
  if (_replyBox->isVisible()) {
    const QRect strip = _replyBox->geometry();
    painter.setClipPath(roundedPath(box, kNote.radius));
    painter.fillRect(strip, t.canvas);
    painter.fillRect(QRect(strip.left(), strip.top(), strip.width(), 1), t.border);
  }
}

}  // namespace quorvel

#include "moc_note_popover.cpp"
