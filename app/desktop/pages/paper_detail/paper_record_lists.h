#pragma once

// The list editors of the metadata tab: the funding entries and the keyword
// chips. Each keeps its rows across reloads of the record (rows are matched
// by entry id), so text typed and not saved stays on the row it was typed in.

#include <QHash>
#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/paper_record.h"
#include "models/paper_record_patch.h"

class QVBoxLayout;

namespace quorvel {

class PaperFlowRow;

class DButton;
class DTextField;
class PaperDetailController;
class PaperRecordDrafts;
class RecordInput;
class TextLabel;

// The funding sources of the record. Each change saves the whole list and
// needs a connection; a new entry is first typed into a draft row that lives
// only here until its funder is saved, and a blank funder is never sent.
class PaperFundingEditor : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    PaperDetailController& controller;
    bool canEdit = false;
    // Keeps the text typed into a saved entry past this editor; none keeps
    // it only here.
    PaperRecordDrafts* drafts = nullptr;
  };
  explicit PaperFundingEditor(Inputs inputs, QWidget* parent = nullptr);
  ~PaperFundingEditor() override;
  void setRecord(const PaperRecord& record);
  // Saved entries by id, then the open drafts as "draft-" and their number.
  [[nodiscard]] QStringList rowIds() const;
  [[nodiscard]] RecordInput* input(const QString& id, const QString& part) const;
  [[nodiscard]] DButton* addButton() const { return _addButton; }
  [[nodiscard]] bool messageShown() const;
  void removeEntry(const QString& id);
  // "Add funding source": a new empty draft row, its funder focused.
  void openDraft();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Row;
  // The saved entries as they would be sent again, in record order.
  [[nodiscard]] QList<FundingInput> saved() const;
  std::shared_ptr<Row> makeRow(const QString& id, std::optional<int> draft);
  void layoutRows();
  void dropDraft(int number);
  void refuse(const QString& message);
  QCoro::Task<> commitDraft(int number, QString text);
  QCoro::Task<> changeSaved(qsizetype index, bool grant, QString text);
  QCoro::Task<> removeSaved(QString id);

  Inputs _in;
  QVBoxLayout* _column;
  QList<std::shared_ptr<Row>> _rows;
  QList<RecordFunding> _entries;
  QList<int> _drafts;
  int _nextDraft = 1;
  TextLabel* _empty = nullptr;
  DButton* _addButton = nullptr;
};

class PaperKeywordsEditor : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool canEdit = false;
    std::function<QCoro::Task<>(QList<QString>)> onSave;
    // Keeps the keyword typed and not added yet past this editor, for this
    // paper; none keeps it only here.
    PaperRecordDrafts* drafts = nullptr;
    qint64 paperId = 0;
  };
  explicit PaperKeywordsEditor(Inputs inputs, QWidget* parent = nullptr);
  ~PaperKeywordsEditor() override;
  void setKeywords(const QList<QString>& keywords);
  [[nodiscard]] const QList<QString>& keywords() const { return _keywords; }
  [[nodiscard]] DTextField* addField() const { return _add; }
  // Adds the text with its runs of white space made one space, unless empty
  // or already there (in any case).
  void add(const QString& text);
  void remove(const QString& keyword);

 private:
  void rebuildChips();
  // Empties the add field and drops its kept keyword.
  void clearAdd();
  Inputs _in;
  QList<QString> _keywords;
  PaperFlowRow* _chips = nullptr;
  DTextField* _add = nullptr;
  TextLabel* _empty = nullptr;
};

}  // namespace quorvel
