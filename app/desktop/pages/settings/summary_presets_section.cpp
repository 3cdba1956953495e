/*
 * Shows a project's summary presets as cards and lets those who may edit choose, create, change
 * and delete them. Each controller notice leads to rebuild, which compares a key of the shown data
 * and recreates the list only when that key differs. The open editor's draft lives in _editing,
 * _name and _text, not in the fields, so it survives a rebuild. Submit, remove and choose are
 * coroutines that wait for the controller and report the outcome as a toast. After each wait they
 * check for an empty result before they touch a member.
 */
#include "desktop/pages/settings/summary_presets_section.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "desktop/pages/settings/settings_controls.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/paper/summary_presets.h"
#include "features/projects/project_settings_controller.h"
#include "state/sync_status.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The label is what the chip shows; the text is what a click brings into the instructions.
struct PresetExample {
  QString label;
  QString text;
};

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QList<PresetExample>& presetExamples() {
  static const QList<PresetExample> examples{
      {QStringLiteral("Explain terms"),
       QStringLiteral("Write for a reader new to this field and explain specialist terms.")},
      {QStringLiteral("Study details"),
       QStringLiteral("Give sample sizes, datasets and effect sizes wherever the paper reports them.")},
      {QStringLiteral("Limitations first"),
       QStringLiteral("Spend most of the critique on limitations and threats to validity.")},
      {QStringLiteral("One sentence"), QStringLiteral("Keep every point to one sentence.")},
  };
  return examples;
}

// The half-pixel inset keeps the outline's stroke inside the 16-pixel box. Drawn at (14, 12), the
// box ends at x = 30, and the inner dot of radius 3 sits at its centre (22, 20).
void paintPresetDot(QPainter& painter, const QPointF& topLeft, bool selected, const QuorvelTokens& tokens) {
  const QRectF box(topLeft, QSizeF(16, 16));
  painter.setPen(selected ? QPen(tokens.accent, 1) : QPen(tokens.borderStrong, 1.2));
  painter.setBrush(selected ? tokens.accent : tokens.surface);
  painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
  if (selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.onAccent);
    painter.drawEllipse(box.center(), 3, 3);
  }
}

// The layout margins leave room around the label for the capsule that paintEvent draws behind it.
class DefaultPill : public KitWidget {
 public:
  DefaultPill() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    auto* text = new TextLabel(QStringLiteral("USED FOR NEW SUMMARIES"), [](const QuorvelType& type) {
      return type.mono(10, {.colour = type.tokens().accent, .weight = 600});
    });
    text->setWrap(false);
    row->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(tokens().accent, 0.3), 1));
    painter.setBrush(withAlpha(tokens().accent, 0.08));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes the ends round at any font size: a widget 20 pixels high
    // gives a box of 19 and a radius of 9.5.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }
};

// Holds a field within a number of code points; the cursor ends the cut text.
void holdWithin(DTextField* field, int max) {
  const QString text = field->text();
  // Text of exactly max code points passes. Leaving early also matters while typing in the middle,
  // since going on would move the cursor to the end.
  if (presetChars(text) <= max) return;
  field->setText(capPresetChars(text, max));
  // The cursor position counts UTF-16 units while the limit counts code points, so the position
  // comes from the text's size and not from max: an emoji outside the basic plane is one code
  // point but two units.
  if (QLineEdit* line = field->lineEdit()) line->setCursorPosition(int(line->text().size()));
  if (QTextEdit* edit = field->textEdit()) edit->moveCursor(QTextCursor::End);
}

}  // namespace

// The label has no parent yet; it belongs to the caller until a layout or another widget adopts
// it.
TextLabel* summaryPresetMarker(const QString& text) {
  auto* marker = new TextLabel(text, [](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().inkTertiary, .letterSpacing = 0.04});
  });
  marker->setWrap(false);
  return marker;
}

QWidget* summaryPresetDefaultPill() { return new DefaultPill; }

// ---- SummaryPresetCard ------------------------------------------------------------------------

