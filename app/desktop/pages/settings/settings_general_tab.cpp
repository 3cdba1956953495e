/*
 * Shows and edits a project's general settings: name, brief, keywords, landing view, visibility
 * and, at the end, the danger zone. Changes go out through the controller, and its changed signal
 * brings them back into refresh(), which sets the widgets from the controller's state. Name and
 * brief pass through autosaving text objects that can finish a save after the tab is gone, so
 * their callbacks hold guarded pointers and not the tab itself. Keywords are rebuilt as chips in a
 * wrapping row, with a field for a new one that has to survive those rebuilds.
 */
#include "desktop/pages/settings/settings_general_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "data/clock.h"
#include "design/icons.h"
#include "design/plain_text.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/settings/settings_controls.h"
#include "desktop/pages/settings/settings_danger_zone.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_pressable.h"
#include "features/projects/autosaved_settings_text.h"
#include "features/projects/project_settings_controller.h"
#include "features/projects/project_settings_copy.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The guarded pointer and the text are taken by value, so they live in the coroutine and the save
// does not depend on the tab. A controller that has gone makes this do nothing.
QCoro::Task<> saveProjectName(QPointer<ProjectSettingsController> controller, QString value) {
  if (!controller) co_return;
  co_await controller->saveName(std::move(value));
}

QCoro::Task<> saveProjectBrief(QPointer<ProjectSettingsController> controller, QString value) {
  if (!controller) co_return;
  co_await controller->saveBrief(std::move(value));
}

QCoro::Task<> runKeywordChange(QPointer<QWidget> view, QCoro::Task<> change) {
  co_await runSettingsChange(std::move(view), std::move(change));
}

}  // namespace

// A keyword typed before a kill, or refused offline, is back in its field.
QCoro::Task<> SettingsGeneralTab::recoverKeyword(QPointer<SettingsGeneralTab> self) {
  // Works through the guarded self and not through a plain this, because the tab can be destroyed
  // while the kept text is being read. Everything is therefore checked again after the wait.
  if (!self || !self->_controller) co_return;
  const QPointer<ProjectSettingsController> controller = self->_controller;
  const std::optional<QString> kept = co_await controller->keptNewKeyword();
  // Edit rights are needed too: without them refreshKeywords() makes no field to put the text in.
  if (!self || !controller || !kept || !controller->canEdit()) co_return;
  // The flag comes first, as it is what makes refreshKeywords() create the field that is looked up
  // next.
  self->_addingKeyword = true;
  self->refreshKeywords();
  if (auto* field = self->findChild<DTextField*>(QStringLiteral("settings-new-keyword"))) {
    field->setText(*kept);
    self->_services.toasts().show(
        QStringLiteral("Recovered the keyword typed on this computer that Quorvel had not added. Press "
                       "Enter to add it."));
  }
}

namespace {

TextLabel* fieldLabel(const QString& text) {
  return new TextLabel(text, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().ink, .weight = 500});
  });
}

TextLabel* helpText(const QString& text) { return new TextLabel(text, settingsSmallText); }

