/*
 * Provides the dialogs for creating a piece of writing and editing its details, and the context
 * form both share. User input updates a member, and refresh then copies the members onto the
 * buttons, options and error banner. Submitting is a coroutine that sets a busy flag, awaits the
 * operation handed in by the caller, and either closes the route with a result or shows the error
 * in the open dialog. An OwnerGuard covers the wait, so nothing is touched if the dialog was
 * destroyed meanwhile.
 */
#include "desktop/pages/writing/writing_dialogs.h"
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "desktop/pages/writing/writing_rows.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/writing/writing_texts.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Captures the colour as a pointer to a token member and looks it up when the style is evaluated,
// so the same function gives the right colour for whichever tokens it is called with.
StyleFn dialogText(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size, {.colour = type.tokens().*colour, .height = 1.45, .weight = weight});
  };
}

DButton* footerButton(const QString& label, DButtonVariant variant, Action action) {
  auto* button = new DButton(label, std::move(action));
  button->setVariant(variant);
  button->setHeight(36);
  return button;
}

constexpr int kBodyTop = 16;

// The layout reparents the field to the returned box, which then owns it. A pointer the caller
// keeps to the field is valid no longer than that box.
QWidget* labelled(const QString& label, QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new TextLabel(label, dialogText(12.5, &QuorvelTokens::inkSecondary, 500)));
  column->addWidget(field);
  return box;
}

// Replaces the banner's content with the error, or hides it.
void showError(QWidget* box, const std::optional<QString>& error) {
  // Expects a box from bannerBox, whose layout is set from the start. The old banner is removed
  // first, so repeated failures show one message and do not pile up.
  QLayout* layout = box->layout();
  clearRows(layout);
  if (error) layout->addWidget(new DBanner(*error, true));
  box->setVisible(error.has_value());
}

// Starts hidden, so it takes no room in the column until showError has something to say.
QWidget* bannerBox() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  box->hide();
  return box;
}

// The rule above the context form.
class TopRule : public KitWidget {
 public:
  TopRule() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().border); }
};

// Trims both texts, so a field holding only spaces is sent as empty and " ICLR reviewers " as
// "ICLR reviewers". The type passes through as it is, with none meaning that no type was chosen.
WritingContext contextOf(const std::optional<QString>& type, DTextField* audience, DTextField* goal) {
  return {type, audience->text().trimmed(), goal->text().trimmed()};
}

// Shared by both dialogs, so the limit of 255 characters is the same when creating and when
// editing.
DTextField* makeAudienceField() {
  return new DTextField({.hint = QStringLiteral("e.g. ICLR reviewers"),
                         .maxLength = 255,
                         .semanticLabel = QStringLiteral("Audience or venue")});
}

// Grows from three to six lines. Its limit of 2000 characters, too, holds for both dialogs.
DTextField* makeGoalField() {
  return new DTextField(
      {.hint = QStringLiteral("What should this writing argue or help the reader understand?"),
       .maxLines = 6,
       .minLines = 3,
       .maxLength = 2000,
       .semanticLabel = QStringLiteral("Goal or thesis statement")});
}

}  // namespace

// Plain is open to all, and the other formats need a plan known to be Pro. An unknown plan counts
// as not Pro: latex gives false for both none and false, and true for true alone.
bool formatAllowed(WritingFormat format, std::optional<bool> ownerPro) {
  return format.value() == WritingFormat::plain || ownerPro.value_or(false);
}

// ---- the context form