SummaryPresetCard::SummaryPresetCard(const SummaryPreset& preset, bool selected, std::function<void()> onTap,
                                     QList<QWidget*> badges, std::optional<int> previewMaxLines,
                                     QWidget* actions, QWidget* parent)
    : DPressable(parent), _name(preset.name), _selected(selected), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("summary-preset-") + preset.id);
  // An empty tap handler makes the card read-only: no focus, no hand cursor, a disabled accessible
  // state and no reaction to a press. The member is tested because the parameter has already been
  // moved from.
  setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
  setFocusRingShape(8, 3, 0.22);
  setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* row = new QHBoxLayout(this);
  // The left margin of 40 clears the dot that paintEvent draws between x = 14 and x = 30. Change
  // the two together.
  row->setContentsMargins(40, 10, 10, 10);
  auto* words = new QVBoxLayout;
  words->setSpacing(3);
  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  auto* name = new TextLabel(preset.name, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().ink, .weight = 500});
  });
  name->setWrap(false);
  title->addWidget(name);
  // The card's layouts make the badges its children, so callers must pass widgets that are not in
  // use elsewhere.
  for (QWidget* badge : badges) title->addWidget(badge);
  title->addStretch(1);
  words->addLayout(title);
  auto* preview = new TextLabel(presetPreview(preset), settingsSmallText);
  // Without a value the label keeps its own line limit; rebuild passes 2.
  if (previewMaxLines) preview->setMaxLines(*previewMaxLines);
  words->addWidget(preview);
  row->addLayout(words, 1);
  if (actions) row->addWidget(actions, 0, Qt::AlignTop);
}

// Assistive tools see the card as a checkable item. Disabled is derived from the missing handler,
// because the widget itself stays enabled.
QAccessible::State SummaryPresetCard::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  state.disabled = !_onTap;
  return state;
}

void SummaryPresetCard::pressed() {
  if (_onTap) runAction(_onTap);
}

void SummaryPresetCard::setHoverHighlight(bool highlight) {
  _hoverHighlight = highlight;
  update();
}

// Selection wins over hover, so a selected card keeps its accent border under the pointer. The
// hover border also needs the highlight switched on and a tap handler.
QColor SummaryPresetCard::borderColour() const {
  const QuorvelTokens& t = tokens();
  if (_selected) return t.accent;
  if (_hoverHighlight && _onTap && isHovered()) return t.borderStrong;
  return t.border;
}

void SummaryPresetCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  painter.setPen(QPen(borderColour(), 1));
  painter.setBrush(_selected ? withAlpha(t.accent, 0.07) : t.surface);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  paintPresetDot(painter, QPointF(14, 12), _selected, t);
}

// ---- SummaryPresetsSection --------------------------------------------------------------------

