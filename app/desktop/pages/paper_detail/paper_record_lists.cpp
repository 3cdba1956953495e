/*
 * Edits two lists of a paper's record, its funding sources and its keywords. Both editors save by
 * copying the list they last received, changing the copy and sending it whole; the rows or chips
 * follow when the caller hands the new list back through setRecord or setKeywords. The funding
 * editor also has draft rows, known by number, which live beside the saved entries until their
 * funder is stored; layoutRows merges the two and reuses existing rows so that unsaved typing
 * survives a redraw. Where a draft store is given, unfinished text is kept there under the paper's
 * id and a key, and has to be dropped once it is saved or abandoned.
 */
#include "desktop/pages/paper_detail/paper_record_lists.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_record_drafts.h"
#include "desktop/pages/paper_detail/paper_record_input.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_text_format.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The keyword typed into the add field and not added yet.
const QString kNewKeywordDraft = QStringLiteral("keywords/new");
// The drafts of the funding entries not saved yet, by draft number.
const QString kNewFundingDraft = QStringLiteral("funding-draft-");

// Draft 3 gives "funding-draft-3/funder". The part before the number must stay equal to the prefix
// the constructor looks for, or drafts would not be found again.
QString newFundingKey(int draft) {
  return kNewFundingDraft + QString::number(draft) + QStringLiteral("/funder");
}

TextLabel* mutedLabel(const QString& text, QWidget* parent) {
  return new TextLabel(
      text, [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkMeta, .height = 1.45}); },
      parent);
}

}  // namespace

// --- Funding --------------------------------------------------------------------------------

namespace {

// Carried by the exception that fails the save; the message the user reads is passed to refuse
// separately.
const QString kNeedsFunder = QStringLiteral("A funding source needs a funder");

}  // namespace

// The widgets of one funding entry, in one of three shapes. A draft has funder alone, an editable
// saved entry has funder and grant, and a read-only entry has text and grantText; the other
// pointers stay null. The widgets belong to the editor through box, so releasing a Row does not
// delete them.
struct PaperFundingEditor::Row {
  QString id;  // the entry's id, or "draft-" and the draft's number
  std::optional<int> draft;
  QWidget* box = nullptr;
  RecordInput* funder = nullptr;
  RecordInput* grant = nullptr;
  TextLabel* text = nullptr;
  TextLabel* grantText = nullptr;
};

PaperFundingEditor::PaperFundingEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  _empty = mutedLabel(QStringLiteral("No funding statement recorded \u2014 optional, so nothing is missing."),
                      this);
  _empty->setWrap(true);
  _column->addWidget(_empty);
  if (_in.canEdit) {
    _addButton = new DButton(
        QStringLiteral("Add funding source"), [this] { openDraft(); }, this);
    _addButton->setObjectName(QStringLiteral("funding-add"));
    _addButton->setVariant(DButtonVariant::secondary);
    _addButton->setIcon(icons::plus);
    _addButton->setHeight(32);
    _column->addWidget(_addButton, 0, Qt::AlignLeft);
    // The entries being typed before this editor was made come back with
    // the record's rows.
    if (_in.drafts) {
      _drafts = _in.drafts->newEntries(_in.controller.paper().id(), kNewFundingDraft);
      // Restored drafts 2 and 5 make the next one 6. A number used twice would make two drafts
      // share one row id and one stored text. This counts on the last number being the highest.
      if (!_drafts.isEmpty()) _nextDraft = _drafts.last() + 1;
    }
  }
}

PaperFundingEditor::~PaperFundingEditor() = default;

QStringList PaperFundingEditor::rowIds() const {
  QStringList ids;
  for (const auto& row : _rows) ids << row->id;
  return ids;
}

// Any part other than "grant" means the funder. The result is null for an unknown id, for the
// grant of a draft and for a read-only row.
RecordInput* PaperFundingEditor::input(const QString& id, const QString& part) const {
  for (const auto& row : _rows)
    if (row->id == id) return part == u"grant" ? row->grant : row->funder;
  return nullptr;
}

// Asks whether the message is shown within this editor, so the answer holds even while the
// editor's own window is hidden.
bool PaperFundingEditor::messageShown() const { return _empty->isVisibleTo(this); }