WritingContextFields::WritingContextFields(std::optional<QString> documentType, DTextField* audience,
                                           DTextField* goal,
                                           std::function<void(std::optional<QString>)> onType,
                                           QWidget* parent)
    : QWidget(parent), _onType(std::move(onType)) {
  // The audience and goal fields are made by the caller, which keeps its pointers to read them
  // later; here they are just placed. The form holds the document type only for display and
  // reports a new choice through _onType.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new TopRule);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(0);
  heading->addWidget(
      new TextLabel(QStringLiteral("About this writing "), dialogText(14, &QuorvelTokens::ink, 600)));
  heading->addWidget(
      new TextLabel(QStringLiteral("\u00B7 optional"), dialogText(14, &QuorvelTokens::inkTertiary)));
  heading->addStretch(1);
  column->addLayout(heading);
  auto* line = new TextLabel(
      QStringLiteral("The assistant uses these details to shape drafts. You can change them later."),
      dialogText(12.5, &QuorvelTokens::inkSecondary));
  line->setWrap(true);
  column->addWidget(line);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  // Created without a label, which setDocumentType fills in at the end of the constructor. That
  // call must stay after this line because it writes to _type.
  _type = new DButton(QString(), [this] { openMenu(); });
  _type->setVariant(DButtonVariant::secondary);
  _type->setHeight(36);
  _type->setTrailingIcon(icons::chevronDown);
  _type->setExpand(true);
  _type->setAccessibleName(QStringLiteral("Document type"));
  row->addWidget(labelled(QStringLiteral("Document type"), _type), 1);
  row->addWidget(labelled(QStringLiteral("Audience or venue"), audience), 1);
  column->addLayout(row);
  column->addWidget(labelled(QStringLiteral("Goal or thesis statement"), goal));
  setDocumentType(std::move(documentType));
}

// Defined in this file, where the full type of DMenu is visible for destroying the menu held in
// _menu.
WritingContextFields::~WritingContextFields() = default;

// Updates the display and does not call _onType, so the owner can call it from that very callback
// without a loop. A value that parse does not know is kept in _documentType but shown as "Choose a
// type" in the fainter colour.
void WritingContextFields::setDocumentType(std::optional<QString> documentType) {
  _documentType = std::move(documentType);
  const std::optional<WritingDocumentType> known = WritingDocumentType::parse(_documentType);
  _type->setLabel(known ? known->label() : QStringLiteral("Choose a type"));
  _type->setForeground(known ? ColourRef(&QuorvelTokens::ink) : ColourRef(&QuorvelTokens::inkTertiary));
}

void WritingContextFields::openMenu() {
  const std::optional<WritingDocumentType> known = WritingDocumentType::parse(_documentType);
  QList<DMenuItem> items;
  DMenuItem none;
  none.label = QStringLiteral("Choose a type");
  // Marked as current both when no type is set and when the stored value is not a known one, in
  // line with the button's label.
  none.current = !known;
  // Choosing this entry reports none, which is how a type set earlier is cleared. The form itself
  // changes only when the owner answers with setDocumentType.
  none.onSelected = [this] {
    if (_onType) _onType(std::nullopt);
  };
  items << none;
  for (const WritingDocumentType& type : WritingDocumentType::all()) {
    DMenuItem item;
    item.label = type.label();
    // Compares an optional with a value, so no entry is marked when the type is unknown.
    item.current = known == type;
    // Copied out of the loop variable, because the callback runs long after the loop has ended.
    const QString wire = type.wireValue();
    item.onSelected = [this, wire] {
      if (_onType) _onType(wire);
    };
    items << item;
  }
  DMenu::Options options;
  options.width = 240;
  options.alignmentOffset = QPoint(0, 6);
  // The member keeps the menu alive after this method returns. Opening it again replaces the
  // earlier menu with one built from the current type.
  _menu = std::make_unique<DMenu>(items, options);
  _menu->open(_type);
}

// ---- new writing

