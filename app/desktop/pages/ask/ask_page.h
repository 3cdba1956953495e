#pragma once

// The Ask mode of a project: the threads rail on the left (threads and
// comparisons in one list), the main area (a new question, an open thread, a
// comparison draft or an open comparison) and, beside an open thread, the
// sources panel. The page holds no thread or comparison of its own: it drives
// the project's AskController and CompareController (the session's, which
// outlive the page) and keeps them in step with the route history both ways:
// every choice becomes a route, and every route change opens its item.
//
// The Ask controller tells of every streamed piece of an answer, so an update
// rebuilds nothing: the rail keeps its rows by key, the main area and the panel
// are updated in place, and the chrome is claimed again only when the target of
// the item commands or their labels change.
//
// The page's behaviour is split by concern: ask_page.cpp (state, routing,
// layout), ask_page_threads.cpp (thread menu, reads menu, posting),
// ask_page_comparisons.cpp (the comparison area and its actions) and
// ask_page_shortcuts.cpp (shortcuts and the Edit menu's item commands).

#include <QHash>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "data/clock.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/ask/ask_rail_items.h"
#include "desktop/state/workspace_chrome.h"
#include "desktop/widgets/d_overlays.h"
#include "features/ask/ask_controller.h"
#include "features/compare/compare_controller.h"
#include "models/ask.h"
#include "models/comparison.h"
#include "models/json.h"
#include "models/project.h"

class QShortcut;
class QStackedWidget;

namespace quorvel {

class ComparisonDraftView;
class ComparisonView;
class DSearchField;
class DesktopServices;
class NewQuestionView;
class ProjectSession;
class SourcePanel;
class ThreadView;
class ThreadsRail;
struct AnswerPolicy;
struct RailActions;

// "deep-learning-a-survey" for "Deep Learning: A Survey!"; "comparison" when
// nothing is left.
QString exportFilename(const QString& title);
// "c_2nd_result" for "2nd result"; "custom" when nothing is left; at most 35.
QString columnKey(const QString& label);
// The evidence-table columns used when a table has none yet.
Json defaultEvidenceColumns();
// The columns with one more, its key made unique with "_2", "_3", …
Json withAddedColumn(Json columns, const QString& name, const QString& instruction);
// A web address path with each id as one percent-encoded segment.
QString askWebPath(const QString& projectId, const QString& kind, const QString& id);

class AskPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSearchPlaceholder = QStringLiteral("Search papers, threads, citations…");

  AskPage(DesktopServices& services, ProjectSession& session, QWidget* parent = nullptr);
  ~AskPage() override;

  [[nodiscard]] AskController* ask() const { return _ask; }
  [[nodiscard]] CompareController* compare() const { return _compare; }
  [[nodiscard]] ThreadsRail* rail() const { return _rail; }
  [[nodiscard]] ThreadView* threadView() const { return _threadView; }
  [[nodiscard]] NewQuestionView* newQuestionView() const { return _newQuestion; }
  [[nodiscard]] SourcePanel* sourcePanel() const { return _sources; }
  [[nodiscard]] ComparisonView* comparisonView() const { return _comparisonView; }
  [[nodiscard]] ComparisonDraftView* draftView() const { return _draft; }
  [[nodiscard]] QWidget* mainArea() const;
  [[nodiscard]] QTextDocument* composerText() const { return _composer.get(); }
  [[nodiscard]] DSearchField* searchField() const { return _searchText; }
  [[nodiscard]] const std::optional<QString>& renamingKey() const { return _renamingKey; }
  [[nodiscard]] const std::optional<RailItem>& menuTarget() const { return _menuTarget; }
  [[nodiscard]] QList<RailItem> railItems() const;
  // The text of the comparison area's waiting row or unavailable state.
  [[nodiscard]] QString comparisonAreaState() const;
  [[nodiscard]] int chromeClaims() const { return _chromeClaims; }
  // What Tab reaches on the page, in its order: the rail, the main area, the
  // sources panel, then the thread's composer.
  [[nodiscard]] QList<QWidget*> tabStops() const;

  // ---- shared page operations
  [[nodiscard]] std::optional<Project> project() const;
  [[nodiscard]] QString projectId() const;
  [[nodiscard]] bool archived() const;
  [[nodiscard]] bool canRaw(const QString& permission) const;
  [[nodiscard]] bool can(const QString& permission) const;
  [[nodiscard]] RailView view() const;
  [[nodiscard]] WorkspaceRoute route() const;
  [[nodiscard]] std::optional<QString> currentKey(const WorkspaceRoute& route) const;

  // ---- navigation
  void newThread();
  void openItem(const RailItem& item);
  void openComparison(const QString& id);
  void leave(const QString& key);
  void setView(RailView view);

