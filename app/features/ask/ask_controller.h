#pragma once

// The Ask state of one open project: the thread rail (view, search, pages,
// day groups) with its thread actions and undo toasts, the open thread or the
// new question with its scope, price and posting, the answer being written
// and followed over its event stream, the source panel's selection and the
// answer actions. The project session makes one on first use and disposes it
// with the session; the desktop Ask page and the phone Ask screen share it.
//
// Operations never fail to their callers: a failure is logged and becomes a
// field, a message or a toast. The views read state() and call the
// operations; only the controller writes the state.
//
// Answers that a newer request overtook are dropped: the thread list, a
// thread, a scope preview, a quote and a citation detail each carry a
// generation. What a posted question does next (append, follow its answer,
// navigate) happens only while the item it was asked in is still open.

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "features/ask/ask_text.h"
#include "models/ask.h"
#include "models/change_notifier.h"
#include "models/writing.h"

namespace quorvel {

class SessionHost;
class AppHost;
class TimerHandle;
class ProjectSession;
class QuorvelApi;
class SseStream;
struct SseError;
struct SseEvent;

// A citation marker of the active answer, or a row of its retrieval log.
struct MarkerSelection {
  qint64 marker = 0;
};
struct RowSelection {
  RetrievalRow row;
};
using AskPanelSelection = std::variant<MarkerSelection, RowSelection>;

// What the source panel opens: from a marker once its detail arrived, or
// from a retrieval row.
struct AskActiveSource {
  std::optional<qint64> page;
  std::optional<qint64> paperId;
  QString label;
  std::optional<qint64> passageId;
};

// The answer version shown for a question in place of its current answer,
// valid while that current answer is `latestId`.
struct ShownVersion {
  Answer answer;
  QString latestId;
};

struct AskState {
  bool disposed = false;

  // ---- the rail
  QList<ConversationSummary> threads;
  bool threadsLoading = false;
  std::optional<QString> threadsError;
  QString view = QStringLiteral("active");
  QString query;
  qint64 threadTotal = 0;
  bool loadingMore = false;
  bool loadMoreFailed = false;
  qint64 threadPage = 1;
  qint64 threadsGeneration = 0;

  // ---- the open item
  std::optional<QString> openItem;
  std::optional<QString> openView;
  bool isNew = false;
  std::optional<ScopeOptions> scopeOptions;
  bool scopeOptionsLoading = false;
  AskScope pendingScope;
  std::optional<ScopeSummary> scopeSummary;
  std::optional<Conversation> conversation;
  bool conversationLoading = false;
  std::optional<QString> conversationError;
  std::optional<AskQuote> quote;
  bool quoteLoading = false;
  bool sending = false;
  std::optional<QString> actionError;

  // ---- the answer being streamed
  QString streamingText;
  qint64 retrievedCount = 0;
  std::optional<QString> streamingAnswerId;
  std::optional<QString> streamingQuestionId;
  std::optional<QString> streamError;

  // ---- sources and versions
  QString sourceTab = QStringLiteral("cited");
  std::optional<AskPanelSelection> selection;
  std::optional<CitationDetail> citation;
  bool citationLoading = false;
  QHash<QString, RetrievalLog> retrievalLogs;
  bool retrievalLoading = false;
  std::optional<Answer> chosenAnswer;
  QHash<QString, ShownVersion> shownVersions;
  bool inserting = false;
};

class AskController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr qint64 pageSize = 200;
  static inline const QString kRefused = QStringLiteral("That did not go through. Try again.");
  static inline const QString kNeedsConnection = QStringLiteral("Asking needs a connection.");
  static inline const QString kVersionFailed = QStringLiteral("Could not load that answer version.");
  static inline const QString kNotSent = QStringLiteral("Your question was not sent: ");
  // The item key of the new question's unsent text.
  static inline const QString kNewItem = QStringLiteral("new");

  AskController(QuorvelApi& api, SessionHost& app, AppHost& host, ProjectSession& session,
                QObject* parent = nullptr);
  ~AskController() override;

  [[nodiscard]] const AskState& state() const { return _s; }
  [[nodiscard]] const QString& projectId() const;
  [[nodiscard]] bool online() const;

  // Called with the thread's id when the open thread is deleted or archived;
  // without it the new question opens. Set by the page that shows the rail.
  std::function<void(const QString&)> onLeave;

  // ---- the rail
  // A given view or query replaces the current one; none reloads them.
  QCoro::Task<> loadThreads(std::optional<QString> query = std::nullopt,
                            std::optional<QString> view = std::nullopt);
  // The rail's search field as typed: the service is asked once typing
  // pauses, and only when the trimmed text is not already the search. Every
  // form's rail searches through here, so they wait and skip alike.
  static constexpr std::chrono::milliseconds searchDelay{250};
  void searchThreads(const QString& typed);
  QCoro::Task<> loadMoreThreads();
  [[nodiscard]] bool hasMoreThreads() const;

  [[nodiscard]] QList<AskThreadGroup> groupedThreads() const;

  QCoro::Task<> renameThread(ConversationSummary summary, QString title);
  QCoro::Task<> togglePinned(ConversationSummary summary);
  QCoro::Task<> archiveThread(ConversationSummary summary, bool archived = true);
  QCoro::Task<> deleteThread(ConversationSummary summary);
  QCoro::Task<> restoreThread(ConversationSummary summary);
  QCoro::Task<> duplicateThread(ConversationSummary summary);
  QCoro::Task<> exportThread(ConversationSummary summary);
  QCoro::Task<> saveThreadAsNotes(ConversationSummary summary);
  // Ask the host to navigate; the page's route then calls open().
  void newThread();
  void openThread(const QString& id);

