#pragma once

// The writing mode of a project: the writings sidebar with the file tree and
// outline on the left (or its folded strip), the editor column in the middle
// and the compiled-PDF preview on the right, or, while no writing is open,
// the view that says why. The page drives the project's WritingController
// and WritingView (the session's: they outlive the page, so leaving the mode
// and coming back finds the same writing and panes) and owns only the
// editor handle, the block editor's controller and surface, the find and
// replace fields and the state of its own overlays.
//
// A keystroke in a live file moves its text and, most of the time, nothing
// else: the controller says so apart (textChanged), and the page then brings
// up to date only what follows the text, once a turn (the counts' pause and
// the margin's pins), leaving every other part and its pixels alone. Any
// other change updates the page, and even then each part keeps a key of
// what it shows and is rebuilt only when the key moves; the counts are
// cached by the text they were taken from (WritingPageCounts); the chrome is
// claimed again only when the save status changes.
//
// The page composes parts of its own: what the user starts
// (WritingPageActions), the assistant's wiring (WritingPageAssistant) and
// find and replace (WritingFind), its claim on the chrome (WritingPageChrome)
// and its counts (WritingPageCounts); writing_page.cpp keeps the state,
// routes, layout and shortcuts, writing_page_editor.cpp the editor column.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/writing/file_tree.h"
#include "desktop/pages/writing/ghost_hint.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_page_counts.h"
#include "desktop/pages/writing/writing_page_rules.h"
#include "desktop/state/workspace_chrome.h"
#include "features/writing/citation_peek.h"
#include "features/writing/source_syntax.h"
#include "features/writing/writing_controller.h"
#include "features/writing/writing_search.h"
#include "features/writing/writing_view.h"
#include "models/writing.h"
#include "models/writing_history.h"

class QLineEdit;
class QShortcut;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DesktopServices;
class FindStrip;
class FoldedStrip;
class PaneResizer;
class PdfDocumentRegistry;
class PlainEditorController;
class PlainEditorSurface;
class PlainSessionHost;
class PlainStaticHost;
class PlainToolbar;
class WritingCollabSession;
class ProjectSession;
class SuggestionMargin;
class SuggestionPlacementCache;
struct WritingStatusBarInputs;
class TextLabel;
class WritingDock;
class WritingDraftConfirmation;
class WritingFind;
class WritingCitationPeek;
class WritingPageActions;
class WritingPageAssistant;
class WritingPageChrome;
class WritingPreview;
class WritingSuggestion;
class WritingSidebar;
class WritingStatusBar;
class WritingTopBar;

class WritingPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kFindPlaceholder = QStringLiteral("Find in this file\u2026");
  static constexpr auto kUndoDuration = std::chrono::seconds(10);
  // Counts of a file being typed in are taken again after this pause.
  static constexpr auto kCountPause = WritingPageCounts::kPause;

  WritingPage(DesktopServices& services, ProjectSession& session, QWidget* parent = nullptr);
  ~WritingPage() override;

  // ---- what tests and the harness read
  [[nodiscard]] WritingController* controller() const { return _writing; }
  [[nodiscard]] WritingView* view() const { return _view; }
  [[nodiscard]] WritingEditorHandle& handle() const { return *_handle; }
  [[nodiscard]] const std::optional<PaneLayout>& paneLayoutShown() const { return _layout; }
  [[nodiscard]] const PaneState& paneStateShown() const { return _paneState; }
  [[nodiscard]] QLineEdit* findField() const;
  [[nodiscard]] FindStrip* findStrip() const;
  [[nodiscard]] bool replaceOpen() const;
  [[nodiscard]] bool citeOpen() const;
  [[nodiscard]] bool citeRequested() const;
  [[nodiscard]] FileCounts counts() const { return _counts->counts(); }
  [[nodiscard]] int countRuns() const { return _counts->runs(); }
  [[nodiscard]] bool counting() const { return _counts->counting(); }
  // Counts after a typing pause run on `pool` from now on (tests hold them
  // back with a pool of their own).
  void countOn(QThreadPool& pool) { _counts->setPool(pool); }
  [[nodiscard]] int chromeClaims() const;
  [[nodiscard]] std::optional<QString> presence() const;
  [[nodiscard]] QWidget* noWritingView() const { return _noWriting; }
  [[nodiscard]] QWidget* workspace() const { return _workspace; }
  [[nodiscard]] WritingSidebar* sidebar() const { return _sidebar; }
  [[nodiscard]] FoldedStrip* foldedRail() const { return _folded; }
  [[nodiscard]] WritingPreview* preview() const { return _preview; }
  [[nodiscard]] QWidget* previewPane() const;
  [[nodiscard]] QWidget* editorColumn() const { return _column; }
  [[nodiscard]] QWidget* editorBody() const { return _body; }
  [[nodiscard]] QWidget* bannerBox() const { return _banners; }
  [[nodiscard]] QWidget* stripBox() const { return _strips; }
  [[nodiscard]] QWidget* noteStrip() const { return _note; }
  [[nodiscard]] WritingTopBar* topBar() const { return _topBar; }
  [[nodiscard]] PlainToolbar* plainToolbar() const { return _plainToolbar; }
  [[nodiscard]] WritingStatusBar* statusBar() const { return _statusBar; }
  [[nodiscard]] QWidget* citePicker() const { return _citePicker; }
  // How many times the page brought itself up to date, wholly or (after a
  // change of the text alone) the parts that follow the text.
  [[nodiscard]] int updates() const { return _updates; }
  [[nodiscard]] WritingDock* dock() const;
  [[nodiscard]] QWidget* assistantPane() const;
  [[nodiscard]] SuggestionMargin* margin() const;
  // The price confirmation of a draft, which the page shows while the
  // assistant confirms one.
  [[nodiscard]] WritingDraftConfirmation* draftConfirmation() const;

  // ---- panes
  void setPanes(const PanePatch& patch);
  void togglePreview();
  void toggleFullPreview();
  void showPreview();
  void openAssistant();
  void toggleAssistant();

  // ---- the assistant (writing_page_assistant)
  [[nodiscard]] WritingPageAssistant& assistant() const { return *_assistant; }
  // The sections at the caret: the innermost, the top-level one and the
  // top-level one after it.
  [[nodiscard]] const std::optional<OutlineSection>& caretSection() const { return _section; }
  [[nodiscard]] const std::optional<OutlineSection>& caretTopSection() const { return _topSection; }
  [[nodiscard]] const std::optional<OutlineSection>& caretNextSection() const { return _nextSection; }
  // The open file is live and takes edits.
  [[nodiscard]] bool livEditable() const;

  // ---- find and replace (writing_page_find)
  [[nodiscard]] WritingFind& find() const { return *_find; }

  // ---- what the user starts (writing_page_actions)
  [[nodiscard]] WritingPageActions& actions() const { return *_actions; }
  void compile();
  void openCite();
  void closeCite();
  void openPaper(qint64 paperId, std::optional<int> page = std::nullopt);

  // ---- what the page's parts ask of it
  // Runs the job after this event, while the page is shown.
  void later(std::function<void()> job);
  [[nodiscard]] bool shown() const { return !_ending; }
  [[nodiscard]] std::optional<WorkspaceRoute> route() const;
  [[nodiscard]] bool online() const;
  // "Try again" on the page's error: tests the service first when offline.
  QCoro::Task<> tryAgain();
  void scheduleUpdate();
  // The open file's text moved and nothing else: what follows the text is
  // brought up to date after this event, unless a whole update comes first.
  void scheduleTextUpdate();
  // The route's writing is taken as applied: a route naming none opens none.
  void forgetAppliedItem() { _appliedItem = std::nullopt; }
  // Lays the find strip, the cards, the picker and the margin over the editor.
  void placeOverlays();

  // ---- citations
  // The card beside a hovered citation (writing_citation_peek).
  [[nodiscard]] WritingCitationPeek& citationPeek() const { return *_peek; }
  void closePeek();
  [[nodiscard]] const std::optional<CitationPeek>& peek() const;
  [[nodiscard]] QWidget* citationCard() const;
  // The card under a ghost suggestion, while the editor shows one.
  [[nodiscard]] GhostHint* ghostHint() const { return _ghostHint; }
  [[nodiscard]] GhostHintLayout* ghostHintLayer() const { return _ghostLayer; }
  [[nodiscard]] bool canCite() const;

  // Test seams: the confirmations, the text prompt, the clash prompt and the
  // save dialog of the page (the application's own by default).
  std::function<QCoro::Task<bool>(QString title, QString body)> confirm;
  std::function<QCoro::Task<std::optional<QString>>(QString title, QString label, QString initial,
                                                    QString action)>
      prompt;
  std::function<QCoro::Task<std::optional<QString>>(QString name, QByteArray bytes, QStringList extensions)>
      saveFile;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- state and layout (writing_page.cpp)
  void rebuild();
  // What follows the text of the open file: its counts and the margin.
  void followText();
  void onController();
  void applyRoute();
  void replaceView();
  void bindShortcuts();
  void updateNoWriting();
  void updatePanes();
  void updateRail();
  void updateSection();
  [[nodiscard]] PanePreferences panePreferences() const;

  // ---- the editor column (writing_page_editor.cpp)
  void buildRail();
  void buildColumn();
  void buildPreview();
  // Follows the controllers and the editor.
  void listen();
  void updateColumn();
  void updateBody();
  void updateBanners();
  void updateStrips();
  void updateNote();
  void updateActionBar();
  void updatePlainToolbar();
  void updateStatusBar();
  void updateCitePicker();
  void updateGhostHint();
  [[nodiscard]] QWidget* makeBody();
  [[nodiscard]] QWidget* binaryBody(const std::optional<WritingFileNode>& node);
  [[nodiscard]] PlainStaticHost* staticHostFor(const QString& content);
  [[nodiscard]] PlainSessionHost* sessionHostFor(WritingCollabSession* session);
  QWidget* livePlainBody(WritingCollabSession* session);
  // The bytes of a Plain document's image, for the live and the read-only editor alike.
  [[nodiscard]] std::function<QCoro::Task<std::optional<QByteArray>>(Json)> plainImageLoader();

  DesktopServices& _services;
  QPointer<ProjectSession> _session;
  QPointer<WritingController> _writing;
  QPointer<WritingView> _view;
  Clock& _clock;
  PdfDocumentRegistry& _documents;
  QString _projectId;

  // Owned by the page; gone with it in this order: the surface, the Plain
  // controller, then the handle the surface talks to.
  std::unique_ptr<WritingEditorHandle> _handle;
  // What the user starts; work it left waiting ends with it.
  std::unique_ptr<WritingPageActions> _actions;
  std::unique_ptr<PlainEditorController> _plainController;
  std::unique_ptr<PlainEditorSurface> _plainSurface;
  std::unique_ptr<PlainStaticHost> _staticHost;
  std::optional<QString> _staticContent;
  // One host per live session; a replaced one goes once its editor is gone.
  PlainSessionHost* _sessionHost = nullptr;
  std::unique_ptr<WritingFind> _find;
  // The save status and the find field in the workspace chrome.
  std::unique_ptr<WritingPageChrome> _chrome;

  // Page state.
  bool _ending = false;
  bool _updateQueued = false;
  bool _textUpdateQueued = false;
  int _updates = 0;
  bool _routeApplied = false;
  std::optional<QString> _appliedItem;
  std::optional<QString> _appliedPlace;
  std::optional<QString> _lastWritingId;
  PaneState _paneState;
  std::optional<PaneLayout> _layout;
  std::optional<CollabState> _lastState;
  std::unique_ptr<WritingCitationPeek> _peek;
  std::optional<OutlineSection> _section;
  std::optional<OutlineSection> _topSection;
  std::optional<OutlineSection> _nextSection;
  // The counts the editor column and the sidebar show.
  std::unique_ptr<WritingPageCounts> _counts;

  // Widgets.
  QStackedWidget* _stack = nullptr;
  QWidget* _noWriting = nullptr;
  QString _noWritingKey;
  QWidget* _workspace = nullptr;
  QWidget* _rail = nullptr;
  WritingSidebar* _sidebar = nullptr;
  PaneResizer* _sidebarResizer = nullptr;
  FoldedStrip* _folded = nullptr;
  QString _railActionsKey;
  QString _sidebarKey;
  QHBoxLayout* _row = nullptr;
  QWidget* _column = nullptr;
  QVBoxLayout* _columnLayout = nullptr;
  WritingTopBar* _topBar = nullptr;
  // Shown for a Plain writing while its live document takes edits.
  PlainToolbar* _plainToolbar = nullptr;
  WritingStatusBar* _statusBar = nullptr;
  QWidget* _note = nullptr;
  QString _noteKey;
  QWidget* _banners = nullptr;
  QList<BannerRow> _bannerRows;
  bool _bannersBuilt = false;
  QWidget* _area = nullptr;
  QWidget* _body = nullptr;
  QString _bodyKey;
  QWidget* _citePicker = nullptr;
  QWidget* _citeShield = nullptr;
  QPointer<GhostHintLayout> _ghostLayer;
  QPointer<GhostHint> _ghostHint;
  QWidget* _strips = nullptr;
  QList<StripRow> _stripRows;
  bool _stripsBuilt = false;
  WritingPreview* _preview = nullptr;
  PaneResizer* _previewResizer = nullptr;
  QList<QShortcut*> _shortcuts;
  // The assistant column and the suggestion margin over the editor.
  std::unique_ptr<WritingPageAssistant> _assistant;
};

}  // namespace quorvel
