#pragma once

// The library page of one project: the folder rail on the left, the paper
// list with its header, selection bar and menus, and the detail pane on the
// right, inside the page's menu host. What it shows is kept in the route
// (LibraryPageState); the side panes fold together with the shared "side
// panel" preference and keep their widths in the desktop preferences.
//
// It reads the shell's session of the project and never outlives it: when
// the session ends, the page lets go of everything that reads it and goes.

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

#include "desktop/pages/library/library_detail_slots.h"
#include "desktop/pages/library/library_empty_state.h"
#include "desktop/pages/library/library_page_panes.h"
#include "desktop/pages/library/library_paper_row.h"
#include "features/library/library_filter_tree.h"
#include "features/library/library_paper_actions.h"
#include "models/citation_graph.h"
#include "models/library_place.h"
#include "models/paper.h"
#include "models/project_note.h"

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class GuideAnchor;

class AboutProject;
class AppController;
class FoldedStrip;
class FolderPane;
struct FolderPaneHandlers;
class GraphController;
class LibraryPageState;
class LibrarySettingsController;
class PaneResizer;
class RailTags;
class DesktopLibraryRoutes;
class DesktopServices;
class DIconButton;
class DSearchField;
class LibraryController;
class NotesController;
class LibraryMenuHost;
class LibraryPaperSource;
class LibraryPaperActions;
class LibraryPaperDialogs;
class LibrarySelection;
class PaperListHeader;
struct PaperListHandlers;
class PaperListModel;
class PaperListView;
class ProjectSession;

struct PaperDetailInputs;

class LibraryPage : public QWidget {
  Q_OBJECT
 public:
  LibraryPage(AppController& app, DesktopServices& services, ProjectSession& session,
              QWidget* parent = nullptr);
  ~LibraryPage() override;

  [[nodiscard]] LibraryController& library() const { return *_library; }
  [[nodiscard]] NotesController& notes() const { return *_notes; }
  [[nodiscard]] LibrarySelection& selection() const { return *_selection; }
  [[nodiscard]] LibraryPaperActions& actions() const { return *_actions; }
  [[nodiscard]] PaperListView& list() const { return *_list; }
  [[nodiscard]] PaperListHeader& header() const { return *_header; }
  // The empty state shown while the view lists nothing, else null.
  [[nodiscard]] QWidget* emptyState() const;
  [[nodiscard]] LibraryMenuHost& menuHost() const { return *_host; }
  [[nodiscard]] LibraryPageState& state() const { return *_state; }
  [[nodiscard]] FolderPane* rail() const { return _rail; }
  [[nodiscard]] QWidget* detail() const { return _detail; }
  [[nodiscard]] std::optional<LibraryDetailCase> detailCase() const { return _detailCase; }
  [[nodiscard]] const PaneFolds& folds() const { return _folds; }
  [[nodiscard]] double railWidth() const;
  [[nodiscard]] double listWidth() const;
  // False once the session ended and the page let go of it.
  [[nodiscard]] bool attached() const { return _session != nullptr; }

  // Folds or unfolds side panes as the user asks (the strips' buttons).
  void fold(bool rail, bool list);
  void unfold(bool rail, bool list);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The steps of the constructor, in their order.
  void buildHeader(QWidget* column);
  void buildRail();
  [[nodiscard]] FolderPaneHandlers railHandlers();
  void buildSlots(QWidget* column);
  [[nodiscard]] PaperListHandlers listHandlers();
  void addShortcuts();
  void followSources(AppController& app, DesktopServices& services, ProjectSession& session);
  void detach();
  // Lets go of everything that reads the session.
  void release();
  void followPreferences();
  QCoro::Task<> createNote();
  QCoro::Task<> deleteNote(ProjectNote note);
  [[nodiscard]] QString noteFolderLabel() const;
  void followNotePlace(const LibraryPlace& place);
  void layoutPanes();
  void rebuildDetail();
  // The steps of the detail pane: the pane already shown updated in place,
  // else one made for the case.
  void updateDetail(const std::optional<Paper>& paper);
  void showAbout(AboutProject& about);
  [[nodiscard]] Action closeDetailWith(std::function<LibraryPlace(const LibraryPlace&)> change);
  [[nodiscard]] QWidget* makeGraphDetail();
  [[nodiscard]] QWidget* makeNoteDetail(LibraryDetailCase which, const QString& noteId);
  void rebuildRail();
  void storeSidePanel(bool on);
  void openDuplicates();
  void openLibrarySettings();
  void openProjectSettings();
  void newFolder(std::optional<qint64> parentId);
  [[nodiscard]] LibrarySettingsController& settings();
  [[nodiscard]] bool may(const QString& permission) const;
  // The parts of the page a rebuild brings up to date; each source of a
  // change names the parts that read it.
  enum Part : quint32 {
    railPart = 1U << 0,    // the folder pane, its tags and the folded rail's action
    listPart = 1U << 1,    // the list's open paper and note, notes, toggles and readers
    detailPart = 1U << 2,  // the detail pane and the note the route opens
    panesPart = 1U << 3,   // the pane widths and the folded strips
    headerPart = 1U << 4,  // the list header's view switch and rights
    searchPart = 1U << 5,  // the filter field and the chrome's claim
    bodyPart = 1U << 6,    // the list, its empty state or the graph's panel
    barPart = 1U << 7,     // the selection bar
  };
  static constexpr quint32 kAllParts = (1U << 8) - 1;
  // The parts that show what the library's flags say changed.
  [[nodiscard]] static quint32 libraryParts(quint32 flags);
  // The parts that show what the notes controller's change touched.
  [[nodiscard]] quint32 notesParts();
  // Brings `parts` up to date. A rebuild asked for while one runs is taken
  // up once that one ends, never inside it.
  void rebuild(quint32 parts = kAllParts);
  void rebuildParts(quint32 parts);
  void rebuildList(const LibraryPlace& place);
  void rebuildHeader(const LibraryPlace& place);
  void rebuildSearch(const LibraryPlace& place);
  void rebuildBody(const LibraryPlace& place);
  void rebuildEmptyState();
  void followConnection();
  void rebuildBar();
  // Publishes the page's search field, open paper, new-note handler and its
  // Edit and View menu entries on the chrome.
  void claimChrome(const QString& placeholder, DSearchField* field);
  void showPaperMenu(const class Paper& paper, QPoint global);
  void sendPicked(const QList<qint64>& ids, bool toNotion);
  void showBackgroundMenu(QPoint global);
  void openPaper(qint64 id);
  [[nodiscard]] PaperDetailInputs paperDetailInputs(const Paper& paper);
  // The welcome guide's sample paper, when this is its project.
  [[nodiscard]] std::optional<qint64> guidePaperId() const;
  void exportList();
  void openBuilder();
  // The builder's and the chips' filter edit, through the controller.
  QCoro::Task<> editFilter(std::optional<Json> tree);
  void openCiteExport(const LibraryPaperActionsHost::CiteRequest& request);
  // The place's view switch; the graph keeps the scope and the filters.
  void setGraph(bool graph);
  // The date filter replaces the published year of the place too.
  void setDate(std::optional<LibraryDateFilter> filter);
  void clearYear();
  void clearFilters();
  QCoro::Task<> saveSmart();
  void newNote();
  // Into the folder of the scope when none is given.
  // A search query opens the dialog on its search tab with that text (a
  // reference's "Find").
  void addPaper(std::optional<std::optional<qint64>> folder = std::nullopt, const QString& folderName = {},
                std::optional<QString> searchQuery = std::nullopt);
  // The bibliography import, into the folder on screen.
  void importLibrary();
  // Quotes the cost from the price catalogue (loading it first) and hands the
  // paper to the paper actions.
  QCoro::Task<> processPaper(Paper paper);
  [[nodiscard]] ProcessPaperButtonFace processFace(const Paper& paper);
  QCoro::Task<> saveCitationStyle(QString style);
  // The reader's annotation export dialog over the papers, Markdown first.
  void exportAnnotations(const QList<qint64>& ids);
  [[nodiscard]] bool canWriteNotes() const;
  [[nodiscard]] std::function<void()> emptyAction(LibraryEmptyState::Action action);

