/*
 * Shows a project's note templates as cards in a dialog, makes a note from a chosen one and edits
 * the custom ones. The panel keeps its head and paper choice for its whole life but throws away
 * and remakes the cards whenever the controller reports a change, a paper is picked, the width
 * crosses the column limit or a creation starts or ends. Card buttons start coroutines on the
 * panel or the controller, and the panel's coroutines wait under an owner guard, so they stop if
 * the panel goes meanwhile. The note made travels from the panel through a shared slot to the
 * dialog function, which hands it on only after the route has closed.
 */
#include "desktop/pages/paper_detail/paper_note_templates.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/paper_detail/note_paper_picker.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/notes/notes_controller.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

QString noteTemplateDescription(const NoteTemplate& shown) {
  const QString text = shown.description.value_or(QString()).trimmed();
  return text.isEmpty() ? QStringLiteral("A reusable Markdown note structure for this project.") : text;
}

// The two blanks that end the authors line are a Markdown hard line break; without them the
// authors and the year would run together in one line.
QString newNoteTemplateBody() {
  return QStringLiteral("# {{title}}\n\n**Authors:** {{authors}}  \n**Year:** {{year}}\n\n## Notes\n");
}

namespace {

constexpr int kTemplateGap = 16;

QuorvelTextStyle templateMutedStyle(const QuorvelType& t, double size) {
  return t.sans(size, {.colour = t.tokens().inkMeta, .height = 1.45});
}

// One template: what it is, and its "Create note".
class TemplateCard : public KitWidget {
 public:
  // The card decides nothing about rights itself: a control whose flag is false gets an empty
  // Action, which leaves it visible but not actionable. A built-in template has no edit or delete
  // button at all, whatever canManage says.
  TemplateCard(const NoteTemplate& shown, bool canCreate, bool canManage, bool busy, Action onCreate,
               Action onEdit, Action onDelete, QWidget* parent)
      : KitWidget(parent) {
    setObjectName(QStringLiteral("note-template-card"));
    setAccessibleName(shown.name);
    setMinimumHeight(170);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    auto* tile = plainLabel({}, this);
    // The label draws only the icon. Its accent background comes from paintEvent, which uses this
    // fixed 30 by 30 geometry and finds the label by the object name set below.
    tile->setFixedSize(30, 30);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(iconPixmap(icons::fileText, 16, QuorvelTokens::of(this).onAccent, devicePixelRatioF()));
    tile->setObjectName(QStringLiteral("note-template-tile"));
    top->addWidget(tile, 0, Qt::AlignTop);
    top->addStretch(1);
    if (!shown.builtIn) {
      auto* edit = new DIconButton(icons::pencil, QStringLiteral("Edit ") + shown.name,
                                   canManage ? std::move(onEdit) : Action(), this);
      edit->setObjectName(QStringLiteral("note-template-edit"));
      edit->setAccessibleName(QStringLiteral("Edit ") + shown.name);
      auto* remove = new DIconButton(icons::trash2, QStringLiteral("Delete ") + shown.name,
                                     canManage ? std::move(onDelete) : Action(), this);
      remove->setObjectName(QStringLiteral("note-template-delete"));
      remove->setAccessibleName(QStringLiteral("Delete ") + shown.name);
      top->addWidget(edit, 0, Qt::AlignTop);
      top->addWidget(remove, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    // The two blanks after the name are the gap to the kind label, because the row that holds both
    // has no spacing. The two texts differ in size (14 and 12), so they are aligned on their
    // baselines.
    auto* title = new TextLabel(
        shown.name + QStringLiteral("  "),
        [](const QuorvelType& t) {
          return t.sans(14, {.colour = t.tokens().ink, .height = 1.35, .weight = 600});
        },
        this);
    title->setWrap(true);
    auto* kind = new TextLabel(
        shown.builtIn ? QStringLiteral("Built in") : QStringLiteral("Custom"),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkSecondary, .height = 1.35}); },
        this);
    kind->setObjectName(QStringLiteral("note-template-kind"));
    auto* names = new QHBoxLayout;
    names->setSpacing(0);
    names->addWidget(title, 0, Qt::AlignBaseline);
    names->addWidget(kind, 0, Qt::AlignBaseline);
    names->addStretch(1);
    column->addLayout(names);
    auto* description = new TextLabel(
        noteTemplateDescription(shown), [](const QuorvelType& t) { return templateMutedStyle(t, 12); }, this);
    description->setObjectName(QStringLiteral("note-template-description-text"));
    description->setWrap(true);
    column->addWidget(description);
    // The stretch takes up the spare height, so "Create note" stands at the bottom edge in every
    // card of a row, however long the descriptions are.
    column->addStretch(1);
    auto* create =
        new DButton(QStringLiteral("Create note"), canCreate ? std::move(onCreate) : Action(), this);
    create->setObjectName(QStringLiteral("note-template-create"));
    create->setVariant(DButtonVariant::primary);
    create->setHeight(32);
    create->setBusy(busy);
    column->addWidget(create, 0, Qt::AlignLeft);
  }

