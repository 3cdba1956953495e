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

#include "models/paper_record.h"

class QVBoxLayout;

namespace quorvel {

class PaperFlowRow;

class DButton;
class DTextField;
class PaperDetailController;
class RecordInput;
class TextLabel;

class PaperFundingEditor : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    PaperDetailController& controller;
    bool canEdit = false;
  };
  explicit PaperFundingEditor(Inputs inputs, QWidget* parent = nullptr);
  ~PaperFundingEditor() override;
  void setRecord(const PaperRecord& record);
  [[nodiscard]] QStringList rowIds() const;
  [[nodiscard]] RecordInput* input(const QString& id, const QString& part) const;
  void removeEntry(const QString& id);
  void addEntry(const QString& funder);

 private:
  struct Row;
  QCoro::Task<> saveList(QList<FundingInput> list);
  Inputs _in;
  QVBoxLayout* _column;
  QList<std::shared_ptr<Row>> _rows;
  QList<RecordFunding> _entries;
  TextLabel* _empty = nullptr;
  DTextField* _add = nullptr;
};

class PaperKeywordsEditor : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool canEdit = false;
    std::function<QCoro::Task<>(QList<QString>)> onSave;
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
  Inputs _in;
  QList<QString> _keywords;
  PaperFlowRow* _chips = nullptr;
  DTextField* _add = nullptr;
  TextLabel* _empty = nullptr;
};

}  // namespace quorvel
