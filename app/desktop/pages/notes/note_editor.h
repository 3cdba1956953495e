#pragma once

// The right-hand pane of the library while a note is open: its bars, the
// title, tags and paper links, the body as Markdown text or rendered, and
// the word count. It keeps no note of its own: everything shown is read from
// the notes controller on refresh(), and every edit goes back to it, which
// autosaves. The library page calls refresh() whenever the controller
// changes.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/widgets/d_overlays.h"
#include "features/library/library_controller.h"
#include "models/project_note.h"

class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DIconButton;
class DMenu;
class DraftPicker;
class DTextField;
class NoteRichEditor;
class NotesController;
class PlainEditorController;
class QuorvelMarkdown;
class TextLabel;
class YjsBridge;

// The notes the library list shows above the papers of a folder (none for
// the root): none under a shelf or smart folder or while papers are
// filtered; the search matches title and body as a plain substring; pinned
// first, then the newest.
QList<ProjectNote> notesInView(const QList<ProjectNote>& notes, std::optional<qint64> folderId,
                               bool plainScope, bool filtering, const QString& search);

// Words of a note body: a wiki link counts as the words of its label.
int noteWordCount(const QString& markdown);
// "1 WORD", "0 WORDS".
QString noteWordCountText(const QString& markdown);

// The save line of the top bar and the colour role it is drawn in.
struct NoteStatusText {
  QString text;
  enum class Tone { muted, warning, success } tone = Tone::muted;
};
// A saved text that only this computer's send queue holds says so.
NoteStatusText noteStatusText(const ProjectNote& note, const QString& saveStatus, const QDateTime& now,
                              bool savedLocally = false);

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

  // Below this width inside the top bar the visibility control is an icon.
  static constexpr int kVisibilityLabelWidth = 380;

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
  [[nodiscard]] QWidget* conflictBanner() const { return _banner; }
  [[nodiscard]] QWidget* placeholder() const { return _placeholder; }
  [[nodiscard]] QWidget* linkPicker() const { return _picker; }
  // Puts a picked target in place of the "[[" and the query before the caret.
  void insertLink(const NoteLinkTarget& target);
  void insertRichLink(const NoteLinkTarget& target);
  // Closes an open link picker: true when there was one.
  bool dismissLinkPicker();
  [[nodiscard]] NoteRichEditor* richEditor() const { return _richEditor; }
  [[nodiscard]] PlainEditorController& editorController() const { return *_editorController; }
  // The rich-mode formatting row, shown only where formatting can run.
  [[nodiscard]] QWidget* formatting() const { return _formatting; }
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
  // Asks for a link address and puts it on the rich selection.
  QCoro::Task<> promptLink();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The constructor's steps, top to bottom.
  void build();
  void buildPlaceholder();
  void buildTopBar(QVBoxLayout* column);
  void buildModeBar(QVBoxLayout* column);
  void buildConflictBanner(QVBoxLayout* column);
  void buildScrollPage();
  void buildNoteHeader(QWidget* sheet);
  void buildBodyEditor(QWidget* sheet);
  void buildRichPage();
  void buildPicker();
  void buildTopControls(QWidget* bar, QHBoxLayout* row);
  void refreshTopControls(const ProjectNote& note, bool editable);
  void placeVisibility();
  void buildFormatting(QWidget* bar, QHBoxLayout* row);
  void refreshFormatting();
  void placeHeader(bool rich);
  void showRich(const ProjectNote& note);
  void dropRich();
  void fitHeader();
  void seed(const ProjectNote& note);
  // A paper the note links: its own paper, the papers it cites and those
  // linked in its text, each once.
  struct LinkedPaper {
    qint64 id;
    QString title;
    int highlights;
    bool removable;
  };
  [[nodiscard]] QList<LinkedPaper> linkedPapers(const ProjectNote& note) const;
  void rebuildChips(const ProjectNote& note, bool editable);
  void buildLinksRow(const QList<LinkedPaper>& papers, bool editable);
  [[nodiscard]] DButton* linkPaperButton(const QList<LinkedPaper>& papers);
  void buildTagsRow(bool editable);
  void bodyEdited();
  void rebuildPicker();
  void placePicker();
  QCoro::Task<> deleteOpen(ProjectNote note);

  NotesController& _notes;
  QString _noteId;
  QString _folderLabel;
  Actions _actions;
  std::optional<ProjectNote> _seeded;
  bool _previewTab = false;
  bool _seeding = false;
  bool _addingTag = false;
  QString _shownChips;
  QString _shownTargets;
  QString _countedBody;
  QString _countedText;
  PlainEditorController* _editorController = nullptr;
  NoteRichEditor* _richEditor = nullptr;
  bool _richLayout = false;
  bool _closing = false;
  QStackedWidget* _pages = nullptr;
  QWidget* _scrollPage = nullptr;
  QWidget* _richPage = nullptr;
  QVBoxLayout* _sheetColumn = nullptr;
  QWidget* _header = nullptr;
  QScrollArea* _headerScroll = nullptr;
  QVBoxLayout* _headerHolder = nullptr;
  QVBoxLayout* _richHolder = nullptr;
  QVBoxLayout* _richWords = nullptr;
  QWidget* _modeSeparator = nullptr;
  QWidget* _formatting = nullptr;
  QList<DIconButton*> _formatButtons;
  DButton* _folderButton = nullptr;
  DMenu* _folderMenu = nullptr;
  DButton* _visibilityButton = nullptr;
  DIconButton* _visibilityIcon = nullptr;
  DMenu* _visibilityMenu = nullptr;
  bool _visibilityOffered = false;
  DIconButton* _insertButton = nullptr;
  DraftPicker* _draftPicker = nullptr;
  QWidget* _picker = nullptr;
  QVBoxLayout* _pickerRows = nullptr;

  QStackedWidget* _stack = nullptr;
  QWidget* _placeholder = nullptr;
  TextLabel* _placeholderTitle = nullptr;
  TextLabel* _placeholderText = nullptr;
  DButton* _placeholderClose = nullptr;
  QWidget* _pane = nullptr;
  TextLabel* _where = nullptr;
  TextLabel* _status = nullptr;
  DIconButton* _pin = nullptr;
  DIconButton* _delete = nullptr;
  DButton* _rich = nullptr;
  DButton* _markdown = nullptr;
  DButton* _write = nullptr;
  DButton* _previewButton = nullptr;
  QWidget* _banner = nullptr;
  DTextField* _title = nullptr;
  QWidget* _chips = nullptr;
  QVBoxLayout* _chipRows = nullptr;
  TextLabel* _assetsNotice = nullptr;
  DTextField* _body = nullptr;
  QuorvelMarkdown* _preview = nullptr;
  TextLabel* _empty = nullptr;
  TextLabel* _words = nullptr;
};

}  // namespace quorvel