 protected:
  // A parent paints before its children, so the accent box drawn here lies under the icon of the
  // tile label. Renaming that label without changing the lookup would leave the icon on the plain
  // card surface.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()), 12, t.surface, t.border);
    if (auto* tile = findChild<QLabel*>(QStringLiteral("note-template-tile")))
      paintBox(painter, QRectF(tile->geometry()), 8, t.accent);
  }
};

QuorvelTextStyle fieldCaption(const QuorvelType& t) {
  return t.sans(12, {.colour = t.tokens().inkSecondary, .weight = 500});
}

}  // namespace

// The paper id and title are read from _in, not from the moved-from parameter, so _in must stay
// declared before them in the class. The id given here always fills _paperId; only a later pick
// can empty it.
NoteTemplatesPanel::NoteTemplatesPanel(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _paperId(_in.paperId), _paperTitle(_in.paperTitle) {
  setObjectName(QStringLiteral("note-templates"));
  auto* content = new QVBoxLayout(this);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  // The head and the paper choice stay put while the cards are rebuilt: the
  // picker's popover hangs from its button.
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  auto* intro = new TextLabel(
      QStringLiteral("Built-in and personal Markdown structures. Placeholders use stored metadata and "
                     "summaries without an AI call."),
      [](const QuorvelType& t) { return templateMutedStyle(t, 13); }, this);
  intro->setWrap(true);
  head->addWidget(intro, 1);
  auto* custom = new DButton(QStringLiteral("Custom template"),
                             _in.controller.canWrite()
                                 ? Action(guardCallback(this, [this] { startDetached(edit(std::nullopt)); }))
                                 : Action(),
                             this);
  custom->setObjectName(QStringLiteral("note-template-custom"));
  custom->setVariant(DButtonVariant::secondary);
  custom->setIcon(icons::plus);
  custom->setHeight(32);
  head->addWidget(custom, 0, Qt::AlignTop);
  content->addLayout(head);
  content->addSpacing(18);
  content->addWidget(new TextLabel(QStringLiteral("Paper for the new note"), fieldCaption, this));
  content->addSpacing(6);
  _paperButton = new DButton({}, {}, this);
  _paperButton->setObjectName(QStringLiteral("note-template-paper"));
  _paperButton->setVariant(DButtonVariant::secondary);
  _paperButton->setHeight(36);
  _paperButton->setIcon(icons::fileText);
  _paperButton->setMaximumWidth(560);
  _paperButton->setLabel(_paperTitle.isEmpty() ? QStringLiteral("Choose a paper\u2026") : _paperTitle);
  // The picker's callbacks hold guarded pointers, as they may be called when the button or the
  // controller is already gone.
  const QPointer<DButton> button(_paperButton);
  const QPointer<NotesController> controller(&_in.controller);
  _picker = new NotePaperPicker(
      _paperButton,
      {.search = notesPaperSearch(controller),
       .onPick = guardCallback(this, [this](const NoteLinkTarget& target) { pick(target); }),
       .excluded = {},
       .label = QStringLiteral("Choose a paper"),
       .onOpenChanged =
           [button](bool open) {
             if (button) button->setSelected(open);
           }},
      this);
  // Set once the picker exists, since the press uses _picker without a check.
  _paperButton->setOnPressed(guardCallback(this, [this] { _picker->toggle(); }));
  content->addWidget(_paperButton, 0, Qt::AlignLeft);
  content->addSpacing(18);
  _cards = new QVBoxLayout;
  _cards->setSpacing(0);
  content->addLayout(_cards);
  content->addStretch(1);
  // Loading, saving and deleting templates reach the cards through this signal; the actions below
  // don't touch the cards for a changed list themselves.
  connect(&_in.controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // Shows at once what the controller already holds. The load that follows is queued, so it starts
  // from the event loop after this constructor has returned and the panel has been put in its
  // dialog.
  rebuild();
  // Each opening loads the list again and shows a failure: the user asked for it.
  QMetaObject::invokeMethod(
      this, guardCallback(this, [this] { startDetached(_in.controller.loadTemplates(false)); }),
      Qt::QueuedConnection);
}

// Takes the picker's choice. An id of "42" gives paper 42; an id such as "x9" is no number, so
// _paperId becomes empty while the title still shows on the button. The rebuild then turns "Create
// note" off on every card.
void NoteTemplatesPanel::pick(const NoteLinkTarget& target) {
  bool isNumber = false;
  const qint64 id = target.id.toLongLong(&isNumber);
  _paperId = isNumber ? std::optional(id) : std::nullopt;
  _paperTitle = target.title;
  _paperButton->setLabel(_paperTitle.isEmpty() ? QStringLiteral("Choose a paper\u2026") : _paperTitle);
  rebuild();
}

void NoteTemplatesPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Cards are remade only when the column count changes: going from 600 to 700 wide turns one
  // column into three, while going from 700 to 900 changes nothing here and the grid just
  // stretches. The limit must stay the same as the one in rebuild.
  if ((event->size().width() >= 640 ? 3 : 1) != _columns) rebuild();
}

// Remakes everything below the paper choice from the controller's present list and the panel's
// paper and busy state. No card is ever updated in place, so a pointer to a card or its buttons
// must not be kept across a call.
void NoteTemplatesPanel::rebuild() {
  // A card's own button may have asked for this rebuild: the old cards
  // outlive their event.
  while (QLayoutItem* item = _cards->takeAt(0)) {
    retireLater(item->widget());
    // The cards sit in a grid nested in _cards. They are children of the panel, not of the layout,
    // so deleting the grid alone would leave them on screen; each one is taken out and retired
    // first.
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* child = inner->takeAt(0)) {
        retireLater(child->widget());
        delete child;
      }
    }
    delete item;
  }
  // A copy: a card's delete may change the controller's list while the cards are made.
  const QList<NoteTemplate> templates = _in.controller.templates();
  // Recorded even when there is nothing to show, so that resizeEvent compares with the width last
  // laid out.
  _columns = width() >= 640 ? 3 : 1;
  // An empty list shows a spinner while it loads and nothing at all otherwise.
  if (templates.isEmpty()) {
    if (_in.controller.templatesLoading())
      _cards->addWidget(new DSpinner(16, 2, {}, {}, this), 0, Qt::AlignCenter);
    return;
  }
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(kTemplateGap);
  grid->setVerticalSpacing(kTemplateGap);
  // Equal stretch keeps the columns equally wide even when there are fewer templates than columns.
  for (int c = 0; c < _columns; ++c) grid->setColumnStretch(c, 1);
  const bool canWrite = _in.controller.canWrite();
  // While one template is being made into a note no card can start another, and without a numbered
  // paper none can start at all.
  const bool canCreate = canWrite && _paperId && !_busyTemplateId;
  for (int i = 0; i < templates.size(); ++i) {
    // The callbacks below capture this copy, so each card acts on the template it shows even after
    // the controller's list has been replaced.
    const NoteTemplate shown = templates[i];
    auto* card = new TemplateCard(
        shown, canCreate, canWrite, _busyTemplateId == shown.id,
        guardCallback(this, [this, shown] { startDetached(create(shown)); }),
        guardCallback(this, [this, shown] { startDetached(edit(shown)); }),
        guardCallback(this, [this, shown] { startDetached(_in.controller.deleteTemplate(shown)); }), this);
    // Fills row by row: with three columns the fifth template (i = 4) goes to row 1, column 1.
    grid->addWidget(card, i / _columns, i % _columns);
  }
  _cards->addLayout(grid);
}