  // The project's graph controller, made on first use; and the graph link:
  // a pick on the stage, and the selection brought in line with the open paper.
  GraphController& graphController();
  void pickGraphNode(const std::optional<GraphNode>& node);
  void syncGraphPick();
  // The graph search field shows the controller's search text.
  void syncGraphQuery();
  void leaveGraph();
  // The list column's body in graph view: the graph's display panel.
  void showGraphPanel();

  AppController& _app;
  DesktopServices& _services;
  GraphController* _graphController = nullptr;
  bool _pickPending = false;
  QString _projectId;
  ProjectSession* _session;
  LibraryController* _library = nullptr;
  NotesController* _notes = nullptr;
  // The list of notes the rail and the list last showed.
  QList<ProjectNote> _notesShown;
  // The note last asked to open, so a failed open is not asked again on
  // every rebuild.
  std::optional<QString> _askedNote;
  bool _creatingNote = false;
  std::unique_ptr<LibrarySelection> _selection;
  // The actions' dialogs and hand-offs; they outlive the actions.
  std::unique_ptr<LibraryPaperDialogs> _actionDialogs;
  std::unique_ptr<LibraryPaperActions> _actions;
  // Papers whose process button was pressed and has not finished.
  QSet<qint64> _processPresses;
  // Papers whose process button has shown, so asked for the prices once.
  QSet<qint64> _pricedRows;
  std::unique_ptr<LibraryPaperSource> _source;
  std::unique_ptr<PaperListModel> _model;
  LibraryMenuHost* _host = nullptr;
  // The navigator's library routes; the state below reads them.
  std::unique_ptr<DesktopLibraryRoutes> _routes;
  std::unique_ptr<LibraryPageState> _state;
  PaneFolds _folds;
  std::optional<double> _railDrag;
  std::optional<double> _listDrag;
  QHBoxLayout* _panes = nullptr;
  FolderPane* _rail = nullptr;
  RailTags* _tags = nullptr;
  PaneResizer* _railResizer = nullptr;
  PaneResizer* _listResizer = nullptr;
  FoldedStrip* _railStrip = nullptr;
  FoldedStrip* _listStrip = nullptr;
  std::optional<std::optional<int>> _listStripCount;
  QWidget* _listSlot = nullptr;
  QHBoxLayout* _detailSlot = nullptr;
  QWidget* _detail = nullptr;
  // The open paper's pane as the guide's paper-detail target, while that
  // paper is the guide's sample paper.
  QPointer<GuideAnchor> _detailGuide;
  std::optional<LibraryDetailCase> _detailCase;
  QString _detailKey;
  QVBoxLayout* _column = nullptr;
  DSearchField* _search = nullptr;
  // The chrome's search field in graph view, which searches the graph.
  DSearchField* _graphSearch = nullptr;
  QPointer<QWidget> _graphPanel;
  PaperListHeader* _header = nullptr;
  QHash<qint64, QString> _readers;
  QString _emptyKey;
  QStackedWidget* _body = nullptr;
  PaperListView* _list = nullptr;
  QWidget* _empty = nullptr;
  QWidget* _bar = nullptr;
  bool _barSelecting = false;
  qsizetype _barCount = -1;
  bool _barBusy = false;
  quint32 _pendingParts = 0;
  bool _rebuilding = false;
};

}  // namespace quorvel