// Built from the stored entries and not from the boxes, so saving one row does not send text still
// being typed in another. An empty grant becomes none, and each id goes along to tell existing
// entries from new ones.
QList<FundingInput> PaperFundingEditor::saved() const {
  QList<FundingInput> list;
  for (const RecordFunding& entry : _entries) {
    const std::optional<QString> grant = entry.grant();
    list.append({entry.funder(), grant && !grant->isEmpty() ? grant : std::nullopt, entry.id()});
  }
  return list;
}

void PaperFundingEditor::refuse(const QString& message) {
  if (DesktopServices* services = DesktopServices::of(this)) services->toasts().error(message);
}

void PaperFundingEditor::openDraft() {
  if (!_in.canEdit) return;
  _drafts.append(_nextDraft++);
  layoutRows();
}

void PaperFundingEditor::dropDraft(int number) {
  // The bin can drop a draft while its save is still running. When that save then succeeds,
  // commitDraft calls this again, finds the number gone and nothing happens twice.
  if (!_drafts.removeOne(number)) return;
  if (_in.drafts) _in.drafts->drop(_in.controller.paper().id(), newFundingKey(number));
  layoutRows();
}

// Turns a draft into a saved entry. The draft is dropped only after setFunding has succeeded; if
// it throws, the exception passes to the input, and the row stays with its text.
QCoro::Task<> PaperFundingEditor::commitDraft(int number, QString text) {
  if (text.trimmed().isEmpty()) {
    // Nothing is sent: the draft stays open with what was typed.
    refuse(QStringLiteral("A funding source needs a funder."));
    // Returning normally would tell the input that the text was saved; the exception makes it show
    // its error and keep the text.
    throw std::logic_error(kNeedsFunder.toStdString());
  }
  // Taken before the wait, because the editor may be destroyed during it. After the co_await no
  // member may be touched until the guard has been checked.
  const OwnerGuard guard(this);
  QList<FundingInput> list = saved();
  // The entry has no id yet, which marks it as new, and no grant, since a draft row offers no box
  // for one.
  list.append({text, std::nullopt, std::nullopt});
  co_await _in.controller.setFunding(std::move(list));
  if (!guard) co_return;
  // The entry now shows as a saved row; the draft's text went with it.
  dropDraft(number);
}

// Replaces one field of a saved entry. A funder may not be blank, but a grant may be, which is how
// a grant number is cleared. Nothing of the editor is used after the wait, so no guard is needed.
QCoro::Task<> PaperFundingEditor::changeSaved(qsizetype index, bool grant, QString text) {
  if (!grant && text.trimmed().isEmpty()) {
    refuse(QStringLiteral("A funding source needs a funder. Use the bin to remove one."));
    throw std::logic_error(kNeedsFunder.toStdString());
  }
  QList<FundingInput> list = saved();
  // The index is -1 when the entry has left the record since its row was made. The save then ends
  // without sending anything.
  if (index < 0 || index >= list.size()) co_return;
  if (grant) {
    list[index].grant = text;
  } else {
    list[index].funder = text;
  }
  co_await _in.controller.setFunding(std::move(list));
}

// Takes the id by value, so the coroutine has its own copy even if the row that asked for the
// removal goes away during the wait. A failure is captured instead of thrown, as nobody awaits
// this task.
QCoro::Task<> PaperFundingEditor::removeSaved(QString id) {
  QList<FundingInput> list = saved();
  list.removeIf([&id](const FundingInput& entry) { return entry.id == id; });
  // The controller has put the entry back and said why.
  auto removed = co_await capture(_in.controller.setFunding(std::move(list)));
  (void)removed;
}

void PaperFundingEditor::removeEntry(const QString& id) { startDetached(removeSaved(id)); }

void PaperFundingEditor::setRecord(const PaperRecord& record) {
  _entries = record.funding();
  layoutRows();
}