// The template comes by value because the coroutine outlives the card whose button started it: the
// first rebuild already retires that card.
QCoro::Task<> NoteTemplatesPanel::create(NoteTemplate chosen) {
  if (_busyTemplateId || !_paperId) co_return;
  const OwnerGuard guard(this);
  // Set before the first wait, so a second press finds it and returns. The rebuild shows this card
  // as busy and turns the others off.
  _busyTemplateId = chosen.id;
  rebuild();
  const std::optional<qint64> folderId = _in.folderId;
  // Copied before the wait, so the note goes to the paper chosen at the press even if another one
  // is picked while the request runs.
  const qint64 paperId = *_paperId;
  auto making = _in.controller.useTemplate(chosen, folderId, paperId);
  auto made = co_await awaitFor(guard, std::move(making));
  // No result means the panel has gone during the wait, and no member may be touched any more.
  if (!made) co_return;
  // The cards are freed before onCreated is called, which comes last because in the dialog it
  // closes the route this panel lives in.
  _busyTemplateId.reset();
  rebuild();
  // A refusal was shown by the controller; the dialog stays for another try.
  if (made->ok() && made->value() && _in.onCreated) _in.onCreated(*made->value());
}

// The builder holds its own copy of the template, since it is moved into the route and works apart
// from this coroutine's parameter.
QCoro::Task<> NoteTemplatesPanel::edit(std::optional<NoteTemplate> chosen) {
  const OwnerGuard guard(this);
  NotesController& controller = _in.controller;
  DialogBuilder builder = [&controller, chosen](ModalRoute& route) -> QWidget* {
    auto* cancel = new DButton(QStringLiteral("Cancel"), [&route] { route.close(); });
    cancel->setVariant(DButtonVariant::secondary);
    cancel->setHeight(36);
    // Made without an action and before the editor: the button belongs to the dialog's row, but
    // the editor receives it and sets its action and busy state from then on.
    auto* save = new DButton(QStringLiteral("Save template"));
    save->setObjectName(QStringLiteral("note-template-save"));
    save->setVariant(DButtonVariant::primary);
    save->setHeight(36);
    auto* editor = new NoteTemplateEditor(controller, chosen, save);
    // The editor knows nothing of the route it stands in; it only announces a save, and this
    // connection turns that into closing.
    QObject::connect(editor, &NoteTemplateEditor::saved, editor, [&route] { route.close(); });
    return new DDialog(chosen ? QStringLiteral("Edit note template") : QStringLiteral("New note template"),
                       editor, {cancel, save}, 640);
  };
  auto showing = showDDialogRoute(this, std::move(builder));
  // Nothing follows the editor's closing: a save reloaded the list already.
  const auto closed = co_await awaitFor(guard, std::move(showing));
  Q_UNUSED(closed);
}