// One keyword with its remove control, in a rounded outline.
class KeywordChip : public KitWidget {
 public:
  // An empty onRemove makes a read-only chip. The right margin is 2 with the remove button and 10
  // without it, which balances the left side.
  KeywordChip(const QString& text, std::function<void()> onRemove) {
    setObjectName(QStringLiteral("settings-keyword"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, onRemove ? 2 : 10, 2);
    row->setSpacing(2);
    auto* label = new TextLabel(text, [](const QuorvelType& type) {
      return type.sans(12, {.colour = type.tokens().inkSecondary, .weight = 500});
    });
    label->setWrap(false);
    row->addWidget(label, 0, Qt::AlignVCenter);
    if (onRemove) {
      // Moves the callback away, so the margin and the test above have to read it first.
      auto* remove = new DIconButton(icons::x, QStringLiteral("Remove ") + text, std::move(onRemove));
      remove->setAccessibleName(QStringLiteral("Remove ") + text);
      row->addWidget(remove);
    }
    setFixedHeight(28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().borderStrong, 1));
    painter.setBrush(tokens().fill);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside the
    // widget and sharp. The radius of 14 is half the fixed height of 28, which rounds the ends
    // fully.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

// "People and permissions" with its summary and a chevron; a click anywhere
// on it runs its action.
class SettingsPeopleRow : public DPressable {
 public:
  // Takes the focus and draws a focus ring, so the row can be reached by keyboard like a button,
  // the role it also reports to assistive tools.
  explicit SettingsPeopleRow(std::function<void()> onPress) : _onPress(std::move(onPress)) {
    setObjectName(QStringLiteral("settings-people-row"));
    setAccessibleName(QStringLiteral("People and permissions"));
    setFocusPolicy(Qt::StrongFocus);
    setFocusRingShape(8, 3, 0.22);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(fieldLabel(QStringLiteral("People and permissions")));
    line = helpText({});
    words->addWidget(line);
    row->addLayout(words, 1);
    auto* chevron = new TextLabel(QStringLiteral("›"), [](const QuorvelType& type) {
      return type.sans(18, {.colour = type.tokens().inkTertiary});
    });
    row->addWidget(chevron);
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  // Left open to the tab, which fills it with the people summary at each refresh; it starts empty.
  TextLabel* line;

 protected:
  void pressed() override { runAction(_onPress); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().border, 1));
    painter.setBrush(isHovered() ? tokens().rowHover : tokens().surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
  // paintEvent() picks its fill from the hover state, so a change of that state has to repaint.
  void interactionChanged() override { update(); }

 private:
  std::function<void()> _onPress;
};

}  // namespace

// ---- SettingsWrapRow ----------------------------------------------------------------------------------

SettingsWrapRow::SettingsWrapRow(int gap, QWidget* parent) : QWidget(parent), _gap(gap) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Takes over the given widgets and drops those no longer listed. Old ones are deleted later and
// not at once, because a rebuild can start from a press on one of them, as with the "+ Keyword"
// button.
void SettingsWrapRow::setItems(QList<QWidget*> items) {
  for (QWidget* old : std::as_const(_items)) {
    if (!items.contains(old)) old->deleteLater();
  }
  _items = std::move(items);
  for (QWidget* item : std::as_const(_items)) {
    // A widget given a new parent is hidden by Qt, hence the show(). An item that was already in
    // the row keeps its parent and stays as it is.
    item->setParent(this);
    item->show();
  }
  place(width(), true);
  // The wrapped height becomes the minimum, so the surrounding layout cannot squeeze the lower
  // lines away.
  setMinimumHeight(heightForWidth(width()));
  updateGeometry();
}

// Lays items left to right, starts a new line when the next one does not fit, and returns the
// total height. With a gap of 6, a width of 200 and items 80, 90 and 60 wide, all 28 high, the
// first two share a line (0 and 86); the third would end at 242, so it goes to y = 34 and the
// result is 62. Measuring and placing share this one routine, so they cannot disagree.
int SettingsWrapRow::place(int width, bool apply) const {
  int x = 0;
  int y = 0;
  int line = 0;
  for (QWidget* item : _items) {
    const QSize size = item->sizeHint();
    // The test for x > 0 lets an item wider than the whole row sit on its own line without an
    // empty line above it.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += line + _gap;
      line = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + _gap;
    line = std::max(line, size.height());
  }
  return y + line;
}

int SettingsWrapRow::heightForWidth(int width) const { return place(width, false); }

// Measured at no less than 200 wide, so a row that has no real width yet does not ask for one line
// per item. The floor of 28 is the height of a chip and keeps an empty row from collapsing.
QSize SettingsWrapRow::sizeHint() const {
  return {200, std::max(heightForWidth(std::max(width(), 200)), 28)};
}

// A new width can change where lines break, so both the positions and the minimum height are
// worked out again.
void SettingsWrapRow::resizeEvent(QResizeEvent*) {
  place(width(), true);
  setMinimumHeight(heightForWidth(width()));
}

// ---- SettingsGeneralTab -----------------------------------------------------------------------

SettingsGeneralTab::SettingsGeneralTab(ProjectSettingsController& controller, DesktopServices& services,
                                       std::function<void(bool)> onDirty, QWidget* parent)
    : QWidget(parent),
      _controller(&controller),
      _services(services),
      _onDirty(std::move(onDirty)),
      _leaving(_onDirty) {
  setObjectName(QStringLiteral("settings-general"));
  // The callbacks below may run after this tab, the controller or the services are gone, so they
  // hold guarded pointers and check them.
  const QPointer<ProjectSettingsController> owner(&controller);
  const QPointer<DesktopServices> toasts(&services);
  // The last save of a discarded field still reports its failure: through
  // the services, never through this tab.
  auto onError = [toasts](std::exception_ptr error) {
    if (toasts) toasts->toasts().error(apiErrorMessage(error));
  };
  auto canSave = [owner] { return owner && owner->canEdit(); };
  const QPointer<SettingsGeneralTab> self(this);
  auto dirty = [self] {
    if (self) self->reportDirty();
  };
  const auto settled = _leaving.settled();

  AutosavedSettingsText::Options name;
  // Gives an empty text while there is no project, as the brief's counterpart below does.
  name.stored = [owner] { return owner && owner->project() ? owner->project()->name() : QString(); };
  name.save = [owner](QString value) { return saveProjectName(owner, std::move(value)); };
  name.canSave = canSave;
  name.onDirtyChanged = dirty;
  name.onError = onError;
  // An emptied name is not to be saved; the label under the field tells the user why.
  name.allowEmpty = false;
  name.onSettledAfterDispose = settled;
  _name = std::make_unique<AutosavedSettingsText>(services.clock(), std::move(name));

  AutosavedSettingsText::Options brief;
  brief.stored = [owner] { return owner && owner->project() ? owner->project()->description() : QString(); };
  brief.save = [owner](QString value) { return saveProjectBrief(owner, std::move(value)); };
  brief.canSave = canSave;
  brief.onDirtyChanged = dirty;
  brief.onError = onError;
  brief.onSettledAfterDispose = settled;
  // The brief has a draft store and the name has none. That goes with refresh(), which keeps the
  // brief editable by its own rule, canEditTexts().
  brief.drafts = controller.textDrafts();
  brief.field = QStringLiteral("brief");
  _brief = std::make_unique<AutosavedSettingsText>(services.clock(), std::move(brief));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  // Identity.
  auto* identity = new SettingsSection(QStringLiteral("Identity"));
  identity->setObjectName(QStringLiteral("settings-identity"));
  QVBoxLayout* body = identity->addInsetBody();
  body->addWidget(fieldLabel(QStringLiteral("Project name")));
  DTextField::Options nameOptions;
  nameOptions.maxLength = 100;
  nameOptions.semanticLabel = QStringLiteral("Project name");
  _nameField = new DTextField(nameOptions);
  _nameField->setObjectName(QStringLiteral("settings-name"));
  // Set before the change handler is attached, so filling the field does not count as typing; the
  // handler also uses _nameError, which is made further down.
  _nameField->setText(_name->text());
  _nameField->setOnChanged([this](const QString& text) {
    if (_applying) return;
    _name->changed(text);
    // Blanks alone count as no name, so the message shows for "   " as well.
    _nameError->setVisible(text.trimmed().isEmpty());
  });
  body->addWidget(_nameField);
  _nameError = new TextLabel(QStringLiteral("A project needs a name."), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().danger});
  });
  _nameError->setVisible(false);
  body->addWidget(_nameError);

  body->addWidget(fieldLabel(QStringLiteral("Brief")));
  DTextField::Options briefOptions;
  briefOptions.maxLines = 4;
  briefOptions.minLines = 4;
  briefOptions.maxLength = 600;
  briefOptions.height = 96;
  briefOptions.semanticLabel = QStringLiteral("Brief");
  _briefField = new DTextField(briefOptions);
  _briefField->setObjectName(QStringLiteral("settings-brief"));
  _briefField->setText(_brief->text());
  _briefField->setOnChanged([this](const QString& text) {
    if (!_applying) _brief->changed(text);
  });
  body->addWidget(_briefField);
  body->addWidget(helpText(QStringLiteral(
      "Relevance scores, suggested papers and drafted sections are all measured against this text.")));
  for (DTextField* field : {_nameField, _briefField}) {
    // Focus events go to the inner editor and not to the wrapping field, so the filter has to sit
    // on the editor.
    if (QWidget* editor = field->editor()) editor->installEventFilter(this);
  }
  // A text replaced from the saving side reaches the field through show(), which keeps it from
  // being taken for typing.
  connect(_name.get(), &AutosavedSettingsText::textReplaced, this,
          [this](const QString& text) { show(_nameField, text); });
  connect(_brief.get(), &AutosavedSettingsText::textReplaced, this,
          [this](const QString& text) { show(_briefField, text); });
  startDetached(recoverSettingsText(_brief.get(), toasts, QStringLiteral("the brief")));
  startDetached(recoverKeyword(this));

  body->addWidget(fieldLabel(QStringLiteral("Keywords")));
  _keywords = new SettingsWrapRow(6);
  _keywords->setObjectName(QStringLiteral("settings-keywords"));
  body->addWidget(_keywords);
  column->addWidget(identity);

  // Opening and access.
  auto* access = new SettingsSection(QStringLiteral("Opening and access"));
  QVBoxLayout* accessBody = access->addInsetBody();
  accessBody->addWidget(fieldLabel(QStringLiteral("Open this project in")));
  accessBody->addWidget(helpText(QStringLiteral("The view you land on from the project list.")));
  // The first string is the value that is stored and the second the label, and they need not
  // agree: "ask" is shown as "Threads". Changing a first string would stop it from matching values
  // already stored.
  _landing = new SettingsPills({{QStringLiteral("library"), QStringLiteral("Library")},
                                {QStringLiteral("overview"), QStringLiteral("Overview")},
                                {QStringLiteral("writing"), QStringLiteral("Writing")},
                                {QStringLiteral("ask"), QStringLiteral("Threads")},
                                {QStringLiteral("last"), QStringLiteral("Last used")}},
                               QStringLiteral("Open this project in"));
  accessBody->addWidget(_landing);
  accessBody->addSpacing(8);
  accessBody->addWidget(fieldLabel(QStringLiteral("Who can reach it")));
  // Starts without choices; refreshVisibility() supplies them, because one of them states the
  // current member count.
  _visibility = new SettingsRadioCards({}, QStringLiteral("Who can reach it"));
  _visibility->setObjectName(QStringLiteral("settings-visibility"));
  accessBody->addWidget(_visibility);
  _shareRow = new QWidget;
  auto* shareLine = new QHBoxLayout(_shareRow);
  shareLine->setContentsMargins(0, 0, 0, 0);
  // Selectable, one line: a read-only line edit without a frame.
  _shareLink = new QLineEdit;
  _shareLink->setObjectName(QStringLiteral("settings-share-link"));
  _shareLink->setReadOnly(true);
  _shareLink->setFrame(false);
  _shareLink->setAccessibleName(QStringLiteral("Share link"));
  shareLine->addWidget(_shareLink, 1);
  _copy = new DButton(QStringLiteral("Copy link"), guardCallback(this, [this] { copyLink(); }));
  _copy->setObjectName(QStringLiteral("settings-copy-link"));
  _copy->setVariant(DButtonVariant::secondary);
  _copy->setIcon(icons::copy);
  shareLine->addWidget(_copy);
  accessBody->addWidget(_shareRow);

  // The people row: the whole row goes to the people page.
  auto* people = new SettingsPeopleRow(
      guardCallback(&services, [&services] { services.navigator().mode(WorkspaceMode::people); }));
  _peopleLine = people->line;
  accessBody->addWidget(people);
  column->addWidget(access);

  _danger = new SettingsDangerZone(controller, services);
  column->addWidget(_danger);
  column->addStretch(1);

  // Connected once all the widgets exist, since refresh() reaches into each section.
  connect(&controller, &ChangeNotifier::changed, this, &SettingsGeneralTab::refresh);
  refresh();
  // Shown again, the section starts from the stored values: an old mark goes.
  reportDirty();
}

