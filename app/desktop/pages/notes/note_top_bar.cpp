/*
 * Lays out the note pane's top row once and afterwards only changes texts, icons and visibility in
 * it. setValues() stores the place, the status and two flags, rebuilds the menus and ends in
 * fitRow(); a resize calls fitRow() again, which works from those stored values and needs no note.
 * User choices leave through the Actions callbacks, which the buttons, the menus and the draft
 * picker hold. noteStatusText() stands apart from the widget: it turns a note and its save state
 * into the status that setValues() is given.
 */
#include "desktop/pages/notes/note_top_bar.h"

#include <QHBoxLayout>
#include <QPointer>

#include <iterator>

#include "data/async/guard_callback.h"
#include "design/format_icons.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/paper_text_format.h"
#include "widgets/text_label.h"

namespace quorvel {

// The order of the tests is the priority, and the first match wins. With saveStatus "SAVING" and
// heldByConflict true the result is "SAVING…"; the conflict text appears once neither saving nor
// unsaved applies. A note that is not the user's own skips the save state altogether.
NoteStatusText noteStatusText(const ProjectNote& note, const QString& saveStatus, const QDateTime& now,
                              bool savedLocally, bool heldByConflict) {
  const Json* raw = note.raw() ? note.raw().get() : nullptr;
  // Only an explicit boolean false marks the note as someone else's. A missing key or a value of
  // another type counts as the user's own, and the two tests in front keep the lookup and
  // get<bool>() from running on such input.
  if (raw && raw->contains("is_mine") && (*raw)["is_mine"].is_boolean() && !(*raw)["is_mine"].get<bool>())
    return {QStringLiteral("SHARED BY ") + note.authorName().toUpper(), NoteStatusText::Tone::muted,
            QStringLiteral("SHARED")};
  if (saveStatus == QStringLiteral("SAVING")) return {QStringLiteral("SAVING…"), NoteStatusText::Tone::muted};
  // No brief text here, nor for "SAVING…" above: fitRow() then uses the full text in its short
  // forms too.
  if (saveStatus == QStringLiteral("UNSAVED"))
    return {QStringLiteral("UNSAVED"), NoteStatusText::Tone::warning};
  // Kept here and not sent, online too, until the user settles the conflict.
  if (heldByConflict)
    return {QStringLiteral("HELD BY A CONFLICT · RESOLVE IT IN OFFLINE AND SYNC"),
            NoteStatusText::Tone::warning, QStringLiteral("HELD BY A CONFLICT")};
  if (savedLocally)
    return {QStringLiteral("SAVED ON THIS COMPUTER · SENDS WHEN ONLINE"), NoteStatusText::Tone::warning,
            QStringLiteral("SAVED ON THIS COMPUTER")};
  // The age is counted from the `now` the caller passes in. The brief form drops it, so a narrow
  // bar still says that the note is saved.
  return {QStringLiteral("SAVED · ") + timeAgo(note.updatedAt(), now).toUpper(),
          NoteStatusText::Tone::success, QStringLiteral("SAVED")};
}

// `actions` is moved into _actions before the body runs, so everything built here and in the two
// build methods must read _actions. The order of the addWidget() calls is the order on screen. The
// place label and the folder button sit side by side in the row, and setValues() shows one of
// them.
NoteTopBar::NoteTopBar(Actions actions, QWidget* parent)
    : NoteSurface(false, parent), _actions(std::move(actions)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 6, 8, 7);
  row->setSpacing(6);
  _where = new TextLabel({}, noteMicroStyle, this);
  _where->setWrap(false);
  _where->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _where->setMaxLines(1);
  row->addWidget(_where, 1);
  _folderMenu = new DMenu({}, DMenuOptions{.width = 240, .checkable = true}, this);
  _folderButton = new DButton({}, guardCallback(this, [this] { _folderMenu->toggle(_folderButton); }));
  _folderButton->setObjectName(QStringLiteral("note-folder-menu"));
  _folderButton->setVariant(DButtonVariant::ghost);
  _folderButton->setTrailingIcon(icons::chevronDown);
  _folderButton->setHeight(26);
  _folderButton->setFontSize(12);
  _folderButton->setForeground(&QuorvelTokens::inkSecondary);
  _folderButton->setTooltip(QStringLiteral("Move this note to another folder"));
  // Never narrower than its label: fitRow() picks a label that has room.
  _folderButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(_folderButton);
  row->addStretch(1);
  // Text, style and width are still empty here; setValues() gives the style and fitRow() the text
  // and the fixed width.
  _status = new TextLabel({}, {}, this);
  _status->setWrap(false);
  _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(_status);
  buildVisibility(row);
  buildDraftPicker(row);
  _pin = new DIconButton(icons::pin, QStringLiteral("Pin note"), _actions.togglePin);
  _delete = new DIconButton(icons::trash2, QStringLiteral("Delete note"), _actions.remove);
  _close = new DIconButton(icons::x, QStringLiteral("Close note"), _actions.close);
  for (DIconButton* button : {_pin, _delete, _close}) {
    button->setButtonSize(28);
    button->setIconSize(15);
    row->addWidget(button);
  }
}