// Fills the fields from the edited template, or from the starting text when there is none. Whether
// _edited is set also decides later between updating and creating.
NoteTemplateEditor::NoteTemplateEditor(NotesController& controller, std::optional<NoteTemplate> edited,
                                       DButton* save, QWidget* parent)
    : QWidget(parent), _controller(controller), _edited(std::move(edited)), _save(save) {
  setObjectName(QStringLiteral("note-template-editor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto field = [&](const QString& caption, DTextField* input, bool last = false) {
    column->addWidget(new TextLabel(caption, fieldCaption, this));
    column->addSpacing(6);
    column->addWidget(input);
    if (!last) column->addSpacing(16);
  };
  _name = new DTextField({.autofocus = true, .semanticLabel = QStringLiteral("Name")}, this);
  _name->setObjectName(QStringLiteral("note-template-name"));
  _name->setText(_edited ? _edited->name : QString());
  // Each change of the name may switch Save on or off; the other two fields have no say in that,
  // so they report nothing.
  _name->setOnChanged([this](const QString&) { refresh(); });
  field(QStringLiteral("Name"), _name);
  _description = new DTextField({.semanticLabel = QStringLiteral("Description")}, this);
  _description->setObjectName(QStringLiteral("note-template-description"));
  _description->setText(_edited ? _edited->description.value_or(QString()) : QString());
  field(QStringLiteral("Description"), _description);
  // The Markdown field starts ten lines high and has no line limit of its own; the 280 maximum
  // below keeps it from pushing the rest out of the dialog.
  _body = new DTextField(
      {.mono = true, .maxLines = std::nullopt, .minLines = 10, .semanticLabel = QStringLiteral("Markdown")},
      this);
  _body->setObjectName(QStringLiteral("note-template-body"));
  _body->setMaximumHeight(280);
  _body->setText(_edited ? _edited->bodyMd : newNoteTemplateBody());
  field(QStringLiteral("Markdown"), _body);
  auto* placeholders = new TextLabel(
      QStringLiteral("Placeholders \u00B7 {{title}} \u00B7 {{authors}} \u00B7 {{year}} \u00B7 "
                     "{{summary.overview}} \u00B7 {{summary.methodology}} \u00B7 {{summary.key_findings}} "
                     "\u00B7 {{summary.limitations}}"),
      [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkMeta, .height = 1.5}); }, this);
  placeholders->setWrap(true);
  column->addWidget(placeholders);
  // Gives the Save button its first action, or none when the name is still empty, as it is for a
  // new template.
  refresh();
}

