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
#include "models/record_sections.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

TextLabel* muted(const QString& text, QWidget* parent) {
  return new TextLabel(
      text, [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkMeta, .height = 1.45}); },
      parent);
}

std::optional<QString> blankToNone(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// A card tinted by its place in the list.
class TintedCard : public KitWidget {
 public:
  TintedCard(int index, QWidget* parent) : KitWidget(parent), _index(index) {}
  void setIndex(int index) {
    _index = index;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RecordTint tint = recordTint(tokens(), _index);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, tint.wash, tint.border);
    paintBox(painter, QRectF(12, 12, 30, 30), 15, tint.fill);
    paintText(painter, QRectF(12, 12, 30, 30), _initials,
              type().sans(11.5, {.colour = tint.ink, .weight = 600}),
              {.alignment = Qt::AlignCenter, .wrap = false});
  }

 public:
  int _index;
  QString _initials;
};

}  // namespace

// --- Authors --------------------------------------------------------------------------------

struct PaperAuthorsEditor::Row {
  TintedCard* card = nullptr;
  RecordInput* name = nullptr;
  RecordInput* affiliation = nullptr;
  RecordInput* role = nullptr;
  TextLabel* nameText = nullptr;
  TextLabel* detailText = nullptr;
};

PaperAuthorsEditor::PaperAuthorsEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  _empty = muted(QStringLiteral("No authors recorded yet."), this);
  _column->addWidget(_empty);
  if (_in.canEdit) {
    _add = new DTextField({.hint = QStringLiteral("Add an author by name"),
                           .height = 34,
                           .semanticLabel = QStringLiteral("Add author")},
                          this);
    _add->setOnSubmitted([this](const QString& text) { addAuthor(text); });
    _column->addWidget(_add);
  }
}

PaperAuthorsEditor::~PaperAuthorsEditor() = default;

RecordInput* PaperAuthorsEditor::input(int row, const QString& part) const {
  if (row < 0 || row >= _rows.size()) return nullptr;
  const auto& r = *_rows.at(row);
  if (part == u"name") return r.name;
  if (part == u"affiliation") return r.affiliation;
  return r.role;
}

QList<AuthorInput> PaperAuthorsEditor::current() const {
  QList<AuthorInput> list;
  for (const auto& author : _authors) list.append({author.name(), author.affiliation(), author.role()});
  return list;
}

QCoro::Task<> PaperAuthorsEditor::saveList(QList<AuthorInput> list) {
  co_await _in.controller.setAuthors(std::move(list));
}

void PaperAuthorsEditor::removeAuthor(int row) {
  QList<AuthorInput> list = current();
  if (row < 0 || row >= list.size()) return;
  list.removeAt(row);
  saveList(std::move(list));
}

void PaperAuthorsEditor::addAuthor(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  QList<AuthorInput> list = current();
  list.append({trimmed, std::nullopt, std::nullopt});
  if (_add) _add->setText({});
  saveList(std::move(list));
}

void PaperAuthorsEditor::setRecord(const PaperRecord& record) {
  _authors = record.authors();
  _empty->setVisible(_authors.isEmpty());
  while (_rows.size() > _authors.size()) {
    _rows.takeLast()->card->deleteLater();
  }
  QPointer<PaperAuthorsEditor> self(this);
  for (int i = 0; i < _authors.size(); ++i) {
    const RecordAuthor& author = _authors.at(i);
    if (i >= _rows.size()) {
      auto row = std::make_shared<Row>();
      row->card = new TintedCard(i, this);
      row->card->setObjectName(QStringLiteral("author-%1").arg(i));
      auto* outer = new QHBoxLayout(row->card);
      outer->setContentsMargins(52, 10, 8, 10);
      outer->setSpacing(6);
      auto* layout = new QVBoxLayout;
      layout->setSpacing(4);
      outer->addLayout(layout, 1);
      auto* tools = new QVBoxLayout;
      tools->setSpacing(2);
      outer->addLayout(tools);
      // The row's index, not the author: a reload may have changed who sits there.
      auto* profile = new DIconButton(
          icons::chevronRight, QStringLiteral("Open author profile"),
          [self, i] {
            if (self && self->_in.onOpenAuthor && i < self->_authors.size())
              self->_in.onOpenAuthor(self->_authors.at(i));
          },
          row->card);
      profile->setObjectName(QStringLiteral("author-profile"));
      tools->addWidget(profile);
      if (_in.canEdit) {
        auto* remove = new DIconButton(
            icons::trash2, QStringLiteral("Remove author"),
            [self, i] {
              if (self) self->removeAuthor(i);
            },
            row->card);
        remove->setObjectName(QStringLiteral("author-remove"));
        tools->addWidget(remove);
      }
      tools->addStretch(1);
      if (_in.canEdit) {
        const auto saver = [self, i](const char* part) {
          const QString which = QString::fromLatin1(part);
          return [self, i, which](QString text) -> QCoro::Task<> {
            if (!self) co_return;
            QList<AuthorInput> list = self->current();
            if (i >= list.size()) co_return;
            if (which == u"name")
              list[i].name = text.trimmed();
            else if (which == u"affiliation")
              list[i].affiliation = blankToNone(text);
            else
              list[i].role = blankToNone(text);
            co_await self->saveList(std::move(list));
          };
        };
        row->name = new RecordInput(author.name(), saver("name"),
                                    {.label = QStringLiteral("Author name"),
                                     .hint = QStringLiteral("Author name"),
                                     .fontWeight = 600,
                                     .style = RecordInputStyle::bare},
                                    row->card);
        row->affiliation = new RecordInput(author.affiliation().value_or(QString()), saver("affiliation"),
                                           {.label = QStringLiteral("Affiliation"),
                                            .hint = QStringLiteral("Add affiliation"),
                                            .fontSize = 12,
                                            .style = RecordInputStyle::bare},
                                           row->card);
        row->role = new RecordInput(
            author.role().value_or(QString()), saver("role"),
            {.label = QStringLiteral("Author role"),
             .hint = QStringLiteral("Add role \u2014 corresponding, equal contribution\u2026"),
             .mono = true,
             .fontSize = 11,
             .fontWeight = 500,
             .style = RecordInputStyle::bare},
            row->card);
        layout->addWidget(row->name);
        layout->addWidget(row->affiliation);
        layout->addWidget(row->role);
      } else {
        row->nameText = new TextLabel(
            {}, [](const QuorvelType& t) { return t.sans(13, {.height = 1.3, .weight = 600}); }, row->card);
        row->detailText = new TextLabel(
            {}, [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkSecondary}); },
            row->card);
        layout->addWidget(row->nameText);
        layout->addWidget(row->detailText);
      }
      _column->insertWidget(i, row->card);
      _rows.append(row);
    }
    auto& row = *_rows[i];
    row.card->_initials = recordInitials(author.name());
    row.card->setIndex(i);
    if (row.name) {
      row.name->setValue(author.name());
      row.affiliation->setValue(author.affiliation().value_or(QString()));
      row.role->setValue(author.role().value_or(QString()));
    } else {
      row.nameText->setText(author.name());
      QStringList detail;
      if (author.affiliation()) detail << *author.affiliation();
      if (const auto note = authorNote(author.position(), _authors.size(), author.role().value_or(QString())))
        detail << *note;
      row.detailText->setText(detail.join(QStringLiteral(" · ")));
    }
    row.card->update();
  }
}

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
  _empty = muted(QStringLiteral("No funding sources recorded."), this);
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
  _empty = muted(_in.canEdit
                     ? QStringLiteral("No keywords yet \u2014 add the terms you want this paper to match on.")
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