  // Stops the stream and every notification; work still running finishes
  // without starting anything new.
  void dispose();

  // ---- opening, scope, quote, asking
  // "new" or a thread id, with the scope key of the route.
  void open(const QString& item, std::optional<QString> view = std::nullopt);
  QCoro::Task<> loadScopeOptions();
  QCoro::Task<> setPendingScope(AskScope scope);
  [[nodiscard]] QString scopeLabel() const;
  QCoro::Task<> refreshQuote();
  QCoro::Task<> send(QString text);
  // Unsent composer text, per thread id and for the new question ("new"):
  // the page that shows the composer goes and comes back, the text stays.
  // Writing it notifies nobody; a failed post gives its question back here
  // and notifies.
  [[nodiscard]] QString draft(const QString& item) const { return _drafts.value(item); }
  void setDraft(const QString& item, const QString& text);
  // The key of the open item's draft: "new" on a new question, else the
  // open thread's id; none before anything opened.
  [[nodiscard]] std::optional<QString> draftKey() const;
  QCoro::Task<> regenerateAnswer(AskQuestion question);
  QCoro::Task<> stopAnswer(Answer answer);
  QCoro::Task<> stopStreaming();

  // ---- sources, versions, answer actions
  QCoro::Task<> selectMarker(qint64 marker, std::optional<Answer> answer = std::nullopt);
  QCoro::Task<> selectRow(RetrievalRow row);
  void toCitedTab();
  void toRetrievalTab();
  [[nodiscard]] std::optional<RetrievalLog> retrievalLog() const;
  [[nodiscard]] AskActiveSource activeSource() const;
  QCoro::Task<> highlightIt();
  void openInReader();
  [[nodiscard]] bool isChosenIn(const Answer& answer) const;
  [[nodiscard]] std::optional<Answer> shownAnswer(const AskQuestion& question) const;
  QCoro::Task<> stepAnswerVersion(AskQuestion question, int delta);
  void copyAnswer(const Answer& answer);
  QCoro::Task<> saveAsNote(Answer answer);
  QCoro::Task<> insertWithCitations(Answer answer, QString writingId, QString writingTitle);
  // The project's writings for the draft picker; throws what the service
  // answered, which the picker shows as its failed state.
  QCoro::Task<QList<WritingSummary>> writings();

  // The answer of the thread's last answered question, and the one the
  // source panel follows (the chosen one, else that latest one).
  [[nodiscard]] std::optional<Answer> latestAnswer() const;
  [[nodiscard]] std::optional<Answer> activeAnswer() const;

 private:
  // Benchmarks feed the stream's events straight in, with no socket between.
  friend struct AskControllerProbe;

  struct Change {
    std::optional<bool> archived;
    std::optional<bool> pinned;
    std::optional<QString> title;
  };

  void notify();
  void resetThreadState();
  QCoro::Task<bool> change(ConversationSummary summary, Change what);
  QCoro::Task<bool> restore(ConversationSummary summary);
  void leave(const QString& id);
  void showRefused();
  void showUndo(const QString& text, std::function<void()> undo);

  QCoro::Task<> prepareNew(qint64 openGeneration, std::optional<QString> view);
  QCoro::Task<> loadThread(QString id);
  QCoro::Task<> refreshPreview();
  [[nodiscard]] QString fallbackScopeLabel() const;

  void follow(const QString& answerId, const QString& questionId);
  void stopFollowing();
  void onStreamEvent(const SseEvent& event);
  void onStreamError(const SseError& error);
  void onStreamEnded();
  QCoro::Task<> stopById(QString id);
  QCoro::Task<> reloadAnswer(QString answerId);
  void finish(const Answer& answer);
  // Puts a settled answer into the open thread in place of the question's
  // answer; false when the thread holds no such question.
  bool placeAnswer(const QString& questionId, const Answer& answer);
  void requestRetrieval(const Answer& answer);
  QCoro::Task<> fetchRetrieval(QString answerId);
  void onAppChanged();
  // A post that did not go through: said in a toast wherever the user is
  // now, and the question put back into the draft of the item it was asked in.
  void sendFailed(const std::exception_ptr& error, const QString& item, const QString& text, bool stillOpen);

  QuorvelApi& _api;
  // The application controller: its online flag and its changes.
  SessionHost& _app;
  AppHost& _host;
  ProjectSession& _session;
  AskState _s;

  // Counts open(): what a post or a load began under is still on screen only
  // while this has not moved.
  qint64 _openGeneration = 0;
  qint64 _threadGeneration = 0;
  qint64 _previewGeneration = 0;
  qint64 _quoteGeneration = 0;
  qint64 _citationGeneration = 0;

  std::unique_ptr<SseStream> _stream;
  // The next delta replaces the text: set at the start and on every "connected".
  bool _replaceNext = false;
  // A terminal event arrived on the followed stream.
  bool _terminalSeen = false;
  bool _wasOnline = false;
  QHash<QString, QString> _drafts;
  std::unique_ptr<TimerHandle> _searchDebounce;
};

}  // namespace quorvel