  // ---- threads
  [[nodiscard]] QList<DMenuItem> threadMenu(const ConversationSummary& summary);
  [[nodiscard]] QString threadMenuHeader(const ConversationSummary& summary) const;
  [[nodiscard]] ConversationSummary summaryOf(const Conversation& conversation) const;
  [[nodiscard]] QList<DMenuItem> readsItems();
  [[nodiscard]] std::optional<QString> questionBlocked() const;
  [[nodiscard]] std::optional<QString> regenerateBlocked() const;
  [[nodiscard]] AnswerPolicy answerPolicy() const;
  QCoro::Task<> send();
  QCoro::Task<> copyLink(QString path);
  void pick(const Answer& answer, qint64 marker);
  void changeWhatItReads(const ConversationSummary& summary);
  QCoro::Task<> pickThreadPaper();

  // ---- comparisons
  [[nodiscard]] QList<DMenuItem> comparisonMenu(const ComparisonSummary& summary);
  QCoro::Task<> archiveComparison(ComparisonSummary summary, bool archived = true);
  QCoro::Task<> deleteComparison(ComparisonSummary summary);
  QCoro::Task<> togglePinComparison(ComparisonSummary summary);
  QCoro::Task<> renameComparison(ComparisonSummary summary, QString title);
  QCoro::Task<> exportComparison(ComparisonSummary summary);
  QCoro::Task<> exportOpen(QString format);
  QCoro::Task<> prepare(QString comparisonId, QString kind, Json parameters, std::optional<QString> rerunId);
  QCoro::Task<> rerunFromMenu(ComparisonSummary summary);
  QCoro::Task<> askAboutPapers(ComparisonSummary summary);
  QCoro::Task<> openAddColumnDialog();
  QCoro::Task<> changePapers();
  QCoro::Task<> editCell(QString analysisId, qint64 paperId, QString columnKey, QString value);
  void draftSaved(const QString& id);
  void leaveDraft();

  // ---- item commands
  [[nodiscard]] std::optional<RailItem> shortcutTarget() const;
  [[nodiscard]] bool itemAllowed(DesktopItemAction command, const RailItem& item) const;
  [[nodiscard]] QString itemLabel(DesktopItemAction command, const RailItem& item) const;
  void performItemAction(DesktopItemAction command);
  void finishRename(const RailItem& item, std::optional<QString> title);

  // Tests replace the confirmations and the pickers of the page.
  std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;
  std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>()> askColumn;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The steps of making the page.
  void makeSearchField();
  [[nodiscard]] RailActions railActions();
  void makeRail();
  void layOut();
  void follow(ProjectSession& session);
  void loadLists();

  void syncRoute();
  void scheduleUpdate();
  void updateContent();
  void updateRail();
  void updateMain();
  void updateThreadMain();
  void updateComparisonMain(const WorkspaceRoute& route);
  void showDraft(const WorkspaceRoute& route);
  void showOpenComparison(const ComparisonWorkspace& open);
  // Opening, or not available.
  void showComparisonTrouble();
  void showMain(QWidget* widget);
  void claimChrome();
  // Puts the open item's unsent text into the composer when the item
  // changed or the controller changed the text (sent, or given back).
  void syncComposer();
  void publishItemActions();
  void reclaimFocus();
  void onSearchChanged(const QString& text);
  void bindShortcuts();
  void failed();
  [[nodiscard]] std::optional<ComparisonSummary> openComparisonSummary() const;
  [[nodiscard]] std::optional<ComparisonWorkspace> openComparisonFor(const WorkspaceRoute& route) const;
  [[nodiscard]] bool shown() const { return !_ending; }

  DesktopServices& _services;
  QPointer<ProjectSession> _session;
  QPointer<AskController> _ask;
  QPointer<CompareController> _compare;
  Clock& _clock;
  QString _projectId;

  std::unique_ptr<QTextDocument> _composer = std::make_unique<QTextDocument>();
  // The item whose unsent text the composer holds; every edit is written
  // through to the controller's draft of it, which outlives the page.
  std::optional<QString> _composerKey;
  bool _applyingDraft = false;
  DSearchField* _searchText = nullptr;
  bool _showSources = true;
  std::optional<QString> _requestedComparison;
  std::optional<QString> _renamingKey;
  std::optional<RailItem> _menuTarget;
  std::optional<QString> _publishedKey;
  std::map<DesktopItemAction, QString> _publishedLabels;
  int _actionTick = 0;
  std::optional<QString> _readsThread;
  bool _syncingSearch = false;
  bool _updateScheduled = false;
  bool _ending = false;
  bool _firstListLoaded = false;
  int _chromeClaims = 0;
  // What the rail showed last: the records' identities and the other inputs.
  std::vector<quintptr> _railSignature;
  QString _railFacts;

  ThreadsRail* _rail = nullptr;
  QStackedWidget* _main = nullptr;
  QWidget* _sourcesSlot = nullptr;
  SourcePanel* _sources = nullptr;
  NewQuestionView* _newQuestion = nullptr;
  ThreadView* _threadView = nullptr;
  ComparisonView* _comparisonView = nullptr;
  ComparisonDraftView* _draft = nullptr;
  QString _draftKey;
  QWidget* _comparisonWaiting = nullptr;
  QWidget* _comparisonUnavailable = nullptr;
  QList<QShortcut*> _shortcuts;
};

}  // namespace quorvel
