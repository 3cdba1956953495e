#pragma once

// Everything the service's assistant does for the open writing: the open
// margin suggestions of the active file, suggestion passes with the time of
// the last good pass per file and line, rewrites, dismissing and applying
// (one suggestion operation at a time), cited text, the price of each
// assistant action (from the credit catalogue, loaded once) and the
// writing's spend quote, the grounded draft from its options through the
// price confirmation to the generated draft, and the messages the page shows
// as toasts. It owns the writing's ask conversation (WritingAsk).
//
// The writing controller makes one, resets it before another writing opens,
// refreshes it once the new writing's detail is in and disposes it with
// itself. Operations never fail to their callers: a failure becomes a
// message. Late answers are dropped by the writing id after the wait, or by
// the draft generation; nothing is told to listeners after dispose().
//
// Drafts are charged when the service writes them, so a draft that arrives
// after the user stopped it is kept (never inserted by itself), marked as
// having arrived after the stop: as the draft card while no newer draft was
// asked for, else beside it among the late drafts, so the card always shows
// the newest draft the user asked for.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

#include "models/change_notifier.h"
#include "models/writing_assistant.h"

namespace quorvel {

class QuorvelApi;
class WritingAsk;
class WritingController;

class WritingAssistant : public ChangeNotifier {
  Q_OBJECT

 public:
  struct Message {
    bool error = false;
    QString text;
    friend bool operator==(const Message&, const Message&) = default;
  };

  static inline const QString suggestKey = QStringLiteral("writing.suggest");
  static inline const QString rewriteKey = QStringLiteral("writing.rewrite");
  static inline const QString askKey = QStringLiteral("writing.ask");
  static inline const QString needsConnection = QStringLiteral("The assistant needs a connection");
  static inline const QString stoppedMessage = QStringLiteral("Stopped. Nothing was inserted.");
  static inline const QString lateDraftMessage = QStringLiteral(
      "The stopped draft was written and charged after all; it is kept below and nothing was inserted.");
  static inline const QString lateDraftBesideMessage = QStringLiteral(
      "The stopped draft was written and charged after all; it is kept below your newer "
      "draft and nothing was inserted.");
  static inline const QString reloadAfterApplyMessage =
      QStringLiteral("Applied, but the file could not be reloaded; it is being opened again.");

  WritingAssistant(QuorvelApi& api, WritingController& controller, QObject* parent = nullptr);
  ~WritingAssistant() override;

  [[nodiscard]] WritingAsk& ask() const { return *_ask; }
  [[nodiscard]] WritingController& controller() const { return _controller; }

  // ---- state
  [[nodiscard]] const std::optional<QHash<QString, qint64>>& prices() const { return _prices; }
  [[nodiscard]] const QList<WritingSuggestion>& suggestions() const { return _suggestions; }
  [[nodiscard]] const std::optional<AssistantQuote>& quote() const { return _quote; }
  [[nodiscard]] const std::optional<QString>& busyId() const { return _busyId; }
  [[nodiscard]] bool passing() const { return _passing; }
  [[nodiscard]] qint64 groundedCount() const { return _groundedCount; }
  [[nodiscard]] const DraftRequest& draftRequest() const { return _draftRequest; }
  [[nodiscard]] const std::shared_ptr<const DraftRequest>& confirmRequest() const { return _confirmRequest; }
  [[nodiscard]] const std::optional<DraftEstimate>& estimate() const { return _estimate; }
  [[nodiscard]] bool confirming() const { return _confirming; }
  [[nodiscard]] bool generating() const { return _generating; }
  [[nodiscard]] const std::optional<WritingDraft>& draft() const { return _draft; }
  // The draft came in after the user had stopped its generation.
  [[nodiscard]] bool draftAfterStop() const { return _draftAfterStop; }
  [[nodiscard]] qint64 draftGeneration() const { return _draftGeneration; }
  // Stopped drafts that came in after a newer one was asked for, oldest
  // first: charged, kept for the user, never on the card.
  [[nodiscard]] const QList<WritingDraft>& lateDrafts() const { return _lateDrafts; }
  [[nodiscard]] const std::optional<QList<LibraryTag>>& libraryTags() const { return _libraryTags; }
  [[nodiscard]] bool disposed() const { return _disposed; }

