#include "desktop/pages/notes/note_top_bar.h"

#include <QHBoxLayout>
#include <QPointer>

#include "data/async/guard_callback.h"
#include "design/format_icons.h"
#include "design/quorvel_tokens.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/paper_text_format.h"
#include "widgets/text_label.h"

namespace quorvel {

NoteStatusText noteStatusText(const ProjectNote& note, const QString& saveStatus, const QDateTime& now,
                              bool savedLocally, bool heldByConflict) {
  const Json* raw = note.raw() ? note.raw().get() : nullptr;
  if (raw && raw->contains("is_mine") && (*raw)["is_mine"].is_boolean() && !(*raw)["is_mine"].get<bool>())
    return {QStringLiteral("SHARED BY ") + note.authorName().toUpper(), NoteStatusText::Tone::muted};
  if (saveStatus == QStringLiteral("SAVING")) return {QStringLiteral("SAVING…"), NoteStatusText::Tone::muted};
  if (saveStatus == QStringLiteral("UNSAVED"))
    return {QStringLiteral("UNSAVED"), NoteStatusText::Tone::warning};
  // Kept here and not sent, online too, until the user settles the conflict.
  if (heldByConflict)
    return {QStringLiteral("HELD BY A CONFLICT · RESOLVE IT IN OFFLINE AND SYNC"),
            NoteStatusText::Tone::warning};
  if (savedLocally)
    return {QStringLiteral("SAVED ON THIS COMPUTER · SENDS WHEN ONLINE"), NoteStatusText::Tone::warning};
  return {QStringLiteral("SAVED · ") + timeAgo(note.updatedAt(), now).toUpper(),
          NoteStatusText::Tone::success};
}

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
  _folderButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  row->addWidget(_folderButton);
  row->addStretch(1);
  _status = new TextLabel({}, {}, this);
  _status->setWrap(false);
  _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(_status);
  buildVisibility(row);
  buildDraftPicker(row);
  _pin = new DIconButton(icons::pin, QStringLiteral("Pin note"), _actions.togglePin);
  _delete = new DIconButton(icons::trash2, QStringLiteral("Delete note"), _actions.remove);
  auto* close = new DIconButton(icons::x, QStringLiteral("Close note"), _actions.close);
  for (DIconButton* button : {_pin, _delete, close}) {
    button->setButtonSize(28);
    button->setIconSize(15);
    row->addWidget(button);
  }
}

void NoteTopBar::buildVisibility(QHBoxLayout* row) {
  _visibilityMenu = new DMenu({}, DMenuOptions{.width = 180, .checkable = true}, this);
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
    if (trigger) trigger->setColour(open ? &QuorvelTokens::ink : &QuorvelTokens::inkMeta);
  };
  _draftPicker = new DraftPicker(_insertButton, options, _insertButton);
  _insertButton->setOnPressed(guardCallback(this, [this] { _draftPicker->toggle(); }));
  row->addWidget(_insertButton);
}

void NoteTopBar::setValues(const Values& values) {
  const ProjectNote& note = values.note;
  const QString where = QStringLiteral("Note · ") + values.folderLabel;
  _where->setText(where);
  _where->setVisible(!values.editable);
  _folderButton->setVisible(values.editable);
  _folderButton->setLabel(where);
  if (values.editable)
    _folderMenu->setItems(folderMenuItems(values.folderRows, note.folderId(), _actions.move));
  const bool shared = note.visibility() == QStringLiteral("project");
  _visibilityOffered = values.editable;
  _visibilityButton->setLabel(shared ? QStringLiteral("Shared") : QStringLiteral("Private"));
  _visibilityIcon->setIcon(shared ? icons::users : icons::lock);
  DMenuItem privately;
  privately.label = QStringLiteral("Private");
  privately.checked = !shared;
  privately.onSelected = [set = _actions.setVisibility] {
    if (set) set(QStringLiteral("private"));
  };
  DMenuItem project;
  project.label = QStringLiteral("Shared");
  project.checked = shared;
  project.enabled = values.canShare;
  project.onSelected = [set = _actions.setVisibility] {
    if (set) set(QStringLiteral("project"));
  };
  _visibilityMenu->setItems({privately, project});
  placeVisibility();

  _status->setText(values.status.text);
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
}

QString NoteTopBar::statusText() const { return _status->text(); }

QWidget* NoteTopBar::visibilityControl() const {
  if (!_visibilityOffered) return nullptr;
  return _visibilityIcon->isVisibleTo(this) ? static_cast<QWidget*>(_visibilityIcon)
                                            : static_cast<QWidget*>(_visibilityButton);
}

void NoteTopBar::resizeEvent(QResizeEvent* event) {
  NoteSurface::resizeEvent(event);
  placeVisibility();
}

void NoteTopBar::placeVisibility() {
  // The bar's side paddings (14 and 8) are not room for the control.
  const bool narrow = width() - 22 < kVisibilityLabelWidth;
  _visibilityButton->setVisible(_visibilityOffered && !narrow);
  _visibilityIcon->setVisible(_visibilityOffered && narrow);
}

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
    item.label = QString(row.depth * 2, u' ') + row.node.name();
    item.checked = current == row.node.id();
    item.onSelected = [move, id = row.node.id()] { move(id); };
    items << item;
  }
  return items;
}

}  // namespace quorvel