SummaryPresetsSection::SummaryPresetsSection(ProjectSettingsController& controller, DesktopServices& services,
                                             QWidget* parent)
    : QWidget(parent), _controller(&controller), _services(services) {
  setObjectName(QStringLiteral("settings-presets"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* section = new SettingsSection(QStringLiteral("Summary instructions"));
  QVBoxLayout* body = section->addInsetBody();
  body->addWidget(new TextLabel(
      QStringLiteral(
          "The selected preset writes every new summary in this project, for everyone. Any preset can be "
          "picked when regenerating a single paper. Depth and evidence rules still apply."),
      settingsSmallText));
  _list = new QWidget;
  _list->setObjectName(QStringLiteral("settings-preset-list"));
  _list->setAccessibleName(QStringLiteral("Instructions for new summaries"));
  auto* listColumn = new QVBoxLayout(_list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(8);
  body->addWidget(_list);
  body->addWidget(new TextLabel(
      QStringLiteral(
          "Existing summaries keep the instructions they were written with until they are regenerated."),
      settingsSmallText));
  outer->addWidget(section);
  // Passing this as the receiver ends the connection when either object is destroyed.
  connect(&controller, &ChangeNotifier::changed, this, &SummaryPresetsSection::rebuild);
  // The signal reports only later changes, so state that is already loaded has to be drawn here.
  rebuild();
}

// The id "new" is reserved for a preset that is not saved yet. Clearing the key forces a rebuild:
// the draft is not part of the key, so starting again with a new editor already open would
// otherwise leave the old text in its fields.
void SummaryPresetsSection::startNew() {
  _editing = QStringLiteral("new");
  _name.clear();
  _text.clear();
  _shownKey.clear();
  rebuild();
}

void SummaryPresetsSection::startEdit(const SummaryPreset& preset) {
  _editing = preset.id;
  _name = preset.name;
  _text = preset.text;
  _shownKey.clear();
  rebuild();
}

// Also runs after a successful save and after the edited preset is deleted, so it must leave no
// draft behind.
void SummaryPresetsSection::cancel() {
  _editing.reset();
  _name.clear();
  _text.clear();
  _shownKey.clear();
  rebuild();
}

void SummaryPresetsSection::rebuild() {
  // Until state is there, the list stays as it is and a later notice draws it.
  if (!_controller || !_controller->state()) return;
  const ProjectSettingsValues& values = _controller->state()->values;
  const bool canEdit = _controller->canEdit();
  const QList<SummaryPreset> own = values.summaryPresets();
  // An editor opens only for "new" or for one of the project's own presets. If the edited preset
  // disappears or the right to edit is lost, the local editing value is empty and plain cards are
  // shown, though _editing keeps its id.
  const bool editingKnown =
      _editing && (*_editing == u"new" || std::any_of(own.begin(), own.end(), [this](const SummaryPreset& p) {
        return p.id == *_editing;
      }));
  const std::optional<QString> editing = canEdit && editingKnown ? _editing : std::nullopt;
  // The list is built again only when what it shows changed, so an open
  // editor keeps its focus and cursor across unrelated notices.
  QString key = QString::number(canEdit) + u'|' + editing.value_or(QString()) + u'|' +
                values.defaultSummaryPreset().id + u'|' + QString::number(_saving);
  // For an editor with no draft open, the built-in default and no save running, the key starts
  // "1||builtin|0", followed by each preset's id, name and text. Anything new that a card displays
  // has to be added here, or changes to it will not appear.
  for (const SummaryPreset& preset : values.allSummaryPresets()) key += preset.id + preset.name + preset.text;
  if (key == _shownKey) return;
  _shownKey = key;
  QLayout* column = _list->layout();
  // takeAt hands over the layout item but not its widget, so both need disposal.
  while (QLayoutItem* item = column->takeAt(0)) {
    // The click that led here may come from a button inside this widget, so deletion waits for the
    // event loop instead of pulling the button from under its own handler.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // The old fields are only scheduled for deletion; clearing the pointers lets the example chips'
  // handlers see that the field is gone.
  _nameField = nullptr;
  _textField = nullptr;
  const QString defaultId = values.defaultSummaryPreset().id;
  for (const SummaryPreset& preset : values.allSummaryPresets()) {
    // The editor takes the place of the preset's card, so the order of the list does not shift.
    if (editing && *editing == preset.id) {
      column->addWidget(editor(preset.id));
      continue;
    }
    QList<QWidget*> badges;
    if (preset.id == u"builtin") badges << summaryPresetMarker(QStringLiteral("BUILT IN"));
    if (preset.id == defaultId) badges << summaryPresetDefaultPill();
    std::function<void()> tap;
    QWidget* actions = nullptr;
    if (canEdit) {
      // The preset is captured by value because the callback runs long after this loop's reference
      // has ended.
      tap = guardCallback(this, [this, preset] { startDetached(choose(preset)); });
      // The built-in preset can be chosen but offers no edit or delete buttons.
      if (preset.id != u"builtin") {
        actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto* edit = new DIconButton(icons::pencil, QStringLiteral("Edit preset"),
                                     guardCallback(this, [this, preset] { startEdit(preset); }));
        edit->setAccessibleName(QStringLiteral("Edit ") + preset.name);
        // The local variable hides the method of the same name, which is why the callback calls
        // this->remove.
        auto* remove =
            new DIconButton(icons::trash2, QStringLiteral("Delete preset"),
                            guardCallback(this, [this, preset] { startDetached(this->remove(preset)); }));
        remove->setAccessibleName(QStringLiteral("Delete ") + preset.name);
        row->addWidget(edit);
        row->addWidget(remove);
      }
    }
    column->addWidget(
        new SummaryPresetCard(preset, preset.id == defaultId, std::move(tap), badges, 2, actions));
  }
  // No preset in the loop above stands for an unsaved one, so its editor goes last, where the
  // button for adding one would otherwise be.
  if (editing && *editing == u"new") column->addWidget(editor(QStringLiteral("new")));
  if (canEdit && !(editing && *editing == u"new")) {
    auto* add = new DDashedButton(QStringLiteral("New preset"), DDashedButton::Shape::tile,
                                  guardCallback(this, [this] { startNew(); }));
    add->setObjectName(QStringLiteral("settings-new-preset"));
    column->addWidget(add);
  }
}

QWidget* SummaryPresetsSection::editor(const QString& id) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("summary-preset-editor-") + id);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);
  column->addWidget(new TextLabel(QStringLiteral("Preset name"), settingsSectionLabel));
  DTextField::Options nameOptions;
  nameOptions.hint = QStringLiteral("e.g. Methods first");
  nameOptions.semanticLabel = QStringLiteral("Preset name");
  nameOptions.autofocus = true;
  _nameField = new DTextField(nameOptions);
  _nameField->setObjectName(QStringLiteral("summary-preset-name"));
  // Filled from the draft before the handler is attached, so this first text does not count as a
  // user's change.
  _nameField->setText(_name);
  // The field is trimmed first and then read again, so the draft never takes the overlong text.
  // Should setText report a change itself, the nested call finds the text within the limit and
  // stops.
  _nameField->setOnChanged([this](const QString&) {
    holdWithin(_nameField, kPresetNameChars);
    _name = _nameField->text();
    refreshEditor();
  });
  column->addWidget(_nameField);
  column->addWidget(new TextLabel(QStringLiteral("Instructions"), settingsSectionLabel));
  DTextField::Options textOptions;
  textOptions.hint =
      QStringLiteral("For example, explain specialist terms and focus on the study’s limitations.");
  textOptions.semanticLabel = QStringLiteral("Instructions");
  textOptions.maxLines = 5;
  textOptions.minLines = 5;
  textOptions.height = 110;
  _textField = new DTextField(textOptions);
  _textField->setObjectName(QStringLiteral("summary-preset-text"));
  _textField->setText(_text);
  _textField->setOnChanged([this](const QString&) {
    holdWithin(_textField, kPresetTextChars);
    _text = _textField->text();
    refreshEditor();
  });
  column->addWidget(_textField);
  auto* helpLine = new QHBoxLayout;
  helpLine->addWidget(
      new TextLabel(
          QStringLiteral("Set the reading level, emphasis or style. The sections a summary has still "
                         "follow its depth."),
          settingsSmallText),
      1);
  _counter = new TextLabel(
      {}, [](const QuorvelType& type) { return type.mono(11, {.colour = type.tokens().inkTertiary}); });
  _counter->setObjectName(QStringLiteral("summary-preset-counter"));
  helpLine->addWidget(_counter, 0, Qt::AlignTop);
  column->addLayout(helpLine);
  auto* chips = new QWidget;
  chips->setAccessibleName(QStringLiteral("Example instructions"));
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(6);
  for (const PresetExample& example : presetExamples()) {
    auto* chip =
        new DDashedButton(example.label, DDashedButton::Shape::chip, guardCallback(this, [this, example] {
                            // A chip awaiting deletion can outlive the field that rebuild has
                            // already cleared.
                            if (!_textField) return;
                            // Draft and field are both set and the editor is refreshed directly,
                            // so the counter is right whether or not setText reports a change.
                            _text = withPresetExample(_text, example.text);
                            _textField->setText(_text);
                            if (QTextEdit* edit = _textField->textEdit()) edit->moveCursor(QTextCursor::End);
                            refreshEditor();
                          }));
    chip->setObjectName(QStringLiteral("summary-preset-example"));
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  column->addWidget(chips);
  auto* actions = new QHBoxLayout;
  const bool isNew = id == u"new";
  // An unsaved preset has nothing to delete; Cancel discards it.
  if (!isNew) {
    auto* remove = new DButton(QStringLiteral("Delete preset"), guardCallback(this, [this, id] {
                                 if (!_controller || !_controller->state()) return;
                                 // Looks the preset up at click time by its id, so the dialog
                                 // names its current saved version and not the draft. If the id is
                                 // gone, nothing happens.
                                 for (const SummaryPreset& p : _controller->state()->values.summaryPresets())
                                   if (p.id == id) startDetached(this->remove(p));
                               }));
    remove->setVariant(DButtonVariant::dangerGhost);
    remove->setEnabled(!_saving);
    actions->addWidget(remove);
  }
  actions->addStretch(1);
  auto* cancelButton = new DButton(QStringLiteral("Cancel"), guardCallback(this, [this] { cancel(); }));
  cancelButton->setVariant(DButtonVariant::secondary);
  cancelButton->setEnabled(!_saving);
  actions->addWidget(cancelButton);
  _submit = new DButton(isNew ? QStringLiteral("Create preset") : QStringLiteral("Save preset"),
                        guardCallback(this, [this] { startDetached(submit()); }));
  _submit->setObjectName(QStringLiteral("summary-preset-submit"));
  actions->addWidget(_submit);
  column->addLayout(actions);
  // Has to come last, as it needs both the counter and the submit button to exist.
  refreshEditor();
  return box;
}

void SummaryPresetsSection::refreshEditor() {
  if (!_submit || !_counter) return;
  _counter->setText(formatCount(presetChars(_text)) + QStringLiteral(" / ") + formatCount(kPresetTextChars));
  const bool valid = presetDraftValid(_name, _text);
  // An invalid draft and a running save both disable the button, but only the invalid draft gets a
  // tooltip saying why.
  _submit->setEnabled(valid && !_saving);
  _submit->setBusy(_saving);
  _submit->setTooltip(valid ? QString() : QStringLiteral("Give the preset a name and instructions"));
}

QCoro::Task<> SummaryPresetsSection::submit() {
  // The _saving test stops a second submit while the first is still waiting, which could otherwise
  // create the same preset twice.
  if (!_editing || _saving || !presetDraftValid(_name, _text) || !_controller || !_controller->state())
    co_return;
  const OwnerGuard guard(this);
  // Kept in a local because cancel resets _editing before the toast text is chosen.
  const bool isNew = *_editing == u"new";
  QStringList ids;
  for (const SummaryPreset& preset : _controller->state()->values.summaryPresets()) ids << preset.id;
  // A new preset gets an id worked out from the ids in use; an edited one keeps its id, so a
  // project default that points to it still matches.
  const QString id = isNew ? newPresetId(ids) : *_editing;
  const SummaryPreset saved = savedPreset(id, _name, _text);
  _saving = true;
  // Updates the submit button in place; a rebuild here would cost the field its focus.
  refreshEditor();
  auto outcome =
      co_await awaitFor(guard, _controller->changeSummaryPresets(SummaryPresetChange::save(saved)));
  // The section may have gone during the wait, so this check must come before _saving or any other
  // member is touched.
  if (!outcome) co_return;
  // Cleared before cancel or rebuild runs, since both build widgets whose enabled state depends on
  // it.
  _saving = false;
  if (outcome->ok()) {
    cancel();
    _services.toasts().show(isNew ? QStringLiteral("Preset “") + saved.name + QStringLiteral("” created")
                                  : QStringLiteral("Preset saved"));
  } else {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    // The draft is kept for another try. A notice during the save may have rebuilt the editor with
    // Cancel and Delete disabled, and this forced rebuild enables them again.
    _shownKey.clear();
    rebuild();
  }
}

// Takes the preset by value, because the coroutine goes on after the caller's loop variable or
// callback may be gone.
QCoro::Task<> SummaryPresetsSection::remove(SummaryPreset preset) {
  if (!_controller || !_controller->state()) co_return;
  const OwnerGuard guard(this);
  const bool wasDefault = _controller->state()->values.defaultSummaryPreset().id == preset.id;
  QString message =
      wasDefault ? QStringLiteral("New summaries in this project go back to Default. ") : QString();
  message += QStringLiteral("Summaries already written with it keep their text.");
  const auto confirmed = co_await awaitFor(
      guard, confirmDialog(this, QStringLiteral("Delete “") + preset.name + QStringLiteral("”?"), message,
                           QStringLiteral("Delete preset"), true, 440));
  // Stops when the wait came back empty, the dialog failed, the user declined or the controller
  // went away while the dialog was open. The order matters: each test makes the next one valid.
  if (!confirmed || !confirmed->ok() || !confirmed->value() || !_controller) co_return;
  auto outcome =
      co_await awaitFor(guard, _controller->changeSummaryPresets(SummaryPresetChange::remove(preset.id)));
  if (!outcome) co_return;
  if (outcome->ok()) {
    // Deleting a different preset leaves the open editor and its draft alone; an empty _editing
    // never equals an id.
    if (_editing == preset.id) cancel();
    _services.toasts().show(QStringLiteral("Deleted ") + preset.name);
  } else {
    _services.toasts().error(apiErrorMessage(outcome->error()));
  }
}

QCoro::Task<> SummaryPresetsSection::choose(SummaryPreset preset) {
  if (!_controller || !_controller->canEdit() || !_controller->state()) co_return;
  // Tapping the card that is already selected causes neither a write nor a toast.
  if (_controller->state()->values.defaultSummaryPreset().id == preset.id) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _controller->chooseSummaryPreset(preset.id));
  if (!outcome) co_return;
  // No card is touched here: the selection moves when a controller notice makes rebuild see a
  // different default id in the key. A failed choice thus leaves the dot to whatever the state
  // says.
  if (outcome->ok()) {
    _services.toasts().show(QStringLiteral("New summaries will use ") + preset.name);
  } else {
    _services.toasts().error(apiErrorMessage(outcome->error()));
  }
}

}  // namespace quorvel

#include "moc_summary_presets_section.cpp"