  // The open writing's id, none while none is open.
  [[nodiscard]] std::optional<QString> writingId() const;
  [[nodiscard]] bool online() const;
  // Why nothing can be spent now: offline, or the quote refuses; else none.
  [[nodiscard]] std::optional<QString> spendBlock() const;
  // None while prices are not loaded or the action has no price.
  [[nodiscard]] std::optional<qint64> costOf(const QString& key) const;
  // A pass key: the file id, ":" and the 1-based line.
  [[nodiscard]] static QString passKey(const QString& fileId, qint64 line);
  [[nodiscard]] std::optional<QDateTime> lastPassAt(const QString& key) const;

  // ---- messages for the page's toasts
  void say(const QString& text, bool error = false);
  // The waiting messages, which are then forgotten (no notification).
  QList<Message> takeMessages();
  // A failed paid call as the user reads it; `credits` is the action's price.
  static QString errorText(const std::exception_ptr& error, std::optional<qint64> credits = std::nullopt);

  // ---- suggestions and spending
  QCoro::Task<> refresh();
  QCoro::Task<> refreshSuggestions();
  // `line` is 1-based; `beforeCursor` only while the page suggests as one types.
  QCoro::Task<std::optional<SuggestPass>> runPass(bool automatic, std::optional<QString> beforeCursor,
                                                  qint64 line);
  QCoro::Task<> rephrase(WritingSuggestion suggestion);
  QCoro::Task<bool> dismiss(WritingSuggestion suggestion);
  // `choice`: the chosen option's value of a consistency suggestion.
  QCoro::Task<bool> apply(WritingSuggestion suggestion, std::optional<QString> choice);
  QCoro::Task<std::optional<QString>> citedText(QString text, QList<qint64> paperIds,
                                                std::optional<QString> style);
  QCoro::Task<> refreshQuote();
  QCoro::Task<> loadPrices();
  QCoro::Task<> loadTags();

  // ---- grounded drafts
  void setDraftRequest(const DraftRequest& request);
  QCoro::Task<> askToGenerate(DraftRequest request);
  void cancelConfirm();
  QCoro::Task<> generate();
  void stopDraft();
  void discardDraft();
  // Forgets the late draft with this id.
  void discardLateDraft(const QString& id);

  // Another writing is about to open.
  void reset();
  void dispose();

 private:
  void notify();
  // Starts the quote and balance refresh without waiting for them.
  void afterSpend();
  // Ends a suggestion operation: clears the busy id, tells, reloads the list.
  void endBusy();
  void sayPassFailure(const std::exception_ptr& error, bool automatic);
  QCoro::Task<> runDraft(std::shared_ptr<const DraftRequest> request, qint64 credits, qint64 generation);

  QuorvelApi& _api;
  WritingController& _controller;
  std::unique_ptr<WritingAsk> _ask;

  std::optional<QHash<QString, qint64>> _prices;
  bool _loadingPrices = false;
  QList<WritingSuggestion> _suggestions;
  // The controller's open file when this last looked.
  std::optional<QString> _seenFile;
  // The application's online state when this last looked.
  bool _wasOnline = false;
  std::optional<AssistantQuote> _quote;
  std::optional<QString> _busyId;
  bool _passing = false;
  QHash<QString, QDateTime> _passTimes;
  qint64 _groundedCount = 0;

  DraftRequest _draftRequest;
  // The request being priced; compared by identity, so an estimate answers
  // only the very request it was asked for.
  std::shared_ptr<const DraftRequest> _confirmRequest;
  std::optional<DraftEstimate> _estimate;
  bool _confirming = false;
  bool _generating = false;
  std::optional<WritingDraft> _draft;
  bool _draftAfterStop = false;
  qint64 _draftGeneration = 0;
  // The generation of the last generate(): a stopped draft older than it
  // was replaced by the user's newer request and never takes the card.
  qint64 _askedGeneration = 0;
  QList<WritingDraft> _lateDrafts;
  // Generations the user stopped whose answer may still come (and be charged).
  QList<qint64> _stoppedGenerations;

  std::optional<QList<LibraryTag>> _libraryTags;
  std::optional<QString> _tagsFor;
  QList<Message> _messages;
  bool _disposed = false;
};

}  // namespace quorvel