// The destructor body runs before the members are destroyed, so both texts still exist when they
// are handed over with whatever they have left to save.
SettingsGeneralTab::~SettingsGeneralTab() { _leaving.leave({_name.get(), _brief.get()}); }

// Only watches: it passes focus changes on to the matching text object and returns the base
// result, so the editor still gets the event.
bool SettingsGeneralTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const bool focused = event->type() == QEvent::FocusIn;
    if (_nameField->editor() == watched) _name->setFocused(focused);
    if (_briefField->editor() == watched) _brief->setFocused(focused);
  }
  return QWidget::eventFilter(watched, event);
}

// The field must be a DTextField, as the cast does not check it. While _applying is set the change
// handlers return early, which is why the name's error label is updated here by hand.
void SettingsGeneralTab::show(QWidget* field, const QString& text) {
  _applying = true;
  static_cast<DTextField*>(field)->setText(text);
  _applying = false;
  if (field == _nameField) _nameError->setVisible(text.trimmed().isEmpty());
}

// One mark covers both fields: saving the name does not clear it while the brief is still unsaved.
void SettingsGeneralTab::reportDirty() {
  if (_onDirty) _onDirty(_name->dirty() || _brief->dirty());
}

void SettingsGeneralTab::refresh() {
  // refreshKeywords() and refreshVisibility() read the state without a check of their own, so it
  // has to be there before they are called.
  if (!_controller || !_controller->state()) return;
  const bool canEdit = _controller->canEdit();
  // Stored values are taken over first; once the fields are enabled or disabled, the texts are
  // told that the right to save may have changed.
  _name->adoptStored();
  _brief->adoptStored();
  _nameField->setFieldEnabled(canEdit);
  // The brief is kept as it is typed, offline too, and sent once it can be.
  _briefField->setFieldEnabled(_controller->canEditTexts());
  _name->savableChanged();
  _brief->savableChanged();
  refreshKeywords();
  const QPointer<ProjectSettingsController> owner(_controller);
  const QPointer<QWidget> view(this);
  // Stays empty without edit rights, so the pills show the stored view but have nothing to call.
  std::function<void(const QString&)> landing;
  if (canEdit) {
    landing = [owner, view](const QString& value) {
      if (owner)
        startDetached(runSettingsChange(
            view, owner->patchSettingsKey(QStringLiteral("landingView"), Json(value.toStdString()))));
    };
  }
  _landing->setState(_controller->state()->values.landingView(), std::move(landing));
  refreshVisibility();
  const ProjectSettingsState& state = *_controller->state();
  _peopleLine->setText(peopleSummary(state.memberCount, state.pendingInvitations));
  // Cheap to call each time, because the danger zone leaves its widgets alone when its rows have
  // not changed.
  _danger->refresh();
}

