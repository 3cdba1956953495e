#pragma once

// The right-hand pane of the library page that shows one paper: its header,
// the row of nine tabs, the body of the chosen tab and a footer of figures.
// The library page owns the route: the pane shows the tab its inputs name and
// asks back through the callbacks to show another tab, page, paper or none.
// The pane owns one PaperDetailController for its paper, starts its first
// loads and disposes it when the pane goes.
//
// Tab bodies plug in by factory: `setTabFactory(tab, factory)` (see
// paper_detail_tabs.h). A tab without a factory shows that it is not
// available yet.

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "desktop/pages/paper_detail/author_profile_dialog.h"
#include "desktop/pages/paper_detail/paper_detail_tabs.h"
#include "desktop/pages/paper_detail/paper_record_drafts.h"
#include "models/paper.h"
#include "models/paper_record.h"
#include "models/paper_summaries.h"
#include "models/project_note.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class AppController;
class DesktopServices;
class LibraryController;
class LibraryPaperActions;
class DMenu;
class PaperDetailController;
class PaperHeader;
class NotesController;
class PaperRegeneration;
struct PaperNotesTabInputs;
class PaperNotesTab;
class ProjectSession;
class UnderlineTabsBase;

// What the library page gives the pane from its route; the pane keeps none of
// it beyond its own life.
struct PaperDetailInputs {
  Paper paper;
  PaperTab tab = PaperTab::summary;
  std::optional<int> page;
  QString find;
  std::function<void(PaperTab)> onTab;
  std::function<void(int page)> onOpenOriginalAt;
  std::function<void()> onClose;
  std::function<void(const QString& paperId)> onOpenPaper;
  std::function<void(const QString& noteId)> onOpenNote;
  // Opens the Add paper dialog searching for a reference's title; none hides
  // the references' "Find".
  std::function<void(const QString& title)> onFindPaper;
  // The library page's paper actions; none leaves the header's actions inert.
  LibraryPaperActions* actions = nullptr;
};

// Who an author's profile is about: the record's author at `position` when
// the record is loaded and has one there, else the name from the paper.
AuthorProfileSubject authorSubject(const std::optional<PaperRecord>& record, int position,
                                   const QString& name);

// Below 1,000 in full; from 1,000 thousands with one decimal below 10,000 and
// none from there, then "k": 999, 1.0k, 10.0k, 10k, 1000k.
QString compactCount(qint64 count);

class PaperDetailPane : public QWidget {
  Q_OBJECT
 public:
  PaperDetailPane(AppController& app, DesktopServices& services, LibraryController& library,
                  ProjectSession& session, PaperDetailInputs inputs, QWidget* parent = nullptr);
  ~PaperDetailPane() override;

  // A newer route for the same paper: the controller takes the new paper;
  // bodies, the document load and a note being made stay.
  void update(PaperDetailInputs inputs);

  // Plugs a tab body in; the tab is rebuilt when it is shown.
  void setTabFactory(PaperTab tab, PaperTabFactory factory);

  [[nodiscard]] PaperDetailController& controller() const { return *_controller; }
  [[nodiscard]] const PaperDetailInputs& inputs() const { return _inputs; }
  // The route's tab, except that the original falls back to the summary for
  // a paper without a file.
  [[nodiscard]] PaperTab effectiveTab() const;
  [[nodiscard]] QWidget* body() const { return _body; }
  [[nodiscard]] UnderlineTabsBase* tabRow() const;
  [[nodiscard]] PaperHeader* header() const;

  // The text or count each tab shows beside its label now.
  struct TabBadge {
    std::optional<int> count;
    QString text;
  };
  [[nodiscard]] TabBadge badge(PaperTab tab) const;
  // The footer's figures as label and value, and its "ADDED …" text.
  [[nodiscard]] QList<std::pair<QString, QString>> footerFigures() const;
  [[nodiscard]] QString addedText() const;
  // Whether the footer has room for the whole "ADDED …" text.
  [[nodiscard]] bool footerShowsAddedWhole() const;
  // The address "Copy link" copies.
  [[nodiscard]] QString link() const;

