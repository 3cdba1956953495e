#pragma once

// "Manage templates…" of the notes tab: the project's built-in and own note
// templates as cards, each making a note for the chosen paper (at first the
// one on screen) in the pane's folder, and an editor for the user's own
// templates. The list and every write belong to the project's notes
// controller (online, or queued while offline); these views show them and
// call it.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/project_note.h"

class QGridLayout;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DTextField;
class NotePaperPicker;
class NotesController;

// A template card's description: the trimmed one, or the general line.
QString noteTemplateDescription(const NoteTemplate& shown);
// What a new template starts with.
QString newNoteTemplateBody();

class NoteTemplatesPanel : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    NotesController& controller;
    // The paper first chosen for the new note, and the folder it goes in.
    qint64 paperId = 0;
    QString paperTitle;
    std::optional<qint64> folderId;
    // The note made from a template.
    std::function<void(const ProjectNote& note)> onCreated;
  };
  NoteTemplatesPanel(Inputs inputs, QWidget* parent = nullptr);

  // Makes a note for the paper from `chosen`; one at a time.
  QCoro::Task<> create(NoteTemplate chosen);
  // Opens the editor over the dialog; none makes a new template.
  QCoro::Task<> edit(std::optional<NoteTemplate> chosen);
  [[nodiscard]] int columns() const { return _columns; }
  // The paper a new note is made for; none when the picked one had no number.
  [[nodiscard]] std::optional<qint64> paperId() const { return _paperId; }
  [[nodiscard]] DButton* paperButton() const { return _paperButton; }
  [[nodiscard]] NotePaperPicker* paperPicker() const { return _picker; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void pick(const NoteLinkTarget& target);

  Inputs _in;
  std::optional<qint64> _paperId;
  QString _paperTitle;
  std::optional<QString> _busyTemplateId;
  int _columns = 0;
  QVBoxLayout* _cards = nullptr;
  DButton* _paperButton = nullptr;
  NotePaperPicker* _picker = nullptr;
};

// The body of the template editor: name, description and Markdown; closes
// its route once the save was taken.
class NoteTemplateEditor : public QWidget {
  Q_OBJECT
 public:
  NoteTemplateEditor(NotesController& controller, std::optional<NoteTemplate> edited, DButton* save,
                     QWidget* parent = nullptr);
  QCoro::Task<> save();
  [[nodiscard]] bool saving() const { return _saving; }

 signals:
  void saved();

 private:
  void refresh();

  NotesController& _controller;
  std::optional<NoteTemplate> _edited;
  QPointer<DButton> _save;
  DTextField* _name = nullptr;
  DTextField* _description = nullptr;
  DTextField* _body = nullptr;
  bool _saving = false;
};

// The height of the dialog's list in a window `windowHeight` high: the
// window less 220, held between 240 and 720.
int noteTemplatesHeight(int windowHeight);

// The "Note templates" dialog over `context`. A note made there closes the
// dialog and is then handed to `onCreated`.
QCoro::Task<> showNoteTemplatesDialog(QWidget* context, NotesController& controller,
                                      std::optional<qint64> folderId,
                                      std::function<void(const ProjectNote& note)> onCreated, qint64 paperId,
                                      QString paperTitle);

}  // namespace quorvel