// Rebuilds the chips and ends the row with one of four things: the open field, a new field, the
// add button or, for a reader with no keywords to see, a short note.
void SettingsGeneralTab::refreshKeywords() {
  const bool canEdit = _controller->canEdit();
  const QPointer<ProjectSettingsController> owner(_controller);
  const QPointer<QWidget> view(this);
  QList<QWidget*> items;
  for (const ProjectKeyword& keyword : _controller->state()->keywords) {
    std::function<void()> remove;
    if (canEdit) {
      // The keyword is copied, since the list in the state may be replaced while the chip still
      // stands.
      remove = [owner, view, keyword] {
        if (owner) startDetached(runKeywordChange(view, owner->removeKeyword(keyword)));
      };
    }
    items << new KeywordChip(keyword.keyword, std::move(remove));
  }
  auto* open = findChild<DTextField*>(QStringLiteral("settings-new-keyword"));
  if (canEdit && _addingKeyword && open) {
    // A field being typed into survives a rebuild of the chips.
    items << open;
  } else if (canEdit && _addingKeyword) {
    DTextField::Options options;
    options.maxLength = 60;
    options.height = 28;
    options.hint = QStringLiteral("New keyword");
    options.semanticLabel = QStringLiteral("New keyword");
    options.autofocus = true;
    auto* field = new DTextField(options);
    field->setObjectName(QStringLiteral("settings-new-keyword"));
    field->setFixedWidth(150);
    field->setOnChanged(guardCallback(this, [this](const QString& text) {
      // Keeps the text at each change, which is what recoverKeyword() later puts back in the
      // field.
      if (_controller) _controller->keepNewKeyword(text);
    }));
    // Submitting removes this very field, so it waits for the next turn of the event loop, when
    // the field is done with its own event. With the tab as context, the timer does not fire once
    // the tab is gone.
    field->setOnSubmitted(
        [this](const QString&) { QTimer::singleShot(0, this, [this] { submitKeyword(); }); });
    items << field;
  } else if (canEdit) {
    auto* add = new DButton(QStringLiteral("+ Keyword"), guardCallback(this, [this] {
                              _addingKeyword = true;
                              refreshKeywords();
                            }));
    add->setObjectName(QStringLiteral("settings-add-keyword"));
    add->setVariant(DButtonVariant::subtle);
    add->setHeight(28);
    items << add;
  } else if (_controller->state()->keywords.isEmpty()) {
    items << helpText(QStringLiteral("None yet."));
  }
  // The dropped field stays a child until its delayed deletion. Without its name, neither the
  // lookup below nor the next rebuild can take it for the open one.
  if (open && !_addingKeyword) open->setObjectName(QString());
  _keywords->setItems(items);
  if (auto* field = findChild<DTextField*>(QStringLiteral("settings-new-keyword"));
      field && field->editor()) {
    // Skipped when the editor already has the focus, so a rebuild does not disturb someone typing.
    if (!field->editorHasFocus()) field->editor()->setFocus();
  }
}