// Builds the widgets in the shape the row needs. Inputs and labels of a saved entry start empty,
// and layoutRows fills them straight afterwards.
std::shared_ptr<PaperFundingEditor::Row> PaperFundingEditor::makeRow(const QString& id,
                                                                     std::optional<int> draft) {
  auto row = std::make_shared<Row>();
  row->id = id;
  row->draft = draft;
  row->box = new QWidget(this);
  row->box->setObjectName(QStringLiteral("funding-") + id);
  row->box->setAttribute(Qt::WA_StyledBackground, false);
  auto* layout = new QHBoxLayout(row->box);
  layout->setContentsMargins(10, 6, 6, 6);
  layout->setSpacing(8);
  // Becomes null when the editor is destroyed, which the save functions below check before they
  // call into it.
  QPointer<PaperFundingEditor> self(this);
  const RecordInput::Options funderLook{.label = QStringLiteral("Funder"),
                                        .hint = QStringLiteral("Funder"),
                                        .fontSize = 13,
                                        .fontWeight = 500,
                                        .minHeight = 30,
                                        .style = RecordInputStyle::bare};
  if (draft) {
    const int number = *draft;
    RecordInput::Options look = funderLook;
    look.autofocus = true;
    // Cancel in a draft has no stored value to go back to, so it removes the whole row.
    look.onCancel = guardCallback(this, [this, number] { dropDraft(number); });
    row->funder = new RecordInput(
        {},
        [self, number](QString text) -> QCoro::Task<> {
          // Answers a task either way, so the editor is checked here rather than by a guarded wrapper.
          if (self) co_await self->commitDraft(number, std::move(text));
        },
        look, row->box);
    row->funder->setObjectName(QStringLiteral("funder-draft-%1").arg(number));
    // The key has to be the one dropDraft uses, or text of a closed draft would stay in the store
    // and bring its row back.
    keepRecordDraft(_in.drafts, this, _in.controller.paper().id(), newFundingKey(number), *row->funder);
    layout->addWidget(row->funder, 1);
    // The bin also removes a draft in which nothing was typed; Escape does not, because an
    // unchanged editor ignores it.
    auto* remove = new DIconButton(icons::trash2, QStringLiteral("Remove funding source"),
                                   guardCallback(this, [this, number] { dropDraft(number); }));
    layout->addWidget(remove, 0, Qt::AlignTop);
    return row;
  }
  if (!_in.canEdit) {
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    row->text = new TextLabel(
        {}, [](const QuorvelType& t) { return t.sans(13, {.weight = 500}); }, row->box);
    row->text->setMaxLines(1);
    row->grantText = new TextLabel(
        {},
        [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkSecondary, .weight = 500}); },
        row->box);
    column->addWidget(row->text);
    column->addWidget(row->grantText);
    layout->addLayout(column, 1);
    return row;
  }
  // Called only by the inputs below, once they have found the editor still there.
  const auto indexOf = [this, id]() -> qsizetype {
    for (qsizetype i = 0; i < _entries.size(); ++i)
      if (_entries[i].id() == id) return i;
    return -1;
  };
  row->funder = new RecordInput(
      {},
      [self, indexOf](QString text) -> QCoro::Task<> {
        // Answers a task either way, so the editor is checked here rather than by a guarded wrapper.
        if (self) co_await self->changeSaved(indexOf(), false, std::move(text));
      },
      funderLook, row->box);
  row->funder->setObjectName(QStringLiteral("funder-") + id);
  row->grant = new RecordInput(
      {},
      [self, indexOf](QString text) -> QCoro::Task<> {
        // Answers a task either way, so the editor is checked here rather than by a guarded wrapper.
        if (self) co_await self->changeSaved(indexOf(), true, std::move(text));
      },
      {.label = QStringLiteral("Grant number"),
       .hint = QStringLiteral("Grant number"),
       .mono = true,
       .fontSize = 11,
       .fontWeight = 500,
       .minHeight = 30,
       .style = RecordInputStyle::bare,
       .colour = QuorvelTokens::of(this).inkSecondary},
      row->box);
  row->grant->setObjectName(QStringLiteral("grant-") + id);
  const qint64 paperId = _in.controller.paper().id();
  // Funder and grant have separate keys, so each can hold unsaved text of its own: for the id "7"
  // they are "funding-7/funder" and "funding-7/grant".
  keepRecordDraft(_in.drafts, this, paperId, QStringLiteral("funding-") + id + QStringLiteral("/funder"),
                  *row->funder);
  keepRecordDraft(_in.drafts, this, paperId, QStringLiteral("funding-") + id + QStringLiteral("/grant"),
                  *row->grant);
  layout->addWidget(row->funder, 3);
  layout->addWidget(row->grant, 2);
  auto* remove = new DIconButton(icons::trash2, QStringLiteral("Remove funding source"),
                                 guardCallback(this, [this, id] { removeEntry(id); }));
  layout->addWidget(remove, 0, Qt::AlignTop);
  return row;
}

