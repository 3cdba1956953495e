#include "desktop/pages/paper_detail/paper_record_lists.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_record_input.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/pages/paper_detail/paper_widget_retire.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tag_chip.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_text_format.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

TextLabel* mutedLabel(const QString& text, QWidget* parent) {
  return new TextLabel(
      text, [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkMeta, .height = 1.45}); },
      parent);
}

std::optional<QString> blankToNone(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

}  // namespace

// --- Funding --------------------------------------------------------------------------------

struct PaperFundingEditor::Row {
  QString id;
  QWidget* box = nullptr;
  RecordInput* funder = nullptr;
  RecordInput* grant = nullptr;
  TextLabel* text = nullptr;
};

PaperFundingEditor::PaperFundingEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  _empty = mutedLabel(QStringLiteral("No funding sources recorded."), this);
  _column->addWidget(_empty);
  if (_in.canEdit) {
    _add = new DTextField({.hint = QStringLiteral("Add a funder"),
                           .height = 34,
                           .semanticLabel = QStringLiteral("Add funding source")},
                          this);
    _add->setOnSubmitted([this](const QString& text) { addEntry(text); });
    _column->addWidget(_add);
  }
}

PaperFundingEditor::~PaperFundingEditor() = default;

QStringList PaperFundingEditor::rowIds() const {
  QStringList ids;
  for (const auto& row : _rows) ids << row->id;
  return ids;
}

RecordInput* PaperFundingEditor::input(const QString& id, const QString& part) const {
  for (const auto& row : _rows)
    if (row->id == id) return part == u"grant" ? row->grant : row->funder;
  return nullptr;
}

QCoro::Task<> PaperFundingEditor::saveList(QList<FundingInput> list) {
  co_await _in.controller.setFunding(std::move(list));
}

void PaperFundingEditor::removeEntry(const QString& id) {
  QList<FundingInput> list;
  for (const auto& entry : _entries)
    if (entry.id() != id) list.append({entry.funder(), entry.grant(), entry.id()});
  saveList(std::move(list));
}

void PaperFundingEditor::addEntry(const QString& funder) {
  const QString trimmed = funder.trimmed();
  if (trimmed.isEmpty()) return;
  QList<FundingInput> list;
  for (const auto& entry : _entries) list.append({entry.funder(), entry.grant(), entry.id()});
  list.append({trimmed, std::nullopt, std::nullopt});
  if (_add) _add->setText({});
  saveList(std::move(list));
}

void PaperFundingEditor::setRecord(const PaperRecord& record) {
  _entries = record.funding();
  _empty->setVisible(_entries.isEmpty());
  // Rows follow their entry by id: a row whose entry went is dropped, the
  // others keep their editors (and any text not saved yet).
  QHash<QString, std::shared_ptr<Row>> byId;
  for (const auto& row : std::as_const(_rows)) byId.insert(row->id, row);
  QList<std::shared_ptr<Row>> next;
  QPointer<PaperFundingEditor> self(this);
  for (const RecordFunding& entry : std::as_const(_entries)) {
    auto row = byId.take(entry.id());
    if (!row) {
      row = std::make_shared<Row>();
      row->id = entry.id();
      row->box = new QWidget(this);
      row->box->setObjectName(QStringLiteral("funding-") + entry.id());
      auto* layout = new QHBoxLayout(row->box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(8);
      const QString id = entry.id();
      if (_in.canEdit) {
        const auto saver = [self, id](bool grant) {
          return [self, id, grant](QString text) -> QCoro::Task<> {
            if (!self) co_return;
            QList<FundingInput> list;
            for (const auto& e : std::as_const(self->_entries)) {
              FundingInput input{e.funder(), e.grant(), e.id()};
              if (e.id() == id) {
                if (grant)
                  input.grant = blankToNone(text);
                else
                  input.funder = text.trimmed();
              }
              list.append(input);
            }
            co_await self->saveList(std::move(list));
          };
        };
        row->funder =
            new RecordInput(entry.funder(), saver(false),
                            {.label = QStringLiteral("Funder"), .hint = QStringLiteral("Funder")}, row->box);
        row->grant = new RecordInput(entry.grant().value_or(QString()), saver(true),
                                     {.label = QStringLiteral("Grant"),
                                      .hint = QStringLiteral("Grant number"),
                                      .mono = true,
                                      .fontSize = 12},
                                     row->box);
        layout->addWidget(row->funder, 3);
        layout->addWidget(row->grant, 2);
        auto* remove = new DIconButton(icons::trash2, QStringLiteral("Remove funding source"), [self, id] {
          if (self) self->removeEntry(id);
        });
        layout->addWidget(remove, 0, Qt::AlignTop);
      } else {
        row->text = new TextLabel({}, {}, row->box);
        layout->addWidget(row->text);
      }
    }
    if (row->funder) {
      row->funder->setValue(entry.funder());
      row->grant->setValue(entry.grant().value_or(QString()));
    } else {
      row->text->setText(entry.grant() ? entry.funder() + QStringLiteral(" · ") + *entry.grant()
                                       : entry.funder());
    }
    next.append(row);
  }
  for (const auto& gone : std::as_const(byId)) {
    gone->box->hide();
    gone->box->deleteLater();
  }
  _rows = next;
  for (int i = 0; i < _rows.size(); ++i) {
    _column->removeWidget(_rows[i]->box);
    _column->insertWidget(i, _rows[i]->box);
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
  if (keywords == _keywords && _chips->findChildren<DTagChip*>().size() == keywords.size()) return;
  _keywords = keywords;
  rebuildChips();
}

void PaperKeywordsEditor::rebuildChips() {
  // The row only grows, so a new one takes the place of the old.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  auto* fresh = new PaperFlowRow(7, 7, false, this);
  fresh->setObjectName(QStringLiteral("paper-keyword-chips"));
  delete layout->replaceWidget(_chips, fresh);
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

void PaperKeywordsEditor::add(const QString& text) {
  // Runs of white space inside become one space.
  const QString keyword = text.simplified();
  if (keyword.isEmpty() || !_in.onSave) return;
  for (const QString& existing : std::as_const(_keywords))
    if (existing.compare(keyword, Qt::CaseInsensitive) == 0) {
      if (_add) _add->setText({});
      return;
    }
  QList<QString> next = _keywords;
  next.append(keyword);
  if (_add) _add->setText({});
  _in.onSave(next);
}

void PaperKeywordsEditor::remove(const QString& keyword) {
  if (!_in.onSave) return;
  QList<QString> next = _keywords;
  next.removeAll(keyword);
  _in.onSave(next);
}

}  // namespace quorvel