// One control in two shapes, a labelled button and an icon, sharing a menu, a press handler and an
// object name. fitRow() decides which of them shows, so a lookup by name has to check visibility
// as well.
void NoteTopBar::buildVisibility(QHBoxLayout* row) {
  _visibilityMenu = new DMenu({}, DMenuOptions{.width = 180, .checkable = true}, this);
  // The anchor is asked for at the moment of the press, because a resize may have swapped the
  // button for the icon since the menu was built.
  const auto toggle = guardCallback(this, [this] { _visibilityMenu->toggle(visibilityControl()); });
  _visibilityButton = new DButton(QStringLiteral("Private"), toggle, this);
  _visibilityButton->setObjectName(QStringLiteral("note-visibility"));
  _visibilityButton->setVariant(DButtonVariant::secondary);
  _visibilityButton->setHeight(28);
  _visibilityButton->setTrailingIcon(icons::chevronDown);
  _visibilityButton->setTooltip(QStringLiteral("Note visibility"));
  _visibilityIcon = new DIconButton(icons::lock, QStringLiteral("Note visibility"), toggle, this);
  _visibilityIcon->setObjectName(QStringLiteral("note-visibility"));
  _visibilityIcon->setButtonSize(28);
  _visibilityIcon->setIconSize(15);
  row->addWidget(_visibilityButton);
  row->addWidget(_visibilityIcon);
}

void NoteTopBar::buildDraftPicker(QHBoxLayout* row) {
  // Made without a press handler: the picker needs the button as its anchor, and the handler needs
  // the picker. The handler is set once both exist.
  _insertButton = new DIconButton(icons::filePlus, QStringLiteral("Insert into draft"), {}, this);
  _insertButton->setObjectName(QStringLiteral("note-insert-into"));
  _insertButton->setButtonSize(28);
  _insertButton->setIconSize(15);
  _insertButton->setColour(&QuorvelTokens::inkMeta);
  DraftPickerOptions options;
  options.title = QStringLiteral("Insert into");
  options.alignEnd = true;
  options.loadDrafts = _actions.loadDrafts;
  options.onPick = _actions.insertInto;
  options.onStartDraft = _actions.openWriting;
  // The trigger reads as pressed while its list is open.
  options.onOpenChanged = [trigger = QPointer<DIconButton>(_insertButton)](bool open) {
    // The QPointer is null once the button is destroyed, so a late open or close notice does
    // nothing.
    if (trigger) trigger->setColour(open ? &QuorvelTokens::ink : &QuorvelTokens::inkMeta);
  };
  _draftPicker = new DraftPicker(_insertButton, options, _insertButton);
  _insertButton->setOnPressed(guardCallback(this, [this] { _draftPicker->toggle(); }));
  row->addWidget(_insertButton);
}

