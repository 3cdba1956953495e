#pragma once

// "Version history": the stored versions of the open file, or the snapshots
// of the writing's deleted files, with a preview of the chosen one. From it
// the user names the current version, restores a version of the open file
// (after a confirmation), restores a deleted file under a new path, or moves
// on to the whole-writing checkpoints. Lists and previews that arrive after
// the user moved on are dropped.

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/writing.h"
#include "models/writing_history.h"

class QPlainTextEdit;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DTextField;
class ModalRoute;
class TextLabel;

struct HistoryOperations {
  std::function<QCoro::Task<QList<FileVersion>>()> versions;
  std::function<QCoro::Task<QList<FileVersion>>()> deletedVersions;
  std::function<QCoro::Task<QString>(QString versionId)> content;
  std::function<QCoro::Task<FileVersion>(QString name)> nameVersion;
  std::function<QCoro::Task<>(QString versionId, std::optional<QString> path)> restore;
  std::function<void()> openCheckpoints;
};

// "Version 3", or the version's name.
QString versionLabel(const FileVersion& version);

class HistoryDialog : public QWidget {
  Q_OBJECT
 public:
  enum class View { currentFile, deletedFiles };

  struct Setup {
    QString filePath;  // empty without an open file
    WritingFormat format;
    bool canNameAndRestore = false;
    bool fileIsText = false;
    bool canEdit = false;
  };

  HistoryDialog(Setup setup, HistoryOperations operations, ModalRoute* route = nullptr,
                QWidget* parent = nullptr);

  [[nodiscard]] View view() const { return _view; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] const std::optional<QList<FileVersion>>& versions() const { return _list; }
  [[nodiscard]] const std::optional<FileVersion>& selected() const { return _selected; }
  [[nodiscard]] const std::optional<QString>& preview() const { return _preview; }
  [[nodiscard]] const std::optional<QString>& errorText() const { return _error; }
  [[nodiscard]] bool confirming() const { return _confirming; }
  [[nodiscard]] bool canRestore() const;
  [[nodiscard]] DButton* currentFileButton() const { return _currentButton; }
  [[nodiscard]] DButton* restoreButton() const { return _restoreThis; }
  [[nodiscard]] DButton* confirmButton() const { return _restoreVersion; }
  [[nodiscard]] DTextField* pathField() const { return _path; }
  [[nodiscard]] DTextField* nameField() const { return _name; }
  [[nodiscard]] QPlainTextEdit* previewText() const { return _previewText; }
  [[nodiscard]] TextLabel* emptyText() const { return _empty; }

  QCoro::Task<> load(View view);
  QCoro::Task<> select(FileVersion version);
  QCoro::Task<> nameCurrent();
  void startConfirming();
  QCoro::Task<> restoreSelected();

 private:
  void addIntro(QVBoxLayout* column);
  void addFields(QVBoxLayout* column);
  void buildPane();
  QList<QWidget*> buildActions();
  void refresh();
  void rebuildTiles();

  Setup _setup;
  HistoryOperations _operations;
  ModalRoute* _route;
  View _view;
  std::optional<QList<FileVersion>> _list;
  std::optional<FileVersion> _selected;
  std::optional<QString> _preview;
  bool _busy = false;
  bool _confirming = false;
  std::optional<QString> _error;
  qint64 _loads = 0;
  qint64 _selections = 0;

  TextLabel* _titleLabel = nullptr;
  DButton* _currentButton = nullptr;
  DButton* _deletedButton = nullptr;
  QWidget* _deletedIntro = nullptr;
  DTextField* _path = nullptr;
  QWidget* _nameRow = nullptr;
  DTextField* _name = nullptr;
  DButton* _saveName = nullptr;
  QWidget* _bannerBox = nullptr;
  QWidget* _spinner = nullptr;
  TextLabel* _empty = nullptr;
  QWidget* _pane = nullptr;
  QWidget* _tiles = nullptr;
  TextLabel* _previewTitle = nullptr;
  QPlainTextEdit* _previewText = nullptr;
  TextLabel* _confirmText = nullptr;
  DButton* _close = nullptr;
  DButton* _cancel = nullptr;
  DButton* _restoreThis = nullptr;
  DButton* _restoreVersion = nullptr;
};

}  // namespace quorvel
