#pragma once

// The endpoint group of Ask: question threads over a project library (called
// conversations on the service), their questions, answers, citations and
// retrieval logs. Holds only the shared client; calls may overlap freely and
// none is retried.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/ask.h"
#include "models/json.h"

namespace quorvel {

class ApiClient;

// One page of the thread list.
struct ConversationPage {
  QList<ConversationSummary> threads;
  qint64 total = 0;

  // The threads are the object elements of "data" in order; an element the
  // thread value refuses (no text id) is left out rather than failing the page.
  static ConversationPage fromJson(JsonPtr json);
  static ConversationPage fromJson(Json json) { return fromJson(shareJson(std::move(json))); }
};

// What posting a question answers: the answer to follow, the thread it went
// to and the question as the service stored it.
struct PostedQuestion {
  QString answerId;
  QString threadId;
  AskQuestion question;
};

class AskApi {
 public:
  explicit AskApi(ApiClient& client) : _client(client) {}

  QCoro::Task<ConversationPage> threads(QString projectId, std::optional<QString> query = std::nullopt,
                                        std::optional<QString> view = std::nullopt, qint64 page = 1);
  QCoro::Task<Conversation> thread(QString threadId);
  QCoro::Task<Conversation> createThread(QString projectId, AskScope scope);
  QCoro::Task<Conversation> updateThread(QString threadId, std::optional<bool> archived = std::nullopt,
                                         std::optional<bool> pinned = std::nullopt,
                                         std::optional<QString> title = std::nullopt);
  QCoro::Task<> deleteThread(QString threadId);
  QCoro::Task<Conversation> restoreThread(QString threadId);
  QCoro::Task<Conversation> duplicateThread(QString threadId);
  QCoro::Task<QByteArray> exportThread(QString threadId);
  // The ids of the notes made, as text.
  QCoro::Task<QStringList> saveAsNotes(QString threadId, std::optional<QStringList> answerIds = std::nullopt);
  QCoro::Task<Conversation> setThreadScope(QString threadId, AskScope scope);
  QCoro::Task<ScopeOptions> scopeOptions(QString projectId);
  QCoro::Task<ScopeSummary> previewScope(QString projectId, AskScope scope);
  QCoro::Task<AskQuote> quote(QString projectId);
  QCoro::Task<PostedQuestion> ask(QString threadId, QString question,
                                  std::optional<qint64> quotedCredits = std::nullopt);
  QCoro::Task<Answer> answer(QString answerId);
  QCoro::Task<CitationDetail> citation(QString answerId, qint64 number);
  QCoro::Task<RetrievalLog> retrieval(QString answerId);
  // The id of the new answer.
  QCoro::Task<QString> regenerate(QString answerId);
  QCoro::Task<QList<Answer>> answerVersions(QString questionId);
  // The path of an answer's event stream, for the event-stream client.
  static QString answerEventsPath(const QString& answerId);

  // The query of a scope preview: its four members, the folder left out when
  // absent and the file ids joined by "," only when there are any.
  static Json previewQuery(const AskScope& scope);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