// Fields that fitRow() reads are set first and fitRow() runs last, since it also measures which of
// the end buttons are hidden. Moving it above the setVisible() calls would fit the row to the
// previous note's buttons.
void NoteTopBar::setValues(const Values& values) {
  const ProjectNote& note = values.note;
  // fitRow() removes this prefix by its length to get the bare folder name, so the two literals
  // must stay the same.
  const QString where = QStringLiteral("Note · ") + values.folderLabel;
  _whereText = where;
  _editable = values.editable;
  _where->setText(where);
  _where->setToolTip(plainToolTip(where));
  _where->setVisible(!values.editable);
  _folderButton->setVisible(values.editable);
  // A read-only note skips the rebuild; the earlier rows stay in the menu, but the button that
  // opens it is hidden.
  if (values.editable)
    _folderMenu->setItems(folderMenuItems(values.folderRows, note.folderId(), _actions.move));
  // Any value other than "project" is shown as Private.
  const bool shared = note.visibility() == QStringLiteral("project");
  _visibilityOffered = values.editable;
  _visibilityButton->setLabel(shared ? QStringLiteral("Shared") : QStringLiteral("Private"));
  _visibilityIcon->setIcon(shared ? icons::users : icons::lock);
  DMenuItem privately;
  privately.label = QStringLiteral("Private");
  privately.checked = !shared;
  // The callback is copied into the menu row, so the row does not reach back into the bar when it
  // is picked.
  privately.onSelected = [set = _actions.setVisibility] {
    if (set) set(QStringLiteral("private"));
  };
  DMenuItem project;
  project.label = QStringLiteral("Shared");
  project.checked = shared;
  // canShare governs just this row. A note that is already shared can still be made private when
  // sharing is not allowed.
  project.enabled = values.canShare;
  project.onSelected = [set = _actions.setVisibility] {
    if (set) set(QStringLiteral("project"));
  };
  _visibilityMenu->setItems({privately, project});

  _statusText = values.status;
  // The tooltip and the accessible name keep the full status, whichever form fitRow() ends up
  // drawing.
  _status->setToolTip(plainToolTip(values.status.text));
  _status->setAccessibleName(values.status.text);
  // Captures the tone and not a colour: the colour is looked up in the tokens each time the style
  // is applied.
  _status->setStyle([tone = values.status.tone](const QuorvelType& type) {
    const QuorvelTokens& colours = type.tokens();
    const QColor colour = tone == NoteStatusText::Tone::warning   ? colours.warning
                          : tone == NoteStatusText::Tone::success ? colours.success
                                                                  : colours.inkMeta;
    return type.mono(10, {.colour = colour, .letterSpacing = 0.06, .weight = 600});
  });
  _pin->setVisible(values.editable);
  _pin->setToolTip(note.isPinned() ? QStringLiteral("Unpin note") : QStringLiteral("Pin note"));
  _delete->setVisible(values.editable);
  fitRow();
}

// Returns the full status text, even while the bar shows the brief one.
QString NoteTopBar::statusText() const { return _statusText.text; }

// isVisibleTo(this) asks whether the icon would show if the bar did. The answer is therefore right
// before the bar itself is on screen, where isVisible() would be false for both shapes.
QWidget* NoteTopBar::visibilityControl() const {
  if (!_visibilityOffered) return nullptr;
  return _visibilityIcon->isVisibleTo(this) ? static_cast<QWidget*>(_visibilityIcon)
                                            : static_cast<QWidget*>(_visibilityButton);
}

void NoteTopBar::resizeEvent(QResizeEvent* event) {
  NoteSurface::resizeEvent(event);
  fitRow();
}