NewWritingDialog::NewWritingDialog(std::optional<WritingFormat> initialFormat, Plan plan,
                                   RefreshPlan refreshPlan, qint64 libraryPapers, Create create,
                                   ModalRoute* route, QWidget* parent)
    : QWidget(parent), _plan(std::move(plan)), _createOperation(std::move(create)), _route(route) {
  setObjectName(QStringLiteral("new-writing-dialog"));
  _format = initialFormat.value_or(WritingFormat::latex);
  // A format the plan does not allow gives way to Plain from the start.
  if (!formatAllowed(_format, _plan ? _plan() : std::nullopt)) _format = WritingFormat::plain;

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  // The frame puts its heading straight above the body; the fields keep the
  // prompt's distance from it.
  column->setContentsMargins(0, kBodyTop, 0, 0);
  column->setSpacing(14);
  _title = new DTextField({.hint = QStringLiteral("Review chapter"),
                           .autofocus = true,
                           .semanticLabel = QStringLiteral("Title")});
  // Each keystroke runs refresh, which enables the create button as soon as the title holds more
  // than spaces.
  _title->setOnChanged([this](const QString&) { refresh(); });
  // Enter in the title goes straight to submit and passes by the button's enabled state, which is
  // why submit tests the conditions itself.
  _title->setOnSubmitted([this](const QString&) { startDetached(submit()); });
  column->addWidget(labelled(QStringLiteral("Title"), _title));

  // Made without options, since these depend on the plan; refresh supplies them before the dialog
  // is shown.
  _formats = new DSegmented<WritingFormat>();
  _formats->setOnChanged([this](WritingFormat chosen) { chooseFormat(chosen); });
  column->addWidget(labelled(QStringLiteral("Format"), _formats));

  _structures = new DSegmented<QString>({{QStringLiteral("skeleton"), QStringLiteral("Sections")},
                                         {QStringLiteral("single"), QStringLiteral("One file")},
                                         {QStringLiteral("empty"), QStringLiteral("Empty")}},
                                        _structure);
  _structures->setOnChanged([this](const QString& chosen) { chooseStructure(chosen); });
  column->addWidget(labelled(QStringLiteral("Start with"), _structures));

  _audience = makeAudienceField();
  _goal = makeGoalField();
  // The dialog owns the chosen type and hands it back to the form for display. The callback uses
  // _context, which is set by the time a menu entry can be picked.
  _context = new WritingContextFields(std::nullopt, _audience, _goal, [this](std::optional<QString> type) {
    _documentType = std::move(type);
    _context->setDocumentType(_documentType);
  });
  column->addWidget(_context);

  auto* link = new QHBoxLayout;
  link->setSpacing(10);
  _link = new DToggle(true, [this](bool on) {
    _linkLibrary = on;
    _link->setValue(on);
  });
  _link->setSemanticLabel(QStringLiteral("Link the project library"));
  link->addWidget(_link);
  _linkLabel = new TextLabel(QStringLiteral("Link the project library (%1) as the citation source")
                                 .arg(countedNoun(libraryPapers, QStringLiteral("paper"))),
                             dialogText(13, &QuorvelTokens::ink));
  _linkLabel->setWrap(true);
  link->addWidget(_linkLabel, 1);
  column->addLayout(link);
  _bannerBox = bannerBox();
  column->addWidget(_bannerBox);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  // The height is limited by the route's window, else by the screen, else by an assumed 900. A
  // window of 760 leaves 540 for the scrolled body, and one of 300 would leave 80 and gets the
  // floor of 200.
  const QScreen* screen = this->screen();
  const int windowHeight = route && route->window() ? route->window()->height()
                                                    : (screen ? screen->availableGeometry().height() : 900);
  scroll->setMaximumHeight(std::max(200, windowHeight - 220));
  // The body's own height is the minimum up to the same limit, so a short form is shown whole and
  // the minimum cannot exceed the maximum: a body of 500 in a 760 window gets 500, one of 700 gets
  // 540.
  scroll->setMinimumHeight(std::min(body->sizeHint().height(), std::max(200, windowHeight - 220)));

  auto* cancel = footerButton(QStringLiteral("Cancel"), DButtonVariant::secondary, [this] {
    if (_route) _route->close();
  });
  _create = footerButton(QStringLiteral("Create writing"), DButtonVariant::primary,
                         [this] { startDetached(submit()); });
  auto* dialog = new DDialog(QStringLiteral("New writing"), scroll, {cancel, _create}, 560);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(dialog);
  // Must come after all the widgets exist, as refresh writes to the format control, the create
  // button and the banner box.
  refresh();
  // Asks for the plan only while it is unknown. The test is on the optional, so a plan known not
  // to be Pro is a present false and starts no request.
  if (_plan && !_plan() && refreshPlan) startDetached(refreshPlanOnce(std::move(refreshPlan)));
}

