#pragma once

// The tablet notes page: on the left, 320 wide, the title, "Quick note", the
// search field and the tag chips over the list of the project's notes; on
// the right the open note (read-only, its Markdown escaped by the view), the
// quick-note pane or an empty state. The page follows its route in place, so
// the chosen tag and the last opened note survive moving between notes and
// the composer. All note data belongs to the project's notes controller.

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "models/project_note.h"
#include "ui/shell/mobile_screens.h"

namespace quorvel {

class MobileServices;
class NotesController;
class ProjectSession;
class TButton;
class TChip;
class TSearchField;
class TTextArea;
class TextLabel;

class NoteListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, TagRole, PaperRole, WhenRole, SelectedRole };
  explicit NoteListModel(NotesController& notes, QObject* parent = nullptr);
  void setNotes(const QList<ProjectNote>& notes, const std::optional<QString>& selected);
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] const QList<ProjectNote>& notes() const { return _notes; }

 private:
  QPointer<NotesController> _controller;
  QList<ProjectNote> _notes;
  std::optional<QString> _selected;
};

// One note: its title, then its tag, its paper and when it was edited;
// the open note tinted with an accent bar on its left edge.
class NoteRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit NoteRowDelegate(QWidget* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QWidget* _view;
};

// The quick-note pane: "Cancel", the title, "Save", the context pill, the text
// and the footer. The note always goes through the send queue; a queueing
// the device refuses is told and Save works again.
class QuickNotePane : public KitWidget {
  Q_OBJECT
 public:
  // `onDone` is told the queued write of the note saved, or none (Cancel, a
  // blank note).
  QuickNotePane(MobileServices& services, ProjectSession& session, std::optional<qint64> paperId,
                std::function<void(std::optional<QString> writeId)> onDone, QWidget* parent = nullptr);
  [[nodiscard]] QString contextLabel() const;
  [[nodiscard]] TTextArea* textArea() const { return _text; }
  [[nodiscard]] TChip* saveChip() const { return _save; }
  [[nodiscard]] bool saving() const { return _saving; }
  void save();

 private:
  QCoro::Task<> fetchTitle(qint64 paperId);
  QCoro::Task<> runSave();

  MobileServices& _services;
  QPointer<ProjectSession> _session;
  std::optional<qint64> _paperId;
  std::optional<QString> _paperTitle;
  std::function<void(std::optional<QString> writeId)> _onDone;
  TextLabel* _context;
  TTextArea* _text;
  TChip* _save;
  bool _saving = false;
};

class NotesScreen : public KitWidget, public ShellPageFollower, public ShellBackGuard {
  Q_OBJECT
 public:
  NotesScreen(MobileServices& services, ProjectSession& session, const mobile::MobilePage& page,
              QWidget* parent = nullptr);
  void pageChanged(const mobile::MobilePage& page) override;
  // A quick note with words in it is not dropped by Back: the page asks
  // first. While it is being saved the page stays, and leaves once saved.
  bool refuseBack() override;

  [[nodiscard]] NotesController& controller() const;
  [[nodiscard]] QListView* list() const { return _list; }
  [[nodiscard]] NoteListModel& model() const { return *_model; }
  [[nodiscard]] QStringList chipLabels() const;
  // The chips drawn selected.
  [[nodiscard]] QStringList selectedChips() const;
  void chooseTag(const std::optional<QString>& tag);
  void openRow(int row);
  void composeQuickNote();
  [[nodiscard]] QWidget* rightPane() const { return _right; }
  [[nodiscard]] QuickNotePane* composePane() const;
  [[nodiscard]] TSearchField* searchField() const { return _search; }
  // Every text the right pane shows.
  [[nodiscard]] QStringList rightTexts() const;
  [[nodiscard]] QStringList listTexts() const;

 private:
  void follow(const mobile::MobilePage& page);
  void refresh();
  void rebuildChips();
  void rebuildListState();
  void rebuildRight();
  void returnFromCompose(const std::optional<QString>& writeId);
  // The list read again after a quick note was sent, and the new note opened,
  // so the save shows where the user looks for it.
  QCoro::Task<> showSavedQuickNote();
  // A quick note kept offline is shown once the send queue has sent it.
  void onCore();
  QCoro::Task<> askBeforeLeavingCompose();
  void showNotesDetail(const mobile::MobileRoute& route);
  QWidget* buildDetail(const ProjectNote& note);

  MobileServices& _services;
  QPointer<ProjectSession> _session;
  // The session owns it and may end before the page does.
  QPointer<NotesController> _controller;
  std::optional<QString> _openId;
  bool _composing = false;
  std::optional<qint64> _composePaperId;
  std::optional<QString> _activeTag;
  std::optional<QString> _lastOpened;
  bool _askingToLeave = false;
  // The queued write of a quick note saved offline, until it is sent.
  std::optional<QString> _keptQuickNote;

  TSearchField* _search;
  QWidget* _chipHolder;
  QList<TChip*> _chips;
  QStringList _chipTags;
  QListView* _list;
  NoteListModel* _model;
  QWidget* _listState = nullptr;
  QWidget* _listColumn;
  QWidget* _right = nullptr;
  QString _rightKey;
  QString _chipKey;
};

}  // namespace quorvel