// The text is read before the rebuild drops the field, and the flag is cleared before it so that
// the add button comes back. A blank text just closes the field.
void SettingsGeneralTab::submitKeyword() {
  auto* field = findChild<DTextField*>(QStringLiteral("settings-new-keyword"));
  // As typed: the kept text goes once the service took exactly this.
  const QString text = field ? field->text() : QString();
  _addingKeyword = false;
  refreshKeywords();
  if (!text.trimmed().isEmpty() && _controller)
    startDetached(runKeywordChange(this, _controller->addKeyword(text)));
}

void SettingsGeneralTab::refreshVisibility() {
  const ProjectSettingsState& state = *_controller->state();
  // One member with one open invitation already counts as shared. The flag goes to the "Only me"
  // choice; the other two pass false.
  const bool shared = state.memberCount >= 2 || state.pendingInvitations > 0;
  // Set again at each refresh because the count is part of the text: 1 gives "1 member today", 3
  // gives "3 members today".
  _visibility->setChoices({
      {QStringLiteral("private"), QStringLiteral("Only me"),
       QStringLiteral("Nobody else sees the project, even with a link."), std::nullopt, false, shared},
      {QStringLiteral("team"), QStringLiteral("People I invite"),
       QString::number(state.memberCount) +
           (state.memberCount == 1 ? QStringLiteral(" member") : QStringLiteral(" members")) +
           QStringLiteral(" today. Roles and per-paper access are set on the People page."),
       std::nullopt, false, false},
      {QStringLiteral("link"), QStringLiteral("Anyone with the link"),
       QStringLiteral("Read-only. Notes and drafts stay hidden; the paper list and summaries are visible."),
       std::nullopt, false, false},
  });
  std::function<void(const QString&)> choose;
  if (_controller->canEdit()) {
    const QPointer<ProjectSettingsController> owner(_controller);
    const QPointer<QWidget> view(this);
    choose = [owner, view](const QString& value) {
      if (owner) startDetached(runSettingsChange(view, owner->setVisibility(value)));
    };
  }
  _visibility->setState(state.visibility, std::move(choose));
  // Both conditions are needed: the link stays hidden for other visibilities even if one exists,
  // and the value is read below without a further check.
  const bool showLink = state.visibility == u"link" && state.shareUrl.has_value();
  _shareRow->setVisible(showLink);
  if (showLink) {
    _shareLink->setText(*state.shareUrl);
    _shareLink->setToolTip(plainToolTip(*state.shareUrl));
  }
}

void SettingsGeneralTab::copyLink() {
  // Checked at the moment of the press, as the link may have been withdrawn since the button was
  // shown.
  if (!_controller || !_controller->state() || !_controller->state()->shareUrl) return;
  try {
    _services.copyText(*_controller->state()->shareUrl);
  } catch (...) {
    // A failed copy leaves the button label as it is, and the advice works because the read-only
    // line can still be selected.
    _services.toasts().error(QStringLiteral("Copying was blocked. Select the link and copy it instead."));
    return;
  }
  _copy->setLabel(QStringLiteral("Copied"));
  _copy->setIcon(icons::check);
  _services.toasts().show(QStringLiteral("Share link copied"));
  // After two seconds the button goes back to the label and icon it was built with.
  _copiedTimer = _services.clock().singleShot(std::chrono::seconds(2), [this] {
    _copy->setLabel(QStringLiteral("Copy link"));
    _copy->setIcon(icons::copy);
  });
}

}  // namespace quorvel

#include "moc_settings_general_tab.cpp"