// Takes the function by value, so it lives in the coroutine's frame while the request runs.
QCoro::Task<> NewWritingDialog::refreshPlanOnce(RefreshPlan refreshPlan) {
  const OwnerGuard guard(this);
  QCoro::Task<> refreshing = refreshPlan();
  const auto done = co_await awaitFor(guard, std::move(refreshing));
  if (!done) co_return;
  // A failure is logged and not shown, because the dialog still works with the Plain format. The
  // refresh that follows reads the plan again either way, and unlocks the other formats if it is
  // now Pro.
  if (!done->ok()) logControllerError(done->error());
  refresh();
}

// Asks the plan anew on each call, so the answer follows a plan that changes while the dialog is
// open.
bool NewWritingDialog::canCreate() const {
  return !_busy && !_title->text().trimmed().isEmpty() &&
         formatAllowed(_format, _plan ? _plan() : std::nullopt);
}

void NewWritingDialog::chooseFormat(WritingFormat format) {
  // A format the plan does not allow cannot be chosen; its reason is its tooltip.
  if (formatAllowed(format, _plan ? _plan() : std::nullopt)) _format = format;
  // Runs for a refused format too: it sets the control back to _format, so the display cannot
  // drift from what would be submitted.
  refresh();
}

void NewWritingDialog::chooseStructure(const QString& structure) {
  _structure = structure;
  _structures->setValue(structure);
}

QCoro::Task<> NewWritingDialog::submit() {
  // The busy flag stops a second Enter or click from creating the writing twice while the first
  // request is still running.
  if (_busy || !formatAllowed(_format, _plan ? _plan() : std::nullopt)) co_return;
  const QString title = _title->text().trimmed();
  if (title.isEmpty()) {
    // Reached through Enter, since the button is disabled without a title. The message stays until
    // a later submit gets past these checks.
    _error = QStringLiteral("Give the writing a title.");
    refresh();
    co_return;
  }
  const OwnerGuard guard(this);
  // Set before the first wait, and with no suspension between the check and this line, so two
  // submits cannot both get through.
  _busy = true;
  _error.reset();
  refresh();
  // Named before they are awaited (g++ 12 and temporaries in co_await).
  WritingContext context = contextOf(_documentType, _audience, _goal);
  QCoro::Task<WritingDetail> creating =
      _createOperation(title, _format, _structure, _linkLibrary, std::move(context));
  const auto created = co_await awaitFor(guard, std::move(creating));
  // The dialog was destroyed during the wait. No member may be touched from here, so it leaves
  // without clearing the busy flag.
  if (!created) co_return;
  _busy = false;
  if (created->ok()) {
    // The whole result is kept in the dialog before the route closes, because the route itself
    // carries just the id.
    _created = created->value();
    // A route's value must be a plain value type; the page opens the id.
    if (_route) _route->closeWith(_created->id());
    co_return;
  }
  // The dialog stays open with its fields as typed, and with busy cleared the user can try again.
  _error = apiErrorMessage(created->error());
  refresh();
}

