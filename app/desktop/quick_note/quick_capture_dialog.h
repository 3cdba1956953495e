#pragma once

// The quick note dialog: a short note saved into the project of the current
// route (attached to the paper when the reader is shown) or, outside a
// project, into the Notes Inbox of a project the user picks. The note goes
// through the outbox whether online or not. The target is decided once, when
// the dialog opens.

#include <QDialog>

#include <QCoroTask>
#include <QString>

#include <optional>

#include "features/notes/note_title.h"

class QLabel;
class QPlainTextEdit;

namespace quorvel {

class DButton;
class DMenu;
class DesktopServices;

class QuickCaptureDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int width = 440;

  explicit QuickCaptureDialog(DesktopServices& services, QWidget* parent = nullptr);

  [[nodiscard]] const std::optional<QString>& projectId() const { return _projectId; }
  [[nodiscard]] const std::optional<qint64>& paperId() const { return _paperId; }
  [[nodiscard]] bool pickMode() const { return _pickMode; }
  [[nodiscard]] bool saving() const { return _saving; }
  // "Save to: …".
  [[nodiscard]] QString targetLabel() const;
  [[nodiscard]] QPlainTextEdit* editor() const { return _editor; }
  [[nodiscard]] DButton* saveButton() const { return _save; }
  [[nodiscard]] DButton* cancelButton() const { return _cancel; }
  // Null unless the dialog picks its project.
  [[nodiscard]] DButton* projectButton() const { return _pick; }
  [[nodiscard]] DMenu* projectMenu() const { return _projectMenu; }

  // Picks the project in pick mode.
  void choose(const QString& projectId, const QString& name);
  void save();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<> loadPaper(QString projectId, qint64 paperId);
  QCoro::Task<> queue(QString text);
  void refresh();

  DesktopServices& _services;
  std::optional<QString> _projectId;
  std::optional<QString> _projectName;
  std::optional<qint64> _paperId;
  std::optional<QString> _paperTitle;
  bool _pickMode = false;
  bool _saving = false;
  QPlainTextEdit* _editor = nullptr;
  QLabel* _target = nullptr;
  DButton* _pick = nullptr;
  DMenu* _projectMenu = nullptr;
  DButton* _cancel = nullptr;
  DButton* _save = nullptr;
};

}  // namespace quorvel