  // The decrypted PDF, read once per paper and pane (see PaperTabContext).
  QCoro::Task<QByteArray> document();
  [[nodiscard]] bool documentFailed() const { return _documentFailed; }
  void retryDocument();
  // The next document load reads the PDF again; the body stays as it is.
  void forgetDocument();
  // The project's notes: new notes and template notes of the notes tab are
  // made there, online or queued while offline.
  [[nodiscard]] NotesController& notes();
  // A new note is being made for the paper.
  [[nodiscard]] bool creatingNote() const { return _creatingNote; }
  [[nodiscard]] PaperRegeneration& regeneration();

  // How many document loads this pane started.
  [[nodiscard]] int documentLoads() const { return _documentLoads; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The constructor's steps.
  QWidget* makeHeader();
  QWidget* makeTabRow();
  void installTabFactories();
  [[nodiscard]] PaperTabContext context();
  [[nodiscard]] bool can(const QString& permission) const;
  // The parts of the pane an update redraws.
  enum Part : quint32 {
    headerPart = 1U << 0,
    badgesPart = 1U << 1,
    footerPart = 1U << 2,
    bodyPart = 1U << 3,
    allParts = headerPart | badgesPart | footerPart | bodyPart,
  };
  // Redraws `parts`. Asked while an update runs (a tab built in it may ask
  // for another route), the parts join the pending ones and are redrawn
  // once the running update ends, never inside it.
  void refresh(quint32 parts);
  void applyRefresh(quint32 parts);
  void onControllerChanges(quint32 flags);
  void onLibraryChanges(quint32 flags);
  void refreshHeader();
  void rebuildBody();
  void refreshBadges();
  void refreshFooter();
  QCoro::Task<> loadDocument(qint64 paperId, SharedRun<QByteArray> run);
  void read(std::optional<int> page);
  [[nodiscard]] PaperNotesTabInputs notesInputs();
  // The project's notes about the paper made here and not yet sent.
  [[nodiscard]] QList<PaperNoteSummary> waitingNotes() const;
  QWidget* makeNotesTab(QWidget* host);
  QCoro::Task<> startNote(std::optional<NoteTemplate> chosen);
  QCoro::Task<> processAsked();
  // Opens the profile of the author the header's facts line names.
  QCoro::Task<> openAuthor(int position, QString name);
  [[nodiscard]] std::optional<double> storedSignificance() const;
  void openProjectSettings();
  QCoro::Task<> regenerateAsked();

  AppController& _app;
  DesktopServices& _services;
  LibraryController& _library;
  ProjectSession& _session;
  PaperDetailInputs _inputs;
  std::unique_ptr<PaperDetailController> _controller;
  // The metadata tab's typed, unsaved texts, kept while its body is made
  // again; they outlive every body, which goes in the destructor.
  PaperRecordDrafts _recordDrafts;
  QHash<int, PaperTabFactory> _factories;

  QVBoxLayout* _column = nullptr;
  QWidget* _header = nullptr;
  QWidget* _tabs = nullptr;
  QWidget* _bodyHost = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QWidget* _body = nullptr;
  std::optional<PaperTab> _bodyTab;
  QWidget* _footer = nullptr;
  quint32 _pendingParts = 0;
  bool _refreshing = false;

  std::optional<SharedRun<QByteArray>> _document;
  qint64 _documentPaperId = 0;
  bool _documentFailed = false;
  int _documentLoads = 0;
  qint64 _documentGeneration = 0;
  std::unique_ptr<DMenu> _contextMenu;
  NotesController* _notes = nullptr;
  bool _creatingNote = false;
  QPointer<PaperNotesTab> _notesTab;
  std::unique_ptr<PaperRegeneration> _regeneration;
};

}  // namespace quorvel