// Brings the controls in line with the members and is called after changes to the title, format,
// plan, busy flag or error. It reads the plan once, so the three options agree with one another.
void NewWritingDialog::refresh() {
  const std::optional<bool> pro = _plan ? _plan() : std::nullopt;
  QList<DOption<WritingFormat>> options;
  for (const WritingFormat format : {WritingFormat(WritingFormat::latex), WritingFormat(WritingFormat::typst),
                                     WritingFormat(WritingFormat::plain)}) {
    const bool allowed = formatAllowed(format, pro);
    const QString label = format.value() == WritingFormat::plain
                              ? QStringLiteral("Plain")
                              : format.label() + QStringLiteral(" \u00B7 Pro");
    // A format that is not allowed stays visible but disabled, with the reason attached. Without
    // Pro, latex and typst are disabled and Plain is open.
    options.push_back({format, label, {}, allowed ? QString() : proFormatReason, !allowed});
  }
  _formats->setOptions(options);
  // Set after the options, so that the value refers to an entry of the new list.
  _formats->setValue(_format);
  _create->setEnabled(canCreate());
  _create->setBusy(_busy);
  showError(_bannerBox, _error);
}

// ---- details

WritingDetailsDialog::WritingDetailsDialog(const WritingDetail& detail, Save save, ModalRoute* route,
                                           QWidget* parent)
    : QWidget(parent), _saveOperation(std::move(save)), _route(route), _documentType(detail.documentType()) {
  setObjectName(QStringLiteral("writing-details-dialog"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  // The frame puts its heading straight above the body; the fields keep the
  // prompt's distance from it.
  column->setContentsMargins(0, kBodyTop, 0, 0);
  column->setSpacing(14);
  _audience = makeAudienceField();
  // The fields start from the stored details, so saving without a change sends the same context
  // back, apart from trimmed spaces.
  _audience->setText(detail.audience());
  _goal = makeGoalField();
  _goal->setText(detail.goal());
  _context = new WritingContextFields(_documentType, _audience, _goal,
                                      [this](std::optional<QString> type) { chooseType(std::move(type)); });
  column->addWidget(_context);
  _bannerBox = bannerBox();
  column->addWidget(_bannerBox);
  auto* cancel = footerButton(QStringLiteral("Cancel"), DButtonVariant::secondary, [this] {
    if (_route) _route->close();
  });
  // The constructor's parameter save hides the method of that name, so the method has to be
  // reached through this.
  _save = footerButton(QStringLiteral("Save details"), DButtonVariant::primary,
                       [this] { startDetached(this->save()); });
  auto* dialog = new DDialog(QStringLiteral("Writing details"), body, {cancel, _save}, 560);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(dialog);
  refresh();
}

// Keeps the dialog's value, which save sends, and the form's display in step.
void WritingDetailsDialog::chooseType(std::optional<QString> documentType) {
  _documentType = std::move(documentType);
  _context->setDocumentType(_documentType);
}

// Has no required field: empty texts and no type are accepted, so details given earlier can be
// cleared.
QCoro::Task<> WritingDetailsDialog::save() {
  if (_busy) co_return;
  const OwnerGuard guard(this);
  _busy = true;
  _error.reset();
  refresh();
  WritingContext context = contextOf(_documentType, _audience, _goal);
  QCoro::Task<> saving = _saveOperation(std::move(context));
  // The task was named first and is moved in here. An empty result means the dialog was destroyed
  // while waiting, and the method ends without using its members.
  const auto saved = co_await awaitFor(guard, std::move(saving));
  if (!saved) co_return;
  _busy = false;
  if (saved->ok()) {
    // Restores the button before closing, so a dialog that has no route to close is usable again
    // after saving.
    refresh();
    // Closes with true to tell a saved dialog from a cancelled one, which closes without a value.
    if (_route) _route->closeWith(true);
    co_return;
  }
  _error = apiErrorMessage(saved->error());
  refresh();
}

// Shows progress through the button's label as well as its busy state, and puts "Save details"
// back once the operation has ended, whether it succeeded or failed.
void WritingDetailsDialog::refresh() {
  _save->setLabel(_busy ? QStringLiteral("Saving\u2026") : QStringLiteral("Save details"));
  _save->setBusy(_busy);
  showError(_bannerBox, _error);
}

}  // namespace quorvel

#include "moc_writing_dialogs.cpp"