void PaperFundingEditor::layoutRows() {
  // Rows follow their entry by id and drafts by number: a row whose entry
  // went is dropped, the others keep their editors (and text not saved yet).
  QHash<QString, std::shared_ptr<Row>> byId;
  for (const auto& row : std::as_const(_rows)) byId.insert(row->id, row);
  QList<std::shared_ptr<Row>> next;
  for (const RecordFunding& entry : std::as_const(_entries)) {
    // Taking a row out of the map marks it as still wanted; whatever is left in the map at the end
    // has lost its entry or draft.
    auto row = byId.take(entry.id());
    if (!row) row = makeRow(entry.id(), std::nullopt);
    // A null funder means the read-only shape, which has labels to fill in place of inputs.
    if (row->funder) {
      row->funder->setValue(entry.funder());
      row->grant->setValue(entry.grant().value_or(QString()));
    } else {
      row->text->setText(entry.funder());
      row->grantText->setText(entry.grant().value_or(QString()));
      row->grantText->setVisible(entry.grant() && !entry.grant()->isEmpty());
    }
    next.append(row);
  }
  if (_in.canEdit) {
    // Drafts come after the saved entries and are given no value, so a redraw leaves their text
    // alone.
    for (const int number : std::as_const(_drafts)) {
      const QString id = QStringLiteral("draft-%1").arg(number);
      auto row = byId.take(id);
      if (!row) row = makeRow(id, number);
      next.append(row);
    }
  }
  // This can run inside a click or save of the very row that goes, so its box is passed on for
  // later removal and not deleted here.
  for (const auto& gone : std::as_const(byId)) retireLater(gone->box);
  _rows = next;
  // Puts each box at its own index, which keeps the empty message and the add button below. With
  // two rows they take places 0 and 1, and the message is at 2 or after.
  for (int i = 0; i < _rows.size(); ++i) {
    _column->removeWidget(_rows[i]->box);
    _column->insertWidget(i, _rows[i]->box);
    // A child created after its parent was shown stays hidden until it is shown itself.
    _rows[i]->box->show();
  }
  _empty->setVisible(_rows.isEmpty());
}

void PaperFundingEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  for (const auto& row : std::as_const(_rows)) {
    // The half pixel centres the one-pixel border on whole pixels: edges at 0 and 300 are drawn at
    // 0.5 and 299.5. The editor paints before its children, so these cards lie behind the inputs.
    const QRectF box = QRectF(row->box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokens.border, 1));
    painter.setBrush(tokens.canvas);
    painter.drawRoundedRect(box, 10, 10);
  }
}

// --- Keywords -------------------------------------------------------------------------------

PaperKeywordsEditor::PaperKeywordsEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The chips wrap: a long list stays inside the card.
  _chips = new PaperFlowRow(7, 7, false, this);
  _chips->setObjectName(QStringLiteral("paper-keyword-chips"));
  column->addWidget(_chips);
  _empty = mutedLabel(
      _in.canEdit ? QStringLiteral("No keywords yet \u2014 add the terms you want this paper to match on.")
                  : QStringLiteral("No keywords recorded."),
      this);
  _empty->setWrap(true);
  column->addWidget(_empty);
  if (_in.canEdit) {
    auto* addRow = new QWidget(this);
    addRow->setMaximumWidth(420);
    auto* row = new QHBoxLayout(addRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    _add = new DTextField({.hint = QStringLiteral("Add a keyword and press Enter"),
                           .height = 32,
                           .semanticLabel = QStringLiteral("Add a keyword")},
                          addRow);
    _add->setOnSubmitted([this](const QString& text) { add(text); });
    if (PaperRecordDrafts* drafts = _in.drafts) {
      const qint64 paperId = _in.paperId;
      // Brings back a keyword that was typed before this editor was made and never added.
      if (const auto draft = drafts->draft(paperId, kNewKeywordDraft)) _add->setText(*draft);
      // Typed away to nothing: nothing is left to keep.
      _add->setOnChanged(guardCallback(this, [drafts, paperId](const QString& text) {
        // The text is kept as typed, spaces included; add tidies it later. The store is held by
        // plain pointer and has to outlive this field, since the guard covers the editor alone.
        if (text.isEmpty())
          drafts->drop(paperId, kNewKeywordDraft);
        else
          drafts->keep(paperId, kNewKeywordDraft, text);
      }));
    }
    row->addWidget(_add, 1);
    auto* button = new DButton(
        QStringLiteral("Add"),
        [this] {
          if (_add) add(_add->text());
        },
        addRow);
    button->setObjectName(QStringLiteral("paper-keyword-add"));
    button->setVariant(DButtonVariant::secondary);
    button->setIcon(icons::plus);
    button->setHeight(32);
    row->addWidget(button);
    column->addWidget(addRow);
  }
}