// Tries the forms in turn and keeps the first that fits. With side margins of 14 and 8, a bar 400
// wide has room for 378; if the forms need 420, 390 and 350, the third is taken.
void NoteTopBar::fitRow() {
  // The forms, widest first; each step gives up the least telling part: the
  // visibility's word (its icon says as much), the status's second half
  // (kept in its tooltip), the "Note · " before the folder, and last the
  // folder's name (the menu names it). The status never loses its first half.
  const QString folderOnly = _whereText.mid(QStringLiteral("Note · ").size());
  // A status without a brief text measures the same in both forms, so that step gains no room for
  // it.
  const QString brief = _statusText.brief.isEmpty() ? _statusText.text : _statusText.brief;
  struct Form {
    bool visibilityIcon;
    bool briefStatus;
    QString folder;
  };
  const Form forms[] = {{false, false, _whereText},
                        {true, false, _whereText},
                        {true, true, _whereText},
                        {true, true, folderOnly},
                        {true, true, QStringLiteral("Folder")}};
  // The cast holds because the constructor installs a QHBoxLayout; another layout type there would
  // break it.
  QHBoxLayout* row = static_cast<QHBoxLayout*>(layout());
  const QMargins margins = row->contentsMargins();
  const int room = width() - margins.left() - margins.right();
  const int gap = row->spacing();
  // The icon buttons at the end, each with its gap.
  int fixed = 0;
  // isHidden() reports an explicit hide. isVisible() would be false for each button until the bar
  // is shown, and the row would be measured too narrow.
  for (DIconButton* button : {_insertButton, _pin, _delete, _close})
    if (!button->isHidden()) fixed += button->sizeHint().width() + gap;
  // Measuring is done by writing: the folder label and the status text are set, then their size
  // hints are read. Calling it changes what the bar shows.
  const auto needed = [&](const Form& form) {
    int total = fixed;
    if (_editable) {
      _folderButton->setLabel(form.folder);
      total += _folderButton->sizeHint().width() + gap;
    } else {
      // A read-only note shows its place in this label, which the forms do not shorten, and offers
      // no visibility control. For it the forms differ in the status alone.
      total += _where->minimumSizeHint().width() + gap;
    }
    _status->setText(form.briefStatus ? brief : _statusText.text);
    total += _status->sizeHint().width() + gap;
    if (_visibilityOffered)
      total += (form.visibilityIcon ? _visibilityIcon->sizeHint().width()
                                    : _visibilityButton->sizeHint().width()) +
               gap;
    return total;
  };
  // The narrowest form stands when none fits, so the row always gets a form.
  const Form* chosen = &forms[std::size(forms) - 1];
  for (const Form& form : forms) {
    if (needed(form) <= room) {
      chosen = &form;
      break;
    }
  }
  // Leaves the chosen form's texts on the widgets, which the status width below is read from.
  needed(*chosen);
  _status->setFixedWidth(_status->sizeHint().width());
  // Once the label is shortened, the tooltip takes over the full place.
  _folderButton->setTooltip(chosen->folder == _whereText
                                ? QStringLiteral("Move this note to another folder")
                                : _whereText + QStringLiteral(" · Move this note to another folder"));
  _folderButton->setAccessibleName(_whereText);
  // When visibility is offered exactly one shape shows, otherwise neither; visibilityControl()
  // relies on this.
  _visibilityButton->setVisible(_visibilityOffered && !chosen->visibilityIcon);
  _visibilityIcon->setVisible(_visibilityOffered && chosen->visibilityIcon);
}

// `move` is called without a check when a row is picked, so it has to hold a function. Rows keep
// the order they come in; the indent shows the tree only if a folder's children follow it.
QList<DMenuItem> NoteTopBar::folderMenuItems(const QList<FolderRow>& rows, std::optional<qint64> current,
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
    // Depth 0 gets no indent, depth 2 gets four spaces.
    item.label = QString(row.depth * 2, u' ') + row.node.name();
    // An empty `current` equals no id, so a note without a folder ticks the first row alone.
    item.checked = current == row.node.id();
    item.onSelected = [move, id = row.node.id()] { move(id); };
    items << item;
  }
  return items;
}

}  // namespace quorvel
