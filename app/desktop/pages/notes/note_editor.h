#pragma once

// The right-hand pane of the library while a note is open: its top bar and
// toolbar, the title, the paper links and tags rows, the body as Markdown
// text, rendered or as rich blocks, the word count, the conflict banner and
// the "[[" link picker. The parts are their own widgets; the pane lays them
// out, hands each its values and actions, and keeps the link insertion
// rules, the mode switch and the re-seeding of its text fields.
//
// It keeps no note of its own: everything shown is read from the notes
// controller on refresh(), and every edit goes back to it, which autosaves.
// The library page calls refresh() whenever the controller changes.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/pages/notes/library_note_row.h"
#include "desktop/pages/notes/note_top_bar.h"
#include "features/library/library_controller.h"
#include "models/project_note.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class DMenu;
class DraftPicker;
class DTextField;
class NoteConflictBanner;
class NoteRecoveredBanner;
class NoteEditorPlaceholder;
class NoteLinkPicker;
class NoteLinksRow;
class NoteRichEditor;
class NoteTagsRow;
class NoteToolbar;
class NotesController;
class PlainEditorController;
class QuorvelMarkdown;
class TextLabel;
class YjsBridge;

// Whether a pane that last copied `seeded` into its fields copies `note` now:
// never over text still being typed or saved.
bool noteSeedWanted(const std::optional<ProjectNote>& seeded, const ProjectNote& note, int opening,
                    const QString& saveStatus);

class NoteEditor : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> close;
    std::function<void(qint64)> openPaper;
    std::function<void(const QString&)> openNote;
    std::function<void()> deleted;
    // Remembers the chosen mode for notes opened later.
    std::function<void(const QString&)> rememberMode;
    // Asks before the note is deleted.
    std::function<QCoro::Task<bool>(QWidget*)> confirmDelete;
    // HTML on the clipboard, for pasting into the rich editor.
    std::function<QCoro::Task<std::optional<QString>>()> readClipboardHtml;
    // Where the rich editor's engine comes from; the process's one bridge
    // when unset.
    std::function<QCoro::Task<std::shared_ptr<YjsBridge>>()> loadBridge;
    // Shows a short message (a refused link address).
    std::function<void(const QString&)> message;
    // The project's folders in display order, for moving the note.
    std::function<QList<FolderRow>()> folderRows;
    // Goes to the writing workspace to start a writing.
    std::function<void()> openWriting;
  };

  NoteEditor(NotesController& notes, QString noteId, QString folderLabel, Actions actions,
             QWidget* parent = nullptr);
  ~NoteEditor() override;

  [[nodiscard]] const QString& noteId() const { return _noteId; }
  void setFolderLabel(const QString& label);
  // Reads the controller afresh.
  void refresh();

  // ---- For tests and the page
  [[nodiscard]] bool showsNote() const;
  [[nodiscard]] DTextField* titleField() const { return _title; }
  [[nodiscard]] DTextField* bodyField() const { return _body; }
  [[nodiscard]] QuorvelMarkdown* preview() const { return _preview; }
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] QString wordCountText() const;
  [[nodiscard]] bool previewTab() const { return _previewTab; }
  void setPreviewTab(bool preview);
  void setMode(const QString& mode);
  [[nodiscard]] QWidget* conflictBanner() const;
  [[nodiscard]] QWidget* recoveredBanner() const;
  [[nodiscard]] QWidget* placeholder() const;
  [[nodiscard]] QWidget* linkPicker() const;
  // Puts a picked target in place of the "[[" and the query before the caret.
  void insertLink(const NoteLinkTarget& target);
  void insertRichLink(const NoteLinkTarget& target);
  // Closes an open link picker: true when there was one.
  bool dismissLinkPicker();
  [[nodiscard]] NoteRichEditor* richEditor() const { return _richEditor; }
  [[nodiscard]] PlainEditorController& editorController() const { return *_editorController; }
  // The rich-mode formatting row, shown only where formatting can run.
  [[nodiscard]] QWidget* formatting() const;
  [[nodiscard]] DMenu* folderMenu() const;
  [[nodiscard]] DMenu* visibilityMenu() const;
  // The control in force: the labelled button or the icon button; null
  // when the note's visibility cannot be changed here.
  [[nodiscard]] QWidget* visibilityControl() const;
  [[nodiscard]] DraftPicker* draftPicker() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The constructor's steps, top to bottom.
  void build();
  NoteTopBar* buildTopBar();
  void buildScrollPage();
  void buildNoteHeader(QWidget* sheet);
  void buildBodyEditor(QWidget* sheet);
  void buildRichPage();
  void placeHeader(bool rich);
  void showRich(const ProjectNote& note);
  void dropRich();
  void fitHeader();
  void seed(const ProjectNote& note);
  // `text`: the body's text, as the field hands it over.
  void bodyEdited(const QString& text);
  void bodyCaretMoved();
  void refreshPicker();
  void placePicker();
  void openLink(const QString& kind, const QString& id);
  QCoro::Task<> deleteOpen(ProjectNote note);

  NotesController& _notes;
  // The controller may close before the pane.
  QPointer<NotesController> _notesAlive;
  QString _noteId;
  QString _folderLabel;
  Actions _actions;
  std::optional<ProjectNote> _seeded;
  bool _previewTab = false;
  bool _seeding = false;
  // Qt parents own every widget below; the rich editor is dropped by hand
  // so that its last edits reach the note first.
  PlainEditorController* _editorController = nullptr;
  NoteRichEditor* _richEditor = nullptr;
  bool _richLayout = false;
  bool _closing = false;
  qint64 _pendingEdits = 0;

  QStackedWidget* _stack = nullptr;
  NoteEditorPlaceholder* _placeholder = nullptr;
  QWidget* _pane = nullptr;
  NoteTopBar* _topBar = nullptr;
  NoteToolbar* _toolbar = nullptr;
  NoteConflictBanner* _banner = nullptr;
  NoteRecoveredBanner* _recoveredBanner = nullptr;
  NoteLinkPicker* _picker = nullptr;

  // The body's two layouts, which share the header and the word count.
  QStackedWidget* _pages = nullptr;
  QWidget* _scrollPage = nullptr;
  QWidget* _richPage = nullptr;
  QVBoxLayout* _sheetColumn = nullptr;
  QScrollArea* _headerScroll = nullptr;
  QVBoxLayout* _headerHolder = nullptr;
  QVBoxLayout* _richHolder = nullptr;
  QVBoxLayout* _richWords = nullptr;

  QWidget* _header = nullptr;
  DTextField* _title = nullptr;
  NoteLinksRow* _linksRow = nullptr;
  NoteTagsRow* _tagsRow = nullptr;
  TextLabel* _assetsNotice = nullptr;
  DTextField* _body = nullptr;
  QuorvelMarkdown* _preview = nullptr;
  TextLabel* _empty = nullptr;
  TextLabel* _words = nullptr;
};

}  // namespace quorvel
