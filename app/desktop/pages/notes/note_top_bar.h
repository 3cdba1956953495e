#pragma once

// The note pane's top bar: where the note lives (a menu that moves it when
// it can be edited), whether it is saved, and its actions: visibility,
// insert into a writing draft, pin, delete and close. It holds no note data;
// the pane hands it the values on every refresh.

#include <QCoroTask>

#include <functional>
#include <optional>

#include "desktop/pages/notes/note_surfaces.h"
#include "desktop/widgets/d_overlays.h"
#include "features/library/library_controller.h"
#include "models/project_note.h"
#include "models/writing.h"

class QHBoxLayout;

namespace quorvel {

class DButton;
class DIconButton;
class DraftPicker;
class TextLabel;

// The save line of the top bar and the colour role it is drawn in.
struct NoteStatusText {
  QString text;
  enum class Tone { muted, warning, success } tone = Tone::muted;
  // What the bar shows when the whole text has no room; empty when the text
  // is short enough to show whole at any width.
  QString brief;
};
// A saved text that only this computer's send queue holds says so.
NoteStatusText noteStatusText(const ProjectNote& note, const QString& saveStatus, const QDateTime& now,
                              bool savedLocally = false, bool heldByConflict = false);

class NoteTopBar : public NoteSurface {
 public:
  struct Actions {
    std::function<void()> close;
    std::function<void()> togglePin;
    std::function<void()> remove;
    std::function<void(std::optional<qint64>)> move;
    std::function<void(const QString& visibility)> setVisibility;
    std::function<QCoro::Task<QList<WritingSummary>>()> loadDrafts;
    std::function<void(const WritingSummary&)> insertInto;
    std::function<void()> openWriting;
  };
  // What the bar shows; the move, visibility, pin and delete controls only
  // for an editable note.
  struct Values {
    ProjectNote note;
    QString folderLabel;
    NoteStatusText status;
    bool editable = false;
    bool canShare = false;
    QList<FolderRow> folderRows;
  };

  explicit NoteTopBar(Actions actions, QWidget* parent = nullptr);

  void setValues(const Values& values);

  [[nodiscard]] QString statusText() const;
  [[nodiscard]] DMenu* folderMenu() const { return _folderMenu; }
  [[nodiscard]] DMenu* visibilityMenu() const { return _visibilityMenu; }
  // The control in force: the labelled button or the icon button; null
  // when the note's visibility cannot be changed here.
  [[nodiscard]] QWidget* visibilityControl() const;
  [[nodiscard]] DraftPicker* draftPicker() const { return _draftPicker; }
  // The folder menu's rows for the note's folder: "All papers (no folder)",
  // then each folder indented two spaces a level.
  [[nodiscard]] static QList<DMenuItem> folderMenuItems(const QList<FolderRow>& rows,
                                                        std::optional<qint64> current,
                                                        std::function<void(std::optional<qint64>)> move);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildVisibility(QHBoxLayout* row);
  void buildDraftPicker(QHBoxLayout* row);
  // Chooses the forms that fit the bar's width: every label shows whole.
  void fitRow();

  Actions _actions;
  TextLabel* _where = nullptr;
  DButton* _folderButton = nullptr;
  DMenu* _folderMenu = nullptr;
  TextLabel* _status = nullptr;
  DButton* _visibilityButton = nullptr;
  DIconButton* _visibilityIcon = nullptr;
  DMenu* _visibilityMenu = nullptr;
  bool _visibilityOffered = false;
  bool _editable = false;
  QString _whereText;
  NoteStatusText _statusText;
  DIconButton* _insertButton = nullptr;
  DraftPicker* _draftPicker = nullptr;
  DIconButton* _pin = nullptr;
  DIconButton* _delete = nullptr;
  DIconButton* _close = nullptr;
};

}  // namespace quorvel