PaperKeywordsEditor::~PaperKeywordsEditor() = default;

void PaperKeywordsEditor::setKeywords(const QList<QString>& keywords) {
  // The number of chips is compared as well, so an equal list still rebuilds a row that does not
  // match it. An empty first list returns here, with the empty message still showing from the
  // constructor. The same words in another order count as a change.
  if (keywords == _keywords && _chips->findChildren<DTagChip*>().size() == keywords.size()) return;
  _keywords = keywords;
  rebuildChips();
}

void PaperKeywordsEditor::rebuildChips() {
  // The row only grows, so a new one takes the place of the old.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  auto* fresh = new PaperFlowRow(7, 7, false, this);
  fresh->setObjectName(QStringLiteral("paper-keyword-chips"));
  // replaceWidget hands back the layout item of the old row, which the caller must delete. The old
  // widget itself is not deleted by this.
  delete layout->replaceWidget(_chips, fresh);
  // The rebuild may be the result of a click on a chip in this row, so the row must not be
  // destroyed on the spot.
  retireLater(_chips);
  _chips = fresh;
  for (const QString& keyword : std::as_const(_keywords)) {
    auto* chip = new DTagChip(keyword, std::nullopt);
    if (_in.canEdit)
      chip->setOnRemove([this, keyword] { remove(keyword); }, QStringLiteral("Remove keyword ") + keyword);
    _chips->add(chip);
  }
  _empty->setVisible(_keywords.isEmpty());
}

// Serves both Enter and the Add button. "  graph   theory " becomes "graph theory"; if "Graph
// Theory" is already listed, the field is cleared and nothing is saved. Without a save function
// the typed text stays in the field.
void PaperKeywordsEditor::add(const QString& text) {
  // Runs of white space inside become one space.
  const QString keyword = text.simplified();
  if (keyword.isEmpty() || !_in.onSave) return;
  for (const QString& existing : std::as_const(_keywords))
    if (existing.compare(keyword, Qt::CaseInsensitive) == 0) {
      clearAdd();
      return;
    }
  // The shown list is left as it is; the new chip appears when setKeywords brings the changed
  // list.
  QList<QString> next = _keywords;
  next.append(keyword);
  // Clearing the field cannot affect what is saved, because keyword and next are already copies.
  clearAdd();
  startDetached(_in.onSave(next));
}

// Empties the field together with its stored draft; otherwise a keyword already added would return
// to the field the next time the editor is made.
void PaperKeywordsEditor::clearAdd() {
  if (_add) _add->setText({});
  // Setting the text is no edit: the kept keyword goes here.
  if (_in.drafts) _in.drafts->drop(_in.paperId, kNewKeywordDraft);
}

void PaperKeywordsEditor::remove(const QString& keyword) {
  if (!_in.onSave) return;
  QList<QString> next = _keywords;
  // Matches the exact spelling, unlike the check in add, and takes out every copy. The keyword is
  // finished with before the save starts, as the reference belongs to the chip's callback.
  next.removeAll(keyword);
  startDetached(_in.onSave(next));
}

}  // namespace quorvel

#include "moc_paper_record_lists.cpp"