// Brings the Save button in line with _saving and the name. The button is owned by the dialog, so
// it is held by a guarded pointer and may be gone. A name of blanks counts as empty.
void NoteTemplateEditor::refresh() {
  if (!_save) return;
  _save->setBusy(_saving);
  _save->setOnPressed(_name->text().trimmed().isEmpty()
                          ? Action()
                          : Action(guardCallback(this, [this] { startDetached(save()); })));
}

QCoro::Task<> NoteTemplateEditor::save() {
  const QString name = _name->text().trimmed();
  // Checked here as well as on the button, because save() is public and can be called without it.
  if (name.isEmpty() || _saving) co_return;
  const OwnerGuard guard(this);
  _saving = true;
  refresh();
  const QString description = _description->text().trimmed();
  // The Markdown is passed on exactly as typed, while the name and the description are trimmed.
  const QString body = _body->text();
  // A blank description is passed as no value for a new template, but as an empty text when an
  // existing one is updated.
  QCoro::Task<bool> writing =
      _edited ? _controller.updateTemplate(*_edited, name, description, body)
              : _controller.createTemplate(
                    name, description.isEmpty() ? std::nullopt : std::optional(description), body);
  auto written = co_await awaitFor(guard, std::move(writing));
  if (!written) co_return;
  // Success needs both a call that finished and a true value from it. _saving stays set on this
  // path, so a further press does nothing while the dialog closes.
  if (written->ok() && written->value()) {
    emit saved();
    co_return;
  }
  // Refused (the controller said why): the user may correct and save again.
  _saving = false;
  refresh();
}

// For example, a window 700 high gives 480, one 400 high gives 240 instead of 180, and one 1200
// high gives 720 instead of 980.
int noteTemplatesHeight(int windowHeight) { return std::clamp(windowHeight - 220, 240, 720); }

QCoro::Task<> showNoteTemplatesDialog(QWidget* context, NotesController& controller,
                                      std::optional<qint64> folderId,
                                      std::function<void(const ProjectNote& note)> onCreated, qint64 paperId,
                                      QString paperTitle) {
  const QPointer<QWidget> anchor(context);
  // The note made there waits here until the dialog has closed.
  const auto made = std::make_shared<std::optional<ProjectNote>>();
  DialogBuilder builder = [&controller, folderId, paperId, paperTitle, anchor,
                           made](ModalRoute& route) -> QWidget* {
    // The note is stored before the route is closed, so it is there when the wait below ends.
    // Closing the dialog any other way leaves the slot empty.
    auto* panel = new NoteTemplatesPanel({.controller = controller,
                                          .paperId = paperId,
                                          .paperTitle = paperTitle,
                                          .folderId = folderId,
                                          .onCreated = [&route, made](const ProjectNote& note) {
                                            *made = note;
                                            route.close();
                                          }});
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("note-templates-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the panel. setWidget also switches the panel's background
    // filling on, so it has to be switched off again after this call, not before, for the dialog's
    // own surface to show.
    scroll->setWidget(panel);
    scroll->viewport()->setAutoFillBackground(false);
    panel->setAutoFillBackground(false);
    // The dialog stands in the window, so the window's height is the room it has.
    const QWidget* window = anchor ? anchor->window() : nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a window the primary screen's usable height counts, and without a screen 940, which
    // gives the full 720.
    const int room = window ? window->height() : screen ? screen->availableGeometry().height() : 940;
    scroll->setFixedHeight(noteTemplatesHeight(room));
    auto* close = new DButton(QStringLiteral("Close"), [&route] { route.close(); });
    close->setVariant(DButtonVariant::secondary);
    close->setHeight(36);
    return new DDialog(QStringLiteral("Note templates"), scroll, {close}, 880);
  };
  auto showing = showDDialogRoute(context, std::move(builder));
  const auto closed = co_await std::move(showing);
  Q_UNUSED(closed);
  // The slot is filled only by a note made in the dialog, so a plain close calls nothing. After
  // the wait only the slot and the callback are used, not the context widget.
  if (*made && onCreated) onCreated(**made);
}

}  // namespace quorvel

#include "moc_paper_note_templates.cpp"
