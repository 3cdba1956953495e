#pragma once

// "Whole writing checkpoints": the checkpoints of the open writing, a new
// named one, and the restore of the whole writing from one after a
// confirmation. One creation or restore runs at a time; while it runs every
// button is disabled and the dialog cannot be dismissed.

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/writing_history.h"

namespace quorvel {

class DButton;
class DTextField;
class ModalRoute;
class TextLabel;

struct CheckpointOperations {
  std::function<QCoro::Task<QList<WritingCheckpoint>>()> list;
  std::function<QCoro::Task<WritingCheckpoint>(QString name)> create;
  std::function<QCoro::Task<>(QString checkpointId)> restore;
};

// "3 files · 2026-12-01 10:00", the time as the service sent it.
QString checkpointSubtitle(const WritingCheckpoint& checkpoint);

class WritingCheckpointDialog : public QWidget {
  Q_OBJECT
 public:
  WritingCheckpointDialog(bool canChange, CheckpointOperations operations, ModalRoute* route = nullptr,
                          QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<QList<WritingCheckpoint>>& checkpoints() const { return _list; }
  [[nodiscard]] const std::optional<QString>& errorText() const { return _error; }
  [[nodiscard]] const std::optional<WritingCheckpoint>& chosen() const { return _chosen; }
  [[nodiscard]] DTextField* nameField() const { return _name; }
  [[nodiscard]] DButton* saveButton() const { return _save; }
  [[nodiscard]] DButton* closeButton() const { return _close; }
  [[nodiscard]] DButton* restoreButton() const { return _restore; }
  [[nodiscard]] DButton* cancelRestoreButton() const { return _cancelRestore; }
  [[nodiscard]] QList<DButton*> rowRestoreButtons() const;
  // While busy the dialog cannot be dismissed.
  [[nodiscard]] bool dismissible() const { return !_busy; }

  QCoro::Task<> load();
  QCoro::Task<> create();
  QCoro::Task<> restoreChosen();
  void choose(const WritingCheckpoint& checkpoint);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs one creation or restore under the busy flag; false on failure.
  QCoro::Task<bool> run(std::function<QCoro::Task<>()> operation);
  void refresh();
  void setBusy(bool busy);

  bool _canChange;
  CheckpointOperations _operations;
  ModalRoute* _route;
  std::optional<QList<WritingCheckpoint>> _list;
  std::optional<WritingCheckpoint> _chosen;
  std::optional<QString> _error;
  bool _busy = false;
  qint64 _loads = 0;

  DTextField* _name = nullptr;
  DButton* _save = nullptr;
  QWidget* _errorBox = nullptr;
  TextLabel* _errorText = nullptr;
  DButton* _retry = nullptr;
  TextLabel* _loading = nullptr;
  TextLabel* _emptyText = nullptr;
  QWidget* _rows = nullptr;
  QWidget* _rowsBox = nullptr;
  TextLabel* _confirm = nullptr;
  DButton* _close = nullptr;
  DButton* _cancelRestore = nullptr;
  DButton* _restore = nullptr;
};

}  // namespace quorvel
